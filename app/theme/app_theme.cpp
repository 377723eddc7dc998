/*
 * Derives every colour and surface of the dark theme from an accent and the glass switch, and
 * animates between two such themes. setInputs builds the new target, the animation drives lerp
 * from m_from to m_target, and each step lands in m_current, which AppTheme::of hands to widgets.
 * AppFonts registers the bundled Inter files on the first call to font() and puts emoji families
 * behind them.
 */
#include "theme/app_theme.h"
#include "core/service_registry.h"

#include <QFontDatabase>
#include <QResource>
#include <QWidget>

namespace {
// Replaces the alpha of the colour, it does not multiply it.
QColor alpha(const QColor& c, double opacity) {
    QColor out = c;
    out.setAlphaF(float(opacity));
    return out;
}
QColor argb(quint32 v) { return QColor::fromRgba(v); }

QColor mix(const QColor& a, const QColor& b, double t) {
    // An invalid colour has no channels to blend, so the result switches from a to b halfway.
    if (!a.isValid() || !b.isValid()) return t < 0.5 ? a : b;
    auto m = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(m(a.redF(), b.redF()), m(a.greenF(), b.greenF()), m(a.blueF(), b.blueF()),
                            m(a.alphaF(), b.alphaF()));
}
SurfaceStyle mix(const SurfaceStyle& a, const SurfaceStyle& b, double t) {
    SurfaceStyle s;
    s.color = mix(a.color, b.color, t);
    // Adding 0.5 before the cut to int rounds to nearest: a radius going from 12 to 24 is 16 at t
    // = 0.3 (15.6 + 0.5 = 16.1).
    s.elevation = int(a.elevation + (b.elevation - a.elevation) * t + 0.5);
    s.radius = int(a.radius + (b.radius - a.radius) * t + 0.5);
    // A missing border counts as fully transparent, so a border fades in or out instead of
    // appearing at once.
    const QColor none(0, 0, 0, 0);
    s.border = mix(a.border.isValid() ? a.border : none, b.border.isValid() ? b.border : none, t);
    // With no border on either side the result must stay invalid, since that is what means "no
    // border".
    if (!a.border.isValid() && !b.border.isValid()) s.border = QColor();
    return s;
}
}  // namespace

AppTheme AppTheme::build(const QColor& accent, bool glass) {
    AppTheme t;
    t.glass = glass;
    t.primary = accent;
    t.onPrimary = Qt::white;
    t.secondary = alpha(accent, 0.7);
    t.onSecondary = Qt::black;
    t.error = argb(0xFFCF6679);
    t.onError = Qt::black;
    // The top byte is the alpha: 0x66 is 102 / 255, or 40 % opaque.
    t.surface = glass ? argb(0x661F2430) : argb(0xFF121212);
    t.onSurface = Qt::white;
    t.background = argb(0xFF121212);
    t.onBackground = Qt::white;
    t.scaffold = Qt::black;
    t.icon = alpha(Qt::white, 0.7);
    t.text = Qt::white;
    if (!glass) {
        // The braces hold colour, elevation, radius and border, in that order.
        t.card = {argb(0xFF17191F), 2, 12, QColor()};
        t.dialog = {argb(0xFF17191F), 24, 14, QColor()};
        t.sheet = {argb(0xFF15171D), 8, 16, QColor()};
        t.chip = {argb(0xFF1A1D24), 0, 10, alpha(Qt::white, 0.12)};
        t.navigationBar = {argb(0xFF101217), 3, 0, QColor()};
        t.navigationIndicator = alpha(accent, 0.20);
        t.appBar = Qt::black;
    } else {
        t.card = {argb(0x55242A38), 0, 24, alpha(accent, 0.24)};
        t.dialog = {argb(0xEE202634), 24, 26, QColor()};
        t.sheet = {argb(0xEE1B202C), 8, 28, QColor()};
        t.chip = {argb(0x55242A38), 0, 18, alpha(accent, 0.28)};
        t.navigationBar = {argb(0xAA151A25), 0, 0, QColor()};
        t.navigationIndicator = alpha(accent, 0.28);
        t.appBar = argb(0x66151A25);
    }
    t.selectedChip = alpha(accent, 0.28);
    t.appBarIcon = accent;
    return t;
}

