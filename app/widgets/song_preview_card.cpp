/*
 * Builds a card for a shared song and keeps it in step with the process-wide SongPreviewPlayer.
 * The constructor turns the JSON map into an id and a Song, lays out the widgets and connects the
 * player's changed signal to refresh, which reads the state afresh each time. Play and seek go to
 * the preview player, while the two queue tiles go to PlaybackController. Activity is decided by
 * comparing ids, so two cards for the same song light up together. An animation drives m_lit
 * between 0 and 1, and paintFace blends its colours by that level.
 */
#include "widgets/song_preview_card.h"
#include "services/media_address.h"
#include "platform/detach.h"
#include "presentation/messaging_rules.h"
#include "reproductores/playback_controller.h"
#include "services/app_api_config.h"
#include "services/song_preview_player.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/format_playback_duration.h"
#include "utils/user_error_message.h"
#include "widgets/cached_image.h"
#include "widgets/plain_text.h"
#include "widgets/snack_bar_host.h"
#include "widgets/song_context_menu.h"
#include "widgets/song_swipe_actions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
// Returns the first non-blank text in the order of the keys, trimmed. A key that is present but
// blank does not end the search, and a map that is not an object, or holds none of the keys, gives
// an empty string.
QString firstText(const Json& map, std::initializer_list<const char*> keys) {
    if (!map.is_object()) return QString();
    for (const char* k : keys)
        if (map.contains(k)) {
            const QString t = json::text(map[k]).trimmed();
            if (!t.isEmpty()) return t;
        }
    return QString();
}

