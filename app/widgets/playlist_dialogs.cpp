/*
 * Runs the two playlist dialogs, one that adds a song to a playlist or takes it out and one that
 * creates a playlist, together with the rows, sizing and cover tile they draw with. Each show
 * function finds a navigator, pushes its dialog as a route and waits until that route ends. The
 * add dialog loads two lists, merges them into PlaylistRow values for the model and delegate, then
 * fetches covers; a row tap closes it and leaves the request to a free coroutine. The create
 * dialog stays open while it creates the playlist and uploads its cover, with m_busy blocking a
 * second submit and an early close. Code that continues after a co_await holds copies and checks a
 * QPointer before touching the dialog again.
 */
#include "widgets/playlist_dialogs.h"
#include "utils/count_text.h"

#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/await_signal.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "services/app_api_config.h"
#include "services/artwork_cache.h"
#include "servicios/settings_notifier.h"
#include "servicios/playlist_cover_upload.h"
#include "servicios/vexa_services.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/playlist_map.h"
#include "utils/playlists_controller.h"
#include "widgets/library_parts.h"
#include "widgets/playlist_dialogs_p.h"
#include "widgets/snack_bar_host.h"
#include "utils/user_error_message.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

using library_parts::ButtonKind;

namespace {
QColor accentOf(const QWidget* w) { return AppTheme::of(w).primary; }

// Without a registered SettingsNotifier the balanced preference is used, so covers can load with
// no settings service around.
ArtworkCacheProfile& artworkProfile(const QWidget* w) {
    auto settings = ServiceRegistry::of(w).get<SettingsNotifier>();
    return ArtworkCacheManager::fromPreference(settings ? settings->cacheAggressiveness : CacheAggressiveness::balanced);
}

// The cover of a playlist card: its own cover URL, else the cover of its
// first song; empty for the fallback picture.
QString coverSource(const Json& playlist) {
    QString url = playlist_map::coverUrl(playlist);
    // The playlist's own address wins; the songs are looked at only when it is empty.
    if (!url.isEmpty()) return AppApiConfig::normalizeMediaUrl(url);
    const Json* songs = json::present(playlist, "canciones");
    if (!songs) songs = json::present(playlist, "songs");
    // The checks run in this order because front() is undefined on an empty array, and a first
    // entry that is not an object cannot be read as a song.
    if (songs && songs->is_array() && !songs->empty() && songs->front().is_object()) {
        // The thumbnail may be absent or present but empty; both fall through to the empty result.
        if (SongPtr first = Song::fromJson(songs->front()); first && first->thumb && !first->thumb->isEmpty())
            return *first->thumb;
    }
    return {};
}

// A missing controller is accepted, so callers pass on whatever the registry gave them.
void notifyPlaylistsChanged(const std::shared_ptr<PlaylistsController>& controller) {
    if (controller) controller->notifyPlaylistsChanged();
}

// The change asked for by a row tap. The dialog is closed already: the
// outcome goes to the snack-bar host found from it before it closed.
QCoro::Task<void> sendPlaylistChange(VexaServicePtr api, QPointer<SnackBarHost> host,
                                     std::shared_ptr<PlaylistsController> controller, QString accion,
                                     std::optional<qint64> playlistId, qint64 songId, QString userId, QString title,
                                     std::function<void()> onUpdated) {
    // Stays false when nothing is sent, so an unusable id ends in the same error message as a
    // refused change. The parameters are taken by value because the dialog they came from may be
    // gone while this waits.
    bool ok = false;
    // An id that is not a whole number cannot name the song or the playlist
    // on the server: nothing is sent.
    if (playlistId && songId >= 0)
        ok = co_await api->actualizarPlaylistCanciones(accion, QString::number(*playlistId), QString::number(songId), userId);
    else
        VWARN << QStringLiteral("❌ Id no numérico: no se actualiza la playlist");
    if (ok) {
        // With the title Rock, "quitar" gives: Canción quitada de "Rock". Any other action is
        // worded as an addition.
        const QString text = (accion == QLatin1String("quitar") ? QStringLiteral("Canción quitada de \"")
                                                                : QStringLiteral("Canción añadida a \"")) +
                             title + QStringLiteral("\"");
        // The host may have gone during the request. The callback and the controller are still
        // told, since the playlist has changed either way.
        if (host) host->show(text);
        if (onUpdated) onUpdated();
        notifyPlaylistsChanged(controller);
    } else if (host) {
        host->show(QStringLiteral("Error al actualizar playlist"));
    }
}

// The fallback picker, built on Qt's own file dialog; imageFilePickerFor uses it when the registry
// holds none.
class PlatformImagePicker : public ImageFilePicker {
public:
    QCoro::Task<QString> pickImage(QWidget* context) override {
        // A QPointer, because WA_DeleteOnClose destroys the dialog behind this coroutine's back.
        QPointer<QFileDialog> dialog = new QFileDialog(context ? context->window() : nullptr);
        dialog->setObjectName(QStringLiteral("imageFilePicker"));
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setNameFilter(QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The dialog deletes itself as it closes and the wait below resumes
        // a turn later: the choice is kept while the dialog still exists.
        auto chosen = std::make_shared<QString>();
        QObject::connect(dialog.data(), &QFileDialog::filesSelected, dialog.data(), [chosen](const QStringList& files) {
            *chosen = files.isEmpty() ? QString() : files.first();
        });
        // Cancelling leaves an empty string, which pickCover reads as no choice made.
        QObject::connect(dialog.data(), &QDialog::rejected, dialog.data(), [chosen] { chosen->clear(); });
        // open() returns at once instead of blocking, so the result has to be awaited through the
        // finished signal.
        dialog->open();
        if (dialog) co_await signalOrTimeout(dialog.data(), &QDialog::finished, std::nullopt);
        // Reads the shared string and not the dialog, which may already be deleted here.
        co_return *chosen;
    }
};
}  // namespace

// A picker in the registry takes precedence, which lets another implementation stand in for the
// file dialog. The result is never null.
std::shared_ptr<ImageFilePicker> imageFilePickerFor(const QWidget* context) {
    auto picker = ServiceRegistry::of(context).get<ImageFilePicker>();
    if (!picker) picker = std::make_shared<PlatformImagePicker>();
    return picker;
}

// ---- sizing ------------------------------------------------------------------

AddToPlaylistDialogSizing AddToPlaylistDialogSizing::forWindow(const QSize& window) {
    // A 1000 by 1000 window is not compact: its width 952 is capped at 760, its height at 680, and
    // it gets two columns. A 400 by 400 window is compact: 384 wide, one column, and its height of
    // about 336 is raised to 360.
    AddToPlaylistDialogSizing s;
    s.compact = window.width() < 500;
    // The lower bound can exceed a tiny window: 250 wide gives 234, raised to 280. The placement
    // callback in showAddToPlaylistDialog trims that back to the area.
    s.width = std::clamp(window.width() - (s.compact ? 16 : 48), 280, 760);
    s.height = std::clamp(int(window.height() * (s.compact ? 0.84 : 0.76)), 360, 680);
    // This looks at the dialog's width, not the window's: a window 668 wide leaves 620 and gets
    // two columns, one of 667 gets one.
    s.columns = s.width >= 620 ? 2 : 1;
    s.rowHeight = s.compact ? 70 : 76;
    s.gap = s.compact ? 8 : 10;
    s.coverSide = s.compact ? 52 : 56;
    s.coverRadius = s.compact ? 10 : 12;
    return s;
}

// ---- rows --------------------------------------------------------------------

PlaylistRow PlaylistRow::from(const Json& playlist, const Song& song, const QString& userId) {
    PlaylistRow r;
    r.map = playlist;
    r.playlistId = playlist_map::idNumber(playlist);
    r.title = playlist_map::displayTitle(playlist);
    bool ok = false;
    // Surrounding blanks are accepted, so " 42 " gives 42; text such as "abc" leaves ok false.
    const qint64 own = song.id.trimmed().toLongLong(&ok);
    // -1 marks a song whose id is not a whole number; sendPlaylistChange sends nothing for a
    // negative id.
    r.songId = ok ? own : -1;
    // The ok test comes first because a failed parse yields 0, which must not be matched against
    // the ids in the playlist.
    r.contained = ok && playlist_map::songIds(playlist).contains(own);
    const QString creator = playlist_map::creator(playlist);
    // A playlist that names no creator counts as the user's own, so its songs can be removed from
    // here.
    r.owner = creator.isEmpty() || creator == userId;
    r.collaborative = playlist_map::isCollaborative(playlist);
    r.count = playlist_map::songCount(playlist);
    r.cover = coverSource(playlist);
    return r;
}

QString PlaylistRow::subtitle() const {
    QString s = countText(count, QStringLiteral("canción"), QStringLiteral("canciones"));
    // The mark is for other people's playlists; the user's own collaborative ones show just the
    // count.
    if (collaborative && !owner) s += QStringLiteral(" · Colaborativa");
    return s;
}

// A flat list: a valid parent is a row, and rows have no children.
int PlaylistRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant PlaylistRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_rows.size())) return {};
    const PlaylistRow& r = m_rows[size_t(index.row())];
    switch (role) {
    // PlaylistRowDelegate paints from row() and cover(), not from these roles, so a change to what
    // is drawn has to be made there too.
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return r.title;
    case SubtitleRole: return r.subtitle();
    case ContainedRole: return r.contained;
    case OwnerRole: return r.owner;
    default: return {};
    }
}

