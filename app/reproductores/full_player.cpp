/*
 * Runs the full-screen player: it gathers the playback state into one record, hands it to the
 * chosen skin and moves the page with a downward drag that can close it. rebuild() is the centre:
 * changes of config, skin, volume or size end there, and it refreshes the page's paint flags, the
 * skin view, the quality badge and the radio buttons. The skin asks for its queue, history and
 * lyrics panels through callbacks in that record. The queue and history panels read their songs
 * from the player when panelsChanged or historyLoaded is emitted, so state must be stored before
 * the signal goes out.
 */
#include "reproductores/full_player.h"
#include "reproductores/artist_links_line.h"
#include "interfaces/skin_mobile_focus.h"
#include "platform/await_signal.h"
#include "widgets/plain_text.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "interfaces/skin_kit.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "platform/preferences_store.h"
#include "reproductores/playback_controller.h"
#include "screens/artist_detail_screen.h"
#include "services/cola_reproduccion_service.h"
#include "services/favorites_service.h"
#include "services/liquid_glass_controller.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_services.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/audio_quality_badge.h"
#include "widgets/glass_backdrop.h"
#include "widgets/lyrics_panel_state.h"
#include "widgets/now_playing_controls.h"
#include "widgets/queue_list_model.h"
#include "widgets/snack_bar_host.h"
#include "widgets/song_context_menu.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/song_swipe_actions.h"
#include "widgets/synced_lyrics_view.h"

#include <QCoro/QCoroTimer>
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

namespace {
// Same ids in the same order. A null song never matches, not even the empty id that idsOf() writes
// for it, so a list holding a null counts as changed at each comparison.
bool sameIds(const SongList& songs, const QStringList& ids) {
    if (songs.size() != ids.size()) return false;
    for (int i = 0; i < songs.size(); ++i)
        if (!songs[i] || songs[i]->id != ids[i]) return false;
    return true;
}

// A null song keeps its place as an empty id, so positions and length still match the song list.
QStringList idsOf(const SongList& songs) {
    QStringList ids;
    for (const SongPtr& s : songs) ids << (s ? s->id : QString());
    return ids;
}

QString panelButtonStyle(const QColor& background, const QColor& text) {
    // The resting border is transparent but already 1 pixel wide, so the focus border does not
    // shift the text when it appears.
    return QStringLiteral("QPushButton { border: 1px solid transparent; border-radius: 8px; padding: 0 12px; background: %1; color: %2; }"
                          "QPushButton:hover { background: %3; }"
                          "QPushButton:focus { border: 1px solid rgba(255,255,255,120); }")
        .arg(background.name(QColor::HexArgb), text.name(QColor::HexArgb), background.lighter(125).name(QColor::HexArgb));
}

void plainList(QListView* list) {
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setResizeMode(QListView::Adjust);
}

QString listStyle() {
    return QStringLiteral("QListView { background: transparent; border: none; outline: none; }"
                          "QScrollBar:vertical { width: 6px; background: transparent; }"
                          "QScrollBar::handle:vertical { background: rgba(255,255,255,60); border-radius: 3px; }"
                          "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }");
}
}  // namespace

// The page that shifts with the swipe: the fill, the backdrop and the
// gradient under the skin, and the glass card around it.
class FullPlayerPage : public QWidget {
public:
    explicit FullPlayerPage(FullPlayer* owner) : QWidget(owner), m_thumbs(new SongCoverThumbnails(this)) {
        // Qt does not clear the background of an opaque widget, so paintEvent() has to cover the
        // whole rectangle; its first fill does.
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(m_thumbs, &SongCoverThumbnails::thumbnailReady, this, [this] {
            // Forgetting the key makes the next paint build the backdrop again, now with the
            // loaded thumbnail.
            m_backdropFor.clear();
            update();
        });
    }
    // These fields are written by FullPlayer::rebuild(), which asks for a repaint afterwards. It
    // never sets mobileBackdrop and diagonalGradient together: the first needs the mobile look,
    // the second its absence.
    bool mobileBackdrop = false;
    bool diagonalGradient = false;
    bool glassCard = false;
    QRect skinArea;
    QColor accent;
    SongPtr song;
    // Guarded pointers: a child that is deleted turns to null here, and rebuild() takes a null one
    // as the sign to create it again.
    QPointer<QWidget> skin;
    QPointer<AudioQualityBadge> badge;
    QPointer<RadioFeedbackButtons> radio;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(0xFF030508));
        if (mobileBackdrop) paintBackdrop(p);
        if (diagonalGradient) {
            QLinearGradient g(rect().topLeft(), rect().bottomRight());
            const QColor base(0xFF090D16);
            QColor start = base;
            // The base colour with 3.5% of the accent mixed in. A base red of 9 and an accent red
            // of 255 give 8.7 + 8.9, about 18.
            start.setRedF(float(base.redF() * 0.965 + accent.redF() * 0.035));
            start.setGreenF(float(base.greenF() * 0.965 + accent.greenF() * 0.035));
            start.setBlueF(float(base.blueF() * 0.965 + accent.blueF() * 0.035));
            g.setColorAt(0, start);
            g.setColorAt(1, QColor(0xFF05070C));
            p.fillRect(rect(), g);
        }
        if (glassCard) {
            QPainterPath card;
            // A 1-pixel pen is centred on its path, so the half-pixel inset puts the border on
            // whole pixels and inside the card's box.
            card.addRoundedRect(QRectF(skinArea).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
            p.fillPath(card, QColor(255, 255, 255, 9));
            p.setPen(QPen(QColor(255, 255, 255, 26), 1));
            p.drawPath(card);
        }
    }

