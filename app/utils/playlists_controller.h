#pragma once
#include "platform/notifier.h"

// Tells every listener that the user's playlists changed (a playlist was
// created, or a song was added to or removed from one). Registered at the
// root; listen to changed() of the notifier base.
class PlaylistsController : public NotifierBase {
    Q_OBJECT
public:
    using NotifierBase::NotifierBase;
    void notifyPlaylistsChanged() { notifyListeners(); }
};