void PlaylistRowsModel::setRows(std::vector<PlaylistRow> rows) {
    // The reset calls must enclose the swap, so that views drop their old indexes before the rows
    // change under them.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void PlaylistRowsModel::setCover(const QString& source, const QImage& image) {
    // Covers are kept by source, not by row, so one download serves all rows that share it. If
    // rows 0 and 3 have the same source, both are announced as changed.
    m_covers.insert(source, image);
    for (int i = 0; i < int(m_rows.size()); ++i)
        if (m_rows[size_t(i)].cover == source) Q_EMIT dataChanged(index(i), index(i));
}

// A cover that has not arrived, or failed to load, gives a null image, as does a row out of range.
QImage PlaylistRowsModel::cover(int row) const {
    return row >= 0 && row < int(m_rows.size()) ? m_covers.value(m_rows[size_t(row)].cover) : QImage();
}

void PlaylistRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cast is unchecked: the view has to use a PlaylistRowsModel directly, since a proxy model
    // in between would make this undefined.
    const auto* model = static_cast<const PlaylistRowsModel*>(index.model());
    const PlaylistRow& row = model->row(index.row());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The gap is part of the cell and is left blank at its right and bottom. At the regular size
    // the cell is 86 high and the painted tile 76.
    const QRectF r = QRectF(option.rect).adjusted(0, 0, -sizing.gap, -sizing.gap);
    const bool hover = option.state & QStyle::State_MouseOver;
    const bool focus = option.state & QStyle::State_HasFocus;
    // Membership decides the colours first; hover and focus change the tint only on rows that lack
    // the song.
    QColor bg = row.contained ? QColor(0xE5, 0x39, 0x35, 0x26) : QColor(255, 255, 255, hover ? 20 : 10);
    QColor border = row.contained ? QColor(0xE5, 0x73, 0x73, 0xB0) : QColor(255, 255, 255, focus ? 90 : 22);
    p->setPen(QPen(border, row.contained ? 1.4 : 1.0));
    p->setBrush(bg);
    // Half a pixel inwards puts a one-pixel outline wholly inside the tile instead of straddling
    // its edge.
    p->drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

    // Cover with its badge.
    const int side = sizing.coverSide;
    // Centred vertically: a tile of 76 with a cover of 56 leaves 10 above and below.
    const QRectF coverRect(r.left() + 10, r.top() + (r.height() - side) / 2, side, side);
    library_parts::drawCover(p, coverRect, model->cover(index.row()), sizing.coverRadius,
                             QStringLiteral("playlist-music"), side / 2, QColor(0x25, 0x28, 0x30));
    // The same condition under which activateRow sends "quitar"; keep the two in step, or the
    // badge promises something other than the tap does.
    const bool removes = row.contained && row.owner;
    const qreal badge = 20;
    const QRectF badgeRect(coverRect.right() - badge + 4, coverRect.bottom() - badge + 4, badge, badge);
    p->setPen(QPen(QColor(0x12, 0x14, 0x18), 2));
    p->setBrush(removes ? QColor(0xE5, 0x39, 0x35) : QColor(0x2E, 0xB8, 0x5C));
    p->drawEllipse(badgeRect);
    // The badge of 20 less 3 on each side leaves 14, the icon size asked for. The device ratio is
    // passed so the icon stays sharp on scaled screens.
    p->drawPixmap(badgeRect.adjusted(3, 3, -3, -3).topLeft(),
                  AppIcons::pixmap(removes ? QStringLiteral("minus") : QStringLiteral("plus"), Qt::white, int(badge - 6),
                                   p->device()->devicePixelRatioF()));

    // Texts and the trailing mark.
    const qreal textLeft = coverRect.right() + 14;
    const qreal trailing = 28;
    // Room for the trailing mark is taken off here, so a long title ends before it.
    const QRectF textRect(textLeft, r.top(), r.right() - textLeft - trailing - 10, r.height());
    library_parts::drawTitleLines(p, textRect.toRect(), row.title, AppFonts::font(sizing.compact ? 14 : 15, row.contained ? 700 : 600),
                                  row.subtitle(), AppFonts::font(12, 400), QColor(255, 255, 255, 150));
    const int markSize = 22;
    const QPointF markAt(r.right() - trailing - 6, r.center().y() - markSize / 2.0);
    p->drawPixmap(markAt, row.contained
                              ? AppIcons::pixmap(QStringLiteral("check-circle"), QColor(0x2E, 0xB8, 0x5C), markSize,
                                                 p->device()->devicePixelRatioF())
                              : AppIcons::pixmap(QStringLiteral("chevron-right"), QColor(255, 255, 255, 70), markSize,
                                                 p->device()->devicePixelRatioF()));
    p->restore();
}

