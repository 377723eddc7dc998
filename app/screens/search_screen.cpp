/*
 * Builds the search page and keeps it in step with a SearchFlowController, which holds the query,
 * the results and the paging. build() makes the lasting widgets once and sends user input to
 * m_flow; the flow's changed signal runs refresh(), which carries that state into the models, the
 * tab chips and the page shown in m_stack. applyLayout() moves the same inner column between a
 * plain page and a desktop scaffold when the width crosses a limit. The suggestions differ:
 * refreshIdle() makes them anew when their data or the width changes. Work that can outlive the
 * page holds it through a QPointer.
 */
#include "screens/search_screen.h"
#include "widgets/wrap_row.h"

#include "core/window_shortcuts.h"
#include "core/navigator.h"
#include "domain/search_ranking.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "presentation/search_results.h"
#include "reproductores/playback_controller.h"
#include "screens/artist_detail_screen.h"
#include "screens/desktop/desktop_glass_panel.h"
#include "screens/desktop/desktop_page_scaffold.h"
#include "screens/page_back_button.h"
#include "screens/search_result_views.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "widgets/glass_backdrop.h"
#include "widgets/horizontal_strip.h"
#include "widgets/library_parts.h"
#include "widgets/media_sheet.h"
#include "widgets/song_context_menu.h"
#include "widgets/song_list_model.h"
#include "widgets/told_size.h"

#include <QAbstractButton>
#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
QColor white(int alpha) { return QColor(255, 255, 255, alpha); }
const QColor kRed = QColor::fromRgb(0xFF585D);

// Sizes are in pixels so that text fits the fixed boxes of the paint code; `weight` is cast
// straight to QFont::Weight, so 700 is QFont::Bold.
QFont pxFont(int px, int weight) {
    QFont f;
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QString scrollStyle() {
    return QStringLiteral(
        "QScrollArea { background: transparent; border: none; }"
        "QScrollBar:vertical { background: transparent; width: 8px; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,40); border-radius: 4px; min-height: 30px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar:horizontal { height: 0; }");
}

// A coroutine copies its by-value parameters into its frame, so `api` and `id` last across the
// await even when the caller's own copies are gone. An empty id is passed on as "no id" rather
// than as an empty string.
QCoro::Task<std::optional<Json>> detailOf(VexaServicePtr api, QString id) {
    co_return co_await api->fetchPlaylistDetail(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

// A popular search card: cover (or the accent gradient), the fire badge and
// the term.
class PopularCard : public QAbstractButton {
public:
    // `covers` is borrowed, not owned: buildPopularSection() makes one loader for the whole strip
    // and parents it to the row that also holds the cards.
    PopularCard(QString term, QString cover, QColor accent, SongCoverThumbnails* covers, QSize size, QWidget* parent)
        : QAbstractButton(parent), m_term(std::move(term)), m_cover(std::move(cover)), m_accent(accent), m_covers(covers) {
        setFixedSize(size);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Buscar ") + m_term);
        setText(m_term);
        setAttribute(Qt::WA_Hover);
        // The cards of a strip share one loader and so hear about every arriving cover; the
        // comparison repaints just those that show this source. Until then paintEvent() draws the
        // accent gradient.
        connect(covers, &SongCoverThumbnails::thumbnailReady, this, [this](const QString& s) {
            if (s == m_cover) update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 16, 16);
        p.setClipPath(clip);
        // The cover is asked for in device pixels to stay sharp on scaled screens: a 132 wide card
        // at a ratio of 1.5 asks for 198. A null image, from no cover or one not there yet, leads
        // to the gradient branch.
        const QImage img = m_cover.isEmpty() ? QImage() : m_covers->thumbnail(m_cover, int(width() * devicePixelRatioF()));
        if (!img.isNull()) {
            library_parts::drawCover(&p, QRectF(rect()), img, 16, QStringLiteral("music-note"), 30, QColor());
            // Darkens the cover towards the bottom, from alpha 20 to 210, so that the white term
            // stays readable on a bright picture.
            QLinearGradient g(0, 0, 0, height());
            g.setColorAt(0.3, QColor(0, 0, 0, 20));
            g.setColorAt(1, QColor(0, 0, 0, 210));
            p.fillRect(rect(), g);
        } else {
            QLinearGradient g(0, 0, 0, height());
            g.setColorAt(0, m_accent);
            g.setColorAt(1, QColor(0x26, 0x32, 0x38));
            p.fillRect(rect(), g);
        }
        if (underMouse()) p.fillRect(rect(), white(18));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawEllipse(QRectF(9, 9, 28, 28));
        p.drawPixmap(QRect(14, 14, 18, 18), AppIcons::pixmap(QStringLiteral("fire"), m_accent, 18, devicePixelRatioF()));
        p.setFont(pxFont(14, 700));
        p.setPen(Qt::white);
        const QFontMetrics fm(p.font());
        // Room for two lines, ending 10 above the card's bottom edge. On a 122 high card with 17
        // pixel lines it starts at 122 - 10 - 34 = 78.
        const QRect text(10, height() - 10 - fm.height() * 2, width() - 20, fm.height() * 2);
        // Two lines at most, the second cut with an ellipsis.
        QString first = m_term, second;
        if (fm.horizontalAdvance(m_term) > text.width()) {
            int cut = m_term.size();
            // Steps back to the previous space until the first line fits, or by one character
            // where no space is left. `sp` is at most cut - 1, so `cut` shrinks on every pass and
            // the loop ends. "rock en español" has 15 characters; the last space is at 7, so if
            // "rock en" fits, the second line is "español". A space at 0 is not taken, as it would
            // leave the first line empty.
            while (cut > 1 && fm.horizontalAdvance(m_term.left(cut)) > text.width()) {
                const int sp = m_term.lastIndexOf(QLatin1Char(' '), cut - 1);
                cut = sp > 0 ? sp : cut - 1;
            }
            first = m_term.left(cut);
            second = fm.elidedText(m_term.mid(cut).trimmed(), Qt::ElideRight, text.width());
        }
        if (second.isEmpty()) {
            // A term of one line goes in the lower half of the box, so short and long terms end at
            // the same height.
            p.drawText(text.adjusted(0, fm.height(), 0, 0), Qt::AlignLeft | Qt::AlignVCenter, first);
        } else {
            p.drawText(QRect(text.left(), text.top(), text.width(), fm.height()), Qt::AlignVCenter, first);
            p.drawText(QRect(text.left(), text.top() + fm.height(), text.width(), fm.height()), Qt::AlignVCenter, second);
        }
    }

private:
    QString m_term, m_cover;
    QColor m_accent;
    SongCoverThumbnails* m_covers;
};

// A recent search: history icon and the term.
class RecentChip : public QPushButton {
public:
    RecentChip(const QString& term, QWidget* parent) : QPushButton(term, parent) {
        setIcon(AppIcons::icon(QStringLiteral("history"), white(200), 16));
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,18); color: white; border: 1px solid "
                                     "rgba(255,255,255,28); border-radius: 14px; padding: 6px 14px; font-size: 13px; }"
                                     "QPushButton:hover { background: rgba(255,255,255,34); }"
                                     "QPushButton:pressed { background: rgba(255,255,255,48); }"));
    }
};

// The button shows just an icon, so the tip also serves as the accessible name a screen reader
// speaks.
QPushButton* actionButton(const QString& icon, const QColor& color, const QString& tip, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setFixedSize(40, 40);
    b->setIcon(AppIcons::icon(icon, color, 24));
    b->setIconSize(QSize(24, 24));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,20); border: 1px solid "
                                    "rgba(255,255,255,26); border-radius: 12px; }"
                                    "QPushButton:hover { background: rgba(255,255,255,36); }"
                                    "QPushButton:pressed { background: rgba(255,255,255,52); }"));
    return b;
}

