/*
 * Builds the results panel of the desktop home: a search box and microphone button, two mix
 * buttons, filter chips and a painted song list. The constructor creates the widgets and their
 * connections. Accent colours, chips and songs arrive only with refresh(), which reads them from
 * the home object and ends by placing the children. A chip click stores its key on the home and
 * notifies it, and the list is computed from that key by the desktop_home rules. Playing a row
 * goes straight to the home, while the mix buttons start coroutines that load a queue behind a
 * dialog first and must check that the panel still exists afterwards.
 */
#include "platform/detach.h"
#include "widgets/plain_text.h"
#include "screens/desktop/desktop_home_panels.h"
#include "servicios/vexa_services.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/format_playback_duration.h"
#include "widgets/library_parts.h"
#include "widgets/music_loading_dialog.h"
#include "widgets/playlist_dialogs.h"
#include "widgets/snack_bar_host.h"
#include "widgets/song_context_menu.h"
#include "widgets/song_list_model.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include "widgets/list_keys.h"

#include <QScrollBar>

// One painted result row: cover 58 (corners 16), title, artist • album,
// plays, length and the three-dot button; 10 px between rows.
class ResultRowDelegate : public QStyledItemDelegate {
public:
    // Painting and hit testing both derive from this height, so a change here moves the dots
    // button and its click area together.
    static constexpr int kRow = 74;
    static constexpr int kSpacing = 10;
    ResultRowDelegate(QListView* view, DesktopHomeExperience* home) : QStyledItemDelegate(view), m_view(view), m_home(home) {
        m_thumbs = new SongCoverThumbnails(view->viewport());
    }
    // Uses only the right and top edges of the rectangle plus kRow, so it gives the same answer
    // for the 74 px card in paint() and for the 84 px item rectangle that visualRect() returns on
    // a click. For a row with right() 299 and top 0 the button covers x 259 to 294 and y 19 to 54.
    static QRect dotsRect(const QRect& row) { return QRect(row.right() - 40, row.top() + (kRow - 36) / 2, 36, 36); }

    // The gap is part of each item: 74 + 10 = 84 px. paint() fills only the top 74, which leaves
    // the last 10 empty as the space between cards.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, kRow + kSpacing}; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const SongPtr song = index.data(SongListModel::SongRole).value<SongPtr>();
        if (!song) return;
        const QColor accent = m_home ? m_home->accent() : QColor(33, 150, 243);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect row(option.rect.left(), option.rect.top(), option.rect.width(), kRow);
        const bool hover = option.state & QStyle::State_MouseOver;
        p->setPen(QPen(QColor(255, 255, 255, hover ? 34 : 16), 1));
        p->setBrush(QColor(255, 255, 255, hover ? 18 : 8));
        p->drawRoundedRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        const QRect cover(row.left() + 8, row.top() + (kRow - 58) / 2, 58, 58);
        const QString source = songCoverSource(*song);
        // The thumbnail is requested in device pixels, so a screen ratio of 2 asks for 116 rather
        // than 58 and the cover stays sharp. A song with no cover source passes a null image on to
        // drawCover.
        const QImage img = source.isEmpty() ? QImage() : m_thumbs->thumbnail(source, int(58 * p->device()->devicePixelRatioF()));
        library_parts::drawCover(p, cover, img, 16, QStringLiteral("music-note"), 24, QColor(255, 255, 255, 18));
        const int textLeft = cover.right() + 14;
        const QString length = formatPlaybackDurationMs(song->duration.value_or(0));
        // The length has to be measured in the font it is drawn with further down, because the
        // title's width depends on this measurement. Changing one of the two font calls means
        // changing the other.
        p->setFont(AppFonts::font(13, 500));
        const int lengthW = p->fontMetrics().horizontalAdvance(length);
        // Reserves the right side for the dots (48 px) and the length. With row.left() 0,
        // row.right() 599 and a 30 px length, text runs from 79 to 509, so w is 430, and the
        // length box starts at 517. The floor of 10 below keeps the width positive in very narrow
        // rows.
        const int textRight = row.right() - 48 - lengthW - 12;
        const int w = std::max(10, textRight - textLeft);
        const QString second = desktop_home::artistAlbumLine(*song);
        const int plays = song->playCount.value_or(0);
        // Counts the lines that will really be drawn, so the block stays vertically centred
        // whichever are missing. Title and plays without an artist or album give 2 lines, 38 px,
        // and a start (74 - 38) / 2 = 18 px below the top.
        const int lines = 1 + (second.isEmpty() ? 0 : 1) + (plays > 0 ? 1 : 0);
        int y = row.top() + (kRow - lines * 19) / 2;
        p->setPen(Qt::white);
        // The font is set before eliding because fontMetrics() measures with the painter's current
        // font.
        p->setFont(AppFonts::font(15, 700));
        p->drawText(QRect(textLeft, y, w, 20), Qt::AlignVCenter | Qt::AlignLeft,
                    p->fontMetrics().elidedText(song->title, Qt::ElideRight, w));
        y += 19;
        p->setFont(AppFonts::font(13, 500));
        if (!second.isEmpty()) {
            p->setPen(QColor(255, 255, 255, 150));
            p->drawText(QRect(textLeft, y, w, 19), Qt::AlignVCenter | Qt::AlignLeft,
                        p->fontMetrics().elidedText(second, Qt::ElideRight, w));
            y += 19;
        }
        if (plays > 0) {
            p->setPen(accent);
            p->setFont(AppFonts::font(12, 600));
            p->drawText(QRect(textLeft, y, w, 19), Qt::AlignVCenter | Qt::AlignLeft,
                        QString::number(plays) + QStringLiteral(" reproducciones"));
        }
        p->setFont(AppFonts::font(13, 500));
        p->setPen(QColor(255, 255, 255, 160));
        p->drawText(QRect(row.right() - 48 - lengthW - 4, row.top(), lengthW + 4, kRow), Qt::AlignVCenter | Qt::AlignRight, length);
        const QRect dots = dotsRect(row);
        p->drawPixmap(dots.left() + 6, dots.top() + 6,
                      AppIcons::pixmap(QStringLiteral("dots-horizontal"), QColor(255, 255, 255, 190), 24, p->device()->devicePixelRatioF()));
        paintRowFocus(p, option, QRectF(row), accent, 18);
        p->restore();
    }

    SongCoverThumbnails* thumbs() const { return m_thumbs; }