QSize PlaylistRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // Must equal the grid size set in updateGrid, which also supplies cellWidth.
    return {cellWidth, sizing.rowHeight + sizing.gap};
}

// ---- add-to-playlist dialog -------------------------------------------------

AddToPlaylistDialog::AddToPlaylistDialog(SongPtr song, QString userId, std::function<void()> onUpdated, QWidget* parent)
    : SurfacePanel(Shape::Dialog, parent), m_api(VexaService::create()), m_song(std::move(song)),
      m_userId(std::move(userId)), m_onUpdated(std::move(onUpdated)) {
    setObjectName(QStringLiteral("addToPlaylistDialog"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 16, 12);
    col->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->addWidget(library_parts::label(QStringLiteral("Añadir a playlist"), 19, 700, Qt::white), 1);
    auto* close = library_parts::iconButton(QStringLiteral("close"), QStringLiteral("Cerrar"), Qt::white, 20);
    close->setObjectName(QStringLiteral("closeIcon"));
    head->addWidget(close);
    col->addLayout(head);
    auto* hint = library_parts::label(QStringLiteral("Elige una playlist para agregar o quitar esta canción."), 13, 400,
                                      QColor(255, 255, 255, 170));
    hint->setWordWrap(true);
    col->addWidget(hint);
    col->addSpacing(8);

    // Three pages: busy ring, message, grid. The first page added is the one shown, so the dialog
    // opens on the ring until load() picks another.
    m_body = new QStackedWidget;
    auto* loadingPage = new QWidget;
    auto* lp = new QVBoxLayout(loadingPage);
    lp->addStretch();
    lp->addWidget(new BusyRing(32), 0, Qt::AlignHCenter);
    lp->addStretch();
    m_message = library_parts::label(QString(), 14, 500, QColor(255, 255, 255, 190));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setObjectName(QStringLiteral("bodyMessage"));
    m_model = new PlaylistRowsModel(this);
    m_delegate = new PlaylistRowDelegate(this);
    m_view = new QListView;
    m_view->setObjectName(QStringLiteral("playlistGrid"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    m_view->setViewMode(QListView::IconMode);
    m_view->setFlow(QListView::LeftToRight);
    m_view->setWrapping(true);
    m_view->setResizeMode(QListView::Adjust);
    // Icon mode lets items be moved freely by default; Static keeps them in their cells.
    m_view->setMovement(QListView::Static);
    // Holds because the delegate's sizeHint ignores the index, so one measurement does for the
    // whole list.
    m_view->setUniformItemSizes(true);
    m_view->setMouseTracking(true);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    m_view->viewport()->setAutoFillBackground(false);
    m_body->addWidget(loadingPage);
    m_body->addWidget(m_message);
    m_body->addWidget(m_view);
    col->addWidget(m_body, 1);

    auto* foot = new QHBoxLayout;
    foot->addStretch();
    auto* closeText = library_parts::button(QStringLiteral("Cerrar"), ButtonKind::Text, accentOf(this));
    closeText->setObjectName(QStringLiteral("closeButton"));
    foot->addWidget(closeText);
    col->addLayout(foot);

    connect(close, &QPushButton::clicked, this, &AddToPlaylistDialog::closeDialog);
    connect(closeText, &QPushButton::clicked, this, &AddToPlaylistDialog::closeDialog);
    m_view->viewport()->installEventFilter(this);
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex& i) { activateRow(i.row()); });
    connect(m_view, &QListView::activated, this, [this](const QModelIndex& i) { activateRow(i.row()); });
    // A provisional size until the route's placement callback supplies the real one. It needs the
    // view and the delegate, so it comes after both are made.
    applySizing(AddToPlaylistDialogSizing::forWindow(QSize(900, 700)));
    // A QCoro task starts running at once, up to its first wait, so the pages, model and delegate
    // must all exist before this line.
    detach(load());
}

// The delegate keeps its own copy of the sizing, so both copies are set before the grid is worked
// out again.
void AddToPlaylistDialog::applySizing(const AddToPlaylistDialogSizing& sizing) {
    m_sizing = sizing;
    m_delegate->sizing = sizing;
    updateGrid();
}

void AddToPlaylistDialog::updateGrid() {
    // The list keeps room for its scroll bar when it lays out its items.
    const int available = m_view->viewport()->width() - m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_view);
    const int cols = std::max(1, m_sizing.columns);
    // Whole cells that fit side by side (a cell wider than its share wraps).
    const int cell = std::max(120, (available - 1) / cols);
    // With 711 available and two columns the cell is 355 wide; two of them take 710, and the spare
    // pixel keeps the second from wrapping to the next line. The floor of 120 also covers a
    // viewport that has no real width yet.
    m_delegate->cellWidth = cell;
    m_view->setGridSize(QSize(cell, m_sizing.rowHeight + m_sizing.gap));
    m_view->setSpacing(0);
    m_view->doItemsLayout();
}

