/*
 * Connects the playback state to the widgets of the player views. PlaybackBuilder gathers the
 * controller's notifiers into one snapshot and hands it to a callback. SongArtwork resolves a
 * song's cover, loads it from disk or through the artwork cache, and moves between placeholder,
 * image and fallback, with a generation number guarding against late results. RadioFeedbackButtons
 * follows the radio notifiers and sends a rating as a coroutine, and MiniPlayerAware keeps a strip
 * free below its child. The code that resumes after a wait first checks through a QPointer that
 * its widget still exists.
 */
#include "widgets/now_playing_controls.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "servicios/settings_notifier.h"
#include "services/artwork_cache.h"
#include "services/media_source_resolver.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/snack_bar_host.h"

#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

// ---- PlaybackBuilder ---------------------------------------------------------

PlaybackBuilder::PlaybackBuilder(QObject* context, bool listenPosition, Builder builder)
    : QObject(context), m_listenPosition(listenPosition), m_builder(std::move(builder)) {
    // A change of song or of the playing state also captures the position; the other notifiers
    // only refresh the rest of the snapshot.
    auto& c = PlaybackController::instance();
    connect(&c.currentSongNotifier, &NotifierBase::changed, this, [this] { build(true); });
    connect(&c.isPlayingNotifier, &NotifierBase::changed, this, [this] { build(true); });
    connect(&c.isLoadingNotifier, &NotifierBase::changed, this, [this] { build(false); });
    if (m_listenPosition) connect(&c.positionNotifier, &NotifierBase::changed, this, [this] { build(false); });
    connect(&c.durationNotifier, &NotifierBase::changed, this, [this] { build(false); });
    connect(&c.repeatModeNotifier, &NotifierBase::changed, this, [this] { build(false); });
    connect(&c.queueNotifier, &NotifierBase::changed, this, [this] { build(false); });
    // The callback runs here for the first time, before the constructor has returned, so it must
    // not use the caller's pointer to this builder.
    build(true);
}

void PlaybackBuilder::build(bool capturePosition) {
    auto& c = PlaybackController::instance();
    if (capturePosition) m_capturedPosition = c.positionNotifier.value();
    m_snapshot.currentSong = c.currentSongNotifier.value();
    m_snapshot.isPlaying = c.isPlayingNotifier.value();
    m_snapshot.isLoading = c.isLoadingNotifier.value();
    // Without position listening the snapshot keeps the position of the last capture. If playback
    // was paused at 42 s and resumed there, a duration change at 50 s still reports 42 s.
    m_snapshot.position = m_listenPosition ? c.positionNotifier.value() : m_capturedPosition;
    m_snapshot.duration = c.durationNotifier.value();
    m_snapshot.repeatMode = c.repeatModeNotifier.value();
    // Shuffle is a plain field with no connection here, so a change to it shows up with the next
    // build that something else triggers.
    m_snapshot.isShuffle = c.isShuffle;
    m_snapshot.queue = c.queueNotifier.value();
    ++m_builds;
    if (m_builder) m_builder(m_snapshot);
}

// ---- SongArtwork -------------------------------------------------------------

SongArtwork::SongArtwork(SongPtr song, int width, int height, int borderRadius, QWidget* parent)
    : QWidget(parent), m_song(std::move(song)), m_size(width, height), m_radius(borderRadius) {
    setFixedSize(m_size);
    // A step of 30 degrees every 50 ms makes a full turn in 600 ms.
    m_spin.setInterval(50);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_spinAngle = (m_spinAngle + 30) % 360;
        update();
    });
    // A missing or local cover is settled inside this call, so its settled signal goes out before
    // a caller can connect; such callers have to look at the state instead.
    resolve();
}

void SongArtwork::setSong(SongPtr song) {
    m_song = std::move(song);
    resolve();
}

// The widget becomes a child of the artwork and covers it fully. It can be set in whatever state
// the artwork is in, since its visibility is taken from the current state.
void SongArtwork::setFallback(QWidget* fallback) {
    if (m_fallback) m_fallback->deleteLater();
    m_fallback = fallback;
    if (fallback) {
        fallback->setParent(this);
        fallback->setGeometry(rect());
        fallback->setVisible(m_state == State::Fallback);
    }
}

