#pragma once
// The form in which a playlist's owner edits its name, description and
// hashtags, shown as a bottom sheet. It edits the caller's texts and sends
// nothing; the caller tidies and sends them.
#include "platform/json.h"
#include "widgets/library_parts.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

// The three texts the editor works on (the caller fills them first).
struct PlaylistMetadataTexts {
    QString name;
    QString description;
    QString hashtags;
};

class PlaylistMetadataEditor : public SurfacePanel {
    Q_OBJECT
public:
    static constexpr int kNameMaxLength = 255;
    static constexpr int kDescriptionMaxLength = 4000;
    explicit PlaylistMetadataEditor(const PlaylistMetadataTexts& texts, QWidget* parent = nullptr);
    PlaylistMetadataTexts texts() const;
    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QPlainTextEdit* hashtagsField() const { return m_hashtags; }
    QPushButton* saveButton() const { return m_save; }
    QString nameCounter() const;
    QString descriptionCounter() const;
    // The height that shows the whole form without scrolling.
    int contentHeight() const;

private:
    void save();
    QLineEdit* m_name;
    QPlainTextEdit* m_description;
    QPlainTextEdit* m_hashtags;
    QLabel* m_nameCount;
    QLabel* m_descriptionCount;
    QPushButton* m_save;
    QWidget* m_content;
};

// Shows the editor over `texts`; true (with `texts` updated) when the user
// saved with a name, nullopt when the sheet was closed any other way.
QCoro::Task<std::optional<bool>> showPlaylistMetadataEditor(QWidget* context, PlaylistMetadataTexts* texts);

namespace playlist_metadata {
// The hashtags of a playlist map as the editor shows them: each prefixed
// "#", joined by one space.
QString hashtagsText(const Json& playlist);
// The hashtags typed: split on runs of blanks or commas, each piece trimmed
// and its first "#" removed; pieces of at least 2 characters, repeats
// dropped (first kept), at most 20.
QStringList tidyHashtags(const QString& text);
}  // namespace playlist_metadata
