/*
 * Runs the register function of each route family once on the same server, in a fixed order,
 * before returning to the caller.
 */
#include "standin_routes.h"

void registerAllRoutes(StandinServer& server) {
    registerCoreRoutes(server);
    // Adds no endpoint: it ties the stored media minimums to this server's reset and destruction,
    // so they do not outlive either.
    registerMediaSizeRoutes(server);
    registerLyricsRoutes(server);
    registerFavoritesRoutes(server);
    registerAccountRoutes(server);
    registerPlaylistRoutes(server);
    registerTasteRoutes(server);
    registerSearchRoutes(server);
    registerArtistRoutes(server);
    registerExploreRoutes(server);
    registerPresenceRoutes(server);
    registerRadioRoutes(server);
    registerListRoutes(server);
    registerHomeRoutes(server);
    registerEventRoutes(server);
    registerRemoteRoutes(server);
    registerPreloadRoutes(server);
    registerShareRoutes(server);
    registerQualityRoutes(server);
    registerTranslateRoutes(server);
    registerLibraryRoutes(server);
    registerSocialProfileRoutes(server);
    registerCollaborationRoutes(server);
}