private:
    void paintBackdrop(QPainter& p) {
        const QString source = song ? songCoverSource(*song) : QString();
        const QString key = QStringLiteral("mobile_backdrop_") + (song ? song->id : QString());
        // The card's box (none without the card): the backdrop is blurred
        // once more inside it.
        const QRect card = glassCard ? skinArea : QRect();
        // The kept picture is reused until the song, the card's box or the page size changes.
        // While no thumbnail has come, m_backdrop stays null and its empty size differs from the
        // page's, so each paint asks for the thumbnail again.
        if (key != m_backdropFor || card != m_backdropCard || m_backdrop.size() != size()) {
            QImage small = source.isEmpty() ? QImage() : m_thumbs->thumbnail(source, 160);
            m_backdrop = QImage();
            if (!small.isNull()) {
                // Cover-fit into a square 1.18 times the longer side, scaled by
                // 1.12 and centred; blurred at the small size (sigma scaled).
                const double side = std::max(width(), height()) * 1.18 * 1.12;
                // The blur is done on the thumbnail and then enlarged, so its strength shrinks by
                // the same scale. A page of 400 by 800 gives a side of 1057; with a thumbnail 160
                // wide, 24 becomes about 3.6. Values under 1 are raised to 1.
                const double sigma = 24.0 * small.width() / std::max(1.0, side);
                const QImage blurred = GlassBackdrop::blurred(small, std::max(1.0, sigma));
                m_backdrop = QImage(size(), QImage::Format_ARGB32_Premultiplied);
                m_backdrop.fill(QColor(0xFF090D16));
                QPainter bp(&m_backdrop);
                bp.setRenderHint(QPainter::SmoothPixmapTransform);
                // The square is larger than the page, so its origin is negative: for 400 by 800 it
                // starts near (-329, -129) and the overhang is cut off by the image.
                const QRectF placed((width() - side) / 2, (height() - side) / 2, side, side);
                bp.drawImage(placed, blurred);
                if (glassCard) {
                    // The glass card blurs what lies behind it (sigma 18):
                    // the blurred cover blurred once more at the small size,
                    // laid inside the card's corners once per song and size,
                    // so a repaint under a translucent skin is still one copy.
                    // (The flat fill and the gradients stay as they are
                    // under a blur.)
                    const double cardSigma = 18.0 * small.width() / std::max(1.0, side);
                    QPainterPath shape;
                    shape.addRoundedRect(QRectF(card), 24, 24);
                    bp.setRenderHint(QPainter::Antialiasing);
                    // Set after the first drawing, which has to fill the whole page; from here on
                    // only the card's rounded shape is painted.
                    bp.setClipPath(shape);
                    bp.drawImage(placed, GlassBackdrop::blurred(blurred, std::max(1.0, cardSigma)));
                }
                // Recorded only when a picture was made, so a missing thumbnail is not remembered
                // as the finished backdrop.
                m_backdropFor = key;
                m_backdropCard = card;
            }
        }
        // Without a cover the page gets the flat colour that also lies under the blurred picture.
        // The shade below goes over both.
        if (m_backdrop.isNull()) p.fillRect(rect(), QColor(0xFF090D16));
        else p.drawImage(0, 0, m_backdrop);
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, QColor::fromRgba(0xA6080B13));
        shade.setColorAt(1, QColor::fromRgba(0xED020409));
        p.fillRect(rect(), shade);
    }
    SongCoverThumbnails* m_thumbs;
    QString m_backdropFor;
    QRect m_backdropCard;
    QImage m_backdrop;
};

// ---------------------------------------------------------------------------
// Queue panel: the order button over the normal list or the order list.

// The swipe actions of a panel's rows (a queue item's favourite, next and
// radio; with `removable`, "Quitar" takes it out of the queue).
SlidableSongRows* swipeFor(QListView* list, QueueListModel* model, const QString& userId, bool removable) {
    // The model is held as a bare pointer and has to live as long as the swipe rows can ask for a
    // song. The user id is a copy, so the rows keep the user they were made with.
    auto* swipe = new SlidableSongRows(
        list, [model](const QModelIndex& i) { return model->songAt(i); },
        [userId, removable](const SongPtr& song) {
            SongSlidableWrapper::Options o;
            o.song = song;
            o.userId = userId;
            o.isQueueItem = true;
            o.showRemoveAction = removable;
            return o;
        });
    swipe->setRowInset(QMargins(4, 2, 4, 2));
    return swipe;
}

