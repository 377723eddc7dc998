/*
 * Turns a JSON array of imported tracks into a list page with a player bar, favourite hearts and
 * an add-all button. User actions start coroutines that change a few state fields (current index,
 * favourite ids, pending hearts, add-all progress), and refresh() then rewrites the widgets and
 * model rows from those fields. The delegate paints rows from the model roles alone and reports
 * clicks back as row numbers. Work outside the page goes mainly through the Calls functions, and
 * since the page may be destroyed while one is awaited, coroutines check a QPointer before
 * touching members again.
 */
#include "screens/spotify_playlist_screen.h"

#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "reproductores/playback_controller.h"
#include "services/favorites_service.h"
#include "servicios/vexa_services.h"
#include "theme/app_color_notifier.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/library_parts.h"
#include "widgets/list_keys.h"
#include "widgets/snack_bar_host.h"
#include "widgets/song_context_menu.h"
#include "widgets/song_list_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {
// Returns a reference, either into `item` or to the shared static empty object, so the caller must
// keep `item` alive while using it. Falling back to an empty object lets callers look up keys
// without testing for a missing or non-object entry first.
const Json& vexaOf(const Json& item) {
    static const Json empty = Json::object();
    if (!item.is_object()) return empty;
    const auto it = item.find("vexa");
    return it != item.end() && it->is_object() ? *it : empty;
}

// An empty optional means the key gave no value, which lets callers chain fallbacks instead of
// mistaking absence for text.
std::optional<QString> textAt(const Json& map, const char* key) {
    const Json* v = json::present(map, key);
    if (!v) return std::nullopt;
    return json::text(*v);
}

// Only a real JSON boolean true counts: a missing key, the number 1 or the string "true" leaves
// the track out of the list.
bool isAvailable(const Json& item) {
    if (!item.is_object()) return false;
    const auto it = item.find("disponibleEnVexa");
    return it != item.end() && it->is_boolean() && it->get<bool>();
}

QColor primaryOf(const QWidget* w) {
    if (auto colours = ServiceRegistry::of(w).get<AppColorNotifier>()) return colours->color();
    return AppColorNotifier::defaultColor();
}
}  // namespace

SpotifyPlaylistScreen::Calls SpotifyPlaylistScreen::Calls::forApp() {
    Calls c;
    c.userId = []() -> QCoro::Task<QString> {
        // The service object and its task are locals of the coroutine, so both stay alive until
        // the awaited answer arrives.
        auto api = VexaService::create();
        auto task = api->getSavedSelectedUser();
        co_return co_await std::move(task);
    };
    c.loadFavorites = [](QString userId) { return FavoritesService::syncFromServer(userId, false); };
    c.addFavorite = [](SongPtr song, QString userId) -> QCoro::Task<bool> {
        // The favourites list is read anew on each call. During add-all, each request therefore
        // passes the list as it stands at that moment, not as it was when the run began.
        const SongList current = FavoritesNotifier::notifier().value();
        auto task = FavoritesService::addToFavorites(userId, song, current);
        co_return co_await std::move(task);
    };
    c.removeFavorite = [](SongPtr song, QString userId) -> QCoro::Task<bool> {
        const SongList current = FavoritesNotifier::notifier().value();
        auto task = FavoritesService::removeFromFavorites(userId, song, current);
        co_return co_await std::move(task);
    };
    c.play = [](SongPtr song) -> QCoro::Task<void> {
        // The list handed over holds just this song at position 0. Stepping to other rows is done
        // by this page, whose previous and next buttons call _play() with a neighbouring index.
        auto task = PlaybackController::instance().playSong(song, 0, SongList{song});
        co_await std::move(task);
    };
    return c;
}

SpotifyPlaylistScreen::SpotifyPlaylistScreen(Json canciones, QWidget* parent)
    : SpotifyPlaylistScreen(std::move(canciones), Calls::forApp(), parent) {}

