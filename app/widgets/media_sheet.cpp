/*
 * Builds a bottom sheet that lists songs, plays them and can be dragged to another height or
 * closed. Content arrives through apply(), either straight from the options or by way of reload(),
 * which awaits the caller's loader and shows the loading, failed or list page meanwhile.
 * m_generation ties an answer to the newest reload(), and m_content is the list that row presses
 * and the two play buttons work from. The height lives in m_fraction: panelRect() turns it into a
 * rectangle that both the layout and the mouse handlers use. Closing is only requested by signal;
 * showMediaSheet() connects that signal to the removal of the route.
 */
#include "widgets/media_sheet.h"
#include "utils/count_text.h"

#include "core/navigator.h"
#include "platform/detach.h"
#include "servicios/vexa_services.h"
#include "services/favorites_service.h"
#include "theme/app_icons.h"
#include "widgets/library_parts.h"
#include "widgets/song_context_menu.h"
#include "widgets/song_list_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

const QString MediaSheet::kLoadFailed = QStringLiteral("No se pudieron cargar las canciones de esta lista.");

namespace {
QColor white(int alpha) { return QColor(255, 255, 255, alpha); }
}  // namespace

// Builds all the widgets first and only then applies or loads content, because apply() and
// reload() touch the title, the buttons, the model and the stack. m_fraction is initialised from
// m_options, so it has to stay declared after it in the class.
MediaSheet::MediaSheet(MediaSheetOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_fraction(m_options.openFraction) {
    setAttribute(Qt::WA_NoSystemBackground);
    // A QColor that was never set is invalid. The fallback has to be in place before the buttons,
    // the busy ring and the row delegate take the accent.
    if (!m_options.accent.isValid()) m_options.accent = QColor::fromRgb(0xFF585D);
    // With this default in place, playAll() can call the shuffle function without testing it.
    if (!m_options.shuffle) m_options.shuffle = [](const SongList& s) { return VexaService::shuffleQueue(s); };

    auto* panel = new SurfacePanel(SurfacePanel::Shape::Sheet, this);
    panel->setColor(QColor::fromRgb(0x12, 0x14, 0x1C));
    m_panel = panel;
    auto* col = new QVBoxLayout(m_panel);
    col->setContentsMargins(18, 8, 18, 0);
    col->setSpacing(8);
    m_handle = new QWidget(m_panel);
    m_handle->setFixedHeight(22);
    m_handle->setCursor(Qt::SizeVerCursor);
    // Mouse events skip the handle, so a drag is recognised by position in mousePressEvent() and
    // not by a widget of its own.
    m_handle->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* handleRow = new QHBoxLayout(m_handle);
    handleRow->setContentsMargins(0, 0, 0, 0);
    handleRow->addStretch();
    handleRow->addWidget(library_parts::dragHandle(m_handle));
    handleRow->addStretch();
    col->addWidget(m_handle);
    m_title = library_parts::label(QString(), 22, 800, Qt::white, m_panel);
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignHCenter);
    col->addWidget(m_title);
    m_count = library_parts::label(QString(), 13, 500, white(150), m_panel);
    m_count->setAlignment(Qt::AlignHCenter);
    col->addWidget(m_count);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch();
    m_play = library_parts::button(QStringLiteral("Reproducir"), library_parts::ButtonKind::Filled, m_options.accent, m_panel);
    m_play->setIcon(AppIcons::icon(QStringLiteral("play"), Qt::white, 18));
    m_shuffle = library_parts::button(QStringLiteral("Aleatorio"), library_parts::ButtonKind::Outlined, m_options.accent, m_panel);
    m_shuffle->setIcon(AppIcons::icon(QStringLiteral("shuffle"), Qt::white, 18));
    buttons->addWidget(m_play);
    buttons->addWidget(m_shuffle);
    buttons->addStretch();
    col->addLayout(buttons);
    connect(m_play, &QPushButton::clicked, this, [this] { playAll(false); });
    connect(m_shuffle, &QPushButton::clicked, this, [this] { playAll(true); });

    // The loading page has to be added first: reload() selects it as index 0, while the other two
    // pages are selected by pointer.
    m_body = new QStackedWidget(m_panel);
    auto* loading = new QWidget(m_body);
    auto* lc = new QVBoxLayout(loading);
    m_busy = new BusyRing(32, loading);
    m_busy->setColor(m_options.accent);
    lc->addStretch();
    lc->addWidget(m_busy, 0, Qt::AlignHCenter);
    lc->addStretch();
    m_body->addWidget(loading);

    m_failedView = new QWidget(m_body);
    auto* fc = new QVBoxLayout(m_failedView);
    fc->addStretch();
    auto* icon = new QLabel(m_failedView);
    icon->setPixmap(AppIcons::pixmap(QStringLiteral("alert-circle"), white(170), 40, devicePixelRatioF()));
    fc->addWidget(icon, 0, Qt::AlignHCenter);
    auto* msg = library_parts::label(kLoadFailed, 14, 600, white(210), m_failedView);
    msg->setAlignment(Qt::AlignHCenter);
    msg->setWordWrap(true);
    fc->addWidget(msg);
    m_retry = library_parts::button(QStringLiteral("Reintentar"), library_parts::ButtonKind::Filled, m_options.accent,
                                    m_failedView);
    m_retry->setIcon(AppIcons::icon(QStringLiteral("refresh"), Qt::white, 18));
    fc->addWidget(m_retry, 0, Qt::AlignHCenter);
    fc->addStretch();
    m_body->addWidget(m_failedView);
    connect(m_retry, &QPushButton::clicked, this, [this] { detach(reload()); });

    m_model = new SongListModel(this);
    m_list = new QListView(m_body);
    m_list->setModel(m_model);
    // The view may measure one row and use that size for the whole list, so the delegate must give
    // every row the same height.
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; padding-bottom: 16px; }"
                                         "QScrollBar:vertical { background: transparent; width: 8px; }"
                                         "QScrollBar::handle:vertical { background: rgba(255,255,255,40); "
                                         "border-radius: 4px; min-height: 30px; }"
                                         "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"));
    auto* delegate = new SongRowDelegate(m_list, m_options.accent);
    m_list->setItemDelegate(delegate);
    connect(delegate, &SongRowDelegate::rowActivated, this, [this](const QModelIndex& i) { playAt(i.row()); });
    QPointer<MediaSheet> self(this);
    connect(delegate, &SongRowDelegate::menuClicked, this, [self](const QModelIndex& i, QPoint global) {
        if (!self) return;
        SongPtr s = self->m_model->songAt(i);
        // The lambda captures nothing and takes its values as parameters, because parameters are
        // copied into the coroutine's frame. Captures would live in the temporary lambda, which is
        // gone once this statement ends while the coroutine may still be waiting.
        if (s) detach([](QPointer<MediaSheet> sheet, QPoint g, SongPtr song, QString user) -> QCoro::Task<void> {
                if (sheet) co_await openSongMenuAt(sheet, g, song, user);
            }(self, global, s, self->m_options.userId));
    });
    connect(delegate, &SongRowDelegate::favoriteClicked, this, [self](const QModelIndex& i) {
        if (!self) return;
        SongPtr s = self->m_model->songAt(i);
        if (!s) return;
        detach([](QPointer<MediaSheet> sheet, SongPtr song, QString user) -> QCoro::Task<void> {
            // The sheet may be closed during this wait. The song is updated in either case; only
            // the repaint needs the sheet to be there still.
            const bool now = co_await FavoritesService::toggleFavoriteSimple(song, user);
            song->isFavorite = now;
            if (sheet) sheet->m_list->viewport()->update();
        }(self, s, self->m_options.userId));
    });
    new SongListMenus(m_list, [this](const QModelIndex& i) { return m_model->songAt(i); }, m_options.userId);
    m_body->addWidget(m_list);
    col->addWidget(m_body, 1);

    // Content known at once wins, and the loader is then not called here. Signals sent from the
    // constructor reach no listener yet, so a caller reads state() after construction.
    if (m_options.content) {
        apply(*m_options.content);
    } else {
        m_title->setText(QStringLiteral("Lista"));
        detach(reload());
    }
}