// Holds two lists in the same place with a model each: one for playing and swiping, one for
// dragging rows. refresh() fills the model of the list about to be shown from the player's queue
// copy. Dropped rows go back to the player through moveQueueRow(), whose signal brings the new
// order here again.
class FullPlayerQueuePanel : public QWidget {
public:
    explicit FullPlayerQueuePanel(FullPlayer* owner) : m_owner(owner) {
        setObjectName(QStringLiteral("queuePanel"));
        const QColor accent = UiLook::accent(owner);
        m_button = new QPushButton(this);
        m_button->setObjectName(QStringLiteral("orderButton"));
        m_button->setCursor(Qt::PointingHandCursor);
        m_button->setFont(AppFonts::font(13, 600));
        // The phone-style focus skin gets no button here, and layoutParts() then gives the lists
        // the full height.
        m_button->setVisible(owner->skin() != PlayerSkin::mobileFocus);
        connect(m_button, &QPushButton::clicked, this, [this] {
            if (m_owner) detach(m_owner->_toggleQueueReorder());
        });
        m_model = new QueueListModel(this);
        m_list = new QListView(this);
        m_list->setObjectName(QStringLiteral("queueList"));
        m_list->setModel(m_model);
        auto* rows = new QueueRowDelegate(m_list, QueueRowDelegate::Look::Queue, accent);
        m_list->setItemDelegate(rows);
        // Swiping a row offers its actions; the start side removes it from the queue.
        rows->setSwipe(swipeFor(m_list, m_model, owner->config().userId, true));
        // The view measures one row and uses that for the rest, so the delegate has to keep its
        // rows at one height.
        m_list->setUniformItemSizes(true);
        // scrollToCurrent() adds pixel distances to the scroll bar's value, which works only while
        // the bar counts pixels and not rows.
        m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_list->setMouseTracking(true);
        m_list->setStyleSheet(listStyle());
        m_list->setSelectionMode(QAbstractItemView::NoSelection);
        plainList(m_list);
        m_menus = new SongListMenus(
            m_list, [this](const QModelIndex& i) { return m_model->songAt(i); }, owner->config().userId);
        connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
            if (!m_owner || m_owner->isOrdering()) return;
            const SongPtr song = m_model->songAt(index);
            const QRect row = m_list->visualRect(index);
            // The clicked signal carries no position, so the cursor is read to tell a press on the
            // row's menu area from a tap that plays the song.
            const QPoint at = m_list->viewport()->mapFromGlobal(QCursor::pos());
            if (QueueRowDelegate::menuRect(row).contains(at)) {
                detach(m_menus->openAt(index, m_list->viewport()->mapToGlobal(at)));
                return;
            }
            if (song && m_owner->config().onSongTap) m_owner->config().onSongTap(song);
        });
        m_orderModel = new QueueListModel(this);
        m_order = new ReorderableSongListView(this);
        m_order->setObjectName(QStringLiteral("orderList"));
        m_order->setModel(m_orderModel);
        m_order->setItemDelegate(new QueueRowDelegate(m_order, QueueRowDelegate::Look::Order, accent));
        m_order->setStyleSheet(listStyle());
        plainList(m_order);
        connect(m_order, &ReorderableSongListView::rowDropped, this, [this](int from, int to) {
            if (m_owner) m_owner->moveQueueRow(from, to);
        });
        m_scroll = new QPropertyAnimation(m_list->verticalScrollBar(), "value", this);
        m_scroll->setDuration(300);
        m_scroll->setEasingCurve(QEasingCurve::InOutCubic);
        // The list moved by anything but this glide (the user's wheel, a
        // drag of the bar, keys) ends the glide: it would pull the list back.
        connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
            if (m_scroll->state() == QAbstractAnimation::Running && value != m_scroll->currentValue().toInt()) m_scroll->stop();
        });
        connect(owner, &FullPlayer::panelsChanged, this, &FullPlayerQueuePanel::refresh);
        connect(owner, &FullPlayer::followCurrentRequested, this, &FullPlayerQueuePanel::scrollToCurrent);
        refresh();
        // Left to the next turn of the event loop: during construction the list is not on screen
        // yet, and scrollToCurrent() gives up on a hidden list.
        QTimer::singleShot(0, this, &FullPlayerQueuePanel::scrollToCurrent);
    }

    void refresh() {
        if (!m_owner) return;
        const bool ordering = m_owner->isOrdering();
        const QColor accent = UiLook::accent(this);
        m_button->setText(ordering ? QStringLiteral("Aceptar orden") : QStringLiteral("Ordenar lista"));
        m_button->setIcon(AppIcons::icon(ordering ? QStringLiteral("check") : QStringLiteral("reorder-horizontal"),
                                         ordering ? QColor(Qt::white) : QColor(255, 255, 255, 178), 18));
        m_button->setStyleSheet(ordering ? panelButtonStyle(accent, Qt::white)
                                         : panelButtonStyle(QColor(255, 255, 255, 31), QColor(255, 255, 255, 178)));
        const QString current = m_owner->config().currentSong ? m_owner->config().currentSong->id : QString();
        QueueListModel* model = ordering ? m_orderModel : m_model;
        // The songs are set only when the ids or their order differ, so a mere change of current
        // song leaves the rows alone.
        if (!sameIds(model->songs(), idsOf(m_owner->queueCopy()))) model->setSongs(m_owner->queueCopy());
        model->setCurrentSongId(current);
        m_list->setVisible(!ordering);
        m_order->setVisible(ordering);
        layoutParts();
    }

    // Glides the current song to about a third of the way down the list. It does nothing while
    // ordering, while the list is hidden, or when the song is not in the queue.
    void scrollToCurrent() {
        if (!m_owner || m_owner->isOrdering() || !m_list->isVisible()) return;
        const int i = m_owner->_currentSongIndex();
        // The index comes from the player's copy of the queue; the model may still hold an older,
        // shorter list, hence the second bound.
        if (i < 0 || i >= m_model->rowCount()) return;
        const QRect row = m_list->visualRect(m_model->index(i, 0));
        QScrollBar* bar = m_list->verticalScrollBar();
        // The row's top is relative to the viewport, so adding the bar's value gives its place in
        // the whole list. Bar at 200, row top at 500 and a viewport 400 high: 200 + 500 - 120 =
        // 580, then held within the bar's range.
        const int target = std::clamp(bar->value() + row.top() - int(m_list->viewport()->height() * 0.3), 0, bar->maximum());
        // Stopped before the early return too, or an older glide would carry the list away from
        // where it should rest.
        m_scroll->stop();
        if (target == bar->value()) return;  // in place already: no glide to hold it there
        m_scroll->setStartValue(bar->value());
        m_scroll->setEndValue(target);
        m_scroll->start();
    }

protected:
    void resizeEvent(QResizeEvent*) override { layoutParts(); }

private:
    void layoutParts() {
        int top = 0;
        // isHidden() tells whether the button itself was hidden. isVisible() would also be false
        // while the panel has not been shown, and the lists would be laid over the button.
        if (!m_button->isHidden()) {
            m_button->setGeometry(0, 0, width(), 32);
            top = 40;
        }
        m_list->setGeometry(0, top, width(), std::max(0, height() - top));
        m_order->setGeometry(0, top, width(), std::max(0, height() - top));
    }
    // The panel is created without a parent and lives in the skin's hands, so its owner is guarded
    // and checked before use.
    QPointer<FullPlayer> m_owner;
    QPushButton* m_button;
    QueueListModel* m_model;
    QListView* m_list;
    SongListMenus* m_menus;
    QueueListModel* m_orderModel;
    ReorderableSongListView* m_order;
    QPropertyAnimation* m_scroll;
};

