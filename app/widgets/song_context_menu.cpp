/*
 * Shows the popup menu of a song and carries out the chosen entry. SongContextMenuWrapper, around
 * a single widget, and SongListMenus, on the rows of a view, turn presses into a call of
 * openSongMenuAt, which works out the position and awaits showSongContextMenu. That coroutine
 * pushes the popup as a route; a click removes the route with the entry's value as its result, and
 * the value selects the action. entriesFor is the one source of the entries, so popup, size and
 * value list agree. Widgets can be deleted while a coroutine waits, so they are held through
 * QPointer and tested again afterwards.
 */
#include "widgets/song_context_menu.h"
#include "widgets/viewport_input.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "reproductores/playback_controller.h"
#include "services/favorites_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/playlists_controller.h"
#include "widgets/snack_bar_host.h"
#include "widgets/song_menu_sheets.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace {
// The layout of the popup and menuSize share these measures, so a size computed before the popup
// exists matches the real one.
constexpr int kMenuWidth = 300;
constexpr int kEntryHeight = 44;
constexpr int kVerticalPadding = 8;
// Compared with the Manhattan distance from the press: 6 across and 5 down make 11 and end a long
// press, exactly 10 does not.
constexpr int kMovementSlop = 10;

const QColor kIconDefault(255, 255, 255, 179);
const QColor kFavouriteRed(0xFFFF5252);
const QColor kReportOrange(0xFFFFAB40);

// `value` has three uses: object name of the button, result of the route and the text compared in
// showSongContextMenu. A change to one has to reach them all.
struct EntryInfo {
    QString value, label, icon;
    QColor colour;
};

// An empty optional stands for a divider. The flag changes the first entry but not how many there
// are, and menuSize relies on that.
QList<std::optional<EntryInfo>> entriesFor(bool favourite) {
    QList<std::optional<EntryInfo>> out;
    out << EntryInfo{favourite ? QStringLiteral("remove_fav") : QStringLiteral("add_fav"),
                     favourite ? QStringLiteral("Quitar de favoritos") : QStringLiteral("Agregar a favoritos"),
                     favourite ? QStringLiteral("heart") : QStringLiteral("heart-outline"),
                     favourite ? kFavouriteRed : kIconDefault};
    out << std::nullopt;
    out << EntryInfo{QStringLiteral("play_next"), QStringLiteral("Reproducir siguiente"), QStringLiteral("playlist-play"),
                     kIconDefault};
    out << EntryInfo{QStringLiteral("add_to_queue"), QStringLiteral("Añadir a la cola"), QStringLiteral("playlist-music"),
                     kIconDefault};
    out << EntryInfo{QStringLiteral("find_alternatives"), QStringLiteral("Buscar otras versiones"),
                     QStringLiteral("bookshelf"), kIconDefault};
    out << EntryInfo{QStringLiteral("start_radio"), QStringLiteral("Iniciar radio de esta canción"),
                     QStringLiteral("radio"), kIconDefault};
    out << std::nullopt;
    out << EntryInfo{QStringLiteral("create_playlist"), QStringLiteral("Crear playlist con esta canción"),
                     QStringLiteral("plus-circle-outline"), kIconDefault};
    out << EntryInfo{QStringLiteral("add_to_playlist"), QStringLiteral("Añadir a una playlist"),
                     QStringLiteral("playlist-plus"), kIconDefault};
    out << EntryInfo{QStringLiteral("share_song"), QStringLiteral("Compartir canción"), QStringLiteral("share-variant"),
                     kIconDefault};
    out << std::nullopt;
    out << EntryInfo{QStringLiteral("report_song"), QStringLiteral("Reportar canción"), QStringLiteral("flag-outline"),
                     kReportOrange};
    return out;
}

