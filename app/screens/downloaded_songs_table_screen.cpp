/*
 * Shows the downloaded songs as a searchable list in which a row tells whether the audio and cover
 * files are on disk and offers icons to download the song again or delete it. The screen keeps the
 * full list and a filtered copy, and hands the copy to the model after each change, so a row
 * number means the same song in both. The delegate paints from the model and reports icon clicks
 * by row; the screen turns them into coroutines that work on the files and then update the model.
 * Reloads are driven by the revision of the shared downloads notifier, and a generation counter
 * lets the newest load win.
 */
#include "screens/downloaded_songs_table_screen.h"
#include "screens/page_back_button.h"
#include "widgets/plain_text.h"

#include "platform/detach.h"
#include "platform/logging.h"
#include "services/app_api_config.h"
#include "services/download_service.h"
#include "services/downloads_refresh_notifier.h"
#include "servicios/vexa_services.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/app_directories.h"
#include "widgets/library_parts.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {
const QColor kGreen(0x43, 0xA0, 0x47);
const QColor kRed(0xE5, 0x39, 0x35);
const QColor kBlue(0x42, 0xA5, 0xF5);
constexpr int kRowHeight = 76;
constexpr int kMarkSide = 40;

// An absent value and an empty string count the same here, so a song with an empty path is drawn
// and described as having no file.
bool isSet(const std::optional<QString>& v) { return v && !v->isEmpty(); }

// Making a server address absolute: empty stays empty, an http(s) address
// stays as it is, anything else goes onto the service base.
QString absolute(const QString& url) {
    if (url.isEmpty() || url.startsWith(QLatin1String("http"))) return url;
    return AppApiConfig::absoluteUrl(url).value_or(QString());
}
}  // namespace

// ---- model and rows -------------------------------------------------------------

int DownloadedSongsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_songs.size()); }

// Only the title is offered through roles, for display and for screen readers. The delegate takes
// everything else straight from songs() and cover(), so a new role here would not change what is
// painted.
QVariant DownloadedSongsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_songs.size()) return {};
    const Song& s = *m_songs[index.row()];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return s.title;
    return {};
}

void DownloadedSongsModel::setSongs(SongList songs) {
    // The reset makes the view drop its old indexes. The cover cache is emptied with it, so images
    // are read from disk again when the rows are next painted.
    beginResetModel();
    m_songs = std::move(songs);
    m_covers.clear();
    endResetModel();
}

// Drops the cached cover as well as repainting: a new download may write to the same path, and the
// cache, keyed by path, would go on giving the old image. Call it after the song's offline fields
// are updated. An id that is not in the shown list does nothing.
void DownloadedSongsModel::songChanged(const QString& id) {
    for (int i = 0; i < m_songs.size(); ++i)
        if (m_songs[i]->id == id) {
            m_covers.remove(m_songs[i]->thumbOffline.value_or(QString()));
            Q_EMIT dataChanged(index(i), index(i));
        }
}

