// The single-instance channel: its socket lives in a folder only this user
// can enter, each end checks the other end's user, and a socket left
// behind by an earlier client of this user is replaced at start.
#include "core/deep_link_receiver.h"
#include "platform/instance_channel.h"
#include "support/event_barrier.h"
#include "support/log_capture.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Plays another user for the rest of a test function.
struct OtherUser {
    OtherUser() { instance_channel::ownUserIdProvider() = [] { return qint64(::getuid()) + 4242; }; }
    ~OtherUser() { instance_channel::ownUserIdProvider() = nullptr; }
};

struct Env {
    QByteArray name;
    QByteArray old;
    bool had;
    Env(const char* n, const QByteArray& value) : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n)) {
        if (value.isNull()) qunsetenv(n);
        else qputenv(n, value);
    }
    ~Env() {
        if (had) qputenv(name.constData(), old);
        else qunsetenv(name.constData());
    }
};

int modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 0777);
}

// A socket file with nobody listening, as a client that was killed leaves it.
bool leaveStaleSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    if (size_t(native.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}
}  // namespace

class TestInstanceChannel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { TestEnv::resetAll(); }
    void cleanup() {
        DeepLinkReceiver::instance().stopListening();
        instance_channel::ownUserIdProvider() = nullptr;
    }

    void thePeerCheckReadsTheRealCredential_data() {
        QTest::addColumn<qint64>("uidOffset");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("same user") << qint64(0) << true;
        QTest::newRow("another user") << qint64(1) << false;
        QTest::newRow("root as the other") << qint64(-1) << false;
    }
    void thePeerCheckReadsTheRealCredential() {
        QFETCH(qint64, uidOffset);
        QFETCH(bool, accepted);
        int pair[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        const qint64 me = qint64(::getuid());
        QCOMPARE(instance_channel::peerUserId(pair[0]), std::optional<qint64>(me));
        const qint64 own = uidOffset < 0 ? (me == 0 ? 1 : 0) : me + uidOffset;
        QCOMPARE(instance_channel::peerIsSameUser(pair[0], own), accepted);
        ::close(pair[0]);
        ::close(pair[1]);
        // Not a socket: unknown, so refused.
        QVERIFY(!instance_channel::peerIsSameUser(-1, me));
    }

    void theSocketLivesInAnOwnerOnlyFolderOfTheRuntimeFolder() {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QVERIFY(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        Env xdg("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        Env forced("VEXA_INSTANCE_NAME", QByteArray());
        const QString name = instance_channel::name();
        const QString folder = runtime.path() + QStringLiteral("/vexa-music");
        QCOMPARE(QFileInfo(name).absolutePath(), folder);
        QCOMPARE(modeOf(folder), 0700);
        QVERIFY(!name.startsWith(QDir::tempPath() + QStringLiteral("/vexa-music-")));
        // A folder of ours that was left open is closed again.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                  QFileDevice::ReadOther | QFileDevice::ExeOther));
        QCOMPARE(instance_channel::name(), name);
        QCOMPARE(modeOf(folder), 0700);
        // The client listens there, and a second start reaches it.
        DeepLinkReceiver& receiver = DeepLinkReceiver::instance();
        QVERIFY(receiver.listen());
        QVERIFY(QFileInfo::exists(name));
        QSignalSpy received(&receiver, &DeepLinkReceiver::linkReceived);
        QCOMPARE(instance_channel::handOver(QStringLiteral("vexamusic://share/abc")), instance_channel::HandOver::Delivered);
        QVERIFY(received.wait(5000) || received.size() == 1);
        QCOMPARE(received.size(), 1);
    }

    // Without a runtime folder: a private folder of ours, never the shared
    // temporary folder.
    void withoutARuntimeFolderAPrivateOneOfOurs() {
        Env xdg("XDG_RUNTIME_DIR", QByteArray());
        Env forced("VEXA_INSTANCE_NAME", QByteArray());
        const QString name = instance_channel::name();
        QVERIFY(!name.isEmpty());
        QVERIFY(QDir::isAbsolutePath(name));
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        QCOMPARE(QFileInfo(name).absolutePath(), cache + QStringLiteral("/vexa_music/instance"));
        QVERIFY(QFileInfo(name).absolutePath() != QDir::tempPath());
        QCOMPARE(modeOf(QFileInfo(name).absolutePath()), 0700);
    }

    void aStaleSocketOfOursIsReplaced() {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/canal");
        QVERIFY(leaveStaleSocket(path));
        Env forced("VEXA_INSTANCE_NAME", path.toUtf8());
        DeepLinkReceiver& receiver = DeepLinkReceiver::instance();
        QVERIFY(receiver.listen());
        QSignalSpy received(&receiver, &DeepLinkReceiver::linkReceived);
        QCOMPARE(instance_channel::handOver(QStringLiteral("vexamusic://share/abc")), instance_channel::HandOver::Delivered);
        QVERIFY(received.wait(5000) || received.size() == 1);
    }

    // A stale socket that belongs to another user is neither removed nor
    // replaced; the client goes on without the channel.
    void aStaleSocketOfAnotherUserIsLeftAlone() {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/canal");
        QVERIFY(leaveStaleSocket(path));
        Env forced("VEXA_INSTANCE_NAME", path.toUtf8());
        OtherUser other;
        LogCapture log;
        QVERIFY(!DeepLinkReceiver::instance().listen());
        QCOMPARE(log.startingWith(QStringLiteral("⚠️ El canal de enlaces pertenece a otro usuario")).size(), 1);
        QVERIFY(QFileInfo(path).exists());
        QVERIFY(!DeepLinkReceiver::instance().isListening());
    }

    // A client of ours already listens: a later one leaves it the name (it
    // keeps receiving the links).
    void aRunningClientKeepsItsChannel() {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/canal");
        QLocalServer first;
        QVERIFY(first.listen(path));
        Env forced("VEXA_INSTANCE_NAME", path.toUtf8());
        QVERIFY(!DeepLinkReceiver::instance().listen());
        QLocalSocket s;
        s.connectToServer(path);
        QVERIFY(s.waitForConnected(3000));
        QVERIFY(first.waitForNewConnection(3000));
    }

    // One client per profile: the real program started again without a
    // link, while a client listens, asks that client to show its window and
    // ends at once, without a window of its own.
    void aSecondStartWithoutALinkRaisesTheFirstAndEnds() {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/canal");
        Env forced("VEXA_INSTANCE_NAME", path.toUtf8());
        DeepLinkReceiver& receiver = DeepLinkReceiver::instance();
        QVERIFY(receiver.listen());
        QSignalSpy raised(&receiver, &DeepLinkReceiver::raiseRequested);
        QSignalSpy links(&receiver, &DeepLinkReceiver::linkReceived);
        const QString host = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vexa_music"));
        QVERIFY2(QFile::exists(host), qPrintable(host));
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(env);
        second.start(host, {});
        QVERIFY(second.waitForStarted(10000));
        const bool ended = waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000);
        if (!ended) {
            second.kill();
            second.waitForFinished(5000);
        }
        QVERIFY2(ended, "a second client kept running on the same profile");
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(waitUntil([&] { return raised.size() == 1; }));
        QCOMPARE(links.size(), 0);
        receiver.stopListening();
    }

    // Another user's end: the client does not hand it links, and the
    // server takes none from it.
    void anotherUsersEndIsRefusedOnBothSides() {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/canal");
        Env forced("VEXA_INSTANCE_NAME", path.toUtf8());
        DeepLinkReceiver& receiver = DeepLinkReceiver::instance();
        QVERIFY(receiver.listen());
        QSignalSpy received(&receiver, &DeepLinkReceiver::linkReceived);
        LogCapture log;
        {
            // The sending side believes it is another user: it sends nothing.
            OtherUser other;
            QCOMPARE(instance_channel::handOver(QStringLiteral("vexamusic://share/abc")),
                     instance_channel::HandOver::ForeignListener);
        }
        // A raw sender reaches a server that believes it is another user:
        // the connection is dropped unread.
        {
            OtherUser other;
            QLocalSocket s;
            s.connectToServer(path);
            QVERIFY(s.waitForConnected(3000));
            s.write("vexamusic://share/abc\n");
            s.flush();
            QVERIFY(waitUntil([&] { return s.state() == QLocalSocket::UnconnectedState; }));
        }
        drainPostedEvents();
        QCOMPARE(received.size(), 0);
        QVERIFY(!log.startingWith(QStringLiteral("⚠️ Conexión de otro usuario al canal de enlaces")).isEmpty());
    }

    // A name held by a listener of another user: this client goes on
    // without the channel and says so.
    void aNameHeldByAnotherUserIsLeftAlone() {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/canal");
        QLocalServer foreign;
        QVERIFY(foreign.listen(path));
        Env forced("VEXA_INSTANCE_NAME", path.toUtf8());
        OtherUser other;
        LogCapture log;
        QVERIFY(!DeepLinkReceiver::instance().listen());
        QCOMPARE(log.startingWith(QStringLiteral("⚠️ El canal de enlaces está ocupado por otro usuario")).size(), 1);
        QVERIFY(foreign.isListening());
    }
};

QTEST_MAIN(TestInstanceChannel)
#include "tst_instance_channel.moc"