// A small tile: an icon over a one-line label, on a faint white ground.
QToolButton* queueTile(QWidget* parent, const QString& label, const QString& icon, const QString& tip) {
    auto* b = new QToolButton(parent);
    b->setText(label);
    b->setIcon(AppIcons::icon(icon, Qt::white, 20));
    b->setIconSize(QSize(20, 20));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setToolTip(tip);
    b->setAccessibleName(label);
    b->setAccessibleDescription(tip);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumSize(64, 52);
    b->setFont(AppFonts::font(10, 800));
    b->setStyleSheet(QStringLiteral("QToolButton { color: white; background: rgba(255,255,255,20); border: none; "
                                    "border-radius: 12px; padding: 4px 8px; }"
                                    "QToolButton:hover { background: rgba(255,255,255,36); }"));
    return b;
}
// The card's face: what slides when the card is swiped, painting its box.
class CardFace : public QWidget {
public:
    // The callback runs on each paint event with no null check, so it must be set, and whatever it
    // captures must outlive this widget.
    CardFace(std::function<void(QPainter&, const QRect&)> paint) : m_paint(std::move(paint)) {
        setObjectName(QStringLiteral("songPreviewCardFace"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_paint(p, rect());
    }

private:
    std::function<void(QPainter&, const QRect&)> m_paint;
};
}  // namespace

SongPreviewCard::SongPreviewCard(QString userId, Json content, std::optional<QColor> accent, bool compact,
                                 QWidget* parent)
    : QWidget(parent), m_userId(std::move(userId)), m_content(std::move(content)), m_accent(accent) {
    setObjectName(QStringLiteral("songPreviewCard"));
    // isActive matches on this id, while the queue tiles work on m_song. A map without an id can
    // therefore never light the card.
    m_id = SongPreviewPlayer::songIdOf(m_content);
    // Content that is not an object is swapped for an empty one, so fromJson is handed an object
    // in either case.
    m_song = Song::fromJson(m_content.is_object() ? m_content : Json::object());
    const QString title = m_song && !m_song->title.isEmpty() ? m_song->title : firstText(m_content, {"titulo"});
    // Artists read as their names, whatever form the map gives them in.
    const QString artist = m_song && m_song->artist && !m_song->artist->isEmpty() ? *m_song->artist
                                                                                    : messaging::songArtist(m_content);
    setAccessibleName(QStringLiteral("Canción compartida: ") + title);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    const int pad = compact ? 10 : 13;
    col->setContentsMargins(pad, pad, pad, pad);
    col->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    m_cover = new CachedImage(inner);
    m_cover->setFixedSize(62, 62);
    m_cover->setCornerRadius(12);
    m_cover->setPlaceholderIcon(QStringLiteral("music-note"));
    const QString cover = media_address::fromOutside(firstText(m_content, {"portada_url", "thumb", "cover_url"}));
    if (!cover.isEmpty()) m_cover->setSource(cover);
    top->addWidget(m_cover, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = plain_text::label(new QLabel(title, inner));
    titleLabel->setFont(AppFonts::font(15, 900));
    titleLabel->setWordWrap(true);
    // Caps the wrapped title at two lines: a line spacing of 20 px gives a limit of 42 px, and
    // further lines are cut off.
    titleLabel->setMaximumHeight(titleLabel->fontMetrics().lineSpacing() * 2 + 2);
    titleLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    auto* artistLabel = plain_text::label(new QLabel(artist, inner));
    artistLabel->setFont(AppFonts::font(12));
    artistLabel->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150); background: transparent;"));
    texts->addWidget(titleLabel);
    texts->addWidget(artistLabel);
    texts->addStretch(1);
    top->addLayout(texts, 1);
    // Room for the menu's three dots at the top right.
    top->addSpacing(24);
    col->addLayout(top);

    m_seek = new QSlider(Qt::Horizontal, inner);
    m_seek->setAccessibleName(QStringLiteral("Posición de la vista previa"));
    m_seek->setFixedHeight(16);
    // While the handle is held, m_dragging keeps refresh from writing the player's position into
    // the slider, which would pull the handle away from the pointer. The seek is made once, on
    // release.
    connect(m_seek, &QSlider::sliderPressed, this, [this] { m_dragging = true; });
    connect(m_seek, &QSlider::sliderReleased, this, [this] {
        m_dragging = false;
        // Asked again on release, since another song may have been loaded during the drag.
        if (isActive()) detach(SongPreviewPlayer::instance().seek(m_seek->value()));
    });
    connect(m_seek, &QSlider::actionTriggered, this, [this](int action) {
        // Keys and clicks on the track (not a drag) seek at once.
        if (action == QAbstractSlider::SliderMove || !isActive()) return;
        // QAbstractSlider emits actionTriggered before value() takes the new position, so the seek
        // is queued and reads the value on a later pass of the event loop. By then another preview
        // may be loaded or a drag begun, hence the second round of checks.
        QPointer<QSlider> s(m_seek);
        QMetaObject::invokeMethod(this, [this, s] {
            if (s && isActive() && !m_dragging) detach(SongPreviewPlayer::instance().seek(s->value()));
        }, Qt::QueuedConnection);
    });
    col->addWidget(m_seek);
    auto* times = new QHBoxLayout;
    m_position = new QLabel(inner);
    m_duration = new QLabel(inner);
    for (QLabel* l : {m_position, m_duration}) {
        l->setFont(AppFonts::font(10));
        l->setStyleSheet(QStringLiteral("color: rgba(255,255,255,140); background: transparent;"));
    }
    times->addWidget(m_position);
    times->addStretch(1);
    times->addWidget(m_duration);
    col->addLayout(times);

    auto* actions = new QHBoxLayout;
    m_next = queueTile(inner, QStringLiteral("Siguiente"), QStringLiteral("skip-next"),
                       QStringLiteral("Reproducir después de la canción actual"));
    m_queue = queueTile(inner, QStringLiteral("Cola"), QStringLiteral("playlist-plus"),
                        QStringLiteral("Añadir al final de la cola"));
    m_play = new QPushButton(inner);
    m_play->setFixedSize(54, 54);
    m_play->setIconSize(QSize(30, 30));
    m_play->setCursor(Qt::PointingHandCursor);
    actions->addWidget(m_next);
    actions->addStretch(1);
    actions->addWidget(m_play);
    actions->addStretch(1);
    actions->addWidget(m_queue);
    col->addLayout(actions);

    connect(m_play, &QPushButton::clicked, this, [this] {
        // The card and its content come in as parameters because those are copied into the
        // coroutine's frame. Captures would live in the temporary lambda object, which is gone
        // once the coroutine has suspended and the click handler has returned.
        detach([](QPointer<SongPreviewCard> self, Json content) -> QCoro::Task<void> {
            auto toggle = SongPreviewPlayer::instance().toggle(std::move(content));
            const Result<Unit> r = co_await std::move(toggle);
            // The card can be deleted while the toggle is under way; a dead card shows no error
            // and emits nothing. For a live one toggleFinished follows a failure as well as a
            // success.
            if (!self) co_return;
            if (!r) showSnackBar(self, userErrorMessage(r.error()), kSnackMs);
            Q_EMIT self->toggleFinished();
        }(this, m_content));
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        if (!m_song) return;
        // The call is detached, so the message below appears without waiting for the player to
        // finish.
        detach(PlaybackController::instance().playNext(m_song));
        showSnackBar(this, QStringLiteral("Se reproducirá enseguida"), kSnackMs);
    });
    connect(m_queue, &QToolButton::clicked, this, [this] {
        if (!m_song) return;
        detach(PlaybackController::instance().addToQueue(m_song));
        showSnackBar(this, QStringLiteral("Añadida a la cola"), kSnackMs);
    });

    SongContextMenuWrapper::Options menu;
    menu.song = m_song;
    menu.userId = m_userId;
    // Without a Song the menu has nothing to act on, so the three dots are left out.
    menu.showMenuButton = m_song != nullptr;
    menu.buttonAlignment = Qt::AlignRight | Qt::AlignTop;
    menu.buttonPadding = QMargins(0, 8, 6, 0);
    auto* face = new CardFace([this](QPainter& p, const QRect& r) { paintFace(p, r); });
    auto* faceLayout = new QVBoxLayout(face);
    faceLayout->setContentsMargins(0, 0, 0, 0);
    m_wrapper = new SongContextMenuWrapper(inner, menu, face);
    faceLayout->addWidget(m_wrapper);
    // The menu wrapper sits in the swipe wrapper: the face slides over the
    // favourite, "Siguiente" and "Radio" actions.
    m_swipe = new SlidableSongCard(face, m_song, m_userId, this);
    outer->addWidget(m_swipe);

    m_glow = new QVariantAnimation(this);
    m_glow->setDuration(kAnimationMs);
    // Each step stores the new level and repaints the face, not the card, because paintFace runs
    // inside the face's paint event.
    connect(m_glow, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_lit = v.toReal();
        m_swipe->face()->update();
    });
    SongPreviewPlayer& preview = SongPreviewPlayer::instance();
    connect(&preview, &SongPreviewPlayer::changed, this, &SongPreviewCard::refresh);
    // Set directly before the first refresh, so a card built for the song already loaded starts
    // fully lit. refresh then finds m_lit equal to its target and starts no animation.
    m_lit = isActive() ? 1 : 0;
    refresh();
}