private:
    QPointer<QListView> m_view;
    QPointer<DesktopHomeExperience> m_home;
    SongCoverThumbnails* m_thumbs;
};

// The home pointer may be null, so the code here tests it before use and falls back to a fixed
// blue accent or an empty user id.
DesktopResultsPanel::DesktopResultsPanel(DesktopHomeExperience* home, QWidget* parent) : HomeGlassPanel(home, parent) {
    // The button lambdas hold this guarded pointer rather than the raw one, since they can still
    // run on a paint or click after the home object is destroyed.
    QPointer<DesktopHomeExperience> h(home);
    m_search = new HomeButton(
        [h](QPainter& p, const HomeButton& self) {
            const QColor accent = h ? h->accent() : QColor(33, 150, 243);
            p.setPen(QPen(QColor(255, 255, 255, self.hovered() ? 46 : 26), 1));
            p.setBrush(QColor(255, 255, 255, self.isDown() ? 26 : self.hovered() ? 18 : 11));
            p.drawRoundedRect(QRectF(self.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
            const qreal dpr = self.devicePixelRatioF();
            p.drawPixmap(16, (self.height() - 22) / 2, AppIcons::pixmap(QStringLiteral("magnify"), QColor(255, 255, 255, 170), 22, dpr));
            p.drawPixmap(self.width() - 38, (self.height() - 22) / 2, AppIcons::pixmap(QStringLiteral("arrow-top-right"), accent, 22, dpr));
            p.setPen(QColor(255, 255, 255, 140));
            p.setFont(AppFonts::font(14, 500));
            const QRect text = self.rect().adjusted(50, 0, -48, 0);
            p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                       p.fontMetrics().elidedText(QStringLiteral("Abrir búsqueda completa con historial y tendencias"),
                                                  Qt::ElideRight, text.width()));
        },
        this);
    m_search->setObjectName(QStringLiteral("desktopSearchBox"));
    m_search->setAccessibleName(QStringLiteral("Abrir búsqueda completa con historial y tendencias"));
    m_search->setFixedHeight(56);
    // The callback in the config is optional, so it is tested as well as the home before being
    // called.
    connect(m_search, &QAbstractButton::clicked, this, [h] {
        if (h && h->config().onOpenSection) h->config().onOpenSection(2);
    });
    m_mic = new HomeButton(
        [h](QPainter& p, const HomeButton& self) {
            const QColor accent = h ? h->accent() : QColor(33, 150, 243);
            QColor fill = accent;
            fill.setAlpha(self.isDown() ? 255 : self.hovered() ? 235 : 210);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(self.rect()), 18, 18);
            p.drawPixmap((self.width() - 26) / 2, (self.height() - 26) / 2,
                         AppIcons::pixmap(QStringLiteral("microphone"), Qt::white, 26, self.devicePixelRatioF()));
        },
        this);
    m_mic->setToolTip(QStringLiteral("Reconocer audio"));
    m_mic->setAccessibleName(QStringLiteral("Reconocer audio"));
    m_mic->setFixedSize(56, 56);
    connect(m_mic, &QAbstractButton::clicked, this, [h] {
        if (h) h->openIdentify();
    });
    m_heading = plain_text::label(new QLabel(QStringLiteral("Descubre algo nuevo"), this));
    m_heading->setFont(AppFonts::font(26, 800));
    m_heading->setStyleSheet(QStringLiteral("color: white;"));
    m_radio = new QPushButton(QStringLiteral("Mi radio"), this);
    m_surprise = new QPushButton(QStringLiteral("Sorpréndeme"), this);
    for (QPushButton* b : {m_radio, m_surprise}) {
        b->setFont(AppFonts::font(15, 700));
        b->setCursor(Qt::PointingHandCursor);
        b->setFixedHeight(48);
        b->setIconSize(QSize(22, 22));
    }
    // The coroutine is a member function, so its state does not depend on this short-lived lambda
    // call. detach() lets the click handler return while the queue is still loading.
    connect(m_radio, &QPushButton::clicked, this, [this] { detach(_playRandomTotal()); });
    connect(m_surprise, &QPushButton::clicked, this, [this] { detach(_playSurprise()); });
    m_chipBox = new QWidget(this);
    m_section = plain_text::label(new QLabel(QStringLiteral("Canciones"), this));
    m_section->setFont(AppFonts::font(18, 800));
    m_section->setStyleSheet(QStringLiteral("color: white;"));
    m_count = plain_text::label(new QLabel(this));
    m_count->setFont(AppFonts::font(13, 700));
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_empty = homeEmptyState(QStringLiteral("No encontramos canciones para esta búsqueda."), this);
    m_list = homeSongList(QStringLiteral("desktopResultsList"), this);
    m_list->setAccessibleName(QStringLiteral("Canciones"));
    m_model = new SongListModel(this);
    m_list->setModel(m_model);
    // setItemDelegate() does not take ownership, so the delegate is given the list as its parent
    // and is deleted along with it.
    m_delegate = new ResultRowDelegate(m_list, home);
    m_list->setItemDelegate(m_delegate);
    // Covers can arrive after a row was painted without one. Repainting the whole viewport lets
    // paint() ask again and pick them up.
    connect(m_delegate->thumbs(), &SongCoverThumbnails::thumbnailReady, m_list->viewport(), qOverload<>(&QWidget::update));
    // The menus find a song through the model at the time of use, so they follow every setSongs()
    // call. The user id is a value handed over here, which is why refresh() sets it again.
    m_menus = new SongListMenus(
        m_list, [this](const QModelIndex& i) { return m_model->songAt(i); }, home ? home->config().userId : QString());
    // Mouse events of an item view go to its viewport, not to the list itself, so the filter has
    // to sit there to see the release position.
    m_list->viewport()->installEventFilter(this);
    // clicked() carries only the index, not the position, so the handler relies on m_clickAt. The
    // event filter sees the release before the view does, hence the position is already stored
    // when this runs. It is in viewport coordinates, the same as visualRect().
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        const QRect row = m_list->visualRect(index);
        // A hit on the dots returns even when no dialog can open, so it never falls through to
        // playing the row.
        if (ResultRowDelegate::dotsRect(row).contains(m_clickAt)) {
            const SongPtr song = m_model->songAt(index);
            if (song && m_home) detach(showAddToPlaylistDialog(this, song, m_home->config().userId));
            return;
        }
        playRow(index.row());
    });
    // Keyboard activation bypasses the click handler: m_clickAt would still hold the last mouse
    // position there, and could be mistaken for a press on the dots.
    enableListKeys(m_list, [this](const QModelIndex& index) { playRow(index.row()); });
}

