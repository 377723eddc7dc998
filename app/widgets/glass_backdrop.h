#pragma once
#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <functional>

class QPainter;
class QPainterPath;
class QWidget;

// The frosted-glass backdrop of a translucent panel. Qt Widgets cannot blur
// what lies behind a widget, so the backdrop renders it: every ancestor's own
// painting and every sibling stacked below the panel (or below the ancestor
// on the way), cut to the panel's rectangle, then blurred. The result is kept
// and redone only when something behind changes (a sibling below repaints,
// moves or shows, an ancestor is resized, or the panel moves or resizes).
//
// While glass is active the owner paints its whole rectangle (the plain
// backdrop outside its rounded shape), so it is marked opaque and its own
// repaints never make Qt repaint what lies behind it. (A widget wholly
// hidden behind the panel is not repainted by Qt at all, so its changes show
// at the next change around it.)
class GlassBackdrop : public QObject {
    Q_OBJECT
public:
    explicit GlassBackdrop(QWidget* owner);
    // Turns the blur on or off for the owner (off: the owner paints plain
    // translucency and is not opaque).
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // Paints the backdrop: the plain rendering across the owner, the blurred
    // one inside `shape`. Does nothing while inactive.
    void paint(QPainter& painter, const QPainterPath& shape, double sigma);
    void invalidate();
    // How many times the backdrop was rendered (a cached one is not counted).
    int renderCount() const { return m_renders; }

    // A box blur approximating a gaussian of `sigma` pixels (three passes).
    static QImage blurred(const QImage& image, double sigma);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void capture();
    QWidget* m_owner;
    bool m_active = false;
    bool m_valid = false;
    QImage m_plain;
    QImage m_blurred;
    double m_sigma = -1;
    int m_renders = 0;
};

// What every element of the shells and kits follows: the glass look
// (LiquidGlassController of the registry), the reduced visual effects of the
// settings (also on in economy mode) and the accent colour.
namespace UiLook {
QColor accent(const QWidget* widget);
bool enabled(const QWidget* widget);
bool reduceEffects(const QWidget* widget);
// Runs `fn` with `widget` as context whenever either switch changes.
void follow(QWidget* widget, const std::function<void()>& fn);
}  // namespace UiLook
