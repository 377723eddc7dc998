#include "screens/social_profile_screen.h"
#include "core/navigator.h"
#include "screens/profile_editor.h"
#include "screens/settings_screen.h"
#include "servicios/vexa_services.h"
#include "theme/app_icons.h"

#include <QPushButton>
#include <QToolButton>

SocialProfileScreen::SocialProfileScreen(QString userId, std::optional<QString> targetUserId, QWidget* parent)
    : ScreenPlaceholder(QStringLiteral("account"), QStringLiteral("Mi perfil"),
                        QStringLiteral("Tu identidad y actividad musical."), parent),
      m_userId(std::move(userId)),
      m_target(std::move(targetUserId)) {
    // The user's own profile leads to the settings hub, pushed as a page.
    if (m_target && *m_target != m_userId) return;
    m_settings = new QToolButton(this);
    m_settings->setObjectName(QStringLiteral("profileSettings"));
    m_settings->setToolTip(QStringLiteral("Ajustes"));
    m_settings->setAccessibleName(QStringLiteral("Ajustes"));
    m_settings->setIcon(AppIcons::icon(QStringLiteral("cog"), Qt::white, 22));
    m_settings->setIconSize(QSize(22, 22));
    m_settings->setFixedSize(40, 40);
    m_settings->setCursor(Qt::PointingHandCursor);
    m_settings->setStyleSheet(QStringLiteral("QToolButton{background:rgba(255,255,255,0.08);border:none;border-radius:20px;}"
                                             "QToolButton:hover,QToolButton:focus{background:rgba(255,255,255,0.18);}"));
    connect(m_settings, &QToolButton::clicked, this, [this] {
        AppNavigator* nav = AppNavigator::of(this);
        if (!nav) nav = rootNavigatorKey();
        if (nav) nav->push(new SettingsScreen(m_userId, VexaService::create(), nullptr, true), RouteKind::Page,
                           {QStringLiteral("/settings")});
    });
    m_edit = new QPushButton(AppIcons::icon(QStringLiteral("pencil"), Qt::white, 18), QStringLiteral("Editar perfil"), this);
    m_edit->setObjectName(QStringLiteral("profileEdit"));
    m_edit->setAccessibleName(QStringLiteral("Editar perfil"));
    m_edit->setCursor(Qt::PointingHandCursor);
    m_edit->setMinimumHeight(40);
    m_edit->setStyleSheet(QStringLiteral("QPushButton{background:rgba(255,255,255,0.12);color:white;border:none;border-radius:20px;"
                                         "padding:0 16px;font-weight:700;}QPushButton:hover,QPushButton:focus{"
                                         "background:rgba(255,255,255,0.22);}"));
    connect(m_edit, &QPushButton::clicked, this, [this] { openProfileEditor(this, m_userId); });
}

void SocialProfileScreen::resizeEvent(QResizeEvent* event) {
    ScreenPlaceholder::resizeEvent(event);
    if (m_settings) m_settings->move(width() - m_settings->width() - 16, 16);
    if (m_edit) {
        m_edit->adjustSize();
        m_edit->move((width() - m_edit->width()) / 2, height() * 2 / 3);
    }
}