bool DesktopResultsPanel::eventFilter(QObject* watched, QEvent* event) {
    // Where the click that ends as clicked() landed: the dots or the row.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease)
        m_clickAt = static_cast<QMouseEvent*>(event)->pos();
    // The event must be passed on. Returning true would keep the release from the view, and
    // clicked() would not be emitted.
    return false;
}

QStringList DesktopResultsPanel::radioMessages() {
    return {QStringLiteral("Aquí encontrarás canciones que encajan con tus artistas, géneros y favoritos."),
            QStringLiteral("Afinando la mezcla con tus gustos..."), QStringLiteral("Casi lista para sonar.")};
}

QStringList DesktopResultsPanel::surpriseMessages() {
    return {QStringLiteral("Saliendo un poco de tu burbuja..."), QStringLiteral("Buscando artistas nuevos para ti..."),
            QStringLiteral("Conectando estilos inesperados..."), QStringLiteral("Tu siguiente favorita puede estar aquí.")};
}

// Chips are recreated only when the filter list differs from the last one. That list depends on
// the recommended songs alone, so choosing another key leaves the buttons alive, including the one
// whose click is being handled, and only the highlight changes.
void DesktopResultsPanel::rebuildChips() {
    if (!m_home) return;
    const QList<desktop_home::ReasonFilter> filters = desktop_home::reasonFilters(m_home->_recommended);
    if (filters != m_filters) {
        qDeleteAll(m_chips);
        m_chips.clear();
        // m_filters and m_chips stay parallel: entry i of one belongs to entry i of the other. The
        // highlight loop at the end indexes both, so they must be changed together.
        m_filters = filters;
        QPointer<DesktopHomeExperience> h(m_home);
        for (const auto& f : m_filters) {
            const QString label = f.label;
            auto* chip = new HomeButton(
                [h, label](QPainter& p, const HomeButton& self) {
                    const QColor accent = h ? h->accent() : QColor(33, 150, 243);
                    // Serves as a blend factor: the white fill fades out as the accent tint fades
                    // in, at 0 giving 5% white and at 1 giving 20% accent. Border, text colour and
                    // weight cannot blend here, so they switch once it passes 0.5.
                    const double t = self.highlight();
                    QColor fill = QColor::fromRgbF(1, 1, 1, 0.05 * (1 - t));
                    QColor tint = accent;
                    tint.setAlphaF(0.2 * t);
                    p.setPen(QPen(t > 0.5 ? accent : QColor(255, 255, 255, 30), 1));
                    p.setBrush(fill);
                    const QRectF r = QRectF(self.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
                    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
                    p.setBrush(tint);
                    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
                    if (self.hovered()) {
                        p.setBrush(QColor(255, 255, 255, 14));
                        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
                    }
                    p.setPen(t > 0.5 ? accent : QColor(255, 255, 255, 200));
                    p.setFont(AppFonts::font(13, t > 0.5 ? 700 : 500));
                    const QRect text = self.rect().adjusted(14, 0, -14, 0);
                    p.drawText(text, Qt::AlignCenter, p.fontMetrics().elidedText(label, Qt::ElideRight, text.width()));
                },
                m_chipBox);
            chip->setAccessibleName(label);
            chip->setToolTip(plain_text::toolTip(label));
            // Copied because the click happens long after the loop, and m_filters may have been
            // replaced by then.
            const QString key = f.key;
            connect(chip, &QAbstractButton::clicked, this, [h, key] {
                if (!h) return;
                h->_selectedReasonKey = key;
                h->notifyStateChanged();
            });
            chip->setFixedHeight(36);
            // Measured in the bold weight used when highlighted, so the chip does not need to grow
            // on selection. A 60 px label gives a 90 px chip, of which 62 remain inside the 14 px
            // side margins. A 250 px label is capped at 220 and drawn elided.
            const int w = std::min(220, QFontMetrics(AppFonts::font(13, 700)).horizontalAdvance(label) + 30);
            chip->setFixedWidth(w);
            chip->show();
            m_chips.append(chip);
        }
        // Chips made after the list would come last in the Tab order: they
        // go between the mix buttons and the songs, where they are shown.
        QWidget* previous = m_surprise;
        for (HomeButton* chip : m_chips) {
            QWidget::setTabOrder(previous, chip);
            previous = chip;
        }
        if (!m_chips.isEmpty()) QWidget::setTabOrder(previous, m_list);
    }
    for (int i = 0; i < m_chips.size(); ++i) m_chips[i]->setHighlighted(m_filters[i].key == m_home->_selectedReasonKey);
}

// Safe to repeat after any state change on the home, as it recomputes everything from there.
// Layout comes last because it depends on the mix buttons' visibility and on the chips set up
// before it.
void DesktopResultsPanel::refresh() {
    if (!m_home) return;
    const QColor accent = m_home->accent();
    const bool mixes = m_home->_isHomeSection();
    m_radio->setVisible(mixes);
    m_surprise->setVisible(mixes);
    m_radio->setIcon(AppIcons::icon(QStringLiteral("shuffle"), AppColors::_getContrastingTextColor(accent), 22));
    m_surprise->setIcon(AppIcons::icon(QStringLiteral("search-web"), accent, 22));
    m_radio->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %4; border: none; border-radius: 16px; }"
                                          "QPushButton:hover { background: %2; } QPushButton:pressed { background: %3; }")
                               .arg(accent.name(), accent.lighter(112).name(), accent.darker(115).name(),
                                    AppColors::_getContrastingTextColor(accent).name()));
    // Each chained arg() fills the lowest-numbered marker left, so the order must be name, red,
    // green, blue. The first call replaces both uses of %1.
    m_surprise->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: %1; border: 1.5px solid %1; border-radius: 16px; }"
                       "QPushButton:hover { background: rgba(%2,%3,%4,30); } QPushButton:pressed { background: rgba(%2,%3,%4,60); }")
            .arg(accent.name())
            .arg(accent.red())
            .arg(accent.green())
            .arg(accent.blue()));
    m_count->setStyleSheet(QStringLiteral("color: %1;").arg(accent.name()));
    rebuildChips();
    // The count text and the two visibility switches below all derive from this same list, so
    // exactly one of the list and the empty notice is enabled and the number matches the rows.
    const SongList shown = desktop_home::shownResults(m_home->lists(), m_home->_selectedReasonKey);
    m_model->setSongs(shown);
    m_count->setText(shown.isEmpty() ? QString() : QString::number(shown.size()) + QStringLiteral(" resultados"));
    m_empty->setVisible(shown.isEmpty());
    m_list->setVisible(!shown.isEmpty());
    m_menus->setUserId(m_home->config().userId);
    layoutChildren();
}

