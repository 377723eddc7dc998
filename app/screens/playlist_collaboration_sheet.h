#pragma once
// The owner's sheet that chooses who may add songs to a playlist: one of
// three modes and, for invitations, the invited users, typed or picked from
// a debounced user search. Saving sends the choice; the sheet closes with
// true only after the server accepted it.
#include "platform/json.h"
#include "platform/result.h"
#include "presentation/debounce_timer.h"
#include "widgets/library_parts.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <functional>
#include <memory>

class QLineEdit;
class QListWidget;
class QRadioButton;

class PlaylistCollaborationSheet : public SurfacePanel {
    Q_OBJECT
public:
    static constexpr int kSearchDelayMs = 280;
    // The server calls the sheet makes (tests replace them).
    struct Calls {
        std::function<QCoro::Task<Result<Json>>(QString userId, QString q)> searchUsers;
        std::function<QCoro::Task<Result<Unit>>(QString modo, QString playlistId, QString userId, QStringList usuarios)>
            save;
        static Calls social();
    };

    PlaylistCollaborationSheet(QString mode, QStringList users, QString playlistId, QString userId,
                               Calls calls = Calls::social(), std::unique_ptr<DebounceTimer> timer = nullptr,
                               QWidget* parent = nullptr);
    ~PlaylistCollaborationSheet() override;

    // The user key of a collaborator map (`username`, else `userId`) and of
    // a search result (`username`, else `userId`, else `id`).
    static QString collaboratorKey(const Json& user);
    static QString resultKey(const Json& user);
    // The starting users of a load answer: keys joined with ", ", split again.
    static QStringList usersFromAnswer(const Json& answer);

    const QString& mode() const { return m_mode; }
    void setMode(const QString& mode);
    const QStringList& chips() const { return m_chips; }
    const Json& results() const { return m_results; }
    QLineEdit* usersField() const { return m_field; }
    QListWidget* resultsList() const { return m_list; }
    QPushButton* saveButton() const { return m_save; }
    QRadioButton* radio(const QString& mode) const;
    DebounceTimer* searchTimer() const { return m_timer.get(); }
    void pickResult(int row);
    void removeChip(const QString& key);
    QCoro::Task<void> save();
    int contentHeight() const;

Q_SIGNALS:
    void searchApplied();
    // The server accepted `mode`; the sheet closes right after.
    void saved(const QString& mode);

private:
    void onTyped(const QString& text);
    void rebuildChips();
    void rebuildResults();
    void refreshVisibility();
    QString m_mode;
    QStringList m_chips;
    Json m_results = Json::array();
    QString m_playlistId, m_userId;
    Calls m_calls;
    std::unique_ptr<DebounceTimer> m_timer;
    QWidget* m_invite = nullptr;
    QWidget* m_chipBox = nullptr;
    QLineEdit* m_field = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_save = nullptr;
    QList<QRadioButton*> m_radios;
    bool m_saving = false;
    int m_searchGeneration = 0;
};
