#include "widgets/song_swipe_actions.h"
#include "widgets/viewport_input.h"

#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "services/favorites_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/snack_bar_host.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace {
constexpr int kDragThreshold = 8;

// Reads the stored favourites again and shows them everywhere.
void republishFavorites(const QString& userId) {
    FavoritesNotifier::notifier().setValue(FavoritesService::loadFavoritesLocally(userId));
}

QCoro::Task<bool> toggleFavorite(const SongSlidableWrapper::Options& options, bool isFavorite) {
    const SongList current = FavoritesNotifier::notifier().value();
    if (isFavorite) {
        auto call = FavoritesService::removeFromFavorites(options.userId, options.song, current);
        co_return co_await std::move(call);
    }
    auto call = FavoritesService::addToFavorites(options.userId, options.song, current);
    co_return co_await std::move(call);
}
}  // namespace

bool SongSlidableWrapper::isFavorite(const Song& song) {
    for (const SongPtr& s : FavoritesNotifier::notifier().value())
        if (s && s->id == song.id) return true;
    return false;
}

QList<SongSwipeAction> SongSlidableWrapper::endActions(const Song& song) {
    const bool fav = isFavorite(song);
    return {
        {QStringLiteral("favorito"), fav ? QStringLiteral("Quitar") : QStringLiteral("Fav"),
         fav ? QStringLiteral("heart") : QStringLiteral("heart-outline"), QColor(0xFF2E9E5B)},
        {QStringLiteral("siguiente"), QStringLiteral("Siguiente"), QStringLiteral("skip-next"), QColor(0xFF2F6FDF)},
        {QStringLiteral("radio"), QStringLiteral("Radio"), QStringLiteral("radio"), QColor(0xFF8A4FD8)},
    };
}

std::optional<SongSwipeAction> SongSlidableWrapper::startAction(const Options& options) {
    if (!options.showRemoveAction) return std::nullopt;
    return SongSwipeAction{QStringLiteral("quitar"),
                           options.isQueueItem ? QStringLiteral("Quitar") : QStringLiteral("Eliminar"),
                           QStringLiteral("delete"), QColor(0xFFD93B3B)};
}

QCoro::Task<void> SongSlidableWrapper::run(QString value, Options options, QPointer<QWidget> context) {
    if (!options.song) co_return;
    const QString userId = options.userId;
    if (value == QLatin1String("favorito")) {
        auto task = toggleFavorite(options, isFavorite(*options.song));
        const bool ok = co_await std::move(task);
        if (!ok && context) {
            showSnackBar(context, QStringLiteral("No se pudo actualizar favoritos"));
            co_return;
        }
        republishFavorites(userId);
        co_return;
    }
    if (value == QLatin1String("siguiente")) {
        auto task = PlaybackController::instance().playNext(options.song);
        co_await std::move(task);
        if (context) showSnackBar(context, QStringLiteral("Se reproducirá a continuación"));
        co_return;
    }
    if (value == QLatin1String("radio")) {
        auto task = PlaybackController::instance().startRadioFromSong(options.song, context);
        co_await std::move(task);
        co_return;
    }
    if (value == QLatin1String("quitar")) {
        if (options.isQueueItem) {
            auto task = PlaybackController::instance().removeFromQueue(options.song);
            co_await std::move(task);
        } else if (isFavorite(*options.song)) {
            auto task = toggleFavorite(options, true);
            const bool ok = co_await std::move(task);
            if (!ok && context) showSnackBar(context, QStringLiteral("No se pudo actualizar favoritos"));
        }
        // Neither queued nor a favourite: nothing is sent.
        republishFavorites(userId);
    }
}

// ---- the gesture -----------------------------------------------------------------

SlidableSongRows::SlidableSongRows(QAbstractItemView* view, std::function<SongPtr(const QModelIndex&)> songAt,
                                   std::function<SongSlidableWrapper::Options(const SongPtr&)> optionsFor)
    : QObject(view), m_view(view), m_viewport(view->viewport()), m_songAt(std::move(songAt)),
      m_optionsFor(std::move(optionsFor)) {
    m_viewport->installEventFilter(this);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &SlidableSongRows::closeAll);
    // The rows follow the favourites (the heart's label), and a rebuilt
    // list closes any open row.
    connect(&FavoritesNotifier::notifier(), &NotifierBase::changed, this, [this] {
        if (m_viewport) m_viewport->update();
    });
    if (view->model()) connect(view->model(), &QAbstractItemModel::modelReset, this, &SlidableSongRows::closeAll);
}

QRect SlidableSongRows::paneRowFor(const QModelIndex& index) const {
    if (!m_view) return {};
    return m_view->visualRect(index).marginsRemoved(m_inset);
}

int SlidableSongRows::offsetFor(const QModelIndex& index) const {
    if (!index.isValid()) return 0;
    if (m_dragging && m_pressed == index) return m_offset;
    if (m_open.isValid() && m_open == index) return m_offset;
    return 0;
}

namespace {
int endPaneWidth(const QRect& row) { return int(row.width() * SongSlidableWrapper::kEndPaneRatio); }
int startPaneWidth(const QRect& row) { return int(row.width() * SongSlidableWrapper::kStartPaneRatio); }
}  // namespace

QList<QPair<QRect, SongSwipeAction>> SlidableSongRows::actionRects(const QRect& row, const Song& song,
                                                                    int offset) const {
    QList<QPair<QRect, SongSwipeAction>> out;
    if (offset < 0) {
        const QList<SongSwipeAction> actions = SongSlidableWrapper::endActions(song);
        const int width = -offset;
        const int left = row.right() + 1 - width;
        for (int i = 0; i < actions.size(); ++i) {
            const int x0 = left + width * i / int(actions.size());
            const int x1 = left + width * (i + 1) / int(actions.size());
            out << qMakePair(QRect(x0, row.top(), x1 - x0, row.height()), actions[i]);
        }
    } else if (offset > 0 && m_optionsFor) {
        SongPtr copy = std::make_shared<Song>(song);
        const auto action = SongSlidableWrapper::startAction(m_optionsFor(copy));
        if (action) out << qMakePair(QRect(row.left(), row.top(), offset, row.height()), *action);
    }
    return out;
}

