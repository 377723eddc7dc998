#include "screens/social_explore_screen.h"
#include "screens/explorar_screen.h"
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
    // The explore page fills the place under the control; the followed and
    // people segments show the place's own text until they are built.
    auto explore = std::make_shared<QPointer<ExplorarScreen>>();
    auto* control = new VexaMobileSegmentedControl(
        {QStringLiteral("Seguidos"), QStringLiteral("Explorar"), QStringLiteral("Personas")},
        {QStringLiteral("account-group"), QStringLiteral("compass"), QStringLiteral("account-search")}, 1,
        [segments, explore](int index) {
            if (*segments) (*segments)->setSelectedIndex(index);
            if (*explore) (*explore)->setVisible(index == 1);
        },
        UiLook::accent(this), UiLook::reduceEffects(this), this);
    *segments = control;
    control->setMaximumWidth(520);
    col->addWidget(control, 0, Qt::AlignTop);
    *explore = new ExplorarScreen(m_userId, this);
    col->addWidget(*explore, 1);
}