// Input that is not an array becomes an empty array, so the later loops and the count need no type
// check and the page shows 0 / 0.
SpotifyPlaylistScreen::SpotifyPlaylistScreen(Json canciones, Calls calls, QWidget* parent)
    : QWidget(parent), m_canciones(canciones.is_array() ? std::move(canciones) : Json::array()), m_calls(std::move(calls)) {
    setObjectName(QStringLiteral("importedPlaylist"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFF101114));
    setPalette(pal);
    // Read once: the add-all button, the progress bar and the row delegate keep this colour for
    // the life of the page.
    const QColor primary = primaryOf(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* titleBar = new QWidget(this);
    auto* titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(8, 8, 16, 8);
    auto* back = library_parts::iconButton(QStringLiteral("chevron-left"), QStringLiteral("Volver"), Qt::white, 24, titleBar);
    // Removes the route that holds this page, looked up by widget. Without a navigator or a
    // matching route the press does nothing.
    connect(back, &QPushButton::clicked, this, [this] {
        if (AppNavigator* nav = AppNavigator::of(this))
            if (Route* r = nav->routeOf(this)) nav->removeRoute(r);
    });
    titleRow->addWidget(back);
    titleRow->addWidget(library_parts::label(QStringLiteral("Playlist de Spotify"), 20, 800, Qt::white, titleBar));
    titleRow->addStretch(1);
    column->addWidget(titleBar);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 4, 16, 8);
    body->setSpacing(8);
    m_header = library_parts::label(QString(), 15, 700, Qt::white, this);
    m_header->setObjectName(QStringLiteral("importedHeader"));
    m_header->setWordWrap(true);
    body->addWidget(m_header);
    auto* note = library_parts::label(
        QStringLiteral("Las que no aparecen estarán disponibles próximamente. \nAlgunas canciones aun muestran artista o "
                       "portada incorrecta, escucha primero la canción, antes de añadir a favoritos."),
        12, 400, QColor(255, 255, 255, 150), this);
    note->setWordWrap(true);
    body->addWidget(note);
    m_addAll = library_parts::button(QStringLiteral("Añadir todas a favoritos"), library_parts::ButtonKind::Filled, primary, this);
    m_addAll->setObjectName(QStringLiteral("addAllFavorites"));
    m_addAll->setIcon(AppIcons::icon(QStringLiteral("heart"), Qt::white, 18));
    connect(m_addAll, &QPushButton::clicked, this, [this] { detach(_addAllFavorites()); });
    body->addWidget(m_addAll, 0, Qt::AlignLeft);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar{background:rgba(255,255,255,0.12);border:none;border-radius:3px;}"
                                             "QProgressBar::chunk{background:%1;border-radius:3px;}")
                                  .arg(primary.name()));
    m_progress->hide();
    body->addWidget(m_progress);
    column->addLayout(body);

    m_model = new QStandardItemModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("importedTracks"));
    m_list->setModel(m_model);
    // Lets the view measure one row and reuse the result, which holds because sizeHint() gives
    // every row the same height.
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // The highlighted row comes from CurrentRole, which refresh() sets, and not from the view's
    // selection.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    auto* delegate = new ImportedTrackDelegate(m_list, primary);
    m_list->setItemDelegate(delegate);
    // Model rows are created in playable() order, so the row number a signal carries can be passed
    // on unchanged.
    connect(delegate, &ImportedTrackDelegate::rowClicked, this, [this](int row) { detach(_play(row)); });
    connect(delegate, &ImportedTrackDelegate::heartClicked, this, [this](int row) { detach(_toggleFavorite(row)); });
    connect(delegate, &ImportedTrackDelegate::moreClicked, this, [this](int row) { detach(_openContextMenu(row)); });
    column->addWidget(m_list, 1);

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("importedPlayerBar"));
    m_bar->setStyleSheet(QStringLiteral("#importedPlayerBar{background:#1b1c21;border-top:1px solid rgba(255,255,255,0.08);}"));
    auto* barRow = new QHBoxLayout(m_bar);
    barRow->setContentsMargins(12, 6, 12, 6);
    m_playPause = library_parts::iconButton(QStringLiteral("play"), QStringLiteral("Reproducir"), Qt::white, 26, m_bar);
    connect(m_playPause, &QPushButton::clicked, this, [] { detach(PlaybackController::instance().togglePlayPause()); });
    barRow->addWidget(m_playPause);
    m_barTitle = library_parts::label(QString(), 14, 700, Qt::white, m_bar);
    barRow->addWidget(m_barTitle, 1);
    m_previous = library_parts::iconButton(QStringLiteral("skip-previous"), QStringLiteral("Anterior"), Qt::white, 24, m_bar);
    // No range test is needed here: _play() ignores an index outside the list, and refresh()
    // disables the button at the ends.
    connect(m_previous, &QPushButton::clicked, this, [this] {
        if (m_currentIndex) detach(_play(*m_currentIndex - 1));
    });
    m_next = library_parts::iconButton(QStringLiteral("skip-next"), QStringLiteral("Siguiente"), Qt::white, 24, m_bar);
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_currentIndex) detach(_play(*m_currentIndex + 1));
    });
    m_stop = library_parts::iconButton(QStringLiteral("stop"), QStringLiteral("Detener"), Qt::white, 24, m_bar);
    // This pauses playback and leaves m_currentIndex set, so the bar and the row highlight remain.
    connect(m_stop, &QPushButton::clicked, this, [] { detach(PlaybackController::instance().pauseLocalPlayback()); });
    barRow->addWidget(m_previous);
    barRow->addWidget(m_next);
    barRow->addWidget(m_stop);
    m_bar->hide();
    column->addWidget(m_bar);
    // Playback can start or stop from outside this page; listening here keeps the play/pause icon
    // and tooltip in step with it.
    connect(&PlaybackController::instance().isPlayingNotifier, &NotifierBase::changed, this, &SpotifyPlaylistScreen::refresh);

    // Draws the rows at once with hearts not yet ready; _loadFavorites() enables them later. Both
    // calls must come after all widgets exist, because the coroutine runs straight away up to its
    // first wait and may reach refresh() itself. With an empty userId call it finishes inside the
    // constructor, before a caller can connect to favoritesReady.
    refresh();
    detach(_loadFavorites());
}

