#pragma once
#include <QBrush>
#include <QColor>
#include <QHBoxLayout>
#include <QWidget>
#include <functional>

// A notice laid over the top of every screen: a strip as wide as its layer
// slot whose visible part is a rounded box, centred, at most `maxBoxWidth`
// wide and `sideMargin` from both edges, with a soft shadow. Only the box
// takes clicks; the rest of the strip leaves them to the pages below.
class TopBanner : public QWidget {
    Q_OBJECT
public:
    struct Look {
        int maxBoxWidth = 760;
        int sideMargin = 12;
        int cornerRadius = 14;
        // The box's fill for a given box rectangle (a colour or a gradient).
        std::function<QBrush(const QRectF&)> fill;
        QColor border;  // invalid: no border
    };
    explicit TopBanner(Look look, QWidget* parent = nullptr);

    // The row the banner's content goes in.
    QHBoxLayout* row() const { return m_row; }
    QWidget* box() const { return m_box; }
    // After a change of the content: the strip takes its new height.
    void refit();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect boxRect() const;
    Look m_look;
    QWidget* m_box;
    QHBoxLayout* m_row;
};
