// The taste onboarding after a real sign-in of the stand-in's user whose
// taste profile is still empty ("lucia"): every step, an import message,
// the imported-songs page and a failed save, at the phone size, the two
// desktop sizes and the economy size.
#include "real_window.h"

#include "auth/music_onboarding_screen.h"
#include "auth/onboarding_rules.h"
#include "screens/spotify_playlist_screen.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {
using Kind = MusicOnboardingScreen::Kind;

MusicOnboardingScreen* onboardingOf(QWidget& window) { return shots::visibleChild<MusicOnboardingScreen>(window); }

// Tops the selection up to n, counting what is already selected, and stops early when too few
// items are loaded. Selected items are skipped because toggling one again would deselect it. With
// 6 artists chosen, a later call with 10 adds four. At the later sizes 10 may still be selected,
// and then a call with 6 changes nothing.
void choose(MusicOnboardingScreen* s, Kind kind, int n) {
    // A copy, so the index stays valid while toggling changes the screen.
    const QList<Json> items = s->loaded(kind);
    for (int i = 0; i < items.size() && int(s->selectedIds(kind).size()) < n; ++i)
        if (!s->selectedIds(kind).contains(onboarding::itemId(items[i]).value_or(0))) s->toggle(kind, items[i]);
}

// Walks one step at a time, back or forward. Both loops reread step(), so they end only if each
// call moves the step at once and the target is a step the screen can reach.
void goTo(MusicOnboardingScreen* s, int step) {
    while (s->step() > step) s->previousStep();
    while (s->step() < step) s->nextStep();
    shots::settle(900);  // the card's entrance
}
}  // namespace