// Builds a filtered copy on each call and keeps the source order. With five items of which only
// the second and fourth are available, the result has indices 0 and 1. As m_canciones is not
// changed after construction, an index stays valid across waits.
QList<Json> SpotifyPlaylistScreen::playable() const {
    QList<Json> out;
    for (const Json& item : m_canciones)
        if (isAvailable(item)) out << item;
    return out;
}

int SpotifyPlaylistScreen::totalCount() const { return int(m_canciones.size()); }

// The catalogue title wins over the imported "name", and a fixed word stands in when neither is
// there.
QString SpotifyPlaylistScreen::titleOf(const Json& item) {
    if (auto t = textAt(vexaOf(item), "titulo")) return *t;
    if (item.is_object())
        if (auto n = textAt(item, "name")) return *n;
    return QStringLiteral("Canción");
}

// Prefers the catalogue artist and otherwise joins the imported "artists" array. An entry may be
// an array whose second element is the name, or a plain value: [["a1","Ana"],"Luis"] gives "Ana,
// Luis". An array with fewer than two elements is turned to text as a whole.
QString SpotifyPlaylistScreen::subtitleOf(const Json& item) {
    if (auto a = textAt(vexaOf(item), "artista")) return *a;
    if (!item.is_object()) return {};
    const auto it = item.find("artists");
    if (it == item.end() || !it->is_array()) return {};
    QStringList names;
    for (const Json& entry : *it) {
        if (entry.is_array() && entry.size() >= 2) names << json::text(entry[1]);
        else names << json::text(entry);
    }
    return names.join(QStringLiteral(", "));
}

// Builds a new Song from the catalogue part of the item. The id and media key come out empty when
// missing, so callers that need them must test for that, as _toggleFavorite(), _addAllFavorites()
// and _play() do.
SongPtr SpotifyPlaylistScreen::songOf(const Json& item, bool withDuration, bool forAddAll) {
    const Json& v = vexaOf(item);
    Song::Init init;
    init.id = textAt(v, "id").value_or(QString());
    init.mediaKey = textAt(v, "audio_url").value_or(QString());
    QString title;
    if (auto t = textAt(v, "titulo")) title = *t;
    else if (auto n = item.is_object() ? textAt(item, "name") : std::nullopt) title = *n;
    else title = forAddAll ? QString() : QStringLiteral("Canción");
    init.title = title;
    init.isPlayable = true;
    SongPtr song = Song::make(init);
    song->album = textAt(v, "album");
    song->artist = textAt(v, "artista");
    song->thumb = textAt(v, "portada_url");
    if (withDuration) {
        // A duration that is not a number is left unset; a fractional one is cut, so 213.7 becomes
        // 213.
        const Json* d = json::present(v, "duracion");
        if (d && d->is_number()) song->duration = qint64(d->get<double>());
    }
    return song;
}

QString SpotifyPlaylistScreen::headerText() const {
    return QStringLiteral("Se encontraron ") + QString::number(playable().size()) + QStringLiteral(" / ") +
           QString::number(totalCount()) + QStringLiteral(" canciones en Vexa Rodiz.");
}