// Placeholder rows shaped like songs while the first page loads.
class SkeletonRows : public QWidget {
public:
    using QWidget::QWidget;
    // Six rows at a pitch of 78, each a 70 high bar with a gap of 8, make 468. paintEvent() uses
    // the same count and pitch, so change them together.
    QSize sizeHint() const override { return {300, 6 * 78}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 6; ++i) {
            const int y = i * 78;
            p.setBrush(white(10));
            p.drawRoundedRect(QRectF(0, y, width(), 70), 14, 14);
            p.setBrush(white(22));
            p.drawRoundedRect(QRectF(8, y + 4, 62, 62), 10, 10);
            // The floor of 60 keeps the bars from getting a negative width on a very narrow page.
            // At a width of 300, `full` is 300 - 84 - 16 = 200; the middle bar is then 170 wide in
            // the first row and is held to 200 in the last, where 170 + 40 would be 210.
            const int left = 84, full = std::max(60, width() - left - 16);
            p.drawRoundedRect(QRectF(left, y + 12, full, 12), 6, 6);
            p.drawRoundedRect(QRectF(left, y + 31, std::min(full, 170 + 8 * i), 10), 5, 5);
            p.drawRoundedRect(QRectF(left, y + 48, std::min(full, 130 + 10 * i), 10), 5, 5);
        }
    }
};
}  // namespace

