/*
 * Opens a small menu over a card or a grid of cards and carries the choice through to the server.
 * Mouse events reach eventFilter, which records where the menu goes and, for a grid, which songs
 * it is about. Then _mostrarMenu shows the entry, _mostrarModalSeleccion fetches the user and runs
 * the installed picker, and addSongs sends the songs. The steps are coroutines that may outlive
 * the wrapper, so after a wait its members are touched only behind a QPointer check.
 */
#include "widgets/album_context_menu.h"

#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "servicios/vexa_services.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/playlists_controller.h"
#include "widgets/snack_bar_host.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Being local, the static is built on first use, so setPicker works however early it is called.
// Until then it is empty, and _mostrarModalSeleccion stops when it finds it so.
AlbumContextMenuWrapper::Picker& picker() {
    static AlbumContextMenuWrapper::Picker p;
    return p;
}
}  // namespace

void AlbumContextMenuWrapper::setPicker(Picker p) { picker() = std::move(p); }

AlbumContextMenuWrapper::AlbumContextMenuWrapper(QWidget* card, Json songs)
    : QObject(card), m_card(card), m_songs(std::move(songs)), m_longPress(new QTimer(this)) {
    // The wrapper is a child of the widget it filters, so it goes away with that widget and nobody
    // has to delete it.
    card->installEventFilter(this);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(kLongPressMs);
    connect(m_longPress, &QTimer::timeout, this, [this] {
        m_longPressFired = true;
        detach(_mostrarMenu());
    });
}

// An item view receives its mouse events on its viewport, so that is the widget to filter. The
// song list starts empty and is filled by aimAt for the card under the pointer.
AlbumContextMenuWrapper::AlbumContextMenuWrapper(QAbstractItemView* view, SongsAt songsAt)
    : AlbumContextMenuWrapper(view->viewport(), Json::array()) {
    m_view = view;
    m_songsAt = std::move(songsAt);
}

// Songs and position are replaced together and only on success: a press on empty space, or on a
// card without songs, leaves the earlier pair whole.
bool AlbumContextMenuWrapper::aimAt(const QPoint& local, const QPoint& global) {
    if (!m_view || !m_songsAt) return false;
    const QModelIndex index = m_view->indexAt(local);
    if (!index.isValid()) return false;
    Json songs = m_songsAt(index);
    if (!songs.is_array() || songs.empty()) return false;
    m_songs = std::move(songs);
    m_position = global;
    return true;
}

bool AlbumContextMenuWrapper::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_card) return false;
    switch (event->type()) {
    case QEvent::ContextMenu: {
        // A grid hears the secondary click (and the menu key) as this event;
        // a single card takes the button itself below.
        if (!m_view) return false;
        auto* ce = static_cast<QContextMenuEvent*>(event);
        if (!aimAt(ce->pos(), ce->globalPos())) return false;
        detach(_mostrarMenu());
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint global = me->globalPosition().toPoint();
        m_longPressFired = false;
        m_pressed = global;
        if (m_view) {
            if (me->button() == Qt::LeftButton && aimAt(me->position().toPoint(), global)) m_longPress->start();
            // The press is passed on, so the grid still selects and clicks while the timer runs.
            return false;
        }
        m_position = global;
        if (me->button() == Qt::LeftButton) m_longPress->start();
        // The secondary press is kept from the card; the menu opens on its release.
        return me->button() == Qt::RightButton;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        m_longPress->stop();
        // The long press opened the menu: its release is not also a tap.
        if (m_longPressFired) {
            m_longPressFired = false;
            return true;
        }
        if (!m_view && me->button() == Qt::RightButton) {
            detach(_mostrarMenu());
            return true;
        }
        return false;
    }
    case QEvent::MouseMove: {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        // Movement is summed over both axes: with a drag distance of 10, 6 px across and 4 down
        // make 10 and turn the press into a drag, so the long press is called off.
        if ((global - m_pressed).manhattanLength() >= QApplication::startDragDistance()) m_longPress->stop();
        return false;
    }
    default: return false;
    }
}