// Draws its own row, so the text set on the button is not painted by a style; the spec is kept for
// painting.
class MenuEntry : public QAbstractButton {
public:
    MenuEntry(const EntryInfo& spec, QWidget* parent) : QAbstractButton(parent), m_spec(spec) {
        // SongContextMenu::entry finds the button by this name.
        setObjectName(spec.value);
        setText(spec.label);
        setFixedHeight(kEntryHeight);
        setCursor(Qt::PointingHandCursor);
        // Lets the entry take focus from the keyboard, which the arrow and Return handling of the
        // menu needs.
        setFocusPolicy(Qt::StrongFocus);
        // Makes Qt repaint on entering and leaving; without it the highlight that depends on
        // underMouse() could stay stale.
        setAttribute(Qt::WA_Hover);
    }
    QString iconName() const { return m_spec.icon; }
    QColor iconColour() const { return m_spec.colour; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Mouse and keyboard focus share one highlight, so two rows can be lit at once.
        if (underMouse() || hasFocus()) p.fillRect(rect(), QColor(255, 255, 255, 18));
        const int iconY = (height() - 22) / 2;
        p.drawPixmap(16, iconY, AppIcons::pixmap(m_spec.icon, m_spec.colour, 22, devicePixelRatioF()));
        p.setPen(Qt::white);
        p.setFont(AppFonts::font(15));
        // The text starts after margin, icon and gap, 16 + 22 + 12 = 50, and leaves 16 on the
        // right. At a width of 300 that is 234 for the label; a longer one is cut with an
        // ellipsis.
        const QRect textRect(16 + 22 + 12, 0, width() - (16 + 22 + 12) - 16, height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(m_spec.label, Qt::ElideRight, textRect.width()));
    }

private:
    EntryInfo m_spec;
};

// menuSize counts each divider as one pixel, so this height and that sum have to change together.
class MenuDivider : public QWidget {
public:
    explicit MenuDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(255, 255, 255, 26)); }
};

// The widget that carries the messages after the menu is gone: the caller's
// screen while it exists, else the navigator.
QWidget* messenger(const QPointer<QWidget>& context, const QPointer<AppNavigator>& nav) {
    // Asked anew after each wait, as the caller's screen may have gone meanwhile. The result is
    // null when both are gone, so code that shows a message tests it.
    if (context) return context.data();
    return nav.data();
}

// Accepts null so that callers can pass the content of a QPointer without testing it first.
PlaylistsController* playlistsControllerOf(QWidget* context) {
    if (!context) return nullptr;
    return ServiceRegistry::of(context).get<PlaylistsController>().get();
}
}  // namespace

// Moves the popup left or up just as far as needed to fit. In an overlay of 800 x 600, a point at
// (700, 500) and a menu of 300 x 415 give x = 500 and y = 185. The last two values are the
// distances from that corner to the right and bottom edges of the overlay, here 300 and 415.
SongMenuPosition songMenuPositionFor(QSize overlay, QPoint point, QSize menu) {
    // A default QSize is invalid, so callers may leave the size out.
    if (!menu.isValid()) menu = SongContextMenu::menuSize();
    const int w = overlay.width(), h = overlay.height();
    int x = point.x(), y = point.y();
    if (x + menu.width() > w) x = w - menu.width();
    if (y + menu.height() > h) y = h - menu.height();
    // Has to follow the shift above: an overlay narrower than the menu makes x negative, for
    // example 200 - 300 = -100. Zero then keeps the left edge and the start of the labels in view.
    x = std::max(0, x);
    y = std::max(0, y);
    return {x, y, w - x, h - y};
}

// The values in menu order, dividers left out; for a favourite the first is "remove_fav" and not
// "add_fav".
QStringList songMenuValues(bool isFavorite) {
    QStringList out;
    for (const auto& e : entriesFor(isFavorite))
        if (e) out << e->value;
    return out;
}

// ---- the popup -------------------------------------------------------------