// One chip of the result tab bar: icon, label and the count badge.
class SearchTabChip : public QAbstractButton {
public:
    SearchTabChip(QString icon, const QString& label, QWidget* parent) : QAbstractButton(parent), m_icon(std::move(icon)) {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
    // The badge grows with its text, so the size hint changes with the count and updateGeometry()
    // has to announce it. The strip around the chips does not resize its content, so refreshTabs()
    // calls adjustSize() afterwards.
    void setState(const QString& count, bool selected, const QColor& accent) {
        m_count = count;
        m_selected = selected;
        m_accent = accent;
        updateGeometry();
        update();
    }
    QString count() const { return m_count; }
    bool selected() const { return m_selected; }
    // Adds up the same parts that paintEvent() places by hand: 14 margin, 18 icon, 8 gap, the
    // label, 8 gap, the badge and 12 margin. A 60 wide label with a 7 wide count needs 14 + 18 + 8
    // + 60 + 8 + 21 + 12 = 141. Fonts and gaps must match in both methods, or the badge is cut
    // off.
    QSize sizeHint() const override {
        const int label = QFontMetrics(pxFont(13, 700)).horizontalAdvance(text());
        const int badge = QFontMetrics(pxFont(11, 700)).horizontalAdvance(m_count) + 14;
        return {14 + 18 + 8 + label + 8 + badge + 12, 38};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of one pixel keeps the outline of an unselected chip inside the widget, where
        // it would otherwise be clipped.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(m_selected ? Qt::NoPen : QPen(white(30), 1));
        QColor fill = m_selected ? m_accent : white(underMouse() ? 26 : 12);
        p.setBrush(fill);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        const QColor fg = m_selected ? AppColors::_getContrastingTextColor(m_accent) : white(190);
        p.drawPixmap(QRect(14, height() / 2 - 9, 18, 18), AppIcons::pixmap(m_icon, fg, 18, devicePixelRatioF()));
        p.setFont(pxFont(13, 700));
        p.setPen(fg);
        const int lw = QFontMetrics(p.font()).horizontalAdvance(text());
        // The text starts at 40, which is the 14 margin, the 18 icon and the 8 gap that sizeHint()
        // counts.
        p.drawText(QRect(40, 0, lw + 2, height()), Qt::AlignVCenter, text());
        p.setFont(pxFont(11, 700));
        const int bw = QFontMetrics(p.font()).horizontalAdvance(m_count) + 14;
        const QRectF badge(40 + lw + 8, height() / 2.0 - 10, bw, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(m_selected ? QColor(fg.red(), fg.green(), fg.blue(), 60) : white(22));
        p.drawRoundedRect(badge, 10, 10);
        p.setPen(fg);
        p.drawText(badge, Qt::AlignCenter, m_count);
    }

private:
    QString m_icon;
    QString m_count = QStringLiteral("0");
    bool m_selected = false;
    QColor m_accent;
};

// An empty SearchCalls has no firstPage, which makes the other constructor take the calls of the
// real service.
SearchScreen::SearchScreen(QString userId, QWidget* parent)
    : SearchScreen(userId, SearchCalls(), nullptr, parent) {}

SearchScreen::SearchScreen(QString userId, SearchCalls calls, std::unique_ptr<DebounceTimer> debounce, QWidget* parent)
    : QWidget(parent), m_userId(std::move(userId)), m_service(VexaService::create()) {
    // firstPage decides for the whole set: without it the given calls are all replaced, whatever
    // else was filled in. From here on m_calls holds the set that both the flow and this page use.
    m_calls = calls.firstPage ? std::move(calls) : SearchCalls::forService(m_service);
    m_flow = new SearchFlowController(m_userId, m_calls, std::move(debounce), this);
    VexaServicePtr api = m_service;
    playlistDetail = [api](QString id) { return detailOf(api, id); };
    // The widgets must exist before the flow's signals are connected, because the handlers below
    // write to them directly.
    build();
    connect(m_flow, &SearchFlowController::changed, this, [this] { refresh(); });
    // The list goes back to the top when a search's answer was applied; one that settled without
    // being applied leaves the reader's position alone.
    connect(m_flow, &SearchFlowController::searchSettled, this, [this](int, bool applied) {
        if (applied) m_songsView->scrollToTop();
    });
    connect(m_flow, &SearchFlowController::staleResultsShown, this,
            [this](const QString& text, const QString& action, const QString& query) {
                m_staleText->setText(text);
                m_staleRetry->setText(action);
                // Kept for the bar's retry button, since the search box may hold other text by the
                // time it is pressed.
                m_staleQuery = query;
                m_staleBar->show();
            });
    detach(m_flow->_loadHistory());
    refresh();
}

// The flow is a child object and is deleted by the QObject base, after this class's members are
// gone. Closing it here ends its work while those members still exist.
SearchScreen::~SearchScreen() { m_flow->close(); }

QColor SearchScreen::accent() const { return UiLook::accent(this); }

// The limits are uneven at the edge: a width of exactly kLargeFrom is large, while one of exactly
// kCompactBelow is no longer compact.
bool SearchScreen::isLarge() const { return ToldSize::of(this).width() >= kLargeFrom; }
bool SearchScreen::isCompact() const { return ToldSize::of(this).width() < kCompactBelow; }

// Runs once, from the constructor, and needs m_flow to be set. m_inner is not put into m_outer
// here; applyLayout(), called at the end, decides whether it goes there or into the scaffold.
void SearchScreen::build() {
    setAttribute(Qt::WA_StyledBackground, false);
    const QColor a = accent();
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    m_title = library_parts::label(QStringLiteral("Buscar"), 30, 800, Qt::white, this);
    m_outer->addWidget(m_title);

    m_inner = new QWidget(this);
    auto* col = new QVBoxLayout(m_inner);
    col->setSpacing(10);
    m_row = new QWidget(m_inner);
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_box = new QLineEdit(m_row);
    m_box->setObjectName(QStringLiteral("searchBox"));
    markSearchField(m_box);
    m_box->setPlaceholderText(QStringLiteral("Buscar canciones, artistas, álbumes o playlists..."));
    m_box->setMinimumHeight(46);
    // This action has to be added before the trailing one: the accent handler in showEvent() finds
    // the magnifier as the first of the box's actions.
    m_box->addAction(AppIcons::icon(QStringLiteral("magnify"), a, 22), QLineEdit::LeadingPosition);
    m_trailing = m_box->addAction(AppIcons::icon(QStringLiteral("arrow-right"), white(220), 20), QLineEdit::TrailingPosition);
    m_trailing->setToolTip(QStringLiteral("Buscar"));
    row->addWidget(m_box, 1);
    m_play = actionButton(QStringLiteral("play"), a, QStringLiteral("Reproducir"), m_row);
    m_shuffle = actionButton(QStringLiteral("shuffle"), Qt::white, QStringLiteral("Aleatorio"), m_row);
    row->addSpacing(10);
    row->addWidget(m_play);
    row->addSpacing(8);
    row->addWidget(m_shuffle);
    // Both busy signs are made here, and refresh() shows one by layout: this ring on a large page,
    // the thin progress bar below on a small one.
    m_spinner = new BusyRing(24, m_row);
    m_spinner->setColor(a);
    row->addSpacing(10);
    row->addWidget(m_spinner);
    col->addWidget(m_row);

    m_progress = new QProgressBar(m_inner);
    // A range of 0 to 0 puts a QProgressBar into its busy state, with no known end.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    col->addWidget(m_progress);

    m_tabStrip = new QScrollArea(m_inner);
    m_tabStrip->setObjectName(QStringLiteral("searchTabStrip"));
    // The chips keep their own width, which lets them run past the viewport and scroll. In return
    // their size has to be adjusted by hand whenever a count changes, see refreshTabs().
    m_tabStrip->setWidgetResizable(false);
    // Where the four tabs do not fit (a phone, a narrow column) a thin bar
    // under them shows that the strip scrolls and how far.
    m_tabStrip->setFixedHeight(48);
    m_tabStrip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_tabStrip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tabStrip->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; border: none; }"
        "QScrollBar:horizontal { background: transparent; height: 4px; margin: 0 6px; }"
        "QScrollBar::handle:horizontal { background: rgba(255,255,255,80); border-radius: 2px; min-width: 32px; }"
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; height: 0; border: none; }"
        "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; }"));
    m_tabStrip->viewport()->setAutoFillBackground(false);
    auto* chips = new QWidget;
    auto* chipRow = new QHBoxLayout(chips);
    // The margins fill the strip's fixed height: 2 + 38 for a chip + 8 = 48. When the 4 pixel
    // scroll bar appears, it takes its room from the lower margin and not from the chips.
    chipRow->setContentsMargins(0, 2, 0, 8);
    chipRow->setSpacing(9);
    // This order is the tab numbering: 0 songs, 1 artists, 2 albums, 3 playlists. The labels, the
    // counts in refreshTabs(), the pages of m_tabs and the grids, shifted by one, all rely on it.
    const QStringList icons = {QStringLiteral("music-note"), QStringLiteral("account"), QStringLiteral("album"),
                               QStringLiteral("playlist-music")};
    const QStringList labels = {QStringLiteral("Canciones"), QStringLiteral("Artistas"), QStringLiteral("Álbumes"),
                                QStringLiteral("Playlists")};
    for (int i = 0; i < 4; ++i) {
        auto* chip = new SearchTabChip(icons[i], labels[i], chips);
        chipRow->addWidget(chip);
        m_chips << chip;
        QPointer<SearchScreen> self(this);
        connect(chip, &QAbstractButton::clicked, this, [self, i] {
            if (self && self->m_flow->isOpen()) self->m_flow->setSelectedTab(i);
        });
    }
    m_tabStrip->setWidget(chips);
    HorizontalStrip::install(m_tabStrip);
    // QScrollArea::setWidget() turns autoFillBackground on, so it has to be switched off after
    // that call and not before, or an opaque block would cover the page's background. The other
    // scroll areas here follow the same order.
    chips->setAutoFillBackground(false);
    col->addWidget(m_tabStrip);

    m_staleBar = new QWidget(m_inner);
    m_staleBar->setObjectName(QStringLiteral("staleBar"));
    m_staleBar->setAttribute(Qt::WA_StyledBackground);
    // The #staleBar selector keeps the border and background to the bar itself; without it the
    // label and the buttons inside would take them too.
    m_staleBar->setStyleSheet(QStringLiteral("#staleBar { background: rgba(255,176,32,38); border: 1px solid "
                                             "rgba(255,176,32,90); border-radius: 12px; }"));
    auto* stale = new QHBoxLayout(m_staleBar);
    stale->setContentsMargins(12, 6, 6, 6);
    m_staleText = library_parts::label(QString(), 13, 600, Qt::white, m_staleBar);
    m_staleText->setWordWrap(true);
    stale->addWidget(m_staleText, 1);
    m_staleRetry = library_parts::button(QStringLiteral("Reintentar"), library_parts::ButtonKind::Text, a, m_staleBar);
    stale->addWidget(m_staleRetry);
    auto* dismiss = library_parts::iconButton(QStringLiteral("close"), QStringLiteral("Cerrar"), white(200), 28, m_staleBar);
    stale->addWidget(dismiss);
    m_staleBar->hide();
    col->addWidget(m_staleBar);
    // The bar is hidden before the retry starts, so that a staleResultsShown raised by the retry
    // can show it again without being undone.
    connect(m_staleRetry, &QPushButton::clicked, this, [this] {
        m_staleBar->hide();
        m_flow->retryStaleSearch(m_staleQuery);
    });
    connect(dismiss, &QPushButton::clicked, m_staleBar, &QWidget::hide);

    m_stack = new QStackedWidget(m_inner);
    col->addWidget(m_stack, 1);

    // Idle view: recent and popular searches.
    m_idle = new QScrollArea(m_stack);
    m_idle->setObjectName(QStringLiteral("search-suggestions"));
    m_idle->setAccessibleName(QStringLiteral("Sugerencias y búsquedas recientes"));
    m_idle->setWidgetResizable(true);
    m_idle->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_idle->setStyleSheet(scrollStyle());
    m_idle->viewport()->setAutoFillBackground(false);
    m_stack->addWidget(m_idle);

    // Searching view.
    m_searching = new QScrollArea(m_stack);
    {
        auto* area = static_cast<QScrollArea*>(m_searching);
        area->setWidgetResizable(true);
        area->setStyleSheet(scrollStyle());
        area->viewport()->setAutoFillBackground(false);
        auto* page = new QWidget;
        auto* sc = new QVBoxLayout(page);
        sc->setContentsMargins(4, 12, 4, 24);
        sc->setSpacing(10);
        auto* statusRow = new QHBoxLayout;
        m_searchingRing = new BusyRing(18, page);
        m_searchingRing->setColor(a);
        statusRow->addWidget(m_searchingRing);
        m_status = library_parts::label(QString(), 14, 600, Qt::white, page);
        m_status->setWordWrap(true);
        // Limits the wrapped status to two lines: with 17 pixel lines that is 36. A long query is
        // cut there and does not push the placeholder rows down.
        m_status->setMaximumHeight(QFontMetrics(pxFont(14, 600)).height() * 2 + 2);
        statusRow->addWidget(m_status, 1);
        sc->addLayout(statusRow);
        m_slowNote = library_parts::label(QStringLiteral("Se encontraron varios resultados, tardara un poco."), 13, 500,
                                          white(150), page);
        sc->addWidget(m_slowNote);
        sc->addWidget(new SkeletonRows(page));
        sc->addStretch();
        area->setWidget(page);
        page->setAutoFillBackground(false);
    }
    m_stack->addWidget(m_searching);

    // No-results view.
    m_noResults = new QWidget(m_stack);
    {
        auto* outer = new QVBoxLayout(m_noResults);
        // One part of stretch above and two below leave a third of the free height over the box,
        // so it stands a little above the middle.
        outer->addStretch(1);
        auto* box = new QWidget(m_noResults);
        box->setMaximumWidth(520);
        box->setMinimumWidth(320);
        auto* nc = new QVBoxLayout(box);
        nc->setSpacing(10);
        m_noIcon = new QLabel(box);
        m_noIcon->setAlignment(Qt::AlignHCenter);
        nc->addWidget(m_noIcon);
        m_noMessage = library_parts::label(QString(), 17, 700, Qt::white, box);
        m_noMessage->setWordWrap(true);
        m_noMessage->setAlignment(Qt::AlignHCenter);
        nc->addWidget(m_noMessage);
        m_noDetail = library_parts::label(QString(), 13, 500, a, box);
        m_noDetail->setWordWrap(true);
        m_noDetail->setAlignment(Qt::AlignHCenter);
        nc->addWidget(m_noDetail);
        m_noButton = new QPushButton(box);
        m_noButton->setCursor(Qt::PointingHandCursor);
        m_noButton->setMinimumHeight(38);
        nc->addWidget(m_noButton, 0, Qt::AlignHCenter);
        outer->addWidget(box, 0, Qt::AlignHCenter);
        outer->addStretch(2);
        // One button has two jobs, matching the text refresh() gives it. With an error it repeats
        // the query that view was made for, without saving it to the history; otherwise it empties
        // the search.
        connect(m_noButton, &QPushButton::clicked, this, [this] {
            if (m_flow->errorMessage()) {
                detach(m_flow->_onSearch(m_noQuery, false));
            } else {
                // clear() does not emit textEdited, so the flow has to be told about the empty box
                // in the two calls that follow.
                m_box->clear();
                m_flow->setBoxText(QString());
                m_flow->_clearSearchInput();
            }
        });
    }
    m_stack->addWidget(m_noResults);

    // Result tabs.
    m_tabs = new QStackedWidget(m_stack);
    m_songsModel = new SearchSongsModel(this);
    m_songsView = new QListView(m_tabs);
    m_songsView->setObjectName(QStringLiteral("search-tab-songs"));
    m_songsView->setModel(m_songsModel);
    m_songsView->setMouseTracking(true);
    m_songsView->setFrameShape(QFrame::NoFrame);
    m_songsView->setSelectionMode(QAbstractItemView::NoSelection);
    // Headers, songs and footer differ in height, and the scroll handler below reports a distance
    // in pixels, so the bar must count pixels and not rows.
    m_songsView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_songsView->verticalScrollBar()->setSingleStep(24);
    m_songsView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_songsView->setStyleSheet(QStringLiteral(
        "QListView { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 8px; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,40); border-radius: 4px; min-height: 30px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"));
    m_songsDelegate = new SearchSongDelegate(m_songsView, a);
    m_songsView->setItemDelegate(m_songsDelegate);
    // Reports how many pixels are left below the viewport, 0 at the very end: a maximum of 5000
    // and a value of 4600 give 400. valueChanged also fires when the code moves the bar, as
    // refresh() does when it restores the position.
    connect(m_songsView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        QScrollBar* bar = m_songsView->verticalScrollBar();
        m_flow->_onSongsScroll(double(bar->maximum() - bar->value()));
    });
    connect(m_songsDelegate, &SearchSongDelegate::songActivated, this, &SearchScreen::playSongAt);
    connect(m_songsDelegate, &SearchSongDelegate::artistClicked, this, &SearchScreen::openArtist);
    connect(m_songsDelegate, &SearchSongDelegate::retryClicked, this, [this] { detach(m_flow->_loadMoreSongs()); });
    QPointer<SearchScreen> self(this);
    connect(m_songsDelegate, &SearchSongDelegate::menuClicked, this, [self](int index, QPoint global) {
        if (!self) return;
        // `index` counts songs, not view rows. value() answers a null SongPtr when the list has
        // become shorter since the click, and the next line stops there.
        SongPtr song = self->m_songsModel->songs().value(index);
        if (!song) return;
        // The lambda is a coroutine without captures on purpose of lifetime: captures would live
        // in the temporary lambda object, which is gone after the first suspension, while
        // parameters are kept in the frame. The page is checked again after the menu because it
        // may be closed while the menu is open.
        detach([](QPointer<SearchScreen> page, QPoint g, SongPtr s, QString user) -> QCoro::Task<void> {
            if (!page) co_return;
            co_await openSongMenuAt(page, g, s, user);
            if (page) page->refresh();
        }(self, global, song, self->m_userId));
    });
    new SongListMenus(
        m_songsView,
        [this](const QModelIndex& i) {
            const auto e = m_songsModel->entryAt(i.row());
            // Headers and the footer take rows of their own, so the row is turned into a song
            // index first; rows that are not songs answer a null SongPtr.
            return e.kind == search_results::SongsTabEntry::Song ? m_songsModel->songs().value(e.songIndex) : SongPtr();
        },
        m_userId, [self] {
            if (self) self->refresh();
        });
    m_tabs->addWidget(m_songsView);
    // The rows stand in the order of tabs 1 to 3, as gridView() reads m_grids at tab - 1 and
    // refresh() fills the models by position. The ratio is width over height: an album cell 185
    // wide is about 185 / 0.76 = 243 high.
    const struct {
        SearchGridModel::Kind kind;
        int maxCell;
        double ratio;
        const char* empty;
        const char* key;
    } grids[] = {{SearchGridModel::Kind::artists, 210, 0.78, "No se encontraron artistas.", "search-tab-artists"},
                 {SearchGridModel::Kind::albums, 185, 0.76, "No se encontraron álbumes.", "search-tab-albums"},
                 {SearchGridModel::Kind::playlists, 185, 0.76, "No se encontraron playlists.", "search-tab-playlists"}};
    for (const auto& g : grids) {
        auto* model = new SearchGridModel(g.kind, this);
        // The view's constructor needs the delegate, so the delegate is made first, without a view
        // or a parent, and handed to the view below so that it is deleted with it.
        auto* delegate = new SearchGridDelegate(nullptr, g.kind, a);
        auto* view = new SearchGridView(model, delegate, g.maxCell, g.ratio, QString::fromUtf8(g.empty), m_tabs);
        delegate->setParent(view);
        view->setObjectName(QString::fromUtf8(g.key));
        m_gridModels << model;
        m_grids << view;
        m_tabs->addWidget(view);
        const auto kind = g.kind;
        connect(delegate, &SearchGridDelegate::activated, this, [this, model, kind](int row) {
            // The row is checked against the model as it stands now, since refresh() may have
            // replaced the items after the card was painted. The item is then copied, so a later
            // replacement does not touch it.
            if (row < 0 || row >= model->rowCount()) return;
            const Json item = model->items().at(size_t(row));
            if (kind == SearchGridModel::Kind::artists) openArtist(model->cardAt(row).title);
            else _showPlaylistModal(item);
        });
        if (kind == SearchGridModel::Kind::albums)
            view->offerAlbumMenu([model](int row) {
                return row >= 0 && row < model->rowCount() ? search_results::cardSongs(model->items().at(size_t(row)))
                                                           : Json::array();
            });
    }
    m_stack->addWidget(m_tabs);

    // textEdited fires for the user's own edits and not for setText() or clear(), so searches
    // started by code skip the typing pause. The refresh at the end is needed because the box text
    // itself decides between the suggestions, the waiting view and the results.
    connect(m_box, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_flow->setBoxText(text);
        m_flow->_handleSearchChanged(text);
        refresh();
    });
    // Enter does not wait for the typing pause, and its `true` asks for the term to be saved in
    // the history.
    connect(m_box, &QLineEdit::returnPressed, this, [this] {
        m_flow->setBoxText(m_box->text());
        detach(m_flow->_onSearch(m_box->text(), true));
    });
    connect(m_trailing, &QAction::triggered, this, [this] {
        // Trimmed as in refresh(), so the action does what its icon shows: with nothing but spaces
        // in the box it is the search arrow, otherwise the cross that clears.
        if (m_box->text().trimmed().isEmpty()) {
            detach(m_flow->_onSearch(m_box->text(), true));
        } else {
            m_box->clear();
            m_flow->setBoxText(QString());
            m_flow->_clearSearchInput();
        }
        refresh();
    });
    connect(m_play, &QPushButton::clicked, this, [this] { detach(m_flow->_playSearchResults(false)); });
    connect(m_shuffle, &QPushButton::clicked, this, [this] { detach(m_flow->_playSearchResults(true)); });
    // refresh() and resizeEvent() do nothing until this is set, since they use widgets made above.
    // It must come before applyLayout(), which ends with a refresh().
    m_built = true;
    applyLayout();
}

