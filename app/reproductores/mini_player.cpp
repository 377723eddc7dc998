/*
 * Paints the bar for the current song and turns pointer and keyboard input into the callbacks of
 * its config. setConfig replaces all the values at once, then refreshes the cover, the blurred
 * background and the keyboard buttons. The title, buttons and artist names are painted, not child
 * widgets, so painting, hit testing and keyboard focus share the same geometry functions, which
 * measure from the cover. A press is locked to one axis by its first moves: sideways changes the
 * song, upwards opens the full player, and a press that never moves far enough counts as a tap.
 */
#include "reproductores/mini_player.h"
#include "reproductores/full_player.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "services/media_source_resolver.h"
#include "services/remote_playback_service.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/settings_notifier.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/cached_image.h"
#include "widgets/glass_backdrop.h"
#include "widgets/mobile/vexa_mobile_widgets.h"
#include "widgets/output_picker.h"
#include "widgets/song_context_menu.h"
#include "widgets/song_list_model.h"

#include <QMouseEvent>
#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

namespace {
// The single artist field is used only when the list yields no non-blank name. A list of "Ana "
// and " " gives just "Ana".
QStringList artistNames(const Song& s) {
    QStringList names;
    if (s.artist_es)
        for (const QString& n : *s.artist_es)
            if (!n.trimmed().isEmpty()) names << n.trimmed();
    if (names.isEmpty() && s.artist && !s.artist->trimmed().isEmpty()) names << s.artist->trimmed();
    return names;
}

// A layer painted by a callback, above the bar's other children and not
// taking the pointer.
class PaintedLayer : public QWidget {
public:
    PaintedLayer(QWidget* parent, std::function<void(QPainter&)> paint) : QWidget(parent), m_paint(std::move(paint)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_paint(p);
    }

private:
    std::function<void(QPainter&)> m_paint;
};

// A control over a painted part of the bar: it takes the keyboard and
// carries the part's name; the pointer passes through to the bar, whose
// gestures (swipes, drags) own it. It draws nothing: the focus ring marks it.
class PaintedPartButton : public QAbstractButton {
public:
    // Tab is the only way to give it focus; a click never does, as the pointer does not reach it.
    explicit PaintedPartButton(QWidget* parent) : QAbstractButton(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {}
};

}  // namespace

// The compact bar keeps all six buttons; the other layout drops Heart below 460 and Cast below
// 560, so a non-compact bar 500 wide has Heart but no Cast. PlayPause is at index 1 in each list,
// and buttonRect relies on that to give it the larger box.
QList<MiniPlayer::Button> MiniPlayer::buttonsFor(int width) {
    if (isCompact(width))
        return {Button::Previous, Button::PlayPause, Button::Next, Button::Heart, Button::Cast, Button::MiniWindow};
    QList<Button> out{Button::Previous, Button::PlayPause, Button::Next};
    if (width >= 460) out << Button::Heart;
    if (width >= 560) out << Button::Cast;
    out << Button::MiniWindow;
    return out;
}

// An unknown or zero duration gives 0 and avoids dividing by zero; a position past the end stays
// at 1. 90000 of 120000 ms gives 0.75.
double MiniPlayer::progressOf(qint64 positionMs, qint64 durationMs) {
    if (durationMs < 1) return 0;
    return std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0);
}

// Distance or speed alone is enough: 20 px at 800 px/s already means Previous. Previous is tested
// first, so it wins when the two disagree, as with -80 px at 900 px/s.
MiniPlayer::Swipe MiniPlayer::swipeOutcome(double offset, double velocity) {
    const bool previous = offset >= 72 || velocity >= 700;
    const bool next = offset <= -72 || velocity <= -700;
    if (previous) return Swipe::Previous;
    if (next) return Swipe::Next;
    return Swipe::None;
}