SongContextMenu::SongContextMenu(bool isFavorite, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("songContextMenu"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, kVerticalPadding, 0, kVerticalPadding);
    // Without spacing, the rows, dividers and the two margins add up to the height menuSize gives.
    layout->setSpacing(0);
    for (const auto& spec : entriesFor(isFavorite)) {
        if (!spec) {
            layout->addWidget(new MenuDivider(this));
            continue;
        }
        auto* entry = new MenuEntry(*spec, this);
        // Copied because `spec` refers into a list that is gone after the loop, while the click
        // comes later.
        const QString value = spec->value;
        // The click does not act itself. It closes the menu's route with the value, which ends the
        // wait on pushForResult in showSongContextMenu, and the action runs there.
        connect(entry, &QAbstractButton::clicked, this, [this, value] {
            if (auto* nav = AppNavigator::of(this)) nav->removeRoute(nav->routeOf(this), value);
        });
        layout->addWidget(entry);
    }
}

// Nine entries and three dividers give 9 * 44 + 3 + 2 * 8 = 415 in height. It is static because
// songMenuPositionFor needs the size before a popup exists. Either flag would do, since both lists
// have the same length.
QSize SongContextMenu::menuSize() {
    int entries = 0, dividers = 0;
    // The conditional picks which of the two counters is incremented.
    for (const auto& e : entriesFor(false)) ++(e ? entries : dividers);
    return {kMenuWidth, entries * kEntryHeight + dividers + 2 * kVerticalPadding};
}

QSize SongContextMenu::sizeHint() const { return menuSize(); }

// Null when the menu has no such entry, as with "add_fav" in the menu of a favourite.
QAbstractButton* SongContextMenu::entry(const QString& value) const { return findChild<QAbstractButton*>(value); }

void SongContextMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A soft shadow stands for the elevation.
    for (int i = 4; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 18));
        p.drawRoundedRect(rect().adjusted(2 - i, 4 - i, i - 2, i), 16 + i, 16 + i);
    }
    p.setBrush(QColor(0xFF2A2A2E));
    p.drawRoundedRect(rect(), 16, 16);
}

