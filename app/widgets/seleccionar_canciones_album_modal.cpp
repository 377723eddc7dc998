/*
 * Shows the songs of an album with tick boxes and puts the ticked ones into an existing playlist
 * or a new one. The choices live in the modal's members: an action changes them, then
 * rebuildRows() redraws the songs and refresh() derives the rest of the form. Loading, creating
 * and reporting go through a set of callbacks, which a free function binds to the service. Two
 * more functions open the modal as a dialog: one leaves the adding to those callbacks, the other
 * hands the choice to its caller. m_filling marks changes made by the code itself, so that their
 * signals are ignored.
 */
#include "widgets/seleccionar_canciones_album_modal.h"

#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "servicios/vexa_services.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/playlists_controller.h"
#include "widgets/glass_backdrop.h"
#include "widgets/library_parts.h"
#include "widgets/snack_bar_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Goes through the value's trimmed text, so " 42 " gives 42. Text that is no whole number, or does
// not fit 64 bits, gives -1.
qint64 parseId(const Json& value) {
    bool ok = false;
    const qint64 n = json::text(value).trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

// An entry that is no object, has no title or has an empty one gets the placeholder text.
QString titleOf(const Json& song) {
    const Json* v = song.is_object() ? json::present(song, "title") : nullptr;
    const QString t = v ? json::text(*v) : QString();
    return t.isEmpty() ? QStringLiteral("Sin título") : t;
}

// The first key present wins, "titulo" before "nombre". The argument must be an object;
// _loadPlaylists() refuses a list that holds anything else.
QString playlistLabel(const Json& p) {
    for (const char* k : {"titulo", "nombre"})
        if (const Json* v = json::present(p, k)) return json::text(*v);
    return QStringLiteral("Sin nombre");
}
}  // namespace

// Serves songs and playlists alike. A value that is no object or has no id gives -1, the same as
// an unreadable id.
qint64 SeleccionarCancionesAlbumModal::idOf(const Json& map) {
    const Json* v = map.is_object() ? json::present(map, "id") : nullptr;
    return v ? parseId(*v) : -1;
}

// Entries may be song objects or bare ids: {"id": 5}, 7 and "x" give 5 and 7. Unreadable entries
// are left out instead of becoming -1, which would match an offered song that has no id. A
// playlist without the array counts as empty.
QList<qint64> SeleccionarCancionesAlbumModal::songIdsOf(const Json& playlist) {
    QList<qint64> out;
    if (!playlist.is_object() || !playlist.contains("canciones") || !playlist["canciones"].is_array()) return out;
    for (const Json& entry : playlist["canciones"]) {
        const Json* v = entry.is_object() ? json::present(entry, "id") : &entry;
        if (!v) continue;
        bool ok = false;
        const qint64 n = json::text(*v).trimmed().toLongLong(&ok);
        if (ok) out << n;
    }
    return out;
}