// The album is left out when it equals the artist text apart from case, so a self-titled album
// does not show the same name twice.
QString MiniPlayer::artistLine(const Song& song) {
    const QStringList names = artistNames(song);
    QString line = names.isEmpty() ? QStringLiteral("Artista desconocido") : names.join(QStringLiteral(", "));
    const QString album = song.album.value_or(QString()).trimmed();
    if (!album.isEmpty() && album.compare(line, Qt::CaseInsensitive) != 0) line += QStringLiteral(" · ") + album;
    return line;
}

MiniPlayer::MiniPlayer(Config config, QWidget* parent)
    : QWidget(parent), m_cover(new CachedImage(this)), m_thumbs(new SongCoverThumbnails(this)) {
    setObjectName(QStringLiteral("miniPlayer"));
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    m_cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_cover->setCornerRadius(13);
    // The cover is a child, and a parent paints under its children: the
    // menu badge and the remote banner over the cover go on a layer above.
    m_coverMarks = new PaintedLayer(this, [this](QPainter& p) { paintCoverMarks(p); });
    m_coverMarks->raise();
    // Made in reading order (the title, then the buttons left to right), so
    // Tab takes them so without reordering the focus chain.
    m_titleKey = new PaintedPartButton(this);
    m_titleKey->setObjectName(QStringLiteral("miniPlayerTitle"));
    connect(m_titleKey, &QAbstractButton::clicked, this, [this] {
        if (m_config.onOpenFullPlayer) m_config.onOpenFullPlayer();
    });
    // The order must match the numeric values of Button, because keyButton indexes m_keys with the
    // enum and updateKeyButtons casts the index back.
    for (Button b : {Button::Previous, Button::PlayPause, Button::Next, Button::Heart, Button::Cast, Button::MiniWindow}) {
        auto* key = new PaintedPartButton(this);
        connect(key, &QAbstractButton::clicked, this, [this, b] { press(b); });
        m_keys << key;
    }
    m_overlayFade.setDuration(120);
    connect(&m_overlayFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_overlayOpacity = v.toDouble();
        update();
    });
    // Clearing the key makes the rebuild run even when this song already has a blurred image;
    // otherwise the early return would keep the old one.
    connect(m_thumbs, &SongCoverThumbnails::thumbnailReady, this, [this] {
        m_blurKey.clear();
        _rebuildBlurIfNeeded();
    });
    RemotePlaybackService& remote = RemotePlaybackService::instance();
    // paintCoverMarks reads the sessions afresh through remoteBanner, so a repaint is all that a
    // session change needs.
    connect(&remote.activeSessionNotifier, &NotifierBase::changed, this, [this] { update(); });
    connect(&remote.incomingSessionNotifier, &NotifierBase::changed, this, [this] { update(); });
    connect(this, &MiniPlayer::outputPickerRequested, this, [this] { detach(OutputPickerSheet::open(QPointer<QWidget>(this))); });
    // Comes after the cover, the mark layer and the key buttons are made, since it fills in and
    // places them.
    setConfig(std::move(config));
    UiLook::follow(this, [this] { update(); });
}

void MiniPlayer::setConfig(Config config) {
    m_config = std::move(config);
    // The one cover rule: a local file only from the downloaded cover field
    // inside the data folder, otherwise a cover address.
    const SongPtr& s = m_config.currentSong;
    const auto cover = s ? MediaSourceResolver::instance().resolveCoverSource(*s) : std::nullopt;
    // A source that is neither local nor an http or https address counts as no cover, and the
    // image is given an empty source.
    const bool usable = cover && (cover->isLocal || cover->source.startsWith(QLatin1String("http")));
    m_cover->setSource(usable ? cover->source : QString());
    _rebuildBlurIfNeeded();
    updateKeyButtons();
    update();
}

// Tests isHidden, not isVisible, so the answer depends on what updateKeyButtons set and not on
// whether the bar itself is on screen yet. An index outside the list gives null.
QAbstractButton* MiniPlayer::keyButton(Button button) const {
    QAbstractButton* key = m_keys.value(int(button));
    return key && !key->isHidden() ? key : nullptr;
}