// History panel: a spinner until the first answer, "No hay historial", or
// the list with a refresh at its top.
class FullPlayerHistoryPanel : public QWidget {
public:
    // Connects to historyLoaded and panelsChanged and then calls refresh() once itself, so an
    // answer that came before the panel was opened is shown at once.
    explicit FullPlayerHistoryPanel(FullPlayer* owner) : m_owner(owner) {
        setObjectName(QStringLiteral("historyPanel"));
        const QColor accent = UiLook::accent(owner);
        m_state = plain_text::label(new QLabel(this));
        m_state->setObjectName(QStringLiteral("historyState"));
        m_state->setAlignment(Qt::AlignCenter);
        m_state->setFont(AppFonts::font(14, 500));
        m_state->setStyleSheet(QStringLiteral("color: rgba(255,255,255,138);"));
        m_refresh = new QPushButton(QStringLiteral("Actualizar"), this);
        m_refresh->setObjectName(QStringLiteral("historyRefresh"));
        m_refresh->setCursor(Qt::PointingHandCursor);
        m_refresh->setFont(AppFonts::font(12, 600));
        m_refresh->setIcon(AppIcons::icon(QStringLiteral("refresh"), QColor(255, 255, 255, 178), 16));
        m_refresh->setStyleSheet(panelButtonStyle(QColor(255, 255, 255, 20), QColor(255, 255, 255, 178)));
        connect(m_refresh, &QPushButton::clicked, this, [this] {
            // True forces a new request even when the history in hand is still fresh; pulling the
            // list down does the same.
            if (m_owner) detach(m_owner->_loadHistorial(true));
        });
        m_model = new QueueListModel(this);
        m_list = new QListView(this);
        m_list->setObjectName(QStringLiteral("historyList"));
        m_list->setModel(m_model);
        new PullToRefresh(m_list, [this] {
            if (m_owner) detach(m_owner->_loadHistorial(true));
        });
        auto* rows = new QueueRowDelegate(m_list, QueueRowDelegate::Look::History, accent);
        m_list->setItemDelegate(rows);
        rows->setSwipe(swipeFor(m_list, m_model, owner->config().userId, false));
        m_list->setUniformItemSizes(true);
        m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_list->setMouseTracking(true);
        m_list->setSelectionMode(QAbstractItemView::NoSelection);
        m_list->setStyleSheet(listStyle());
        plainList(m_list);
        m_menus = new SongListMenus(
            m_list, [this](const QModelIndex& i) { return m_model->songAt(i); }, owner->config().userId);
        connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
            const SongPtr song = m_model->songAt(index);
            if (!song) return;
            const QPoint at = m_list->viewport()->mapFromGlobal(QCursor::pos());
            if (QueueRowDelegate::menuRect(m_list->visualRect(index)).contains(at)) {
                detach(m_menus->openAt(index, m_list->viewport()->mapToGlobal(at)));
                return;
            }
            // Row and song list both come from this model, so the index fits the list that
            // playback receives.
            detach(PlaybackController::instance().playSong(song, index.row(), m_model->songs()));
        });
        connect(owner, &FullPlayer::historyLoaded, this, &FullPlayerHistoryPanel::refresh);
        connect(owner, &FullPlayer::panelsChanged, this, &FullPlayerHistoryPanel::refresh);
        refresh();
    }

    // Three states: no value means no answer yet, an empty list shows "No hay historial", and
    // songs show the list with its refresh button. The model is refilled only when the ids
    // changed; favourites and the current song are renewed on each call.
    void refresh() {
        if (!m_owner) return;
        const auto& history = m_owner->history();
        QSet<QString> favourites;
        for (const SongPtr& s : FavoritesService::cachedFavorites())
            if (s) favourites.insert(s->id);
        m_model->setFavoriteIds(favourites);
        const SongPtr current = PlaybackController::instance().currentSongNotifier.value();
        m_model->setCurrentSongId(current ? current->id : QString());
        if (!history) {
            m_state->setText(QStringLiteral("Cargando historial…"));
        } else if (history->isEmpty()) {
            m_state->setText(QStringLiteral("No hay historial"));
        } else if (!sameIds(m_model->songs(), idsOf(*history))) {
            m_model->setSongs(*history);
        }
        const bool rows = history && !history->isEmpty();
        m_state->setVisible(!rows);
        m_list->setVisible(rows);
        m_refresh->setVisible(rows);
        layoutParts();
    }

protected:
    void resizeEvent(QResizeEvent*) override { layoutParts(); }

private:
    void layoutParts() {
        m_state->setGeometry(rect());
        // The button takes 120 by 28 pixels in the top right corner; the list starts at 36, which
        // leaves a gap of 8 below it.
        m_refresh->setGeometry(width() - 120, 0, 120, 28);
        m_list->setGeometry(0, 36, width(), std::max(0, height() - 36));
    }
    QPointer<FullPlayer> m_owner;
    QLabel* m_state;
    QPushButton* m_refresh;
    QueueListModel* m_model;
    QListView* m_list;
    SongListMenus* m_menus;
};

// ---------------------------------------------------------------------------

