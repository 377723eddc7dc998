/*
 * Turns profile data into name fonts, avatar ornaments and achievement figures, and paints the
 * avatar, counter and achievement widgets of a profile. The functions in profile_parts hold the
 * rules, and the widgets call them and draw the result. In SocialAvatar, setProfile stores the
 * data and starts the picture load, updateRunning decides whether the frame timer runs, and
 * paintEvent computes each frame from phase(). AchievementPanel works in two steps: setRewards
 * fills m_figures and sets the height, then paintEvent draws from m_figures. ProfileCount gets its
 * texts and flags once, in its constructor.
 */
#include "widgets/profile_parts.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "services/artwork_cache.h"
#include "servicios/settings_notifier.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"

#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <cmath>

namespace profile_parts {
namespace {
// Maps a public family name to the name it was registered under. As a function-local static it is
// built on first use, whatever the start-up order of other statics.
QHash<QString, QString>& registered() {
    static QHash<QString, QString> families;
    return families;
}
}  // namespace

void registerNameFonts() {
    static bool done = false;
    if (done) return;
    // Set before the loading starts, so a font that fails is warned about once and not tried again
    // each time registeredFamily calls in.
    done = true;
    // Free families (OFL, the licence beside each file), heaviest cut only.
    // The files name that cut as a family of its own ("Nunito Black"), so
    // the public name maps to what was registered.
    const std::pair<const char*, const char*> files[] = {
        {"Nunito", "Nunito-900"},        {"Barlow Condensed", "BarlowCondensed-900"},
        {"Orbitron", "Orbitron-900"},    {"Playfair Display", "PlayfairDisplay-900"},
        {"Bebas Neue", "BebasNeue-400"}, {"Cinzel", "Cinzel-900"}};
    for (const auto& [name, file] : files) {
        const int id = AppFonts::addBundled(QStringLiteral(":/fonts/%1.woff").arg(QLatin1String(file)));
        // A negative id and an empty family list both end as an empty string, so one test below
        // covers both failures.
        const QString family = id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
        if (family.isEmpty()) qWarning("No se pudo registrar la fuente %s", file);
        else registered().insert(QString::fromLatin1(name), family);
    }
}

// Registers the fonts on first need. A family that could not be registered keeps its public name,
// which Qt then tries to match against the fonts it knows.
QString registeredFamily(const QString& publicName) {
    registerNameFonts();
    return registered().value(publicName, publicName);
}

// The match is exact and case-sensitive: "techno" gives "Orbitron", while "Techno" or an empty
// choice gives no family.
std::optional<QString> nameFamily(const QString& choice) {
    static const std::pair<const char*, const char*> kFamilies[] = {
        {"redonda", "Nunito"},          {"compacta", "Barlow Condensed"}, {"techno", "Orbitron"},
        {"elegante", "Playfair Display"}, {"display", "Bebas Neue"},       {"leyenda", "Cinzel"}};
    for (const auto& [key, family] : kFamilies)
        if (choice == QLatin1String(key)) return QString::fromLatin1(family);
    return std::nullopt;
}

QFont nameFont(const QString& choice) {
    QFont f = AppFonts::font(26, 900);
    // setFamilies replaces the whole list, so the emoji families are added again behind the chosen
    // one; otherwise emoji in a name would depend on Qt's own fallback. With no match the app font
    // stays as it is.
    if (const auto family = nameFamily(choice))
        f.setFamilies(QStringList{registeredFamily(*family)} + AppFonts::emojiFamilies());
    return f;
}

QString initialOf(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("♪");
    // Cuts at a grapheme boundary, not after one QChar, so an emoji made of several code units or
    // a letter with a combining accent stays whole. "ana" gives "A".
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    return name.left(end > 0 ? end : 1).toUpper();
}

AvatarLook avatarLook(const QString& accessory) {
    AvatarLook look;
    // Everything except "ninguno" gets a ring, even an unknown or empty value, so an empty
    // accessory must be replaced before it gets here, as setProfile does. "leyenda" gives ring,
    // strong glow and crown; "llama" gives ring, normal glow and flame.
    look.ring = accessory != QLatin1String("ninguno");
    look.strongGlow = accessory == QLatin1String("aurora") || accessory == QLatin1String("corona") ||
                      accessory == QLatin1String("leyenda");
    look.crown = accessory == QLatin1String("corona") || accessory == QLatin1String("leyenda");
    look.flame = accessory == QLatin1String("llama");
    return look;
}

// A count that is not there shows as "0", so no column is left blank.
QString countText(const Json& map, const char* key) {
    const Json* v = json::present(map, key);
    return v ? json::text(*v) : QStringLiteral("0");
}

AchievementFigures achievementFigures(const Json& rewards) {
    AchievementFigures f;
    if (const Json* v = json::present(rewards, "mejor")) f.best = int(json::toInt(*v).value_or(0));
    const Json* next = json::present(rewards, "proximo");
    f.hasNext = next && next->is_object();
    // Starting from the best streak makes the bar full when there is no next reward or it carries
    // no "dias".
    int target = f.best;
    if (f.hasNext)
        if (const Json* d = json::present(*next, "dias")) target = int(json::toInt(*d).value_or(f.best));
    // With a best of 12 and a target of 30 this gives 0.4, and a best above the target is held at
    // 1. A target of zero or less skips the division and counts as full.
    f.progress = target > 0 ? std::clamp(double(f.best) / double(target), 0.0, 1.0) : 1.0;
    // Adds up the lengths of the three lists: 2, 3 and 1 entries make 6 styles. A missing key or
    // one that is not a list adds nothing.
    for (const char* key : {"fuentes", "entradas", "estilos"})
        if (const Json* list = json::present(rewards, key); list && list->is_array()) f.styles += int(list->size());
    if (f.hasNext) {
        const Json* left = json::present(*next, "faltan");
        const Json* name = json::present(*next, "nombre");
        // With 5 left and the name "Aurora" this reads "Faltan 5 días para desbloquear Aurora." It
        // is set only with hasNext, so readers test that flag first.
        f.nextLine = QStringLiteral("Faltan ") + (left ? json::text(*left) : QString()) +
                     QStringLiteral(" días para desbloquear ") + (name ? json::text(*name) : QString()) +
                     QStringLiteral(".");
    }
    f.messages = countText(rewards, "mensajes");
    f.songs = countText(rewards, "canciones");
    f.playlists = countText(rewards, "playlists");
    return f;
}
}  // namespace profile_parts

