#include "screens/search_screen.h"

SearchScreen::SearchScreen(QString userId, QWidget* parent)
    : ScreenPlaceholder(QStringLiteral("magnify"), QStringLiteral("Buscar"),
                        QStringLiteral("Canciones, artistas, álbumes y playlists."), parent),
      m_userId(std::move(userId)) {}
