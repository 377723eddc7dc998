#include "screens/social_explore_screen.h"
#include "screens/explorar_screen.h"
#include "theme/app_theme.h"
#include "widgets/glass_backdrop.h"
#include "widgets/mobile/vexa_mobile_widgets.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

SocialExploreScreen::SocialExploreScreen(QString userId, QWidget* parent) : QWidget(parent), m_userId(std::move(userId)) {
    setObjectName(QStringLiteral("Explorar"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 40, 16, 16);
    auto segments = std::make_shared<QPointer<VexaMobileSegmentedControl>>();
    // The followed and people segments show one line of text until they
    // are built; the explore segment shows the explore page alone.
    auto explore = std::make_shared<QPointer<ExplorarScreen>>();
    auto note = std::make_shared<QPointer<QLabel>>();
    auto* control = new VexaMobileSegmentedControl(
        {QStringLiteral("Seguidos"), QStringLiteral("Explorar"), QStringLiteral("Personas")},
        {QStringLiteral("account-group"), QStringLiteral("compass"), QStringLiteral("account-search")}, 1,
        [segments, explore, note](int index) {
            if (*segments) (*segments)->setSelectedIndex(index);
            if (*explore) (*explore)->setVisible(index == 1);
            if (*note) (*note)->setVisible(index != 1);
        },
        UiLook::accent(this), UiLook::reduceEffects(this), this);
    *segments = control;
    control->setMaximumWidth(520);
    col->addWidget(control, 0, Qt::AlignTop);
    *explore = new ExplorarScreen(m_userId, this);
    col->addWidget(*explore, 1);
    auto* text = new QLabel(QStringLiteral("Descubre artistas, géneros, personas y nuevas radios."), this);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFont(AppFonts::font(13, 500));
    text->setStyleSheet(QStringLiteral("color: rgba(255,255,255,140);"));
    text->hide();
    *note = text;
    col->addWidget(text, 1);
}