void AddToPlaylistDialog::resizeEvent(QResizeEvent* event) {
    SurfacePanel::resizeEvent(event);
    updateGrid();
}

bool AddToPlaylistDialog::eventFilter(QObject* watched, QEvent* event) {
    // The cells follow the grid's own width once its layout has placed it.
    if (watched == m_view->viewport() && event->type() == QEvent::Resize) updateGrid();
    // The resize is only observed, not consumed, so the view still handles it itself.
    return SurfacePanel::eventFilter(watched, event);
}

bool AddToPlaylistDialog::isLoading() const { return m_loading; }
bool AddToPlaylistDialog::hasError() const { return m_error; }
// Empty while the ring or the grid is showing, whatever text the message label holds.
QString AddToPlaylistDialog::bodyText() const { return m_body->currentWidget() == m_message ? m_message->text() : QString(); }
int AddToPlaylistDialog::rowCount() const { return m_model->rowCount(); }
const PlaylistRow& AddToPlaylistDialog::row(int i) const { return m_model->row(i); }
QListView* AddToPlaylistDialog::grid() const { return m_view; }

QCoro::Task<void> AddToPlaylistDialog::load() {
    QPointer<AddToPlaylistDialog> self(this);
    // Copies of the service pointer and the user id, so that both last through the waits even if
    // the dialog is closed meanwhile.
    auto api = m_api;
    const QString userId = m_userId;
    // Both lists are asked for at once.
    auto ownTask = api->fetchPlaylistsByUser(userId);
    auto communityTask = api->fetchPlaylistsAleatorias();
    const Json own = co_await std::move(ownTask);
    const Result<Json> community = co_await std::move(communityTask);
    // From the first wait until this check no member may be used: the user can close the dialog
    // while the lists are loading.
    if (!self) co_return;
    m_loading = false;
    // The community result is the one that carries an error; when it does, the message page
    // replaces the grid and no rows are set.
    if (!community) {
        m_error = true;
        m_message->setText(QStringLiteral("Error cargando playlists"));
        m_body->setCurrentWidget(m_message);
        // The signal is sent on this path as well as at the end, so a listener is told of failure
        // and success alike.
        Q_EMIT loadFinished();
        co_return;
    }
    const Json merged = playlist_map::mergeForAdding(own, *community, userId);
    std::vector<PlaylistRow> rows;
    // Each row works out here whether it already contains the song; that answer later decides
    // between adding and removing.
    for (const Json& p : merged) rows.push_back(PlaylistRow::from(p, *m_song, userId));
    m_model->setRows(std::move(rows));
    if (m_model->rowCount() == 0) {
        m_message->setText(QStringLiteral("No tienes playlists para agregar"));
        m_body->setCurrentWidget(m_message);
    } else {
        m_body->setCurrentWidget(m_view);
        // The cells are measured again now that the grid is the visible page, before the covers
        // start to arrive.
        updateGrid();
        loadCovers();
    }
    Q_EMIT loadFinished();
}

