#pragma once
#include "widgets/deferred_rebuild.h"
#include "platform/json.h"
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class ArtistDetailScreen;
class DesktopHomeExperience;

// The shell of the full desktop mode: hands the desktop frame the selected
// section with its title, subtitle and screen (a new screen for each
// section; an open playlist shows its page inside the playlists section),
// lays an artist page over everything when one is open, keeps the
// user off the online-only sections while offline and says so when the
// client switched itself to offline-only mode.
class DesktopShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOfflineNoticeMs = 4000;
    static QString offlineNoticeText() {
        return QStringLiteral("La conexión no está disponible. Mostrando tu música descargada.");
    }

    explicit DesktopShell(QString userId, QWidget* parent = nullptr);
    QString userId() const { return m_userId; }
    int section() const { return _section; }
    std::optional<QString> artistName() const { return _artistName; }
    DesktopHomeExperience* home() const { return m_home; }
    ArtistDetailScreen* artistPage() const;

    static std::optional<QString> _titleFor(int section);
    static std::optional<QString> _subtitleFor(int section);
    static QString openPlaylistSubtitle() { return QStringLiteral("Detalle completo de tu playlist"); }
    // The playlist shown in the playlists section (null: the section's list).
    std::shared_ptr<Json> openPlaylist() const { return _openPlaylist; }
    // Both take effect after the current event: the screen that asked is
    // replaced by them.
    void _openPlaylistDetail(const Json& playlist);
    void closePlaylist();

    // The section callback of the desktop frame (sidebar and search box).
    void _openSection(int index);
    void openArtist(const QString& name);
    void _handleForcedOffline();
    bool onlineMode() const;
    bool exploreAvailable() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    QWidget* _bodyFor(int section);
    QString m_userId;
    int _section = 0;
    std::optional<QString> _artistName;
    int m_bodySection = -1;
    bool m_bodyExplore = false;
    std::shared_ptr<Json> _openPlaylist;
    std::shared_ptr<Json> m_bodyPlaylist;
    DesktopHomeExperience* m_home = nullptr;
    QPointer<ArtistDetailScreen> m_artist;
    // The connectivity, the settings and the accent rebuild after the
    // current event, which may come from inside the section's body.
    DeferredRebuild m_rebuildLater{this, [this] { rebuild(); }};
};
