/*
 * Runs one conversation: it loads the messages, shows them as a list of bubbles, and sends text,
 * images and songs. _load fills the model, the title and the streak; the three send coroutines
 * meet in _finishSend, which on success passes the reply to _acceptSent to add the message and
 * refresh the streak. _showState picks the visible page from m_loading, m_failed and the row
 * count, so it has to run after these change. Sheets for reactions, streak and theme answer
 * through the navigator's pop value. Coroutines hold a QPointer to the screen and check it after a
 * wait, before touching members.
 */
#include "screens/conversation_screen.h"
#include "utils/checked_upload.h"
#include "services/song_preview_player.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "presentation/messaging_rules.h"
#include "reproductores/playback_controller.h"
#include "screens/chat_song_picker.h"
#include "screens/messaging_parts.h"
#include "screens/page_back_button.h"
#include "screens/social_profile_screen.h"
#include "services/social_sharing_service.h"
#include "servicios/settings_notifier.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "utils/user_error_message.h"
#include "widgets/live_song_cards.h"
#include "widgets/message_bubbles.h"
#include "widgets/playlist_dialogs.h"
#include "widgets/shared_content_dialog.h"
#include "widgets/snack_bar_host.h"
#include "widgets/song.h"
#include "widgets/viewport_input.h"

#include <QEasingCurve>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <cmath>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace messaging;

namespace {
// A shared song in the chat is heard in place: on the one preview player,
// which hands the main playback back when the preview ends.
void previewChatSong(QWidget* context, const Json& content) {
    QPointer<QWidget> guard(context);
    // The lambda captures nothing and takes its data as parameters: those are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    detach([](QPointer<QWidget> guard, Json content) -> QCoro::Task<void> {
        const Result<Unit> started = co_await SongPreviewPlayer::instance().toggle(content);
        if (!started && guard)
            if (auto* snacks = SnackBarHost::of(guard))
                snacks->show(userErrorMessage(started.error(), QStringLiteral("No se pudo reproducir la canción.")));
    }(guard, content));
}

// Holds the function that plays a shared song, one for the whole program. Being a function-local
// static, it is built on first use, and the reference returned lets setSongPlayer replace it.
ConversationScreen::SongPlayer& songPlayer() {
    static ConversationScreen::SongPlayer player = previewChatSong;
    return player;
}

// Without a settings service the effects count as not reduced.
bool effectsReduced(const QWidget* w) {
    auto settings = ServiceRegistry::of(w).get<SettingsNotifier>();
    return settings && settings->reduceVisualEffects();
}

constexpr int kLongPressMs = 500;
}  // namespace

// An empty function puts the built-in preview back, so songPlayer() can be called without a test.
void ConversationScreen::setSongPlayer(SongPlayer player) { songPlayer() = player ? std::move(player) : previewChatSong; }

// ---- streak banner ----------------------------------------------------------

StreakBanner::StreakBanner(QWidget* parent) : QWidget(parent), m_pulse(new QVariantAnimation(this)) {
    // The pulse swells the card from 92 % to 104 % in 1.8 s and returns in the same time. The
    // handler of finished below keeps it going by turning the direction round.
    setObjectName(QStringLiteral("chatStreakBanner"));
    setMinimumHeight(76);
    m_pulse->setStartValue(0.92);
    m_pulse->setEndValue(1.04);
    m_pulse->setDuration(1800);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_scale = v.toDouble();
        update();
    });
    // Up, then back down, without end.
    connect(m_pulse, &QVariantAnimation::finished, this, [this] {
        // Reached when a run has played to its end; stop() halfway doesn't emit finished. The
        // check ends the cycle if the banner was hidden or the pulse switched off meanwhile.
        if (!m_wantPulse || !isVisible()) return;
        m_pulse->setDirection(m_pulse->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                   : QAbstractAnimation::Forward);
        // Started backward from a stopped state, the animation begins at its end value, so the
        // scale turns round at 1.04 without a jump.
        m_pulse->start();
    });
}

// Takes the three texts drawn by paintEvent from the streak. They are painted and not labels, so
// the accessible name has to carry the days and the next step to a screen reader.
void StreakBanner::setStreak(const Json& streak) {
    m_days = bannerDaysLine(streak);
    m_next = bannerNextLine(streak);
    m_accessory = accessoryLabel(streak);
    setAccessibleName(QStringLiteral("🔥 ") + m_days + QStringLiteral(". ") + m_next);
    update();
}

void StreakBanner::setPulsing(bool pulsing) {
    // The wish is kept apart from the running state: a pulse asked for while the banner is hidden
    // starts with showEvent.
    m_wantPulse = pulsing;
    if (pulsing && isVisible()) {
        if (m_pulse->state() != QAbstractAnimation::Running) m_pulse->start();
    } else {
        m_pulse->stop();
        // Back to full size, or the card would stay at the scale the animation happened to stop
        // at.
        m_scale = 1.0;
        update();
    }
}

bool StreakBanner::isPulsing() const { return m_pulse->state() == QAbstractAnimation::Running; }

// Takes up the wish kept in m_wantPulse, which hideEvent leaves untouched when it stops the
// animation.
void StreakBanner::showEvent(QShowEvent*) { setPulsing(m_wantPulse); }
void StreakBanner::hideEvent(QHideEvent*) { m_pulse->stop(); }

void StreakBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF full = QRectF(rect()).adjusted(14, 8, -14, -8);
    // Moving the centre to the origin, scaling and moving back keeps the centre still: at 1.04 a
    // point 100 px to its right lands at 104 px.
    p.translate(full.center());
    p.scale(m_scale, m_scale);
    p.translate(-full.center());
    QColor glow = QColor::fromRgba(0xFFFF5A36);
    // The glow is six faint shapes laid over each other, the largest first. The outermost rim is
    // covered once and the part next to the card six times, which gives about a quarter opacity
    // there and a soft fade outward.
    for (int i = 6; i >= 1; --i) {
        glow.setAlphaF(0.28 / 6.0);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawRoundedRect(full.adjusted(-i, -i * 0.6, i, i * 0.6), 18 + i, 18 + i);
    }
    QLinearGradient g(full.topLeft(), full.topRight());
    g.setColorAt(0, QColor::fromRgba(0xFF6D1837));
    g.setColorAt(1, QColor::fromRgba(0xFFFF5A36));
    p.setBrush(g);
    p.drawRoundedRect(full, 18, 18);
    QFont f = font();
    f.setPixelSize(25);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(full.left() + 12, full.top(), 36, full.height()), Qt::AlignCenter, QStringLiteral("🔥"));
    QFont accessoryFont = font();
    accessoryFont.setPixelSize(10);
    accessoryFont.setWeight(QFont::Black);
    // Measured before the texts are laid out, as the label at the right takes its width from
    // theirs. The 12 px are its padding.
    const int accessoryWidth = QFontMetrics(accessoryFont).horizontalAdvance(m_accessory) + 12;
    // Starts after the flame and ends 8 px before the accessory label: with a card 372 px wide and
    // a label of 60, the text runs from 56 to 296 and the label from 304 to 364.
    const QRectF textArea(full.left() + 56, full.top() + 10, full.width() - 72 - accessoryWidth, full.height() - 20);
    f.setPixelSize(15);
    f.setWeight(QFont::Black);
    p.setFont(f);
    QFontMetrics fm(f);
    // The two lines share the text area, one half each, and are cut with an ellipsis when too
    // long.
    p.drawText(QRectF(textArea.left(), textArea.top(), textArea.width(), textArea.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(m_days, Qt::ElideRight, int(textArea.width())));
    QFont small = font();
    small.setPixelSize(11);
    p.setFont(small);
    p.setPen(QColor(255, 255, 255, 190));
    p.drawText(QRectF(textArea.left(), textArea.center().y(), textArea.width(), textArea.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(small).elidedText(m_next, Qt::ElideRight, int(textArea.width())));
    p.setFont(accessoryFont);
    p.setPen(Qt::white);
    p.drawText(QRectF(full.right() - accessoryWidth - 8, full.top(), accessoryWidth, full.height()), Qt::AlignCenter, m_accessory);
}

// ---- screen -----------------------------------------------------------------

ConversationScreen::ConversationScreen(QString userId, QString otherUserId, Json otherUser, QWidget* parent)
    : QWidget(parent), m_userId(std::move(userId)), m_otherUserId(std::move(otherUserId)),
      m_otherUser(otherUser.is_object() ? std::move(otherUser) : Json::object()) {
    // Builds the bar, the streak banner, the stack of pages and the composer from top to bottom,
    // then starts loading. A profile that isn't an object was replaced by an empty one above, so
    // later lookups by key have an object to work on.
    setObjectName(QStringLiteral("conversationScreen"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("background:#08090E;"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(10, 10, 10, 10);
    m_back = makePageBackButton(bar);
    m_back->setAccessibleName(QStringLiteral("Volver"));
    barRow->addWidget(m_back);
    m_titleButton = new QPushButton(bar);
    m_titleButton->setObjectName(QStringLiteral("chatTitle"));
    m_titleButton->setCursor(Qt::PointingHandCursor);
    m_titleButton->setFlat(true);
    m_titleButton->setMinimumHeight(48);
    m_titleButton->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:1px solid transparent;text-align:left;}"
                                                "QPushButton:focus{border:1px solid rgba(255,255,255,0.6);border-radius:10px;}"));
    auto* titleRow = new QHBoxLayout(m_titleButton);
    titleRow->setContentsMargins(4, 0, 4, 0);
    m_avatar = new ChatAvatar(19, m_titleButton);
    // The avatar and the labels lie on top of the button; letting mouse events through makes the
    // whole title one click target.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleRow->addWidget(m_avatar);
    auto* names = new QVBoxLayout();
    names->setSpacing(0);
    m_name = plainLabel(QString(), 16, true, m_titleButton);
    m_name->setStyleSheet(QStringLiteral("color:white;"));
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_streakLine = plainLabel(QString(), 11, false, m_titleButton);
    m_streakLine->setStyleSheet(QStringLiteral("color:#FFB45A;"));
    m_streakLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    names->addWidget(m_name);
    names->addWidget(m_streakLine);
    titleRow->addLayout(names, 1);
    barRow->addWidget(m_titleButton, 1);
    m_streakButton = chatIconButton(QStringLiteral("fire"), QStringLiteral("Racha y recompensas"), bar);
    m_themeButton = chatIconButton(QStringLiteral("palette"), QStringLiteral("Personalizar chat"), bar);
    barRow->addWidget(m_streakButton);
    barRow->addWidget(m_themeButton);
    col->addWidget(bar);

    m_banner = new StreakBanner(this);
    m_banner->hide();
    col->addWidget(m_banner);

    // Four pages, of which _showState shows one: loading, empty, failed with a retry, and the
    // messages.
    m_stack = new QStackedWidget(this);
    m_loadingView = plainLabel(QStringLiteral("Cargando conversación…"), 14, false, m_stack);
    static_cast<QLabel*>(m_loadingView)->setAlignment(Qt::AlignCenter);
    m_loadingView->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.6);"));
    m_empty = new ChatEmptyState(m_stack);
    m_empty->set(QStringLiteral("chat"), QStringLiteral("Di hola"),
                 QStringLiteral("Envía un mensaje, una imagen, una canción o una playlist."));
    m_error = new ChatEmptyState(m_stack);
    m_error->setObjectName(QStringLiteral("chatLoadError"));
    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("chatMessages"));
    m_list->setAccessibleName(QStringLiteral("Mensajes"));
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows aren't selected, but the list still has a current index, which the key handling in
    // eventFilter works on.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    m_list->viewport()->setAutoFillBackground(false);
    m_model = new MessageListModel(m_list);
    m_list->setModel(m_model);
    m_delegate = new MessageBubbleDelegate(m_list, m_model);
    m_delegate->setAccent(AppColors::primary);
    m_list->setItemDelegate(m_delegate);
    // Two filters, because Qt delivers mouse events to the viewport and key presses to the list
    // itself.
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
    // A shared song is the song card of the feed and the profiles, laid
    // over its bubble while the bubble is in view (compact, the app's accent).
    m_songCards = new LiveSongCards(m_list, m_userId, std::nullopt, true, [this](int row, const QRect& item) {
        std::optional<LiveSongCards::Slot> slot;
        // No slot means no card for this row. The row is checked against the model before at()
        // reads it.
        if (row >= m_model->rowCount() || !isPlayableSong(m_model->at(row))) return slot;
        // The rectangle comes from the delegate's own layout of the bubble, so the card covers the
        // place the bubble keeps for the song.
        slot = LiveSongCards::Slot{m_delegate->layoutFor(m_model->at(row), item).song,
                                   mapOf(m_model->at(row)["enlace"], "contenido")};
        return slot;
    });
    // Cards are placed from the rows' geometry, so these changes to the model ask for a new
    // placement.
    connect(m_model, &QAbstractItemModel::modelReset, m_songCards, &LiveSongCards::scheduleSync);
    connect(m_model, &QAbstractItemModel::layoutChanged, m_songCards, &LiveSongCards::scheduleSync);
    connect(m_model, &QAbstractItemModel::rowsInserted, m_songCards, &LiveSongCards::scheduleSync);
    connect(m_model, &QAbstractItemModel::dataChanged, m_songCards, &LiveSongCards::scheduleSync);
    // A list read at its end stays at its end while rows are laid out or
    // added (a sent or received message), as a chat does; scrolled up, it
    // stays where the reader put it.
    {
        QScrollBar* bar = m_list->verticalScrollBar();
        // Kept up to date while scrolling, because the question below is where the reader was
        // before the range changed.
        connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_atEnd = value >= bar->maximum(); });
        // A growing range leaves the value alone, so m_atEnd still describes the old range: at 500
        // of 500, a new row that raises the maximum to 580 moves the list to 580; at 300 of 500 it
        // stays at 300. A running scroll animation is left to reach the new end by itself.
        connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
            if (m_atEnd && !(m_scrollAnimation && m_scrollAnimation->state() == QAbstractAnimation::Running))
                bar->setValue(max);
        });
    }
    m_stack->addWidget(m_loadingView);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_error);
    m_stack->addWidget(m_list);
    col->addWidget(m_stack, 1);

    auto* composerBox = new QWidget(this);
    composerBox->setAttribute(Qt::WA_StyledBackground);
    composerBox->setObjectName(QStringLiteral("chatComposer"));
    composerBox->setStyleSheet(QStringLiteral("#chatComposer{background:#101118;border-top:1px solid rgba(255,255,255,0.08);}"));
    auto* composerCol = new QVBoxLayout(composerBox);
    composerCol->setContentsMargins(10, 8, 10, 10);
    composerCol->setSpacing(6);
    m_replyBanner = new QWidget(composerBox);
    m_replyBanner->setAttribute(Qt::WA_StyledBackground);
    QColor tint = AppColors::primary;
    tint.setAlphaF(0.14);
    m_replyBanner->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;").arg(tint.name(QColor::HexArgb)));
    auto* replyRow = new QHBoxLayout(m_replyBanner);
    replyRow->setContentsMargins(10, 4, 4, 4);
    auto* replyIcon = new QLabel(m_replyBanner);
    replyIcon->setPixmap(AppIcons::pixmap(QStringLiteral("arrow-left"), Qt::white, 16, devicePixelRatioF()));
    m_replyText = plainLabel(QString(), 13, false, m_replyBanner);
    m_replyText->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
    // With the Ignored policy below, a long quoted message is cut to the room left instead of
    // widening the window; 40 px remain as the least width.
    m_replyText->setMinimumWidth(40);
    m_replyText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* replyClose = chatIconButton(QStringLiteral("close"), QStringLiteral("Cancelar respuesta"), m_replyBanner);
    replyClose->setFixedSize(28, 28);
    connect(replyClose, &QPushButton::clicked, this, [this] { setReplyTo(Json()); });
    replyRow->addWidget(replyIcon);
    replyRow->addWidget(m_replyText, 1);
    replyRow->addWidget(replyClose);
    m_replyBanner->hide();
    composerCol->addWidget(m_replyBanner);
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    m_songButton = chatIconButton(QStringLiteral("music-note"), QStringLiteral("Buscar y enviar música"), composerBox);
    m_imageButton = chatIconButton(QStringLiteral("image"), QStringLiteral("Enviar imagen"), composerBox);
    m_composer = new QPlainTextEdit(composerBox);
    m_composer->setObjectName(QStringLiteral("chatField"));
    m_composer->setPlaceholderText(QStringLiteral("Escribe un mensaje…"));
    m_composer->setAccessibleName(QStringLiteral("Escribe un mensaje…"));
    // Tab moves on to the send button instead of typing a tab, so the keyboard can leave the
    // field.
    m_composer->setTabChangesFocus(true);
    m_composer->setFixedHeight(42);
    m_composer->setStyleSheet(QStringLiteral("QPlainTextEdit{background:rgba(255,255,255,0.07);color:white;border:1px solid transparent;"
                                             "border-radius:14px;padding:6px 10px;font-size:15px;}"
                                             "QPlainTextEdit:focus{border:1px solid rgba(255,255,255,0.5);}"));
    // For Enter, which eventFilter takes before the field can turn it into a new line.
    m_composer->installEventFilter(this);
    connect(m_composer, &QPlainTextEdit::textChanged, this, [this] {
        // One to five lines.
        const int lines = std::clamp(int(m_composer->document()->size().height()), 1, 5);
        m_composer->setFixedHeight(std::min(42 + (lines - 1) * 20, 122));
    });
    m_send = new QPushButton(composerBox);
    m_send->setObjectName(QStringLiteral("chatSend"));
    m_send->setToolTip(QStringLiteral("Enviar"));
    m_send->setAccessibleName(QStringLiteral("Enviar"));
    m_send->setIcon(AppIcons::icon(QStringLiteral("send"), Qt::white, 20));
    m_send->setFixedSize(42, 42);
    m_send->setCursor(Qt::PointingHandCursor);
    m_send->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:2px solid transparent;border-radius:21px;color:white;}"
                                         "QPushButton:focus{border:2px solid white;}"
                                         "QPushButton:disabled{background:rgba(255,255,255,0.15);}")
                              .arg(AppColors::primary.name()));
    row->addWidget(m_songButton);
    row->addWidget(m_imageButton);
    row->addWidget(m_composer, 1);
    row->addWidget(m_send);
    composerCol->addLayout(row);
    col->addWidget(composerBox);

    // Work that waits for an answer is a coroutine, detached here because a slot can't await it.
    connect(m_titleButton, &QPushButton::clicked, this, [this] { _openProfile(); });
    connect(m_streakButton, &QPushButton::clicked, this, [this] { detach(_openChatInfo()); });
    connect(m_themeButton, &QPushButton::clicked, this, [this] { detach(_openChatCustomization()); });
    connect(m_send, &QPushButton::clicked, this, [this] { detach(_sendText()); });
    connect(m_songButton, &QPushButton::clicked, this, [this] { detach(_sendSong()); });
    connect(m_imageButton, &QPushButton::clicked, this, [this] { detach(_sendImage()); });
    connect(m_error, &ChatEmptyState::actionClicked, this, [this] { detach(_load()); });
    // Opens the same sheet as a long press, a context menu request or the Menu key.
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& i) { detach(_showMessageActions(i.row())); });

    // The profile handed in fills the title at once; _load replaces it when the answer carries a
    // fuller one.
    const QString name = displayName(m_otherUser, QStringLiteral("Conversacion"));
    m_name->setText(name);
    m_avatar->set(json::text(m_otherUser.value("avatarUrl", Json())), name);
    m_titleButton->setAccessibleName(name);
    m_streakLine->hide();

    // Read before the first paint, so the chat opens in the background saved for this person.
    m_themeIndex = loadTheme(m_otherUserId);
    _showState();
    detach(_load());
}