// Can be called repeatedly: the column is moved only when the wanted mode differs from the present
// one, while margins, fonts and style sheets are set again each time.
void SearchScreen::applyLayout() {
    const bool large = isLarge();
    const bool compact = isCompact();
    const double scale = compact ? 0.92 : ToldSize::of(this).width() < 1400 ? 0.96 : 1.0;
    if (large && !m_scaffold) {
        // Takes the column out of the plain layout before the panel receives it. On the first run
        // it is not in there yet and the call has no effect.
        m_outer->removeWidget(m_inner);
        auto* panel = new DesktopGlassPanel(m_inner, QMargins(0, 0, 0, 0), 20);
        DesktopPageScaffold::Config config;
        config.title = QStringLiteral("Buscar");
        config.icon = QStringLiteral("magnify");
        config.body = panel;
        m_scaffold = new DesktopPageScaffold(config, this);
        m_outer->addWidget(m_scaffold);
        m_scaffold->show();
    } else if (!large && m_scaffold) {
        // The column must leave the scaffold before the scaffold is deleted, or it would be
        // deleted along with it, and with it the search box, the tabs and the lists. Changing the
        // parent also hides a widget, hence the show() below.
        m_inner->setParent(this);
        m_outer->removeWidget(m_scaffold);
        delete m_scaffold;
        m_scaffold = nullptr;
        m_outer->addWidget(m_inner, 1);
        m_inner->show();
    } else if (!large && m_outer->indexOf(m_inner) < 0) {
        // First layout of a small page: build() made the column but left it out of m_outer.
        m_outer->addWidget(m_inner, 1);
    }
    // Records the mode now in place. resizeEvent() compares against it and refresh() reads it, so
    // it has to be set before the refresh() at the end.
    m_layoutLarge = large;
    m_title->setVisible(!large);
    const int side = compact ? 14 : 20;
    // The size is cut down to whole pixels: 30 at a scale of 0.96 is 28.8 and becomes 28.
    m_title->setFont(pxFont(int((compact ? 25 : 30) * scale), 800));
    m_title->setContentsMargins(side, int(14 * scale), side, int(4 * scale));
    if (auto* col = qobject_cast<QVBoxLayout*>(m_inner->layout()))
        col->setContentsMargins(large ? 18 : side, large ? 16 : int(6 * scale), large ? 18 : side, large ? 12 : 0);
    // The accent goes into these style sheets as plain text and does not follow a later change,
    // which is why the handler in showEvent() calls applyLayout() again.
    m_box->setStyleSheet(
        QStringLiteral("QLineEdit { background: rgba(255,255,255,%1); color: white; border: 1px solid "
                       "rgba(255,255,255,34); border-radius: 14px; padding: 0 8px; font-size: 15px; "
                       "selection-background-color: %2; }"
                       "QLineEdit:focus { border: 1px solid %2; }")
            .arg(large ? 16 : 22)
            .arg(accent().name()));
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(255,255,255,18); border: none; }"
                                             "QProgressBar::chunk { background: %1; }")
                                  .arg(accent().name()));
    const bool compactView = compact;
    for (SearchGridView* g : m_grids) g->setProperty("compact", compactView);
    refresh();
}

void SearchScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Resizes can arrive before build() is done, and most of them stay within one mode; just
    // crossing the large limit moves the column.
    if (m_built && isLarge() != m_layoutLarge) applyLayout();
}

// Adds the back button once; further calls return at the first line. The button goes in at
// position 0 and the gap at 1, which moves the search box to 2.
void SearchScreen::showBackControl() {
    if (m_back) return;
    QToolButton* back = makePageBackButton(m_row);
    back->setAccessibleName(QStringLiteral("Volver"));
    m_back = back;
    auto* row = static_cast<QHBoxLayout*>(m_row->layout());
    row->insertWidget(0, back, 0, Qt::AlignVCenter);
    row->insertSpacing(1, 10);
}

void SearchScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_followed) {
        m_followed = true;
        UiLook::follow(this, [this] {
            const QColor a = accent();
            m_songsDelegate->setAccent(a);
            for (SearchGridView* grid : m_grids) grid->setAccent(a);
            m_spinner->setColor(a);
            m_searchingRing->setColor(a);
            m_box->actions().first()->setIcon(AppIcons::icon(QStringLiteral("magnify"), a, 22));
            applyLayout();
        });
        // The mode was first chosen in the constructor, from the size known then, and is compared
        // again now that the page is being shown.
        if (isLarge() != m_layoutLarge) applyLayout();
    }
    if (!m_initialDone) {
        // The flag is set on the first show whether or not there is a query, so initialQuery has
        // to be filled in before that; a later value is not read.
        m_initialDone = true;
        const QString q = initialQuery.trimmed();
        if (!q.isEmpty()) {
            m_box->setText(q);
            m_flow->setBoxText(q);
            QPointer<SearchScreen> self(this);
            // Once the first frame is on screen.
            QTimer::singleShot(0, this, [self, q] {
                if (self) detach(self->m_flow->_onSearch(q, false));
            });
        }
    }
}