FullPlayer::FullPlayer(Config config, QWidget* parent)
    : QWidget(parent), m_config(std::move(config)), m_page(new FullPlayerPage(this)), m_lyrics(new LyricsPanelState(LyricsPanelHooks::defaults(), this)) {
    setObjectName(QStringLiteral("fullPlayer"));
    // Opaque as well: paintEvent() fills the rectangle with black, which is what shows above the
    // page while it is dragged down.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Takes the keyboard when it opens, so Escape closes it.
    setFocusPolicy(Qt::StrongFocus);
    PlaybackController& c = PlaybackController::instance();

    // _applyVolume() starts this timer again at each step, so moving the slider writes one value
    // after it comes to rest instead of one per step.
    m_volumeSave.setSingleShot(true);
    m_volumeSave.setInterval(kVolumeSaveMs);
    connect(&m_volumeSave, &QTimer::timeout, this, &FullPlayer::_saveVolume);
    m_offsetAnim.setDuration(200);
    m_offsetAnim.setEasingCurve(QEasingCurve::OutCubic);
    // m_shownOffset is where the page is drawn; m_dragOffset is where the finger or the glide
    // wants it. The animation moves only the first.
    connect(&m_offsetAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shownOffset = v.toDouble();
        placePage();
    });
    m_followTimer.setSingleShot(true);
    m_followTimer.setInterval(5000);
    connect(&m_followTimer, &QTimer::timeout, this, [this] { Q_EMIT followCurrentRequested(); });
    m_clock = new SkinClock(this);

    // In this order: history, queue copy and its listeners, skin, volume.
    detach(_loadHistorial());
    m_queueCopy = c.queueNotifier.value();
    connect(&c.queueNotifier, &NotifierBase::changed, this, [this] {
        // The copy is renewed before the signal, because the queue panel reads it from inside its
        // slot.
        m_queueCopy = PlaybackController::instance().queueNotifier.value();
        Q_EMIT panelsChanged();
        scheduleFollow();
    });
    connect(&c.currentSongNotifier, &NotifierBase::changed, this, [this] {
        Q_EMIT panelsChanged();
        scheduleFollow();
        m_lyrics->followCurrentSong();
    });
    connect(&c.positionNotifier, &NotifierBase::changed, this, [this] {
        // Null while no lyrics view is open, and the position change is then ignored here.
        if (auto* view = findChild<SyncedLyricsView*>()) view->refreshPosition();
    });
    QTimer::singleShot(0, this, [this] {
        Q_EMIT followCurrentRequested();
        // Opening asks the panels twice to show the current song: on the next turn of the event
        // loop, and once more when this timer ends after 5 seconds.
        m_followTimer.start();
    });
    detach(_loadSkin());
    // Comes before the first rebuild() below, so the first record given to the skin already holds
    // the real volume.
    _initVolume();
    UiLook::follow(this, [this] { rebuild(); });
    m_lastSongId = m_config.currentSong ? m_config.currentSong->id : QString();
    m_lastQueueIds = idsOf(m_config.queue);
    m_lyrics->followCurrentSong();
    rebuild();
}

FullPlayer::~FullPlayer() {
    // A volume chosen just before closing is still kept for the next start.
    if (m_volumeSave.isActive()) {
        m_volumeSave.stop();
        _saveVolume();
    }
}

// Signals go to the panels only when the current song or the queue's ids changed, while rebuild()
// runs in each case because position, play state or callbacks may be new. The config is stored
// first, since the panels read it in their slots.
void FullPlayer::setConfig(Config config) {
    m_config = std::move(config);
    const QString id = m_config.currentSong ? m_config.currentSong->id : QString();
    if (id != m_lastSongId || !sameIds(m_config.queue, m_lastQueueIds)) {
        m_lastSongId = id;
        m_lastQueueIds = idsOf(m_config.queue);
        Q_EMIT panelsChanged();
        Q_EMIT followCurrentRequested();
    }
    rebuild();
}

QCoro::Task<void> FullPlayer::_loadSkin() {
    QPointer<FullPlayer> self(this);
    // Read after the first frame: that frame always shows the default look.
    co_await sleepMs(0);
    // The player may have been closed during the wait; after it, no member may be touched before
    // this check.
    if (!self) co_return;
    const PlayerSkin skin = player_skins::parsePlayerSkin(PreferencesStore::instance().getString(QString::fromLatin1(kSkinKey)));
    m_skin = skin;
    m_skinRead = true;
    // The new view is built before skinChosen goes out, so a listener finds the chosen skin in
    // place.
    rebuild();
    Q_EMIT skinChosen(skin);
}

void FullPlayer::_initVolume() {
    PlaybackController& c = PlaybackController::instance();
    m_volume = c.volume();
    connect(&c.volumeNotifier, &NotifierBase::changed, this, [this] {
        const double v = PlaybackController::instance().volume();
        // _applyVolume() stores its value before telling the controller, so the echo of the
        // player's own change falls under this threshold and causes no second rebuild.
        if (std::abs(v - m_volume) > 0.001) {
            m_volume = v;
            rebuild();
        }
    });
}

void FullPlayer::_applyVolume(double value) {
    // Values outside 0 to 1 are held at the ends, so 1.3 is played and saved as 1.0.
    const double v = std::clamp(value, 0.0, 1.0);
    m_volume = v;
    rebuild();
    detach(PlaybackController::instance().setVolume(v, true));
    m_pendingVolume = v;
    m_volumeSave.start();
}

void FullPlayer::_saveVolume() {
    // A negative value means nothing waits to be saved. It is reset before writing, so the same
    // choice is not written twice.
    if (m_pendingVolume < 0) return;
    const double v = m_pendingVolume;
    m_pendingVolume = -1;
    if (!PreferencesStore::instance().setDouble(QString::fromLatin1(kVolumeKey), v))
        VWARN << QStringLiteral("Error guardando volumen prefs: ") + QStringLiteral("no se pudo escribir en el almacén de preferencias");
}

// A fast downward flick closes from any offset; otherwise the distance decides. At a height of 800
// the limit is 176 pixels; above about 909 the fixed 200 is reached first. Upward speeds are
// negative and never close by themselves.
bool FullPlayer::closesAt(double offset, double velocity, double height) {
    return velocity > 900 || offset > 0.22 * height || offset > 200;
}

void FullPlayer::_handleDragUpdate(double deltaY) {
    m_dragging = true;
    // Held between 0 and the height, so the page cannot be pulled above its resting place.
    m_dragOffset = std::clamp(m_dragOffset + deltaY, 0.0, double(height()));
    // A glide still running would write its own offset over the one the pointer sets.
    m_offsetAnim.stop();
    m_shownOffset = m_dragOffset;
    placePage();
}

// Glides from the drawn offset to the bottom or back to the top. When closing, onClose waits
// kCloseDelayMs after the release.
void FullPlayer::_handleDragEnd(double velocityY) {
    const double h = height();
    const bool close = closesAt(m_dragOffset, velocityY, h);
    m_dragging = false;
    m_dragOffset = close ? h : 0;
    m_offsetAnim.stop();
    m_offsetAnim.setStartValue(m_shownOffset);
    m_offsetAnim.setEndValue(m_dragOffset);
    m_offsetAnim.start();
    if (!close) return;
    QPointer<FullPlayer> self(this);
    QTimer::singleShot(kCloseDelayMs, this, [self] {
        if (!self) return;
        if (self->m_config.onClose) self->m_config.onClose();
        // onClose may have deleted the player, so the pointer is checked a second time. If the
        // player lives on, its page goes back to the top for the next opening.
        if (!self) return;
        self->m_dragOffset = 0;
        self->m_offsetAnim.stop();
        self->m_shownOffset = 0;
        self->placePage();
    });
}

