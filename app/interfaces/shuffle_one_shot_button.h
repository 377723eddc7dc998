#pragma once
#include <functional>

#include <QPointer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWidget>

// The shuffle button of the skins: the icon turns once on a press and comes
// back 200 ms later; presses in between are ignored. It does not show
// whether shuffle is on.
class ShuffleOneShotButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr int kBusyMs = 200;
    ShuffleOneShotButton(std::function<void()> onPressed, int size, QWidget* parent = nullptr);
    bool isBusy() const { return m_busy; }
    // Another glyph size, the button resized in place (its spot kept).
    void setGlyphSize(int size);
    int glyphSize() const { return m_size; }
    double turns() const { return m_turns; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void press();
    std::function<void()> m_onPressed;
    int m_size;
    double m_turns = 0;
    double m_shownTurns = 0;
    bool m_busy = false;
    QVariantAnimation m_spin;
};