// Shows the loading page, awaits the loader, then shows the list or the failed page. The
// constructor and the retry button both come through here. Without a loader it returns before
// changing anything.
QCoro::Task<void> MediaSheet::reload() {
    QPointer<MediaSheet> self(this);
    if (!m_options.load) co_return;
    // Each call takes a new number, so only the latest may change the sheet. If call 1 is still
    // waiting when call 2 starts, m_generation is 2 and the answer to call 1 is dropped, whichever
    // comes back first.
    const int g = ++m_generation;
    m_state = State::loading;
    m_body->setCurrentIndex(0);
    // m_content still holds the songs of an earlier load, so the buttons that would play them are
    // hidden until apply() shows them again.
    m_play->setVisible(false);
    m_shuffle->setVisible(false);
    Q_EMIT stateChanged();
    auto task = m_options.load();
    std::optional<MediaSheetContent> content = co_await std::move(task);
    // The pointer is tested first, since reading m_generation from a destroyed sheet would be
    // invalid.
    if (!self || g != m_generation) co_return;
    if (!content) {
        m_state = State::failed;
        m_body->setCurrentWidget(m_failedView);
        Q_EMIT stateChanged();
        co_return;
    }
    apply(*content);
}

void MediaSheet::apply(const MediaSheetContent& content) {
    m_content = content;
    m_state = State::ready;
    m_title->setText(content.title);
    m_count->setText(countText(content.count, QStringLiteral("canción"), QStringLiteral("canciones")));
    m_play->setVisible(true);
    m_shuffle->setVisible(true);
    m_model->setSongs(content.songs);
    m_body->setCurrentWidget(m_list);
    Q_EMIT stateChanged();
}

