#pragma once
#include <QSlider>

// A volume slider on which a click on the track puts the handle where the
// pointer is (and holds it there for a drag), rather than stepping a page.
class VolumeSlider : public QSlider {
    Q_OBJECT
public:
    explicit VolumeSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The value a press at `x` (in this widget) sets.
    int valueAtX(int x) const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
};