// Down and Up walk through the entries in tab order, and Return or Enter clicks the focused one.
// The rest goes to the base class, including Return while no entry has focus.
void SongContextMenu::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
        focusNextPrevChild(event->key() == Qt::Key_Down);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // The cast also covers the case of no focus widget, as qobject_cast of null gives null.
        if (auto* b = qobject_cast<QAbstractButton*>(focusWidget())) {
            b->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

// ---- the routine -----------------------------------------------------------

QCoro::Task<void> showSongContextMenu(QWidget* contextWidget, std::function<void(const QString&)> onSelected,
                                      SongMenuPosition position, SongPtr song, QString userId) {
    // The caller's widget can be deleted during each wait below, for example with its page. Song
    // and user id are by-value parameters and live in the coroutine itself, so they stay valid.
    QPointer<QWidget> context(contextWidget);
    QPointer<AppNavigator> nav(contextWidget ? AppNavigator::of(contextWidget) : nullptr);
    if (!nav) nav = rootNavigatorKey();
    // Without a song or navigator the routine ends quietly and onSelected is not called.
    if (!song || !nav) co_return;
    auto favourite = FavoritesService::isFavorite(song, userId);
    // Has to be known before the popup is built, since it decides the first entry.
    const bool isFav = co_await std::move(favourite);
    if (!nav) co_return;

    // Created after the navigator test, so an early end does not leave a widget without parent
    // behind.
    auto* menu = new SongContextMenu(isFav);
    RouteOptions options;
    options.name = QStringLiteral("song_context_menu");
    options.barrierColor = Qt::transparent;
    // The left and top of the position are enough here, because songMenuPositionFor has already
    // made the popup fit.
    options.anchor = QPoint(position.left, position.top);
    auto shown = nav->pushForResult(menu, RouteKind::Dialog, options);
    const QVariant chosen = co_await std::move(shown);
    // The entries return a text, so another result means that none was clicked. The routine then
    // ends without an action and without onSelected.
    if (!chosen.isValid() || chosen.typeId() != QMetaType::QString) co_return;
    const QString value = chosen.toString();
    const QString uid = userId;

    if (value == QLatin1String("add_fav") || value == QLatin1String("remove_fav")) {
        // Loaded after the choice and not when the menu opened, so changes made while it was open
        // are included.
        const SongList current = FavoritesService::loadFavoritesLocally(uid);
        const bool adding = value == QLatin1String("add_fav");
        // Starts as false and takes the outcome of the service call; the message below depends on
        // it and on the direction.
        bool ok = false;
        if (adding) {
            auto call = FavoritesService::addToFavorites(uid, song, current);
            ok = co_await std::move(call);
        } else {
            auto call = FavoritesService::removeFromFavorites(uid, song, current);
            ok = co_await std::move(call);
        }
        const QString text = adding ? (ok ? QStringLiteral("Agregado a favoritos")
                                          : QStringLiteral("No se pudo guardar en favoritos"))
                                    : (ok ? QStringLiteral("Eliminado de favoritos")
                                          : QStringLiteral("No se pudo actualizar favoritos"));
        // The messenger is looked up after the wait, so the message still appears on the navigator
        // when the caller's screen has closed.
        if (QWidget* m = messenger(context, nav)) showSnackBar(m, text);
    } else if (value == QLatin1String("play_next")) {
        auto call = PlaybackController::instance().playNext(song);
        co_await std::move(call);
        if (QWidget* m = messenger(context, nav)) showSnackBar(m, QStringLiteral("Se reproducirá a continuación"));
    } else if (value == QLatin1String("add_to_queue")) {
        auto call = PlaybackController::instance().addToQueue(song);
        co_await std::move(call);
        if (QWidget* m = messenger(context, nav)) showSnackBar(m, QStringLiteral("Añadido a la cola"));
    } else if (value == QLatin1String("find_alternatives")) {
        auto call = SongMenuSheets::alternatives(messenger(context, nav), song, uid);
        co_await std::move(call);
    } else if (value == QLatin1String("start_radio")) {
        auto call = PlaybackController::instance().startRadioFromSong(song, QPointer<QWidget>(messenger(context, nav)));
        co_await std::move(call);
    } else if (value == QLatin1String("create_playlist")) {
        auto call = SongMenuSheets::createPlaylist(messenger(context, nav), SongList{song}, uid);
        // False brings neither the message nor the notice to the playlists controller.
        const bool created = co_await std::move(call);
        if (created) {
            if (QWidget* m = messenger(context, nav)) {
                showSnackBar(m, QStringLiteral("Playlist creada"));
                // Uses the widget that carried the message, so the controller is still found when
                // the caller's screen is gone.
                if (auto* pc = playlistsControllerOf(m)) pc->notifyPlaylistsChanged();
            }
        }
    } else if (value == QLatin1String("add_to_playlist")) {
        // Chosen once and held weakly, because the callback below keeps it and may run after the
        // widget has gone. It then passes null and playlistsControllerOf gives null, so nothing is
        // notified.
        QPointer<QWidget> where(messenger(context, nav));
        auto call = SongMenuSheets::addToPlaylist(where.data(), song, uid, [where] {
            if (auto* pc = playlistsControllerOf(where.data())) pc->notifyPlaylistsChanged();
        });
        co_await std::move(call);
    } else if (value == QLatin1String("share_song")) {
        auto call = SongMenuSheets::share(messenger(context, nav), song->id, song->title, QStringLiteral("cancion"), uid,
                                          song->duration);
        co_await std::move(call);
    } else if (value == QLatin1String("report_song")) {
        auto call = SongMenuSheets::report(messenger(context, nav), song, uid);
        co_await std::move(call);
    }
    // Reached after the chosen action has finished, not at the click. An empty function is
    // allowed.
    if (onSelected) onSelected(value);
}

// True means that the menu routine ran to its end, also when the user closed the menu without
// choosing. False means that a std::exception stopped it, which is logged here and not passed on.
QCoro::Task<bool> openSongMenuAt(QWidget* contextWidget, QPoint globalPoint, SongPtr song, QString userId) {
    QPointer<QWidget> context(contextWidget);
    // Taken ahead of the try block so that the log line has an id; it is empty when there is no
    // song.
    const QString songId = song ? song->id : QString();
    try {
        AppNavigator* nav = contextWidget ? AppNavigator::of(contextWidget) : nullptr;
        if (!nav) nav = rootNavigatorKey();
        // Both missing preconditions are thrown so that they share the log line and the false
        // result of the catch below.
        if (!nav) throw std::runtime_error("sin navegador");
        if (!song) throw std::runtime_error("sin canción");
        // The point is mapped into the navigator's coordinates, the space its size() describes;
        // comparing a global point with that size would misplace the menu.
        const SongMenuPosition position = songMenuPositionFor(nav->size(), nav->mapFromGlobal(globalPoint));
        // The selection is of no interest here, so the callback does nothing. The wrappers report
        // the end of the menu themselves.
        auto shown = showSongContextMenu(contextWidget, [](const QString&) {}, position, song, userId);
        // Awaited inside the try block, so that a std::exception from the chosen action is caught
        // as well.
        co_await std::move(shown);
        co_return true;
    } catch (const std::exception& e) {
        VWARN << QStringLiteral("[ContextMenu] No se pudo abrir para ") + songId + QStringLiteral(": ") +
                     QString::fromUtf8(e.what());
    }
    co_return false;
}

// ---- the wrapper -------------------------------------------------------------

SongContextMenuWrapper::SongContextMenuWrapper(QWidget* child, Options options, QWidget* parent)
    : QWidget(parent), m_child(child), m_options(std::move(options)) {
    // The wrapper becomes the parent, so the child is deleted together with it.
    if (child) child->setParent(this);
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("songMenuButton"));
    m_button->setAccessibleName(QStringLiteral("Más opciones"));
    m_button->setAutoRaise(true);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    if (m_options.showMenuButton) {
        m_button->setIcon(AppIcons::icon(QStringLiteral("dots-vertical"), kIconDefault, 22));
        m_button->setIconSize({22, 22});
        m_button->setFixedSize(32, 32);
    } else {
        // Invisible and out of the way: the child gets every click.
        m_button->setFixedSize(1, 1);
        m_button->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_button->hide();
    }
    connect(m_button, &QToolButton::clicked, this, [this] {
        // A click sent from code to the hidden button does nothing.
        if (!m_button->isVisible()) return;
        const QPoint centre = m_button->mapToGlobal(QPoint(m_button->width() / 2, m_button->height() / 2));
        // A slot cannot wait, so the coroutine is started and left to finish on its own.
        detach(_showMenu(centre));
    });
    // One hold gives one menu; the next left press starts the timer again.
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(kLongPressMs);
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        // Set before the menu opens, so that the release which ends the hold is recognised and
        // swallowed in eventFilter.
        m_longPressFired = true;
        detach(_showMenu(m_pressGlobal));
    });
    // The second call reaches the child's tree as well. Installing the same filter twice does not
    // double the events, as Qt merely moves it to the front.
    if (child) watch(child);
    watch(this);
    placeButton();
}

