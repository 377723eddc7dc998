/*
 * Shows two bottom sheets for a song: one sends a report with a chosen reason, the other lists
 * versions and puts them in the play queue. Each show function finds a navigator, pushes its sheet
 * with a placement callback and awaits the route; a sheet closes itself by removing the route it
 * sits in. Work that waits holds a QPointer to its sheet and checks it afterwards, as the user may
 * have closed it meanwhile. In the versions sheet a delegate paints the model's rows and hit-tests
 * two painted buttons, which the sheet turns into queue calls.
 */
#include "widgets/song_sheets.h"

#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "services/artwork_cache.h"
#include "servicios/settings_notifier.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/snack_bar_host.h"
#include "widgets/song_sheets_p.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

using library_parts::ButtonKind;

namespace {
const QColor kReportRed(0xD3, 0x2F, 0x2F);
const QColor kSentGreen(0x2E, 0x7D, 0x32);
const QColor kFailedRed(0x7F, 0x1D, 0x1D);
constexpr int kSheetMaxWidth = 720;
constexpr int kSnackMs = 4000;

// Sits at the bottom of the area, centred and at most 720 wide. An area of 1000 x 800 with a share
// of 0.5 gives a rectangle 720 x 400 at left 140, top 400.
QRect sheetRect(const QSize& area, double heightShare) {
    const int w = std::min(area.width(), kSheetMaxWidth);
    const int h = int(area.height() * heightShare);
    return QRect((area.width() - w) / 2, area.height() - h, w, h);
}

// Falls back to the root navigator when there is no context or the context sits in no navigator.
// Both show functions still check the result for null.
AppNavigator* navigatorFor(QWidget* context) {
    AppNavigator* nav = context ? AppNavigator::of(context) : nullptr;
    return nav ? nav : rootNavigatorKey();
}

// Finds the route through the widget it holds, not by its place in the stack, and does nothing
// when either lookup fails.
void closeRouteOf(QWidget* w) {
    if (AppNavigator* nav = AppNavigator::of(w))
        if (Route* r = nav->routeOf(w)) nav->removeRoute(r);
}

// Prefers the list of artists, joined as "A, B", then the single artist text, then a generic word,
// so the header line never ends in a bare separator.
QString artistsOf(const Song& song) {
    if (song.artist_es && !song.artist_es->isEmpty()) return song.artist_es->join(QStringLiteral(", "));
    if (song.artist && !song.artist->isEmpty()) return *song.artist;
    return QStringLiteral("Artista");
}
}  // namespace

// ---- report sheet -------------------------------------------------------------

const QStringList& ReportSongSheet::reasons() {
    // An entry's position serves as the id of its radio button, and its text is what send passes
    // to the API. Rewording an entry therefore changes the reports as well as the label.
    static const QStringList list = {
        QStringLiteral("Letra incorrecta o mal escrita"),     QStringLiteral("Canción no reproduce / error de audio"),
        QStringLiteral("Canción duplicada o mal etiquetada"), QStringLiteral("Contenido ofensivo o inapropiado"),
        QStringLiteral("No me interesa esta canción"),        QStringLiteral("Otro motivo (especificar abajo)"),
    };
    return list;
}

