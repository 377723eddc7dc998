// Route families of the stand-in. Each family lives in its own
// routes_<family>.cpp and registers its endpoints on the server; a new family
// adds its declaration here and one call in registerAllRoutes().
#pragma once

class StandinServer;
struct StandinReply;
struct StandinRequest;

void registerCoreRoutes(StandinServer& server);  // app config, search, media files
void registerMediaSizeRoutes(StandinServer& server);  // full-size media for downloads
void registerLyricsRoutes(StandinServer& server);     // lyrics of a song
void registerFavoritesRoutes(StandinServer& server);  // favourite songs of a user
void registerAccountRoutes(StandinServer& server);   // sign-in, registration, recovery, profile
void registerPlaylistRoutes(StandinServer& server);  // playlists, favourite lists, import audits
void registerTasteRoutes(StandinServer& server);     // taste profile, blocked songs
void registerSearchRoutes(StandinServer& server);    // combined search, suggestions, history
void registerArtistRoutes(StandinServer& server);    // artist detail, song pages, top artists, alternatives
void registerListRoutes(StandinServer& server);      // personal, random and surprise mixes, user song lists
void registerHomeRoutes(StandinServer& server);      // yearly summary and social badge counts
void registerEventRoutes(StandinServer& server);     // playback events, reports, identification, found songs
void registerExploreRoutes(StandinServer& server);   // explore sections
void registerPresenceRoutes(StandinServer& server);  // now-playing presence record
void registerRadioRoutes(StandinServer& server);     // song, continuation and relation radios, ratings
void registerRemoteRoutes(StandinServer& server);    // remote control relay: devices, pairing, commands, states
void registerPreloadRoutes(StandinServer& server);   // audio bodies of an exact size

void registerShareRoutes(StandinServer& server);     // public data of shared links
// The public data of the fixed demo tokens (404 for any other).
StandinReply demoShareData(StandinServer& server, StandinRequest& r);
void registerQualityRoutes(StandinServer& server);   // a song's source and playback quality
void registerRadioRoutes(StandinServer& server);
void registerTranslateRoutes(StandinServer& server);  // machine translation of one text     // song, continuation and relation radios, ratings
void registerLibraryRoutes(StandinServer& server);   // song versions, song reports
void registerCollaborationRoutes(StandinServer& server);  // playlist collaboration, user search

// Registers every family; StandinServer's constructor calls this.
void registerSocialProfileRoutes(StandinServer& server);  // the social world: messages, people, feed, yearly video
void registerAllRoutes(StandinServer& server);