int main(int argc, char** argv) {
    // Declared first, so it is destroyed last, after the application and the server.
    shots::FreshHome home;
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString outDir = args.size() > 1 ? args[1] : QDir::current().filePath(QStringLiteral("docs/screenshots"));
    QDir().mkpath(outDir);
    StandinServer server;
    if (server.start(0) == 0) return 1;
    qputenv("VEXA_BASE_URL", server.apiBaseUrl().toUtf8());
    qputenv("VEXA_MEDIA_ACCESS_TOKEN", "STANDINMEDIATOKEN001");
    MusicOnboardingScreen::setImportPollIntervalForTests(300);
    QWidget window;
    window.resize(1280, 720);
    window.show();
    app::start({}, &window);
    WindowLayoutModeController::setMode(AppDisplayMode::pc);
    LoginScreen* login = nullptr;
    // The condition also stores the pointer, so login is set once the wait succeeds. The null
    // check comes first because the screen may not exist yet.
    if (!shots::waitFor([&] { return (login = window.findChild<LoginScreen*>()) && login->isVisible(); })) return 1;
    login->userField(LoginScreen::SignIn)->setText(QStringLiteral("lucia"));
    login->passwordField(LoginScreen::SignIn)->setText(QStringLiteral("lucia2024"));
    QTest::mouseClick(login->actionButton(LoginScreen::SignIn), Qt::LeftButton);
    if (!shots::waitFor([&] { return onboardingOf(window) != nullptr; }, 30000)) {
        std::fprintf(stderr, "the onboarding did not appear\n");
        return 1;
    }
    MusicOnboardingScreen* s = onboardingOf(window);
    shots::waitFor([&] { return !s->isLoading(); });
    // Takes a name without extension and grabs the whole window, after settling for 700 on top of
    // any wait the caller made.
    auto save = [&](const QString& name) {
        shots::settle(700);
        const QString file = QDir(outDir).filePath(name + QStringLiteral(".png"));
        window.grab().save(file);
        std::printf("saved %s\n", qPrintable(file));
    };
    struct Size {
        AppDisplayMode mode;
        QSize size;
        const char* name;
    };
    // All sizes share one session, so choices made at the phone size can still be there at the
    // later ones.
    const Size sizes[] = {{AppDisplayMode::mobile, {430, 932}, "phone"},
                          {AppDisplayMode::pc, {1280, 720}, "desktop"},
                          {AppDisplayMode::pc, {1600, 1000}, "desktop_large"},
                          {AppDisplayMode::economy, {1100, 750}, "economy"}};
    bool first = true;
    for (const Size& size : sizes) {
        WindowLayoutModeController::setMode(size.mode);
        window.resize(size.size);
        shots::settle(600);
        // Looked up again after the mode change, because the new layout may hold a different
        // screen object.
        s = onboardingOf(window);
        if (!s) return 1;
        const QString suffix = QLatin1Char('_') + QString::fromLatin1(size.name);
        goTo(s, 0);
        shots::settle(first ? 2600 : 400);  // the welcome's entrance has played
        first = false;
        save(QStringLiteral("onboarding_0_welcome") + suffix);
        goTo(s, 1);
        choose(s, Kind::artists, 6);
        save(QStringLiteral("onboarding_1_artists") + suffix);
        s->searchBox(Kind::artists)->setText(QStringLiteral("luna"));
        // Both conditions are needed: while the timer still runs, no search has begun and
        // isSearching alone would end the wait too soon.
        shots::waitFor([&] { return !s->isSearching(Kind::artists) && !s->searchTimerActive(Kind::artists); });
        save(QStringLiteral("onboarding_1_artists_search") + suffix);
        s->searchBox(Kind::artists)->clear();
        choose(s, Kind::artists, 10);
        goTo(s, 2);
        choose(s, Kind::genres, 10);
        save(QStringLiteral("onboarding_2_genres") + suffix);
        goTo(s, 3);
        s->linkField()->setText(QStringLiteral("https://open.spotify.com/playlist/vexa-falla"));
        QTest::mouseClick(s->importButton(), Qt::LeftButton);
        // Kept short to catch the import while it runs: 100 here plus the 700 inside save.
        shots::settle(100);
        save(QStringLiteral("onboarding_3_import_running") + suffix);
        shots::waitFor([&] { return !s->isImporting(); });
        save(QStringLiteral("onboarding_3_import_message") + suffix);
        s->linkField()->setText(QStringLiteral("https://open.spotify.com/playlist/vexa-demo"));
        QTest::mouseClick(s->importButton(), Qt::LeftButton);
        SpotifyPlaylistScreen* results = nullptr;
        // The results page covers the onboarding, so it is popped before the next step is driven.
        if (shots::waitFor([&] { return (results = shots::visibleChild<SpotifyPlaylistScreen>(window)) != nullptr; })) {
            shots::settle(800);
            save(QStringLiteral("onboarding_3_import_results") + suffix);
            rootNavigatorKey()->pop();
        }
        shots::waitFor([&] { return !s->isImporting(); });
        s->linkField()->clear();
        goTo(s, 4);
        if (s->step() == 4) QTest::mouseClick(s->colourTiles()[6], Qt::LeftButton);
        save(QStringLiteral("onboarding_4_colour") + suffix);
        goTo(s, 5);
        // Clicked only when unchecked, since a second click at a later size would turn it off
        // again. The point near the left edge aims at the indicator, as the default click goes to
        // the widget's centre.
        if (!s->visibilitySwitch()->isChecked())
            QTest::mouseClick(s->visibilitySwitch(), Qt::LeftButton, {}, QPoint(10, s->visibilitySwitch()->height() / 2));
        s->qualityBox()->setFocus();
        // End moves a focused combo box to its last entry.
        QTest::keyClick(s->qualityBox(), Qt::Key_End);
        save(QStringLiteral("onboarding_5_device") + suffix);
        // A save the server refuses: the message with its "Reintentar".
        StandinBehaviour refuse;
        refuse.status = 503;
        refuse.body = R"({"error":"El servicio está en mantenimiento"})";
        // Only one POST is refused. The failed save keeps the onboarding open, which the next size
        // needs, and clearBehaviours then drops the rule.
        refuse.times = 1;
        server.setBehaviour(QStringLiteral("/api/v3/usuario/preferencias-musicales"), refuse, "POST");
        QTest::mouseClick(s->nextButton(), Qt::LeftButton);
        shots::waitFor([&] { return !s->isSaving(); });
        save(QStringLiteral("onboarding_5_save_error") + suffix);
        server.clearBehaviours();
    }
    return 0;
}