void SongArtwork::showState(State state) {
    m_state = state;
    // The timer is needed only for the turning arc; a placeholder with its own icon is static.
    if (state == State::Placeholder && m_placeholderIcon == 0)
        m_spin.start();
    else
        m_spin.stop();
    if (m_fallback) m_fallback->setVisible(state == State::Fallback);
    update();
    // Sent last, when state, timer and fallback already agree. Image and Fallback both count as
    // settled, so a listener is released by a failed load too.
    if (state != State::Placeholder) Q_EMIT settled();
}

void SongArtwork::resolve() {
    // Every call takes a new number, including one that ends without a load. A download begun
    // under number 3 finds 4 when it returns and drops its picture.
    const int generation = ++m_generation;
    const std::optional<ResolvedCoverSource> cover =
        m_song ? MediaSourceResolver::instance().resolveCoverSource(*m_song) : std::nullopt;
    if (!cover || cover->source.trimmed().isEmpty()) {
        m_source.clear();
        // The old picture has to go as well: a later remote cover shows the placeholder only when
        // m_image is null.
        m_image = QImage();
        showState(State::Fallback);
        return;
    }
    if (cover->source == m_source && m_state == State::Image) return;
    m_source = cover->source;
    m_local = cover->isLocal;
    if (m_local) {
        // Local covers are read synchronously on the calling thread. A missing or undecodable file
        // gives a null image and so the fallback.
        QImageReader reader(m_source);
        const QImage image = reader.read();
        m_image = image;
        showState(image.isNull() ? State::Fallback : State::Image);
        return;
    }
    // The previous picture stays while the new one loads.
    if (m_image.isNull()) showState(State::Placeholder);
    auto settings = ServiceRegistry::of(this).get<SettingsNotifier>();
    // Without a settings service the balanced cache profile is used.
    ArtworkCacheProfile* profile =
        &ArtworkCacheManager::fromPreference(settings ? settings->cacheAggressiveness : CacheAggressiveness::balanced);
    QPointer<SongArtwork> self(this);
    // The lambda captures nothing and gets its values as parameters, because a coroutine copies
    // parameters into its frame. Captures would live in the temporary lambda object, which is gone
    // by the time the load resumes.
    detach([](QPointer<SongArtwork> self, ArtworkCacheProfile* profile, QString source,
              int generation) -> QCoro::Task<void> {
        const QImage image = co_await profile->loadImage(source);
        // The widget may have been deleted or given another song during the wait. The null check
        // must come first, as the generation is read through the pointer.
        if (!self || self->m_generation != generation) co_return;
        self->m_image = image;
        self->showState(image.isNull() ? State::Fallback : State::Image);
    }(self, profile, m_source, generation));
}

// A size above 0 replaces the turning arc, and also the default note of a fallback without a
// widget, by a note icon of this size and colour.
void SongArtwork::setPlaceholderLook(int iconSize, QColor iconColor) {
    m_placeholderIcon = iconSize;
    m_placeholderColor = iconColor;
    update();
}

