#include "core/app_lifecycle.h"
#include "platform/http.h"
#include "services/network_health_service.h"
#include "services/window_layout_mode_controller.h"
#include "support/log_capture.h"
#include "support/overlay_host.h"
#include "support/screenshots.h"
#include "utils/url_launcher.h"
#include "widgets/app_update_banner.h"
#include "widgets/line_limited_label.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {
const QString kConfig = QStringLiteral("/api/v3/app/config");

void answerConfig(const Json& body) {
    StandinBehaviour b;
    b.status = 200;
    b.body = QByteArray::fromStdString(body.dump());
    TestEnv::server().setBehaviour(kConfig, b);
}

// A banner for `running`, after its first check has been answered.
std::unique_ptr<AppUpdateBanner> checkedBanner(const QString& running) {
    // Taken before the banner exists, because earlier checks in the same test may already be in
    // the count and only a rise above it shows that this banner has asked.
    const int before = TestEnv::server().countRequests(kConfig);
    auto banner = std::make_unique<AppUpdateBanner>(nullptr, running);
    waitUntil([&] { return TestEnv::server().countRequests(kConfig) > before; });
    // A request that has been seen is not yet an answer that has been read; awaiting a check lets
    // the caller read the banner's values straight away.
    await(banner->_check());
    return banner;
}
}  // namespace