void DesktopResultsPanel::resizeEvent(QResizeEvent*) { layoutChildren(); }

// Positions are stacked from the top by hand, with y as the running offset, and the list takes
// whatever height is left. With mix buttons and a single line of chips the list starts
// 56+20+34+14+48+16+36+18+26+10 = 278 px below the inner top.
void DesktopResultsPanel::layoutChildren() {
    const QRect in = inner();
    int y = in.top();
    // QRect::right() is left + width - 1, so the 1 is added back to make the button end exactly at
    // the inner edge. The list height below does the same with bottom().
    m_mic->move(in.right() + 1 - m_mic->width(), y);
    m_search->setGeometry(in.left(), y, std::max(0, in.width() - m_mic->width() - 10), 56);
    y += 56 + 20;
    m_heading->setGeometry(in.left(), y, in.width(), 34);
    y += 34 + 14;
    if (m_radio->isVisible()) {
        // The second button takes the remainder, so an odd pixel is not lost: a width of 401 gives
        // 194 and 195 with 12 between them.
        const int half = (in.width() - 12) / 2;
        m_radio->setGeometry(in.left(), y, half, 48);
        m_surprise->setGeometry(in.left() + half + 12, y, in.width() - half - 12, 48);
        y += 48 + 16;
    }
    // Chips wrap over as many lines as needed, 10 apart.
    int cx = 0, cy = 0;
    for (HomeButton* chip : m_chips) {
        const int w = std::min(chip->width(), in.width());
        // The cx > 0 test keeps a chip that fills a line by itself from leaving an empty line
        // above it. In 300 px, chips of 120, 120 and 90 place the third at y 46, since 260 + 90
        // exceeds 300, and the box becomes 82 high.
        if (cx > 0 && cx + w > in.width()) {
            cx = 0;
            cy += 36 + 10;
        }
        chip->setGeometry(cx, cy, w, 36);
        cx += w + 10;
    }
    const int chipsH = m_chips.isEmpty() ? 0 : cy + 36;
    m_chipBox->setGeometry(in.left(), y, in.width(), chipsH);
    y += chipsH + 18;
    m_section->setGeometry(in.left(), y, in.width() / 2, 26);
    m_count->setGeometry(in.left() + in.width() / 2, y, in.width() - in.width() / 2, 26);
    y += 26 + 10;
    // Clamped at 0 because in a short window the fixed parts above can already reach past the
    // bottom.
    const QRect listRect(in.left(), y, in.width(), std::max(0, in.bottom() + 1 - y));
    m_list->setGeometry(listRect);
    m_empty->setGeometry(listRect.left(), listRect.top(), listRect.width(), std::min(listRect.height(), 120));
}