void SongArtwork::paintEvent(QPaintEvent*) {
    if (m_state == State::Image && !m_image.isNull()) {
        // Scaled and rounded once per picture and size: an animated layer
        // over the cover (a skin's overlay, its glass) repaints it often,
        // and a smooth scale per paint is the costliest part of a frame.
        const qreal dpr = devicePixelRatioF();
        // The copy is rebuilt when the size in device pixels, the picture or the local flag
        // changes. The flag sits in the lowest bit of the key because the same picture is laid out
        // differently for local and remote covers.
        if (m_shown.size() != size() * dpr || m_shownFor != ((quint64(m_image.cacheKey()) << 1) | (m_local ? 1u : 0u))) {
            ++m_scaledCopies;
            m_shownFor = ((quint64(m_image.cacheKey()) << 1) | (m_local ? 1u : 0u));
            m_shown = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
            // Set before the painter is opened, so the drawing below can use the widget's logical
            // coordinates: at ratio 1.5 a 100 x 100 widget gets a 150 x 150 copy.
            m_shown.setDevicePixelRatio(dpr);
            m_shown.fill(Qt::transparent);
            QPainter c(&m_shown);
            c.setRenderHint(QPainter::Antialiasing);
            c.setRenderHint(QPainter::SmoothPixmapTransform);
            QPainterPath clip;
            clip.addRoundedRect(rect(), m_radius, m_radius);
            c.setClipPath(clip);
            if (m_local) {
                // Local files are fitted inside the box and centred.
                const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
                // A 200 x 100 picture in a 50 x 50 box becomes 50 x 25, drawn at y = 12 with
                // transparent bands above and below.
                c.drawImage(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted),
                            m_image);
            } else {
                // Remote covers fill the box and lose what sticks out: 200 x 100 in a 50 x 50 box
                // becomes 100 x 50 at x = -25, cut at both sides.
                const QSize covered = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
                c.drawImage(QRect(QPoint((width() - covered.width()) / 2, (height() - covered.height()) / 2), covered),
                            m_image);
            }
        }
        QPainter(this).drawImage(0, 0, m_shown);
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect(), m_radius, m_radius);
    p.setClipPath(clip);
    // The fallback child paints itself, so not even the dark ground is drawn beneath it.
    if (m_state == State::Fallback && m_fallback) return;
    p.fillRect(rect(), QColor(0xFF141414));
    if (m_placeholderIcon > 0) {
        p.drawPixmap((width() - m_placeholderIcon) / 2, (height() - m_placeholderIcon) / 2,
                     AppIcons::pixmap(QStringLiteral("music-note"), m_placeholderColor, m_placeholderIcon,
                                      devicePixelRatioF()));
    } else if (m_state == State::Placeholder) {
        p.setPen(QPen(QColor(255, 255, 255, 160), 2));
        p.drawArc(QRect(width() / 2 - 12, height() / 2 - 12, 24, 24), m_spinAngle * 16, 270 * 16);
    } else {
        // A third of the shorter side, at least 16: a 120 x 90 box gets 30, a 30 x 30 box gets 16.
        const int icon = std::max(16, std::min(width(), height()) / 3);
        p.drawPixmap((width() - icon) / 2, (height() - icon) / 2,
                     AppIcons::pixmap(QStringLiteral("music-note"), QColor(255, 255, 255, 138), icon,
                                      devicePixelRatioF()));
    }
}

// ---- RadioFeedbackButtons ----------------------------------------------------

const QColor RadioFeedbackButtons::kLikedColour(0xFF42E695);
const QColor RadioFeedbackButtons::kDislikedColour(0xFFFF5A66);

RadioFeedbackButtons::RadioFeedbackButtons(bool compact, QWidget* parent) : QWidget(parent), m_compact(compact) {
    auto make = [this](const QString& name, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        return b;
    };
    m_up = make(QStringLiteral("radioLike"), QStringLiteral("Quiero más canciones como esta"));
    m_down = make(QStringLiteral("radioDislike"), QStringLiteral("No volver a ponerla en radio"));
    // The clicked slot can't await, so the coroutine is detached and reports its own outcome.
    connect(m_up, &QToolButton::clicked, this, [this] { detach(rate(true)); });
    connect(m_down, &QToolButton::clicked, this, [this] { detach(rate(false)); });
    auto& c = PlaybackController::instance();
    connect(&c.radioModeNotifier, &NotifierBase::changed, this, &RadioFeedbackButtons::refresh);
    connect(&c.radioFeedbackNotifier, &NotifierBase::changed, this, &RadioFeedbackButtons::refresh);
    refresh();
}

// Two buttons, a 1 px divider and 8 px at each end: 77 x 36 when compact, 93 x 44 otherwise. With
// radio off the hint is empty.
QSize RadioFeedbackButtons::sizeHint() const {
    if (!PlaybackController::instance().radioModeNotifier.value()) return {0, 0};
    const int button = m_compact ? 30 : 38;
    return {2 * button + 1 + 16, button + 6};
}