ConversationScreen::~ConversationScreen() = default;

// The index is clamped on each use, so a stored value outside the list of themes still gives a
// colour.
QColor ConversationScreen::chatBackground() const { return chatThemes().at(clampTheme(m_themeIndex)).background; }

void ConversationScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), chatBackground());
}

QWidget* ConversationScreen::currentState() const { return m_stack->currentWidget(); }

// Rows win over both flags: with messages in the model, a reload or its failure keeps the list on
// screen. The empty page is left for an answer that arrived without messages, after loading and
// failure have been ruled out.
void ConversationScreen::_showState() {
    if (m_loading && m_model->rowCount() == 0) m_stack->setCurrentWidget(m_loadingView);
    else if (m_failed && m_model->rowCount() == 0) m_stack->setCurrentWidget(m_error);
    else if (m_model->rowCount() == 0) m_stack->setCurrentWidget(m_empty);
    else m_stack->setCurrentWidget(m_list);
}

// Spreads a streak over the title line, the banner and m_streak, which the streak sheet reads
// later. Called after a load and after a successful send.
void ConversationScreen::_applyStreak(const Json& streak) {
    // Anything but an object counts as no streak, which hides the banner.
    m_streak = streak.is_object() ? streak : Json::object();
    const QString line = titleStreakLine(m_streak);
    m_streakLine->setText(line);
    m_streakLine->setVisible(!line.isEmpty());
    const bool banner = streakDays(m_streak) > 0;
    m_banner->setStreak(m_streak);
    m_banner->setVisible(banner);
    // After setVisible, because setPulsing starts the animation just for a visible banner. With
    // reduced effects the banner stays at rest.
    m_banner->setPulsing(banner && !effectsReduced(this));
}

