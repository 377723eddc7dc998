#include "screens/social_explore_screen.h"
#include "widgets/glass_backdrop.h"
#include "widgets/mobile/vexa_mobile_widgets.h"

#include <QPointer>
#include <QVBoxLayout>

SocialExploreScreen::SocialExploreScreen(QString userId, QWidget* parent)
    : ScreenPlaceholder(QStringLiteral("compass"), QStringLiteral("Explorar"),
                        QStringLiteral("Descubre artistas, géneros, personas y nuevas radios."), parent),
      m_userId(std::move(userId)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 40, 16, 16);
    auto segments = std::make_shared<QPointer<VexaMobileSegmentedControl>>();
    auto* control = new VexaMobileSegmentedControl(
        {QStringLiteral("Seguidos"), QStringLiteral("Explorar"), QStringLiteral("Personas")},
        {QStringLiteral("account-group"), QStringLiteral("compass"), QStringLiteral("account-search")}, 1,
        [segments](int index) {
            if (*segments) (*segments)->setSelectedIndex(index);
        },
        UiLook::accent(this), UiLook::reduceEffects(this), this);
    *segments = control;
    control->setMaximumWidth(520);
    col->addWidget(control, 0, Qt::AlignTop);
    col->addStretch();
}
