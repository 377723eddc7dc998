#pragma once
#include "domain/app_preference_enums.h"
#include "screens/settings/settings_blocks.h"
#include "widgets/deferred_rebuild.h"

#include <QMetaObject>

class QPushButton;
class QSlider;
class QLabel;
class RemotePlaybackService;
struct RemoteDiscoveredDevice;

// Remote control between the user's devices and the quality and data
// choices. Settings go through the window's SettingsNotifier, remote
// actions through the process's RemotePlaybackService, whose lists each
// show in a region of their own that follows its notifier.
class NetworkPlaybackSettingsScreen : public SettingsPage {
    Q_OBJECT
public:
    explicit NetworkPlaybackSettingsScreen(QWidget* parent = nullptr);

    static QString qualityText(AudioQualityPreference p);
    static QString qualityText(CoverQualityPreference p);
    static QString policyText(CacheAggressiveness p);
    static QString policySubtitle(CacheAggressiveness p);
    static QString audioEstimate(AudioQualityPreference p);
    static QString coverEstimate(CoverQualityPreference p);
    static QString preloadText(int count);

    SettingsOptionTile* row(const QString& title) const;
    // The rows of the live regions as shown now (session, controllers and
    // receivers; trusted devices).
    QList<SettingsOptionTile*> remoteRows() const;
    QList<SettingsOptionTile*> trustedRows() const;
    QSlider* preloadSlider() const { return m_slider; }
    QLabel* sliderLabel() const { return m_sliderLabel; }
    bool refreshedOnce() const { return m_refreshedOnce; }

    QCoro::Task<void> _setReceiver(bool on);
    QCoro::Task<void> _connect(RemoteDiscoveredDevice device);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void refresh();
    void followService();
    void rebuildRemote();
    void rebuildTrusted();
    QPushButton* choiceButton(const QString& name);
    QCoro::Task<void> _firstRefresh();

    QList<SettingsOptionTile*> m_rows;
    QWidget* m_remoteBox = nullptr;
    QWidget* m_trustedBox = nullptr;
    QList<SettingsOptionTile*> m_remoteRows;
    QList<SettingsOptionTile*> m_trustedRows;
    QPushButton* m_stream = nullptr;
    QPushButton* m_download = nullptr;
    QPushButton* m_cover = nullptr;
    QPushButton* m_policy = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_sliderLabel = nullptr;
    SettingsOptionTile* m_preloadRow = nullptr;
    bool m_refreshedOnce = false;
    bool m_firstShown = false;
    QList<QMetaObject::Connection> m_serviceConnections;
    DeferredRebuild m_remoteLater{this, [this] { rebuildRemote(); }};
    DeferredRebuild m_trustedLater{this, [this] { rebuildTrusted(); }};
};
