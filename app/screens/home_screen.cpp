#include "screens/home_screen.h"

HomeScreen::HomeScreen(QString userId, QWidget* parent)
    : ScreenPlaceholder(QStringLiteral("home"), QStringLiteral("Inicio"),
                        QStringLiteral("Tus favoritos, recientes y radios personalizadas."), parent),
      m_userId(std::move(userId)) {}