// ---- SocialAvatar

namespace {
constexpr int kRingWidth = 4;
// Must hold the largest glow: the ring's 4 pixels plus a strong glow's 22 + 8 = 30 at full phase
// make exactly 34. A wider glow needs a wider margin, or the widget's edge cuts it off.
constexpr int kMargin = 34;  // room for the glow and the ornaments
constexpr int kFrameMs = 40;
}  // namespace

SocialAvatar::SocialAvatar(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("Foto de perfil"));
    // Sets only the pace, about 25 frames a second; updateRunning starts the timer.
    m_timer.setInterval(kFrameMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
}

QSize SocialAvatar::sizeHint() const { return QSize(2 * (kRadius + kMargin), 2 * (kRadius + kMargin)); }

// Name and accessory take effect on every call, while the picture is loaded again only when the
// URL differs from the last one.
void SocialAvatar::setProfile(const QString& avatarUrl, const QString& name, const QString& accessory) {
    m_name = name;
    m_accessory = accessory.isEmpty() ? QStringLiteral("ninguno") : accessory;
    setAccessibleName(QStringLiteral("Foto de perfil de ") + name);
    updateRunning();
    update();
    if (avatarUrl == m_url) return;
    m_url = avatarUrl;
    // Dropping the old picture at once lets the initial stand in, so the previous person's face is
    // not shown with the new name.
    m_image = QImage();
    // Raised even for an empty URL, so that a load still under way for the old one is discarded
    // when it ends.
    const int generation = ++m_generation;
    if (avatarUrl.isEmpty()) return;
    auto settings = ServiceRegistry::of(this).get<SettingsNotifier>();
    ArtworkCacheProfile* profile =
        &ArtworkCacheManager::fromPreference(settings ? settings->cacheAggressiveness : CacheAggressiveness::balanced);
    QPointer<SocialAvatar> self(this);
    // The values go in as parameters, not captures: a coroutine copies its parameters into its
    // frame, while the captures die with this temporary lambda at the end of the statement.
    detach([](QPointer<SocialAvatar> self, ArtworkCacheProfile* profile, QString source,
              int generation) -> QCoro::Task<void> {
        const QImage image = co_await profile->loadImage(source);
        // After the wait the avatar may be gone or may already show another URL; in both cases the
        // result is dropped.
        if (!self || self->m_generation != generation) co_return;
        self->m_image = image;
        self->update();
    }(self, profile, avatarUrl, generation));
}