SeleccionarCancionesAlbumModal::SeleccionarCancionesAlbumModal(Json songs, QString userId, Callbacks callbacks,
                                                               QWidget* parent)
    : QWidget(parent),
      m_offered(songs.is_array() ? std::move(songs) : Json::array()),
      m_userId(std::move(userId)),
      m_callbacks(std::move(callbacks)) {
    // The songs start out ticked, in the order offered; an id that occurs twice is kept once.
    for (const Json& s : m_offered) {
        const qint64 id = idOf(s);
        if (!_selectedSongIds.contains(id)) _selectedSongIds << id;
    }
    const QColor accent = UiLook::accent(this);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(22, 18, 22, 18);
    l->setSpacing(10);
    auto* head = new QHBoxLayout;
    m_title = library_parts::label(QStringLiteral("Seleccionar canciones del álbum"), 20, 700, Qt::white);
    m_title->setWordWrap(true);
    head->addWidget(m_title, 1);
    QPushButton* closeButton = library_parts::iconButton(QStringLiteral("close"), QStringLiteral("Cerrar"), Qt::white, 22);
    connect(closeButton, &QPushButton::clicked, this, &SeleccionarCancionesAlbumModal::close);
    head->addWidget(closeButton);
    l->addLayout(head);

    // Page 0 is the busy ring and page 1 the form. refresh() picks them by number, so the order in
    // which they are added matters.
    m_body = new QStackedWidget;
    auto* busy = new QWidget;
    auto* bl = new QVBoxLayout(busy);
    auto* ring = new BusyRing(32);
    ring->setColor(accent);
    bl->addWidget(ring, 0, Qt::AlignCenter);
    m_body->addWidget(busy);

    auto* form = new QWidget;
    auto* fl = new QVBoxLayout(form);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(10);
    m_songs = new QListWidget;
    m_songs->setFont(AppFonts::font(14, 500));
    m_songs->setWordWrap(true);
    m_songs->setSelectionMode(QAbstractItemView::NoSelection);
    m_songs->setFocusPolicy(Qt::NoFocus);
    m_songs->setStyleSheet(QStringLiteral(
        "QListWidget{background:transparent;border:none;color:white;}"
        "QListWidget::item{padding:8px 6px;border-bottom:1px solid rgba(255,255,255,0.06);}"
        "QListWidget::item:hover{background:rgba(255,255,255,0.05);}"
        "QListWidget::item:disabled{color:#9a9a9a;}"
        "QListWidget::indicator{width:18px;height:18px;}"
        "QListWidget::indicator:unchecked{border:2px solid #9e9e9e;border-radius:4px;}"
        "QListWidget::indicator:checked{background:%1;border:2px solid %1;border-radius:4px;"
        "}")
                               .arg(accent.name()));
    // itemChanged also fires for changes made by code, which m_filling marks. A tick by the user
    // goes through setTicked(), so that the members stay the source of what the list shows.
    connect(m_songs, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (m_filling) return;
        setTicked(m_songs->row(item), item->checkState() == Qt::Checked);
    });
    fl->addWidget(m_songs, 1);
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.14);"));
    fl->addWidget(divider);
    m_box = new QComboBox;
    m_box->setPlaceholderText(QStringLiteral("Selecciona playlist"));
    m_box->setFont(AppFonts::font(14));
    m_box->setMinimumHeight(40);
    m_box->setStyleSheet(QStringLiteral("QComboBox{background:rgba(255,255,255,0.07);color:white;border:1px solid "
                                        "rgba(255,255,255,0.2);border-radius:10px;padding:0 12px;}"
                                        "QComboBox QAbstractItemView{background:#24262c;color:white;"
                                        "selection-background-color:%1;}")
                             .arg(accent.name()));
    // activated fires for a choice made by the user, not for setCurrentIndex(). The playlist's id
    // travels as item data, so its position in the box does not matter.
    connect(m_box, &QComboBox::activated, this, [this](int index) {
        if (m_filling || index < 0) return;
        choosePlaylist(m_box->itemData(index).toLongLong());
    });
    fl->addWidget(m_box);
    m_warning = library_parts::label(QStringLiteral("Todas las canciones ya están en esta playlist. Selecciona otra."), 13,
                                     500, QColor(0xFF, 0xB7, 0x4D));
    m_warning->setWordWrap(true);
    fl->addWidget(m_warning);
    m_mode = library_parts::button(QString(), library_parts::ButtonKind::Text, accent);
    m_mode->setIcon(AppIcons::icon(QStringLiteral("plus"), accent, 18));
    connect(m_mode, &QPushButton::clicked, this, &SeleccionarCancionesAlbumModal::toggleMode);
    fl->addWidget(m_mode, 0, Qt::AlignLeft);
    m_newBox = new QWidget;
    auto* nl = new QVBoxLayout(m_newBox);
    nl->setContentsMargins(0, 0, 0, 0);
    m_name = new QLineEdit;
    m_name->setPlaceholderText(QStringLiteral("Nombre de nueva playlist"));
    m_name->setAccessibleName(QStringLiteral("Nombre de nueva playlist"));
    m_name->setStyleSheet(library_parts::fieldStyle());
    m_name->setFont(AppFonts::font(14));
    m_name->setMaxLength(255);
    // In new-playlist mode the name decides whether the confirm button is enabled, so each edit
    // refreshes the form.
    connect(m_name, &QLineEdit::textChanged, this, [this] { refresh(); });
    nl->addWidget(m_name);
    m_public = new QCheckBox(QStringLiteral("Playlist pública"));
    m_public->setFont(AppFonts::font(14));
    m_public->setStyleSheet(QStringLiteral("QCheckBox{color:white;}"));
    connect(m_public, &QCheckBox::toggled, this, [this](bool on) { _newPlaylistPublic = on; });
    nl->addWidget(m_public);
    fl->addWidget(m_newBox);
    m_body->addWidget(form);
    l->addWidget(m_body, 1);

    auto* foot = new QHBoxLayout;
    foot->addStretch();
    QPushButton* cancel = library_parts::button(QStringLiteral("Cancelar"), library_parts::ButtonKind::Text, accent);
    connect(cancel, &QPushButton::clicked, this, &SeleccionarCancionesAlbumModal::close);
    foot->addWidget(cancel);
    m_confirm = library_parts::button(QStringLiteral("Confirmar"), library_parts::ButtonKind::Filled, accent);
    connect(m_confirm, &QPushButton::clicked, this, [this] { detach(confirmAlbumSelection()); });
    foot->addWidget(m_confirm);
    l->addLayout(foot);
    rebuildRows();
    refresh();
    // Comes last because it calls refresh() before its first wait, and that needs the widgets
    // created above.
    detach(_loadPlaylists());
}

