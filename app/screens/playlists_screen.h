#pragma once
#include "screens/screen_placeholder.h"


// The playlists section.
class PlaylistsScreen : public ScreenPlaceholder {
    Q_OBJECT
public:
    explicit PlaylistsScreen(QString userId, QWidget* parent = nullptr);
    QString userId() const { return m_userId; }

private:
    QString m_userId;
};
