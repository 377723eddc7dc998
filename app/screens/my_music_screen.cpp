#include "screens/my_music_screen.h"

MyMusicScreen::MyMusicScreen(QString userId, bool embedded, QWidget* parent)
    : ScreenPlaceholder(QStringLiteral("heart"), QStringLiteral("Mi Música"),
                        QStringLiteral("Favoritos y descargas sincronizados."), parent),
      m_userId(std::move(userId)),
      m_embedded(embedded) {}