// Loads the conversation, at the start and again from the retry button. Both outcomes emit
// loaded(), but a call overtaken by a newer one ends silently.
QCoro::Task<void> ConversationScreen::_load() {
    QPointer<ConversationScreen> self(this);
    // Numbers the calls: if a second load starts while the first waits, the first finds 2 instead
    // of its own 1 and leaves the screen to the second.
    const int generation = ++m_loadGeneration;
    m_loading = true;
    m_failed = false;
    _showState();
    // Lives in the coroutine's frame, and so stays alive until the answer is there.
    SocialSharingService service;
    auto call = service.conversation(m_userId, m_otherUserId);
    const Result<Json> answer = co_await std::move(call);
    if (!self || generation != m_loadGeneration) co_return;
    m_loading = false;
    if (!answer) {
        // Shown as a failure with a retry, never as an empty chat.
        m_failed = true;
        m_error->set(QStringLiteral("cloud-off-outline"), QStringLiteral("No pudimos cargar la conversación"),
                     userErrorMessage(answer.error()), QStringLiteral("Reintentar"));
        _showState();
        Q_EMIT loaded();
        co_return;
    }
    // Entries that aren't objects are left out here, so the code reading rows by key doesn't meet
    // them.
    std::vector<Json> list;
    for (const Json& m : listOf(*answer, "mensajes"))
        if (m.is_object()) list.push_back(m);
    m_model->setMessages(std::move(list));
    const Json user = mapOf(*answer, "usuario");
    // An answer without a user keeps the profile known so far.
    if (!user.empty()) m_otherUser = user;
    const QString name = displayName(m_otherUser, QStringLiteral("Conversacion"));
    m_name->setText(name);
    m_titleButton->setAccessibleName(name);
    m_avatar->set(json::text(m_otherUser.value("avatarUrl", Json())), name);
    _applyStreak(mapOf(*answer, "racha"));
    _showState();
    // After _showState, since the deferred scroll gives up unless the list is the current page.
    _scrollToBottom(false);
    Q_EMIT loaded();
}

