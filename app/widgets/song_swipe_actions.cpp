/*
 * Adds sideways swipe actions to songs, for rows of an item view and for a standalone card. In
 * both, an event filter turns a mostly horizontal drag into an offset: negative uncovers the end
 * pane on the right and, for rows, positive uncovers a start pane on the left. Releasing settles
 * the pane open or shut; choosing an action closes it and passes a string value to
 * SongSlidableWrapper::run in a detached coroutine. Both sides share FavoritesNotifier: labels are
 * worked out from its value, run puts the stored favourites back into it, and its changed signal
 * refreshes rows and cards.
 */
#include "widgets/song_swipe_actions.h"
#include "widgets/viewport_input.h"

#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "services/favorites_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/snack_bar_host.h"
#include "widgets/song_context_menu.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QChildEvent>
#include <QPushButton>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace {
// Rows and cards alike: how far a press moves before it is a drag, and how
// far the face must be pulled for the end pane to stay open.
constexpr int kDragThreshold = 8;
// The offset must pass a third of the pane, not just reach it. With a pane of 180 the limit is
// -60: -61 stays open, -60 falls shut.
bool pulledOpen(int offset, int endPane) { return offset < -endPane / 3; }

// Reads the stored favourites again and shows them everywhere.
void republishFavorites(const QString& userId) {
    FavoritesNotifier::notifier().setValue(FavoritesService::loadFavoritesLocally(userId));
}

// Takes the state to leave, not the one to reach: true removes the song, false adds it. The
// options are held by reference across the co_await, so the caller must keep them alive until the
// task ends; run does so by awaiting it with its own copy.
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

// Compares ids, not pointers, since the same song can be held by different Song objects. It scans
// the whole list on each call, and endActions calls it whenever a pane is painted or hit-tested.
bool SongSlidableWrapper::isFavorite(const Song& song) {
    for (const SongPtr& s : FavoritesNotifier::notifier().value())
        if (s && s->id == song.id) return true;
    return false;
}

// The order here is the order on screen from left to right, and SlidableSongCard ties its buttons
// to these positions. Keep the count and order the same whatever the song's state; only the first
// entry's label and icon vary. The value strings are the keys that run compares against.
QList<SongSwipeAction> SongSlidableWrapper::endActions(const Song& song) {
    const bool fav = isFavorite(song);
    return {
        {QStringLiteral("favorito"), fav ? QStringLiteral("Quitar") : QStringLiteral("Fav"),
         fav ? QStringLiteral("heart") : QStringLiteral("heart-outline"), QColor(0xFF2E9E5B)},
        {QStringLiteral("siguiente"), QStringLiteral("Siguiente"), QStringLiteral("skip-next"), QColor(0xFF2F6FDF)},
        {QStringLiteral("radio"), QStringLiteral("Radio"), QStringLiteral("radio"), QColor(0xFF8A4FD8)},
    };
}

// Both labels carry the same value, so run looks at isQueueItem again to decide between the queue
// and the favourites.
std::optional<SongSwipeAction> SongSlidableWrapper::startAction(const Options& options) {
    if (!options.showRemoveAction) return std::nullopt;
    return SongSwipeAction{QStringLiteral("quitar"),
                           options.isQueueItem ? QStringLiteral("Quitar") : QStringLiteral("Eliminar"),
                           QStringLiteral("delete"), QColor(0xFFD93B3B)};
}

