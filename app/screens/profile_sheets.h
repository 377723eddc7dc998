#pragma once
// The bottom sheets of a social profile: the people who follow it or whom it
// follows, and the comments of one publication.
#include "platform/json.h"
#include "platform/result.h"

#include <QAbstractListModel>
#include <QListView>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace profile_sheets {
struct Person {
    QString name, identity, handle, avatarUrl;
};
Person personOf(const Json& map);
}  // namespace profile_sheets

// "Seguidores" / "Seguidos": a spinner until the one request answers, then
// the failure text, the empty text or the people. A person with an
// identity is tappable: the sheet closes and their profile opens.
class ConnectionsSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHeightFraction = 0.72;
    ConnectionsSheet(QString title, QWidget* parent = nullptr);
    void showAnswer(const Result<Json>& answer);
    QString title() const { return m_title; }
    QString stateText() const;  // the centred text shown, empty with a list
    QListView* list() const { return m_list; }
    QToolButton* closeButton() const { return m_close; }
    const QList<profile_sheets::Person>& people() const { return m_people; }
    // Opens the person's profile (after the sheet closed); false when the
    // row cannot be tapped.
    bool activate(int row);

Q_SIGNALS:
    void personChosen(const QString& identity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QLabel* m_state;
    QListView* m_list;
    QToolButton* m_close;
    QList<profile_sheets::Person> m_people;
};

// "La conversación": the comments of one publication, a field and a send
// button. It reports what the user asks; the profile screen does the calls.
class CommentsSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHeightFraction = 0.68;
    explicit CommentsSheet(QWidget* parent = nullptr);
    void setComments(const QList<Json>& comments);
    const QList<Json>& comments() const { return m_comments; }
    void removeAt(int row);
    QLineEdit* field() const { return m_field; }
    QToolButton* sendButton() const { return m_send; }
    QListView* list() const { return m_list; }
    // The delete button of a row, in the list's viewport (empty: none).
    QRect deleteRect(int row) const;

Q_SIGNALS:
    void sendRequested(const QString& text);
    void deleteRequested(int row);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Json> m_comments;
    QListView* m_list;
    QLineEdit* m_field;
    QToolButton* m_send;
    QAbstractListModel* m_model;
};