void SlidableSongRows::paintPanes(QPainter* p, const QRect& row, const Song& song, int offset) const {
    const auto rects = actionRects(row, song, offset);
    if (rects.isEmpty()) return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(row, 16, 16);
    p->setClipPath(clip);
    const qreal dpr = p->device()->devicePixelRatioF();
    const QFont font = AppFonts::font(12, 700);
    p->setFont(font);
    for (const auto& [rect, action] : rects) {
        p->fillRect(rect, action.color);
        if (rect.width() < 36) continue;
        const QPoint c = rect.center();
        p->drawPixmap(c.x() - 11, c.y() - 20, AppIcons::pixmap(action.icon, Qt::white, 22, dpr));
        p->setPen(Qt::white);
        p->drawText(QRect(rect.left(), c.y() + 4, rect.width(), 18), Qt::AlignCenter,
                    QFontMetrics(font).elidedText(action.label, Qt::ElideRight, rect.width() - 4));
    }
    p->restore();
}

void SlidableSongRows::openEnd(const QModelIndex& index) {
    if (!m_view || !index.isValid()) return;
    m_open = index;
    m_offset = -endPaneWidth(paneRowFor(index));
    if (m_viewport) m_viewport->update();
}

void SlidableSongRows::openStart(const QModelIndex& index) {
    if (!m_view || !index.isValid()) return;
    const SongPtr song = m_songAt ? m_songAt(index) : nullptr;
    if (!song || !m_optionsFor || !SongSlidableWrapper::startAction(m_optionsFor(song))) return;
    m_open = index;
    m_offset = startPaneWidth(paneRowFor(index));
    if (m_viewport) m_viewport->update();
}

void SlidableSongRows::closeAll() {
    if (!m_open.isValid() && m_offset == 0 && !m_dragging) return;
    m_open = QPersistentModelIndex();
    m_offset = 0;
    m_dragging = false;
    if (m_viewport) m_viewport->update();
}

void SlidableSongRows::settle() {
    const QRect row = paneRowFor(m_pressed);
    const int end = endPaneWidth(row);
    const int start = startPaneWidth(row);
    m_dragging = false;
    if (m_offset < -end / 3) {
        openEnd(m_pressed);
    } else if (m_offset > start / 2) {
        openStart(m_pressed);
    } else {
        m_open = QPersistentModelIndex();
        m_offset = 0;
        if (m_viewport) m_viewport->update();
    }
}

bool SlidableSongRows::triggerAt(QPoint point) {
    if (!m_view || !m_open.isValid()) return false;
    const SongPtr song = m_songAt ? m_songAt(m_open) : nullptr;
    if (!song) return false;
    for (const auto& [rect, action] : actionRects(paneRowFor(m_open), *song, m_offset)) {
        if (rect.contains(point)) {
            trigger(action, song);
            return true;
        }
    }
    return false;
}

void SlidableSongRows::trigger(const SongSwipeAction& action, const SongPtr& song) {
    closeAll();
    if (!m_optionsFor) return;
    const SongSlidableWrapper::Options options = m_optionsFor(song);
    QPointer<SlidableSongRows> self(this);
    QPointer<QWidget> context = m_view ? m_view.data() : nullptr;
    detach([](QString value, SongSlidableWrapper::Options options, QPointer<QWidget> context,
              QPointer<SlidableSongRows> self) -> QCoro::Task<void> {
        auto task = SongSlidableWrapper::run(value, options, context);
        co_await std::move(task);
        if (self) Q_EMIT self->actionFinished(value);
    }(action.value, options, context, self));
}

bool SlidableSongRows::eventFilter(QObject* watched, QEvent* event) {
    constexpr auto kPress = QEvent::MouseButtonPress, kMove = QEvent::MouseMove, kRelease = QEvent::MouseButtonRelease;
    if (!isViewportInput(m_viewport, watched, event, {kPress, kMove, kRelease}) || !m_view) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton) return false;
        m_pressPos = me->position().toPoint();
        m_pressed = m_view->indexAt(m_pressPos);
        m_pressOffset = offsetFor(m_pressed);
        m_dragging = false;
        return false;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (!(me->buttons() & Qt::LeftButton) || !m_pressed.isValid()) return false;
        const QPoint delta = me->position().toPoint() - m_pressPos;
        if (!m_dragging) {
            if (std::abs(delta.x()) < kDragThreshold || std::abs(delta.x()) <= std::abs(delta.y())) return false;
            if (m_open.isValid() && m_open != m_pressed) closeAll();
            m_dragging = true;
        }
        const QRect row = paneRowFor(m_pressed);
        const SongPtr song = m_songAt ? m_songAt(m_pressed) : nullptr;
        const bool hasStart = song && m_optionsFor && SongSlidableWrapper::startAction(m_optionsFor(song));
        m_offset = std::clamp(m_pressOffset + delta.x(), -endPaneWidth(row), hasStart ? startPaneWidth(row) : 0);
        if (m_viewport) m_viewport->update();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton) return false;
        if (m_dragging) {
            settle();
            return true;
        }
        if (m_open.isValid()) {
            // A tap on an open row runs the action under it; anywhere else
            // it only closes the row.
            if (!triggerAt(me->position().toPoint())) closeAll();
            return true;
        }
        return false;
    }
    default: return false;
    }
}