// Everything is passed by value because the coroutine can outlive the code that started it. The
// context widget may be deleted during any co_await, so it is a QPointer that is tested again
// before a message is shown. A value that matches no branch does nothing.
QCoro::Task<void> SongSlidableWrapper::run(QString value, Options options, QPointer<QWidget> context) {
    if (!options.song) co_return;
    const QString userId = options.userId;
    if (value == QLatin1String("favorito")) {
        // The direction is fixed here, before the first suspension, so a change to the favourites
        // while waiting does not turn a removal into an addition.
        auto task = toggleFavorite(options, isFavorite(*options.song));
        const bool ok = co_await std::move(task);
        if (!ok && context) {
            showSnackBar(context, QStringLiteral("No se pudo actualizar favoritos"));
            co_return;
        }
        // isFavorite reads the notifier, not the store, so hearts and labels would keep the old
        // state without this step.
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
    // Filtering the viewport matters because an item view receives its mouse events there, not on
    // the view itself.
    m_viewport->installEventFilter(this);
    // Scrolling moves the rows under a pane that was opened at one place, so any open row is shut.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &SlidableSongRows::closeAll);
    // The rows follow the favourites (the heart's label), and a rebuilt
    // list closes any open row.
    connect(&FavoritesNotifier::notifier(), &NotifierBase::changed, this, [this] {
        if (m_viewport) m_viewport->update();
    });
    // The view needs its model before this constructor runs, or there is nothing here to connect
    // to.
    if (view->model()) connect(view->model(), &QAbstractItemModel::modelReset, this, &SlidableSongRows::closeAll);
}

// visualRect gives viewport coordinates, the same system as the mouse positions in eventFilter, so
// pane rectangles can be compared with a click directly.
QRect SlidableSongRows::paneRowFor(const QModelIndex& index) const {
    if (!m_view) return {};
    return m_view->visualRect(index).marginsRemoved(m_inset);
}

// One m_offset serves the whole list, so at most the dragged row and the open row can claim it.
// The dragged row is tested first because m_open is not set until settle.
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

// Painting and hit testing both go through this method, so a click lands on the action drawn
// there. A zero offset gives an empty list.
QList<QPair<QRect, SongSwipeAction>> SlidableSongRows::actionRects(const QRect& row, const Song& song,
                                                                    int offset) const {
    QList<QPair<QRect, SongSwipeAction>> out;
    if (offset < 0) {
        const QList<SongSwipeAction> actions = SongSlidableWrapper::endActions(song);
        const int width = -offset;
        // QRect::right() is the last pixel inside the row, hence the + 1. A row at x 10 with width
        // 300 has right() 309; at offset -90 the pane starts at 310 - 90 = 220.
        const int left = row.right() + 1 - width;
        for (int i = 0; i < actions.size(); ++i) {
            // Each edge is computed from the full width, so rounding leaves no gap or overlap. A
            // width of 200 for three actions gives edges at 0, 66, 133 and 200, so the parts are
            // 66, 67 and 67 wide.
            const int x0 = left + width * i / int(actions.size());
            const int x1 = left + width * (i + 1) / int(actions.size());
            out << qMakePair(QRect(x0, row.top(), x1 - x0, row.height()), actions[i]);
        }
    } else if (offset > 0 && m_optionsFor) {
        // The options callback wants a SongPtr, while this method is given only a reference, so it
        // hands over a shared copy.
        SongPtr copy = std::make_shared<Song>(song);
        const auto action = SongSlidableWrapper::startAction(m_optionsFor(copy));
        if (action) out << qMakePair(QRect(row.left(), row.top(), offset, row.height()), *action);
    }
    return out;
}

// Fills just the uncovered strip; the row's own content is not drawn here. The clip and font are
// undone by restore, so the painter goes back to the caller as it came.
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
        // Early in a drag the parts are too narrow for an icon and label, so they show colour
        // alone.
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

// Rows without a start action are left as they are, as are rows whose song or options cannot be
// found.
void SlidableSongRows::openStart(const QModelIndex& index) {
    if (!m_view || !index.isValid()) return;
    const SongPtr song = m_songAt ? m_songAt(index) : nullptr;
    if (!song || !m_optionsFor || !SongSlidableWrapper::startAction(m_optionsFor(song))) return;
    m_open = index;
    m_offset = startPaneWidth(paneRowFor(index));
    if (m_viewport) m_viewport->update();
}

void SlidableSongRows::closeAll() {
    // The offset is checked as well as m_open because a model reset has already made the
    // persistent index invalid by the time its signal arrives. When nothing is open or moving,
    // returning here saves a repaint on every scroll step.
    if (!m_open.isValid() && m_offset == 0 && !m_dragging) return;
    m_open = QPersistentModelIndex();
    m_offset = 0;
    m_dragging = false;
    if (m_viewport) m_viewport->update();
}

// The two panes have different limits: a third for the end, half for the start. With an end pane
// of 180 and a start pane of 90, -61 opens the end, 46 opens the start, and anything from -60 to
// 45 closes. The opening calls then replace the dragged offset with the full pane width.
void SlidableSongRows::settle() {
    const QRect row = paneRowFor(m_pressed);
    const int end = endPaneWidth(row);
    const int start = startPaneWidth(row);
    m_dragging = false;
    if (pulledOpen(m_offset, end)) {
        openEnd(m_pressed);
    } else if (m_offset > start / 2) {
        openStart(m_pressed);
    } else {
        m_open = QPersistentModelIndex();
        m_offset = 0;
        if (m_viewport) m_viewport->update();
    }
}

// Returns false when nothing was hit, which the release handler takes as a request to close the
// row.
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
    // Closing resets m_open and m_offset, so the caller must have picked the action and song
    // beforehand, as triggerAt does.
    closeAll();
    if (!m_optionsFor) return;
    const SongSlidableWrapper::Options options = m_optionsFor(song);
    QPointer<SlidableSongRows> self(this);
    QPointer<QWidget> context = m_view ? m_view.data() : nullptr;
    // The lambda captures nothing and takes its data as parameters, which are copied into the
    // coroutine frame. Captures would live in the temporary lambda object and be gone after the
    // first suspension. The QPointer guards the signal in case the rows object is deleted while
    // the action runs.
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
        // Remembering the starting offset lets a drag on an already open row continue from there
        // instead of jumping to zero.
        m_pressOffset = offsetFor(m_pressed);
        m_dragging = false;
        // The press still reaches the view, because at this point it may turn out to be an
        // ordinary click.
        return false;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (!(me->buttons() & Qt::LeftButton) || !m_pressed.isValid()) return false;
        const QPoint delta = me->position().toPoint() - m_pressPos;
        if (!m_dragging) {
            // A drag needs at least 8 pixels sideways and more sideways than vertical movement:
            // (8, 3) starts one, while (7, 0) and (8, 8) do not.
            if (std::abs(delta.x()) < kDragThreshold || std::abs(delta.x()) <= std::abs(delta.y())) return false;
            // Must come before m_dragging is set, since closeAll clears that flag. It also frees
            // the shared offset for the new row.
            if (m_open.isValid() && m_open != m_pressed) closeAll();
            m_dragging = true;
        }
        const QRect row = paneRowFor(m_pressed);
        const SongPtr song = m_songAt ? m_songAt(m_pressed) : nullptr;
        const bool hasStart = song && m_optionsFor && SongSlidableWrapper::startAction(m_optionsFor(song));
        // A row without a start action has an upper limit of 0, so it cannot be pulled to the
        // right. With an end pane of 180, a drag begun at -180 and moved 50 to the right stands at
        // -130.
        m_offset = std::clamp(m_pressOffset + delta.x(), -endPaneWidth(row), hasStart ? startPaneWidth(row) : 0);
        if (m_viewport) m_viewport->update();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton) return false;
        if (m_dragging) {
            // The release is kept from the view, so the end of a swipe does not count as a click
            // on the row.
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

// ---- one card --------------------------------------------------------------------

SlidableSongCard::SlidableSongCard(QWidget* face, SongPtr song, QString userId, QWidget* parent)
    : QWidget(parent), m_face(face) {
    m_options.song = std::move(song);
    m_options.userId = std::move(userId);
    const QList<SongSwipeAction> actions =
        m_options.song ? SongSlidableWrapper::endActions(*m_options.song) : QList<SongSwipeAction>();
    for (int i = 0; i < actions.size(); ++i) {
        auto* b = new QPushButton(this);
        b->setObjectName(QStringLiteral("swipeAction_") + actions[i].value);
        b->setCursor(Qt::PointingHandCursor);
        b->setIconSize(QSize(22, 22));
        b->setFont(AppFonts::font(12, 700));
        b->hide();
        connect(b, &QPushButton::clicked, this, [this, i] { trigger(i); });
        m_buttons << b;
    }
    // The face becomes a sibling of the buttons and is raised above them, so it hides them until
    // it slides away. It must not be null: the size methods call it unchecked.
    m_face->setParent(this);
    m_face->raise();
    watch(m_face);
    refreshActions();
    // The heart's label follows the favourites.
    connect(&FavoritesNotifier::notifier(), &NotifierBase::changed, this, &SlidableSongCard::refreshActions);
}

// Mouse events go first to the innermost widget under the pointer, so a filter on the face alone
// would miss presses that a child accepts. Children added later are picked up through ChildAdded
// in eventFilter.
void SlidableSongCard::watch(QWidget* widget) {
    widget->installEventFilter(this);
    for (QWidget* w : widget->findChildren<QWidget*>()) w->installEventFilter(this);
}

int SlidableSongCard::paneWidth() const { return int(width() * SongSlidableWrapper::kEndPaneRatio); }

QSize SlidableSongCard::sizeHint() const { return m_face->sizeHint(); }
QSize SlidableSongCard::minimumSizeHint() const { return m_face->minimumSizeHint(); }
// The card has no layout of its own, so its size hints and height come from the face.
bool SlidableSongCard::hasHeightForWidth() const { return m_face->hasHeightForWidth(); }
int SlidableSongCard::heightForWidth(int width) const { return m_face->heightForWidth(width); }

// Updates the existing buttons in place, matching them to the actions by position; their click
// handlers stay valid because they hold just an index.
void SlidableSongCard::refreshActions() {
    if (!m_options.song) return;
    const QList<SongSwipeAction> actions = SongSlidableWrapper::endActions(*m_options.song);
    for (int i = 0; i < actions.size() && i < m_buttons.size(); ++i) {
        QPushButton* b = m_buttons[i];
        const SongSwipeAction& a = actions[i];
        b->setText(a.label);
        b->setAccessibleName(a.label);
        b->setIcon(AppIcons::icon(a.icon, Qt::white, 22));
        // The pane's outer corners follow the card's rounded box.
        const QString corners = i + 1 == actions.size() ? QStringLiteral("border-top-right-radius: 22px; "
                                                                         "border-bottom-right-radius: 22px;")
                                                        : QString();
        b->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; %2 }"
                                        "QPushButton:focus { background: %3; }")
                             .arg(a.color.name(), corners, a.color.lighter(120).name()));
    }
}

void SlidableSongCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // An open pane keeps its width as the card changes size.
    if (m_offset != 0 && !m_dragging) m_offset = -paneWidth();
    // A drag keeps its offset through a resize, but not beyond the new limit: at -180, a pane that
    // shrinks to 150 gives -150.
    m_offset = std::clamp(m_offset, -paneWidth(), 0);
    // Runs on every resize, even when closed, because setOffset is what sizes the face and places
    // the buttons.
    setOffset(m_offset);
}

// Places everything for an offset from -paneWidth() to 0; callers clamp it first. The buttons stay
// put while only the face moves.
void SlidableSongCard::setOffset(int offset) {
    m_offset = offset;
    m_face->setGeometry(rect().translated(offset, 0));
    // The buttons sit in the open pane (inside the card's 3-pixel margin);
    // the face covers them as it slides back.
    const int pane = paneWidth();
    // In a card 400 wide with a pane of 240, the area starts at 160 and is 237 wide, so three
    // buttons of 79 begin at 160, 239 and 318 and end at the 3-pixel margin.
    const QRect area = QRect(width() - pane, 0, pane, height()).adjusted(0, 3, -3, -3);
    const int n = int(m_buttons.size());
    for (int i = 0; i < n; ++i) {
        const int x0 = area.left() + area.width() * i / n, x1 = area.left() + area.width() * (i + 1) / n;
        m_buttons[i]->setGeometry(x0, area.top(), x1 - x0, area.height());
        m_buttons[i]->setVisible(offset != 0);
    }
}