void FullPlayer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pointerDown = true;
    m_lastY = event->globalPosition().y();
    m_velocity = 0;
    m_dragClock.start();
    event->accept();
}

void FullPlayer::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pointerDown) return QWidget::mouseMoveEvent(event);
    const double y = event->globalPosition().y();
    const double dy = y - m_lastY;
    // Two moves within the same millisecond would divide by zero, so the step counts as at least
    // 1. Moving 12 pixels in 16 ms gives 750 pixels per second; only the last move counts for the
    // speed.
    const qint64 dt = std::max<qint64>(1, m_dragClock.restart());
    m_velocity = dy * 1000.0 / double(dt);
    m_lastY = y;
    _handleDragUpdate(dy);
}

void FullPlayer::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pointerDown) return QWidget::mouseReleaseEvent(event);
    m_pointerDown = false;
    // A pause before the release means no flick.
    const double v = m_dragClock.isValid() && m_dragClock.elapsed() > 80 ? 0.0 : m_velocity;
    // A press without a move never set m_dragging, so a plain click starts no glide.
    if (m_dragging) _handleDragEnd(v);
}

void FullPlayer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWidget* focus = QApplication::focusWidget();
    // A child that already has the keyboard keeps it when the player is shown again.
    if (!focus || !isAncestorOf(focus)) setFocus(Qt::OtherFocusReason);
}

void FullPlayer::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) return QWidget::keyPressEvent(event);
    event->accept();
    // Closing rebuilds the shell around this widget: not inside its own event.
    QTimer::singleShot(0, this, [self = QPointer<FullPlayer>(this)] {
        if (self && self->m_config.onClose) self->m_config.onClose();
    });
}

// Searches the player's queue copy, which is also the order the queue panel shows. A song queued
// twice gives its first place; no current song or no match gives -1.
int FullPlayer::_currentSongIndex() const {
    if (!m_config.currentSong) return -1;
    for (int i = 0; i < m_queueCopy.size(); ++i)
        if (m_queueCopy[i] && m_queueCopy[i]->id == m_config.currentSong->id) return i;
    return -1;
}

// Changes just the player's copy; the controller learns of the new order when it is accepted in
// _toggleQueueReorder(). A drop that changes nothing emits no signal.
void FullPlayer::moveQueueRow(int from, int to) {
    const SongList moved = QueueListModel::moved(m_queueCopy, from, to);
    if (moved == m_queueCopy) return;
    m_queueCopy = moved;
    Q_EMIT panelsChanged();
}

// The first call takes a fresh copy of the queue and enters ordering mode; the next one sends the
// copy to the controller and saves it. Ordering ends only when both steps succeed, so after a
// failure the user's order stays on screen and can be accepted again.
QCoro::Task<void> FullPlayer::_toggleQueueReorder() {
    QPointer<FullPlayer> self(this);
    PlaybackController& c = PlaybackController::instance();
    if (!m_ordering) {
        m_queueCopy = c.queueNotifier.value();
        m_ordering = true;
        Q_EMIT panelsChanged();
        co_return;
    }
    // Copied before the waits, because a change of the controller's queue replaces m_queueCopy
    // while this coroutine is suspended.
    const SongList songs = m_queueCopy;
    const SongPtr controllerCurrent = c.currentSongNotifier.value();
    // The controller knows best what is playing; the config's song stands in when it has none, and
    // an empty id when neither has one.
    const QString currentId = controllerCurrent ? controllerCurrent->id
                              : m_config.currentSong ? m_config.currentSong->id
                                                     : QString();
    QString error;
    try {
        co_await c.updateQueueFromUI(songs, currentId);
        const auto saved = co_await QueueService::instance().saveQueue();
        // A failed save and a thrown exception both end up in `error`, so one branch below handles
        // the two.
        if (!saved) error = saved.error();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty()) {
        VWARN << QStringLiteral("No se pudo guardar el orden de la cola: ") + error;
        // The warning is logged even if the player closed meanwhile; the message and the signal
        // need it alive.
        if (self) {
            if (SnackBarHost* host = SnackBarHost::of(self)) host->show(orderFailedMessage(), 4000);
            Q_EMIT self->reorderFinished(false);
        }
        co_return;
    }
    if (!self) co_return;
    m_ordering = false;
    m_queueCopy = c.queueNotifier.value();
    Q_EMIT panelsChanged();
    Q_EMIT reorderFinished(true);
}

QCoro::Task<void> FullPlayer::_loadHistorial(bool forceRefresh) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const bool stale = !m_historyLoadedAt || now - *m_historyLoadedAt > kHistoryStaleMs;
    // History in hand is kept while it is younger than kHistoryStaleMs, unless a refresh is
    // forced.
    if (m_history && !stale && !forceRefresh) co_return;
    QPointer<FullPlayer> self(this);
    // A local copy lives in the coroutine, so setConfig() may replace the config during the
    // request.
    const QString userId = m_config.userId;
    try {
        auto api = VexaService::create();
        const SongList songs = co_await api->obtenerRecientesServidor(userId, kHistoryLimit);
        if (!self) co_return;
        // Stored only after the answer arrived: a failed request keeps the old list and does not
        // renew its time.
        m_history = songs;
        m_historyLoadedAt = QDateTime::currentMSecsSinceEpoch();
        Q_EMIT historyLoaded();
    } catch (...) {
        // The panel stays as it was.
    }
}