// Keeps the focusable widgets in line with the painted parts: same rectangles, same set of
// buttons, names that follow the state. It has to run after each change of size or config, or the
// focus would land beside the painted button.
void MiniPlayer::updateKeyButtons() {
    if (m_keys.isEmpty()) return;
    const SongPtr& song = m_config.currentSong;
    const QList<Button> shown = song ? buttonsFor(width()) : QList<Button>{};
    // Indexed like m_keys. The two blanks are PlayPause and Heart, whose names depend on the state
    // and are filled in below.
    static const char* const names[] = {"Anterior", "", "Siguiente", "", "Elegir salida de audio", "Abrir mini reproductor"};
    for (int i = 0; i < m_keys.size(); ++i) {
        const Button b = Button(i);
        QAbstractButton* key = m_keys[i];
        QString name = QString::fromUtf8(names[i]);
        if (b == Button::PlayPause) name = m_config.isPlaying ? QStringLiteral("Pausar") : QStringLiteral("Reproducir");
        if (b == Button::Heart)
            name = m_config.isFavorite ? QStringLiteral("Quitar de favoritos") : QStringLiteral("Añadir a favoritos");
        // Setting an accessible name notifies screen readers even when the text is the same, and
        // this runs on every setConfig, so only a real change is passed on.
        if (key->accessibleName() != name) key->setAccessibleName(name);
        key->setGeometry(buttonRect(b));
        key->setVisible(shown.contains(b));
    }
    const QString title = song ? song->title.trimmed() : QString();
    m_titleKey->setAccessibleName(title.isEmpty() ? QStringLiteral("Sin reproducción") : title);
    m_titleKey->setAccessibleDescription(song ? artistLine(*song) + QStringLiteral(". Abrir reproductor completo")
                                              : QString());
    m_titleKey->setGeometry(titleBlock());
    m_titleKey->setVisible(bool(song));
}

// Keyed by song id, so repeated configs for one song cost nothing once its image is ready. While
// the image is missing but a cover source exists, each call tries again.
void MiniPlayer::_rebuildBlurIfNeeded() {
    const QString id = m_config.currentSong ? m_config.currentSong->id : QString();
    if (id == m_blurKey && !m_blurred.isNull()) return;
    const QString source = m_config.currentSong ? songCoverSource(*m_config.currentSong) : QString();
    // Same song without a cover: there is nothing to wait for.
    if (id == m_blurKey && source.isEmpty()) return;
    m_blurKey = id;
    ++m_blurBuilds;
    // Dropped before the new thumbnail is known, so the previous song's cover is not left behind
    // the new title; until then paintEvent fills in a dark colour.
    m_blurred = QImage();
    if (WindowLayoutModeController::isEconomyMode() || source.isEmpty()) return;
    // A small picture will do, as it is blurred and then stretched over the whole bar.
    const QImage small = m_thumbs->thumbnail(source, 96);
    if (small.isNull()) return;  // arrives later: thumbnailReady builds it again
    const bool local = m_config.currentSong->thumbOffline && !m_config.currentSong->thumbOffline->isEmpty();
    m_blurred = GlassBackdrop::blurred(small, local ? 6 : 3);
    update();
}

// The free strip between the cover and the first button, never of negative width. In a non-compact
// bar 600 wide the cover spans 14 to 73, so the title starts at 73 + 1 + 9 + 6 = 89; the first of
// six buttons starts at 314, so the edge is 308 and the width 219. The +1 is there because
// QRect::right() is the last pixel inside.
QRect MiniPlayer::titleBlock() const {
    const QRect cover = m_cover->geometry();
    const int gap = isCompact(width()) ? 5 : 9;
    const int left = cover.right() + 1 + gap + 6;
    QList<Button> buttons = m_config.currentSong ? buttonsFor(width()) : QList<Button>();
    const int right = buttons.isEmpty() ? width() - 16 : buttonRect(buttons.first()).left() - 6;
    return QRect(left, 0, std::max(0, right - left), height());
}

