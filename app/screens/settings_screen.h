#pragma once
#include "screens/screen_placeholder.h"
#include <memory>
class VexaService;

// The settings hub; its sign-out uses the service it is given.
class SettingsScreen : public ScreenPlaceholder {
    Q_OBJECT
public:
    SettingsScreen(QString userId, std::shared_ptr<VexaService> service, QWidget* parent = nullptr);
    QString userId() const { return m_userId; }
    std::shared_ptr<VexaService> service() const { return m_service; }

private:
    QString m_userId;
    std::shared_ptr<VexaService> m_service;
};