// Cuts to whole seconds and clamps to 0..359999, where 359999 is 99 * 3600 + 59 * 60 + 59. So
// 83500 ms counts as 83 seconds and reads 1:23, and a negative time reads as zero.
QString SongPreviewCard::timeText(qint64 ms) {
    return formatClockSeconds(std::clamp<qint64>(ms / 1000, 0, 359999));
}

// Both ids must be present: a card without an id does not match a player with nothing loaded.
bool SongPreviewCard::isActive() const {
    const std::optional<qint64> loaded = SongPreviewPlayer::instance().currentSongId.value();
    return m_id && loaded && *loaded == *m_id;
}

QColor SongPreviewCard::accent() const { return m_accent.value_or(AppColors::primary); }

// The one place where the player's state reaches the widgets. It runs at the end of the
// constructor and on each changed signal, so it has to be cheap to repeat and give the same result
// for the same state.
void SongPreviewCard::refresh() {
    SongPreviewPlayer& preview = SongPreviewPlayer::instance();
    const bool active = isActive();
    qint64 duration = 0;
    // The active card takes the player's duration, even when that is still 0. Other cards use the
    // map's "duration", which is read as milliseconds because timeText divides by 1000.
    if (active) duration = preview.duration.value();
    else if (m_content.is_object() && m_content.contains("duration"))
        duration = json::toInt(m_content["duration"]).value_or(0);
    duration = std::max<qint64>(0, duration);
    const qint64 position = active ? preview.position.value() : 0;
    // At least 1, so an unknown duration gives the range 0..1 and not an empty one. A length
    // beyond what int holds is capped, since QSlider works in int.
    const int maximum = int(std::clamp<qint64>(duration, 1, std::numeric_limits<int>::max()));
    m_seek->setEnabled(active);
    if (!m_dragging) {
        // Blocked so that moving the handle from here emits no valueChanged, which a listener
        // could take for a move by the user.
        const QSignalBlocker block(m_seek);
        m_seek->setRange(0, maximum);
        m_seek->setValue(int(std::clamp<qint64>(position, 0, maximum)));
    }
    m_position->setText(timeText(position));
    m_duration->setText(timeText(duration));
    // Pause is offered only while this card's own preview is playing. A paused preview, or one of
    // another song, leaves the button on play.
    const bool pausing = active && preview.playing.value();
    const QString tip = pausing ? QStringLiteral("Pausar vista previa") : QStringLiteral("Escuchar aquí");
    m_play->setToolTip(tip);
    m_play->setAccessibleName(tip);
    m_play->setIcon(AppIcons::icon(pausing ? QStringLiteral("pause") : QStringLiteral("play"), Qt::white, 30));
    const QColor a = accent();
    m_play->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 27px; }"
                                         "QPushButton:hover { background: %2; }")
                              .arg(a.name(), a.lighter(115).name()));
    const qreal target = active ? 1.0 : 0.0;
    // qFuzzyCompare is relative and does not work against 0, so both sides are shifted by 1. A
    // fade already heading for the target is left alone: changed may arrive several times within
    // its 260 ms, and restarting it each time would hold it back.
    if (!qFuzzyCompare(m_lit + 1, target + 1) &&
        (m_glow->state() != QAbstractAnimation::Running || m_glow->endValue().toReal() != target)) {
        m_glow->stop();
        // Starting from the current level avoids a jump: a fade turned round at 0.4 goes back from
        // 0.4.
        m_glow->setStartValue(m_lit);
        m_glow->setEndValue(target);
        m_glow->start();
    }
}

