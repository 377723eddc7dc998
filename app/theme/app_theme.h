#pragma once
#include "platform/notifier.h"

#include <QColor>
#include <QFont>
#include <QVariantAnimation>

class QWidget;

// The look of one kind of surface (card, dialog, sheet, chip, bar).
struct SurfaceStyle {
    QColor color;
    int elevation = 0;
    int radius = 0;
    QColor border;  // invalid: no border
    bool operator==(const SurfaceStyle&) const = default;
};

// The app's one dark theme, built from the accent colour and the glass
// switch. Screens read it with AppTheme::of(this) when they paint or build
// and follow AppThemeController::changed.
struct AppTheme {
    bool glass = false;
    // colour scheme
    QColor primary, onPrimary, secondary, onSecondary, error, onError;
    QColor surface, onSurface, background, onBackground;
    QColor scaffold;  // page background
    QColor icon;      // default icon colour
    QColor text;      // body and display text
    // components
    SurfaceStyle card, dialog, sheet, chip, navigationBar;
    QColor navigationIndicator;
    QColor appBar;
    QColor selectedChip;
    QColor appBarIcon;

    static AppTheme build(const QColor& accent, bool glass);
    // The theme between two others (0: a, 1: b), for the change animation.
    static AppTheme lerp(const AppTheme& a, const AppTheme& b, double t);
    // The theme that applies to `widget` (from its registry; the default
    // theme when none is registered).
    static AppTheme of(const QWidget* widget);
    bool operator==(const AppTheme&) const = default;
};

// Holds the current theme; a change of accent or glass animates to the new
// theme over 200 ms, notifying at each step.
class AppThemeController : public NotifierBase {
    Q_OBJECT
public:
    explicit AppThemeController(QObject* parent = nullptr);
    const AppTheme& theme() const { return m_current; }
    void setInputs(const QColor& accent, bool glass);
    // The theme being animated to (equal to theme() when at rest).
    const AppTheme& target() const { return m_target; }
    // True while a change is being animated.
    bool animating() const { return m_animation.state() == QAbstractAnimation::Running; }
    static constexpr int kChangeMs = 200;

private:
    AppTheme m_from, m_target, m_current;
    QVariantAnimation m_animation;
};

// Text styles on the bundled Inter font (never the system's fonts).
namespace AppFonts {
// Registers the bundled font files; safe to call more than once.
void load();
// Registers one bundled font file (a resource path); the font id, or -1.
int addBundled(const QString& path);
QString family();
// The colour emoji fonts that text falls back to for emoji, in order.
QStringList emojiFamilies();
// Size in logical pixels and a CSS-like weight (400 regular ... 900 black).
QFont font(int pixelSize, int weight = 400);
}  // namespace AppFonts