// The song must not be null, because its artist and title are read right here; showReportDialog
// checks that before it builds the sheet.
ReportSongSheet::ReportSongSheet(SongPtr song, QWidget* parent)
    : SurfacePanel(Shape::Sheet, parent), m_api(VexaService::create()), m_song(std::move(song)) {
    setObjectName(QStringLiteral("reportSongSheet"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 10, 24, 20);
    col->setSpacing(8);
    col->addWidget(library_parts::dragHandle(), 0, Qt::AlignHCenter);
    col->addSpacing(6);
    col->addWidget(library_parts::label(QStringLiteral("Reportar canción"), 20, 700, Qt::white));
    const QString artist = m_song->artist && !m_song->artist->isEmpty() ? *m_song->artist
                                                                        : QStringLiteral("Artista desconocido");
    auto* line = library_parts::label(QStringLiteral("\"") + m_song->title + QStringLiteral("\" • ") + artist, 14, 400,
                                      QColor(255, 255, 255, 170));
    line->setObjectName(QStringLiteral("songLine"));
    line->setWordWrap(true);
    col->addWidget(line);
    col->addSpacing(6);
    m_group = new QButtonGroup(this);
    const QString radioStyle = QStringLiteral(
        "QRadioButton{color:white;spacing:12px;padding:6px 2px;}"
        "QRadioButton::indicator{width:18px;height:18px;border-radius:10px;border:2px solid rgba(255,255,255,0.55);}"
        "QRadioButton::indicator:checked{background:%1;border:2px solid %1;}"
        "QRadioButton:focus{background:rgba(255,255,255,0.06);border-radius:8px;}").arg(kReportRed.name());
    for (int i = 0; i < reasons().size(); ++i) {
        auto* radio = new QRadioButton(reasons()[i]);
        radio->setFont(AppFonts::font(14));
        radio->setStyleSheet(radioStyle);
        m_group->addButton(radio, i);
        col->addWidget(radio);
    }
    m_details = new QPlainTextEdit;
    m_details->setObjectName(QStringLiteral("detailsField"));
    m_details->setPlaceholderText(QStringLiteral("Detalles adicionales (opcional)"));
    m_details->setFont(AppFonts::font(14));
    m_details->setStyleSheet(library_parts::fieldStyle());
    // Tab moves on to the buttons and types no tab character, so the form can be worked from the
    // keyboard.
    m_details->setTabChangesFocus(true);
    // Three lines of text plus 26 px: a line spacing of 17 gives a field 77 px high.
    m_details->setFixedHeight(QFontMetrics(m_details->font()).lineSpacing() * 3 + 26);
    library_parts::limitLength(m_details, kDetailsMaxLength);
    col->addSpacing(4);
    col->addWidget(m_details);
    col->addSpacing(8);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    m_cancel = library_parts::button(QStringLiteral("Cancelar"), ButtonKind::Outlined, Qt::white);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_send = library_parts::button(QStringLiteral("Enviar reporte"), ButtonKind::Filled, kReportRed);
    m_send->setObjectName(QStringLiteral("sendButton"));
    actions->addWidget(m_cancel, 1);
    actions->addWidget(m_send, 1);
    col->addLayout(actions);
    col->addStretch(1);

    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { selectReason(id); });
    connect(m_cancel, &QPushButton::clicked, this, &ReportSongSheet::close);
    connect(m_send, &QPushButton::clicked, this, [this] { detach(send()); });
    // No reason is chosen yet, so this first call leaves the send button disabled.
    updateSend();
}

// An index outside the list is ignored and the earlier choice stays.
void ReportSongSheet::selectReason(int index) {
    if (index < 0 || index >= reasons().size()) return;
    m_reason = reasons()[index];
    // Ticks the radio button when the choice comes from code and not from a click. setChecked does
    // not emit idClicked, so this does not lead back into selectReason.
    if (auto* b = m_group->button(index); b && !b->isChecked()) b->setChecked(true);
    updateSend();
}

void ReportSongSheet::updateSend() {
    // A report needs a reason, and one press sends one report.
    m_send->setEnabled(!m_reason.isEmpty() && !m_sending);
}

void ReportSongSheet::close() { closeRouteOf(this); }

QCoro::Task<void> ReportSongSheet::send() {
    // The same two conditions that enable the button, so a second call made while the first is
    // waiting ends at once.
    if (m_reason.isEmpty() || m_sending) co_return;
    QPointer<ReportSongSheet> self(this);
    m_sending = true;
    updateSend();
    // What the request needs is copied into the coroutine's frame before the first wait, because
    // the sheet and its members may be gone afterwards. A report on its way thus goes on when the
    // user closes the sheet, and text edited meanwhile is not part of it. The snack bar host is
    // looked up now too, as that takes a living widget; it can then show the outcome without the
    // sheet.
    auto api = m_api;
    const QString reason = m_reason;
    const QString details = m_details->toPlainText().trimmed();
    const QString songId = m_song->id;
    QPointer<SnackBarHost> host = SnackBarHost::of(this);
    const QString userId = co_await api->getSavedSelectedUser();
    auto reportTask = api->reportSong(details, reason, songId, userId);
    const bool ok = co_await std::move(reportTask);
    if (ok) {
        if (self) close();
        if (host) host->show(QStringLiteral("Reporte enviado. ¡Gracias por ayudarnos!"), kSnackMs, kSentGreen);
    } else if (host) {
        // The sheet stays with what was typed, so the user can try again.
        host->show(QStringLiteral("No pudimos enviar el reporte. Intenta más tarde."), kSnackMs, kFailedRed);
    }
    // close() above, or the user during the wait, may have deleted the sheet, so self is tested
    // again before any member is touched.
    if (!self) co_return;
    m_sending = false;
    updateSend();
    Q_EMIT sendFinished(ok);
}