// Plays one song with the whole list as its queue. The range check also covers the row -1 of an
// invalid index.
void MediaSheet::playAt(int index) {
    if (index < 0 || index >= m_content.songs.size() || !m_options.play) return;
    detach(m_options.play(m_content.songs.at(index), index, m_content.songs));
}

void MediaSheet::playAll(bool shuffle) {
    if (m_content.songs.isEmpty() || !m_options.play) return;
    // The shuffle works on a copy, so the list on show keeps its order. It comes from the options
    // and may return nothing, hence the second empty test before first().
    const SongList queue = shuffle ? m_options.shuffle(m_content.songs) : m_content.songs;
    if (queue.isEmpty()) return;
    detach(m_options.play(queue.first(), 0, queue));
}

// Keeps the height within the limits of the options; std::clamp needs minFraction to be no greater
// than maxFraction.
void MediaSheet::setFraction(double fraction) {
    m_fraction = std::clamp(fraction, m_options.minFraction, m_options.maxFraction);
    relayout();
}

// The panel stands on the bottom edge, centred and at most 720 wide. An area of 1000 by 800 at
// 0.75 gives a height of 600 and a width of 720, so the panel starts at (140, 200).
QRect MediaSheet::panelRect() const {
    const int h = int(height() * m_fraction);
    const int w = std::min(width(), 720);
    return QRect((width() - w) / 2, height() - h, w, h);
}

void MediaSheet::relayout() { m_panel->setGeometry(panelRect()); }

void MediaSheet::resizeEvent(QResizeEvent*) { relayout(); }

// Painting nothing here, together with WA_NoSystemBackground, leaves what lies behind the sheet
// visible around the panel.
void MediaSheet::paintEvent(QPaintEvent*) {}

void MediaSheet::mousePressEvent(QMouseEvent* e) {
    const QRect panel = panelRect();
    // The grip is the panel's top 34 px over its full width: the 8 px margin, the 22 px handle and
    // 4 px more.
    const QRect handle(panel.left(), panel.top(), panel.width(), 34);
    if (handle.contains(e->position().toPoint())) {
        m_dragging = true;
        m_dragStartY = int(e->globalPosition().y());
        m_dragStartFraction = m_fraction;
        return;
    }
    if (!panel.contains(e->position().toPoint())) Q_EMIT closeRequested();
}

void MediaSheet::mouseMoveEvent(QMouseEvent* e) {
    if (!m_dragging || height() <= 0) return;
    // Measured from the press and not from the last move, so reaching a limit builds up no error.
    // In an area 800 high, pulling down 80 px from 0.75 gives 0.65.
    const double dy = e->globalPosition().y() - m_dragStartY;
    setFraction(m_dragStartFraction - dy / height());
}

void MediaSheet::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_dragging) return;
    m_dragging = false;
    // Dragged well below its lowest height: the sheet closes.
    const double dy = e->globalPosition().y() - m_dragStartY;
    // Uses the fraction before clamping, since m_fraction stops at minFraction. With the default
    // limits the bound is 0.30, so from 0.75 in an area 800 high the pull has to exceed 360 px.
    if (m_dragStartFraction - dy / std::max(1, height()) < m_options.minFraction - 0.1) Q_EMIT closeRequested();
}

// Looks for the navigator before creating the sheet, so a null answer leaves no parentless widget
// behind. The root navigator stands in when the context has none.
MediaSheet* showMediaSheet(QWidget* context, MediaSheetOptions options) {
    AppNavigator* nav = AppNavigator::of(context);
    if (!nav) nav = rootNavigatorKey();
    if (!nav) return nullptr;
    auto* sheet = new MediaSheet(std::move(options));
    RouteOptions ro;
    ro.name = QStringLiteral("media-sheet");
    // The route gets the whole area, not just the panel's part, because the sheet places its own
    // panel and must receive the presses beside and above it.
    ro.placement = [](const QSize& area) { return QRect(QPoint(0, 0), area); };
    Route* route = nav->push(sheet, RouteKind::BottomSheet, ro);
    QPointer<AppNavigator> navGuard(nav);
    QPointer<Route> routeGuard(route);
    // The navigator or the route may be gone by the time the signal comes, so both are held
    // weakly. The removal names this route instead of taking whichever is on top.
    QObject::connect(sheet, &MediaSheet::closeRequested, sheet, [navGuard, routeGuard] {
        if (navGuard && routeGuard) navGuard->removeRoute(routeGuard);
    });
    return sheet;
}
