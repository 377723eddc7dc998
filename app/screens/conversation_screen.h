#pragma once
// The one-to-one chat: the other person in the title (their profile on a
// tap), the streak banner, the messages as painted bubbles, and the
// composer that sends text, an image file or a song from the chat song
// picker, optionally answering a message. Loads once when it opens; sends
// add only what the server stored.
#include "platform/json.h"
#include "platform/result.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

class ChatAvatar;
class ChatEmptyState;
class LiveSongCards;
class MessageBubbleDelegate;
class MessageListModel;
class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVariantAnimation;
class StreakBanner;

class ConversationScreen : public QWidget {
    Q_OBJECT
public:
    ConversationScreen(QString userId, QString otherUserId, Json otherUser, QWidget* parent = nullptr);
    ~ConversationScreen() override;

    // How a song bubble's play action plays the song; the default previews
    // it in place on the one preview player (an empty player sets it back).
    using SongPlayer = std::function<void(QWidget* context, const Json& content)>;
    static void setSongPlayer(SongPlayer player);

    QString userId() const { return m_userId; }
    QString otherUserId() const { return m_otherUserId; }
    QToolButton* backButton() const { return m_back; }
    QListView* messageList() const { return m_list; }
    MessageListModel* messages() const { return m_model; }
    MessageBubbleDelegate* bubbles() const { return m_delegate; }
    // The song cards over the song bubbles in view.
    LiveSongCards* songCards() const { return m_songCards; }
    QPlainTextEdit* composer() const { return m_composer; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* songButton() const { return m_songButton; }
    QPushButton* imageButton() const { return m_imageButton; }
    QPushButton* streakButton() const { return m_streakButton; }
    QPushButton* themeButton() const { return m_themeButton; }
    QPushButton* titleButton() const { return m_titleButton; }
    ChatEmptyState* emptyState() const { return m_empty; }
    StreakBanner* streakBanner() const { return m_banner; }
    QLabel* titleName() const { return m_name; }
    QLabel* titleStreak() const { return m_streakLine; }
    QWidget* replyBanner() const { return m_replyBanner; }
    QLabel* replyText() const { return m_replyText; }
    QWidget* currentState() const;

    bool isLoading() const { return m_loading; }
    bool isSending() const { return m_sending; }
    bool loadFailed() const { return m_failed; }
    int themeIndex() const { return m_themeIndex; }
    QColor chatBackground() const;
    const Json& streak() const { return m_streak; }
    const Json& replyTo() const { return m_replyTo; }
    void setReplyTo(const Json& message);

    QCoro::Task<void> _load();
    QCoro::Task<void> _sendText();
    QCoro::Task<void> _sendImage();
    QCoro::Task<void> _sendSong();
    QCoro::Task<void> _react(int row, QString kind);
    QCoro::Task<void> _openChatInfo();
    QCoro::Task<void> _openChatCustomization();
    QCoro::Task<void> _showMessageActions(int row);
    void _openProfile();
    void _openLink(int row);
    void _playSong(int row);

Q_SIGNALS:
    void loaded();
    void sent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _acceptSent(const Json& reply);
    void _finishSend(const Result<Json>& reply, const QString& fallback);
    void _applyStreak(const Json& streak);
    void _scrollToBottom(bool animated);
    void _showState();
    void _setSending(bool sending);
    std::optional<qint64> _replyId() const;
    void _snack(const QString& failure, const QString& fallback);

    QString m_userId;
    QString m_otherUserId;
    Json m_otherUser;
    Json m_streak = Json::object();
    Json m_replyTo;
    bool m_loading = true;
    bool m_sending = false;
    bool m_failed = false;
    int m_themeIndex = 0;
    int m_loadGeneration = 0;

    QToolButton* m_back = nullptr;
    QPushButton* m_titleButton = nullptr;
    ChatAvatar* m_avatar = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_streakLine = nullptr;
    QPushButton* m_streakButton = nullptr;
    QPushButton* m_themeButton = nullptr;
    StreakBanner* m_banner = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_loadingView = nullptr;
    ChatEmptyState* m_empty = nullptr;
    ChatEmptyState* m_error = nullptr;
    QListView* m_list = nullptr;
    MessageListModel* m_model = nullptr;
    MessageBubbleDelegate* m_delegate = nullptr;
    LiveSongCards* m_songCards = nullptr;
    QWidget* m_replyBanner = nullptr;
    QLabel* m_replyText = nullptr;
    QPushButton* m_songButton = nullptr;
    QPushButton* m_imageButton = nullptr;
    QPlainTextEdit* m_composer = nullptr;
    QPushButton* m_send = nullptr;
    QPointer<QVariantAnimation> m_scrollAnimation;
    // The list shows its last row: growth keeps it there.
    bool m_atEnd = true;
    QPointer<QObject> m_longPress;
};

// The streak banner: the days, the next reward or the top level, the
// accessory, pulsing between 0.92 and 1.04 (1800 ms each way) unless effects
// are reduced.
class StreakBanner : public QWidget {
    Q_OBJECT
public:
    explicit StreakBanner(QWidget* parent = nullptr);
    void setStreak(const Json& streak);
    void setPulsing(bool pulsing);
    bool isPulsing() const;
    double scale() const { return m_scale; }
    QString daysLine() const { return m_days; }
    QString nextLine() const { return m_next; }
    QString accessory() const { return m_accessory; }
    QSize sizeHint() const override { return QSize(300, 76); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString m_days, m_next, m_accessory;
    double m_scale = 1.0;
    bool m_wantPulse = true;
    QVariantAnimation* m_pulse = nullptr;
};