QSize SongContextMenuWrapper::sizeHint() const { return m_child ? m_child->sizeHint() : QWidget::sizeHint(); }

// The menu button is left out, otherwise pressing it would also start the long press or count as a
// tap on the child. Widgets added later are picked up through ChildAdded in eventFilter.
void SongContextMenuWrapper::watch(QWidget* widget) {
    widget->installEventFilter(this);
    for (QWidget* w : widget->findChildren<QWidget*>())
        if (w != m_button) w->installEventFilter(this);
}

void SongContextMenuWrapper::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // There is no layout, so the child is stretched over the wrapper by hand. The button follows,
    // as its place depends on the new size.
    if (m_child) m_child->setGeometry(rect());
    placeButton();
}

// Centres the button on both axes, then lets each alignment flag replace its axis. In an area 100
// wide starting at 0, a button of 32 lands at x = 34, with AlignRight at 68.
void SongContextMenuWrapper::placeButton() {
    const QRect area = rect().marginsRemoved(m_options.buttonPadding);
    const QSize s = m_button->size();
    int x = area.left() + (area.width() - s.width()) / 2;
    int y = area.top() + (area.height() - s.height()) / 2;
    if (m_options.buttonAlignment & Qt::AlignLeft) x = area.left();
    // QRect::right() is left + width - 1, hence the added 1; the bottom edge works the same way.
    if (m_options.buttonAlignment & Qt::AlignRight) x = area.right() + 1 - s.width();
    if (m_options.buttonAlignment & Qt::AlignTop) y = area.top();
    if (m_options.buttonAlignment & Qt::AlignBottom) y = area.bottom() + 1 - s.height();
    m_button->move(x, y);
    // The child fills the whole wrapper and would otherwise be able to cover the button.
    m_button->raise();
}