void AddToPlaylistDialog::loadCovers() {
    // One request per distinct source; setCover then repaints all the rows that share it. Rows
    // without a source are skipped and keep the fallback picture.
    QSet<QString> seen;
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const QString src = m_model->row(i).cover;
        if (src.isEmpty() || seen.contains(src)) continue;
        seen.insert(src);
        detach(loadCover(src));
    }
}

QCoro::Task<void> AddToPlaylistDialog::loadCover(QString source) {
    QPointer<AddToPlaylistDialog> self(this);
    // Looked up before the wait, because it needs the dialog to reach the registry.
    ArtworkCacheProfile& profile = artworkProfile(this);
    const QImage img = co_await profile.loadImage(source);
    // A failed load is silent: the row just keeps its fallback picture.
    if (!self || img.isNull()) co_return;
    m_model->setCover(source, img);
}

void AddToPlaylistDialog::activateRow(int index) {
    if (index < 0 || index >= m_model->rowCount()) return;
    // A copy on purpose: closeDialog below can take the model away, and the row is still needed
    // for the request.
    const PlaylistRow row = m_model->row(index);
    // Only the creator may remove a song. The dialog stays open here, so another playlist can be
    // chosen.
    if (row.contained && !row.owner) {
        showSnackBar(this, QStringLiteral("Solo el creador puede quitar canciones"));
        return;
    }
    // The host and the controller are looked up while the dialog is still in the widget tree;
    // after closeDialog they could no longer be found from it.
    QPointer<SnackBarHost> host = SnackBarHost::of(this);
    auto controller = ServiceRegistry::of(this).get<PlaylistsController>();
    const QString accion = row.contained ? QStringLiteral("quitar") : QStringLiteral("agregar");
    auto api = m_api;
    auto onUpdated = m_onUpdated;
    const QString userId = m_userId;
    // The dialog goes first; the outcome shows as a snack bar.
    closeDialog();
    // Only locals are handed over, since the members may be gone once the route is removed.
    detach(sendPlaylistChange(api, host, controller, accion, row.playlistId, row.songId, userId, row.title, onUpdated));
}