// Loads lazily, at the first paint of a row, and keeps the result by path. The row must be valid;
// it is not checked here.
QImage DownloadedSongsModel::cover(int row) const {
    const Song& s = *m_songs[row];
    if (!isSet(s.thumbOffline)) return {};
    const QString path = *s.thumbOffline;
    auto it = m_covers.find(path);
    if (it == m_covers.end()) {
        QImage img(path);
        // The image is scaled to cover 120 x 120, twice the 60 px at which it is drawn, and the
        // longer side may stick out: 300 x 200 becomes 180 x 120. A file that cannot be read is
        // cached as a null image, so it is not tried again at each paint.
        if (!img.isNull()) img = img.scaled(120, 120, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        it = m_covers.insert(path, img);
    }
    return *it;
}

// Painting, clicks and tooltips all take their areas from here, so they stay in step. Marks are
// placed from the right edge by their enum value, so reordering the enum moves the icons. In a row
// 400 px wide starting at x 0, right() is 399: value 3 covers x 348 to 387, value 2 covers 306 to
// 345, with 2 px between them.
QRect DownloadedSongDelegate::markRect(const QRect& row, Mark mark) {
    const int right = row.right() - 12 - (3 - int(mark)) * (kMarkSide + 2);
    return QRect(right - kMarkSide + 1, row.center().y() - kMarkSide / 2, kMarkSide, kMarkSide);
}

QString DownloadedSongDelegate::tooltip(const Song& song, Mark mark) {
    switch (mark) {
    case AudioMark: return isSet(song.mediaKeyOffline) ? QStringLiteral("MP3 encontrado") : QStringLiteral("No encontrado");
    case CoverMark:
        return isSet(song.thumbOffline) ? QStringLiteral("Cover encontrado") : QStringLiteral("Cover No encontrado");
    case Redownload: return QStringLiteral("Re-descargar");
    case Delete: return QStringLiteral("Eliminar");
    }
    return {};
}

void DownloadedSongDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cast is unchecked, so the view must use a DownloadedSongsModel directly. A proxy model
    // in between would make this and the same cast in helpEvent invalid.
    const auto* model = static_cast<const DownloadedSongsModel*>(index.model());
    const Song& s = *model->songs()[index.row()];
    const QRect r = option.rect;
    const qreal dpr = p->device()->devicePixelRatioF();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver) p->fillRect(r, QColor(255, 255, 255, 8));
    p->fillRect(QRect(r.left() + 16, r.bottom(), r.width() - 32, 1), QColor(255, 255, 255, 22));
    const QRectF lead(r.left() + 16, r.center().y() - 30, 60, 60);
    library_parts::drawCover(p, lead, model->cover(index.row()), 6, QStringLiteral("music-note"), 60, QColor());
    const int textLeft = int(lead.right()) + 16;
    // The text gets what is left between the cover and the audio mark, less a 10 px gap, so long
    // titles have to fit in there and not run under the icons.
    const int textRight = markRect(r, AudioMark).left() - 10;
    const QString artist = isSet(s.artist) ? *s.artist : QStringLiteral("--");
    library_parts::drawTitleLines(p, QRect(textLeft, r.top(), textRight - textLeft, r.height()), s.title,
                                  AppFonts::font(15, 600), artist, AppFonts::font(13, 400), QColor(255, 255, 255, 150));
    auto drawMark = [&](Mark m, const QString& icon, const QColor& color) {
        // The icon is 24 px inside a 40 px mark, hence the 12 px offset from the centre; the
        // clickable area is larger than what is drawn. The device pixel ratio is passed on for
        // sharp icons on scaled displays.
        const QRect mr = markRect(r, m);
        p->drawPixmap(mr.center().x() - 12, mr.center().y() - 12, AppIcons::pixmap(icon, color, 24, dpr));
    };
    const bool audio = isSet(s.mediaKeyOffline), cover = isSet(s.thumbOffline);
    drawMark(AudioMark, audio ? QStringLiteral("check-circle") : QStringLiteral("alert-circle"), audio ? kGreen : kRed);
    drawMark(CoverMark, cover ? QStringLiteral("check-circle") : QStringLiteral("alert-circle"), cover ? kGreen : kRed);
    drawMark(Redownload, QStringLiteral("refresh"), kBlue);
    drawMark(Delete, QStringLiteral("delete"), kRed);
    p->restore();
}

QSize DownloadedSongDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {400, kRowHeight}; }

// Acts on the release of the left button only; other events are left unhandled. The delegate
// changes nothing itself but emits the row and the mark, and the screen does the work.
bool DownloadedSongDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* e = static_cast<QMouseEvent*>(event);
    if (e->button() != Qt::LeftButton) return false;
    for (Mark m : {Redownload, Delete}) {
        if (markRect(option.rect, m).contains(e->position().toPoint())) {
            Q_EMIT actionClicked(index.row(), m);
            return true;
        }
    }
    // The two indicators cannot be pressed.
    for (Mark m : {AudioMark, CoverMark})
        if (markRect(option.rect, m).contains(e->position().toPoint())) return true;
    return false;
}