// With no settings registered, effects count as not reduced.
bool SocialAvatar::effectsReduced() const {
    auto settings = ServiceRegistry::of(this).get<SettingsNotifier>();
    return settings && settings->reduceVisualEffects();
}

void SocialAvatar::updateRunning() {
    // The window's settings are known once the avatar is shown inside it.
    if (!m_followingSettings && isVisible()) {
        if (auto settings = ServiceRegistry::of(this).get<SettingsNotifier>()) {
            // Keeps a second call from connecting again; the connected handler itself calls this
            // method.
            m_followingSettings = true;
            connect(settings.get(), &NotifierBase::changed, this, [this] { updateRunning(); });
        }
    }
    const bool run = isVisible() && profile_parts::avatarLook(m_accessory).ring && !effectsReduced() && !m_fixedPhase;
    // Leaves a running timer alone, since start() would begin its interval anew and repeated calls
    // could hold back the next frame.
    if (run == m_timer.isActive()) return;
    if (run) {
        // Started once and not reset, so the clock runs on through pauses.
        if (!m_clock.isValid()) m_clock.start();
        m_timer.start();
    } else {
        m_timer.stop();
    }
}

double SocialAvatar::phase() const {
    if (m_fixedPhase) return *m_fixedPhase;
    if (!m_clock.isValid()) return 0.0;
    // Up for one half cycle, down for the next.
    const qint64 t = m_clock.elapsed() % (2 * kHalfCycleMs);
    // Runs from 0 up to just under 2, and the upper half is folded back: one and a half
    // half-cycles give 1.5 and return 0.5. The result stays within 0 and 1.
    const double v = double(t) / kHalfCycleMs;
    return v <= 1.0 ? v : 2.0 - v;
}

// A fixed phase also stops the timer through updateRunning, so the picture holds still; an empty
// value lets it run again.
void SocialAvatar::setPhaseForTests(std::optional<double> phase) {
    m_fixedPhase = phase;
    updateRunning();
    update();
}

void SocialAvatar::showEvent(QShowEvent* event) {
    // Qt has already marked the widget visible when this event arrives, so updateRunning sees
    // isVisible() as true; for hideEvent it is already false.
    QWidget::showEvent(event);
    updateRunning();
}

void SocialAvatar::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateRunning();
}

void SocialAvatar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) {
        // The new parent may lead to another registry, so the settings are looked up again the
        // next time the avatar is visible.
        m_followingSettings = false;
        updateRunning();
    }
}