// With no navigator, or no route left for the dialog, this does nothing.
void AddToPlaylistDialog::closeDialog() {
    if (AppNavigator* nav = AppNavigator::of(this)) {
        if (Route* r = nav->routeOf(this)) nav->removeRoute(r);
    }
}

QCoro::Task<void> showAddToPlaylistDialog(QWidget* context, SongPtr song, QString userId,
                                          std::function<void()> onPlaylistUpdated) {
    // The navigator around the context is preferred, then the root one. Without either, or without
    // a song, nothing opens; load() relies on the song being non-null.
    QPointer<AppNavigator> nav = context ? AppNavigator::of(context) : nullptr;
    if (!nav) nav = rootNavigatorKey();
    if (!nav || !song) co_return;
    auto* dialog = new AddToPlaylistDialog(std::move(song), std::move(userId), std::move(onPlaylistUpdated));
    RouteOptions options;
    options.name = QStringLiteral("add_to_playlist");
    options.barrierDismissible = true;
    // The route keeps the placement callback, which may outlive the dialog, so it holds a guarded
    // pointer.
    QPointer<AddToPlaylistDialog> guard(dialog);
    // Sizes the dialog's contents and its frame from the same area. In an area of 1000 by 1000 the
    // frame is 760 by 680, placed at 120, 160.
    options.placement = [guard](const QSize& area) {
        const auto s = AddToPlaylistDialogSizing::forWindow(area);
        if (guard) guard->applySizing(s);
        const int w = std::min(s.width, area.width());
        const int h = std::min(s.height, area.height());
        return QRect((area.width() - w) / 2, (area.height() - h) / 2, w, h);
    };
    // Resumes when the route ends. Nothing is returned, as the outcome of a tap is reported by
    // snack bar and callback.
    co_await nav->pushForResult(dialog, RouteKind::Dialog, options);
}

// ---- create-playlist dialog -------------------------------------------------

CoverTile::CoverTile(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(112, 112);
    setProperty("ownFocusMark", true);  // its painting rings its own focus
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Portada"));
    setAccessibleName(QStringLiteral("Portada"));
}

void CoverTile::setPath(const QString& path) {
    m_path = path;
    // An empty path clears the tile. A file that Qt cannot decode also gives a null image, and the
    // placeholder is painted.
    m_image = path.isEmpty() ? QImage() : QImage(path);
    update();
}

void CoverTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    if (!m_image.isNull()) {
        p.setClipPath(clip);
        // Fills the square and crops the excess: an image of 400 by 200 becomes 224 by 112, starts
        // at x = -56 and loses 56 at each side to the clip.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height()),
                    m_image);
        // Clipping ends before the outline is drawn, otherwise the outer half of its stroke would
        // be cut away.
        p.setClipping(false);
    } else {
        p.fillPath(clip, QColor(255, 255, 255, underMouse() && isEnabled() ? 26 : 14));
        p.drawPixmap(QPointF(width() / 2.0 - 16, 28),
                     AppIcons::pixmap(QStringLiteral("image-plus"), QColor(255, 255, 255, 200), 32, devicePixelRatioF()));
        p.setPen(QColor(255, 255, 255, 190));
        p.setFont(AppFonts::font(13, 500));
        p.drawText(QRectF(0, 66, width(), 22), Qt::AlignCenter, QStringLiteral("Portada"));
    }
    // The thicker, brighter outline is the focus ring announced by the ownFocusMark property.
    p.setPen(QPen(hasFocus() ? QColor(255, 255, 255, 140) : QColor(255, 255, 255, 40), hasFocus() ? 2 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clip);
}