QWidget* FullPlayer::_buildCover(double size) {
    // Rounded rather than cut off, so 299.6 becomes 300 and not 299.
    const int side = int(std::lround(size));
    auto* art = new SongArtwork(m_config.currentSong, side, side, 12);
    art->setObjectName(QStringLiteral("full_player_cover_") + (m_config.currentSong ? m_config.currentSong->id : QString()));
    return art;
}

QWidget* FullPlayer::_buildClickableArtists(const QStringList& artists, const TextStyle& style) {
    QLabel* line = ArtistLinksLine::build(artists, style, false, 1);
    // Set after build(); the line's paint key includes the alignment, so the look is drawn again
    // for it.
    line->setAlignment(Qt::AlignCenter);
    return line;
}

// Both calls make a new panel without a parent, so the skin that asks has to place it in its own
// tree.
QWidget* FullPlayer::_buildQueueListView() { return new FullPlayerQueuePanel(this); }
QWidget* FullPlayer::buildHistorialList() { return new FullPlayerHistoryPanel(this); }

QWidget* FullPlayer::buildLyricsTab() {
    auto* view = new SyncedLyricsView(m_lyrics);
    view->setObjectName(QStringLiteral("lyricsTab"));
    // Line sizes follow the screen the player fills, not the panel's box: a
    // wide, short panel on a phone is still a portrait screen.
    view->setScreenSize(size());
    return view;
}

QColor FullPlayer::_repeatColor(RepeatMode mode) {
    switch (mode) {
    case RepeatMode::one: return QColor(0xFFFF9800);
    case RepeatMode::all: return AppColors::primary;
    case RepeatMode::none: break;
    }
    return QColor(255, 255, 255, 138);
}

QString FullPlayer::_repeatIcon(RepeatMode mode) {
    return mode == RepeatMode::one ? QStringLiteral("repeat-once") : QStringLiteral("repeat");
}

// Uses the navigator around the given widget, else the root one, and does nothing without either.
// The page's back callback holds a guarded pointer, since it may run after the navigator is gone.
void FullPlayer::openArtistPage(QWidget* context, const QString& name) {
    AppNavigator* nav = AppNavigator::of(context);
    if (!nav) nav = rootNavigatorKey();
    if (!nav) return;
    QPointer<AppNavigator> guard(nav);
    nav->push(new ArtistDetailScreen(name, [guard] {
        if (guard) guard->pop();
    }, 30));
}

QWidget* FullPlayer::skinView() const { return m_page->skin; }
bool FullPlayer::hasGlassCard() const { return m_page->glassCard; }
AudioQualityBadge* FullPlayer::qualityBadge() const { return m_page->badge; }
RadioFeedbackButtons* FullPlayer::radioButtons() const { return m_page->radio; }

// Makes a snapshot: values are copied, so the skin sees changes only when rebuild() hands it a new
// record. The player's own callbacks hold a guarded pointer, because a skin can keep its record
// longer than the player lives; the builders then return null.
PlayerSkinData FullPlayer::buildData() {
    PlayerSkinData d;
    d.song = m_config.currentSong;
    d.queue = m_config.queue;
    d.isPlaying = m_config.isPlaying;
    d.isShuffle = m_config.isShuffle;
    d.isFavorite = m_config.isFavorite;
    d.repeatMode = m_config.repeatMode;
    d.position = m_config.position;
    d.duration = m_config.duration;
    d.volume = m_volume;
    d.showVolumeSlider = m_showVolumeSlider;
    d.gifUrl = m_gifUrl;
    d.userId = m_config.userId;
    d.onPlayPause = m_config.onPlayPause;
    d.onNext = m_config.onNext;
    d.onPrevious = m_config.onPrevious;
    d.onShuffle = m_config.onShuffle;
    d.onRepeat = m_config.onRepeat;
    d.onToggleFavorite = m_config.onToggleFavorite;
    d.onClose = m_config.onClose;
    d.onSeek = m_config.onSeek;
    QPointer<FullPlayer> self(this);
    d.onToggleVolumeSlider = [self] {
        if (!self) return;
        self->m_showVolumeSlider = !self->m_showVolumeSlider;
        self->rebuild();
    };
    d.onLoadRandomGif = [self]() -> QCoro::Task<void> {
        // The server offers no random picture: the cover stays.
        if (!self) co_return;
        co_return;
    };
    d.onClearGif = [self] {
        if (!self) return;
        self->m_gifUrl.reset();
        self->rebuild();
    };
    d.onVolumeChanged = [self](double v) {
        if (self) self->_applyVolume(v);
    };
    d.buildCover = [self](std::optional<double> size) -> QWidget* {
        return self ? self->_buildCover(size.value_or(PlayerSkinData::kDefaultCoverSize)) : nullptr;
    };
    d.buildArtists = [self](const QStringList& names, const TextStyle& style) -> QWidget* {
        return self ? self->_buildClickableArtists(names, style) : nullptr;
    };
    d.buildQueueList = [self]() -> QWidget* { return self ? self->_buildQueueListView() : nullptr; };
    d.toggleQueueReorder = [self]() -> QCoro::Task<void> {
        // Awaited rather than detached, so a skin can wait until the order has been saved or
        // refused.
        if (self) co_await self->_toggleQueueReorder();
    };
    d.buildHistoryList = [self]() -> QWidget* { return self ? self->buildHistorialList() : nullptr; };
    d.buildLyricsTab = [self]() -> QWidget* { return self ? self->buildLyricsTab() : nullptr; };
    return d;
}

