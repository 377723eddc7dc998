#pragma once
// The data side of the playlists section: the user's own, favourite and
// community playlists from the server, or the offline playlist copies when
// the server cannot be reached or offline-only mode is on; the reachability
// test; marking favourite playlists (with undo when refused) and copying
// generated genre playlists.
#include "platform/json.h"
#include "servicios/vexa_services.h"
#include "services/host_lookup.h"

#include <QObject>
#include <QList>
#include <memory>
#include <optional>

class PlaylistsSectionData : public QObject {
    Q_OBJECT
public:
    // The host the reachability test looks up (a preference; the service's
    // own host when unset, the name below when the service has none).
    static constexpr const char* kProbeHostKey = "playlistsProbeHost";
    static constexpr const char* kDefaultProbeHost = "example.com";
    // A lookup that takes longer than this counts as unreachable.
    static constexpr int kReachabilityLimitMs = 4000;

    // One of the three lists: loading until its answer came, then its value
    // or the error of its request.
    struct List {
        bool pending = true;
        Json value = Json::array();
        std::optional<QString> error;
    };

    explicit PlaylistsSectionData(QString userId, std::shared_ptr<HostLookup> lookup = HostLookup::system(),
                                  QObject* parent = nullptr);

    const List& own() const { return m_own; }
    const List& favorites() const { return m_favorites; }
    const List& community() const { return m_community; }
    bool hasInternet() const { return m_hasInternet; }
    const QList<qint64>& favoriteIds() const { return m_favoriteIds; }
    // Whether a card's star is filled: its id, read as an integer the same
    // way as the toggle reads it, is among the favourite ids.
    bool isFavorite(const Json& playlist) const;

    QCoro::Task<bool> hayInternet();
    QCoro::Task<void> loadAllData();
    // The first load of an opened section: the reachability answer becomes
    // the has-internet flag, then the lists load.
    QCoro::Task<void> init();
    // Shows `playlists` as the own (or favourites) list at once, without
    // asking the server (a saved manual order).
    void replaceList(bool favorites, Json playlists);
    QCoro::Task<void> refreshAll();
    QCoro::Task<Json> loadOfflinePlaylists();
    // The star of a card: "quitar" when the id is a favourite, else "agregar".
    QCoro::Task<void> toggleFavorite(qint64 id, QString accion, Json playlist);

    // The id of a playlist map as an integer (0 when it does not parse).
    static qint64 playlistId(const Json& playlist);

Q_SIGNALS:
    void listsChanged();
    void hasInternetChanged(bool hasInternet);
    void favoriteIdsChanged();
    // A message for the user (the screen shows it as a snack bar).
    void message(const QString& text);

private:
    // The reachability answer, stored as the has-internet flag.
    QCoro::Task<bool> updateReachability();
    QCoro::Task<void> setOffline();
    QCoro::Task<void> reloadFavorites(VexaServicePtr api);
    void takeFavoriteIds(const Json& list);
    QString m_userId;
    std::shared_ptr<HostLookup> m_lookup;
    bool m_hasInternet = true;
    List m_own, m_favorites, m_community;
    QList<qint64> m_favoriteIds;
    int m_generation = 0;
};