void SearchScreen::paintEvent(QPaintEvent*) {
    if (m_scaffold) return;
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    QColor top = accent();
    top.setAlpha(70);
    g.setColorAt(0, top);
    g.setColorAt(0.35, QColor(0x0C, 0x0E, 0x16, 235));
    g.setColorAt(1, QColor(0x07, 0x08, 0x0E, 245));
    p.fillRect(rect(), g);
}

// Starts a search from code. setText() does not emit textEdited, so the flow gets the text by hand
// and the search runs without the typing pause. Recent chips pass false for saveHistory, popular
// cards pass true.
void SearchScreen::searchTerm(const QString& term, bool saveHistory) {
    m_box->setText(term);
    m_flow->setBoxText(term);
    detach(m_flow->_onSearch(term, saveHistory));
}

Json SearchScreen::mergedArtists() const { return search_results::mergedArtists(m_flow->artistas(), m_flow->canciones()); }
Json SearchScreen::mergedAlbums() const { return search_results::mergedAlbums(m_flow->albumes(), m_flow->canciones()); }

// value() makes an unknown tab number answer null instead of reading outside the list.
QAbstractButton* SearchScreen::tabChip(int tab) const { return m_chips.value(tab); }
QString SearchScreen::tabChipCount(int tab) const { return tab >= 0 && tab < m_chips.size() ? m_chips[tab]->count() : QString(); }
// Tab 0 is the song list and has no grid: it becomes index -1, for which value() answers null, as
// for a tab past the last.
SearchGridView* SearchScreen::gridView(int tab) const { return m_grids.value(tab - 1); }
// isHidden() tells whether the strip itself was hidden, so the answer is right even while the page
// as a whole is not on screen, when isVisible() would be false.
bool SearchScreen::tabBarShown() const { return !m_tabStrip->isHidden(); }
bool SearchScreen::progressShown() const { return m_layoutLarge ? !m_spinner->isHidden() : !m_progress->isHidden(); }

// Mind the order of the arguments: albums come before artists here, while the chips show artists
// before albums. All four are ints, so a swapped call would still compile.
void SearchScreen::refreshTabs(int albums, int artists, int playlists, int songs) {
    const QColor a = accent();
    const int sel = m_flow->selectedTab();
    // The plus marks a count that is still growing: 50 loaded songs with more to fetch read "50+".
    const QString songText = QString::number(songs) + (m_flow->hasMoreSongs() ? QStringLiteral("+") : QString());
    const QStringList counts = {songText, QString::number(artists), QString::number(albums), QString::number(playlists)};
    for (int i = 0; i < m_chips.size(); ++i) m_chips[i]->setState(counts[i], sel == i || (i == 0 && (sel < 0 || sel > 3)), a);
    // The strip does not resize its content, so the row of chips is fitted again after the counts
    // have changed their widths.
    if (QWidget* w = m_tabStrip->widget()) w->adjustSize();
}

void SearchScreen::showView(View view, QWidget* page) {
    // Has to be read before setCurrentWidget(); afterwards the page is always the current one and
    // nothing would fade in. The later conditions leave the fade to a visible large page with
    // effects not reduced.
    const bool changedPage = m_stack->currentWidget() != page;
    m_view = view;
    m_stack->setCurrentWidget(page);
    if (changedPage && m_layoutLarge && !UiLook::reduceEffects(this) && isVisible()) {
        auto* effect = new QGraphicsOpacityEffect(page);
        page->setGraphicsEffect(effect);
        // The animation is a child of the effect, and the page owns the effect. If the page gets a
        // new effect before the fade is over, the old effect is deleted and its animation goes
        // with it.
        auto* anim = new QPropertyAnimation(effect, "opacity", effect);
        anim->setDuration(320);
        anim->setEasingCurve(QEasingCurve::OutCubic);
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        QPointer<QWidget> guard(page);
        connect(anim, &QPropertyAnimation::finished, page, [guard] {
            // Removing the effect deletes it together with the animation. If it stayed, the page
            // would go on being drawn through an offscreen picture at every repaint.
            if (guard) guard->setGraphicsEffect(nullptr);
        });
        anim->start();
    }
}

