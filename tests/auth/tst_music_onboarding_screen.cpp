// The taste onboarding against the stand-in: loading, the steps'
// validation, the catalogue searches, the playlist import and the save,
// and the whole walk-through in the running app after a real sign-in of a
// user whose profile is incomplete.
#include "auth/auth_wrapper.h"
#include "auth/login_screen.h"
#include "auth/music_onboarding_screen.h"
#include "auth/onboarding_bubble_cloud.h"
#include "auth/onboarding_rules.h"
#include "platform/detach.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "domain/app_preference_enums.h"
#include "main.h"
#include "platform/http.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "screens/screen_manager.h"
#include "screens/spotify_playlist_screen.h"
#include "services/network_health_service.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/settings_notifier.h"
#include "support/playback_rig.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "theme/app_color_notifier.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QListView>
#include <QtTest>

using Kind = MusicOnboardingScreen::Kind;

namespace {
// One path carries two kinds of traffic: a GET loads the profile with its catalogue and a POST
// saves it. Counts and bodies taken from it must therefore be filtered by method, or the load of
// each screen would be mistaken for a save. The searches go to "/catalogo" below it.
const QString kProfilePath = QStringLiteral("/api/v3/usuario/preferencias-musicales");
const QString kAuditsPath = QStringLiteral("/api/v3/spotify/catalogo/auditorias");
const QString kLucia = QStringLiteral("3");  // the stand-in's user whose profile starts empty

// A window root carrying its own settings and accent, as the app's root does.
struct Host {
    ServiceRegistry registry;
    std::shared_ptr<SettingsNotifier> settings = std::make_shared<SettingsNotifier>();
    std::shared_ptr<AppColorNotifier> colours = std::make_shared<AppColorNotifier>();
    // Declared last so that it is destroyed first: the screens are its children and go with it
    // while the registry, the settings and the accent they use are still alive.
    QWidget widget;
    Host() {
        registry.addInstance<SettingsNotifier>(settings);
        registry.addInstance<AppColorNotifier>(colours);
        registry.attachTo(&widget);
        widget.resize(1280, 900);
    }
};

// Takes the place of the page that shows imported songs. Each import that reaches it adds one
// entry, so the size of `shown` tells how often results were opened and the size of an entry how
// many songs came with them.
struct Recorder {
    QList<Json> shown;
    // The call returns at once, so an import can finish without anybody closing a results page. It
    // captures this object by pointer: the Recorder must stay where it is for as long as an import
    // can still deliver songs.
    MusicOnboardingScreen::Calls calls() {
        MusicOnboardingScreen::Calls c;
        c.showImportResults = [this](QWidget*, Json songs) -> QCoro::Task<void> {
            shown << songs;
            co_return;
        };
        return c;
    }
};

// The screen belongs to the host's widget, which deletes it. No layout holds it, so its size is
// set by hand, and it is created before the host is shown so that it appears together with its
// parent.
MusicOnboardingScreen* makeScreen(Host& host, Recorder& rec, std::function<void()> done = {}) {
    auto* s = new MusicOnboardingScreen(kLucia, QStringLiteral("Lucía"), std::move(done), rec.calls(), &host.widget);
    s->resize(host.widget.size());
    host.widget.show();
    return s;
}

// Declared ahead because shownScreen() uses both before their definitions.
bool loaded(MusicOnboardingScreen* s);
void choose(MusicOnboardingScreen* s, Kind kind, int n);

// A screen shown at 900 x 900 with its catalogue in and ten of each chosen,
// so every step can be reached; null when the catalogue did not load.
MusicOnboardingScreen* shownScreen(Host& host, Recorder& rec) {
    host.widget.resize(900, 900);
    auto* s = makeScreen(host, rec);
    s->resize(900, 900);
    host.widget.show();
    // QVERIFY leaves the function with a plain return and so cannot be used in one that returns a
    // value. Null passes the failure on, and each caller checks it with its own QVERIFY.
    if (!loaded(s)) return nullptr;
    choose(s, Kind::artists, 10);
    choose(s, Kind::genres, 10);
    return s;
}

bool loaded(MusicOnboardingScreen* s) {
    // True as soon as loading has ended, with or without success: a refused load satisfies it too,
    // so a test that cares about the outcome has to look at error() as well.
    return waitUntil([&] { return !s->isLoading(); }, 10000);
}

// The first `n` loaded ids of a kind, chosen through the screen's toggle.
void choose(MusicOnboardingScreen* s, Kind kind, int n) {
    // A copy taken before the first toggle, so that the loop walks a fixed list whatever a choice
    // does to the loaded one. Because it toggles, a second call for the same kind would take the
    // same ids back out; with fewer than n items it stops at the end of the list.
    const QList<Json> items = s->loaded(kind);
    for (int i = 0; i < n && i < items.size(); ++i) s->toggle(kind, items[i]);
}

// Searches from the newest request backwards, since requests of other methods can follow on the
// same path. Without a match, or when the newest match does not parse, the result is an empty
// Json; an older body is not tried.
Json lastBody(const QString& path, const QByteArray& method = "POST") {
    QList<StandinRequest> rs = TestEnv::server().requestsTo(path);
    for (int i = int(rs.size()) - 1; i >= 0; --i)
        if (rs[i].method == method) return json::parse(rs[i].body).value_or(Json());
    return Json();
}

// Keeps the order and any duplicates, so comparing its result with selectedIds() also checks the
// order in which the ids were sent.
QList<qint64> intList(const Json& v) {
    QList<qint64> out;
    for (const Json& x : v) out << x.get<qint64>();
    return out;
}

// Counts a single method, for instance 2 after a failed save and its retry, although the GET of
// the load went to the same path.
int countMethod(const QString& path, const QByteArray& method) {
    int n = 0;
    for (const StandinRequest& r : TestEnv::server().requestsTo(path))
        if (r.method == method) ++n;
    return n;
}
}  // namespace