void SeleccionarCancionesAlbumModal::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1E, 0x20, 0x26));
    p.drawRoundedRect(QRectF(rect()), 18, 18);
}

// The window's width decides, not the modal's own. Fonts and margins are set only when the answer
// flips, which spares a new layout at each step of a resize. The wide values repeat those of the
// constructor, so the two places must change together.
void SeleccionarCancionesAlbumModal::resizeEvent(QResizeEvent*) {
    const bool compact = window() && window()->width() < kCompactBelow;
    if (compact == m_compact) return;
    m_compact = compact;
    m_title->setFont(AppFonts::font(compact ? 16 : 20, 700));
    layout()->setContentsMargins(compact ? 12 : 22, compact ? 10 : 18, compact ? 12 : 22, compact ? 10 : 18);
    layout()->setSpacing(compact ? 6 : 10);
    m_songs->setFont(AppFonts::font(compact ? 13 : 14, 500));
}

// Shows the busy page, fetches the playlists and refills the box. A failed load, or a list with
// anything but objects in it, leaves the earlier playlists in place. It runs at the start and
// again after a playlist was created.
QCoro::Task<void> SeleccionarCancionesAlbumModal::_loadPlaylists() {
    QPointer<SeleccionarCancionesAlbumModal> self(this);
    _loadingPlaylists = true;
    refresh();
    Result<Json> loaded = Result<Json>::failure(QString());
    if (m_callbacks.loadPlaylists) {
        // Copied into the coroutine's frame: the callback may itself be a coroutine that reads its
        // captures while suspended, and m_callbacks is destroyed with the modal.
        auto load = m_callbacks.loadPlaylists;
        loaded = co_await load(m_userId);
    }
    if (!self) co_return;
    bool maps = loaded && loaded->is_array();
    if (maps)
        for (const Json& p : *loaded) maps = maps && p.is_object();
    if (maps) _playlists = *loaded;
    _loadingPlaylists = false;
    m_filling = true;
    m_box->clear();
    for (const Json& p : _playlists) m_box->addItem(playlistLabel(p), QVariant::fromValue(idOf(p)));
    // Nothing is current until a playlist has been chosen, so the placeholder shows instead of a
    // choice the user did not make.
    m_box->setCurrentIndex(-1);
    // An earlier choice is found again by id, since its position may differ in the new list.
    if (_selectedPlaylistId)
        for (int i = 0; i < m_box->count(); ++i)
            if (m_box->itemData(i).toLongLong() == *_selectedPlaylistId) m_box->setCurrentIndex(i);
    m_filling = false;
    refresh();
    Q_EMIT playlistsLoaded();
}

// Ticks are kept by song id, so two rows with the same id are ticked together.
bool SeleccionarCancionesAlbumModal::rowTicked(int row) const {
    return row >= 0 && row < int(m_offered.size()) && _selectedSongIds.contains(idOf(m_offered[size_t(row)]));
}