// Derives the visible state from the fields, so it can be called at any time and as often as
// needed. Code that changes one of those fields must call it afterwards, or the page keeps showing
// the old state.
void SpotifyPlaylistScreen::refresh() {
    const QList<Json> items = playable();
    m_header->setText(headerText());
    // The button and the progress bar take turns: while add-all runs, the bar is shown in the
    // button's place.
    m_addAll->setVisible(!m_addingAll);
    m_addAll->setEnabled(!items.isEmpty());
    m_progress->setVisible(m_addingAll);
    // The upper bound is at least 1 because a QProgressBar with the range 0 to 0 shows a busy
    // animation instead of an empty bar.
    m_progress->setRange(0, std::max<int>(1, int(items.size())));
    m_progress->setValue(items.isEmpty() ? 0 : m_addedCount);
    // Rows are rebuilt only when their number differs. Otherwise the existing items are updated in
    // place, which keeps the scroll position and the keyboard row during the many refreshes of an
    // add-all run.
    if (m_model->rowCount() != items.size()) {
        m_model->clear();
        for (int i = 0; i < items.size(); ++i) m_model->appendRow(new QStandardItem);
    }
    for (int i = 0; i < items.size(); ++i) {
        QStandardItem* row = m_model->item(i);
        const Json& v = vexaOf(items[i]);
        const QString id = textAt(v, "id").value_or(QString());
        row->setData(titleOf(items[i]), ImportedTrackDelegate::TitleRole);
        row->setData(subtitleOf(items[i]), ImportedTrackDelegate::SubtitleRole);
        row->setData(textAt(v, "portada_url").value_or(QString()), ImportedTrackDelegate::CoverRole);
        row->setData(id, ImportedTrackDelegate::IdRole);
        // A track without an id never shows as a favourite, even if the set happens to hold an
        // empty id.
        row->setData(!id.isEmpty() && m_favoriteIds.contains(id), ImportedTrackDelegate::FavoriteRole);
        row->setData(m_currentIndex && *m_currentIndex == i, ImportedTrackDelegate::CurrentRole);
        // A heart answers only once the favourites it shows are known, and
        // while its own change is not running.
        row->setData(m_favoritesLoaded && !m_addingAll && !m_pendingHearts.contains(i), ImportedTrackDelegate::ReadyRole);
    }
    m_bar->setVisible(m_currentIndex.has_value());
    if (m_currentIndex) {
        const bool playing = PlaybackController::instance().isPlayingNotifier.value();
        m_playPause->setIcon(AppIcons::icon(playing ? QStringLiteral("pause") : QStringLiteral("play"), Qt::white, 26));
        // Its name (read from the tooltip) says what a press does now.
        m_playPause->setToolTip(playing ? QStringLiteral("Pausar") : QStringLiteral("Reproducir"));
        // An index past the end gives an empty object, and with it a blank title, instead of an
        // out-of-range access.
        const Json item = *m_currentIndex < items.size() ? items[*m_currentIndex] : Json::object();
        m_barTitle->setText(item.is_object() ? textAt(item, "name").value_or(QString()) : QString());
        // With three rows, index 0 enables only next, index 1 enables both and index 2 enables
        // only previous.
        m_previous->setEnabled(*m_currentIndex >= 1);
        m_next->setEnabled(*m_currentIndex < items.size() - 1);
    }
}

// Fetches the user first and then that user's favourites. Both functions are copied up front,
// since m_calls is gone if the page closes during the first wait.
QCoro::Task<void> SpotifyPlaylistScreen::_loadFavorites() {
    QPointer<SpotifyPlaylistScreen> self(this);
    auto userCall = m_calls.userId;
    auto loadCall = m_calls.loadFavorites;
    QString user;
    if (userCall) {
        auto task = userCall();
        user = co_await std::move(task);
    }
    std::optional<SongList> favourites;
    if (loadCall && !user.isEmpty()) {
        auto task = loadCall(user);
        favourites = co_await std::move(task);
    }
    // Up to here only locals were used after a wait; from here on members are touched, so the page
    // must still exist.
    if (!self) co_return;
    if (favourites)
        for (const SongPtr& s : *favourites)
            if (s) m_favoriteIds.insert(s->id);
    // Set even when there is no user or no list came back. The id set is then empty and the hearts
    // become clickable as outlines.
    m_favoritesLoaded = true;
    refresh();
    Q_EMIT favoritesReady();
}

