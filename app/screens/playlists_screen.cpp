#include "screens/playlists_screen.h"

PlaylistsScreen::PlaylistsScreen(QString userId, QWidget* parent)
    : ScreenPlaceholder(QStringLiteral("playlist-play"), QStringLiteral("Listas"),
                        QStringLiteral("Colecciones para cada momento."), parent),
      m_userId(std::move(userId)) {}