void RadioFeedbackButtons::refresh() {
    const bool on = PlaybackController::instance().radioModeNotifier.value();
    setVisible(on);
    // The sign carries the rating: above 0 colours the thumb up, below 0 the thumb down, and 0
    // leaves both idle.
    const int rating = PlaybackController::instance().radioFeedbackNotifier.value();
    const int icon = m_compact ? 17 : 21;
    const QColor idle(255, 255, 255, 179);
    m_up->setIcon(AppIcons::icon(QStringLiteral("thumb-up"), rating > 0 ? kLikedColour : idle, icon));
    m_down->setIcon(AppIcons::icon(QStringLiteral("thumb-down"), rating < 0 ? kDislikedColour : idle, icon));
    m_up->setIconSize({icon, icon});
    m_down->setIconSize({icon, icon});
    // The size hint depends on the radio mode, so a layout has to be told to ask for it again.
    updateGeometry();
    // Without a layout to place it, it takes its own size.
    if (!parentWidget() || !parentWidget()->layout()) resize(sizeHint());
    update();
}

// These offsets are repeated in paintEvent and sizeHint. When compact, the first button covers x 8
// to 37, the divider is at 38 and the second button starts at 39.
void RadioFeedbackButtons::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int button = m_compact ? 30 : 38;
    const int top = (height() - button) / 2;
    m_up->setGeometry(8, top, button, button);
    m_down->setGeometry(8 + button + 1, top, button, button);
}

void RadioFeedbackButtons::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset puts the 1 px outline on whole pixels and keeps it inside the widget.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(255, 255, 255, 61), 1));
    p.setBrush(QColor(0, 0, 0, 148));
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    const int button = m_compact ? 30 : 38;
    const int dividerHeight = m_compact ? 22 : 28;
    p.fillRect(QRect(8 + button, (height() - dividerHeight) / 2, 1, dividerHeight), QColor(255, 255, 255, 61));
}

QCoro::Task<void> RadioFeedbackButtons::rate(bool liked) {
    // The buttons can be destroyed while the rating is being saved, so this pointer is checked
    // before the widget is touched again.
    QPointer<RadioFeedbackButtons> self(this);
    auto call = PlaybackController::instance().rateCurrentRadio(liked);
    const bool ok = co_await std::move(call);
    if (!self) co_return;
    const QString text = !ok ? QStringLiteral("No pudimos guardar tu elección.")
                         : liked ? QStringLiteral("Usaremos esto para mejorar tu radio.")
                                 : QStringLiteral("Esta canción ya no aparecerá en tu radio.");
    showSnackBar(this, text, 2000);
    // Sent for failures as well, with ok false. The icons aren't changed here; they follow
    // radioFeedbackNotifier through refresh.
    Q_EMIT rated(liked, ok);
}

// ---- MiniPlayerAware ---------------------------------------------------------

MiniPlayerAware::MiniPlayerAware(QWidget* child, double reservedHeight, QWidget* parent)
    : QWidget(parent), m_child(child), m_reserved(reservedHeight) {
    if (child) child->setParent(this);
}

// The lower bound of each band is inclusive: 599 gives 0.92, 600 and 1399 give 0.96, and 1400
// gives 1.0.
double MiniPlayerAware::uiScaleForWidth(int width) {
    if (width < 600) return 0.92;
    if (width >= 1400) return 1.0;
    return 0.96;
}

double MiniPlayerAware::reservedSpace() const { return m_reserved * uiScaleForWidth(width()); }

void MiniPlayerAware::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Rounded up so the child never reaches into the reserved strip: 80 reserved at width 500 is
    // 73.6, so 74 px are left free and a height of 600 gives the child 526. A widget shorter than
    // the strip gives it height 0, not a negative one.
    if (m_child) m_child->setGeometry(0, 0, width(), std::max(0, height() - int(std::ceil(reservedSpace()))));
}