// Paints from back to front: glow, ring, picture, ornaments. Glow and ring are filled discs, and
// the picture laid over them leaves only their outer part visible.
void SocialAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const profile_parts::AvatarLook look = profile_parts::avatarLook(m_accessory);
    const QPointF c(width() / 2.0, height() / 2.0);
    const double v = phase();
    const QColor accent = AppColors::primary;
    const double outer = kRadius + kRingWidth;
    if (look.ring) {
        // The glow: soft rings of the accent fading outwards.
        const double blur = look.strongGlow ? v * 22 + 8 : v * 12 + 8;
        QRadialGradient glow(c, outer + blur);
        QColor g = accent;
        g.setAlphaF(0.5);
        QColor clear = accent;
        clear.setAlphaF(0.0);
        glow.setColorAt(0.0, g);
        // Full strength up to the ring's edge, then a fade to nothing across the blur.
        glow.setColorAt(outer / (outer + blur), g);
        glow.setColorAt(1.0, clear);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, outer + blur, outer + blur);
        // The ring, its gradient running from (v-1, -1) to (1-v, 1) of its box.
        QLinearGradient sweep(QPointF(c.x() + (v - 1) * outer, c.y() - outer),
                              QPointF(c.x() + (1 - v) * outer, c.y() + outer));
        // At v = 0 the gradient runs from the top left corner to the bottom right, at v = 1
        // straight down, so the colours sway with the phase.
        sweep.setColorAt(0.0, QColor::fromRgba(0xFFFF5A36));
        sweep.setColorAt(0.5, QColor::fromRgba(0xFFB13CFF));
        sweep.setColorAt(1.0, QColor::fromRgba(0xFF35D6FF));
        p.setBrush(sweep);
        p.drawEllipse(c, outer, outer);
    }
    // The picture.
    QPainterPath circle;
    circle.addEllipse(c, kRadius, kRadius);
    p.setPen(Qt::NoPen);
    // Lies under the picture as well, so it shows through transparent images and serves as
    // background for the initial.
    p.setBrush(accent);
    p.drawPath(circle);
    if (!m_image.isNull()) {
        p.save();
        p.setClipPath(circle);
        const QSizeF box(2 * kRadius, 2 * kRadius);
        // Scales to cover the box, not to fit in it: an image twice as wide as high fills the
        // height, and the clip cuts off its sides equally.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(box, Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(c.x() - scaled.width() / 2, c.y() - scaled.height() / 2, scaled.width(), scaled.height()),
                    m_image);
        p.restore();
    } else {
        p.setPen(AppColors::_getContrastingTextColor(accent));
        p.setFont(AppFonts::font(32, 900));
        p.drawText(QRectF(c.x() - kRadius, c.y() - kRadius, 2 * kRadius, 2 * kRadius), Qt::AlignCenter,
                   profile_parts::initialOf(m_name));
    }
    // Ornaments, outside the circle.
    const double top = c.y() - outer;
    if (look.crown) {
        p.setFont(AppFonts::font(28, 400));
        p.setPen(Qt::white);
        // The ring's top is 34 - 4 = 30 pixels below the widget's edge, so this box starts at 8
        // and stays inside.
        p.drawText(QRectF(c.x() - 30, top - 22, 60, 40), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("👑"));
    }
    if (look.flame) {
        p.setFont(AppFonts::font(23, 400));
        p.setPen(Qt::white);
        const double right = c.x() + outer + 7, bottom = c.y() + outer + 5;
        p.drawText(QRectF(right - 34, bottom - 34, 34, 34), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("🔥"));
    }
}

// ---- ProfileCount

ProfileCount::ProfileCount(QString value, QString label, bool tappable, bool locked, QWidget* parent)
    : QAbstractButton(parent), m_value(std::move(value)), m_label(std::move(label)), m_tappable(tappable),
      m_locked(locked) {
    setAccessibleName(m_value + QLatin1Char(' ') + m_label);
    // A counter that cannot be tapped is skipped by Tab and takes no focus on a click.
    setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
    if (tappable) setCursor(Qt::PointingHandCursor);
    setEnabled(true);
}

QSize ProfileCount::sizeHint() const {
    const QFontMetrics top(AppFonts::font(17, 900));
    const QFontMetrics bottom(AppFonts::font(10, 500));
    // The 13 pixel lock icon plus a gap of 3; paintEvent uses the same width, and the two must
    // agree.
    const int lock = m_locked ? 16 : 0;
    const int w = std::max(top.horizontalAdvance(m_value) + lock, bottom.horizontalAdvance(m_label)) + 20;
    return QSize(std::max(w, 56), top.height() + bottom.height() + 14);
}

void ProfileCount::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_tappable && (underMouse() || hasFocus())) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, hasFocus() ? 40 : 22));
        p.drawRoundedRect(rect(), 12, 12);
    }
    const QFont topFont = AppFonts::font(17, 900);
    const QFontMetrics top(topFont);
    const int lock = m_locked ? 16 : 0;
    const int lineW = top.horizontalAdvance(m_value) + lock;
    // Centres lock and number as one group: a locked number 40 wide in a width of 100 gives a line
    // of 56, so the lock starts at 22 and the number at 38.
    int x = (width() - lineW) / 2;
    const int y = 6;
    if (m_locked) {
        p.drawPixmap(x, y + (top.height() - 13) / 2, AppIcons::pixmap(QStringLiteral("lock"), QColor(255, 255, 255, 180), 13));
        x += lock;
    }
    p.setFont(topFont);
    p.setPen(Qt::white);
    p.drawText(QRect(x, y, lineW - lock + 2, top.height()), Qt::AlignLeft | Qt::AlignVCenter, m_value);
    QFont labelFont = AppFonts::font(10, 500);
    labelFont.setUnderline(m_tappable);
    p.setFont(labelFont);
    p.setPen(m_tappable ? QColor(255, 255, 255, 235) : QColor(255, 255, 255, 140));
    p.drawText(QRect(0, y + top.height(), width(), height() - y - top.height()), Qt::AlignHCenter | Qt::AlignTop,
               m_label);
}