void SlidableSongCard::openEnd() {
    // A card without a song has no buttons, so there is nothing to uncover.
    if (m_buttons.isEmpty()) return;
    setOffset(-paneWidth());
}

void SlidableSongCard::close() {
    if (m_offset == 0) return;
    // Focus on a button that hides goes back to the card.
    const bool hadFocus = std::any_of(m_buttons.begin(), m_buttons.end(), [](QPushButton* b) { return b->hasFocus(); });
    // Hiding a button takes its focus away, so hadFocus has to be read before this call.
    setOffset(0);
    if (hadFocus) m_face->setFocus();
}

// Looks the action up afresh by position and copies its value, which stays the same whichever
// label the favourite button shows.
void SlidableSongCard::trigger(int index) {
    if (!m_options.song || index < 0 || index >= m_buttons.size()) return;
    const QList<SongSwipeAction> actions = SongSlidableWrapper::endActions(*m_options.song);
    if (index >= actions.size()) return;
    const QString value = actions[index].value;
    close();
    // As with the rows, the data travels as parameters so that it lives in the coroutine frame.
    // The card can be deleted while waiting, hence the check before the signal.
    detach([](QString value, SongSlidableWrapper::Options options, QPointer<SlidableSongCard> self) -> QCoro::Task<void> {
        auto task = SongSlidableWrapper::run(value, options, self.data());
        co_await std::move(task);
        if (self) Q_EMIT self->actionFinished(value);
    }(value, m_options, this));
}