// Gives an empty rectangle for a button this width does not show, or when there is no song. The
// cover must already be placed, as the compact row is measured from it.
QRect MiniPlayer::buttonRect(Button button) const {
    const QList<Button> buttons = buttonsFor(width());
    const int index = int(buttons.indexOf(button));
    if (index < 0 || !m_config.currentSong) return {};
    const bool compact = isCompact(width());
    const int n = int(buttons.size());
    const int margin = 14;
    if (compact) {
        // The row shares the room beside the cover equally with the title.
        const int left = m_cover->geometry().right() + 1 + 5;
        // Traced for a compact bar 360 wide: left is 67, room 279, half of it 139, so the minimum
        // of 216 applies. The row starts at 130 with slots of 36, and PlayPause is centred at 184,
        // its box of 40 two pixels clear of the 28 px boxes beside it. On a bar too narrow for 216
        // the row takes the whole room.
        const int room = width() - margin - left;
        // Half the room, but never so little that the buttons touch.
        const int rowWidth = std::min(room, std::max(room / 2, 5 * 28 + 40 + 6 * 6));
        const int rowLeft = width() - margin - rowWidth;
        const int slot = (width() - margin - rowLeft) / n;
        const int box = index == 1 ? 40 : 28;
        const int cx = rowLeft + slot * index + slot / 2;
        return QRect(cx - box / 2, (height() - box) / 2, box, box);
    }
    // Slots are counted back from the right edge, so the last button keeps its place, centred 37
    // px from that edge, and extra buttons extend the row to the left.
    const int slot = 46;
    const int box = index == 1 ? 44 : 38;
    const int cx = width() - margin - slot * (n - index) + slot / 2;
    return QRect(cx - box / 2, (height() - box) / 2, box, box);
}

// Sticks out 2 px beyond the top and right edges of the cover. Painting and the tap test both use
// this rectangle.
QRect MiniPlayer::menuBadgeRect() const {
    if (!m_config.currentSong) return {};
    const QRect c = m_cover->geometry();
    return QRect(c.right() - 19, c.top() - 2, 22, 22);
}

// A session this device controls takes precedence over one that controls it; the text is empty
// when there is neither.
QString MiniPlayer::remoteBanner() const {
    RemotePlaybackService& remote = RemotePlaybackService::instance();
    if (const auto s = remote.activeSessionNotifier.value()) return QStringLiteral("Reproduciendo en: ") + s->receiverName;
    if (const auto in = remote.incomingSessionNotifier.value()) return QStringLiteral("Te está controlando: ") + in->controllerName;
    return {};
}

void MiniPlayer::layoutCover() {
    const int c = isCompact(width()) ? 48 : 60;
    m_cover->setGeometry(14, (height() - c) / 2, c, c);
}

void MiniPlayer::resizeEvent(QResizeEvent*) {
    // The cover goes first: the title and button rectangles computed by updateKeyButtons start
    // from its geometry.
    layoutCover();
    m_coverMarks->setGeometry(rect());
    updateKeyButtons();
}

void MiniPlayer::paintCoverMarks(QPainter& p) {
    const qreal dpr = devicePixelRatioF();
    // Menu badge over the cover's top-right corner.
    if (m_config.currentSong) {
        const QRect b = menuBadgeRect();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawEllipse(b);
        p.drawPixmap(QRect(b.center().x() - 6, b.center().y() - 6, 13, 13),
                     AppIcons::pixmap(QStringLiteral("dots-vertical"), Qt::white, 13, dpr));
    }
    // Remote banner over the cover.
    const QString banner = remoteBanner();
    if (!banner.isEmpty()) {
        const QFont bf = AppFonts::font(10, 700);
        p.setFont(bf);
        const QRect c = m_cover->geometry();
        // The 12 is 6 px of padding on each side. A long name is capped at half the bar and elided
        // inside the pill.
        const int w = std::min(QFontMetrics(bf).horizontalAdvance(banner) + 12, width() / 2);
        const QRect pill(c.left() - 2, c.top() - 4, w, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 148));
        p.drawRoundedRect(pill, 8, 8);
        p.setPen(Qt::white);
        p.drawText(pill.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(bf).elidedText(banner, Qt::ElideRight, pill.width() - 12));
    }
}