// Goes to the newest message, gliding or at once. The work waits for the next turn of the event
// loop, so that rows just added or a page just switched can settle before the position is read.
void ConversationScreen::_scrollToBottom(bool animated) {
    QPointer<ConversationScreen> self(this);
    QTimer::singleShot(0, this, [self, animated] {
        if (!self || self->m_stack->currentWidget() != self->m_list) return;
        QScrollBar* bar = self->m_list->verticalScrollBar();
        if (!animated || effectsReduced(self)) {
            self->m_list->scrollToBottom();
            return;
        }
        // Two animations would pull the bar to different places. Stopping the old one doesn't emit
        // finished, so its jump to the end isn't run.
        if (self->m_scrollAnimation) self->m_scrollAnimation->stop();
        auto* anim = new QVariantAnimation(self);
        // The end is read at every step: the new row may be laid out (and
        // the list grow) after the animation started.
        const int start = bar->value();
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        anim->setDuration(280);
        anim->setEasingCurve(QEasingCurve(QEasingCurve::OutCubic));
        QPointer<QScrollBar> guard(bar);
        connect(anim, &QVariantAnimation::valueChanged, self, [guard, start](const QVariant& v) {
            // Progress covers the way from the start to the end as it is now: from 400 to 600,
            // half way is 500; if the end has moved to 700, half way is 550.
            if (guard) guard->setValue(start + int(std::lround((guard->maximum() - start) * v.toDouble())));
        });
        connect(anim, &QVariantAnimation::finished, self, [guard] {
            // Sets the exact end once more, in case the list grew after the last step.
            if (guard) guard->setValue(guard->maximum());
        });
        self->m_scrollAnimation = anim;
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

// Sets the message being answered, or clears it when given anything but an object. The banner, the
// stored message and _replyId change together through this method.
void ConversationScreen::setReplyTo(const Json& message) {
    m_replyTo = message.is_object() ? message : Json();
    const bool on = m_replyTo.is_object();
    m_replyText->setText(on ? replyBannerText(m_replyTo) : QString());
    m_replyBanner->setVisible(on);
    // Choosing a message to answer leads straight to typing.
    if (on) m_composer->setFocus();
}

// None when no message is being answered; the text and image sends pass this on.
std::optional<qint64> ConversationScreen::_replyId() const {
    return m_replyTo.is_object() ? messageId(m_replyTo) : std::nullopt;
}

// Marks a send in progress and locks the three send buttons. The text field stays enabled, so
// typing can go on.
void ConversationScreen::_setSending(bool sending) {
    m_sending = sending;
    m_send->setEnabled(!sending);
    m_songButton->setEnabled(!sending);
    m_imageButton->setEnabled(!sending);
    m_send->setIcon(AppIcons::icon(sending ? QStringLiteral("timer-sand") : QStringLiteral("send"), Qt::white, sending ? 18 : 20));
}

void ConversationScreen::_snack(const QString& failure, const QString& fallback) {
    if (auto* snacks = SnackBarHost::of(this)) snacks->show(userErrorMessage(failure, fallback));
}

// Sends the typed text. It is reached from the button and from Enter, and Enter works whatever
// state the button is in, so m_sending has to be tested here too.
QCoro::Task<void> ConversationScreen::_sendText() {
    const QString text = m_composer->toPlainText().trimmed();
    if (text.isEmpty() || m_sending) co_return;
    QPointer<ConversationScreen> self(this);
    // Set before the wait, so a second Enter during the request finds it and returns.
    _setSending(true);
    SocialSharingService service;
    auto call = service.sendMessage(text, m_otherUserId, _replyId(), m_userId);
    const Result<Json> reply = co_await std::move(call);
    if (!self) co_return;
    _finishSend(reply, QStringLiteral("No se pudo enviar el mensaje. Inténtalo de nuevo."));
}

// The common end of the text, image and song sends, for a reply as well as a failure. The buttons
// are unlocked in both cases.
void ConversationScreen::_finishSend(const Result<Json>& reply, const QString& fallback) {
    if (reply) {
        // The field's text went out with the message in each of the three sends, also beside an
        // image or a song, so it is emptied for all of them.
        m_composer->clear();
        _acceptSent(*reply);
    } else {
        // The typed text and the answered message stay for another try.
        _snack(reply.error(), fallback);
    }
    _setSending(false);
}

// Picks an image, checks it, then sends it with the field's text beside it.
QCoro::Task<void> ConversationScreen::_sendImage() {
    if (m_sending) co_return;
    QPointer<ConversationScreen> self(this);
    auto picker = imageFilePickerFor(this);
    auto picking = picker->pickImage(this);
    const QString path = co_await std::move(picking);
    // An empty path means no file was picked; nothing was locked yet, so there is nothing to undo.
    if (!self || path.isEmpty()) co_return;
    const QString fallback = QStringLiteral("No se pudo cargar la imagen. Verifica el archivo.");
    // Checked once here; these bytes, without the file's metadata, are what
    // is sent.
    const Result<checked_upload::Picture> picture = checked_upload::fromFile(path);
    if (!picture) {
        // A file refused here ends like a refused send: a message is shown, and the text and the
        // answered message stay.
        _finishSend(Result<Json>::failure(picture.error()), fallback);
        co_return;
    }
    _setSending(true);
    SocialSharingService service;
    // The name and the bytes both come from the checked picture, not from the path.
    auto call = service.sendMessageImage(picture->bytes, m_composer->toPlainText(), picture->fileName, m_otherUserId,
                                         QString(), _replyId(), m_userId);
    const Result<Json> reply = co_await std::move(call);
    if (!self) co_return;
    _finishSend(reply, fallback);
}

// Lets the reader choose a song in the picker and shares it with the other person, with the
// field's text as an optional message.
QCoro::Task<void> ConversationScreen::_sendSong() {
    if (m_sending) co_return;
    QPointer<ConversationScreen> self(this);
    auto choosing = showChatSongPicker(this);
    const std::optional<Json> song = co_await std::move(choosing);
    // None when the picker was closed without a choice.
    if (!self || !song) co_return;
    // A song without an id that can be shared can't be sent, so the attempt ends here.
    const std::optional<Json> id = songShareId(*song);
    if (!id) co_return;
    _setSending(true);
    SocialSharingService::ShareOptions options;
    options.recipient = m_otherUserId;
    const QString message = m_composer->toPlainText().trimmed();
    // Set just for text that isn't blank, so the option otherwise stays at its default.
    if (!message.isEmpty()) options.message = message;
    SocialSharingService service;
    const QString kind = QStringLiteral("cancion");
    auto call = service.createShare(*id, kind, m_userId, options);
    const Result<Json> reply = co_await std::move(call);
    if (!self) co_return;
    _finishSend(reply, QStringLiteral("No se pudo enviar la canción. Inténtalo de nuevo."));
}

// Takes the reply to a successful send: adds the message to the list, refreshes the streak and
// ends the answering state. It may also open a dialog for a new unlock.
void ConversationScreen::_acceptSent(const Json& reply) {
    const Json message = mapOf(reply, "mensaje");
    const Json streak = mapOf(reply, "racha");
    // The row comes from the server's reply, not from the typed text, so it appears once the send
    // is confirmed.
    if (!message.empty()) m_model->append(message);
    _applyStreak(streak);
    setReplyTo(Json());
    // The first message of a chat turns the empty page into the list, which the scroll after it
    // depends on.
    _showState();
    _scrollToBottom(true);
    Q_EMIT sent();
    // The dialog comes last, when the list and the streak are already up to date behind it; a
    // streak without this entry ends the method here.
    if (streak.contains("nuevoDesbloqueo") && streak["nuevoDesbloqueo"].is_object()) {
        const Json unlock = streak["nuevoDesbloqueo"];
        AppNavigator* nav = AppNavigator::of(this);
        if (!nav) return;
        auto* card = new ChatSheet(QColor::fromRgba(0xFF171821));
        card->setObjectName(QStringLiteral("chatUnlockDialog"));
        auto* icon = new QLabel(card);
        icon->setPixmap(AppIcons::pixmap(QStringLiteral("creation"), QColor::fromRgba(0xFFFFB45A), 42, devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        card->body()->addWidget(icon);
        auto* title = plainLabel(QStringLiteral("Desbloqueaste ") + json::text(unlock.value("nombre", Json())), 19, true, card);
        title->setStyleSheet(QStringLiteral("color:white;"));
        title->setAlignment(Qt::AlignCenter);
        card->body()->addWidget(title);
        auto* text = plainLabel(json::text(unlock.value("descripcion", Json())), 14, false, card);
        text->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.75);"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        card->body()->addWidget(text);
        auto* ok = new QPushButton(QStringLiteral("Genial"), card);
        ok->setAccessibleName(QStringLiteral("Genial"));
        ok->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:2px solid transparent;border-radius:16px;padding:9px 22px;"
                                         "font-weight:700;}QPushButton:focus{border:2px solid white;}")
                              .arg(AppColors::primary.name()));
        card->body()->addWidget(ok, 0, Qt::AlignHCenter);
        QPointer<AppNavigator> guard(nav);
        // The navigator is guarded because the button may outlive it.
        connect(ok, &QPushButton::clicked, card, [guard] {
            if (guard) guard->pop();
        });
        nav->push(card, RouteKind::Dialog);
        // After the push, so Enter or Space can close the dialog straight away.
        ok->setFocus();
    }
}

void ConversationScreen::_openProfile() {
    if (AppNavigator* nav = AppNavigator::of(this)) nav->push(new SocialProfileScreen(m_userId, m_otherUserId));
}

// Opens what a message links to. The row is checked again because a click calls this one event
// loop turn later, when the list may have changed.
void ConversationScreen::_openLink(int row) {
    if (row < 0 || row >= m_model->rowCount()) return;
    const Json& m = m_model->at(row);
    if (!hasLink(m)) return;
    if (AppNavigator* nav = AppNavigator::of(this)) detach(showSharedContentDialog(nav, m["enlace"]));
}

// Plays through songPlayer(), so a test's replacement is used here as well. Rows out of range and
// messages without a playable song are ignored.
void ConversationScreen::_playSong(int row) {
    if (row < 0 || row >= m_model->rowCount() || !isPlayableSong(m_model->at(row))) return;
    songPlayer()(this, mapOf(m_model->at(row)["enlace"], "contenido"));
}

// Adds or withdraws one reaction and shows the reactions the server answers with. The row isn't
// changed beforehand, so a failure leaves nothing to take back.
QCoro::Task<void> ConversationScreen::_react(int row, QString kind) {
    if (row < 0 || row >= m_model->rowCount()) co_return;
    // The id is taken before the wait, since the row number may no longer fit afterwards. A
    // message without an id can't be reacted to.
    const std::optional<qint64> id = messageId(m_model->at(row));
    if (!id) co_return;
    // Decided from the reactions shown now: the same tap adds the kind or takes it back.
    const bool active = reactionAdds(m_model->at(row), kind);
    QPointer<ConversationScreen> self(this);
    SocialSharingService service;
    auto call = service.reactToMessage(active, *id, kind, m_userId);
    const Result<Json> answer = co_await std::move(call);
    if (!self) co_return;
    if (!answer) {
        _snack(answer.error(), QStringLiteral("No se pudo guardar la reacción."));
        co_return;
    }
    // The row may have moved while the answer was on its way.
    const int now = m_model->rowOfId(*id);
    // The answer is accepted as a bare list or as an object holding the list under "reacciones".
    const Json reactions = answer->is_array() ? *answer : listOf(*answer, "reacciones");
    // Reactions can change the height of the row, so the reader's position is saved and put back
    // around the update.
    const int top = m_list->verticalScrollBar()->value();
    m_model->setReactions(now, reactions);
    m_list->verticalScrollBar()->setValue(top);
}

// Shows the sheet with the reactions and the reply action for one message. The buttons don't act
// themselves: they close the sheet with a word, "reply" or "react:" and the kind, and the code
// after the wait acts on it.
QCoro::Task<void> ConversationScreen::_showMessageActions(int row) {
    if (row < 0 || row >= m_model->rowCount()) co_return;
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) co_return;
    QPointer<ConversationScreen> self(this);
    // Kept for after the wait, to find the message again if rows have moved while the sheet was
    // open.
    const std::optional<qint64> id = messageId(m_model->at(row));
    auto* sheet = new ChatSheet(QColor::fromRgba(0xFF171821));
    sheet->setObjectName(QStringLiteral("chatMessageActions"));
    auto* title = plainLabel(QStringLiteral("Reaccionar"), 17, true, sheet);
    title->setStyleSheet(QStringLiteral("color:white;font-weight:900;"));
    sheet->body()->addWidget(title);
    auto* chips = new QHBoxLayout();
    chips->setSpacing(10);
    QPointer<AppNavigator> guard(nav);
    QPushButton* first = nullptr;
    for (const QString& kind : reactionKinds()) {
        auto* chip = new QPushButton(reactionSign(kind), sheet);
        chip->setObjectName(QStringLiteral("react_") + kind);
        chip->setAccessibleName(QStringLiteral("Reaccionar con ") + kind);
        chip->setFixedSize(52, 48);
        QFont f = chip->font();
        f.setPixelSize(24);
        chip->setFont(f);
        chip->setStyleSheet(QStringLiteral("QPushButton{background:rgba(255,255,255,0.08);border:2px solid transparent;border-radius:16px;}"
                                           "QPushButton:focus{border:2px solid white;}"));
        connect(chip, &QPushButton::clicked, sheet, [guard, kind] {
            if (guard) guard->pop(QStringLiteral("react:") + kind);
        });
        chips->addWidget(chip);
        if (!first) first = chip;
    }
    chips->addStretch(1);
    sheet->body()->addLayout(chips);
    auto* reply = new QPushButton(QStringLiteral("Responder este mensaje"), sheet);
    reply->setObjectName(QStringLiteral("chatReplyAction"));
    reply->setAccessibleName(QStringLiteral("Responder este mensaje"));
    reply->setIcon(AppIcons::icon(QStringLiteral("arrow-left"), Qt::white, 20));
    reply->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:white;border:1px solid transparent;text-align:left;padding:10px;"
                                        "font-size:15px;}QPushButton:focus{border:1px solid white;border-radius:10px;}"));
    connect(reply, &QPushButton::clicked, sheet, [guard] {
        if (guard) guard->pop(QStringLiteral("reply"));
    });
    sheet->body()->addWidget(reply);
    auto shown = nav->pushForResult(sheet, RouteKind::BottomSheet);
    // Focus goes to the first reaction once the sheet is pushed, so the keyboard can work in it.
    if (first) first->setFocus();
    const QVariant choice = co_await std::move(shown);
    if (!self) co_return;
    // Closing the sheet without a choice gives an empty text, which matches neither word below.
    const QString picked = choice.toString();
    // A message without an id can't be looked up, so the original row is used.
    const int now = id ? m_model->rowOfId(*id) : row;
    if (picked == QLatin1String("reply") && now >= 0) setReplyTo(m_model->at(now));
    else if (picked.startsWith(QLatin1String("react:")) && id) co_await _react(now, picked.mid(6));
}

