#pragma once
#include "platform/json.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class AudioPlayer;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QStandardItemModel;
class QTimer;
class QToolButton;
class ProfileImageView;
class FramingSurface;

// Opens the editor of the signed-in user's own social profile over
// `over`'s navigator: reads the profile and its rewards, then pushes the
// editor as a full page. `onSaved` runs after a successful save.
void openProfileEditor(QWidget* over, QString userId, std::function<void()> onSaved = {});
// The same with a profile and rewards already loaded (the profile screen).
void openProfileEditor(QWidget* over, QString userId, Json profile, Json rewards, std::function<void()> onSaved = {});
// The compact editor sheet, for when the full editor cannot be opened.
void openFallbackProfileEditor(QWidget* over, QString userId, Json profile, Json rewards,
                               std::function<void()> onSaved = {});

// Pauses the main playback for an in-app preview and gives it back: it
// pauses only what plays on this device, remembers that it did, and
// resumes at most once, only what it paused and only while that is still
// paused. During a remote session it touches nothing (the main playback
// is the other device's).
class MainPlaybackHandOver {
public:
    QCoro::Task<void> pauseForPreview();
    // Resumes when this paused the main playback and it is still paused.
    QCoro::Task<void> giveBack();
    bool owesResume() const { return m_paused; }

private:
    bool m_paused = false;
};

// One option of a dropdown: its id and its label.
struct ProfileOption {
    QString id;
    QString name;
};

// The full editor of the user's own profile: cover and avatar framing,
// name, biography, identity song with its preview, style options and
// privacy. A save uploads the picked images (avatar, then cover), sends
// the whole profile in one update and closes the page.
class ProfileEditorScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinZoom = 1.0;
    static constexpr double kMaxZoom = 2.5;
    static constexpr int kNameMax = 60;
    static constexpr int kBioMax = 900;
    static constexpr int kSongSearchDelayMs = 350;
    static constexpr int kSongSearchLimit = 20;
    static constexpr double kPreviewVolume = 0.22;
    static inline const QString kSaveFallback = QStringLiteral("No se pudo guardar el perfil. Inténtalo de nuevo.");
    static inline const QString kPickFallback = QStringLiteral("No se pudo abrir la imagen. Verifica el archivo.");
    static inline const QString kPreviewFallback = QStringLiteral("No se pudo reproducir la vista previa.");

    ProfileEditorScreen(QString userId, Json profile, Json rewards, QWidget* parent = nullptr);
    ~ProfileEditorScreen() override;

    // The option lists: base entries, rewards merged by id (`estilos`,
    // `fuentes`, `entradas`); accessories are the base entry followed by
    // every unlocked one.
    static QList<ProfileOption> options(const Json& rewards, const char* key);
    static QList<ProfileOption> accessories(const Json& rewards);
    // The twenty keys of a save, in order.
    Json saveFields(const QString& avatarUrl, const QString& coverUrl) const;

    // Framing.
    double coverX() const { return m_coverX; }
    double coverY() const { return m_coverY; }
    double coverZoom() const { return m_coverZoom; }
    double avatarX() const { return m_avatarX; }
    double avatarY() const { return m_avatarY; }
    double avatarZoom() const { return m_avatarZoom; }
    void dragCover(QPointF movement);
    void scaleCover(double factor, QPointF focalMovement);
    void scaleAvatar(double factor, QPointF focalMovement);
    void setCoverZoomFromSlider(double zoom);
    // Picks an image for "avatar" or "portada" through the app's picker.
    QCoro::Task<void> pick(QString kind);

    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* bioField() const { return m_bio; }
    QPushButton* saveButton() const { return m_save; }
    QSlider* zoomSlider() const { return m_zoom; }
    QWidget* coverSurface() const;
    QWidget* avatarSurface() const;
    QCheckBox* privacySwitch(int index) const { return m_switches[index]; }
    QComboBox* dropdown(int index) const { return m_dropdowns[index]; }
    bool isSaving() const { return m_saving; }
    QCoro::Task<void> save();

    // Identity song.
    QLineEdit* songSearch() const { return m_songSearch; }
    QTimer* songSearchTimer() const { return m_songTimer; }
    QListView* songResults() const { return m_results; }
    const Json& songResultList() const { return m_songResults; }
    const std::optional<Json>& identitySong() const { return m_identitySong; }
    bool previewPlaying() const { return m_previewPlaying; }
    bool owesMainResume() const { return m_handOver.owesResume(); }
    QWidget* selectedSongCard() const { return m_songCard; }
    void chooseSong(int row);
    void clearSong();
    QCoro::Task<void> previewSong(Json song);
    // The player of the previews (made on first use).
    AudioPlayer* previewPlayer();