class TestAppUpdateBanner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One hour, far longer than the tests run, so the second check cannot add requests or change
    // values unless a test shortens the delay.
    void initTestCase() { AppUpdateBanner::setSecondCheckDelayForTests(60 * 60 * 1000); }
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        WindowLayoutModeController::resetForTests();
        // Undoes the 0.01 scale of the timeout row, which would otherwise cut short the requests
        // of later tests.
        Http::setTimeScaleForTests(1.0);
    }
    // The handler set by the link test refers to a local list of that test, so it is removed after
    // each test function or row, even one that ended early.
    void cleanup() { UrlLauncher::setHandlerForTests({}); }

    void versionTable_data() {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("newer");
        QTest::newRow("equal") << "1.1.23" << "1.1.23" << false;
        QTest::newRow("patch newer") << "1.1.23" << "1.1.24" << true;
        // Decided at the second part, 2 against 1, so the missing third part plays no role.
        QTest::newRow("minor newer, shorter") << "1.1.23" << "1.2" << true;
        QTest::newRow("longer") << "1.1.23" << "1.1.23.1" << true;
        // As text "3" sorts after "23"; as numbers 3 is below 23, so this is not newer.
        QTest::newRow("numeric, not text") << "1.1.23" << "1.1.3" << false;
        QTest::newRow("older major") << "1.1.23" << "0.9.99" << false;
        QTest::newRow("trailing zero") << "1.1.23" << "1.1.23.0" << false;
        QTest::newRow("running longer") << "1.1.23.4" << "1.1.23" << false;
        QTest::newRow("letter prefix") << "1.1.23" << "v1.2.0" << true;
        QTest::newRow("leading zeros") << "1.1.23" << "01.01.024" << true;
        // What follows the plus sign is left out of the comparison on either side, so a rebuild of
        // the same version raises no notice.
        QTest::newRow("build number of same version") << "1.1.23" << "1.1.23+5" << false;
        QTest::newRow("build number of newer version") << "1.1.23" << "1.1.24+1" << true;
        QTest::newRow("running build number") << "1.1.23+3" << "1.1.23" << false;
        // Text that gives no version counts as not newer, so a bad answer stays silent.
        QTest::newRow("garbage") << "1.1.23" << "pronto" << false;
        QTest::newRow("empty") << "1.1.23" << "" << false;
        QTest::newRow("blank") << "1.1.23" << "   " << false;
        QTest::newRow("empty parts") << "1.1.23" << "1..2" << false;
        // The first part does not fit in 64 bits and must still compare as larger than 1.
        QTest::newRow("huge number") << "1.1.23" << "99999999999999999999999999.0" << true;
    }
    void versionTable() {
        QFETCH(QString, running);
        QFETCH(QString, server);
        QFETCH(bool, newer);
        QCOMPARE(AppUpdateBanner::_isNewer(running, server), newer);
        answerConfig(Json{{"version_actual", server.toStdString()}, {"url_descarga", "https://vexa.example/app"}});
        auto banner = checkedBanner(running);
        QCOMPARE(banner->noticeShown(), newer);
        // latestVersion() stays empty for an equal or older version: it tells that something newer
        // was found, not what the server sent.
        QCOMPARE(banner->latestVersion().has_value(), newer);
    }

    void aVersionNumberOfAnyJsonType() {
        answerConfig(Json{{"latest_version", 2}});
        auto banner = checkedBanner(QStringLiteral("1.1.23"));
        QVERIFY(banner->noticeShown());
        QCOMPARE(*banner->latestVersion(), QStringLiteral("2"));
    }

    void nestedConfigurationWithMessageAndNoAddress() {
        // The outer 1.0.0 is older than the running version, so the notice can only come from the
        // nested 1.3.0. The note also loses its surrounding spaces before it goes into the
        // sentence.
        answerConfig(Json{{"version_actual", "1.0.0"},
                          {"configuracion", {{"versionActual", "1.3.0"}, {"novedades", "  Letras sincronizadas.  "}}}});
        auto banner = checkedBanner(QStringLiteral("1.1.23"));
        QVERIFY(banner->noticeShown());
        QCOMPARE(banner->textLabel()->text(),
                 QStringLiteral("Vexa Rodiz 1.3.0 ya está disponible. Letras sincronizadas. Puedes actualizar desde Ajustes."));
        // isHidden() reads the button's own state, whereas isVisible() would also require its
        // parents to be on screen.
        QVERIFY(banner->updateButton()->isHidden());
        QVERIFY(!banner->downloadUrl());
    }

    void keysInOrderOfPreference() {
        // The name of the key decides, not the value: latest_version wins with 1.4 although
        // version_actual offers 1.5. In the same way url_descarga goes before url and mensaje
        // before message.
        answerConfig(Json{{"url", "https://b.example/"},
                          {"version_actual", "1.5"},
                          {"latest_version", "1.4"},
                          {"url_descarga", "https://a.example/"},
                          {"message", "segundo"},
                          {"mensaje", "primero"}});
        auto banner = checkedBanner(QStringLiteral("1.1.23"));
        QCOMPARE(*banner->latestVersion(), QStringLiteral("1.4"));
        QCOMPARE(*banner->downloadUrl(), QStringLiteral("https://a.example/"));
        QCOMPARE(*banner->message(), QStringLiteral("primero"));
        QVERIFY(!banner->updateButton()->isHidden());
        QCOMPARE(banner->closeButton()->toolTip(), QStringLiteral("Cerrar aviso"));
    }

    void aNullTextIsAbsent_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("button");
        // A null acts like a missing key: no note in the sentence and no button.
        QTest::newRow("null message and link")
            << QByteArray(R"({"version_actual":"1.5","mensaje":null,"url_descarga":null})")
            << "Vexa Rodiz 1.5 ya está disponible. Puedes actualizar desde Ajustes." << false;
        // A null in the preferred key must not end the search, so "message" and "url" are read
        // next. "Nuevo" gets a full stop, and the address brings the button.
        QTest::newRow("null first key, the next one read")
            << QByteArray(R"({"version_actual":"1.5","mensaje":null,"message":"Nuevo","url_descarga":null,"url":"https:\/\/a.example\/"})")
            << "Vexa Rodiz 1.5 ya está disponible. Nuevo. Puedes actualizar desde Ajustes." << true;
        QTest::newRow("a note without a stop ends its sentence")
            << QByteArray(R"({"version_actual":"1.5","mensaje":"Nueva versión disponible"})")
            << "Vexa Rodiz 1.5 ya está disponible. Nueva versión disponible. Puedes actualizar desde Ajustes." << false;
        // The exclamation mark already ends the sentence, so no full stop is added after it.
        QTest::newRow("a note with its own stop")
            << QByteArray(R"({"version_actual":"1.5","mensaje":"¡Más rápida!"})")
            << "Vexa Rodiz 1.5 ya está disponible. ¡Más rápida! Puedes actualizar desde Ajustes." << false;
        QTest::newRow("null latest version, the next key")
            << QByteArray(R"({"latest_version":null,"version_actual":"1.6"})")
            << "Vexa Rodiz 1.6 ya está disponible. Puedes actualizar desde Ajustes." << false;
    }
    void aNullTextIsAbsent() {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(bool, button);
        answerConfig(*json::parse(body));
        auto banner = checkedBanner(QStringLiteral("1.1.23"));
        QVERIFY(banner->noticeShown());
        QCOMPARE(banner->textLabel()->text(), text);
        QCOMPARE(!banner->updateButton()->isHidden(), button);
    }

    void failedChecksShowNothing_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("timeout");
        QTest::addColumn<bool>("logged");
        // The body names a newer version, so the notice stays away only if the status is looked at
        // too. A refused request leaves no log line.
        QTest::newRow("500") << 500 << QByteArray(R"({"version_actual":"9.0"})") << false << false;
        QTest::newRow("not json") << 200 << QByteArray("{not json") << false << true;
        // Valid JSON of the wrong shape is ignored without a log line, unlike text that cannot be
        // parsed.
        QTest::newRow("an array") << 200 << QByteArray(R"(["9.0"])") << false << false;
        QTest::newRow("no answer in time") << 200 << QByteArray(R"({"version_actual":"9.0"})") << true << true;
    }
    void failedChecksShowNothing() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, timeout);
        QFETCH(bool, logged);
        StandinBehaviour b;
        b.status = status;
        b.body = body;
        if (timeout) {
            Http::setTimeScaleForTests(0.01);  // 80 ms
            // Far beyond the shortened limit, so the request times out before this answer arrives.
            b.delayMs = 2000;
        }
        TestEnv::server().setBehaviour(kConfig, b);
        // Must be in place before the banner is built, as the check starts with it.
        LogCapture log;
        auto banner = checkedBanner(QStringLiteral("1.1.23"));
        QVERIFY(!banner->noticeShown());
        QVERIFY(!banner->latestVersion());
        QCOMPARE(!log.startingWith(QStringLiteral("No se pudo comprobar la actualizacion: ")).isEmpty(), logged);
    }

    void aFailureKeepsWhatAnEarlierCheckFound() {
        answerConfig(Json{{"version_actual", "1.2.0"}});
        auto banner = checkedBanner(QStringLiteral("1.1.23"));
        QVERIFY(banner->noticeShown());
        // A failed check leaves the earlier result alone, so a short server error does not take a
        // notice away.
        TestEnv::server().setBehaviour(kConfig, {.status = 500});
        await(banner->_check());
        QVERIFY(banner->noticeShown());
        QCOMPARE(*banner->latestVersion(), QStringLiteral("1.2.0"));
    }

    void theSecondCheckRunsOnlyWhileNothingWasFound() {
        AppUpdateBanner::setSecondCheckDelayForTests(50);
        int answered = 0;
        // The first check fails, every later one names a newer version.
        TestEnv::server().on("GET", kConfig, [&](StandinRequest&) {
            // The counter goes up before it is compared, so request 1 gets the error and request 2
            // the newer version.
            return ++answered == 1 ? StandinReply::json(Json{{"error", "caído"}}, 500)
                                   : StandinReply::json(Json{{"version_actual", "1.2.0"}});
        });
        {
            AppUpdateBanner banner(nullptr, QStringLiteral("1.1.23"));
            QVERIFY(waitUntil([&] { return banner.noticeShown(); }));
            // The first check found nothing, so the second one had to ask; two requests in all.
            QCOMPARE(answered, 2);
        }
        // Starting from 1, the next request becomes number 2 and gets the newer version at once. A
        // final value of 2 therefore means a single request in this block.
        answered = 1;
        // The first check answers well after the second check's moment: the
        // second waits for it, and then has nothing to ask.
        TestEnv::server().setBehaviour(kConfig, {.delayMs = 400, .times = 1});
        {
            AppUpdateBanner banner(nullptr, QStringLiteral("1.1.23"));
            QVERIFY(waitUntil([&] { return banner.noticeShown(); }));
            // Past the second check's moment: it found a newer version
            // already, so it asked nothing.
            QVERIFY(waitUntil([&] { return !banner.secondCheckPending(); }));
            // Compared only after the pending check is over; before that, 2 would prove nothing,
            // as another request could still follow.
            QCOMPARE(answered, 2);
        }
        // The route refers to the local counter, so it is taken away before the counter goes out
        // of scope. The long delay is then put back for the tests that follow.
        TestEnv::server().restoreDefaultRoutes();
        AppUpdateBanner::setSecondCheckDelayForTests(60 * 60 * 1000);
    }

    void dismissalHoldsForTheProcess() {
        answerConfig(Json{{"version_actual", "1.2.0"}});
        auto banner = checkedBanner(QStringLiteral("1.1.23"));
        QVERIFY(banner->noticeShown());
        QTest::mouseClick(banner->closeButton(), Qt::LeftButton);
        QVERIFY(banner->dismissed());
        QVERIFY(!banner->noticeShown());
        // A return to the foreground with an even newer version: the values
        // follow, the notice stays closed.
        answerConfig(Json{{"version_actual", "1.3.0"}});
        // Read just before the resume, so the rise by one below shows that returning to the
        // foreground sends a single check.
        const int before = TestEnv::server().countRequests(kConfig);
        AppLifecycle::instance().notifyResumed();
        QVERIFY(waitUntil([&] { return banner->latestVersion() == QStringLiteral("1.3.0"); }));
        QCOMPARE(TestEnv::server().countRequests(kConfig), before + 1);
        QVERIFY(!banner->noticeShown());
    }

    void onlyHttpsAddressesAreOpened_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://descargas.vexa.example/vexa-1.2.0.deb" << true;
        // Schemes are compared without regard to case, and QUrl stores them in lower case, so the
        // launched address still equals the given one.
        QTest::newRow("https upper case") << "HTTPS://descargas.vexa.example/" << true;
        QTest::newRow("http") << "http://descargas.vexa.example/vexa.deb" << false;
        QTest::newRow("file") << "file:///usr/bin/xterm" << false;
        QTest::newRow("custom handler") << "vexamusic://share/abc" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        // The scheme alone is not enough: this address is https but names no host.
        QTest::newRow("https without host") << "https:///etc/passwd" << false;
        QTest::newRow("no scheme") << "descargas.vexa.example" << false;
        QTest::newRow("garbage") << "ht tp://::" << false;
    }
    void onlyHttpsAddressesAreOpened() {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        QList<QUrl> launched;
        // Records the address instead of starting a browser.
        UrlLauncher::setHandlerForTests([&](const QUrl& u) {
            launched << u;
            return true;
        });
        answerConfig(Json{{"version_actual", "1.2.0"}, {"url_descarga", address.toStdString()}});
        auto banner = checkedBanner(QStringLiteral("1.1.23"));
        // The button appears for every address in the table; the choice of what may be opened is
        // made at the click.
        QVERIFY(!banner->updateButton()->isHidden());
        QTest::mouseClick(banner->updateButton(), Qt::LeftButton);
        QCOMPARE(launched.size(), opened ? 1 : 0);
        if (opened) QCOMPARE(launched.first(), QUrl(address));
    }

    void drawnOverThePageInTheTopSlot() {
        answerConfig(Json{{"version_actual", "1.2.0"},
                          {"mensaje", "Nuevo reproductor con letras sincronizadas y mejor modo sin conexión."},
                          {"url_descarga", "https://descargas.vexa.example/"}});
        // Built after the answer is set, since the banner in this host checks without being asked.
        OverlayHost h;
        auto* banner = h.overlay<AppUpdateBanner>();
        QVERIFY(waitUntil([&] { return banner->noticeShown(); }));
        QCOMPARE(banner->y(), 42);
        QVERIFY(banner->box()->width() <= 720);
        // At most three lines, the cut one ending in an ellipsis.
        h.host.resize(430, 932);
        // Line breaks depend on the width, so the new layout has to arrive before the lines are
        // read.
        QVERIFY(waitUntil([&] { return banner->width() == 430; }));
        const QStringList lines = banner->textLabel()->linesFor(banner->textLabel()->width());
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        QVERIFY(h.waitForFirstPage());
        QVERIFY(!Screenshots::saveAtModeSizes(&h.host, QStringLiteral("update_banner")).isEmpty());
        // Brings up the offline state next to the update notice for a second set of pictures; it
        // is turned off again before the stacking check.
        QVERIFY(h.settings->setOfflineOnly(true));
        QVERIFY(h.waitForFirstPage());
        QVERIFY(!Screenshots::saveAtModeSizes(&h.host, QStringLiteral("update_and_offline_banners")).isEmpty());
        QVERIFY(h.settings->setOfflineOnly(false));
        h.host.resize(1280, 720);
        h.navigator()->push(new QWidget(), RouteKind::Dialog);
        // Moves the centre of the box by the banner's position to get the point in the coordinates
        // that childAt() expects.
        const QPoint inBox = banner->box()->geometry().center() + banner->pos();
        QWidget* hit = h.app()->childAt(inBox);
        // childAt() gives the topmost widget at the point, so this holds only if the banner lies
        // above the dialog just pushed.
        QVERIFY(hit == banner || banner->isAncestorOf(hit));
    }
};

QTEST_MAIN(TestAppUpdateBanner)
#include "tst_app_update_banner.moc"
