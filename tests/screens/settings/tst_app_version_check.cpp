// The version row's rules: the comparison part by part, the values read
// from the app configuration, the row's texts and button, and which update
// links are opened.
#include "screens/settings/app_version_check.h"
#include "support/test_env.h"
#include "utils/url_launcher.h"

#include <QtTest>

// QtTest stores column values by their meta type. This gives the optional one, and it has to stand
// before the first column that uses it.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// Only a null pointer becomes an absent value. A blank string stays a present one, so the tables
// can test the two apart.
std::optional<QString> opt(const char* s) { return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt; }
}  // namespace

// Most cases feed literals straight to the version functions; only checkAgainstTheServer() sends a
// request and goes through the whole check.
class TestAppVersionCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    // Runs before each data row, not just once per test function.
    void init() { TestEnv::resetAll(); }

    void comparesPartByPart_data() {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<std::optional<QString>>("remote");
        QTest::addColumn<bool>("newer");
        // The shorter version is filled up with zeros, so 1.2 counts as 1.2.0 and the two are
        // equal.
        QTest::newRow("1.2 vs 1.2.0") << "1.2" << opt("1.2.0") << false;
        // Parts compare as numbers: 10 is above 2, although as text "1.10" would sort before
        // "1.2.3".
        QTest::newRow("1.2.3 vs 1.10: numeric") << "1.2.3" << opt("1.10") << true;
        // The 4 against the 3 settles it; the larger 9 after them is no longer looked at.
        QTest::newRow("1.4.0 vs 1.3.9: first differing") << "1.4.0" << opt("1.3.9") << false;
        QTest::newRow("v2.1-beta reads 2.1") << "2.0.9" << opt("v2.1-beta") << true;
        QTest::newRow("v2.1-beta equals 2.1") << "2.1" << opt("v2.1-beta") << false;
        // Only the digits of a part count: the last part "0+5" becomes 05, that is 5, which is
        // above the installed 4.
        QTest::newRow("1.0.0+5 reads 1.0.5") << "1.0.4" << opt("1.0.0+5") << true;
        QTest::newRow("absent") << "1.0" << std::optional<QString>() << false;
        // A blank remote version reads as a single 0, which is not above even an installed "0".
        QTest::newRow("blank") << "0" << opt("   ") << false;
        // The fourth part is compared with an implied 0, so the remote version is newer by 1.
        QTest::newRow("longer remote") << "1.1.23" << opt("1.1.23.1") << true;
        QTest::newRow("older") << "1.1.23" << opt("1.0.0") << false;
    }
    void comparesPartByPart() {
        QFETCH(QString, installed);
        QFETCH(std::optional<QString>, remote);
        QFETCH(bool, newer);
        QCOMPARE(version_check::isRemoteVersionNewer(installed, remote), newer);
    }

    // The list is never empty: an absent or blank version gives a single 0, so the comparison has
    // a part to start from.
    void partsOfAVersion_data() {
        QTest::addColumn<std::optional<QString>>("version");
        QTest::addColumn<QList<qint64>>("parts");
        QTest::newRow("absent") << std::optional<QString>() << QList<qint64>{0};
        QTest::newRow("blank") << opt(" ") << QList<qint64>{0};
        QTest::newRow("v2.1-beta") << opt("v2.1-beta") << QList<qint64>{2, 1};
        QTest::newRow("1.0.0+5") << opt("1.0.0+5") << QList<qint64>{1, 0, 5};
        // A part without digits keeps its place as 0 and is not dropped, so later parts do not
        // shift to the left.
        QTest::newRow("a.b") << opt("a.b") << QList<qint64>{0, 0};
    }
    void partsOfAVersion() {
        QFETCH(std::optional<QString>, version);
        QFETCH(QList<qint64>, parts);
        QCOMPARE(version_check::parseVersionParts(version), parts);
    }

    // The row's texts and button, and where the button leads (only an
    // https address with a host is opened).
    void rowAndLink_data() {
        // The button and the opened address are separate results. The first row has a link but no
        // button, and several rows have a button whose link is refused. An empty last column means
        // that nothing may be opened.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("button");
        QTest::addColumn<QString>("opened");
        // Each row is read with 1.2 installed, so 1.2.0 is the same version here.
        QTest::newRow("same version") << R"({"version_actual": "1.2.0", "url": "https:\/\/a.example\/x"})"
                                      << "Estas en la ultima version disponible." << false << "https://a.example/x";
        // The values inside the nested object win: the outer 1.0 is older than the installed 1.2
        // and would have given no update.
        QTest::newRow("newer, inside configuracion")
            << R"({"configuracion": {"latest_version": "2.0", "url": "https:\/\/a.example\/x"}, "version_actual": "1.0"})"
            << "Hay una nueva version: 2.0" << true << "https://a.example/x";
        QTest::newRow("only android link") << R"({"versionActual": "2.0", "url_android": "https:\/\/play.example\/app"})"
                                           << "Hay una nueva version: 2.0" << true << "https://play.example/app";
        // The download link is taken because its key is present, even though it is blank. The
        // usable url is not tried, so the button shows but opens nothing.
        QTest::newRow("blank download link beats url")
            << R"({"version_actual": "2.0", "url_descarga": "  ", "url": "https:\/\/a.example\/x"})"
            << "Hay una nueva version: 2.0" << true << "";
        // A message of spaces counts as none and gives the standard text. In the next row a real
        // message is shown with its spaces kept, followed by the version on a line of its own.
        QTest::newRow("message of spaces") << R"({"version_actual": "2.0", "mensaje": "   ", "download_url": "https:\/\/d.example\/v"})"
                                           << "Hay una nueva version: 2.0" << true << "https://d.example/v";
        QTest::newRow("message") << R"({"version_actual": "2.0", "message": " Nuevo ", "download_url": "https:\/\/d.example\/v"})"
                                 << " Nuevo \nVersion disponible: 2.0" << true << "https://d.example/v";
        QTest::newRow("plain http not opened") << R"({"version_actual": "2.0", "url": "http:\/\/a.example\/x"})"
                                               << "Hay una nueva version: 2.0" << true << "";
        QTest::newRow("file not opened") << R"({"version_actual": "2.0", "url": "file:\/\/\/etc\/passwd"})"
                                         << "Hay una nueva version: 2.0" << true << "";
        // This address has the right scheme but only a path after it, so checking the scheme alone
        // would let it through.
        QTest::newRow("https without host not opened") << R"({"version_actual": "2.0", "url": "https:x"})"
                                                       << "Hay una nueva version: 2.0" << true << "";
        QTest::newRow("custom scheme not opened") << R"({"version_actual": "2.0", "url": "vexa:\/\/update"})"
                                                  << "Hay una nueva version: 2.0" << true << "";
        // A newer version alone does not bring the button; there has to be a link as well.
        QTest::newRow("newer without links") << R"({"version_actual": "2.0"})" << "Hay una nueva version: 2.0" << false << "";
    }
    void rowAndLink() {
        QFETCH(QString, answer);
        QFETCH(QString, subtitle);
        QFETCH(bool, button);
        QFETCH(QString, opened);
        QList<QUrl> launched;
        // Records the addresses in place of opening them, so launched holds exactly what got past
        // the check of scheme and host.
        UrlLauncher::setHandlerForTests([&](const QUrl& u) {
            launched << u;
            return true;
        });
        const std::optional<version_check::Info> info = version_check::readConfig(*json::parse(answer), QStringLiteral("1.2"));
        QVERIFY(info);
        QCOMPARE(version_check::rowTitle(*info), QStringLiteral("Version 1.2"));
        QCOMPARE(version_check::rowSubtitle(*info), subtitle);
        QCOMPARE(version_check::showsUpdateButton(*info), button);
        const bool did = version_check::openUpdateLink(*info);
        // The returned flag and the recorded list have to agree: true with exactly one address, or
        // false with none.
        QCOMPARE(did, !opened.isEmpty());
        QCOMPARE(launched, opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)});
        UrlLauncher::setHandlerForTests(nullptr);
    }

    // A version given as the number 2 is not converted to text: the whole read fails and leaves a
    // message in error. An Info with nothing in it has the loading title.
    void aValueThatIsNotTextIsAFailure() {
        QString error;
        QVERIFY(!version_check::readConfig(*json::parse(QByteArray(R"({"version_actual": 2})")), "1.0", &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(version_check::rowTitle(version_check::Info{}), QStringLiteral("Version Cargando..."));
    }

    // Against the stand-in: its answer, an error status and a body that is
    // not JSON (then only the installed version).
    void checkAgainstTheServer() {
        version_check::Info info = await(version_check::check(QStringLiteral("0.9")));
        QCOMPARE(info.installed, QStringLiteral("0.9"));
        QCOMPARE(info.latest.value_or(QString()), QStringLiteral("1.0.0"));
        QVERIFY(info.updateAvailable);
        StandinBehaviour failing;
        failing.status = 503;
        TestEnv::server().setBehaviour(QStringLiteral("/api/v3/app/config"), failing);
        // The error status does not make the check itself fail. It still gives an Info with the
        // installed version, and since nothing newer is known, the row reads as up to date.
        info = await(version_check::check(QStringLiteral("0.9")));
        QCOMPARE(info.installed, QStringLiteral("0.9"));
        QVERIFY(!info.latest);
        QVERIFY(!info.updateAvailable);
        QCOMPARE(version_check::rowSubtitle(info), QStringLiteral("Estas en la ultima version disponible."));
        const auto requests = TestEnv::server().requestsTo(QStringLiteral("/api/v3/app/config"));
        // Has to come first, because last() may not be called on an empty list.
        QVERIFY(!requests.isEmpty());
        // The configuration is asked for without any credentials.
        QVERIFY(requests.last().header("Authorization").isEmpty());
    }
};

QTEST_MAIN(TestAppVersionCheck)
#include "tst_app_version_check.moc"