// ---- AchievementPanel

AchievementPanel::AchievementPanel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Logros musicales"));
}

void AchievementPanel::setRewards(const Json& rewards) {
    // Comes first because the description and the height below depend on hasNext.
    m_figures = profile_parts::achievementFigures(rewards);
    setAccessibleDescription(QString::number(m_figures.best) + QStringLiteral(" días") +
                             (m_figures.hasNext ? QStringLiteral(". ") + m_figures.nextLine : QString()));
    setFixedHeight(heightForWidth(width()));
    updateGeometry();
    update();
}

// Follows from the positions in paintEvent: the columns end at 14 + 30 + 40 = 84, plus 14 of
// padding makes 98. With a next reward the bar sits at 94 to 101 and its text at 107 to 125, which
// leaves 9 below.
int AchievementPanel::heightForWidth(int) const { return m_figures.hasNext ? 134 : 98; }

QSize AchievementPanel::sizeHint() const { return QSize(320, heightForWidth(320)); }

void AchievementPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 22), 1));
    p.setBrush(QColor(255, 255, 255, 14));
    // Inset by half a pixel so that the 1 pixel outline falls on whole pixels and is not cut off
    // at the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    const int pad = 14;
    // Header.
    p.drawPixmap(pad, pad, AppIcons::pixmap(QStringLiteral("trophy"), AppColors::primary, 20));
    p.setPen(Qt::white);
    p.setFont(AppFonts::font(14, 900));
    const QString days = QString::number(m_figures.best) + QStringLiteral(" días");
    const QFontMetrics hm(p.font());
    // Measured first, so that the title's box ends 8 pixels before the day count.
    const int daysW = hm.horizontalAdvance(days);
    p.drawText(QRect(pad + 28, pad, width() - 2 * pad - 28 - daysW - 8, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Logros musicales"));
    p.drawText(QRect(width() - pad - daysW, pad, daysW, 20), Qt::AlignRight | Qt::AlignVCenter, days);
    // Four columns.
    const QString values[] = {m_figures.messages, m_figures.songs, m_figures.playlists, QString::number(m_figures.styles)};
    const char* labels[] = {"mensajes", "canciones", "playlists", "estilos"};
    const int colW = (width() - 2 * pad) / 4;
    const int rowY = pad + 30;
    for (int i = 0; i < 4; ++i) {
        const QRect col(pad + i * colW, rowY, colW, 40);
        p.setFont(AppFonts::font(16, 900));
        p.setPen(Qt::white);
        p.drawText(col.adjusted(0, 0, 0, -16), Qt::AlignCenter, values[i]);
        p.setFont(AppFonts::font(9, 500));
        p.setPen(QColor(255, 255, 255, 140));
        p.drawText(col.adjusted(0, 24, 0, 0), Qt::AlignHCenter | Qt::AlignTop, QString::fromUtf8(labels[i]));
    }
    if (!m_figures.hasNext) return;
    const QRectF bar(pad, rowY + 50, width() - 2 * pad, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 30));
    p.drawRoundedRect(bar, 3.5, 3.5);
    p.setBrush(AppColors::primary);
    // The filled part is a share of the full bar: at progress 0.4 and a width of 292 it is 116.8
    // long.
    p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * m_figures.progress, bar.height()), 3.5, 3.5);
    p.setFont(AppFonts::font(11, 500));
    p.setPen(QColor(255, 255, 255, 150));
    p.drawText(QRect(pad, int(bar.bottom()) + 6, width() - 2 * pad, 18), Qt::AlignLeft | Qt::AlignVCenter,
               m_figures.nextLine);
}
