#include "standin_routes.h"

void registerAllRoutes(StandinServer& server) {
    registerCoreRoutes(server);
    registerMediaSizeRoutes(server);
    registerLyricsRoutes(server);
    registerFavoritesRoutes(server);
}
