#include "command_line.h"
#include "host_plugins.h"
#include "host_window_geometry.h"
#include "view_host_window.h"
#include "support/test_env.h"
#include "core/desktop_window_setup.h"
#include "platform/preferences_store.h"
#include "widgets/app_update_banner.h"
#include "widgets/global_offline_banner.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {
// The real client program, off screen, with its folders in `home` and
// `extra` in its environment; its output and errors read together.
void startClient(QProcess& p, const QTemporaryDir& home, const QList<std::pair<QString, QString>>& extra = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("datos")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    for (const auto& [name, value] : extra) env.insert(name, value);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vexa_music")), {});
}

// The client started fresh in `home`, telling the plug-ins it loads, read
// until it reports its first frame (false if it ended before).
bool untilFirstFrame(QProcess& p, const QTemporaryDir& home, QByteArray& output) {
    startClient(p, home, {{QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1")},
                          {QStringLiteral("VEXA_REPORT_FIRST_FRAME"), QStringLiteral("1")}});
    return waitUntil([&] {
        output += p.readAll();
        return output.contains("FIRST_FRAME") || p.state() == QProcess::NotRunning;
    }, 60000) && output.contains("FIRST_FRAME");
}
}  // namespace

class TestHost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wideArguments_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::u16string>("wide");
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("plain") << "plain" << std::u16string(u"--debug") << QByteArray("--debug");
        QTest::newRow("blank inside") << "blank" << std::u16string(u"mi canción") << QByteArray("mi canci\xc3\xb3n");
        QTest::newRow("accents") << "accents" << std::u16string(u"ñandú") << QByteArray("\xc3\xb1\x61nd\xc3\xba");
        QTest::newRow("astral") << "astral" << std::u16string(u"\U0001F3B5") << QByteArray("\xf0\x9f\x8e\xb5");
        QTest::newRow("empty") << "empty" << std::u16string() << QByteArray();
        QTest::newRow("lone high surrogate") << "high" << std::u16string({u'a', char16_t(0xD83C), u'b'}) << QByteArray();
        QTest::newRow("lone low surrogate") << "low" << std::u16string({char16_t(0xDF35)}) << QByteArray();
        QTest::newRow("high at the end") << "end" << std::u16string({u'x', char16_t(0xD83C)}) << QByteArray();
    }
    void wideArguments() {
        QFETCH(std::u16string, wide);
        QFETCH(QByteArray, utf8);
        QCOMPARE(QByteArray::fromStdString(host::wideToUtf8(wide)), utf8);
    }

    void byteArguments_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("ascii") << QByteArray("share") << QByteArray("share");
        QTest::newRow("accented") << QByteArray("\xc3\xb1") << QByteArray("\xc3\xb1");
        QTest::newRow("latin-1 byte") << QByteArray("caf\xe9") << QByteArray();
        QTest::newRow("cut sequence") << QByteArray("\xe2\x82") << QByteArray();
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << QByteArray();
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << QByteArray();
    }
    void byteArguments() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, utf8);
        QCOMPARE(QByteArray::fromStdString(host::bytesToUtf8(bytes.toStdString())), utf8);
    }

    void programNameIsDroppedAndPositionsKept() {
        QByteArray a0("vexa_music"), a1("uno"), a2("dos tres"), a3("caf\xe9"), a4("fin");
        char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data()};
        const auto args = host::readCommandLineArguments(5, argv);
        QCOMPARE(int(args.size()), 4);
        QCOMPARE(args[0], std::string("uno"));
        QCOMPARE(args[1], std::string("dos tres"));
        QCOMPARE(args[2], std::string());
        QCOMPARE(args[3], std::string("fin"));
        QVERIFY(host::readCommandLineArguments(1, argv).empty());
    }

    void folderNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sanitised");
        QTest::newRow("plain") << "Vexa Rodiz" << "Vexa Rodiz";
        QTest::newRow("reserved characters") << "a<b>c:d\"e/f\\g|h?i*j" << "a_b_c_d_e_f_g_h_i_j";
        QTest::newRow("trailing blanks then dots") << "Vexa.. " << "Vexa";
        QTest::newRow("dots then blanks keep the blanks") << "Vexa .." << "Vexa ";
        QTest::newRow("only dots") << "..." << "";
        QTest::newRow("long") << QString(300, QLatin1Char('x')) << QString(255, QLatin1Char('x'));
    }
    void folderNames() {
        QFETCH(QString, name);
        QFETCH(QString, sanitised);
        QCOMPARE(host::sanitizeFolderName(name), sanitised);
    }

    void missingNamesFallBack() {
        auto n = host::dataFolderNames(QString(), QStringLiteral("..  "), QStringLiteral("vexa_music"));
        QVERIFY(n.company.isEmpty());
        QCOMPARE(n.product, QStringLiteral("vexa_music"));
        n = host::dataFolderNames(QStringLiteral("Vexa"), QStringLiteral("Vexa Rodiz"), QStringLiteral("x"));
        QCOMPARE(n.company, QStringLiteral("Vexa"));
        QCOMPARE(n.product, QStringLiteral("Vexa Rodiz"));
    }

    // The host window starts the plug-ins itself, each once and in this
    // order, before it loads the app module (here one that is missing).
    void hostStartsThePluginsInTheirOrder() {
        QVERIFY(host::startedWindowPlugins().isEmpty());
        host::EngineProject project;
        project.appModulePath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("no_such_module"));
        host::ViewHostWindow window(std::move(project));
        QVERIFY(!window.createTopLevelWindow(QStringLiteral("Vexa"), QPoint(10, 10), QSize(640, 480)));
        QCOMPARE(host::startedWindowPlugins(),
                 QStringList({"app_links", "audio_playback", "connectivity", "secure_storage", "permissions",
                              "audio_recording", "screen_info", "share", "url_launcher", "window_manager"}));
    }

    void missingAppModuleExitsWithOne() {
        QTemporaryDir dir;
        const QString host = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vexa_music"));
        QVERIFY(QFile::exists(host));
        const QString copy = QDir(dir.path()).filePath(QStringLiteral("vexa_music"));
        QVERIFY(QFile::copy(host, copy));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(copy, {QStringLiteral("--x")});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardError().contains("Failed to create view controller."));
    }

    // The app module is loaded on a thread of its own while the toolkit
    // starts, not on the window's thread after it; the host then finds its
    // entry and starts it, and an entry that refuses to start still ends
    // the host with 1 and says so.
    void appModuleLoadsBesideTheToolkitStart() {
        QTemporaryDir dir;
        const QDir bin(QCoreApplication::applicationDirPath());
        const QDir folder(dir.path());
        QVERIFY(QFile::copy(bin.filePath(QStringLiteral("vexa_music")), folder.filePath(QStringLiteral("vexa_music"))));
        QVERIFY(QFile::copy(bin.filePath(QStringLiteral("libhost_probe_module.so")),
                            folder.filePath(QStringLiteral("libapp.so"))));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(folder.filePath(QStringLiteral("vexa_music")), {});
        QVERIFY(p.waitForFinished(20000));
        const QByteArray errors = p.readAllStandardError();
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(errors.contains("PROBE_MODULE_LOADED own-thread\n"), errors.constData());
        QVERIFY2(errors.contains("PROBE_MODULE_STARTED\n"), errors.constData());
        QVERIFY2(errors.contains("Failed to create view controller."), errors.constData());
        QCOMPARE(errors.count("PROBE_MODULE_LOADED"), 1);
    }

    // The network-information plug-ins (and the libraries they bring) are
    // loaded once the first frame is on screen, not on the way to it.
    void networkInformationLoadsAfterTheFirstFrame() {
        TestEnv::server();
        QTemporaryDir home;
        QProcess p;
        QByteArray output;
        QVERIFY(untilFirstFrame(p, home, output));
        const QByteArray beforeFrame = output.left(output.indexOf("FIRST_FRAME"));
        QVERIFY2(!QRegularExpression(QStringLiteral("networkinformation/[^\"]*\" loaded library")).match(QString::fromUtf8(beforeFrame)).hasMatch(),
                 beforeFrame.right(2000).constData());
        QVERIFY(waitUntil([&] {
            output += p.readAll();
            return QRegularExpression(QStringLiteral("networkinformation/[^\"]*\" loaded library")).match(QString::fromUtf8(output)).hasMatch();
        }, 20000));
        p.terminate();
        QVERIFY(p.waitForFinished(30000));
    }

    // A first start has nothing saved: the window takes its default form
    // without opening the preferences, and nothing else on the way to the
    // first frame opens them (the remote-control service's identity among
    // them): creating the file is a write the first frame would wait for.
    // Once the frame is on screen the store opens.
    void aFirstStartOpensThePreferencesAfterTheFirstFrame() {
        TestEnv::server();
        QTemporaryDir home;
        QProcess p;
        QByteArray output;
        QVERIFY(untilFirstFrame(p, home, output));
        const QRegularExpression sqlite(QStringLiteral("sqldrivers/[^\"]*\" loaded library"));
        const QByteArray beforeFrame = output.left(output.indexOf("FIRST_FRAME"));
        QVERIFY2(!sqlite.match(QString::fromUtf8(beforeFrame)).hasMatch(), beforeFrame.right(2000).constData());
        QVERIFY(waitUntil([&] {
            output += p.readAll();
            return sqlite.match(QString::fromUtf8(output)).hasMatch();
        }, 20000));
        QVERIFY(waitUntil([&] {
            return QDirIterator(home.path(), {QString::fromLatin1(PreferencesStore::kFileName)}, QDir::Files,
                                QDirIterator::Subdirectories).hasNext();
        }, 20000));
        p.terminate();
        QVERIFY(p.waitForFinished(30000));
    }

    // A termination by the system ends the client as a close does: the
    // window's bounds are saved and the status is 0 (not 143).
    void terminationEndsAsAClose() {
        TestEnv::server();  // the client's base URL points at the stand-in
        QTemporaryDir home;
        QProcess p;
        startClient(p, home);
        QByteArray output;
        QVERIFY(waitUntil([&] {
            output += p.readAll();
            return output.contains("Modo de escritorio inicializado") || p.state() == QProcess::NotRunning;
        }, 60000));
        QVERIFY2(p.state() == QProcess::Running, output.constData());
        p.terminate();
        QVERIFY(p.waitForFinished(30000));
        output += p.readAll();
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, output.constData());
        QDirIterator found(home.path(), {QString::fromLatin1(PreferencesStore::kFileName)}, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(found.hasNext());
        PreferencesStore saved(QFileInfo(found.next()).absolutePath());
        QVERIFY(saved.getDouble(QString::fromLatin1(DesktopWindowPersistence::kWidthKey)));
    }

    // The real app module in the host's window: its first frame is the one
    // painted for the screen. Nothing of it is drawn off screen before (a
    // picture nobody sees, paid for on the way to the first frame), the
    // window is shown in the normal state, and the two banners, hidden at a
    // start, are built once that frame is painted.
    void firstFrameIsTheFirstPaint() {
        TestEnv::server();  // the client's base URL points at the stand-in
        TestEnv::resetAll();
        host::EngineProject project;
        project.appModulePath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libapp.so"));
        auto* window = new host::ViewHostWindow(std::move(project));
        struct PaintCount : QObject {
            QWidget* window = nullptr;
            int hidden = 0, shown = 0;
            qsizetype bannersAtFirstPaint = -1;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
                auto* widget = static_cast<QWidget*>(watched);
                if (widget->window() != window) return false;
                if (window->isVisible() && bannersAtFirstPaint < 0)
                    bannersAtFirstPaint = window->findChildren<GlobalOfflineBannerOverlay*>().size() +
                                          window->findChildren<AppUpdateBanner*>().size();
                ++(window->isVisible() ? shown : hidden);
                return false;
            }
        } paints;
        paints.window = window;
        qApp->installEventFilter(&paints);
        QSignalSpy frame(window, &host::ViewHostWindow::firstFrameShown);
        QVERIFY(window->createTopLevelWindow(QStringLiteral("Vexa"), QPoint(10, 10), QSize(1280, 720)));
        QVERIFY(frame.wait(20000));
        qApp->removeEventFilter(&paints);
        QCOMPARE(paints.hidden, 0);
        QVERIFY(paints.shown > 0);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowState(), Qt::WindowNoState);
        QCOMPARE(paints.bannersAtFirstPaint, 0);
        QVERIFY(waitUntil([&] {
            return window->findChildren<GlobalOfflineBannerOverlay*>().size() == 1 &&
                   window->findChildren<AppUpdateBanner*>().size() == 1;
        }));
        delete window;
    }
};

QTEST_MAIN(TestHost)
#include "tst_host.moc"