// Shows the streak held in m_streak as it was at the last load or send, with a button that leads
// to the themes.
QCoro::Task<void> ConversationScreen::_openChatInfo() {
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) co_return;
    QPointer<ConversationScreen> self(this);
    auto* sheet = new ChatSheet(QColor::fromRgba(0xFF11141E));
    sheet->setObjectName(QStringLiteral("chatStreakSheet"));
    // Adds one wrapped line of text to the sheet, so the lines below differ just in text, size and
    // colour.
    auto add = [sheet](const QString& text, int px, bool bold, const char* color) {
        auto* l = plainLabel(text, px, bold, sheet);
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color:%1;").arg(QLatin1String(color)));
        sheet->body()->addWidget(l);
        return l;
    };
    add(QStringLiteral("Racha y recompensas"), 20, true, "white");
    add(QStringLiteral("🔥 Llevas %1 días de racha en esta conversación.").arg(streakDays(m_streak)), 15, false, "white");
    const QString next = sheetNextLine(m_streak);
    // Left out when there is no next step to tell, so no blank line appears.
    if (!next.isEmpty()) add(next, 14, false, "#FFB45A");
    add(QStringLiteral("Mantener la conversación activa desbloquea accesorios y efectos para tus mensajes."), 13, false,
        "rgba(255,255,255,0.6)");
    auto* customize = new QPushButton(QStringLiteral("Personalizar chat"), sheet);
    customize->setObjectName(QStringLiteral("chatCustomizeFromStreak"));
    customize->setAccessibleName(QStringLiteral("Personalizar chat"));
    customize->setIcon(AppIcons::icon(QStringLiteral("palette"), Qt::white, 18));
    customize->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:2px solid transparent;border-radius:16px;padding:9px 18px;"
                                            "font-weight:700;}QPushButton:focus{border:2px solid white;}")
                                 .arg(AppColors::primary.name()));
    QPointer<AppNavigator> guard(nav);
    connect(customize, &QPushButton::clicked, sheet, [guard] {
        if (guard) guard->pop(QStringLiteral("customize"));
    });
    sheet->body()->addWidget(customize, 0, Qt::AlignLeft);
    auto shown = nav->pushForResult(sheet, RouteKind::BottomSheet);
    customize->setFocus();
    const QVariant choice = co_await std::move(shown);
    if (!self) co_return;
    // Opened after the first sheet has closed, so the two aren't stacked.
    if (choice.toString() == QLatin1String("customize")) co_await _openChatCustomization();
}

