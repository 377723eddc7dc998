#pragma once
#include <QColor>
#include <QList>
#include <QMargins>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

class GlassBackdrop;

// The colour rule of the phone-style cards.
struct VexaMobileColors {
    // The accent at alpha 0.045 over 0xFF101724 (the accent's own alpha is
    // ignored); always opaque.
    static QColor tintedSurface(const QColor& accent);
    // `top` at `alpha` over the opaque `base`.
    static QColor over(const QColor& top, double alpha, const QColor& base);
};

// The phone-style page background: 0xFF050912 under an accent-tinted
// diagonal gradient, or the flat base colour with reduced effects.
class VexaMobileBackground : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kBase = 0xFF050912;
    VexaMobileBackground(QColor accent, bool reduceEffects, QWidget* parent = nullptr);
    void setAccent(const QColor& accent);
    void setReduceEffects(bool reduce);
    bool reduceEffects() const { return m_reduce; }
    // The colour painted at a point of the widget (for tests and screenshots).
    QColor colorAt(double t) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_accent;
    bool m_reduce;
};

// A rounded, tinted phone-style card: white at 7.5 % over a blur of what
// lies behind (sigma 16) with the glass look on, the tinted surface colour
// otherwise; a faint accent shadow unless effects are reduced. The accent
// and effects given are the first look; from its first show the card
// follows the window's accent, glass switch and reduced effects in place.
class VexaMobileSurface : public QWidget {
    Q_OBJECT
public:
    VexaMobileSurface(QWidget* child, QColor accent, QMargins padding, int radius, bool reduceEffects,
                      QWidget* parent = nullptr);
    QColor fillColor() const;
    // The accent the tint and shadow are drawn in now.
    QColor accent() const;
    bool castsShadow() const { return !m_reduce; }
    bool blurring() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyLook();
    void followSettings();
    QColor m_accent;
    QMargins m_padding;
    int m_radius;
    bool m_reduce;
    bool m_followed = false;
    GlassBackdrop* m_backdrop;
};

// A row of equally wide selectable segments on a surface. A tap calls
// onChanged with the segment's index, also for the selected one.
class VexaMobileSegmentedControl : public QWidget {
    Q_OBJECT
public:
    VexaMobileSegmentedControl(QStringList labels, QStringList icons, int selectedIndex,
                               std::function<void(int)> onChanged, QColor accent, bool reduceEffects,
                               QWidget* parent = nullptr);
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    QList<QWidget*> segments() const { return m_segments; }

private:
    QStringList m_labels;
    QList<QWidget*> m_segments;
    int m_selected;
};

// The phone kit's scroll bars: thin (kThinScrollBarWidth), without arrow
// buttons, laid over the content instead of taking a column of it, the
// handle a faint rounded bar that brightens under the pointer or a drag.
namespace vexa_mobile {
constexpr int kThinScrollBarWidth = 6;
// Every scroll area inside `root` (now or made later) takes the thin
// overlay bars when it is first shown.
void useThinScrollBarsWithin(QWidget* root);
// Whether `area` shows the thin overlay bars (for tests).
bool hasThinScrollBars(const QWidget* area);
}  // namespace vexa_mobile