// Watches the wrapper and its widgets, and in most cases returns false so that they still get
// their events. True is returned for a release that ends a long press and for a context menu
// event.
bool SongContextMenuWrapper::eventFilter(QObject* watched, QEvent* event) {
    // An event the child ignores travels up to the wrapper: act on it once.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
        event->type() == QEvent::ContextMenu) {
        // (Qt hands each parent a copy, so the time and kind identify it.)
        auto* ie = static_cast<QInputEvent*>(event);
        // A copy of an event already acted on is passed along untouched. Without this test one
        // right click could open several menus.
        if (ie->type() == m_lastEventType && ie->timestamp() == m_lastTimestamp) return false;
        m_lastEventType = ie->type();
        m_lastTimestamp = ie->timestamp();
    }
    Q_UNUSED(watched);
    switch (event->type()) {
    case QEvent::ChildAdded:
        // The new child may still be under construction at this moment, so nothing is done with it
        // beyond installing the filter.
        if (auto* ce = static_cast<QChildEvent*>(event); ce->child()->isWidgetType() && ce->child() != m_button)
            static_cast<QWidget*>(ce->child())->installEventFilter(this);
        break;
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::RightButton) {
            // Opens on the press, not the release, and the child still receives the event.
            detach(_showMenu(me->globalPosition().toPoint()));
            return false;
        }
        if (me->button() == Qt::LeftButton) {
            // Kept in global coordinates, because press and move can arrive from different
            // widgets, each with its own origin.
            m_pressGlobal = me->globalPosition().toPoint();
            // Clears what an earlier hold may have left when its release did not arrive here.
            m_longPressFired = false;
            m_longPress.start();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        // Moving too far means a drag or scroll. Stopping the timer rules out the menu and, since
        // the release looks at the timer, the tap as well.
        if (m_longPress.isActive() && (me->globalPosition().toPoint() - m_pressGlobal).manhattanLength() > kMovementSlop)
            m_longPress.stop();
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton) break;
        // Read before stop(), which makes the timer inactive. A timer still running at the release
        // means a short press without much movement.
        const bool wasPending = m_longPress.isActive();
        m_longPress.stop();
        // The swallowed release keeps the child from completing a click after the menu was opened
        // by holding.
        if (m_longPressFired) {
            m_longPressFired = false;
            return true;  // the press became the menu, not a tap
        }
        // A tap opens the menu at the top left corner of the wrapper and not at the pointer. The
        // release goes on to the child.
        if (wasPending && m_options.openOnTap) detach(_showMenu(mapToGlobal(QPoint(0, 0))));
        break;
    }
    case QEvent::ContextMenu: {
        auto* ce = static_cast<QContextMenuEvent*>(event);
        // Mouse right clicks were handled at the press; this is the keyboard.
        if (ce->reason() != QContextMenuEvent::Mouse) detach(_showMenu(ce->globalPos()));
        // Swallowed for mouse and keyboard alike, so the watched widget does not answer with a
        // menu of its own.
        return true;
    }
    default:
        break;
    }
    return false;
}