// Ends when the sheet's route does. Without a navigator or a song it returns at once and shows
// nothing.
QCoro::Task<void> showReportDialog(QWidget* context, SongPtr song) {
    QPointer<AppNavigator> nav = navigatorFor(context);
    if (!nav || !song) co_return;
    RouteOptions options;
    options.name = QStringLiteral("report_song");
    // As tall as the room below the window's title bar: the bar (and its
    // close and mode buttons) stays in reach while the sheet is open.
    options.placement = [inset = nav->pageTopInset()](const QSize& area) {
        QRect r = sheetRect(area, 1.0);
        // setTop moves only the upper edge, so the sheet gets shorter and keeps its bottom. With
        // an area 900 high and an inset of 40 it covers the lower 860; an inset larger than the
        // area is cut to the area's height. The inset is read once, when the sheet is opened.
        r.setTop(std::max(r.top(), std::min(inset, area.height())));
        return r;
    };
    co_await nav->pushForResult(new ReportSongSheet(std::move(song)), RouteKind::BottomSheet, options);
}

// ---- other versions ------------------------------------------------------------

int VersionsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_songs.size()); }

// Only the title goes out through the roles, for display and for screen readers. The delegate
// reads the remaining fields straight from the model.
QVariant VersionsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_songs.size()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return m_songs[index.row()]->title;
    return {};
}

// The reset tells views to drop what they hold about the old rows before the list is swapped.
// Covers survive it, because they are kept by source and not by row.
void VersionsModel::setSongs(SongList songs, QString currentId) {
    beginResetModel();
    m_songs = std::move(songs);
    m_currentId = std::move(currentId);
    endResetModel();
}

// The row is not checked here, nor in subtitle and cover, so callers must pass a valid one. The
// list must hold no null songs either; SongAlternativesSheet::wait removes them before it calls
// setSongs.
bool VersionsModel::isCurrent(int row) const { return m_songs[row]->id == m_currentId; }

// Joins only the parts that exist, so no stray dots appear: album and year give "Album · 1999",
// and a song with neither gives an empty line unless its id is the one passed to setSongs.
QString VersionsModel::subtitle(int row) const {
    const Song& s = *m_songs[row];
    QStringList parts;
    if (s.album && !s.album->trimmed().isEmpty()) parts << s.album->trimmed();
    if (s.year) parts << QString::number(*s.year);
    if (isCurrent(row)) parts << QStringLiteral("Sonando ahora");
    return parts.join(QStringLiteral(" · "));
}

// Several rows can share one artwork source, so each row whose thumb matches is told to repaint.
void VersionsModel::setCover(const QString& source, const QImage& image) {
    m_covers.insert(source, image);
    for (int i = 0; i < m_songs.size(); ++i)
        if (m_songs[i]->thumb.value_or(QString()) == source) Q_EMIT dataChanged(index(i), index(i));
}

// A cover that has not been loaded comes back as a null QImage; paint passes it on together with
// the name of a placeholder icon.
QImage VersionsModel::cover(int row) const { return m_covers.value(m_songs[row]->thumb.value_or(QString())); }

// Painting, clicks and tooltips all take their geometry from here, so a button is hit exactly
// where it is drawn. In a row from x 0 to 399 the queue button covers 352..391 and the play-next
// button 308..347: each is 40 wide, with 4 px between them and 8 px left at the edge.
QRect VersionDelegate::buttonRect(const QRect& row, Button button) {
    const int side = 40;
    const int right = row.right() - 8 - (button == PlayNext ? side + 4 : 0);
    return QRect(right - side + 1, row.center().y() - side / 2, side, side);
}

void VersionDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cast is unchecked, so the view must use a VersionsModel directly; a proxy model in
    // between would make it invalid.
    const auto* model = static_cast<const VersionsModel*>(index.model());
    const int row = index.row();
    const Song& s = *model->songs()[row];
    const QRect r = option.rect;
    // The view paints its rows with one painter, so changes made here are undone by the restore at
    // the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver) p->fillRect(r, QColor(255, 255, 255, 10));
    // A hairline above each row but the first separates rows without a line at the top of the
    // list.
    if (row > 0) p->fillRect(QRect(r.left() + 16, r.top(), r.width() - 32, 1), QColor(255, 255, 255, 22));
    const QRectF cover(r.left() + 16, r.center().y() - 24, 48, 48);
    library_parts::drawCover(p, cover, model->cover(row), 8, QStringLiteral("music-note"), 24, QColor(0x26, 0x29, 0x31));
    const int textLeft = int(cover.right()) + 14;
    // The text stops 8 px short of the left button, so a long title cannot run beneath it.
    const int textRight = buttonRect(r, PlayNext).left() - 8;
    library_parts::drawTitleLines(p, QRect(textLeft, r.top(), textRight - textLeft, r.height()), s.title,
                                  AppFonts::font(15, 600), model->subtitle(row),
                                  AppFonts::font(12, model->isCurrent(row) ? 600 : 400),
                                  model->isCurrent(row) ? QColor(0x82, 0xB1, 0xFF) : QColor(255, 255, 255, 130));
    for (Button b : {PlayNext, AddToQueue}) {
        const QRect br = buttonRect(r, b);
        // The icon is 24 px inside a 40 px button, hence the offset of 12 from the centre. It is
        // requested at the device's pixel ratio to stay sharp on dense screens.
        p->drawPixmap(br.center().x() - 12, br.center().y() - 12,
                      AppIcons::pixmap(b == PlayNext ? QStringLiteral("playlist-play") : QStringLiteral("playlist-plus"),
                                       QColor(255, 255, 255, 210), 24, p->device()->devicePixelRatioF()));
    }
    p->restore();
}

QSize VersionDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {300, 68}; }

// The buttons are only painted, so a click is found by comparing the release point with their
// rectangles. A hit returns true to mark the event as handled; other events and places return
// false and are left to the view.
bool VersionDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* e = static_cast<QMouseEvent*>(event);
    if (e->button() != Qt::LeftButton) return false;
    for (Button b : {PlayNext, AddToQueue}) {
        if (buttonRect(option.rect, b).contains(e->position().toPoint())) {
            Q_EMIT buttonClicked(index.row(), b);
            return true;
        }
    }
    return false;
}