// Texts follow the song's present state, so the tooltip of an indicator changes once its file
// appears or goes. Outside the four marks the base class decides.
bool DownloadedSongDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    const auto* model = static_cast<const DownloadedSongsModel*>(index.model());
    for (Mark m : {AudioMark, CoverMark, Redownload, Delete}) {
        if (markRect(option.rect, m).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), plain_text::toolTip(tooltip(*model->songs()[index.row()], m)), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- screen ----------------------------------------------------------------------

DownloadedSongsTableScreen::DownloadedSongsTableScreen(SongsLoader loadSongs, QWidget* parent)
    : QWidget(parent), m_loadSongs(std::move(loadSongs)) {
    setObjectName(QStringLiteral("downloadedSongsTable"));
    // Promises Qt that this widget paints all of its area, so Qt does not clear it first.
    // paintEvent has to keep filling the full rect, or stale pixels would show.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* bar = new QWidget;
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 0, 12, 0);
    barRow->setSpacing(10);
    m_back = makePageBackButton(this);
    barRow->addWidget(m_back);
    barRow->addWidget(library_parts::label(QStringLiteral("Canciones Descargadas"), 20, 700, Qt::white), 1);
    m_reload = new QToolButton;
    m_reload->setObjectName(QStringLiteral("reloadButton"));
    m_reload->setToolTip(QStringLiteral("Recargar descargas"));
    m_reload->setAccessibleName(QStringLiteral("Recargar descargas"));
    m_reload->setIcon(AppIcons::icon(QStringLiteral("refresh"), Qt::white, 22));
    m_reload->setIconSize(QSize(22, 22));
    m_reload->setFixedSize(40, 40);
    m_reload->setAutoRaise(true);
    m_reload->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:20px;}"
                                           "QToolButton:hover{background:rgba(255,255,255,0.08);}"));
    // The ring sits in a layout inside the button itself, so it appears exactly where the icon was
    // when updateReloadButton swaps the two.
    auto* ringRow = new QHBoxLayout(m_reload);
    ringRow->setContentsMargins(0, 0, 0, 0);
    m_reloadRing = new BusyRing(20);
    m_reloadRing->hide();
    ringRow->addWidget(m_reloadRing, 0, Qt::AlignCenter);
    barRow->addWidget(m_reload);
    col->addWidget(bar);

    auto* searchStrip = new QWidget;
    searchStrip->setFixedHeight(48);
    auto* searchRow = new QHBoxLayout(searchStrip);
    searchRow->setContentsMargins(16, 4, 16, 4);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(QStringLiteral("Buscar título o artista..."));
    m_search->setFont(AppFonts::font(14));
    m_search->addAction(AppIcons::icon(QStringLiteral("magnify"), QColor(255, 255, 255, 170), 18), QLineEdit::LeadingPosition);
    m_search->setStyleSheet(QStringLiteral("QLineEdit{background:#1c1c1e;color:white;border:none;border-radius:10px;"
                                           "padding:4px 8px;}"));
    searchRow->addWidget(m_search);
    col->addWidget(searchStrip);

    m_body = new QStackedWidget;
    auto* loading = new QWidget;
    auto* lc = new QVBoxLayout(loading);
    lc->addStretch();
    lc->addWidget(new BusyRing(36), 0, Qt::AlignHCenter);
    m_status = library_parts::label(m_statusMessage, 14, 400, QColor(255, 255, 255, 180));
    m_status->setAlignment(Qt::AlignCenter);
    lc->addSpacing(12);
    lc->addWidget(m_status);
    lc->addStretch();
    m_empty = library_parts::label(QStringLiteral("No hay canciones descargadas"), 15, 500, QColor(255, 255, 255, 170));
    m_empty->setObjectName(QStringLiteral("emptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_model = new DownloadedSongsModel(this);
    auto* delegate = new DownloadedSongDelegate(this);
    m_view = new QListView;
    m_view->setObjectName(QStringLiteral("songsList"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(delegate);
    m_view->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row and use that size for the rest. It holds because sizeHint
    // gives the same height whatever the song.
    m_view->setUniformItemSizes(true);
    m_view->setMouseTracking(true);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setStyleSheet(QStringLiteral("QListView{background:black;}"));
    // The loading page must be added first: showState picks it by index 0, and the other two by
    // pointer.
    m_body->addWidget(loading);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_view);
    col->addWidget(m_body, 1);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_searchQuery = text;
        _applySearchFilter();
    });
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex& i) {
        if (i.isValid() && i.row() >= 0 && i.row() < m_filteredSongs.size()) VLOG << QStringLiteral("Reproducir ") + m_filteredSongs[i.row()]->title;
    });
    connect(delegate, &DownloadedSongDelegate::actionClicked, this, [this](int row, int mark) {
        if (row < 0 || row >= m_filteredSongs.size()) return;
        // The pointer is copied out of the list because the row number can point to another song,
        // or to none, once a filter, a load or a deletion has changed the list.
        const SongPtr song = m_filteredSongs[row];
        if (mark == DownloadedSongDelegate::Redownload) detach(_redownload(song));
        else detach(_deleteSong(song));
    });
    // The button loads nothing itself. It asks the shared notifier, and the list is read again
    // when the changed signal brings a new revision.
    connect(m_reload, &QToolButton::clicked, this, [] { DownloadsRefreshNotifier::instance().refresh(); });

    // Start: remember the revision, follow the downloads signal, load.
    auto& notifier = DownloadsRefreshNotifier::instance();
    // Taken before connecting, so that a later signal with this same revision does not repeat the
    // load started below.
    m_lastRevision = notifier.revision();
    connect(&notifier, &NotifierBase::changed, this, [this] {
        updateReloadButton();
        _onDownloadsRefresh();
    });
    showState();
    detach(_loadSongs());
}

void DownloadedSongsTableScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

// Gives the text only while the empty page is the one shown; during loading or with songs listed
// it is an empty string.
QString DownloadedSongsTableScreen::emptyText() const {
    return m_body->currentWidget() == m_empty ? m_empty->text() : QString();
}

// The single place that picks the page. Loading goes before the empty check, so a filter typed
// during a load does not bring up the empty text too early. Call it after changing m_isLoading,
// m_statusMessage or m_filteredSongs.
void DownloadedSongsTableScreen::showState() {
    m_status->setText(m_statusMessage);
    if (m_isLoading) m_body->setCurrentIndex(0);
    else if (m_filteredSongs.isEmpty()) m_body->setCurrentWidget(m_empty);
    else m_body->setCurrentWidget(m_view);
    updateReloadButton();
}

void DownloadedSongsTableScreen::updateReloadButton() {
    const bool refreshing = DownloadsRefreshNotifier::instance().isRefreshing();
    // Two separate reasons disable the button, a refresh running in the notifier and a load in
    // this screen, but only the first shows the ring.
    m_reload->setEnabled(!refreshing && !m_isLoading);
    m_reloadRing->setVisible(refreshing);
    m_reload->setIcon(refreshing ? QIcon() : AppIcons::icon(QStringLiteral("refresh"), Qt::white, 22));
}

void DownloadedSongsTableScreen::_onDownloadsRefresh() {
    const int revision = DownloadsRefreshNotifier::instance().revision();
    // The notifier also signals changes that leave the revision as it was; those only update the
    // button. Without this check each of them would read the whole list again.
    if (revision == m_lastRevision) return;
    m_lastRevision = revision;
    detach(_loadSongs());
}

QCoro::Task<void> DownloadedSongsTableScreen::_loadSongs() {
    // The screen can be destroyed while the coroutine waits, so self is tested after each wait
    // before any member is used.
    QPointer<DownloadedSongsTableScreen> self(this);
    // Each load takes the next number. If load 1 is still waiting when load 2 starts, the counter
    // is 2, and load 1 leaves on finding that 1 is not 2, without touching the list or the loading
    // flag and without emitting songsLoaded.
    const int generation = ++m_loadGeneration;
    m_isLoading = true;
    m_statusMessage = QStringLiteral("Recolectando canciones...");
    showState();
    SongList songs;
    bool failed = false;
    try {
        // The local copy keeps the callable and what it captured alive during the wait, even if
        // the screen and its member go away. With no loader set, the list is simply empty.
        auto loader = m_loadSongs;
        if (loader) songs = co_await loader();
    } catch (const std::exception& e) {
        VWARN << QStringLiteral("❌ Error cargando canciones: ") + QString::fromUtf8(e.what());
        failed = true;
    }
    if (!self) co_return;
    if (generation != m_loadGeneration) co_return;  // a later load decides
    // A failed load leaves the previous songs in place and still emits songsLoaded, so that signal
    // means the load has ended, not that it succeeded.
    if (failed) {
        m_isLoading = false;
        showState();
        Q_EMIT songsLoaded();
        co_return;
    }
    // Null entries are taken out here because the filter, the model and the delegate use the
    // pointers without a check.
    songs.removeAll(nullptr);
    VLOG << QStringLiteral("🔹 Canciones cargadas: ") + QString::number(songs.size());
    for (const SongPtr& s : songs) {
        co_await _refreshSongState(s);
        if (!self) co_return;
    }
    if (generation != m_loadGeneration) co_return;
    m_allSongs = songs;
    m_filteredSongs = songs;
    m_model->setSongs(m_filteredSongs);
    m_isLoading = false;
    showState();
    VLOG << QStringLiteral("✅ Canciones procesadas (solo local).");
    Q_EMIT songsLoaded();
}

// The disk decides: both offline fields are overwritten, whatever they held before, so a path to a
// file since removed is cleared. The Song is changed in place, which updates the model's rows
// without replacing the list. An empty file still counts as present, since only its existence as a
// regular file is tested.
QCoro::Task<void> DownloadedSongsTableScreen::_refreshSongState(SongPtr song) {
    // Only the song's own two files directly in the music folder count; an
    // id that cannot be a file name has neither.
    const auto audio = AppDirectories::songFilePath(song->id);
    const auto cover = AppDirectories::coverFilePath(song->id);
    const bool hasAudio = audio && QFileInfo(audio.value()).isFile();
    const bool hasCover = cover && QFileInfo(cover.value()).isFile();
    song->mediaKeyOffline = hasAudio ? std::optional<QString>(audio.value()) : std::nullopt;
    song->thumbOffline = hasCover ? std::optional<QString>(cover.value()) : std::nullopt;
    VLOG << QStringLiteral("Media offline: ") + (hasAudio ? QStringLiteral("true") : QStringLiteral("false"));
    VLOG << QStringLiteral("Cover offline: ") + (hasCover ? QStringLiteral("true") : QStringLiteral("false"));
    co_return;
}

