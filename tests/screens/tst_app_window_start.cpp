// The main window as the host hands it over: hidden, framed, at the host's
// first place and size. The app gives it its final form before it is first
// shown, and the later window set-up of the bootstrap changes nothing the
// user would see jump.
#include "auth/auth_wrapper.h"
#include "platform/http.h"
#include "core/desktop_window_setup.h"
#include "main.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "screens/tessu_music_app.h"
#include "support/test_env.h"
#include "widgets/custom_title_bar.h"
#include "widgets/profile_parts.h"

#include <QFontDatabase>
#include <algorithm>

#include <QLabel>
#include <QScreen>
#include <QtTest>

namespace {
// Records what the window looked like at every show.
struct ShowRecorder : QObject {
    struct Shown {
        bool frameless;
        QRect geometry;
    };
    QList<Shown> shows;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* w = static_cast<QWidget*>(watched);
            shows.append({w->windowFlags().testFlag(Qt::FramelessWindowHint), w->geometry()});
        }
        return false;
    }
};
}  // namespace

class TestAppWindowStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // No case here is about the server's time limits: a machine busy on
        // every core must not turn a slow answer into a failed load.
        Http::setTimeScaleForTests(4.0);
        TestEnv::resetAll();
        await(SecureStore::instance().remove(QStringLiteral("token")));
    }

    void shownOnceFramelessAtItsRestoredBoundsAndHoldsTheTitleBar() {
        auto& prefs = PreferencesStore::instance();
        // A size saved on a larger display, larger than this screen.
        prefs.setDouble(QStringLiteral("desktop_window_width"), 4000);
        prefs.setDouble(QStringLiteral("desktop_window_height"), 3000);

        QWidget window;  // the host's window: created hidden at (10, 10)
        window.setObjectName(QStringLiteral("VexaHostWindow"));
        window.setWindowTitle(QStringLiteral("otro nombre"));
        window.setGeometry(QRect(QPoint(10, 10), QSize(1280, 720)));
        ShowRecorder recorder;
        window.installEventFilter(&recorder);
        QCOMPARE(app::start({}, &window), 0);
        // Only the interface's own fonts are registered before the first
        // frame; the profile names' display fonts come when one is drawn.
        auto registeredLike = [](const QString& family) {
            const QStringList families = QFontDatabase::families();
            return std::any_of(families.begin(), families.end(), [&](const QString& f) { return f.startsWith(family); });
        };
        QVERIFY(registeredLike(QStringLiteral("Inter")));
        QVERIFY(!registeredLike(QStringLiteral("Orbitron")));
        QVERIFY(profile_parts::nameFont(QStringLiteral("techno")).families().value(0).startsWith(QStringLiteral("Orbitron")));
        QVERIFY(registeredLike(QStringLiteral("Orbitron")));
        // The host shows the window once the first frame is drawn.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* root = window.findChild<TessuMusicAppWrapper*>();
        QVERIFY(root);
        QVERIFY(waitUntil([&] {
            auto* frame = root->app()->mainFrame();
            return frame && frame->authWrapper()->view() == AuthWrapper::View::Login;
        }));
        // The bootstrap's window set-up has run (its bounds listener saves).
        QVERIFY(waitUntil([&] { return window.minimumSize() == desktopWindowMinimumSize(); }));
        QTest::qWait(0);

        const QRect area = window.screen()->availableGeometry();
        QVERIFY(!recorder.shows.isEmpty());
        const auto first = recorder.shows.first();
        QVERIFY2(first.frameless, "the first show was framed");
        QVERIFY2(area.contains(first.geometry), "the first show lay outside the screen");
        QCOMPARE(first.geometry.size(), QSize(4000, 3000).boundedTo(area.size()));
        QCOMPARE(recorder.shows.size(), 1);
        QCOMPARE(window.geometry(), first.geometry);
        QVERIFY(area.contains(window.geometry()));

        // The OS title and the title bar name the product the same way.
        auto* frame = root->app()->mainFrame();
        auto* title = frame->titleBar()->findChild<QLabel*>(QStringLiteral("titleBarTitle"));
        QVERIFY(title);
        QCOMPARE(window.windowTitle(), QStringLiteral("Vexa Rodiz"));
        QCOMPARE(title->text(), window.windowTitle());

        // At the smallest size the whole title bar stays: full height, every
        // button at full width inside it.
        window.resize(window.minimumSize());
        QVERIFY(waitUntil([&] { return window.size() == window.minimumSize(); }));
        QApplication::processEvents();
        CustomTitleBar* bar = frame->titleBar();
        QCOMPARE(bar->height(), CustomTitleBar::kHeight);
        QCOMPARE(bar->width(), window.width());
        for (AppDisplayMode mode : {AppDisplayMode::pc, AppDisplayMode::mobile, AppDisplayMode::economy}) {
            TitleBarButton* b = bar->modeButton(mode);
            QCOMPARE(b->size(), QSize(CustomTitleBar::kModeButtonWidth, CustomTitleBar::kHeight));
            QVERIFY(bar->rect().contains(b->geometry()));
        }
        for (TitleBarButton* b : {bar->minimizeButton(), bar->maximizeButton(), bar->closeButton()}) {
            QCOMPARE(b->size(), QSize(CustomTitleBar::kWindowButtonWidth, CustomTitleBar::kHeight));
            QVERIFY(bar->rect().contains(b->geometry()));
        }
        QVERIFY(bar->dragArea()->width() > 0);
    }
};

QTEST_MAIN(TestAppWindowStart)
#include "tst_app_window_start.moc"