void SongPreviewCard::paintFace(QPainter& p, const QRect& rect) {
    p.setRenderHint(QPainter::Antialiasing);
    const QColor a = accent();
    // Blends each channel on its own, alpha included, with t = 0 giving x and t = 1 giving y.
    auto mix = [](QColor x, QColor y, qreal t) {
        return QColor::fromRgbF(x.redF() + (y.redF() - x.redF()) * t, x.greenF() + (y.greenF() - x.greenF()) * t,
                                x.blueF() + (y.blueF() - x.blueF()) * t, x.alphaF() + (y.alphaF() - x.alphaF()) * t);
    };
    const qreal t = m_lit;
    // The 3 px inset leaves room for the widest glow stroke: a 6 px pen centred on the outline
    // reaches 3 px outwards and would otherwise be clipped at the widget's edge.
    const QRectF box = QRectF(rect).adjusted(3, 3, -3, -3);
    if (t > 0) {
        // A soft glow in the accent colour around the loaded card.
        for (int i = 3; i >= 1; --i) {
            QColor g = a;
            g.setAlphaF(0.06 * t * (4 - i));
            p.setPen(QPen(g, i * 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 22, 22);
        }
    }
    QColor accentTop = a;
    accentTop.setAlphaF(0.34);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    // The top left goes from an opaque dark tone to the accent at 34% opacity, so what lies behind
    // the card shows through there once it is lit.
    fill.setColorAt(0, mix(QColor(0xFF191A23), accentTop, t));
    fill.setColorAt(1, mix(QColor(0xFF101118), QColor(0xFF161722), t));
    QColor border = a;
    border.setAlphaF(0.7);
    p.setPen(QPen(mix(QColor(255, 255, 255, 22), border, t), 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 22, 22);
}