// Tap areas for the names that paintEvent draws as one string. Font, left edge and vertical
// position must stay equal to those used there, or a tap would open the wrong artist.
QList<QPair<QRect, QString>> MiniPlayer::artistRects() const {
    QList<QPair<QRect, QString>> out;
    if (!m_config.currentSong) return out;
    const QRect block = titleBlock();
    // Below this width paintEvent leaves out the artist line, so there is nothing to tap.
    if (block.width() < 48) return out;
    const bool compact = isCompact(width());
    const QFont font = AppFonts::font(compact ? 10 : 11, 600);
    const QFontMetrics fm(font);
    const int y = block.center().y() + 2;
    int x = block.left();
    const QStringList names = artistNames(*m_config.currentSong);
    for (int i = 0; i < names.size(); ++i) {
        const int w = fm.horizontalAdvance(names[i]);
        // Names that start beyond the visible block get no area, and the last one that fits partly
        // is cut at its edge.
        if (x >= block.right()) break;
        out << qMakePair(QRect(x, y, std::min(w, block.right() - x), fm.height()), names[i]);
        x += w + fm.horizontalAdvance(QStringLiteral(", "));
        if (compact || block.width() < 150) break;  // one tap target: the first artist
    }
    return out;
}

void MiniPlayer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = UiLook::accent(this);
    const bool compact = isCompact(width());
    auto settings = ServiceRegistry::of(this).get<SettingsNotifier>();
    const bool reduce = UiLook::reduceEffects(this);
    // The blurred look needs the mobile layout, effects not reduced and the mini effects setting
    // on; without a settings service that setting counts as on.
    const bool blurredMode = WindowLayoutModeController::currentMode() == AppDisplayMode::mobile &&
                             (!settings || settings->enableMiniEffects) && !reduce;
    // The painted bar follows an upward drag fully but a sideways one only by 18 %, so the largest
    // swipe of 120 px shifts it by 21.6 px.
    p.translate(m_horizontal * 0.18, m_vertical);
    const QRectF box = QRectF(rect()).adjusted(4.5, 2.5, -4.5, -4.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 22, 22);
    if (!reduce && !WindowLayoutModeController::isEconomyMode()) {
        // Three faint outlines drawn over one another, the widest first, so the glow is densest
        // next to the bar and fades outwards. The added 2 moves it down like a shadow.
        for (int i = 3; i >= 1; --i) {
            QPainterPath glow;
            glow.addRoundedRect(box.adjusted(-i, -i + 2, i, i + 2), 22 + i, 22 + i);
            p.fillPath(glow, QColor(accent.red(), accent.green(), accent.blue(), 10));
        }
    }
    p.save();
    p.setClipPath(shape);
    if (blurredMode) {
        if (m_blurred.isNull()) p.fillRect(box, QColor(0xFF0A0B10));
        else {
            // Scaled to cover the box without distortion; what sticks out is cut by the clip path.
            // The dark layer on top keeps the white text readable over bright covers.
            const QSizeF s = QSizeF(m_blurred.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height()), m_blurred);
            p.fillRect(box, QColor(0, 0, 0, 89));
        }
        QLinearGradient tint(box.topLeft(), box.bottomRight());
        tint.setColorAt(0, QColor(accent.red(), accent.green(), accent.blue(), 46));
        tint.setColorAt(0.5, Qt::transparent);
        tint.setColorAt(1, QColor(accent.red(), accent.green(), accent.blue(), 26));
        p.fillRect(box, tint);
    } else {
        p.fillRect(box, VexaMobileColors::tintedSurface(accent));
    }
    if (UiLook::enabled(this)) p.fillRect(box, QColor(255, 255, 255, 11));
    // Lifts the clip before the border is drawn, which would otherwise lose the outer half of its
    // line.
    p.restore();
    p.setPen(QPen(QColor(accent.red(), accent.green(), accent.blue(), 87), 1));
    p.drawPath(shape);

    const Song* song = m_config.currentSong.get();
    const QRect block = titleBlock();
    const qreal dpr = devicePixelRatioF();
    // Title block.
    const QFont titleFont = AppFonts::font(compact ? 13 : 14, 800);
    p.setFont(titleFont);
    p.setPen(Qt::white);
    const QFontMetrics tfm(titleFont);
    if (!song) {
        p.drawText(block, Qt::AlignLeft | Qt::AlignVCenter, tfm.elidedText(QStringLiteral("Ninguna canción"), Qt::ElideRight, block.width()));
    } else {
        // With room for two lines the title sits above the centre and the artists start 2 px below
        // it; a narrower block gives the title the full height.
        const bool withArtists = block.width() >= 48;
        const QRect titleRect(block.left(), withArtists ? block.center().y() - tfm.height() : block.top(), block.width(),
                              withArtists ? tfm.height() : block.height());
        p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, tfm.elidedText(song->title, Qt::ElideRight, block.width()));
        if (withArtists) {
            QFont af = AppFonts::font(compact ? 10 : 11, 600);
            af.setUnderline(!artistNames(*song).isEmpty());
            p.setFont(af);
            p.setPen(QColor(255, 255, 255, 190));
            p.drawText(QRect(block.left(), block.center().y() + 2, block.width(), QFontMetrics(af).height()),
                       Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(af).elidedText(artistLine(*song), Qt::ElideRight, block.width()));
        }
    }
    // Buttons.
    if (song) {
        for (Button b : buttonsFor(width())) {
            const QRect r = buttonRect(b);
            if (b == Button::PlayPause) {
                const double stroke = compact ? 3.4 : 4.5;
                const QRectF ring = QRectF(r).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(QColor(255, 255, 255, 61), stroke));
                p.drawEllipse(ring);
                p.setPen(QPen(accent, stroke, Qt::SolidLine, Qt::RoundCap));
                // Qt counts arcs in sixteenths of a degree, with 0 at three o'clock and negative
                // spans clockwise. The ring therefore starts at the top, and a progress of 0.25
                // spans -1440, a quarter turn to the right.
                p.drawArc(ring, 90 * 16, -int(progress() * 360 * 16));
                const int is = compact ? 28 : 30;
                p.drawPixmap(QRect(r.center().x() - is / 2 + 1, r.center().y() - is / 2 + 1, is, is),
                             AppIcons::pixmap(m_config.isPlaying ? QStringLiteral("pause") : QStringLiteral("play"), Qt::white, is, dpr));
                continue;
            }
            QString icon;
            QColor colour = compact ? QColor(255, 255, 255, 178) : QColor(Qt::white);
            switch (b) {
            case Button::Previous: icon = QStringLiteral("skip-previous"); break;
            case Button::Next: icon = QStringLiteral("skip-next"); break;
            case Button::Cast: icon = QStringLiteral("cast"); break;
            case Button::MiniWindow: icon = QStringLiteral("picture-in-picture-bottom-right"); break;
            case Button::Heart:
                icon = m_config.isFavorite ? QStringLiteral("heart") : QStringLiteral("heart-outline");
                colour = m_config.isFavorite ? accent : QColor(255, 255, 255, compact ? 153 : 138);
                break;
            case Button::PlayPause: break;
            }
            const double is = compact ? 20.5 : (b == Button::Heart ? 26 : 23);
            const QRectF ir(r.center().x() - is / 2 + 0.5, r.center().y() - is / 2 + 0.5, is, is);
            // The pixmap is made at the next whole size, 21 for 20.5, and scaled into the
            // fractional rectangle; the empty source rectangle stands for the whole pixmap.
            p.drawPixmap(ir, AppIcons::pixmap(icon, colour, int(std::ceil(is)), dpr), QRectF());
        }
        // Swipe hint chevrons.
        if (compact && !m_isHorizontalDragging) {
            const QColor faint(255, 255, 255, 61);
            p.drawPixmap(QRect(2, height() / 2 - 8, 15, 15), AppIcons::pixmap(QStringLiteral("chevron-left"), faint, 15, dpr));
            p.drawPixmap(QRect(width() - 17, height() / 2 - 8, 15, 15), AppIcons::pixmap(QStringLiteral("chevron-right"), faint, 15, dpr));
        }
    }
    // Swipe overlay.
    if (m_isHorizontalDragging && song && std::abs(m_horizontal) > 8) {
        // Fades in with the distance: 0 at 8 px, 0.5 at 40 and full at 72. That is also where
        // swipeOutcome accepts the swipe by distance, so the accent colour shows that letting go
        // now will change the song.
        const double opacity = std::clamp((std::abs(m_horizontal) - 8) / 64.0, 0.0, 1.0);
        const bool armed = std::abs(m_horizontal) >= 72;
        const bool previous = m_horizontal > 0;
        const QString label = previous ? QStringLiteral("Anterior") : QStringLiteral("Siguiente");
        const QFont f = AppFonts::font(12, 700);
        const int w = QFontMetrics(f).horizontalAdvance(label) + 44;
        const QRect pill(previous ? 16 : width() - 16 - w, height() / 2 - 15, w, 30);
        p.setOpacity(opacity);
        p.setBrush(armed ? QColor(accent.red(), accent.green(), accent.blue(), 224) : QColor(0, 0, 0, 133));
        p.setPen(QPen(QColor(255, 255, 255, armed ? 82 : 41), 1));
        p.drawRoundedRect(pill, 15, 15);
        p.setFont(f);
        p.setPen(Qt::white);
        const QString icon = previous ? QStringLiteral("skip-previous") : QStringLiteral("skip-next");
        const QRect iconRect = previous ? QRect(pill.left() + 8, pill.center().y() - 9, 18, 18)
                                        : QRect(pill.right() - 26, pill.center().y() - 9, 18, 18);
        p.drawPixmap(iconRect, AppIcons::pixmap(icon, Qt::white, 18, dpr));
        p.drawText(pill.adjusted(previous ? 30 : 12, 0, previous ? -12 : -30, 0), Qt::AlignCenter, label);
        p.setOpacity(1);
    }
}