Q_SIGNALS:
    void saved();
    void saveFinished(bool ok);
    void songSearchFinished();
    void previewFinished(bool ok);
    void picked(bool changed);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyOptionFallback();
    void refreshFraming();
    void refreshSongs();
    void searchSongsNow();
    QCoro::Task<void> stopPreviewAndGiveBack();

    QString m_userId;
    Json m_profile;
    Json m_rewards;
    bool m_publicProfile, m_appearInSearch, m_favoritePublic, m_playlistsPublic, m_followedPublic;
    QString m_style, m_font, m_entrance, m_accessory;
    double m_coverX, m_coverY, m_coverZoom, m_avatarX, m_avatarY, m_avatarZoom;
    // A picture as checked when it was picked (checked_upload): what a save
    // uploads.
    struct PickedFile {
        QString fileName;
        QByteArray bytes;
    };
    std::optional<PickedFile> m_avatarFile, m_coverFile;
    bool m_saving = false;
    Json m_songResults = Json::array();
    std::optional<Json> m_identitySong;
    bool m_searchingSongs = false;
    int m_songGeneration = 0;
    bool m_previewPlaying = false;
    MainPlaybackHandOver m_handOver;
    std::unique_ptr<AudioPlayer> m_player;

    QLineEdit* m_name = nullptr;
    QLabel* m_nameCount = nullptr;
    QPlainTextEdit* m_bio = nullptr;
    QLabel* m_bioCount = nullptr;
    QPushButton* m_save = nullptr;
    QSlider* m_zoom = nullptr;
    FramingSurface* m_cover = nullptr;
    FramingSurface* m_avatar = nullptr;
    QCheckBox* m_switches[5] = {};
    QComboBox* m_dropdowns[4] = {};
    QLineEdit* m_songSearch = nullptr;
    QTimer* m_songTimer = nullptr;
    QLabel* m_songSpinner = nullptr;
    QListView* m_results = nullptr;
    QStandardItemModel* m_resultModel = nullptr;
    QWidget* m_songCard = nullptr;
    QLabel* m_songCardTitle = nullptr;
};

// The compact editor in a sheet: eleven values, device uploads that fill
// the address fields, one save.
class FallbackProfileEditorSheet : public QWidget {
    Q_OBJECT
public:
    FallbackProfileEditorSheet(QString userId, Json profile, Json rewards, QWidget* parent = nullptr);
    Json saveFields() const;
    QLineEdit* field(const QString& name) const;
    QComboBox* styleBox() const { return m_style; }
    QComboBox* accessoryBox() const { return m_accessoryBox; }
    QCheckBox* switchAt(int index) const { return m_switches[index]; }
    QPushButton* saveButton() const { return m_save; }
    QCoro::Task<void> save();
    // Uploads a picked image; a returned address replaces the field's text.
    QCoro::Task<void> pickAndUpload(QString kind);

Q_SIGNALS:
    void saveFinished(bool ok);
    void uploadFinished(bool ok);

private:
    QString m_userId;
    QString m_styleValue, m_accessory;
    QComboBox* m_style = nullptr;
    QComboBox* m_accessoryBox = nullptr;
    QCheckBox* m_switches[4] = {};
    QPushButton* m_save = nullptr;
};