AppTheme AppTheme::lerp(const AppTheme& a, const AppTheme& b, double t) {
    // The ends return the themes unblended, free of rounding differences.
    if (t <= 0) return a;
    if (t >= 1) return b;
    // Fields not mixed below come from b. build() gives them the same value for any accent and
    // glass, so they do not jump; a new field that depends on either needs its own line here.
    AppTheme r = b;
    r.glass = t < 0.5 ? a.glass : b.glass;
    r.primary = mix(a.primary, b.primary, t);
    r.secondary = mix(a.secondary, b.secondary, t);
    r.surface = mix(a.surface, b.surface, t);
    r.card = mix(a.card, b.card, t);
    r.dialog = mix(a.dialog, b.dialog, t);
    r.sheet = mix(a.sheet, b.sheet, t);
    r.chip = mix(a.chip, b.chip, t);
    r.navigationBar = mix(a.navigationBar, b.navigationBar, t);
    r.navigationIndicator = mix(a.navigationIndicator, b.navigationIndicator, t);
    r.appBar = mix(a.appBar, b.appBar, t);
    r.selectedChip = mix(a.selectedChip, b.selectedChip, t);
    r.appBarIcon = mix(a.appBarIcon, b.appBarIcon, t);
    return r;
}

AppTheme AppTheme::of(const QWidget* widget) {
    if (auto controller = ServiceRegistry::of(widget).get<AppThemeController>()) return controller->theme();
    // Built once with the default accent; it does not follow later changes.
    static const AppTheme fallback = build(QColor::fromRgba(0xFF2196F3), false);
    return fallback;
}

AppThemeController::AppThemeController(QObject* parent) : NotifierBase(parent) {
    // All three start equal, so the first change has a complete theme to animate from.
    m_current = m_target = m_from = AppTheme::build(QColor::fromRgba(0xFF2196F3), false);
    m_animation.setDuration(kChangeMs);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_current = AppTheme::lerp(m_from, m_target, v.toDouble());
        Q_EMIT changed();
    });
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        m_current = m_target;
        Q_EMIT changed();
    });
}

void AppThemeController::setInputs(const QColor& accent, bool glass) {
    AppTheme next = AppTheme::build(accent, glass);
    // Compared with the target, not the current theme, so repeating the same inputs during an
    // animation does not restart it.
    if (next == m_target) return;
    m_animation.stop();
    // Starts from what is shown now, so a change in the middle of an animation continues without a
    // jump. Both ends must be set before start(), as the valueChanged handler reads them.
    m_from = m_current;
    m_target = next;
    m_animation.start();
}

namespace AppFonts {
int addBundled(const QString& path) {
    // Registered by path, a resource font is read whole into a heap copy
    // when its first text is drawn (Qt cannot map a resource as a file).
    // Handed over as data that aliases the uncompressed resource, the face
    // reads the program's own read-only pages instead.
    const QResource resource(path);
    // fromRawData does not copy, so this path needs bytes that are stored uncompressed and stay in
    // place while the font is in use; otherwise the font is registered by path.
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.data())
        return QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size())));
    return QFontDatabase::addApplicationFont(path);
}

void load() {
    static bool loaded = false;
    // font() calls this each time, so the files are registered only once.
    if (loaded) return;
    loaded = true;
    for (const char* w : {"Regular", "Medium", "SemiBold", "Bold", "ExtraBold", "Black"}) {
        addBundled(QStringLiteral(":/fonts/Inter-%1.otf").arg(QLatin1String(w)));
    }
}

QString family() { return QStringLiteral("Inter"); }

QStringList emojiFamilies() {
    // Inter has no emoji: user text with emoji falls back to a colour emoji
    // font (installed with the app's system packages) instead of boxes.
#ifdef Q_OS_WIN
    return {QStringLiteral("Segoe UI Emoji"), QStringLiteral("Noto Color Emoji")};
#else
    return {QStringLiteral("Noto Color Emoji")};
#endif
}

QFont font(int pixelSize, int weight) {
    load();
    QFont f;
    // Order matters: Inter is tried first and the emoji fonts serve the characters it lacks.
    f.setFamilies(QStringList{family()} + emojiFamilies());
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}
}  // namespace AppFonts