// Each test builds its own host and screen, but the test server, the poll interval and the HTTP
// time scale are shared by the whole run. init() and cleanup() put them back around every test and
// every data row, so a test may change them without undoing it itself.
class TestMusicOnboardingScreen : public QObject {
    Q_OBJECT
    VexaServicePtr api;
    // Set up once for the whole run and torn down after the last test, unlike the service, which
    // init() creates anew each time.
    PlaybackRig rig;

private Q_SLOTS:
    // A long genre name is drawn in two lines at most inside its bubble
    // (the circle used to cut a third), the second one elided.
    void aLongBubbleNameTakesTwoLinesElided() {
        using Kind = OnboardingBubbleCloud::Kind;
        const QString name = QStringLiteral("Orquesta sinfónica de música latina tradicional");
        // Kind is the cloud's own enum here; the local alias hides the file's one, which names the
        // screen's.
        OnboardingBubbleCloud cloud(Kind::genres);
        cloud.resize(400, 400);
        // With animations off and centreNow() called later, the picture is taken of a bubble at
        // rest, and the centre and scale read afterwards match what was drawn.
        cloud.setAnimationsEnabled(false);
        OnboardingBubbleCloud::Bubble b;
        b.id = 1;
        b.name = name;
        cloud.setBubbles({b});
        cloud.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cloud));
        cloud.centreNow();
        QCoreApplication::processEvents();
        const QImage shot = cloud.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Sizes in the cloud are multiplied by its current scale when drawn, so every length in
        // the measurement below carries the same factor.
        const double s = cloud.scale();
        const double d = cloud.diameter() * s;
        const QPointF c = cloud.bubbleCentreInWidget(0);
        // Below the bubble's icon, down to the circle's bottom: the bands of
        // rows that hold white text pixels are the drawn lines.
        const int top = int(c.y() - d / 2 + d * 0.2 + 29 * s);
        const int bottom = int(c.y() + d / 2);
        int bands = 0;
        bool inText = false;
        for (int y = top; y < bottom && y < shot.height(); ++y) {
            bool text = false;
            // Inside the circle only, clear of its ring.
            const double dy = y - c.y();
            // Half the width of the circle at this row, less 5 scaled pixels for the ring. With a
            // diameter of 100 and a scale of 1, a row 30 below the centre gives sqrt(2500 - 900) -
            // 5 = 35. The max() keeps rounding at the rim from producing the root of a negative
            // number; a negative half simply makes the inner loop run zero times.
            const double half = std::sqrt(std::max(0.0, d * d / 4 - dy * dy)) - 5 * s;
            for (int x = int(c.x() - half); x < int(c.x() + half); ++x) {
                const QRgb px = shot.pixel(std::clamp(x, 0, shot.width() - 1), y);
                if (qRed(px) > 200 && qGreen(px) > 200 && qBlue(px) > 200) text = true;
            }
            // Counts only the change from an empty row to one with text, so a line of many rows
            // adds one. Rows reading empty, text, text, empty, text give 2.
            if (text && !inText) ++bands;
            inText = text;
        }
        QCOMPARE(bands, 2);
        QFont font;
        font.setPixelSize(12);
        font.setWeight(QFont::Bold);
        // The same name is now split without drawing, in a bold 12 pixel font and a width of 84,
        // so the wrapping rule is checked apart from the painting.
        const QStringList lines = OnboardingBubbleCloud::nameLines(name, font, 84);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        // Half a pixel of tolerance, because text widths are fractional and a line that just fits
        // may measure slightly over 84.
        for (const QString& line : lines) QVERIFY(QFontMetricsF(font).horizontalAdvance(line) <= 84.5);
        // A short name stays whole on one line; a single word too wide for
        // the box is elided, never clipped mid-letter.
        QCOMPARE(OnboardingBubbleCloud::nameLines(QStringLiteral("Rock"), font, 84), QStringList{QStringLiteral("Rock")});
        const QStringList word = OnboardingBubbleCloud::nameLines(QStringLiteral("Supercalifragilisticoespialidoso"), font, 84);
        // A single word offers no place to break, so it takes one shortened line and not two
        // halves.
        QCOMPARE(word.size(), 1);
        QVERIFY(word.first().endsWith(QChar(0x2026)));
    }

    void initTestCase() {
        // Called for its effect, with the result unused: the server exists before the rig is set
        // up. If the rig fails, QtTest skips all the tests that follow.
        TestEnv::server();
        QVERIFY(rig.setUp());
    }
    void cleanupTestCase() { rig.tearDown(); }
    // Runs before each test and each data row. The reset comes first, so that the service created
    // and the user signed in below belong to this test alone. The short poll interval is set again
    // here too, which is why the tests that change it do not restore it.
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        MusicOnboardingScreen::setImportPollIntervalForTests(1);
        api = VexaService::create();
        signInAs(api, kLucia);
    }
    // Runs even when a test stopped at a failed check, so the tiny time scale of the save test
    // cannot leak into the next one and make its requests time out.
    void cleanup() { Http::setTimeScaleForTests(1.0); }

    // The gate builds the screen with the id only: the welcome greets by the
    // name of the sign-in, and without one by the product, never by the id.
    void theGateGreetsByTheSignedInName_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("title");
        QTest::newRow("signed-in name") << "lucia_m" << "¡Bienvenido, lucia_m!";
        QTest::newRow("no name stored") << "" << "¡Bienvenido, a Vexa Rodiz!";
    }
    void theGateGreetsByTheSignedInName() {
        QFETCH(QString, username);
        QFETCH(QString, title);
        // Replaces whatever name the sign-in in init() stored; the second row needs it empty.
        api->saveAuthUsername(username);
        Host host;
        // This constructor takes no name, unlike the one makeScreen() uses, so the title has to
        // come from what the service stored.
        auto* s = new MusicOnboardingScreen(kLucia, [] {}, &host.widget);
        QVERIFY(s->welcomeCard());
        QCOMPARE(s->welcomeCard()->title(), title);
        QVERIFY(!s->welcomeCard()->title().contains(kLucia));
        // The title is already right before the catalogue arrives. The load is still waited for,
        // so that the test does not end with it under way.
        QVERIFY(loaded(s));
    }

    void loadsTheRankedCatalogueAndStartsAtTheWelcome() {
        Host host;
        Recorder rec;
        auto* s = makeScreen(host, rec);
        QCOMPARE(s->step(), 0);
        QVERIFY(s->welcomeCard());
        QCOMPARE(s->welcomeCard()->title(), QStringLiteral("¡Bienvenido, Lucía!"));
        QVERIFY(loaded(s));
        // The load has finished, so the request list holds at least this GET and last() is valid.
        // The limit asked for, 40, is also the number of items expected of each kind below.
        const StandinRequest req = TestEnv::server().requestsTo(kProfilePath).last();
        QCOMPARE(req.query.queryItemValue("catalogMode"), QStringLiteral("ranked"));
        QCOMPARE(req.query.queryItemValue("catalogLimit"), QStringLiteral("40"));
        QCOMPARE(s->loaded(Kind::artists).size(), 40);
        QCOMPARE(s->loaded(Kind::genres).size(), 40);
        QVERIFY(s->selectedIds(Kind::artists).isEmpty());
        // Steps count from 0 in the code and from 1 on the screen: step 0 reads as the first of
        // six, step 5 as the sixth.
        QCOMPARE(s->headerPill()->text(), QStringLiteral("Paso 1 de 6"));
        QCOMPARE(s->nextButton()->text(), QStringLiteral("Crear mi experiencia"));
        // isHidden() is true only for a widget that was hidden itself, whereas isVisible() would
        // also be false because of a parent not on show.
        QVERIFY(s->backButton()->isHidden());
        // Artists come most songs first, with pictures the stand-in serves.
        QVERIFY(QString::fromStdString(s->loaded(Kind::artists).first().value("imagen_url", std::string()))
                    .startsWith(QStringLiteral("http://127.0.0.1")));
    }

    void aFailedLoadShowsTheErrorViewPastTheWelcome() {
        StandinBehaviour b;
        b.status = 500;
        // Only the first GET fails; the retry further down gets the normal catalogue from the same
        // path without any change to the server.
        b.times = 1;
        TestEnv::server().setBehaviour(kProfilePath, b, "GET");
        Host host;
        Recorder rec;
        auto* s = makeScreen(host, rec);
        QVERIFY(loaded(s));
        QCOMPARE(s->error(), QStringLiteral("No pudimos cargar la personalización inicial."));
        QCOMPARE(s->step(), 0);
        // The page of the error view is recognised as the parent of its retry button.
        QVERIFY(s->currentPage() != s->retryLoadButton()->parentWidget());  // the welcome stays
        // The welcome needs nothing from the catalogue, so a failed load does not hold the user
        // there; the error takes the place of the next step's content.
        QTest::mouseClick(s->nextButton(), Qt::LeftButton);
        QCOMPARE(s->step(), 1);
        QCOMPARE(s->currentPage(), s->retryLoadButton()->parentWidget());
        QTest::mouseClick(s->retryLoadButton(), Qt::LeftButton);
        // Both conditions are needed: loading alone may also have ended with the old error still
        // set.
        QVERIFY(waitUntil([&] { return !s->isLoading() && s->error().isEmpty(); }));
        QCOMPARE(s->step(), 1);
        QCOMPARE(s->loaded(Kind::artists).size(), 40);
    }

    void validationKeepsTheStep_data() {
        QTest::addColumn<int>("artists");
        QTest::addColumn<int>("genres");
        QTest::addColumn<int>("stopsAt");
        QTest::addColumn<QString>("message");
        // With nine artists the first nextStep() leaves the welcome for step 1 and the others are
        // refused there. With nine genres the artists pass and step 2 refuses. With ten of each,
        // five calls reach step 5, the last, and the sixth moves no further.
        QTest::newRow("9 artists") << 9 << 10 << 1 << "Selecciona al menos 10 artistas.";
        QTest::newRow("9 genres") << 10 << 9 << 2 << "Selecciona al menos 10 géneros.";
        QTest::newRow("all there") << 10 << 10 << 5 << "";
    }
    void validationKeepsTheStep() {
        QFETCH(int, artists);
        QFETCH(int, genres);
        QFETCH(int, stopsAt);
        QFETCH(QString, message);
        Host host;
        Recorder rec;
        auto* s = makeScreen(host, rec);
        QVERIFY(loaded(s));
        choose(s, Kind::artists, artists);
        choose(s, Kind::genres, genres);
        for (int i = 0; i < 6; ++i) s->nextStep();
        QCOMPARE(s->step(), stopsAt);
        QCOMPARE(s->noticeText(), message);
        // A validation notice offers no retry, since only a further choice helps; the failed saves
        // below do offer one.
        QVERIFY(!s->noticeHasRetry());
        // The last step's main button saves instead of moving.
        QCOMPARE(s->nextButton()->text(), stopsAt == 5 ? QStringLiteral("Entrar a Vexa Rodiz") : QStringLiteral("Siguiente"));
        QCOMPARE(s->progressBar()->value(), stopsAt + 1);
        // Every row stops at step 1 or later, so there is always a step to go back to.
        QTest::keyClick(s, Qt::Key_Escape);  // Escape goes back one step
        QCOMPARE(s->step(), stopsAt - 1);
    }

    void saveFailuresKeepTheChoicesAndRetrySendsTheSameBody_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QString>("message");
        // This failure comes from the delay alone: the server holds its answer for 400 ms while
        // the test shrinks the client's time scale to 0.004, so the client gives up first.
        QTest::newRow("time-out") << 0 << QByteArray() << 400
                                  << "No hubo respuesta del servidor. Revisa tu conexión e inténtalo nuevamente.";
        QTest::newRow("server's own text") << 400 << QByteArray(R"({"error":"Elige diez artistas"})") << 0
                                           << "Elige diez artistas";
        // An answer with status 200 and success true still counts as a failed save when it does
        // not confirm the whole choice. Here it lists nine artists and ten genres, and the message
        // reports those counts, 9/10 and 10/10.
        QTest::newRow("incomplete") << 200
                                    << QByteArray(R"({"success":true,"artistasIds":[1,2,3,4,5,6,7,8,9],)"
                                                  R"("generosIds":[1,2,3,4,5,6,7,8,9,10],"perfilCompleto":false})")
                                    << 0 << "El servidor guardó una selección incompleta: 9/10 artistas y 10/10 géneros.";
    }
    void saveFailuresKeepTheChoicesAndRetrySendsTheSameBody() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, delayMs);
        QFETCH(QString, message);
        Host host;
        Recorder rec;
        int completed = 0;
        auto* s = makeScreen(host, rec, [&] { ++completed; });
        QVERIFY(loaded(s));
        choose(s, Kind::artists, 10);
        choose(s, Kind::genres, 10);
        for (int i = 0; i < 5; ++i) s->nextStep();
        QCOMPARE(s->step(), 5);
        StandinBehaviour b;
        b.status = status;
        b.body = body;
        b.delayMs = delayMs;
        // Limited to the first POST, so the retry reaches the server's normal handling and can
        // succeed without the failure being removed.
        b.times = 1;
        TestEnv::server().setBehaviour(kProfilePath, b, "POST");
        if (delayMs) Http::setTimeScaleForTests(0.004);
        // Created before the click, so that no emission can be missed.
        QSignalSpy finished(s, &MusicOnboardingScreen::saveFinished);
        QTest::mouseClick(s->nextButton(), Qt::LeftButton);
        // Checked right after the click, before events run again: the saving state must be on at
        // once. The disabled buttons then rule out a second save or a step back while the first is
        // under way.
        QVERIFY(s->isSaving());
        QCOMPARE(s->nextButton()->text(), QStringLiteral("Guardando..."));
        QVERIFY(!s->nextButton()->isEnabled() && !s->backButton()->isEnabled());
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.last()[0].toBool(), false);
        QCOMPARE(s->noticeText(), message);
        QVERIFY(s->noticeHasRetry());
        QCOMPARE(s->step(), 5);
        QCOMPARE(completed, 0);
        // The raw body of the failed attempt, copied before the retry adds a second POST that
        // would then be the newest.
        const QByteArray first = [] {
            for (int i = int(TestEnv::server().requestsTo(kProfilePath).size()) - 1; i >= 0; --i)
                if (TestEnv::server().requestsTo(kProfilePath)[i].method == "POST")
                    return TestEnv::server().requestsTo(kProfilePath)[i].body;
            return QByteArray();
        }();
        // Back to normal before the retry, which must have its full time to be answered.
        Http::setTimeScaleForTests(1.0);
        QTest::mouseClick(s->noticeRetryButton(), Qt::LeftButton);
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.last()[0].toBool(), true);
        QCOMPARE(completed, 1);
        QCOMPARE(countMethod(kProfilePath, "POST"), 2);
        // Both bodies are parsed and dumped again, so they are compared by content and not by
        // their spacing.
        QCOMPARE(json::dump(lastBody(kProfilePath)), json::dump(json::parse(first).value_or(Json())));
    }

    void anIncompleteChoiceCannotBeSaved() {
        Host host;
        Recorder rec;
        auto* s = makeScreen(host, rec);
        QVERIFY(loaded(s));
        choose(s, Kind::artists, 9);
        choose(s, Kind::genres, 10);
        // Called directly because the steps cannot lead here: with nine artists the main button
        // would stop at step 1. save() keeps its own guard, which returns without a request and
        // without a notice.
        await(s->save());
        QCOMPARE(countMethod(kProfilePath, "POST"), 0);
        QVERIFY(s->noticeText().isEmpty());
    }

    void typingDebouncesToOneSearch() {
        Host host;
        Recorder rec;
        auto* s = makeScreen(host, rec);
        QVERIFY(loaded(s));
        QLineEdit* box = s->searchBox(Kind::artists);
        QSignalSpy applied(s, &MusicOnboardingScreen::searchApplied);
        QTest::keyClicks(box, QStringLiteral("lu"));
        QVERIFY(s->searchTimerActive(Kind::artists));
        // Typed while the timer of "lu" is still running, which starts the wait again. Only the
        // final text "luc" is sent, hence the single request checked below.
        QTest::keyClicks(box, QStringLiteral("c"));
        QVERIFY(applied.wait(5000));
        const QList<StandinRequest> reqs = TestEnv::server().requestsTo(kProfilePath + "/catalogo");
        QCOMPARE(reqs.size(), 1);
        QCOMPARE(reqs[0].query.queryItemValue("q"), QStringLiteral("luc"));
        QCOMPARE(reqs[0].query.queryItemValue("tipo"), QStringLiteral("artistas"));
        QVERIFY(!s->results(Kind::artists).isEmpty());
        // Down to one letter: the results go at once and the cloud filters the
        // loaded list on the device.
        QTest::keyClick(box, Qt::Key_Backspace);
        // Two deletions take "luc" to "l". There is no wait here: the checks that follow hold
        // right after the key press.
        QTest::keyClick(box, Qt::Key_Backspace);
        QVERIFY(s->results(Kind::artists).isEmpty());
        QVERIFY(!s->searchTimerActive(Kind::artists));
        // Names are folded before the comparison, as the cloud ignores case and accents; a plain
        // search for a small "l" would miss a name that has only a capital one.
        for (const Json& item : s->cloudItems(Kind::artists))
            QVERIFY(onboarding::foldForSearch(QString::fromStdString(item.value("nombre", std::string())))
                        .contains(QLatin1Char('l')));
    }

    void anOlderAnswerNeverReplacesANewerOne() {
        Host host;
        Recorder rec;
        auto* s = makeScreen(host, rec);
        QVERIFY(loaded(s));
        StandinBehaviour slow;
        slow.delayMs = 300;
        // Only the first search is held back, so the second one, sent later, is answered sooner.
        // That gives the reversed order the test needs.
        slow.times = 1;
        TestEnv::server().setBehaviour(kProfilePath + "/catalogo", slow);
        QSignalSpy sent(&TestEnv::server(), &StandinServer::replySent);
        QSignalSpy applied(s, &MusicOnboardingScreen::searchApplied);
        s->searchBox(Kind::genres)->setText(QStringLiteral("ro"));
        QTest::keyClick(s->searchBox(Kind::genres), Qt::Key_Return);  // asks at once
        // The first search must have reached the server before the second is sent, otherwise the
        // second could be the one that takes the delay.
        QVERIFY(waitUntil([&] { return TestEnv::server().countRequests(kProfilePath + "/catalogo") == 1; }));
        s->searchBox(Kind::genres)->setText(QStringLiteral("regu"));
        QTest::keyClick(s->searchBox(Kind::genres), Qt::Key_Return);
        // Both answers have left the stand-in, the older one last.
        auto answered = [&] {
            int n = 0;
            for (const QList<QVariant>& a : sent)
                if (a[1].toString() == kProfilePath + "/catalogo") ++n;
            return n;
        };
        // Waiting for the newer result alone would prove nothing, since the older answer might
        // still be on its way. Once both replies have gone out, the events processed below give
        // the late one its chance to do damage.
        QVERIFY(waitUntil([&] { return answered() >= 2; }, 10000));
        QVERIFY(waitUntil([&] { return applied.size() >= 1; }));
        QCoreApplication::processEvents();
        // One emission for two searches: the outdated answer is dropped without being announced.
        // It also shows that Return leaves no timer behind that would ask again.
        QCOMPARE(applied.size(), 1);
        const QList<Json> results = s->results(Kind::genres);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0]["nombre"], Json("Reguetón"));
    }

    void foldingMatchesAccentsInTheCloud() {
        Host host;
        Recorder rec;
        auto* s = makeScreen(host, rec);
        QVERIFY(loaded(s));
        QSignalSpy applied(s, &MusicOnboardingScreen::searchApplied);
        // Set as a whole and without Return, so the search starts through the typing delay; the
        // name it must find is spelled with an accent.
        s->searchBox(Kind::artists)->setText(QStringLiteral("bjork"));
        QVERIFY(applied.wait(5000));
        const QList<Json> items = s->cloudItems(Kind::artists);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0]["nombre"], Json("Björk Almagro"));
    }

    void aChoiceFromTheResultsStaysWhenTheSearchIsCleared() {
        Host host;
        Recorder rec;
        auto* s = makeScreen(host, rec);
        QVERIFY(loaded(s));
        const int before = int(s->loaded(Kind::artists).size());
        // Leaves the welcome for the artists' step, because the cloud must be visible to take a
        // mouse click.
        s->nextStep();
        QSignalSpy applied(s, &MusicOnboardingScreen::searchApplied);
        s->searchBox(Kind::artists)->setText(QStringLiteral("oscar"));  // beyond the first 40
        QVERIFY(applied.wait(5000));
        QCOMPARE(s->cloudItems(Kind::artists).size(), 1);
        OnboardingBubbleCloud* cloud = s->cloud(Kind::artists);
        QVERIFY(waitUntil([&] { return cloud->isVisible() && cloud->bubbles().size() == 1; }));
        QTest::mouseClick(cloud, Qt::LeftButton, {}, cloud->bubbleCentreInWidget(0).toPoint());
        QCOMPARE(s->selectedIds(Kind::artists).size(), 1);
        s->searchBox(Kind::artists)->clear();
        // The chosen artist was not among the 40 loaded, so it is added to them, 41 in all, and
        // put first. Without this the choice would vanish from the cloud together with the search
        // results.
        QCOMPARE(s->loaded(Kind::artists).size(), before + 1);
        QCOMPARE(s->cloudItems(Kind::artists).first()["nombre"], Json("Óscar Peláez"));
        // Ids of 0 or below are ignored.
        s->toggle(Kind::artists, Json{{"id", 0}, {"nombre", "cero"}});
        // An id given as text is read as a number before the check, so "-4" is refused just like
        // the numeric 0 above.
        s->toggle(Kind::artists, Json{{"id", "-4"}, {"nombre", "negativo"}});
        QCOMPARE(s->selectedIds(Kind::artists).size(), 1);
    }

    void recommendedArtistsFillUpToTen() {
        Host host;
        Recorder rec;
        auto* s = makeScreen(host, rec);
        QVERIFY(loaded(s));
        // Compare the test of the stored profile further down, where the same switch starts on.
        QVERIFY(!s->useRecommendedArtists());  // nothing stored yet
        choose(s, Kind::artists, 4);
        s->nextStep();
        // QCheckBox reacts only to clicks on its indicator and label. The default click position,
        // the middle of the widget, may lie beyond them in a wide box, so the click goes near the
        // left edge.
        QTest::mouseClick(s->recommendedSwitch(), Qt::LeftButton, {}, QPoint(10, s->recommendedSwitch()->height() / 2));
        // The four artists chosen by hand are kept and six recommended ones are added. Turning the
        // switch off again takes none of the ten away.
        QCOMPARE(s->selectedIds(Kind::artists).size(), 10);
        QVERIFY(s->useRecommendedArtists());
        QTest::mouseClick(s->recommendedSwitch(), Qt::LeftButton, {}, QPoint(10, s->recommendedSwitch()->height() / 2));
        QVERIFY(!s->useRecommendedArtists());
        QCOMPARE(s->selectedIds(Kind::artists).size(), 10);
    }

    void importCases_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("songs");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("polls");  // -1: at least 3
        QTest::newRow("completes after a few polls") << "https://open.spotify.com/playlist/vexa-demo" << 9 << "" << -1;
        // The polls column holds codes as well as counts: -1 asks for at least three reads, -2 for
        // at least two, a positive number for exactly that many polls sent, and 0 for none.
        QTest::newRow("fails") << "https://open.spotify.com/playlist/vexa-falla" << 0
                               << "No pudimos leer esa playlist: es privada o ya no existe." << -2;
        QTest::newRow("never finishes") << "https://open.spotify.com/playlist/vexa-eterna" << 0
                                         << "El análisis de la playlist no terminó a tiempo. Inténtalo de nuevo en unos minutos." << 90;
        // Only spaces, so the link is empty once trimmed; this row must not even send the POST
        // that starts an import.
        QTest::newRow("empty link") << "   " << 0 << "Pega el enlace de una playlist de Spotify." << 0;
        QTest::newRow("refused") << "https://example.com/x" << 0 << "URL de playlist no válida" << 0;
    }
    void importCases() {
        QFETCH(QString, link);
        QFETCH(int, songs);
        QFETCH(QString, message);
        QFETCH(int, polls);
        Host host;
        Recorder rec;
        auto* s = makeScreen(host, rec);
        QVERIFY(loaded(s));
        choose(s, Kind::artists, 10);
        choose(s, Kind::genres, 10);
        for (int i = 0; i < 3; ++i) s->nextStep();
        QCOMPARE(s->step(), 3);
        // Kept to prove below that the outcome of the import leaves the choices, and their order,
        // untouched.
        const QList<qint64> artists = s->selectedIds(Kind::artists);
        QSignalSpy finished(s, &MusicOnboardingScreen::importFinished);
        s->linkField()->setText(link);
        QTest::mouseClick(s->importButton(), Qt::LeftButton);
        // An import refused on the spot can emit the signal during the click. wait() only notices
        // emissions that come after it is called, so the ones already recorded are checked first.
        QVERIFY(finished.size() == 1 || finished.wait(30000));
        QVERIFY(!s->isImporting());
        QVERIFY(s->importButton()->isEnabled());
        QCOMPARE(s->importButton()->text(), QStringLiteral("Analizar playlist"));
        QCOMPARE(s->importMessage(), message);
        QCOMPARE(rec.shown.size(), songs ? 1 : 0);
        if (songs) QCOMPARE(int(rec.shown[0].size()), songs);
        // The pattern covers the polls of any audit, whatever id the server gave it.
        const int reads = TestEnv::server().countRequests(kAuditsPath + "/*");
        if (polls == -1) QVERIFY(reads >= 3);
        else if (polls == -2) QVERIFY(reads >= 2);
        else if (polls > 0) {
            // The limit: exactly that many polls left this screen (a late poll
            // of an earlier case may still reach the stand-in).
            QCOMPARE(s->importPollsSent(), polls);
            QVERIFY(reads >= polls);
        } else QCOMPARE(s->importPollsSent(), 0);
        if (polls == 0 && link.trimmed().isEmpty()) QCOMPARE(countMethod(kAuditsPath, "POST"), 0);
        // The message stays inside the step; every choice survives.
        QCOMPARE(s->step(), 3);
        QVERIFY(s->error().isEmpty());
        QCOMPARE(s->selectedIds(Kind::artists), artists);
        QCOMPARE(s->selectedIds(Kind::genres).size(), 10);
        // No outcome of the import, failed ones included, holds the user on this step.
        s->nextStep();
        QCOMPARE(s->step(), 4);
    }

    void aStalePollAnswerIsIgnored() {
        MusicOnboardingScreen::setImportPollIntervalForTests(10'000'000);  // polls only by hand
        Host host;
        Recorder rec;
        auto* s = makeScreen(host, rec);
        QVERIFY(loaded(s));
        s->linkField()->setText(QStringLiteral("https://open.spotify.com/playlist/vexa-eterna"));
        // Started without waiting for its end: this playlist never completes by itself, so
        // awaiting it would block the test before any answer could be fed in.
        detach(s->importPlaylist());
        QVERIFY(waitUntil([&] { return countMethod(kAuditsPath, "POST") == 1; }));
        QCoreApplication::processEvents();
        QVERIFY(waitUntil([&] { return s->isImporting(); }));
        // Answers are passed in with the generation of the running import and the number of the
        // poll they belong to. The test uses the current generation throughout, so what decides
        // here is the poll number alone.
        const int generation = s->importGeneration();
        const Json running = Json{{"estado", "en_proceso"}};
        const Json done = Json{{"estado", "completado"}, {"canciones", Json::array({Json{{"name", "x"}}})}};
        // Poll 2 is applied first. Poll 1 then arrives late and claims completion with a song, yet
        // it must neither end the import nor show anything.
        s->applyPollAnswer(generation, 2, running);
        s->applyPollAnswer(generation, 1, done);  // older than poll 2: dropped
        QVERIFY(s->isImporting());
        QVERIFY(rec.shown.isEmpty());
        // The poll limit ends the import with the last answer, songs and all.
        const Json runningWithSongs = Json{{"estado", "en_proceso"}, {"canciones", Json::array({Json{{"name", "y"}}})}};
        QSignalSpy finished(s, &MusicOnboardingScreen::importFinished);
        // The state still says the analysis is running, but the poll number has reached the limit.
        // The import therefore ends with what this answer holds, and its one song is shown.
        s->applyPollAnswer(generation, onboarding::kImportPollLimit, runningWithSongs);
        QVERIFY(finished.size() == 1 || finished.wait(5000));
        QCOMPARE(rec.shown.size(), 1);
        QCOMPARE(rec.shown[0][0]["name"], Json("y"));
    }

    void pollsStopWhenTheScreenCloses() {
        MusicOnboardingScreen::setImportPollIntervalForTests(20);
        Host host;
        Recorder rec;
        auto* s = makeScreen(host, rec);
        QVERIFY(loaded(s));
        s->linkField()->setText(QStringLiteral("https://open.spotify.com/playlist/vexa-eterna"));
        QTest::mouseClick(s->importButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return TestEnv::server().countRequests(kAuditsPath + "/*") >= 2; }, 10000));
        // Deleted by hand in the middle of an import. The screen takes itself out of its parent's
        // children, so the host does not delete it a second time.
        delete s;
        const int atClose = TestEnv::server().countRequests(kAuditsPath + "/*");
        // Answers already under way may still arrive; no new poll is sent.
        QSignalSpy received(&TestEnv::server(), &StandinServer::requestReceived);
        QTest::qWait(300);
        // One more than at the time of closing is allowed, for a request that had left the screen
        // but had not yet been counted by the server.
        QVERIFY(TestEnv::server().countRequests(kAuditsPath + "/*") <= atClose + 1);
    }

    void colourAndDeviceChoicesStartFromTheStoredProfile() {
        // A stored colour that is not in the palette: no tile chosen, and the
        // save sends it unless a tile is tapped.
        Json artists = Json::array(), genres = Json::array();
        // Ids 101 to 110 for both kinds: ten of each, the least that makes a profile complete.
        for (int i = 1; i <= 10; ++i) {
            artists.push_back(100 + i);
            genres.push_back(100 + i);
        }
        // The colour is written as a 64-bit number because 0xFF123456 is 4279383126, above the
        // largest signed 32-bit value, and it must stay positive in the JSON.
        const Json body = {{"userId", "3"},
                           {"artistasIds", artists},
                           {"generosIds", genres},
                           {"pesos", {{"uiColor", 0xFF123456LL}, {"remoteReceiverEnabled", true}}}};
        // Stored through the service before the screen exists, so that the screen's first load
        // already finds it.
        QVERIFY(await(api->saveMusicTasteProfile(intList(artists), intList(genres), kLucia,
                                                 body["pesos"]))
                    .ok());
        Host host;
        // The download quality is read from the app's settings; the stored profile holds only the
        // colour and the visibility.
        host.settings->setDownloadQualityPreference(AudioQualityPreference::medium);
        Recorder rec;
        int completed = 0;
        auto* s = makeScreen(host, rec, [&] { ++completed; });
        QVERIFY(loaded(s));
        QCOMPARE(s->uiColor()->rgba(), QRgb(0xFF123456));
        QVERIFY(s->remoteReceiverEnabled());
        QCOMPARE(s->downloadQuality(), AudioQualityPreference::medium);
        QVERIFY(s->useRecommendedArtists());
        for (QAbstractButton* tile : s->colourTiles()) QVERIFY(!tile->isChecked());
        // No choose() is needed here: the ids of the stored profile count as chosen and pass both
        // validations.
        for (int i = 0; i < 5; ++i) s->nextStep();
        QCOMPARE(s->step(), 5);
        QCOMPARE(s->qualityBox()->currentText(), QStringLiteral("Media / 220 kbps"));
        await(s->save());
        QCOMPARE(completed, 1);
        QCOMPARE(lastBody(kProfilePath)["pesos"]["uiColor"], Json(0xFF123456LL));
        // The save also applies the colour to the accent of the window, found through the host's
        // registry.
        QCOMPARE(host.colours->color().rgba(), QRgb(0xFF123456));
    }

    // The closed quality drop-down reports none of its entries as shown,
    // on any step; opened, its entries are there.
    void aClosedDropDownShowsNoEntry() {
        Host host;
        Recorder rec;
        auto* s = shownScreen(host, rec);
        QVERIFY(s);
        // Walks the accessibility tree below the drop-down with a list used as a stack. A node
        // counts as a shown entry when it has no QObject behind it, is not marked invisible and
        // has a name; the box and the widgets of its popup have objects and are passed over.
        const auto shownEntries = [&] {
            QStringList out;
            QList<QAccessibleInterface*> todo{QAccessible::queryAccessibleInterface(s->qualityBox())};
            while (!todo.isEmpty()) {
                QAccessibleInterface* n = todo.takeLast();
                // A node may be null or no longer valid by the time its turn comes; it is skipped
                // before anything is asked of it.
                if (!n || !n->isValid()) continue;
                if (n->object() == nullptr && !n->state().invisible && !n->text(QAccessible::Name).isEmpty())
                    out << n->text(QAccessible::Name);
                for (int i = 0; i < n->childCount(); ++i) todo << n->child(i);
            }
            return out;
        };
        // Six rounds look at steps 0 to 5. The nextStep() of the last round finds no further step,
        // so the screen is still at step 5 afterwards, where the drop-down is opened.
        for (int step = 0; step < 6; ++step) {
            QCoreApplication::processEvents();
            QVERIFY2(shownEntries().isEmpty(), qPrintable(QStringLiteral("step %1: %2").arg(step).arg(shownEntries().join("|"))));
            s->nextStep();
        }
        QCOMPARE(s->step(), 5);
        s->qualityBox()->showPopup();
        QVERIFY(waitUntil([&] { return s->qualityBox()->view()->isVisible(); }));
        // Open, the list places its entries again.
        QVERIFY(s->qualityBox()->view()->visualRect(s->qualityBox()->model()->index(0, 0)).isValid());
        s->qualityBox()->hidePopup();
    }

    // The switches are drawn as a track with a knob: light at the left when
    // off, white at the right when on.
    void theSwitchesHaveAKnob() {
        Host host;
        Recorder rec;
        auto* s = shownScreen(host, rec);
        QVERIFY(s);
        for (int i = 0; i < 5; ++i) s->nextStep();
        QCheckBox* box = s->visibilitySwitch();
        QVERIFY(box->isVisible());
        const auto knobAt = [&](bool right) {
            const QImage shot = box->grab().toImage();
            QStyleOptionButton opt;
            opt.initFrom(box);
            const QRect ind = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box);
            // The two places where the knob's centre can be, as parts of the indicator's width:
            // 11/40 and 29/40, equally far from the middle. For an indicator 40 wide they are 11
            // and 29 pixels from its left edge.
            const QPoint c(ind.left() + (right ? ind.width() * 29 / 40 : ind.width() * 11 / 40), ind.center().y());
            // The style gives the position in widget units, while the picture has one pixel per
            // device pixel, so it is multiplied by the ratio of the two.
            const QColor px = shot.pixelColor(c * shot.devicePixelRatio());
            return px.lightness();
        };
        box->setChecked(false);
        // When off, the left place must be light and the right one dark, which tells a knob from
        // an evenly light track. When on, the right place must be nearly white.
        QVERIFY2(knobAt(false) > 170, qPrintable(QString::number(knobAt(false))));
        QVERIFY(knobAt(true) < 120);
        box->setChecked(true);
        QVERIFY(knobAt(true) > 200);
        box->setChecked(false);
    }

    // A screen reader meets each bubble as a check box named after its
    // artist, checked while chosen; the current bubble is the cloud's
    // focused item. Enter turns it, and so does the reader's own toggle.
    void theBubblesReadAsNamedCheckBoxes() {
        Host host;
        Recorder rec;
        auto* s = makeScreen(host, rec);
        QVERIFY(loaded(s));
        // A widget gets the keyboard focus only in the active window, and the focus checks below
        // depend on it.
        host.widget.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host.widget));
        s->nextStep();
        OnboardingBubbleCloud* cloud = s->cloud(Kind::artists);
        QVERIFY(waitUntil([&] { return cloud->isVisible() && cloud->bubbles().size() >= 3; }));
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(cloud);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), int(cloud->bubbles().size()));
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* item = list->child(i);
            QVERIFY(item);
            QCOMPARE(item->role(), QAccessible::CheckBox);
            QCOMPARE(item->text(QAccessible::Name), cloud->bubbles()[i].name);
            QVERIFY(!item->state().checked);
            // Index and parent lead back to where the item came from, so a reader can move from a
            // bubble to the list and on to its neighbours.
            QCOMPARE(list->indexOfChild(item), i);
            QCOMPARE(item->parent(), list);
        }
        // The bubble in the middle is on show, with its box on the screen.
        QAccessibleInterface* first = list->child(0);
        QVERIFY(!first->state().invisible && !first->state().offscreen);
        QVERIFY(QRect(cloud->mapToGlobal(QPoint(0, 0)), cloud->size()).intersects(first->rect()));

        cloud->setFocus(Qt::TabFocusReason);
        // One step from bubble 0 to bubble 1, whose name is expected from the focused item.
        QTest::keyClick(cloud, Qt::Key_Right);
        QAccessibleInterface* focused = list->focusChild();
        QVERIFY(focused);
        // The name is kept and not the index, because choosing a bubble can move it to another
        // place in the cloud. From here on items are looked up by name.
        const QString name = cloud->bubbles()[1].name;
        QCOMPARE(focused->text(QAccessible::Name), name);
        QVERIFY(focused->state().focused);
        QTest::keyClick(cloud, Qt::Key_Return);
        QCOMPARE(s->selectedIds(Kind::artists).size(), 1);
        auto itemNamed = [&](const QString& n) -> QAccessibleInterface* {
            for (int i = 0; i < list->childCount(); ++i)
                if (list->child(i)->text(QAccessible::Name) == n) return list->child(i);
            return nullptr;
        };
        QVERIFY(itemNamed(name));
        QVERIFY(itemNamed(name)->state().checked);
        // The reader's toggle lets it go again.
        QAccessibleActionInterface* action = itemNamed(name)->actionInterface();
        QVERIFY(action);
        QVERIFY(action->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        // Goes through the accessibility interface without key or mouse, and must change the
        // screen's own selection and not just the state that is read out.
        action->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(s->selectedIds(Kind::artists).size(), 0);
        QVERIFY(!itemNamed(name)->state().checked);
    }

    // The colour step's tiles read their colour's name, and the chosen one
    // says so.
    void theColourTilesReadTheirColour() {
        Host host;
        Recorder rec;
        auto* s = shownScreen(host, rec);
        QVERIFY(s);
        const QList<QAbstractButton*> tiles = s->colourTiles();
        QCOMPARE(tiles.size(), 30);
        QCOMPARE(tiles[0]->accessibleName(), QStringLiteral("Azul"));
        // click() needs the tile to be enabled but not to be on show, so the test does not have to
        // walk to the colour step first.
        tiles[10]->click();
        QCOMPARE(tiles[10]->accessibleName(), QStringLiteral("Verde, elegido"));
        QVERIFY(QAccessible::queryAccessibleInterface(tiles[10])->state().checked);
        tiles[0]->click();
        QCOMPARE(tiles[0]->accessibleName(), QStringLiteral("Azul, elegido"));
        // Only one colour is chosen at a time: picking the first tile removes the addition from
        // the name of the one chosen before.
        QCOMPARE(tiles[10]->accessibleName(), QStringLiteral("Verde"));
    }

    void everyControlHasAName() {
        Host host;
        Recorder rec;
        auto* s = makeScreen(host, rec);
        QVERIFY(loaded(s));
        // Ten of each let nextStep() through both validations, so that the loop reaches all six
        // steps.
        choose(s, Kind::artists, 10);
        choose(s, Kind::genres, 10);
        for (int step = 0; step < 6; ++step) {
            QCoreApplication::processEvents();
            for (QWidget* w : s->findChildren<QWidget*>()) {
                // The widgets of all steps are children of the screen, so only the visible ones
                // are checked; each round covers the step that is open.
                if (!w->isVisible()) continue;
                if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                    qobject_cast<OnboardingBubbleCloud*>(w)) {
                    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
                    // Trimmed first, so a name made only of spaces fails too. The message gives
                    // the step and the widget's class, as a nameless control cannot be told apart
                    // otherwise.
                    QVERIFY2(a && !a->text(QAccessible::Name).trimmed().isEmpty(),
                             qPrintable(QStringLiteral("step %1: %2").arg(step).arg(w->metaObject()->className())));
                }
            }
            s->nextStep();
        }
    }

    // The whole onboarding in the running app: a real sign-in of the
    // stand-in's user whose profile is incomplete, the six steps with the
    // keyboard and the mouse, then the signed-in shell.
    void walkThroughInTheRunningApp() {
        // init() has signed the user in through the service. Without this the app could start past
        // the login form that the test has to go through.
        await(SecureStore::instance().remove(QStringLiteral("token")));
        WindowLayoutModeController::resetForTests();
        auto* window = new QWidget;
        window->resize(1280, 900);
        window->show();
        QCOMPARE(app::start({}, window), 0);
        LoginScreen* login = nullptr;
        // The login page may be created only after the start, so each attempt searches again and
        // keeps what it found; the onboarding is awaited in the same way.
        QVERIFY(waitUntil([&] { return (login = window->findChild<LoginScreen*>()) && login->isVisible(); }, 10000));
        login->userField(LoginScreen::SignIn)->setText(QStringLiteral("lucia"));
        login->passwordField(LoginScreen::SignIn)->setText(QStringLiteral("lucia2024"));
        QTest::mouseClick(login->actionButton(LoginScreen::SignIn), Qt::LeftButton);
        MusicOnboardingScreen* s = nullptr;
        QVERIFY(waitUntil([&] { return (s = window->findChild<MusicOnboardingScreen*>()) && s->isVisible(); }, 30000));
        QVERIFY(loaded(s));
        // Taken from the registry the running app attached, not from a Host, so the checks after
        // the save see the app's own state. The shared pointers also keep both objects usable once
        // the screen is gone.
        auto colours = ServiceRegistry::of(s).get<AppColorNotifier>();
        auto settings = ServiceRegistry::of(s).get<SettingsNotifier>();
        QVERIFY(colours && settings);
        QColor accentAtComplete;
        // The screen is deleted or hidden after the save, and this pointer turns null in the first
        // case, where the plain one would dangle.
        QPointer<MusicOnboardingScreen> guard(s);
        // Welcome: Enter on the main button.
        s->nextButton()->setFocus();
        QTest::keyClick(s->nextButton(), Qt::Key_Return);
        QCOMPARE(s->step(), 1);
        // Artists and genres: ten taps each on the clouds.
        for (Kind kind : {Kind::artists, Kind::genres}) {
            OnboardingBubbleCloud* cloud = s->cloud(kind);
            QVERIFY(waitUntil([&] { return cloud->isVisible() && !cloud->bubbles().isEmpty(); }));
            QSignalSpy centred(cloud, &OnboardingBubbleCloud::centred);
            // Gives the opening movement up to half a second to settle. The result is not checked,
            // because the signal may have come before the spy existed.
            centred.wait(500);
            cloud->setAnimationsEnabled(false);
            QList<qint64> expected;
            while (s->selectedIds(kind).size() < 10) {
                // The first unchosen bubble: chosen ones gather first.
                const int index = int(s->selectedIds(kind).size());
                cloud->centreNow();
                // Read before the click, since the order in the cloud changes with each choice.
                // The comparison after it also shows that ids are kept in the order they were
                // tapped.
                expected << cloud->bubbles()[index].id;
                QTest::mouseClick(cloud, Qt::LeftButton, {}, cloud->bubbleCentreInWidget(index).toPoint());
                QCOMPARE(s->selectedIds(kind), expected);
            }
            QTest::mouseClick(s->nextButton(), Qt::LeftButton);
        }
        QCOMPARE(s->step(), 3);
        // Copied now, as the screen will be gone when the saved body is compared with them.
        const QList<qint64> artists = s->selectedIds(Kind::artists), genres = s->selectedIds(Kind::genres);
        // The import is optional.
        QTest::mouseClick(s->nextButton(), Qt::LeftButton);
        QCOMPARE(s->step(), 4);
        // A colour, chosen with the keyboard.
        QAbstractButton* tile = s->colourTiles()[6];
        tile->setFocus();
        QTest::keyClick(tile, Qt::Key_Return);
        const QColor chosen = QColor::fromRgba(0xFFF44336);
        QCOMPARE(s->uiColor()->rgba(), chosen.rgba());
        QTest::mouseClick(s->nextButton(), Qt::LeftButton);
        QCOMPARE(s->step(), 5);
        // Visible, and the saving quality.
        QTest::mouseClick(s->visibilitySwitch(), Qt::LeftButton, {}, QPoint(10, s->visibilitySwitch()->height() / 2));
        QVERIFY(s->remoteReceiverEnabled());
        QCOMPARE(countMethod(kProfilePath, "POST"), 0);  // nothing stored before the end
        s->qualityBox()->setFocus();
        // End jumps to the last entry of the drop-down, the lowest quality. The choice stays in
        // the screen for now: the check of the settings below must still find another value.
        QTest::keyClick(s->qualityBox(), Qt::Key_End);
        QCOMPARE(s->downloadQuality(), AudioQualityPreference::low);
        QCOMPARE(s->qualityBox()->currentText(), QStringLiteral("Ahorro / 160 kbps"));
        QVERIFY(settings->downloadQualityPreference != AudioQualityPreference::low);
        QSignalSpy finished(s, &MusicOnboardingScreen::saveFinished);
        // The accent is read at the moment the save reports its end, so it must already be applied
        // by then and not only once the shell has taken over.
        connect(s, &MusicOnboardingScreen::saveFinished, this, [&](bool) { accentAtComplete = colours->color(); });
        QTest::mouseClick(s->nextButton(), Qt::LeftButton);
        // The gate replaces the onboarding by the signed-in shell.
        QVERIFY(waitUntil([&] { return !guard || !guard->isVisible(); }, 15000));
        QVERIFY(waitUntil([&] {
            for (ScreenManager* m : window->findChildren<ScreenManager*>())
                if (m->isVisible()) return true;
            return false;
        }, 30000));
        const Json body = lastBody(kProfilePath);
        QCOMPARE(QString::fromStdString(body["userId"].get<std::string>()), kLucia);
        QCOMPARE(intList(body["artistasIds"]), artists);
        QCOMPARE(intList(body["generosIds"]), genres);
        // The comparison covers the whole object, so the body holds these two members and nothing
        // else. The quality is not sent; it is found in the local preferences further down. The
        // colour, 0xFFF44336, travels as the positive number 4294198070.
        QCOMPARE(json::dump(body["pesos"]),
                 json::dump(Json{{"uiColor", qint64(quint32(chosen.rgba()))}, {"remoteReceiverEnabled", true}}));
        QCOMPARE(accentAtComplete.rgba(), chosen.rgba());
        // Choosing a colour also ends the automatic accent.
        QVERIFY(!colours->automatic());
        QVERIFY(settings->remoteReceiverEnabled);
        QCOMPARE(settings->downloadQualityPreference, AudioQualityPreference::low);
        QCOMPARE(PreferencesStore::instance().getString(SettingsNotifier::kDownloadQualityPreference),
                 std::optional<QString>(QStringLiteral("low")));
        QCOMPARE(PreferencesStore::instance().getBool(QStringLiteral("remoteReceiverEnabled")), std::optional<bool>(true));
        // The settings' "welcome again" opens it over the shell and closes it
        // after the save.
        Route* route = MusicOnboardingScreen::openOver(window->findChild<ScreenManager*>(), kLucia, QStringLiteral("Lucía"));
        QVERIFY(route);
        // The route may be deleted once it completes, so the wait below accepts a null pointer as
        // well as a completed route.
        QPointer<Route> r(route);
        auto* again = qobject_cast<MusicOnboardingScreen*>(route->content());
        QVERIFY(again);
        QVERIFY(loaded(again));
        // The ids come back from the server in the order in which they were chosen and saved.
        QCOMPARE(again->selectedIds(Kind::artists), artists);  // the stored profile
        for (int i = 0; i < 5; ++i) again->nextStep();
        QCOMPARE(again->step(), 5);
        // Not awaited, because a successful save closes the route that holds this screen; the test
        // watches the route instead.
        detach(again->save());
        QVERIFY(waitUntil([&] { return !r || r->isCompleted(); }, 15000));
        // Opened again, it can be left by its visible "Volver" as well as by
        // Escape; the window's title bar stays above it.
        Route* third = MusicOnboardingScreen::openOver(window->findChild<ScreenManager*>(), kLucia, QStringLiteral("Lucía"));
        QVERIFY(third);
        QPointer<Route> t(third);
        auto* page = qobject_cast<MusicOnboardingScreen*>(third->content());
        QVERIFY(page && page->leaveButton());
        QVERIFY(waitUntil([&] { return page->leaveButton()->isVisible(); }));
        QCOMPARE(QAccessible::queryAccessibleInterface(page->leaveButton())->text(QAccessible::Name), QStringLiteral("Volver"));
        QTest::mouseClick(page->leaveButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !t || t->isCompleted(); }, 15000));
        // The window has no parent, so the test deletes it, and with it the login, the shell and
        // the routes opened over it.
        delete window;
    }
};

// Supplies main() with the application object that widgets need, and runs the slots in the order
// of their declaration.
QTEST_MAIN(TestMusicOnboardingScreen)
#include "tst_music_onboarding_screen.moc"