// The one place that acts on a button, shared by pointer taps and the keyboard widgets. A callback
// that was not given makes the press do nothing.
void MiniPlayer::press(Button button) {
    switch (button) {
    case Button::Previous: if (m_config.onPrevious) m_config.onPrevious(); break;
    case Button::PlayPause: if (m_config.onPlayPause) m_config.onPlayPause(); break;
    case Button::Next: if (m_config.onNext) m_config.onNext(); break;
    case Button::Heart: if (m_config.onToggleFavorite) m_config.onToggleFavorite(); break;
    case Button::Cast: Q_EMIT outputPickerRequested(); break;
    case Button::MiniWindow: if (m_config.onOpenMiniWindow) m_config.onOpenMiniWindow(); break;
    }
}

// Without a song the drag is never marked as started, so the updates that follow are ignored.
void MiniPlayer::_onHorizontalStart() {
    if (!m_config.currentSong) return;
    m_isHorizontalDragging = true;
    m_swipeTriggered = false;
    m_horizontal = 0;
}

void MiniPlayer::_onHorizontalUpdate(double delta) {
    if (!m_isHorizontalDragging) return;
    // The limit lies above the 72 px threshold, so a swipe can always reach it but the bar does
    // not run away with the pointer.
    m_horizontal = std::clamp(m_horizontal + delta, -120.0, 120.0);
    update();
}