CreatePlaylistDialog::CreatePlaylistDialog(SongList songs, QString userId, QWidget* parent)
    : SurfacePanel(Shape::Dialog, parent), m_api(VexaService::create()), m_songs(std::move(songs)),
      m_userId(std::move(userId)) {
    setObjectName(QStringLiteral("createPlaylistDialog"));
    const QColor accent = accentOf(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(12);
    col->addWidget(library_parts::label(QStringLiteral("Crear nueva playlist"), 19, 700, Qt::white));

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    m_cover = new CoverTile;
    m_cover->setObjectName(QStringLiteral("coverTile"));
    row->addWidget(m_cover, 0, Qt::AlignTop);
    auto* fields = new QVBoxLayout;
    fields->setSpacing(6);
    fields->addWidget(library_parts::label(QStringLiteral("Nombre de la playlist"), 12, 500, QColor(255, 255, 255, 170)));
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("nameField"));
    m_name->setPlaceholderText(QStringLiteral("Mi playlist"));
    m_name->setMaxLength(kNameMaxLength);
    m_name->setFont(AppFonts::font(14));
    m_name->setStyleSheet(library_parts::fieldStyle());
    fields->addWidget(m_name);
    // The dialog opens ready for typing: the focus it is given goes to the
    // name, not to its frame.
    setFocusProxy(m_name);
    m_nameError = library_parts::label(QString(), 12, 500, QColor(0xFF, 0x8A, 0x80));
    m_nameError->setObjectName(QStringLiteral("nameError"));
    m_nameError->hide();
    fields->addWidget(m_nameError);
    m_public = new SwitchBox(QStringLiteral("Pública"), accent);
    m_public->setObjectName(QStringLiteral("publicSwitch"));
    m_public->setChecked(true);
    m_collaborative = new SwitchBox(QStringLiteral("Colaborativa"), accent);
    m_collaborative->setObjectName(QStringLiteral("collaborativeSwitch"));
    fields->addWidget(m_public);
    fields->addWidget(m_collaborative);
    row->addLayout(fields, 1);
    col->addLayout(row);
    // Counts all the songs handed in, including any whose id cannot be sent; submit() reports the
    // difference afterwards.
    if (!m_songs.isEmpty()) {
        auto* info = library_parts::label(QString::number(m_songs.size()) + QStringLiteral(" canciones se agregarán al crearla"),
                                          13, 400, QColor(255, 255, 255, 170));
        info->setObjectName(QStringLiteral("songsLine"));
        col->addWidget(info);
    }
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    m_cancel = library_parts::button(QStringLiteral("Cancelar"), ButtonKind::Text, accent);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_create = library_parts::button(QStringLiteral("Crear"), ButtonKind::Filled, accent);
    m_create->setObjectName(QStringLiteral("createButton"));
    // Keeps the button from collapsing to the spinner's width when setBusy clears its text.
    m_create->setMinimumWidth(96);
    // A layout inside the button itself centres the spinner where the text was.
    auto* createRow = new QHBoxLayout(m_create);
    createRow->setContentsMargins(0, 0, 0, 0);
    m_spinner = new BusyRing(18);
    m_spinner->hide();
    createRow->addWidget(m_spinner, 0, Qt::AlignCenter);
    actions->addWidget(m_cancel);
    actions->addWidget(m_create);
    col->addLayout(actions);

    connect(m_cancel, &QPushButton::clicked, this, [this] { finish(false); });
    connect(m_create, &QPushButton::clicked, this, [this] { detach(submit()); });
    connect(m_name, &QLineEdit::returnPressed, this, [this] {
        if (!m_busy) detach(submit());
    });
    connect(m_cover, &QAbstractButton::clicked, this, [this] { detach(pickCover()); });
}

QSize CreatePlaylistDialog::sizeHint() const {
    // 520 for the content plus the left and right margins of 24, which makes the 568 used as a
    // fallback in showCreatePlaylistDialog.
    return {520 + 48, SurfacePanel::sizeHint().height()};
}

QString CreatePlaylistDialog::coverPath() const { return m_coverPath; }

void CreatePlaylistDialog::setBusy(bool busy) {
    // The flag does more than grey out buttons: submit, pickCover and finish all return early
    // while it is set, so the dialog cannot be closed through finish during a request. The name
    // and switches stay enabled, but their values were read before the first wait.
    m_busy = busy;
    m_create->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    m_cover->setEnabled(!busy);
    m_create->setText(busy ? QString() : QStringLiteral("Crear"));
    m_spinner->setVisible(busy);
}

QCoro::Task<void> CreatePlaylistDialog::pickCover() {
    if (m_busy) co_return;
    QPointer<CreatePlaylistDialog> self(this);
    // The local shared pointer keeps the picker alive through the wait, which matters when it was
    // made just for this call.
    auto picker = imageFilePickerFor(this);
    const QString path = co_await picker->pickImage(this);
    // An empty path means the user cancelled; a cover chosen earlier stays.
    if (!self || path.isEmpty()) co_return;
    // Checked once, here: the upload sends these bytes, not the path again.
    Result<checked_upload::Picture> picture = checked_upload::fromFile(path);
    // A rejected file also leaves the earlier cover untouched, since the members are set only
    // after this check.
    if (!picture) {
        if (SnackBarHost* host = SnackBarHost::of(this))
            host->show(userErrorMessage(picture.error(), QStringLiteral("No se pudo cargar la imagen. Verifica el archivo.")));
        co_return;
    }
    // Path, checked bytes and preview change together, so the tile shows the choice that submit()
    // will upload.
    m_coverPath = path;
    m_coverPicture = std::move(picture.value());
    m_cover->setPath(path);
}