// Offers the themes, applies the chosen one at once and stores it for this person. The sheet is
// closed with the index of the row clicked.
QCoro::Task<void> ConversationScreen::_openChatCustomization() {
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) co_return;
    QPointer<ConversationScreen> self(this);
    auto* sheet = new ChatSheet(QColor::fromRgba(0xFF11141E));
    sheet->setObjectName(QStringLiteral("chatThemeSheet"));
    auto* title = plainLabel(QStringLiteral("Diseño del chat"), 17, true, sheet);
    title->setStyleSheet(QStringLiteral("color:white;"));
    sheet->body()->addWidget(title);
    QPointer<AppNavigator> guard(nav);
    QPushButton* current = nullptr;
    for (int i = 0; i < chatThemes().size(); ++i) {
        const ChatTheme& t = chatThemes()[i];
        auto* row = new QPushButton(t.name, sheet);
        row->setObjectName(QStringLiteral("chatTheme%1").arg(i));
        // The tick and the highlight are visual, so the name says in words which theme is chosen.
        row->setAccessibleName(t.name + (i == m_themeIndex ? QStringLiteral(" (elegido)") : QString()));
        QPixmap swatch(22, 22);
        swatch.fill(Qt::transparent);
        {
            // In its own block: the painter has to be finished before the pixmap becomes an icon.
            QPainter p(&swatch);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(255, 255, 255, 90), 1));
            p.setBrush(t.background);
            p.drawEllipse(QRectF(1, 1, 20, 20));
        }
        row->setIcon(QIcon(swatch));
        row->setIconSize(QSize(22, 22));
        row->setCheckable(true);
        row->setChecked(i == m_themeIndex);
        row->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:white;border:1px solid transparent;text-align:left;padding:10px;"
                                          "font-size:15px;}QPushButton:checked{background:rgba(255,255,255,0.08);"
                                          "border-radius:10px;}QPushButton:focus{border:1px solid white;border-radius:10px;}"));
        if (i == m_themeIndex) row->setText(t.name + QStringLiteral("   ✓"));
        connect(row, &QPushButton::clicked, sheet, [guard, i] {
            if (guard) guard->pop(i);
        });
        sheet->body()->addWidget(row);
        if (i == m_themeIndex) current = row;
    }
    auto shown = nav->pushForResult(sheet, RouteKind::BottomSheet);
    // Puts the keyboard on the theme in use.
    if (current) current->setFocus();
    const QVariant choice = co_await std::move(shown);
    // An invalid value means the sheet was closed without a choice. Testing the value itself
    // wouldn't do, since 0 is the index of the first theme.
    if (!self || !choice.isValid()) co_return;
    bool ok = false;
    const int index = choice.toInt(&ok);
    if (!ok) co_return;
    m_themeIndex = clampTheme(index);
    // Repaints the screen, whose paintEvent fills the background with the new colour; the list is
    // transparent and lets it show.
    update();
    saveTheme(m_otherUserId, index);
}