// Brings the widgets in line with the flow and the box text. It runs on each flow change and each
// keystroke, so the two heavy parts, the song list and the suggestions, are rebuilt only when what
// they show differs.
void SearchScreen::refresh() {
    if (!m_built) return;
    const QColor a = accent();
    const QString query = m_box->text().trimmed();
    const bool blank = query.isEmpty();
    const Json& canciones = m_flow->canciones();
    const Json artists = mergedArtists();
    const Json albums = mergedAlbums();
    const bool anyVisible = m_flow->_hasAnyVisibleResults(artists, albums);
    const bool searching = m_flow->isSearching();
    const bool hasSongs = !canciones.empty();

    m_trailing->setIcon(AppIcons::icon(blank ? QStringLiteral("arrow-right") : QStringLiteral("close"), white(220), 20));
    m_trailing->setToolTip(blank ? QStringLiteral("Buscar") : QStringLiteral("Limpiar"));
    m_trailing->setText(m_trailing->toolTip());
    m_play->setVisible(hasSongs);
    m_shuffle->setVisible(hasSongs);
    m_play->setIcon(AppIcons::icon(QStringLiteral("play"), m_layoutLarge ? kRed : a, 24));
    m_spinner->setVisible(m_layoutLarge && searching);
    m_progress->setVisible(!m_layoutLarge && searching);

    // The songs tab's list; the scroll position stays over a page merge.
    const bool hasFavorites = [&] {
        // The checks go from the outside in, so a missing section, one that is not an array and an
        // empty one all answer false without being read further.
        const Json& s = m_flow->songSections();
        return s.is_object() && s.contains("favoritas") && s["favoritas"].is_array() && !s["favoritas"].empty();
    }();
    // The order settles overlaps: loading comes before failed, so a retry under way shows as
    // loading even if the failure is still noted, and the count is shown just when neither
    // applies.
    const auto footer = m_flow->isLoadingMoreSongs() ? SearchSongsModel::Footer::loading
                        : m_flow->loadMoreFailed()   ? SearchSongsModel::Footer::failed
                        : m_flow->hasMoreSongs()     ? SearchSongsModel::Footer::count
                                                     : SearchSongsModel::Footer::none;
    const SongPtr current = PlaybackController::instance().currentSongNotifier.value();
    const QString currentId = current ? current->id : QString();
    if (canciones != m_shownSongs || footer != m_songsModel->footer() || currentId != m_songsModel->currentId()) {
        // Read before setSongs(), which replaces the whole list and may move the scroll bar.
        const int keep = m_songsView->verticalScrollBar()->value();
        // Judges by length alone whether this is the old list with a page added: 50 songs becoming
        // 100 keep the position, 50 becoming 20 do not, and neither does a first list. It must be
        // worked out before m_shownSongs is overwritten. Going to the top after a new search is
        // the job of the searchSettled handler.
        const bool sameStart = canciones.size() >= m_shownSongs.size() && !m_shownSongs.empty();
        if (canciones != m_shownSongs) m_shownSongs = canciones;
        m_songsModel->setSongs(Song::listFromJson(canciones), hasFavorites, footer, currentId);
        if (sameStart) m_songsView->verticalScrollBar()->setValue(keep);
    }
    m_gridModels[0]->setItems(artists);
    m_gridModels[1]->setItems(albums);
    m_gridModels[2]->setItems(m_flow->playlists());
    refreshTabs(int(albums.size()), int(artists.size()), int(m_flow->playlists().size()), int(canciones.size()));

    // The no-results view for the query.
    m_noQuery = query;
    const bool failed = m_flow->errorMessage().has_value();
    m_noIcon->setPixmap(AppIcons::pixmap(failed ? QStringLiteral("wifi-off") : QStringLiteral("magnify-close"), white(170),
                                         54, devicePixelRatioF()));
    m_noMessage->setText(failed ? QStringLiteral("No se pudo completar la búsqueda.")
                         : query.isEmpty()
                             ? QStringLiteral("Escribe algo para buscar en tu música.")
                             : QStringLiteral("No se encontraron resultados para \"") + query + QStringLiteral("\"."));
    m_noDetail->setText(failed ? *m_flow->errorMessage() : QString());
    m_noDetail->setVisible(failed);
    m_noButton->setText(failed ? QStringLiteral("Reintentar búsqueda") : QStringLiteral("Ver búsquedas recientes"));
    m_noButton->setIcon(AppIcons::icon(failed ? QStringLiteral("refresh") : QStringLiteral("history"),
                                       failed ? AppColors::_getContrastingTextColor(a) : QColor(Qt::white), 18));
    m_noButton->setStyleSheet(
        failed ? QStringLiteral("QPushButton { background: %1; color: %3; border: none; border-radius: 18px; padding: "
                                "9px 18px; font-size: 14px; font-weight: 700; } QPushButton:hover { background: %2; }")
                     .arg(a.name(), a.lighter(115).name(), AppColors::_getContrastingTextColor(a).name())
               : QStringLiteral("QPushButton { background: transparent; color: white; border: none; padding: 9px 14px; "
                                "font-size: 14px; font-weight: 600; } QPushButton:hover { background: "
                                "rgba(255,255,255,20); border-radius: 18px; }"));

    // A query of two letters or more is asked once the typing pauses: until
    // then there is no answer to tell "no results" from, so the page waits
    // on the searching view (earlier results stay while there are any).
    const bool awaitingAnswer = !searching && !blank && query.size() >= 2 && m_flow->isDebouncing();

    // The searching view.
    m_status->setText(awaitingAnswer ? QStringLiteral("Buscando \"") + query + QStringLiteral("\"...")
                                     : m_flow->statusText());
    m_slowNote->setVisible(!query.isEmpty() || !m_flow->currentQuery().isEmpty());

    // Which view stands under the search row.
    const int tab = std::clamp(m_flow->selectedTab(), 0, 3);
    // The order of the cases matters. A blank box shows the suggestions whatever the flow still
    // holds. Next, anything visible stays up during a new search: typing "ro" over a list of songs
    // keeps the songs, while with nothing to show the same typing reaches the last branch, the
    // searching view.
    if (blank) {
        refreshIdle();
        m_tabStrip->hide();
        showView(View::idle, m_idle);
    } else if ((!searching && !awaitingAnswer) || anyVisible) {
        m_tabStrip->show();
        if (m_layoutLarge && !anyVisible) {
            // With nothing found at all, a large page shows the same message on each tab, before
            // the selected tab is looked at.
            showView(View::noResults, m_noResults);
        } else if (tab == 0 && !hasSongs) {
            // Artists or albums may still have been found here, and the tab strip stays shown to
            // reach them. The grids need no such case because they draw their own empty text.
            showView(View::noResults, m_noResults);
        } else {
            m_tabs->setCurrentIndex(tab);
            showView(View::results, m_tabs);
        }
    } else {
        m_tabStrip->setVisible(m_layoutLarge);
        showView(View::searching, m_searching);
    }
    // Sent last, so that a listener finds the models, the chips and the current view already up to
    // date.
    Q_EMIT refreshed();
}

// Answers null when no term is left, and refreshIdle() skips such sections. The plain terms are
// wrapped in the same "termino" objects the popular lists use, so that one filter serves both. The
// section has no parent yet; the column's layout gives it one.
QWidget* SearchScreen::buildRecentSection() {
    Json wrapped = Json::array();
    for (const QString& t : m_flow->recentSearches()) wrapped.push_back(Json{{"termino", toStd(t)}});
    const Json kept = SearchSuggestion::filter(wrapped, m_box->text());
    if (kept.empty()) return nullptr;
    auto* section = new QWidget;
    // idleSectionTitles() reads the object name, so it must stay the same as the visible title.
    section->setObjectName(QStringLiteral("Búsquedas recientes"));
    auto* col = new QVBoxLayout(section);
    col->setContentsMargins(0, 0, 0, 20);
    col->setSpacing(10);
    col->addWidget(library_parts::label(QStringLiteral("Búsquedas recientes"), 18, 800, Qt::white, section));
    auto* wrap = new WrapRow(12, 8, section);
    for (const Json& item : kept) {
        const QString term = json::text(item.value("termino", Json("")));
        auto* chip = new RecentChip(term, wrap);
        wrap->add(chip);
        QPointer<SearchScreen> self(this);
        connect(chip, &QPushButton::clicked, this, [self, term] {
            if (self) self->searchTerm(term, false);
        });
    }
    col->addWidget(wrap);
    return section;
}