// Plays one row. The row list is a local of the coroutine, so the reference `v` into it stays
// valid across the wait.
QCoro::Task<void> SpotifyPlaylistScreen::_play(int index) {
    QPointer<SpotifyPlaylistScreen> self(this);
    const QList<Json> items = playable();
    if (index < 0 || index >= items.size()) co_return;
    const Json& v = vexaOf(items[index]);
    const QString id = textAt(v, "id").value_or(QString());
    const QString audio = textAt(v, "audio_url").value_or(QString());
    // Checked before m_currentIndex changes, so a refused row leaves the current row and the
    // player bar as they were.
    if (id.isEmpty() || audio.isEmpty()) {
        showSnackBar(this, QStringLiteral("Esta canción no está disponible en Vexa Rodiz"), 4000);
        co_return;
    }
    SongPtr song = songOf(items[index], true);
    // The row is marked before playback is requested, so the highlight and the bar answer the
    // click without waiting for the call.
    m_currentIndex = index;
    refresh();
    if (m_calls.play) {
        auto task = m_calls.play(song);
        co_await std::move(task);
    }
    // Refreshes again after the call, so the icon shows the playing state reached by then.
    if (self) refresh();
}

// Flips one favourite by asking the service first and changing the local set only on success.
QCoro::Task<void> SpotifyPlaylistScreen::_toggleFavorite(int index) {
    QPointer<SpotifyPlaylistScreen> self(this);
    const QList<Json> items = playable();
    if (index < 0 || index >= items.size()) co_return;
    // The heart acts on what it shows; before the favourites are known it
    // shows nothing certain, so it waits.
    if (!m_favoritesLoaded || m_addingAll || m_pendingHearts.contains(index)) co_return;
    SongPtr song = songOf(items[index], false);
    if (song->id.isEmpty()) co_return;
    // The direction is fixed here from what the heart shows now; the later steps use this value
    // and do not look at the set again.
    const bool shownFavourite = m_favoriteIds.contains(song->id);
    // Marks the row as busy before the first wait, so a second click on the same heart returns
    // early. Hearts on other rows stay usable, each with its own mark.
    m_pendingHearts.insert(index);
    refresh();
    // The calls are taken before the first wait: the page may close during it.
    auto change = shownFavourite ? m_calls.removeFavorite : m_calls.addFavorite;
    QString user;
    if (m_calls.userId) {
        auto task = m_calls.userId();
        user = co_await std::move(task);
    }
    if (!self) co_return;
    bool ok = false;
    // With no user or no function the request is skipped and `ok` stays false, which ends in the
    // error message with the heart unchanged.
    if (change && !user.isEmpty()) {
        auto task = change(song, user);
        ok = co_await std::move(task);
    }
    if (!self) co_return;
    // Cleared on success and failure alike, or the heart would stay dimmed and ignore clicks from
    // then on.
    m_pendingHearts.remove(index);
    if (ok) {
        if (shownFavourite) m_favoriteIds.remove(song->id);
        else m_favoriteIds.insert(song->id);
    } else {
        showSnackBar(this, QStringLiteral("No se pudo actualizar favoritos"));
    }
    refresh();
    Q_EMIT favoriteToggled(index);
}