// Brings the page in line with the current state and may be called at any time after construction
// begins its last steps: existing children are updated, missing ones created. The record and the
// page's fields come first, then the skin, and the badge last of these, because its place depends
// on the skin's geometry.
void FullPlayer::rebuild() {
    auto settings = ServiceRegistry::of(this).get<SettingsNotifier>();
    const AppDisplayMode mode = WindowLayoutModeController::currentMode();
    // Missing settings count as full effects. Reduced effects or the economy display mode switch
    // them off whatever the full-effects setting says.
    const bool effects = (!settings || settings->enableFullEffects) && !(settings && settings->reduceVisualEffects()) &&
                         mode != AppDisplayMode::economy;
    const bool glass = UiLook::enabled(this);
    m_data = buildData();

    const bool mobileVisual = mode == AppDisplayMode::mobile && effects;
    m_page->accent = UiLook::accent(this);
    m_page->song = m_config.currentSong;
    m_page->mobileBackdrop = mobileVisual && m_skin != PlayerSkin::mobileFocus;
    m_page->diagonalGradient =
        !mobileVisual && (m_skin == PlayerSkin::modern || m_skin == PlayerSkin::aero || m_skin == PlayerSkin::mobileFocus);
    m_page->glassCard = glass;
    // The glass card leaves 10 pixels on each side: a page of 400 by 800 gives the skin 380 by 780
    // at (10, 10).
    m_page->skinArea = glass ? m_page->rect().adjusted(10, 10, -10, -10) : m_page->rect();

    // Only a new member starts the skin afresh (the old view hands its panels
    // back before the new one builds its own). The glass card switched on or
    // off reshapes the same view, so its open panel, scroll and focus stay.
    const SkinFlags flags = SkinFlags::forWindow(size());
    auto* skin = qobject_cast<SkinView*>(m_page->skin.data());
    if (skin && m_viewMember != m_skin) {
        skin->releasePanels();
        skin->hide();
        // Deleted later because rebuild() can be reached from a callback the skin itself called.
        // The page's pointer is cleared by hand, as the old view still exists until then.
        skin->deleteLater();
        m_page->skin = nullptr;
        skin = nullptr;
    }
    if (!skin) {
        skin = player_skins::buildView(m_skin, m_data, flags, m_page);
        m_viewMember = m_skin;
        m_page->skin = skin;
        // Controls that move without a new record (a tab, a sheet) take the chip along.
        connect(skin, &SkinView::chipRoomChanged, this, &FullPlayer::placeBadge, Qt::QueuedConnection);
        skin->attachClock(m_clock);
        skin->setGeometry(m_page->skinArea);
        skin->show();
        // Keeps the view under the badge and the radio buttons, which are raised over it.
        skin->lower();
    } else {
        skin->setData(m_data, flags);
    }
    // The same 24 as the corners of the card that FullPlayerPage paints; the two have to change
    // together.
    skin->setClipRadius(glass ? 24 : 0);
    // Skins animate only with effects on; the phone-style focus skin always.
    m_clock->setEnabled(effects || m_skin == PlayerSkin::mobileFocus);
    // Its heavier effects only in the phone display mode with full effects.
    if (auto* focus = qobject_cast<MobileFocusSkin*>(skin)) focus->setRichEffects(mobileVisual);
    m_clock->setWanted(skin->needsClock());
    skin->setGeometry(m_page->skinArea);

    // Without settings the badge stays compact.
    const bool details = settings && settings->showFullPlayerAudioDetails;
    if (!m_page->badge) {
        m_page->badge = new AudioQualityBadge(m_config.currentSong, !details, !details, m_page);
        // The chip's text comes with its details: its box follows it.
        connect(m_page->badge, &AudioQualityBadge::detailsFinished, this, &FullPlayer::placeBadge);
        m_page->badge->show();
    } else {
        m_page->badge->setSong(m_config.currentSong);
        m_page->badge->setCompact(!details);
    }
    placeBadge();

    if (!m_page->radio) m_page->radio = new RadioFeedbackButtons(false, m_page);
    const QSize rs = m_page->radio->sizeHint();
    // Anchored to the bottom right corner, 18 and 24 pixels in. On a page of 400 by 800, buttons
    // of 80 by 36 land at (302, 740).
    m_page->radio->setGeometry(m_page->width() - 18 - rs.width(), m_page->height() - 24 - rs.height(), rs.width(), rs.height());
    m_page->radio->raise();
    m_page->update();
    Q_EMIT rebuilt();
}

void FullPlayer::scheduleFollow() {
    // Posted, so the panels have taken over the new queue or song before they scroll to it.
    QTimer::singleShot(0, this, [this] { Q_EMIT followCurrentRequested(); });
}

void FullPlayer::placeBadge() {
    AudioQualityBadge* badge = m_page->badge;
    if (!badge) return;
    const int badgeTop = (m_skin == PlayerSkin::modern ? 76 : 20);
    const QSize bs = badge->sizeHint();
    // The detailed badge spans the page less 12 pixels on each side; the compact one sits 16 from
    // the right edge. On a page 400 wide, that is 376 wide at x = 12, or for a chip of 60, x =
    // 324.
    QRect box = !badge->isCompact() ? QRect(12, badgeTop, std::max(0, m_page->width() - 24), bs.height())
                                    : QRect(m_page->width() - 16 - bs.width(), badgeTop, bs.width(), bs.height());
    // The shown skin keeps it off its own header and panels.
    auto* skin = qobject_cast<SkinView*>(m_page->skin.data());
    // Between a change of m_skin and the next rebuild() the view can still be the former one; its
    // layout then has no say in the badge's place.
    if (skin && skin->member() != player_skins::shownMember(m_skin)) skin = nullptr;
    // The skin reckons in its own coordinates, the badge in the page's. With the glass card the
    // skin starts at (10, 10), so a box at (324, 20) is passed as (314, 10) and the answer is
    // moved back.
    if (skin) box = skin->qualityChipBox(box.translated(-skin->pos())).translated(skin->pos());
    badge->setOnLight(skin && skin->chipOnLight());
    badge->setGeometry(box);
    badge->raise();
}

// Moves the page inside the player without touching the skin's data, so a drag step needs no
// rebuild.
void FullPlayer::placePage() { m_page->setGeometry(0, int(std::lround(m_shownOffset)), width(), height()); }

void FullPlayer::resizeEvent(QResizeEvent*) {
    // Done first, because rebuild() takes the skin's area, the badge and the radio buttons from
    // the page's size.
    placePage();
    for (auto* view : findChildren<SyncedLyricsView*>())
        view->setScreenSize(size());
    rebuild();
}

void FullPlayer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}