// Starts from the full list each time, so deleting letters from the query brings songs back. Case
// is ignored but accents and spaces are not: "canción" finds "CANCIÓN", while "cancion" does not.
// A song without an artist is matched by title alone.
void DownloadedSongsTableScreen::_applySearchFilter() {
    const QString q = m_searchQuery.toLower();
    SongList out;
    for (const SongPtr& s : m_allSongs) {
        if (q.isEmpty() || s->title.toLower().contains(q) || (s->artist && s->artist->toLower().contains(q))) out << s;
    }
    m_filteredSongs = out;
    m_model->setSongs(m_filteredSongs);
    showState();
}

QCoro::Task<void> DownloadedSongsTableScreen::_redownload(SongPtr song) {
    if (m_busyIds.contains(song->id)) {
        VWARN << QStringLiteral("⚠️ Ya hay una operación en curso para ") + song->title;
        co_return;
    }
    QPointer<DownloadedSongsTableScreen> self(this);
    const QString id = song->id;
    // Marked before the first wait, so a second click on either icon of this song is refused while
    // the server is being asked.
    m_busyIds.insert(id);
    auto api = VexaService::create();
    const Json result = co_await api->buscarConPlaylists(song->title);
    const Json* list = result.is_object() ? json::present(result, "canciones") : nullptr;
    if (!list || !list->is_array()) {
        VWARN << QStringLiteral("❌ Error redownload ") + song->title + QStringLiteral(": sin lista de canciones");
    } else {
        // The search goes by title and may return other songs, so the entry is accepted only if
        // its id is the same. The pointer refers into result, which must stay alive and unchanged
        // until both addresses are read.
        const Json* found = nullptr;
        for (const Json& m : *list)
            if (m.is_object() && json::present(m, "id") && json::text(m["id"]) == id) {
                found = &m;
                break;
            }
        if (!found) {
            VWARN << QStringLiteral("❌ No se encontró la canción en el servidor: ") + song->title;
        } else {
            const QString media = absolute(json::textOf(*found, "mediaKey").value_or(QString()));
            const QString thumb = absolute(json::textOf(*found, "thumb").value_or(QString()));
            // Audio and cover are independent: an address missing from the answer skips that
            // download only. The state is then read from disk, so the marks show which files are
            // really there and not what the downloads reported.
            if (!media.isEmpty()) co_await DownloadService::downloadSongWithUrl(song, media);
            if (!thumb.isEmpty()) co_await DownloadService::downloadCoverWithUrl(song, thumb);
            co_await _refreshSongState(song);
        }
    }
    if (!self) co_return;
    m_busyIds.remove(id);
    // Also runs when nothing was found, which merely repaints the row. The finished signal
    // likewise says the operation ended, not that it worked.
    m_model->songChanged(id);
    Q_EMIT songOperationFinished(id);
}

QCoro::Task<void> DownloadedSongsTableScreen::_deleteSong(SongPtr song) {
    if (m_busyIds.contains(song->id)) {
        VWARN << QStringLiteral("⚠️ Ya hay una operación en curso para ") + song->title;
        co_return;
    }
    const QString id = song->id;
    // The paths come only from the data folder's own rule, so nothing outside
    // it can be named by an id.
    for (const auto& path : {AppDirectories::songFilePath(id), AppDirectories::coverFilePath(id)}) {
        // An id that yields no path is skipped, and a file that is already gone is no error,
        // because removal is tried only on an existing regular file.
        if (!path) continue;
        QFile file(path.value());
        if (QFileInfo(path.value()).isFile() && !file.remove())
            VWARN << QStringLiteral("❌ No se pudo borrar ") + path.value() + QStringLiteral(": ") + file.errorString();
    }
    co_await _refreshSongState(song);
    auto sameId = [&id](const SongPtr& s) { return s->id == id; };
    // The song leaves both lists: if it stayed in the full one, the next change of the search text
    // would bring it back. The model then gets the shortened copy to keep row numbers matching,
    // and showState changes to the empty text if that was the last row.
    m_allSongs.removeIf(sameId);
    m_filteredSongs.removeIf(sameId);
    m_model->setSongs(m_filteredSongs);
    showState();
    Q_EMIT songOperationFinished(id);
}