// Adds the listed songs one after another, waiting for each answer. m_addingAll guards against a
// second run and also blocks single hearts until the loop is done.
QCoro::Task<void> SpotifyPlaylistScreen::_addAllFavorites() {
    if (m_addingAll) co_return;
    QPointer<SpotifyPlaylistScreen> self(this);
    m_addingAll = true;
    m_addedCount = 0;
    refresh();
    const QList<Json> items = playable();
    // Copied because the loop calls it again after waits.
    auto add = m_calls.addFavorite;
    QString user;
    if (m_calls.userId) {
        auto task = m_calls.userId();
        user = co_await std::move(task);
    }
    if (!self) co_return;
    int added = 0, failed = 0;
    // Working set of ids already dealt with, taken after the user wait so that it includes
    // favourites loaded in the meantime. Failed ids go in too, so a duplicate track is neither
    // requested nor counted twice. For ids A, A, B with B already a favourite, one request is made
    // for A, and a success ends with added = 1 and failed = 0.
    QSet<QString> known = m_favoriteIds;
    for (const Json& item : items) {
        SongPtr song = songOf(item, false, true);
        if (!song->id.isEmpty() && !known.contains(song->id)) {
            bool ok = false;
            // Without a user nothing is sent, and each new song counts as failed.
            if (add && !user.isEmpty()) {
                auto task = add(song, user);
                ok = co_await std::move(task);
            }
            // Closed meanwhile: the rest is not added for a page nobody sees.
            if (!self) co_return;
            // Only a song the service took is shown as a favourite.
            known.insert(song->id);
            if (ok) {
                ++added;
                m_favoriteIds.insert(song->id);
            } else {
                ++failed;
            }
        }
        // Counts tracks handled, not tracks added: skipped and failed ones move the bar too, so it
        // reaches its full range at the end.
        ++m_addedCount;
        refresh();
    }
    m_addingAll = false;
    refresh();
    // A failure takes precedence in the message: 2 failed and 8 added reads "2 de 10". When there
    // was nothing new to add, no message appears, but the signal is still sent.
    if (failed > 0)
        showSnackBar(this, QString::number(failed) + QStringLiteral(" de ") + QString::number(added + failed) +
                               QStringLiteral(" canciones no se pudieron añadir a favoritos"));
    else if (added > 0)
        showSnackBar(this, QString::number(added) + QStringLiteral(" canciones añadidas a favoritos"));
    Q_EMIT addAllFinished(added, failed);
}

// Opens the song menu for a row once the user is known. An empty user id does not stop it and is
// passed on as it is.
QCoro::Task<void> SpotifyPlaylistScreen::_openContextMenu(int index) {
    QPointer<SpotifyPlaylistScreen> self(this);
    const QList<Json> items = playable();
    if (index < 0 || index >= items.size()) co_return;
    SongPtr song = songOf(items[index], false);
    QString user;
    if (m_calls.userId) {
        auto task = m_calls.userId();
        user = co_await std::move(task);
    }
    if (!self) co_return;
    SongMenuPosition position{100, 100, 20, 20};
    auto task = showSongContextMenu(this, [](const QString&) {}, position, song, user);
    co_await std::move(task);
}

// ---- rows ----------------------------------------------------------------------

ImportedTrackDelegate::ImportedTrackDelegate(QWidget* view, QColor primary)
    : QStyledItemDelegate(view), m_view(view), m_primary(primary), m_covers(new SongCoverThumbnails(view)) {
    // The arrows move the ringed row, Enter plays it as a click on it does.
    if (auto* list = qobject_cast<QAbstractItemView*>(view))
        enableListKeys(list, [this](const QModelIndex& index) { Q_EMIT rowClicked(index.row()); });
    // The handler does not know which row the finished cover belongs to, so the whole viewport is
    // repainted and paint() asks for its thumbnails again. The view is held in a QPointer, and
    // nothing happens if it is gone.
    connect(m_covers, &SongCoverThumbnails::thumbnailReady, this, [this] {
        if (auto* v = qobject_cast<QAbstractItemView*>(m_view.data())) v->viewport()->update();
    });
}

// Works on the inset row rectangle, not on the full item rectangle. In a list 400 wide the inset
// row spans x 8 to 391, which puts this button at 347 to 386 and the heart at 305 to 344.
QRect ImportedTrackDelegate::moreRect(const QRect& row) { return QRect(row.right() - 44, row.top() + 12, 40, 40); }
// Shifted by the button width of 40 plus a gap of 2; a click in that gap counts as a click on the
// row.
QRect ImportedTrackDelegate::heartRect(const QRect& row) { return moreRect(row).translated(-42, 0); }

void ImportedTrackDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Icons and covers are requested at device resolution: at a ratio of 2, a 48-pixel cover asks
    // for a 96-pixel thumbnail.
    const qreal dpr = p->device()->devicePixelRatioF();
    // The same inset is applied in editorEvent(). Both must change together, or the clickable
    // areas drift away from the drawn icons.
    const QRect row = option.rect.adjusted(8, 2, -8, -2);
    const bool current = index.data(CurrentRole).toBool();
    const bool favourite = index.data(FavoriteRole).toBool();
    const bool ready = index.data(ReadyRole).toBool();
    // The current row keeps its tint under the mouse; the faint hover fill is for other rows.
    if (current) {
        QPainterPath shape;
        shape.addRoundedRect(row, 12, 12);
        p->fillPath(shape, QColor(m_primary.red(), m_primary.green(), m_primary.blue(), 70));
    } else if (option.state & QStyle::State_MouseOver) {
        QPainterPath shape;
        shape.addRoundedRect(row, 12, 12);
        p->fillPath(shape, QColor(255, 255, 255, 10));
    }
    p->setFont(AppFonts::font(12, 600));
    p->setPen(QColor(255, 255, 255, current ? 230 : 120));
    p->drawText(QRect(row.left(), row.top(), 32, row.height()), Qt::AlignCenter, QString::number(index.row() + 1));
    const QRect cover(row.left() + 36, row.center().y() - 24, 48, 48);
    const QString source = index.data(CoverRole).toString();
    // Tracks without a cover get a green tile with a note, and no thumbnail is requested for them.
    if (source.isEmpty()) {
        QPainterPath shape;
        shape.addRoundedRect(cover, 8, 8);
        p->fillPath(shape, QColor(0xFF2E9E5B));
        p->drawPixmap(cover.center().x() - 12, cover.center().y() - 12,
                      AppIcons::pixmap(QStringLiteral("music-note"), Qt::white, 24, dpr));
    } else {
        const QImage image = m_covers->thumbnail(source, qRound(48 * dpr));
        library_parts::drawCover(p, cover, image, 8, QStringLiteral("music-note"), 22, QColor(0xFF303030));
    }
    const int left = cover.right() + 12;
    // Text runs from the cover to 8 pixels before the heart. With a list 400 wide, the cover ends
    // at x 91, so `left` is 103 and the width is 305 - 8 - 103 = 194. The lower limit of 0 keeps a
    // very narrow list from producing a negative width.
    const int width = std::max(0, heartRect(row).left() - 8 - left);
    const QFont titleFont = AppFonts::font(14, current ? 800 : 600);
    const QFont subFont = AppFonts::font(12);
    p->setFont(titleFont);
    p->setPen(current ? QColor(Qt::white) : QColor(255, 255, 255, 220));
    p->drawText(QRect(left, cover.top() + 3, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(titleFont).elidedText(index.data(TitleRole).toString(), Qt::ElideRight, width));
    p->setFont(subFont);
    p->setPen(QColor(255, 255, 255, current ? 200 : 130));
    p->drawText(QRect(left, cover.top() + 25, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(subFont).elidedText(index.data(SubtitleRole).toString(), Qt::ElideRight, width));
    QColor dim = m_primary;
    dim.setAlphaF(0.55);
    // On the current row the heart is white in either state, so there only the filled or outlined
    // shape tells whether the song is a favourite.
    QColor heart = current ? QColor(Qt::white) : favourite ? QColor(0xFFE53935) : dim;
    // Scales the alpha already chosen: a dim outline goes from 0.55 to about 0.25, and a red or
    // white heart from 1 to 0.45.
    if (!ready) heart.setAlphaF(heart.alphaF() * 0.45);
    const QRect h = heartRect(row);
    p->drawPixmap(h.center().x() - 11, h.center().y() - 11,
                  AppIcons::pixmap(favourite ? QStringLiteral("heart") : QStringLiteral("heart-outline"), heart, 22, dpr));
    const QRect m = moreRect(row);
    p->drawPixmap(m.center().x() - 11, m.center().y() - 11,
                  AppIcons::pixmap(QStringLiteral("dots-vertical"), current ? QColor(Qt::white) : dim, 22, dpr));
    // Drawn last so that the focus ring lies over the row's background and contents.
    paintRowFocus(p, option, QRectF(row), m_primary, 12);
    p->restore();
}

// Falls back to a width of 360 when the view has not given one. The height must stay constant,
// because the list is set to uniform item sizes.
QSize ImportedTrackDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width() > 0 ? option.rect.width() : 360, kRowHeight};
}

// Turns a left-button release into one of three signals, depending on which area it falls in;
// other events are left to the view.
bool ImportedTrackDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton) return false;
    const QRect row = option.rect.adjusted(8, 2, -8, -2);
    const QPoint pos = me->position().toPoint();
    // The heart signal is sent even when the row is not ready; _toggleFavorite() is where such a
    // click is refused. The mouse position and option.rect are both in viewport coordinates, so
    // they compare directly.
    if (heartRect(row).contains(pos)) Q_EMIT heartClicked(index.row());
    else if (moreRect(row).contains(pos)) Q_EMIT moreClicked(index.row());
    else Q_EMIT rowClicked(index.row());
    return true;
}