QCoro::Task<void> SongContextMenuWrapper::_showMenu(QPoint globalPoint) {
    // The wrapper can be deleted while the menu is open, so members may be touched after the wait
    // only once `self` has been tested.
    QPointer<SongContextMenuWrapper> self(this);
    auto opened = openSongMenuAt(this, globalPoint, m_options.song, m_options.userId);
    const bool ok = co_await std::move(opened);
    // Closing the menu without a choice still counts as ok, so the callback and the signal follow
    // in that case too.
    if (!ok || !self) co_return;
    if (m_options.onMenuClosed) m_options.onMenuClosed();
    // Tested a second time because the callback itself may have deleted the wrapper.
    if (self) Q_EMIT menuFinished();
}

// ---- list rows -------------------------------------------------------------

SongListMenus::SongListMenus(QAbstractItemView* view, std::function<SongPtr(const QModelIndex&)> songAt,
                             QString userId, std::function<void()> onMenuClosed)
    : QObject(view), m_view(view), m_viewport(view->viewport()), m_songAt(std::move(songAt)),
      m_userId(std::move(userId)), m_onMenuClosed(std::move(onMenuClosed)) {
    // Item views receive their mouse input on the viewport, so the filter goes there and not on
    // the view.
    m_viewport->installEventFilter(this);
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(SongContextMenuWrapper::kLongPressMs);
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        if (!m_view || !m_viewport) return;
        // The row is looked up when the timer fires, so after a change in the list it is the row
        // now under the point. Over empty space the index is invalid and no menu opens.
        const QModelIndex index = m_view->indexAt(m_pressPos);
        if (index.isValid()) detach(openAt(index, m_viewport->mapToGlobal(m_pressPos)));
    });
}

// The index comes by reference and may be outdated after a wait, so it is turned into a song
// before the first one.
QCoro::Task<void> SongListMenus::openAt(const QModelIndex& index, QPoint globalPoint) {
    QPointer<SongListMenus> self(this);
    SongPtr song = m_songAt ? m_songAt(index) : nullptr;
    // Rows for which songAt gives no song, and a missing songAt, open nothing.
    if (!song || !m_view) co_return;
    auto opened = openSongMenuAt(m_view, globalPoint, song, m_userId);
    const bool ok = co_await std::move(opened);
    if (!ok || !self) co_return;
    // Runs on closing without a choice too. It may delete the view and with it this object, hence
    // the test before the signal.
    if (m_onMenuClosed) m_onMenuClosed();
    if (self) Q_EMIT menuFinished();
}

bool SongListMenus::eventFilter(QObject* watched, QEvent* event) {
    constexpr auto kPress = QEvent::MouseButtonPress, kMove = QEvent::MouseMove, kRelease = QEvent::MouseButtonRelease;
    if (!isViewportInput(m_viewport, watched, event, {kPress, kMove, kRelease, QEvent::ContextMenu}) || !m_view)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint pos = me->position().toPoint();
        if (me->button() == Qt::RightButton) {
            const QModelIndex index = m_view->indexAt(pos);
            if (index.isValid()) detach(openAt(index, me->globalPosition().toPoint()));
            // Swallowed over empty space as well, so a right press does not reach the view and
            // change its selection.
            return true;
        }
        if (me->button() == Qt::LeftButton) {
            // Kept in viewport coordinates, which indexAt expects; the timer maps it to global
            // ones for the menu.
            m_pressPos = pos;
            m_longPress.start();
        }
        break;
    }
    case QEvent::MouseMove:
        // Same tolerance as in the wrapper: dragging or scrolling the list cancels the hold.
        if (m_longPress.isActive() &&
            (static_cast<QMouseEvent*>(event)->position().toPoint() - m_pressPos).manhattanLength() > kMovementSlop)
            m_longPress.stop();
        break;
    case QEvent::MouseButtonRelease:
        // A release before the timeout leaves an ordinary click, which goes on to the view.
        m_longPress.stop();
        break;
    case QEvent::ContextMenu:
        return true;
    default:
        break;
    }
    return false;
}