// The row plays with the model's whole current list as its queue, so what follows it is what the
// panel shows.
void DesktopResultsPanel::playRow(int row) {
    if (!m_home) return;
    const SongPtr song = m_model->songAt(row);
    if (!song) return;
    detach(m_home->_playSong(song, m_model->songs()));
}

// Strings are taken by value because a coroutine can outlive the caller's arguments. Both callers
// await this inside a try block, so a failure in the load can leave here as an exception.
QCoro::Task<SongList> DesktopResultsPanel::_loadRadioQueueWithDialog(QString firstMessage, QString title, bool surprise) {
    QPointer<DesktopResultsPanel> self(this);
    auto service = m_home ? m_home->_service : VexaService::create();
    MusicLoadingSpec spec;
    spec.title = title;
    spec.messages = surprise ? surpriseMessages() : radioMessages();
    // The callers pass the first message of the same list, which is then not added twice: the
    // radio list stays at three entries. Only a different opening text is put in front.
    if (!firstMessage.isEmpty() && spec.messages.value(0) != firstMessage) spec.messages.prepend(firstMessage);
    spec.accent = m_home ? m_home->accent() : QColor(33, 150, 243);
    spec.icon = surprise ? QStringLiteral("search-web") : QStringLiteral("radio");
    // A coroutine made from a lambda reads its captures from the closure object, not from its own
    // frame. Keeping task as a local here preserves the closure, and the service in it, until the
    // await below has finished.
    std::function<QCoro::Task<SongList>()> task;
    if (surprise) {
        task = [service]() -> QCoro::Task<SongList> { co_return co_await service->getSurpriseSongs(); };
    } else {
        task = [service]() -> QCoro::Task<SongList> {
            const Result<SongList> r = co_await service->getPersonalizedRandomSongs();
            // The task can return only a song list, so the failed Result becomes an exception and
            // its message travels with it.
            if (!r.ok()) throw std::runtime_error(r.error().toStdString());
            co_return r.value();
        };
    }
    auto run = runWithMusicLoadingDialog<SongList>(this, spec, task);
    co_return co_await std::move(run);
}