void MiniPlayer::_onHorizontalEnd(double velocity) {
    if (!m_config.currentSong) return;
    const Swipe s = swipeOutcome(m_horizontal, velocity);
    // The flag is cleared at the start of a drag, so one swipe changes the song at most once.
    if (!m_swipeTriggered && s != Swipe::None) {
        m_swipeTriggered = true;
        if (s == Swipe::Previous) {
            if (m_config.onPrevious) m_config.onPrevious();
        } else if (m_config.onNext) {
            m_config.onNext();
        }
    }
    m_horizontal = 0;
    m_isHorizontalDragging = false;
    update();
}

void MiniPlayer::_onVerticalUpdate(double delta) {
    // Only upward movement adds up, so the offset never goes above 0: moves of -30 and then +10
    // leave it at -30.
    if (delta < 0) m_vertical += delta;
    update();
}

void MiniPlayer::_onVerticalEnd() {
    // Decided before the offset is reset, and the callback runs last, when the bar is already back
    // in its resting place.
    const bool open = opensOnUpwardRelease(m_vertical);
    m_vertical = 0;
    update();
    if (open && m_config.onOpenFullPlayer) m_config.onOpenFullPlayer();
}

void MiniPlayer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_down = true;
    m_pressAt = m_last = event->position();
    m_axis = 0;
    m_velocity = 0;
    m_clock.start();
}

