#include "screens/settings_screen.h"
#include "servicios/vexa_services.h"

SettingsScreen::SettingsScreen(QString userId, std::shared_ptr<VexaService> service, QWidget* parent)
    : ScreenPlaceholder(QStringLiteral("cog"), QStringLiteral("Ajustes"),
                        QStringLiteral("Cuenta, reproducción y apariencia."), parent),
      m_userId(std::move(userId)),
      m_service(std::move(service)) {}