// Gives the painted buttons their own tooltips, as they are no widgets that could carry one.
// Elsewhere in the row the base class decides.
bool VersionDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
    for (Button b : {PlayNext, AddToQueue}) {
        if (buttonRect(option.rect, b).contains(event->pos())) {
            QToolTip::showText(event->globalPos(),
                               b == PlayNext ? QStringLiteral("Reproducir enseguida") : QStringLiteral("Añadir a la cola"),
                               view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// Takes the versions as a task, so the sheet can open with a busy ring before the list is there.
// The song must not be null, as its title goes into the header; showSongAlternatives sees to that.
SongAlternativesSheet::SongAlternativesSheet(SongPtr song, QCoro::Task<SongList> versions, QWidget* parent)
    : SurfacePanel(Shape::Sheet, parent), m_song(std::move(song)) {
    setObjectName(QStringLiteral("songAlternativesSheet"));
    setColor(QColor(0x12, 0x14, 0x19));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 10, 0, 12);
    col->setSpacing(8);
    col->addWidget(library_parts::dragHandle(), 0, Qt::AlignHCenter);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(20, 6, 12, 0);
    head->setSpacing(12);
    auto* icon = new QLabel;
    icon->setPixmap(AppIcons::pixmap(QStringLiteral("music-box-multiple"), AppTheme::of(this).primary, 28, devicePixelRatioF()));
    head->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(library_parts::label(QStringLiteral("Otras versiones"), 19, 700, Qt::white));
    m_header = library_parts::label(m_song->title + QStringLiteral(" · ") + artistsOf(*m_song), 13, 400,
                                    QColor(255, 255, 255, 160));
    m_header->setObjectName(QStringLiteral("headerLine"));
    titles->addWidget(m_header);
    head->addLayout(titles, 1);
    auto* close = library_parts::iconButton(QStringLiteral("close"), QStringLiteral("Cerrar"), Qt::white, 22);
    close->setObjectName(QStringLiteral("closeButton"));
    head->addWidget(close, 0, Qt::AlignTop);
    col->addLayout(head);
    m_addAll = library_parts::button(QStringLiteral("Añadir todas a la cola"), ButtonKind::Filled, AppTheme::of(this).primary);
    m_addAll->setObjectName(QStringLiteral("addAllButton"));
    m_addAll->setIcon(AppIcons::icon(QStringLiteral("playlist-plus"), Qt::white, 20));
    // Stays hidden until wait has found at least one version to add.
    m_addAll->hide();
    auto* addAllRow = new QHBoxLayout;
    addAllRow->setContentsMargins(20, 4, 20, 4);
    addAllRow->addWidget(m_addAll);
    col->addLayout(addAllRow);

    m_body = new QStackedWidget;
    auto* loading = new QWidget;
    auto* lc = new QVBoxLayout(loading);
    lc->addStretch();
    lc->addWidget(new BusyRing(32), 0, Qt::AlignHCenter);
    lc->addStretch();
    m_empty = library_parts::label(QString(), 14, 400, QColor(255, 255, 255, 170));
    m_empty->setObjectName(QStringLiteral("emptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(24, 0, 24, 0);
    m_model = new VersionsModel(this);
    // setItemDelegate and setModel do not hand ownership to the view, so the delegate, like the
    // model above, is parented to the sheet.
    auto* delegate = new VersionDelegate(this);
    m_view = new QListView;
    m_view->setObjectName(QStringLiteral("versionsList"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(delegate);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setMouseTracking(true);
    // sizeHint is the same for each row, so the view need not measure them one by one.
    m_view->setUniformItemSizes(true);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    // QStackedWidget shows the first page added to it, so the busy ring has to come first; wait
    // later switches to one of the other two.
    m_body->addWidget(loading);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_view);
    col->addWidget(m_body, 1);

    connect(close, &QPushButton::clicked, this, [this] { closeRouteOf(this); });
    connect(m_addAll, &QPushButton::clicked, this, [this] { detach(queueAll()); });
    connect(delegate, &VersionDelegate::buttonClicked, this, [this](int row, int button) {
        if (button == VersionDelegate::PlayNext) detach(playNextAt(row));
        else detach(queueAt(row));
    });
    // Started last, because a QCoro task runs at once up to its first real wait. If the versions
    // are already there, wait goes straight on to the model, the pages and the button, which must
    // all exist by then.
    detach(wait(std::move(versions)));
}

const SongList& SongAlternativesSheet::versions() const { return m_model->songs(); }
// Gives text only while the empty page is showing, so it stays empty during loading and when there
// are versions.
QString SongAlternativesSheet::emptyText() const { return m_body->currentWidget() == m_empty ? m_empty->text() : QString(); }
QString SongAlternativesSheet::headerLine() const { return m_header->text(); }

QCoro::Task<void> SongAlternativesSheet::wait(QCoro::Task<SongList> versions) {
    QPointer<SongAlternativesSheet> self(this);
    SongList list = co_await std::move(versions);
    if (!self) co_return;
    // Null entries go before the model sees the list, because the model and the delegate
    // dereference each row unchecked.
    list.removeAll(nullptr);
    m_arrived = true;
    m_model->setSongs(list, m_song->id);
    if (list.isEmpty()) {
        m_empty->setText(QStringLiteral("No encontramos otra edición de esta canción con el mismo artista."));
        m_body->setCurrentWidget(m_empty);
    } else {
        m_addAll->show();
        m_body->setCurrentWidget(m_view);
        // Each artwork source is requested once, however many versions share it. Thumbs a, a and b
        // start two loads, and setCover then repaints both rows that use a.
        QSet<QString> seen;
        for (const SongPtr& s : list)
            if (s->thumb && !s->thumb->isEmpty() && !seen.contains(*s->thumb)) {
                seen.insert(*s->thumb);
                detach(loadCover(*s->thumb));
            }
    }
    Q_EMIT versionsArrived();
}

// The source is taken by value: the string passed in belongs to a list that ends with wait, while
// the load may still be running.
QCoro::Task<void> SongAlternativesSheet::loadCover(QString source) {
    QPointer<SongAlternativesSheet> self(this);
    auto settings = ServiceRegistry::of(this).get<SettingsNotifier>();
    // Without a settings service the balanced profile is used. The reference is held across the
    // wait below, so the profile has to outlive the load even when the sheet does not.
    ArtworkCacheProfile& profile =
        ArtworkCacheManager::fromPreference(settings ? settings->cacheAggressiveness : CacheAggressiveness::balanced);
    const QImage img = co_await profile.loadImage(source);
    // A failed load gives a null image, which is not stored, so the row keeps its placeholder.
    if (self && !img.isNull()) m_model->setCover(source, img);
}

QCoro::Task<void> SongAlternativesSheet::playNextAt(int row) {
    if (row < 0 || row >= m_model->rowCount()) co_return;
    QPointer<SongAlternativesSheet> self(this);
    // The pointer is copied before the wait, which keeps the song alive even if the sheet and its
    // model are deleted while the player works.
    const SongPtr version = m_model->songs()[row];
    co_await PlaybackController::instance().playNext(version);
    if (!self) co_return;
    showSnackBar(this, QStringLiteral("Se reproducirá enseguida"));
    Q_EMIT actionFinished();
}

QCoro::Task<void> SongAlternativesSheet::queueAt(int row) {
    if (row < 0 || row >= m_model->rowCount()) co_return;
    QPointer<SongAlternativesSheet> self(this);
    const SongPtr version = m_model->songs()[row];
    co_await PlaybackController::instance().addToQueue(version);
    if (!self) co_return;
    // The album is named first, as versions of one song may share a title; the title steps in when
    // the album is missing or empty.
    const QString name = version->album && !version->album->isEmpty() ? *version->album : version->title;
    showSnackBar(this, name + QStringLiteral(" añadida a la cola"));
    Q_EMIT actionFinished();
}

QCoro::Task<void> SongAlternativesSheet::queueAll() {
    QPointer<SongAlternativesSheet> self(this);
    // The loop walks a copy and touches no member of the sheet, so after the sheet is closed the
    // remaining versions are still added and only the message is dropped.
    const SongList all = m_model->songs();
    // Disabled for as long as the loop runs, so a second press cannot add the whole list twice.
    m_addAll->setEnabled(false);
    // Waits for each addition before starting the next, so the requests reach the player in the
    // order of the list.
    for (const SongPtr& v : all) co_await PlaybackController::instance().addToQueue(v);
    if (!self) co_return;
    m_addAll->setEnabled(true);
    showSnackBar(this, QString::number(all.size()) + QStringLiteral(" versiones añadidas a la cola"));
    Q_EMIT actionFinished();
}

QCoro::Task<void> showSongAlternatives(QWidget* context, SongPtr song) {
    QPointer<AppNavigator> nav = navigatorFor(context);
    if (!nav || !song) co_return;
    // Stays in this coroutine's frame until the route ends, so it is still held while the open
    // sheet waits for the list.
    auto api = VexaService::create();
    // The list is asked for before the sheet opens.
    auto versions = api->getSongAlternatives(song->id);
    RouteOptions options;
    options.name = QStringLiteral("song_alternatives");
    // Takes 78% of the height, which leaves the page behind visible above the sheet. The share is
    // applied to whatever area the navigator passes in.
    options.placement = [](const QSize& area) { return sheetRect(area, 0.78); };
    co_await nav->pushForResult(new SongAlternativesSheet(song, std::move(versions)), RouteKind::BottomSheet, options);
}