QCoro::Task<void> AlbumContextMenuWrapper::_mostrarMenu() {
    QPointer<AlbumContextMenuWrapper> self(this);
    if (!m_position || !m_card) co_return;
    AppNavigator* nav = AppNavigator::of(m_card);
    if (!nav) nav = rootNavigatorKey();
    if (!nav) co_return;
    auto* menu = new QWidget;
    menu->setObjectName(QStringLiteral("albumMenu"));
    menu->setStyleSheet(QStringLiteral("#albumMenu{background:#202127;border-radius:10px;}"));
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(4, 4, 4, 4);
    auto* entry = new QPushButton(QStringLiteral("Añadir canciones a playlist"), menu);
    entry->setIcon(AppIcons::icon(QStringLiteral("playlist-plus"), Qt::white, 20));
    entry->setIconSize(QSize(20, 20));
    entry->setFixedHeight(48);
    entry->setFont(AppFonts::font(14, 600));
    entry->setStyleSheet(QStringLiteral("QPushButton{color:white;text-align:left;padding:0 12px;border:none;border-radius:8px;"
                                        "background:transparent;}QPushButton:hover{background:rgba(255,255,255,0.08);}"));
    // Removing the route with this key as its result is what lets the co_await below go on to the
    // picker.
    connect(entry, &QPushButton::clicked, menu, [menu] {
        if (AppNavigator* n = AppNavigator::of(menu))
            if (Route* r = n->routeOf(menu)) n->removeRoute(r, QStringLiteral("añadir_a_playlist"));
    });
    column->addWidget(entry);
    RouteOptions options;
    options.name = QStringLiteral("album_menu");
    options.barrierColor = Qt::transparent;
    options.anchor = nav->mapFromGlobal(*m_position);
    auto shown = nav->pushForResult(menu, RouteKind::Dialog, options);
    const QVariant chosen = co_await std::move(shown);
    // The key holds a non-ASCII letter: compared as UTF-8 text, not Latin-1.
    if (!self || chosen.toString() != QStringLiteral("añadir_a_playlist")) co_return;
    co_await _mostrarModalSeleccion();
}

QCoro::Task<void> AlbumContextMenuWrapper::_mostrarModalSeleccion() {
    QPointer<AlbumContextMenuWrapper> self(this);
    auto api = VexaService::create();
    auto userTask = api->getSavedSelectedUser();
    const QString userId = co_await std::move(userTask);
    if (!self || !picker()) co_return;
    // From here on the coroutine works with locals only, so songs chosen in the picker are still
    // sent if the wrapper is gone by then; just the message and the notification need the card.
    QPointer<QWidget> card = m_card;
    auto shown = picker()(card, m_songs, userId);
    const std::optional<Choice> choice = co_await std::move(shown);
    // A new playlist made by the picker already holds the songs.
    if (!choice || !choice->playlistId) co_return;
    AddCall add = [api](QString playlistId, QString songId, QString user) {
        return api->actualizarPlaylistCanciones(QStringLiteral("agregar"), playlistId, songId, user);
    };
    auto adding = addSongs(choice->songIds, *choice->playlistId, userId, add);
    const QString message = co_await std::move(adding);
    if (!card) co_return;
    showSnackBar(card, message);
    if (auto controller = ServiceRegistry::of(card).get<PlaylistsController>()) controller->notifyPlaylistsChanged();
}

QString AlbumContextMenuWrapper::summaryFor(int added, int total) {
    // With 3 songs, 3 added gives the first message, 0 the second and 2 gives "Se agregaron 2 de
    // 3". The total > 0 test keeps an empty list, where 0 equals 0, from reading as a success.
    if (total > 0 && added == total) return QStringLiteral("Canciones agregadas a la playlist");
    if (added == 0) return QStringLiteral("No se pudo agregar ninguna canción a la playlist");
    return QStringLiteral("Se agregaron %1 de %2 canciones a la playlist").arg(added).arg(total);
}

// The arguments are taken by value because the coroutine still needs them after each wait. A
// refused song is logged and the loop goes on; with an empty add, every song counts as refused.
QCoro::Task<QString> AlbumContextMenuWrapper::addSongs(QStringList songIds, QString playlistId, QString userId,
                                                       AddCall add) {
    int added = 0;
    for (const QString& id : songIds) {
        bool ok = false;
        if (add) {
            auto task = add(playlistId, id, userId);
            ok = co_await std::move(task);
        }
        if (ok) ++added;
        else VWARN << QStringLiteral("❌ No se pudo agregar la canción ") + id;
    }
    co_return summaryFor(added, int(songIds.size()));
}