// The first move of 6 px or more picks the axis, which then holds until release. Sideways must
// exceed the vertical part: 7 by 3 px is a swipe, while 8 by 8 goes to the vertical drag.
void MiniPlayer::mouseMoveEvent(QMouseEvent* event) {
    if (!m_down) return;
    const QPointF pos = event->position();
    const QPointF d = pos - m_last;
    // At least 1 ms, as two moves can come within the same millisecond and the speed is divided by
    // this.
    const qint64 dt = std::max<qint64>(1, m_clock.restart());
    if (m_axis == 0) {
        const QPointF total = pos - m_pressAt;
        if (std::abs(total.x()) >= 6 && std::abs(total.x()) > std::abs(total.y())) {
            m_axis = 1;
            _onHorizontalStart();
            // Passes on the whole distance since the press, so the pixels spent on choosing the
            // axis are not lost.
            _onHorizontalUpdate(total.x());
        } else if (std::abs(total.y()) >= 6) {
            m_axis = 2;
            _onVerticalUpdate(total.y());
        }
    } else if (m_axis == 1) {
        // Speed in px/s of the latest move alone: 7 px in 10 ms gives 700, just enough for a
        // flick.
        m_velocity = d.x() * 1000.0 / double(dt);
        _onHorizontalUpdate(d.x());
    } else {
        _onVerticalUpdate(d.y());
    }
    m_last = pos;
}

void MiniPlayer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_down) return;
    m_down = false;
    const QPoint pos = event->position().toPoint();
    if (m_axis == 1) {
        // The clock was restarted by the last move. A pointer that rested for more than 80 ms
        // before release is no flick, so the old speed is dropped and only the distance counts.
        const double v = m_clock.elapsed() > 80 ? 0.0 : m_velocity;
        _onHorizontalEnd(v);
        return;
    }
    if (m_axis == 2) {
        _onVerticalEnd();
        return;
    }
    // A tap: a button, the menu badge, an artist name, else the full player.
    if (m_config.currentSong) {
        // The touch areas are larger than the drawn boxes and may overlap in the compact row; the
        // first button in order then wins.
        for (Button b : buttonsFor(width()))
            if (buttonRect(b).adjusted(-4, -6, 4, 6).contains(pos)) return press(b);
        if (menuBadgeRect().adjusted(-4, -4, 4, 4).contains(pos)) {
            QPointer<MiniPlayer> self(this);
            // The values go in as parameters because a coroutine copies those into its own frame,
            // whereas captures would vanish with the lambda. The bar can be destroyed while the
            // menu is open, so the pointer is tested again after the wait.
            auto run = [](QPointer<MiniPlayer> self, QPoint global, SongPtr song, QString user) -> QCoro::Task<void> {
                co_await openSongMenuAt(self, global, song, user);
                if (self) self->update();
            };
            detach(run(self, mapToGlobal(pos), m_config.currentSong, m_config.userId));
            return;
        }
        for (const auto& [r, name] : artistRects())
            if (r.contains(pos)) return FullPlayer::openArtistPage(this, name);
    }
    // Reached by a tap on any other spot, and by every tap when there is no song.
    if (m_config.onOpenFullPlayer) m_config.onOpenFullPlayer();
}
