// The window's first screen with content does not wait for the media
// framework: GStreamer is set up on the app's pool only once that screen
// has painted, and the audio engine is made after it.
#include "auth/auth_wrapper.h"
#include "auth/login_screen.h"
#include "core/media_startup.h"
#include "main.h"
#include "platform/http.h"
#include "platform/secure_store.h"
#include "support/test_env.h"
#include "widgets/audio_selector.h"

#include <gst/gst.h>

#include <QPointer>
#include <QtTest>

namespace {
// What stood set up when the watched view first painted.
struct FirstPaint : QObject {
    bool painted = false;
    bool gstreamerReady = false;
    bool engineMade = false;
    bool setUpBegun = false;
    QPointer<QWidget> login;
    // Watching the whole application from before the start: a filter put
    // on the card once it is found could come after its first paint (the
    // session may be read at once), and see a later one.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted && qobject_cast<LoginScreen*>(object)) {
            login = static_cast<QWidget*>(object);
            painted = true;
            gstreamerReady = gst_is_initialized();
            engineMade = audioServiceMade();
            setUpBegun = media_startup::begun();
        }
        return false;
    }
};
}  // namespace

class TestMediaStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        Http::setTimeScaleForTests(4.0);
        TestEnv::resetAll();
        await(SecureStore::instance().remove(QStringLiteral("token")));
        // The session is read from the keyring, as at a real start: the
        // first frame is the loading view, the card comes after.
        SecureStore::instance().forgetCachedForTests();
    }

    // A fresh start (no session): the sign-in card paints before anything
    // of GStreamer is set up; the set-up begins after it and the engine is
    // made once it is done. (Before: the settings' load made the engine
    // right after the splash, and the card waited for the plug-in scan.)
    void theSignInCardPaintsBeforeTheMediaFrameworkIsSetUp() {
        QVERIFY2(!gst_is_initialized(), "nothing in this program sets GStreamer up before the window");
        QWidget window;
        window.setObjectName(QStringLiteral("VexaHostWindow"));
        window.resize(1280, 720);
        FirstPaint seen;
        qApp->installEventFilter(&seen);
        QCOMPARE(app::start({}, &window), 0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(waitUntil([&] { return seen.painted; }, 20000));
        qApp->removeEventFilter(&seen);
        QVERIFY(seen.login);
        QVERIFY2(!seen.gstreamerReady, "GStreamer was set up before the sign-in card painted");
        QVERIFY2(!seen.engineMade, "the audio engine was made before the sign-in card painted");
        QVERIFY(!seen.setUpBegun);
        // The card is in use while the set-up runs: a size and a place the
        // user gives the window now are kept by the window set-up that
        // follows it.
        const QSize chosen = window.size() - QSize(37, 23);
        window.resize(chosen);
        QVERIFY(waitUntil([&] { return window.size() == chosen; }));
        const QPoint placed = window.pos() + QPoint(13, 9);
        window.move(placed);
        QVERIFY(waitUntil([&] { return window.pos() == placed; }));
        // Then it is set up, off the UI thread, and the engine is made.
        QVERIFY(waitUntil([] { return media_startup::done(); }, 60000));
        QVERIFY(gst_is_initialized());
        QVERIFY(waitUntil([] { return audioServiceMade(); }, 20000));
        QTest::qWait(1500);  // the bootstrap's window set-up has run by now
        QCOMPARE(window.size(), chosen);
        QCOMPARE(window.pos(), placed);
    }
};

QTEST_MAIN(TestMediaStartup)
#include "tst_media_startup.moc"
