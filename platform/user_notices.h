#pragma once
#include <QMetaMethod>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

// Things the user must be told that are found below the screens: a store
// that could not be opened, a write that did not reach the disk. Stores and
// services post here; the window's frame shows each notice as a snack bar
// over every screen. Notices posted before any frame listens wait and are
// shown by the first one. A notice has a topic: while a topic's notice stands
// (until `resolve(topic)`, i.e. the next successful write), posting it again
// shows nothing, so a failing autosave does not fill the screen.
class UserNotices : public QObject {
    Q_OBJECT
public:
    static UserNotices& instance();

    // False when the topic's notice was already standing.
    bool post(const QString& topic, const QString& text);
    void resolve(const QString& topic);
    bool isStanding(const QString& topic) const { return m_standing.contains(topic); }

    // Notices that nobody has shown yet, oldest first; the list is emptied.
    QStringList takePending();
    // Every notice posted so far (tests read it).
    const QStringList& history() const { return m_history; }

    // Forgets everything (tests).
    static void resetForTests();

Q_SIGNALS:
    void posted(const QString& text);

private:
    QSet<QString> m_standing;
    QStringList m_pending;
    QStringList m_history;
};

// Topics and texts shared by the writers.
namespace user_notice {
inline const QString kPreferencesTopic = QStringLiteral("preferencias");
inline const QString kQueueTopic = QStringLiteral("cola");
inline const QString kFavoritesTopic = QStringLiteral("favoritos");
inline const QString kDownloadsIndexTopic = QStringLiteral("descargas");
}  // namespace user_notice
