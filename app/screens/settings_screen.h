#pragma once
#include "screens/settings/app_version_check.h"
#include "screens/settings/settings_blocks.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QToolButton;
class QPushButton;
class VexaService;

// Where the hub's rows lead to screens that live elsewhere. The app's wiring
// fills `SettingsHubRoutes::app()`; each hub copies it when it is made. An
// unset route leaves its row without an effect.
struct SettingsHubRoutes {
    // The downloads diagnostics (the fifth tap on the version row).
    std::function<void(QWidget* from)> openLocalDownloadsTools;
    // The songs and offline library page ("Canciones y verificacion").
    std::function<void(QWidget* from)> openOfflineLibrary;
    // The download verification dialog (offered by the offline library page).
    std::function<void(QWidget* from)> openDownloadVerification;
    // The account dialog ("Ajustes de mi cuenta").
    std::function<void(QWidget* from, const QString& userId, std::shared_ptr<VexaService> service)> openAccountSettings;
    // The taste welcome again, with the display name read from the profile.
    std::function<void(QWidget* from, const QString& userId, const std::optional<QString>& displayName)> openWelcome;

    static SettingsHubRoutes& app();
};

// The settings hub: the switches used most, the way to every settings page,
// the user's reports, the version check and sign-out. It stores nothing of
// its own: every control calls the window's notifiers and shows what they
// hold. Embedded in the desktop shell and the phone shell's settings place;
// pushed as a page (with a back button) by the economy shell and the profile.
class SettingsScreen : public SettingsPage {
    Q_OBJECT
public:
    SettingsScreen(QString userId, std::shared_ptr<VexaService> service, QWidget* parent = nullptr, bool asPage = false);
    QString userId() const { return m_userId; }
    std::shared_ptr<VexaService> service() const { return m_service; }
    SettingsHubRoutes& routes() { return m_routes; }

    // The build setting naming the account that sees the tutorial switch
    // (empty: none); tests put another in place.
    static QString developerAccountName();
    static void setDeveloperAccountNameForTests(std::optional<QString> name);
    bool isDeveloperAccount() const;

    // Rows, for tests and screenshots.
    SettingsOptionTile* row(const QString& title) const;
    SettingsOptionTile* versionRow() const { return m_versionRow; }
    SettingsOptionTile* tutorialRow() const { return m_tutorialRow; }
    QPushButton* crossfadePill() const { return m_crossfadePill; }
    QToolButton* updateButton() const { return m_updateButton; }
    SettingsChip* userChip() const { return m_userChip; }
    QList<SettingsSurface*> surfaces() const;
    int versionTapCount() const { return m_versionTapCount; }
    bool tutorialPreviewActive() const { return m_tutorialPreviewActive; }
    const version_check::Info& versionInfo() const { return m_version; }
    bool startupFinished() const { return m_startupFinished; }

    // Actions of the rows.
    void _onVersionTapped();
    QCoro::Task<void> _openCrossfadeMenu();
    QCoro::Task<void> _openTasteWelcome();
    QCoro::Task<void> _showTutorialPreview();
    QCoro::Task<void> _signOut();
    void _openUpdateLink();
    void _setVersionInfo(const version_check::Info& info);

    static QString crossfadeText(int seconds);

private:
    void build();
    void refresh();
    QCoro::Task<void> _initAsync();
    void openPage(QWidget* page);

    QString m_userId;
    std::shared_ptr<VexaService> m_service;
    SettingsHubRoutes m_routes;
    std::optional<QString> m_savedUsername;
    int m_versionTapCount = 0;
    bool m_tutorialPreviewActive = false;
    bool m_startupFinished = false;
    version_check::Info m_version;

    QList<SettingsOptionTile*> m_rows;
    SettingsOptionTile* m_offlineRow = nullptr;
    SettingsOptionTile* m_autoColorRow = nullptr;
    SettingsOptionTile* m_crossfadeRow = nullptr;
    SettingsOptionTile* m_radioRow = nullptr;
    SettingsOptionTile* m_tutorialRow = nullptr;
    QWidget* m_tutorialDivider = nullptr;
    SettingsOptionTile* m_versionRow = nullptr;
    QPushButton* m_crossfadePill = nullptr;
    QToolButton* m_updateButton = nullptr;
    SettingsChip* m_userChip = nullptr;
    SettingsChip* m_colorChip = nullptr;
    QLabel* m_headerIcon = nullptr;
};
