// The social profile in the signed-in client's own window: each shell
// places it, it loads the user's own profile, and it is driven by keyboard
// (Tab to a count, Enter opens the followers sheet, Escape closes it).
#include "core/navigator.h"
#include "main.h"
#include "platform/detach.h"
#include "platform/http.h"
#include "screens/desktop/desktop_shell.h"
#include "screens/profile_sheets.h"
#include "screens/screen_manager.h"
#include "screens/social_profile_screen.h"
#include "services/identity_song_player.h"
#include "services/network_health_service.h"
#include "services/window_layout_mode_controller.h"
#include "support/fake_audio_player.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "widgets/profile_parts.h"

#include <QApplication>
#include <QLabel>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>

namespace {
constexpr int kWait = 30000;

template <class T>
T* shown(QWidget* root) {
    for (T* w : root->findChildren<T*>())
        if (w->isVisible()) return w;
    return nullptr;
}
}  // namespace

class TestSocialProfileApp : public QObject {
    Q_OBJECT
    QWidget* window = nullptr;
    FakeAudioBackend audio;

    ScreenManager* manager() const {
        for (ScreenManager* m : window->findChildren<ScreenManager*>())
            if (m->isVisible()) return m;
        return nullptr;
    }
    template <class Shell>
    Shell* shownShell(AppDisplayMode mode, QSize size) {
        window->resize(size);
        WindowLayoutModeController::setMode(mode);
        Shell* shell = nullptr;
        waitUntil([&] {
            ScreenManager* m = manager();
            shell = m ? qobject_cast<Shell*>(m->shellWidget()) : nullptr;
            return shell && shell->isVisible();
        }, kWait);
        return shell;
    }
    SocialProfileScreen* loadedProfile() {
        SocialProfileScreen* p = nullptr;
        waitUntil([&] {
            p = shown<SocialProfileScreen>(window);
            return p && p->state() == SocialProfileScreen::State::content;
        }, kWait);
        return p;
    }

private Q_SLOTS:
    void initTestCase() {
        TestEnv::server();
        TestEnv::resetAll();
        Http::setTimeScaleForTests(4.0);
        NetworkHealthService::resetForTests();
        WindowLayoutModeController::resetForTests();
        // The identity song sounds on a recorded player.
        IdentitySongPlayer::setPlayerFactoryForTests(audio.factory());
        auto api = VexaService::create();
        signInAs(api, QStringLiteral("5"));
        api->saveAuthUsername(QStringLiteral("pedro"));
        window = new QWidget;
        window->resize(1280, 800);
        window->show();
        QCOMPARE(app::start({}, window), 0);
        QVERIFY(waitUntil([&] { return manager() != nullptr; }, kWait));
    }
    void cleanupTestCase() {
        Http::setTimeScaleForTests(1.0);
        delete window;
        IdentitySongPlayer::setPlayerFactoryForTests({});
    }

    void theDesktopShellShowsTheOwnProfile() {
        auto* desktop = shownShell<DesktopShell>(AppDisplayMode::pc, QSize(1280, 800));
        QVERIFY(desktop);
        desktop->_openSection(5);
        SocialProfileScreen* profile = loadedProfile();
        QVERIFY(profile);
        QVERIFY(profile->ownProfile());
        QCOMPARE(profile->nameLabel()->text(), QStringLiteral("Pedro Sánchez Mora"));
        QCOMPARE(profile->handleLabel()->text(), QStringLiteral("@pedro"));
        QVERIFY(profile->editProfileButton());
        QVERIFY(profile->avatar());
        for (QLabel* l : window->findChildren<QLabel*>())
            QVERIFY2(!l->isVisible() || !l->text().contains(QStringLiteral("pronto")), qPrintable(l->text()));
    }

    void thePhoneShellReachesItAndKeysDriveIt() {
        QVERIFY(shownShell<PhoneShellView>(AppDisplayMode::mobile, QSize(430, 900)));
        detach(manager()->_onTabChanged(5));
        SocialProfileScreen* profile = loadedProfile();
        QVERIFY(profile);
        QCOMPARE(profile->headerHeight(), SocialProfileScreen::kNarrowHeaderHeight);
        // Tab reaches the followers count; every control on the way is named.
        ProfileCount* followers = profile->count(QStringLiteral("seguidores"));
        QVERIFY(followers);
        profile->settingsButton()->setFocus();
        bool reached = false;
        for (int i = 0; i < 30 && !reached; ++i) {
            QWidget* f = QApplication::focusWidget();
            QVERIFY(f);
            QVERIFY2(!f->accessibleName().isEmpty() || qobject_cast<QTabBar*>(f), f->metaObject()->className());
            reached = f == followers;
            if (!reached) QTest::keyClick(f, Qt::Key_Tab);
        }
        QVERIFY(reached);
        QTest::keyClick(followers, Qt::Key_Return);
        ConnectionsSheet* sheet = nullptr;
        QVERIFY(waitUntil([&] { return (sheet = shown<ConnectionsSheet>(window)) && !sheet->people().isEmpty(); }, kWait));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !shown<ConnectionsSheet>(window); }, kWait));
        QVERIFY(shown<SocialProfileScreen>(window));
    }
};

QTEST_MAIN(TestSocialProfileApp)
#include "tst_social_profile_app.moc"
