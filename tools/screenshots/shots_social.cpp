// The social tab (the following feed and people discovery), a feed's
// comments, and the profile editor opened from the user's own profile, at
// the three display-mode sizes after a real sign-in.
#include "real_window.h"
#include "screens/profile_editor.h"
#include "screens/social/following_feed.h"
#include "screens/social/people_discovery_screen.h"
#include "screens/social_explore_screen.h"
#include "screens/social_profile_screen.h"
#include "services/social_sharing_service.h"
#include "servicios/vexa_services.h"

#include <QPushButton>

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;
    QString user;
    bool ready = false;
    // The signed-in user follows the other people, so the feed has their publications.
    auto follow = [](QString* user, bool* ready) -> QCoro::Task<void> {
        *user = co_await VexaService::create()->getSavedSelectedUser();
        SocialSharingService social;
        for (const char* other : {"1", "2", "3"}) co_await social.followUser(*user, QString::fromLatin1(other), true);
        co_await social.updateFriendship(*user, QStringLiteral("2"), QStringLiteral("solicitar"));
        *ready = true;
    }(&user, &ready);
    if (!shots::waitFor([&] { return ready; })) return 1;

    SocialExploreScreen* tab = nullptr;
    w.saveAtModeSizes(QStringLiteral("social_feed"), [&](AppDisplayMode) -> Route* {
        tab = new SocialExploreScreen(user);
        Route* r = w.openPage(tab);
        shots::waitFor([&] { return tab->feed()->view() != FollowingMusicFeed::View::Loading; });
        shots::settle(1200);
        return r;
    });
    w.saveAtModeSizes(QStringLiteral("social_people"), [&](AppDisplayMode) -> Route* {
        tab = new SocialExploreScreen(user);
        Route* r = w.openPage(tab);
        tab->selectSegment(2);
        shots::waitFor([&] { return tab->people()->view() != PeopleDiscoveryScreen::View::Loading; });
        shots::settle(1200);
        return r;
    });
    // The comments of the feed's first publication, at the phone size.
    if (w.setMode(AppDisplayMode::mobile)) {
        tab = new SocialExploreScreen(user);
        Route* r = w.openPage(tab);
        shots::waitFor([&] { return tab->feed()->view() == FollowingMusicFeed::View::Pager; });
        tab->feed()->openComments(0);
        shots::waitFor([&] { return shots::visibleChild<FeedCommentsSheet>(w.window()) != nullptr; });
        w.save(QStringLiteral("social_feed_comments_mobile"), 1200);
        shots::clearRoutes();
        w.closePage(r);
    }
    // The editor, through the edit button of the user's own profile.
    for (AppDisplayMode mode : {AppDisplayMode::pc, AppDisplayMode::economy, AppDisplayMode::mobile}) {
        shots::clearRoutes();
        if (!w.setMode(mode)) continue;
        auto* profile = new SocialProfileScreen(user);
        w.openPage(profile);
        shots::waitFor([&] { return profile->editProfileButton() != nullptr; });
        if (profile->editProfileButton()) profile->editProfileButton()->click();
        shots::waitFor([&] { return shots::visibleChild<ProfileEditorScreen>(w.window()) != nullptr; });
        w.save(QStringLiteral("profile_editor_") + shots::modeName(mode), 1200);
    }
    shots::clearRoutes();
    if (w.setMode(AppDisplayMode::mobile)) {
        openFallbackProfileEditor(&w.window(), user, Json{{"userId", user.toStdString()}, {"username", "pedro"}, {"nombre", "Pedro"}},
                                  Json::object());
        w.save(QStringLiteral("profile_editor_sheet_mobile"), 1200);
        shots::clearRoutes();
    }
    return 0;
}
