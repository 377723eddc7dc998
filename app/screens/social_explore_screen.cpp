/*
 * Builds three social pages at once in a stack and shows one at a time under a segmented control.
 * A choice on the control goes to selectSegment(), which stops the preview through its hook when
 * one is set, moves the control and the stack together and then emits segmentChanged(). m_segment
 * is the shared index, in the order the pages are added: 0 the feed, 1 explore, 2 people.
 */
#include "screens/social_explore_screen.h"
#include "core/app_hooks.h"
#include "platform/detach.h"
#include "screens/explorar_screen.h"
#include "screens/social/following_feed.h"
#include "screens/social/people_discovery_screen.h"
#include "widgets/glass_backdrop.h"
#include "widgets/mobile/vexa_mobile_widgets.h"

#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

SocialExploreScreen::SocialExploreScreen(QString userId, QWidget* parent) : QWidget(parent), m_userId(std::move(userId)) {
    setObjectName(QStringLiteral("Explorar"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 40, 16, 0);
    QPointer<SocialExploreScreen> self(this);
    m_control = new VexaMobileSegmentedControl(
        {QStringLiteral("Seguidos"), QStringLiteral("Explorar"), QStringLiteral("Personas")},
        {QStringLiteral("account-group"), QStringLiteral("compass"), QStringLiteral("account-search")}, m_segment,
        [self](int index) {
            if (self) self->selectSegment(index);
        },
        UiLook::accent(this), UiLook::reduceEffects(this), this);
    m_control->setMaximumWidth(520);
    col->addWidget(m_control, 0, Qt::AlignTop);
    m_stack = new QStackedLayout;
    m_feed = new FollowingMusicFeed(m_userId, this);
    m_explore = new ExplorarScreen(m_userId, this);
    m_people = new PeopleDiscoveryScreen(m_userId, this);
    m_stack->addWidget(m_feed);
    m_stack->addWidget(m_explore);
    m_stack->addWidget(m_people);
    m_stack->setCurrentIndex(m_segment);
    col->addLayout(m_stack, 1);
}

void SocialExploreScreen::selectSegment(int index) {
    if (index == m_segment || index < 0 || index > 2) return;
    // The preview heard on the page left behind stops with it.
    if (AppHooks::instance().stopSocialPreview) detach(AppHooks::instance().stopSocialPreview(false));
    // Stored before the control moves: should the control report the new index back, the check at
    // the top ends that call.
    m_segment = index;
    m_control->setSelectedIndex(index);
    m_stack->setCurrentIndex(index);
    Q_EMIT segmentChanged(index);
}