QCoro::Task<void> CreatePlaylistDialog::submit() {
    // Both the button and the Return key lead here; this stops a second playlist from being
    // created while the first is under way.
    if (m_busy) co_return;
    // A name made of blanks becomes empty and is refused before anything is sent.
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        m_nameError->setText(QStringLiteral("Ingrese un nombre"));
        m_nameError->show();
        co_return;
    }
    m_nameError->hide();
    QPointer<CreatePlaylistDialog> self(this);
    setBusy(true);
    VexaService::NewPlaylist input;
    int sendable = 0;
    for (const SongPtr& s : m_songs) {
        bool ok = false;
        // A null song leaves ok false and is skipped like an unreadable id. Ids "12", "abc" and "
        // 7 " send 12 and 7.
        const qint64 id = s ? s->id.trimmed().toLongLong(&ok) : 0;
        // Only whole-number ids can be sent; the others are left out and
        // counted in the message.
        if (ok) {
            input.cancionesIds.push_back(id);
            ++sendable;
        }
    }
    input.colaborativa = m_collaborative->isChecked();
    input.descripcion = QString();
    input.publica = m_public->isChecked();
    input.titulo = name;
    input.userId = m_userId;
    auto api = m_api;
    const QString userId = m_userId;
    // Copied, together with the service and user id, so the upload can go on even if the dialog is
    // destroyed after the playlist was created.
    const std::optional<checked_upload::Picture> coverPicture = m_coverPicture;
    const int given = int(m_songs.size());
    auto controller = ServiceRegistry::of(this).get<PlaylistsController>();
    QPointer<SnackBarHost> host = SnackBarHost::of(this);
    auto createTask = api->crearPlaylistPropiaDesdeExplorarDetallada(input);
    const Result<std::optional<Json>> created = co_await std::move(createTask);
    // A failed call and a successful one that returned no playlist both become nullopt and get the
    // same error message.
    std::optional<Json> playlist = created ? *created : std::nullopt;
    bool coverFailed = false;
    // The cover has to come second, because the upload needs the id the server gave the new
    // playlist.
    if (playlist && coverPicture) {
        const Json* idValue = json::present(*playlist, "id");
        const std::optional<qint64> id = idValue ? json::toInt(*idValue) : std::nullopt;
        if (id) {
            auto uploadTask = uploadCheckedPlaylistCover(api, coverPicture->bytes, coverPicture->fileName, QString::number(*id), userId);
            const std::optional<QString> url = co_await std::move(uploadTask);
            // No address back means the upload failed; the playlist is kept and the user is told
            // it has no cover.
            coverFailed = !url;
        }
    }
    // Comes before the check on the dialog, because the playlist exists by now and the other views
    // must hear of it even if the dialog is gone.
    if (playlist) notifyPlaylistsChanged(controller);
    if (!self) co_return;
    // Must precede finish(true) below, which returns without closing while m_busy is set.
    setBusy(false);
    if (!playlist) {
        showSnackBar(this, QStringLiteral("Error al crear la playlist"));
        // The dialog stays open with its name, switches and cover, so the user can try again.
        co_return;
    }
    if (host) {
        if (coverFailed)
            host->show(QStringLiteral("La playlist se creó sin portada: no se pudo subir la imagen"));
        // With three songs of which one has an unusable id, this reads: 2 de 3 canciones agregadas
        // a la playlist.
        if (sendable < given)
            host->show(QString::number(sendable) + QStringLiteral(" de ") + QString::number(given) +
                       QStringLiteral(" canciones agregadas a la playlist"));
    }
    finish(true);
}

void CreatePlaylistDialog::finish(bool created) {
    if (m_busy) return;
    if (AppNavigator* nav = AppNavigator::of(this)) {
        // The flag travels with the route and becomes the result that showCreatePlaylistDialog is
        // waiting for.
        if (Route* r = nav->routeOf(this)) nav->removeRoute(r, created);
    }
}

QCoro::Task<bool> showCreatePlaylistDialog(QWidget* context, SongList songs, QString userId) {
    QPointer<AppNavigator> nav = context ? AppNavigator::of(context) : nullptr;
    if (!nav) nav = rootNavigatorKey();
    // With no navigator the answer is false, the same as for a cancelled dialog.
    if (!nav) co_return false;
    auto* dialog = new CreatePlaylistDialog(std::move(songs), std::move(userId));
    RouteOptions options;
    options.name = QStringLiteral("create_playlist");
    options.barrierDismissible = false;
    QPointer<CreatePlaylistDialog> guard(dialog);
    options.placement = [guard](const QSize& area) {
        // The dialog is asked for its hint on each placement; the fixed size serves only when it
        // no longer exists.
        const QSize hint = guard ? guard->sizeHint() : QSize(568, 300);
        const int w = std::min(hint.width(), area.width() - 16);
        // On a narrow area the width shrinks and wrapped content may need more height: an area 400
        // wide gives 384, and the height is worked out for that width.
        const int hh = guard && guard->hasHeightForWidth() ? guard->heightForWidth(w) : hint.height();
        const int h = std::min(hh, area.height() - 16);
        return QRect((area.width() - w) / 2, (area.height() - h) / 2, w, h);
    };
    const QVariant result = co_await nav->pushForResult(dialog, RouteKind::Dialog, options);
    // A route that ended without a value gives an invalid QVariant, which counts as not created.
    co_return result.isValid() && result.toBool();
}