// Works like buildRecentSection(): null when the filter leaves nothing, otherwise a section
// without a parent whose object name is its title.
QWidget* SearchScreen::buildPopularSection(const QString& title, const Json& items) {
    const Json kept = SearchSuggestion::filter(items, m_box->text());
    if (kept.empty()) return nullptr;
    auto* section = new QWidget;
    section->setObjectName(title);
    auto* col = new QVBoxLayout(section);
    col->setContentsMargins(0, 0, 0, 20);
    col->setSpacing(10);
    col->addWidget(library_parts::label(title, 18, 800, Qt::white, section));
    // Text scale step: none here (the app has no text scale setting).
    const QSize card(132, 122);
    auto* strip = new QScrollArea(section);
    strip->setFixedHeight(card.height() + 4);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setStyleSheet(scrollStyle());
    strip->viewport()->setAutoFillBackground(false);
    auto* row = new QWidget;
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(11);
    // One loader for the strip, owned by the row, so it goes away with the cards when the
    // suggestions are rebuilt.
    auto* covers = new SongCoverThumbnails(row);
    for (const Json& item : kept) {
        const QString term = json::text(item.value("termino", Json("")));
        // A missing cover, or one that is not a string, such as a JSON null, becomes an empty
        // text, and the card then shows its gradient.
        const QString cover = item.contains("portada_url") && item["portada_url"].is_string()
                                  ? json::text(item["portada_url"])
                                  : QString();
        auto* c = new PopularCard(term, cover, accent(), covers, card, row);
        rl->addWidget(c);
        QPointer<SearchScreen> self(this);
        connect(c, &QAbstractButton::clicked, this, [self, term] {
            if (self) self->searchTerm(term, true);
        });
    }
    // The scroll area does not resize its content, so the row needs its full width before it goes
    // in. Ten cards take 10 * 132 + 9 * 11 = 1419.
    row->adjustSize();
    strip->setWidget(row);
    row->setAutoFillBackground(false);
    HorizontalStrip::install(strip);
    col->addWidget(strip);
    return section;
}

void SearchScreen::refreshIdle() {
    // The key joins what the column is built from. The separator characters keep lists apart that
    // would otherwise read the same, such as "ab", "c" and "a", "bc". The box text is left out
    // because refresh() calls this with a blank box only. Anything new the sections come to depend
    // on has to be added here, or they will not be rebuilt.
    const QString key = m_flow->recentSearches().join(QChar(1)) + QChar(2) + json::dumpText(m_flow->trendingDia()) +
                        json::dumpText(m_flow->trendingSemana()) + json::dumpText(m_flow->ranking()) +
                        (m_layoutLarge ? QStringLiteral("L") : QStringLiteral("S")) + QString::number(width());
    if (key == m_idleKey && m_idleColumn) return;
    m_idleKey = key;
    auto* page = new QWidget;
    auto* h = new QHBoxLayout(page);
    // The viewport may have no width before its first layout; the page's own width stands in then.
    const int w = m_idle->viewport()->width() > 0 ? m_idle->viewport()->width() : width();
    const int side = w >= 600 ? 18 : 12;
    h->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(page);
    column->setObjectName(QStringLiteral("suggestionColumn"));
    // From 900 on the column stops at 760 and the stretches on both sides centre it. Below that
    // its stretch of 100 against 1 and 1 gives it nearly everything, about 400 of 408.
    if (w >= 900) column->setMaximumWidth(760);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(m_layoutLarge ? side : 0, 8, m_layoutLarge ? side : 0, 24);
    col->setSpacing(0);
    QList<QWidget*> sections;
    sections << buildRecentSection();
    sections << buildPopularSection(QStringLiteral("Tendencias de hoy"), m_flow->trendingDia());
    sections << buildPopularSection(QStringLiteral("Tendencias de la semana"), m_flow->trendingSemana());
    if (!m_layoutLarge) sections << buildPopularSection(QStringLiteral("Mas buscadas"), m_flow->ranking());
    for (QWidget* s : sections)
        if (s) col->addWidget(s);
    col->addStretch();
    h->addStretch(1);
    h->addWidget(column, 100);
    h->addStretch(1);
    m_idle->setWidget(page);  // deletes the previous column
    page->setAutoFillBackground(false);
    m_idleColumn = column;
}

// The column's children also include its layout, which the cast drops, and the names are those the
// section builders set. They come in the order the sections were added.
QStringList SearchScreen::idleSectionTitles() const {
    QStringList out;
    if (!m_idleColumn) return out;
    for (QObject* o : m_idleColumn->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->objectName().isEmpty()) out << w->objectName();
    return out;
}

// Searches the whole depth of the column, so recent chips and popular cards come in one list. It
// is empty until the suggestions have been built once.
QList<QAbstractButton*> SearchScreen::idleButtons() const {
    return m_idleColumn ? m_idleColumn->findChildren<QAbstractButton*>() : QList<QAbstractButton*>();
}

// `index` is a place in the song list, not a view row. The list is copied first, so the queue
// handed to play() stays as it was at the click even if refresh() changes the model meanwhile.
void SearchScreen::playSongAt(int index) {
    const SongList songs = m_songsModel->songs();
    if (index < 0 || index >= songs.size()) return;
    SongPtr song = songs.at(index);
    detach(m_flow->_registrarAccionBusqueda(song, m_box->text()));
    if (m_calls.play) detach(m_calls.play(song, index, songs));
}

void SearchScreen::openArtist(const QString& name) {
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) nav = rootNavigatorKey();
    if (!nav || name.trimmed().isEmpty()) return;
    // The page needs its close callback before its route exists, so the callback shares a holder
    // that push() fills afterwards. The QPointers make it do nothing once the route or the
    // navigator is gone, and it does not capture the search page.
    auto holder = std::make_shared<QPointer<Route>>();
    QPointer<AppNavigator> navGuard(nav);
    auto* page = new ArtistDetailScreen(
        name,
        [navGuard, holder] {
            if (navGuard && *holder) navGuard->removeRoute(*holder);
        },
        0);
    *holder = nav->push(page, RouteKind::Page);
}

// Opens the sheet for an album or playlist card. An item that carries its songs is shown at once;
// for the others the sheet gets a loader that fetches the detail by id.
MediaSheet* SearchScreen::_showPlaylistModal(const Json& item) {
    using namespace search_results;
    MediaSheetOptions o;
    o.openFraction = 0.75;
    o.minFraction = 0.40;
    o.maxFraction = 0.95;
    o.userId = m_userId;
    o.accent = accent();
    o.play = m_calls.play;
    const Json embedded = itemEmbeddedSongs(item);
    // Used for the item itself and for a fetched detail, so both sheets are filled by the same
    // rules. The number of songs read is passed along with the data when the count is worked out.
    auto contentOf = [](const Json& data) {
        MediaSheetContent c;
        c.songs = Song::listFromJson(itemEmbeddedSongs(data));
        c.title = sheetTitle(data);
        c.count = sheetCount(data, int(c.songs.size()));
        return c;
    };
    if (!embedded.empty()) {
        o.content = contentOf(item);
    } else {
        const QString id = itemId(item);
        // A copy, so that the loader does not depend on this page still being there when the sheet
        // runs it.
        auto detail = playlistDetail;
        o.load = [detail, id, contentOf]() -> QCoro::Task<std::optional<MediaSheetContent>> {
            // The outer lambda only passes its captures as arguments to a coroutine without
            // captures. Arguments are kept in the coroutine's frame, so the load can go on even if
            // o.load is destroyed while it is suspended.
            return [](decltype(detail) fetch, QString pid,
                      decltype(contentOf) convert) -> QCoro::Task<std::optional<MediaSheetContent>> {
                if (!fetch) co_return std::nullopt;
                auto call = fetch(pid);
                std::optional<Json> data = co_await std::move(call);
                // No answer, or one that is not a JSON object, counts as a failed load and is
                // never turned into an empty sheet.
                if (!data || !data->is_object()) co_return std::nullopt;
                co_return convert(*data);
            }(detail, id, contentOf);
        };
    }
    return showMediaSheet(this, std::move(o));
}
