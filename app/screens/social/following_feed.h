#pragma once
#include "platform/json.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class FeedCommentsSheet;

// The publications of the people the user follows, one card per page in a
// horizontal pager (each page a little narrower than the view, so the
// neighbours show at the edges). Loads once when it is made; likes show at
// once and are put back when the server refuses them; comments open in a
// sheet with a composer.
class FollowingMusicFeed : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Error, Empty, Pager };
    static constexpr double kPageWidthFactor = 0.91;

    explicit FollowingMusicFeed(QString userId, QWidget* parent = nullptr);

    View view() const { return m_view; }
    const Json& publications() const { return m_publications; }
    QScrollArea* pager() const { return m_pager; }
    // The card widgets of the pager, in the server's order.
    QList<QWidget*> cards() const { return m_cards; }
    // Loads the feed again (pull-to-refresh of the empty view, "Reintentar").
    void reload();
    // The like and comment actions of card `index`.
    void like(int index);
    void openComments(int index);
    int currentPage() const;
    void showPage(int index);

Q_SIGNALS:
    void loadFinished();
    void likeFinished(int index);
    // The comments sheet was pushed (or a failed read ended the action: null).
    void commentsOpened(FeedCommentsSheet* sheet);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showView(View view);
    void buildCards();
    void refreshLikes(int index);
    void layoutPages();

    QString m_userId;
    Json m_publications = Json::array();
    bool m_loadedOnce = false;
    int m_loadGeneration = 0;
    View m_view = View::Loading;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_error = nullptr;
    QScrollArea* m_empty = nullptr;
    QScrollArea* m_pager = nullptr;
    QWidget* m_row = nullptr;
    QList<QWidget*> m_cards;
    int m_pageWidth = 200;
    int m_shownPage = 0;
    // Wheel movement short of a notch, and a drag of the pager in progress.
    int m_wheelRest = 0;
    bool m_dragging = false;
    double m_dragFromX = 0;
    int m_dragFromValue = 0;
    QPointer<QWidget> m_pagerViewport;
};

// The comments of one publication, read before the sheet opens, with a
// field and a send button; a sent comment reloads the list.
class FeedCommentsSheet : public QWidget {
    Q_OBJECT
public:
    FeedCommentsSheet(QString userId, qint64 publicationId, Json comments, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    QToolButton* sendButton() const { return m_send; }
    // Names and texts shown, one "name: text" line per comment.
    QStringList shownComments() const;
    void send();

Q_SIGNALS:
    void sendFinished(bool ok);

private:
    void fill(const Json& comments);
    QString m_userId;
    qint64 m_id;
    QWidget* m_list = nullptr;
    QLineEdit* m_field = nullptr;
    QToolButton* m_send = nullptr;
    QStringList m_shown;
};

namespace social_people {
// The name of a person map: `nombre`, else `username`, else "Usuario".
QString displayName(const Json& person);
// The id to open a person by: `userId`, else `username`, as text.
QString personId(const Json& person);
}  // namespace social_people