QCoro::Task<void> DesktopResultsPanel::_playRandomTotal() {
    QPointer<DesktopResultsPanel> self(this);
    SongList songs;
    try {
        auto task = _loadRadioQueueWithDialog(radioMessages().first(), QStringLiteral("Preparando Mi radio"));
        songs = co_await std::move(task);
    } catch (...) {
        co_return;  // a failed connection: the dialog closed, nothing plays
    }
    // The panel or the home may have been destroyed while the dialog was up, so self is tested
    // before any member is touched. An empty list also ends here, which makes first() valid below.
    if (!self || !self->m_home || songs.isEmpty()) co_return;
    auto play = self->m_home->_playSong(songs.first(), songs, true);
    co_await std::move(play);
}

// Unlike the radio button, this one tells the user when nothing could be loaded. The exception is
// swallowed and songs stays empty, so a failed load and an empty answer share the same message.
QCoro::Task<void> DesktopResultsPanel::_playSurprise() {
    QPointer<DesktopResultsPanel> self(this);
    SongList songs;
    try {
        auto task = _loadRadioQueueWithDialog(surpriseMessages().first(), QStringLiteral("Preparando Sorpréndeme"), true);
        songs = co_await std::move(task);
    } catch (...) {
    }
    if (!self || !self->m_home) co_return;
    if (songs.isEmpty()) {
        showSnackBar(self, QStringLiteral("No pudimos preparar Sorpréndeme. Revisa tu conexión e inténtalo otra vez."), 4000);
        co_return;
    }
    auto play = self->m_home->_playSong(songs.first(), songs, true);
    co_await std::move(play);
}