// Handles keys in the composer and the list, and mouse input on the list's viewport. True swallows
// an event; false lets Qt go on with it, which a press needs for the list's own handling.
bool ConversationScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_composer && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter sends; Shift+Enter starts a new line.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            detach(_sendText());
            // Swallowed, or the field would add a new line to the text being sent.
            return true;
        }
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int row = m_list->currentIndex().row();
        if (key->key() == Qt::Key_Space && row >= 0) {
            // Space plays a song or opens a link; for a message with neither, _openLink returns
            // without doing anything.
            if (isPlayableSong(m_model->at(row))) _playSong(row);
            else _openLink(row);
            return true;
        }
        if (key->key() == Qt::Key_Menu && row >= 0) {
            detach(_showMessageActions(row));
            return true;
        }
    }
    QPointer<QWidget> viewport(m_list->viewport());
    if (isViewportInput(viewport, watched, event, {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::ContextMenu})) {
        if (event->type() == QEvent::ContextMenu) {
            const QModelIndex index = m_list->indexAt(static_cast<QContextMenuEvent*>(event)->pos());
            if (index.isValid()) detach(_showMessageActions(index.row()));
            // Also swallowed on the empty part of the list, where there is no message to open a
            // sheet for.
            return true;
        }
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        const QModelIndex index = m_list->indexAt(pos);
        if (event->type() == QEvent::MouseButtonPress) {
            // Drops a timer left from a press whose release didn't come here, so it can't open a
            // sheet during the new press.
            if (m_longPress) delete m_longPress.data();
            // The long press belongs to the left button on a message; other presses go on to the
            // list.
            if (mouse->button() != Qt::LeftButton || !index.isValid()) return false;
            auto* timer = new QTimer(this);
            timer->setSingleShot(true);
            // The row under the press is stored, so the sheet is for that message even if the
            // pointer moves on before the time is up.
            timer->setProperty("row", index.row());
            QPointer<ConversationScreen> self(this);
            connect(timer, &QTimer::timeout, this, [self, timer] {
                if (!self) return;
                const int row = timer->property("row").toInt();
                // Noted on the timer itself: the release reads it to tell a long press from a tap.
                timer->setProperty("fired", true);
                detach(self->_showMessageActions(row));
            });
            timer->start(kLongPressMs);
            m_longPress = timer;
            return false;
        }
        // Release: a tap, unless the long press already opened the sheet.
        const bool fired = m_longPress && m_longPress->property("fired").toBool();
        if (m_longPress) m_longPress->deleteLater();
        m_longPress = nullptr;
        if (fired || mouse->button() != Qt::LeftButton || !index.isValid()) return false;
        // The delegate tells which part of the bubble lies under the point, from the same row
        // rectangle the list uses.
        const auto hit = m_delegate->hitAt(index, m_list->visualRect(index), pos);
        const int row = index.row();
        switch (hit.part) {
        // A tap on a reaction already shown under a message goes through _react, which adds or
        // withdraws it.
        case MessageBubbleDelegate::Part::Chip: detach(_react(row, hit.kind)); return true;
        case MessageBubbleDelegate::Part::Link: {
            // The dialog opens after this event: the list is not touched inside its own press.
            QPointer<ConversationScreen> self(this);
            QTimer::singleShot(0, this, [self, row] {
                if (self) self->_openLink(row);
            });
            return true;
        }
        // A tap elsewhere on the bubble has no action here and goes on to the list.
        default: return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}