bool SlidableSongCard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded: {
        auto* ce = static_cast<QChildEvent*>(event);
        if (ce->child()->isWidgetType()) watch(static_cast<QWidget*>(ce->child()));
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        // A press a child ignored travels up to its parents: it was taken
        // where it landed.
        if (me->button() != Qt::LeftButton || m_buttons.isEmpty()) return false;
        if (m_tracking && me->timestamp() == m_pressTime) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Walks up from the pressed widget because the press may land on a child of the slider.
        for (QWidget* w = widget; w && w != this; w = w->parentWidget())
            if (qobject_cast<QAbstractSlider*>(w)) return false;  // the slider's own drag
        m_tracking = true;
        m_dragging = false;
        m_pressed = widget;
        // Global coordinates are needed because the face, and the watched widget with it, moves
        // during the drag; local positions would shift along with it.
        m_pressGlobal = me->globalPosition().toPoint();
        m_pressOffset = m_offset;
        m_pressTime = me->timestamp();
        // On an open card the press belongs to the gesture: a tap closes it.
        return m_offset != 0;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (!m_tracking || !(me->buttons() & Qt::LeftButton)) return false;
        const QPoint delta = me->globalPosition().toPoint() - m_pressGlobal;
        if (!m_dragging) {
            if (std::abs(delta.x()) < kDragThreshold || std::abs(delta.x()) <= std::abs(delta.y())) return false;
            m_dragging = true;
            // The press is the swipe's now: no click, no long press follows.
            if (auto* button = qobject_cast<QAbstractButton*>(m_pressed.data())) button->setDown(false);
            for (SongContextMenuWrapper* menu : m_face->findChildren<SongContextMenuWrapper*>()) menu->cancelLongPress();
            // findChildren does not include the widget it is called on, so a face that is itself a
            // menu wrapper is handled separately.
            if (auto* menu = qobject_cast<SongContextMenuWrapper*>(m_face)) menu->cancelLongPress();
        }
        // The upper limit is always 0: a card has no start pane.
        setOffset(std::clamp(m_pressOffset + delta.x(), -paneWidth(), 0));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton || !m_tracking) return false;
        // Tracking ends with the first release seen, so the same release passed up to a parent is
        // ignored.
        m_tracking = false;
        if (m_dragging) {
            m_dragging = false;
            if (pulledOpen(m_offset, paneWidth())) openEnd();
            else setOffset(0);
            return true;
        }
        // Tests the offset at the press, so this is a tap on a card that was already open. On a
        // closed card the release passes through and the widget gets its normal click.
        if (m_pressOffset != 0) {
            close();
            return true;
        }
        return false;
    }
    default: return false;
    }
}