// A row is locked when the chosen playlist already holds its song. With no playlist chosen, or one
// that is not in the list, no row is locked.
bool SeleccionarCancionesAlbumModal::rowLocked(int row) const {
    if (!_selectedPlaylistId || row < 0 || row >= int(m_offered.size())) return false;
    for (const Json& p : _playlists)
        if (idOf(p) == *_selectedPlaylistId) return songIdsOf(p).contains(idOf(m_offered[size_t(row)]));
    return false;
}

// The id is removed before it is added, so it occurs at most once. With 1, 2, 3 ticked, unticking
// and reticking 1 gives 2, 3, 1, and that is the order the callbacks receive.
void SeleccionarCancionesAlbumModal::setTicked(int row, bool ticked) {
    if (row < 0 || row >= int(m_offered.size()) || rowLocked(row)) return;
    const qint64 id = idOf(m_offered[size_t(row)]);
    _selectedSongIds.removeAll(id);
    if (ticked) _selectedSongIds << id;  // a retick goes last
    rebuildRows();
    refresh();
}

// Choosing a playlist leaves new-playlist mode. The box is set here as well, so that a call from
// code shows the same as a pick by the user. The check for songs already there must precede
// refresh(), which reads its result.
void SeleccionarCancionesAlbumModal::choosePlaylist(qint64 playlistId) {
    _selectedPlaylistId = playlistId;
    _createNew = false;
    m_filling = true;
    for (int i = 0; i < m_box->count(); ++i)
        if (m_box->itemData(i).toLongLong() == playlistId) m_box->setCurrentIndex(i);
    m_filling = false;
    _verificarCancionesYaExisten();
    rebuildRows();
    refresh();
}

// Compares the ticked ids with those of the chosen playlist: 1, 2 against 1, 2, 9 sets the flag,
// while 1, 3 does not, as 3 can still be added.
void SeleccionarCancionesAlbumModal::_verificarCancionesYaExisten() {
    if (!_selectedPlaylistId) {
        _allAlreadyInPlaylist = false;
        return;
    }
    QList<qint64> present;
    for (const Json& p : _playlists)
        if (idOf(p) == *_selectedPlaylistId) {
            present = songIdsOf(p);
            break;
        }
    bool all = true;
    for (qint64 id : _selectedSongIds) all = all && present.contains(id);
    _allAlreadyInPlaylist = all;
}

// Turning to a new playlist drops the chosen one, which unlocks its rows; hence the rebuild.
// Turning back leaves no playlist chosen, so the user has to pick one again.
void SeleccionarCancionesAlbumModal::toggleMode() {
    _createNew = !_createNew;
    if (_createNew) {
        _selectedPlaylistId.reset();
        m_filling = true;
        m_box->setCurrentIndex(-1);
        m_filling = false;
    }
    rebuildRows();
    refresh();
}

// Nothing can be confirmed during a load or a creation, or without ticks. A new playlist needs a
// name that is not blank; an existing one must be chosen and not be flagged as holding the songs
// already.
bool SeleccionarCancionesAlbumModal::confirmEnabled() const {
    if (m_busy || _loadingPlaylists || _selectedSongIds.isEmpty()) return false;
    if (_createNew) return !m_name->text().trimmed().isEmpty();
    return _selectedPlaylistId.has_value() && !_allAlreadyInPlaylist;
}

