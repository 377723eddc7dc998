#pragma once
#include <QMargins>
#include <QWidget>

class GlassBackdrop;

// A rounded translucent panel of the desktop pages: white at 7.5 % over the
// blurred backdrop (sigma 20) with the glass look on, plain white at 5.5 %
// with it off, and plain translucency without blur while visual effects are
// reduced. The child fills the panel inside `padding`.
class DesktopGlassPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double kBlurSigma = 20;
    DesktopGlassPanel(QWidget* child, QMargins padding, int radius = 20, QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }
    QMargins padding() const { return m_padding; }
    int radius() const { return m_radius; }
    // Whether the backdrop is blurred now, and its renders (for tests).
    bool blurring() const;
    const GlassBackdrop* backdrop() const { return m_backdrop; }
    // The fill drawn over the backdrop.
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyLook();
    QWidget* m_child;
    QMargins m_padding;
    int m_radius;
    GlassBackdrop* m_backdrop;
};