// Builds the rows afresh from the members, because a change of playlist can alter the lock and the
// note of many rows at once.
void SeleccionarCancionesAlbumModal::rebuildRows() {
    m_filling = true;
    m_songs->clear();
    for (int row = 0; row < int(m_offered.size()); ++row) {
        const bool locked = rowLocked(row);
        auto* item = new QListWidgetItem(titleOf(m_offered[size_t(row)]) +
                                         (locked ? QStringLiteral("\nYa está en esta playlist") : QString()));
        // Without ItemIsEnabled a locked row is greyed and cannot be toggled, yet still shows its
        // tick.
        item->setFlags(locked ? Qt::ItemIsUserCheckable : Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(rowTicked(row) ? Qt::Checked : Qt::Unchecked);
        m_songs->addItem(item);
    }
    m_filling = false;
}

// Derives what is visible outside the song rows from the members, so it has to follow each change
// to them. Locks and ticks are not redrawn here; those need rebuildRows(). The signal goes out on
// every call, even if nothing looks different.
void SeleccionarCancionesAlbumModal::refresh() {
    m_body->setCurrentIndex(_loadingPlaylists ? 0 : 1);
    m_box->setVisible(!_createNew);
    m_warning->setVisible(_allAlreadyInPlaylist);
    m_mode->setText(_createNew ? QStringLiteral("Usar playlist existente") : QStringLiteral("Crear nueva playlist"));
    m_newBox->setVisible(_createNew);
    m_confirm->setEnabled(confirmEnabled());
    Q_EMIT stateChanged();
}

// Takes the modal's route off its navigator; without a navigator or a route it does nothing.
void SeleccionarCancionesAlbumModal::close() {
    if (AppNavigator* nav = AppNavigator::of(this))
        if (Route* r = nav->routeOf(this)) nav->removeRoute(r);
}

// Reports either a playlist id or a name: an existing playlist gives its id and no name, a new one
// its name and no id. A failed creation reports nothing and keeps the modal open.
QCoro::Task<void> SeleccionarCancionesAlbumModal::confirmAlbumSelection() {
    if (!confirmEnabled()) co_return;
    QPointer<SeleccionarCancionesAlbumModal> self(this);
    // Taken before any wait, so the songs reported are the ones that were sent for creation.
    const QList<qint64> ids = _selectedSongIds;
    std::optional<QString> name;
    std::optional<qint64> playlistId = _selectedPlaylistId;
    if (_createNew) {
        name = m_name->text().trimmed();
        playlistId.reset();
        // Makes confirmEnabled() false during the call, so a second press cannot create the
        // playlist twice.
        m_busy = true;
        refresh();
        bool created = false;
        if (m_callbacks.createPlaylist) {
            auto create = m_callbacks.createPlaylist;
            created = co_await create(m_userId, *name, QString(), ids, _newPlaylistPublic);
        }
        if (!self) co_return;
        m_busy = false;
        refresh();
        if (!created) {
            // The dialog stays with the typed name and the ticks.
            showSnackBar(this, QStringLiteral("Error al crear playlist"), 4000);
            co_return;
        }
        co_await _loadPlaylists();
        if (!self) co_return;
    }
    // Called before close(), while the modal and its callbacks still exist.
    if (m_callbacks.onConfirm) m_callbacks.onConfirm(ids, playlistId, name);
    close();
}

SeleccionarCancionesAlbumModal::Callbacks albumPickerServiceCallbacks(QWidget* context, QString userId) {
    SeleccionarCancionesAlbumModal::Callbacks c;
    c.loadPlaylists = [](QString userId) -> QCoro::Task<Result<Json>> {
        auto api = VexaService::create();
        const Json list = co_await api->fetchPlaylistsByUser(userId);
        // The plain Json becomes a successful Result; _loadPlaylists() then judges whether it is a
        // list of objects.
        co_return list;
    };
    c.createPlaylist = [](QString userId, QString titulo, QString descripcion, QList<qint64> ids,
                          bool publica) -> QCoro::Task<bool> {
        auto api = VexaService::create();
        Json songIds = Json::array();
        for (qint64 id : ids) songIds.push_back(id);
        const Result<bool> created = co_await api->crearPlaylistPropiaDesdeExplorar(songIds, descripcion, publica,
                                                                                     titulo, userId);
        // Counts as created only if the call succeeded and its answer was true as well.
        co_return created && *created;
    };
    // The widget may be gone by the time the user confirms or the songs have been added, so it is
    // held by a guarded pointer.
    QPointer<QWidget> guard(context);
    c.onConfirm = [guard, userId](QList<qint64> songIds, std::optional<qint64> playlistId, std::optional<QString>) {
        // Without an id the playlist is new and was created with its songs, so there is nothing
        // left to add.
        if (!playlistId) {
            if (guard)
                if (auto controller = ServiceRegistry::of(guard).get<PlaylistsController>())
                    controller->notifyPlaylistsChanged();
            return;
        }
        // This lambda captures nothing and takes its data as parameters. Parameters are kept in
        // the coroutine's frame, while captures would be gone with the temporary lambda at the end
        // of this statement.
        detach([](QPointer<QWidget> guard, QList<qint64> songIds, qint64 playlistId, QString userId) -> QCoro::Task<void> {
            int added = 0;
            auto api = VexaService::create();
            // The songs are sent one after another, and one that fails does not stop the rest.
            // With 3 accepted out of 5 the message reads "Se agregaron 3 de 5 canciones".
            for (qint64 id : songIds) {
                const bool ok = co_await api->actualizarPlaylistCanciones(QStringLiteral("agregar"),
                                                                          QString::number(playlistId),
                                                                          QString::number(id), userId);
                if (ok) ++added;
            }
            // If the widget has gone, the root navigator shows the message, so the user still
            // learns the outcome.
            const QWidget* where = guard ? guard.data() : static_cast<QWidget*>(rootNavigatorKey());
            if (!where) co_return;
            const int total = int(songIds.size());
            // Says how many went in, not just that the call was made.
            if (added == total) showSnackBar(where, QStringLiteral("Canciones agregadas a la playlist"));
            else if (added == 0) showSnackBar(where, QStringLiteral("No se pudieron agregar las canciones"));
            else showSnackBar(where, QStringLiteral("Se agregaron %1 de %2 canciones").arg(added).arg(total));
            if (guard)
                if (auto controller = ServiceRegistry::of(guard).get<PlaylistsController>())
                    controller->notifyPlaylistsChanged();
        }(guard, songIds, *playlistId, userId));
    };
    return c;
}

namespace {
// Prefers the navigator around the widget and falls back to the root one. The result can still be
// null, which both callers check.
AppNavigator* pickerNavigator(QWidget* context) {
    AppNavigator* nav = context ? AppNavigator::of(context) : nullptr;
    return nav ? nav : rootNavigatorKey();
}

RouteOptions pickerRoute() {
    RouteOptions options;
    options.name = QStringLiteral("album_song_picker");
    // Centres the modal in the area it is given: 1000 x 800 yields 920 x 688 at (40, 56).
    options.placement = [](const QSize& area) {
        const int w = int(area.width() * 0.92), h = int(area.height() * 0.86);
        return QRect((area.width() - w) / 2, (area.height() - h) / 2, w, h);
    };
    return options;
}
}  // namespace

void showAlbumSongPicker(QWidget* context, Json songs, QString userId) {
    AppNavigator* nav = pickerNavigator(context);
    if (!nav) return;
    auto callbacks = albumPickerServiceCallbacks(context, userId);
    // userId is moved only here, after the callbacks have taken their copy in the statement
    // before.
    auto* modal = new SeleccionarCancionesAlbumModal(std::move(songs), std::move(userId), std::move(callbacks));
    nav->push(modal, RouteKind::Dialog, pickerRoute());
}

// Finishes when the dialog has closed. The result is empty if there was no navigator or the user
// left without confirming.
QCoro::Task<std::optional<AlbumContextMenuWrapper::Choice>> chooseAlbumSongs(QPointer<QWidget> context, Json songs,
                                                                             QString userId) {
    AppNavigator* nav = pickerNavigator(context);
    if (!nav) co_return std::nullopt;
    // Shared, because the callback kept by the modal writes it and this coroutine reads it once
    // the modal has closed.
    auto choice = std::make_shared<std::optional<AlbumContextMenuWrapper::Choice>>();
    auto callbacks = albumPickerServiceCallbacks(context, userId);
    // Takes the place of the service's own callback, which would add the songs to an existing
    // playlist itself. That one is captured by value, as the assignment overwrites the member it
    // came from.
    callbacks.onConfirm = [choice, serviceConfirm = callbacks.onConfirm](
                              QList<qint64> ids, std::optional<qint64> playlistId, std::optional<QString> name) {
        AlbumContextMenuWrapper::Choice c;
        for (qint64 id : ids) c.songIds << QString::number(id);
        if (playlistId) c.playlistId = QString::number(*playlistId);
        // A new playlist is complete already: the service binding only tells
        // the playlists screens. The adding itself stays with the caller.
        else if (serviceConfirm) serviceConfirm(ids, playlistId, name);
        *choice = std::move(c);
    };
    auto* modal = new SeleccionarCancionesAlbumModal(std::move(songs), std::move(userId), std::move(callbacks));
    auto shown = nav->pushForResult(modal, RouteKind::Dialog, pickerRoute());
    co_await std::move(shown);
    co_return *choice;
}
