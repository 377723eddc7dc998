#include "servicios/vexa_services.h"
#include "support/test_env.h"
#include "widgets/album_context_menu.h"

#include <QtTest>

class TestAlbumContextMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { TestEnv::resetAll(); }

    void theSummaryIsHonest_data() {
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("text");
        QTest::newRow("all") << 5 << 5 << "Canciones agregadas a la playlist";
        QTest::newRow("some refused") << 3 << 5 << "Se agregaron 3 de 5 canciones a la playlist";
        QTest::newRow("none") << 0 << 5 << "No se pudo agregar ninguna canción a la playlist";
    }
    void theSummaryIsHonest() {
        QFETCH(int, added);
        QFETCH(int, total);
        QFETCH(QString, text);
        QCOMPARE(AlbumContextMenuWrapper::summaryFor(added, total), text);
    }

    void addsWithRefusalsAgainstTheStandIn() {
        // Playlist 1 belongs to user 1; a song already in it and an unknown
        // song are refused, the rest are added one request after another.
        auto api = VexaService::create();
        QVERIFY(await(api->saveAuth(TestEnv::server().issueToken("1"), "1")));
        // The unknown id stands before the last one on purpose of the count below: a loop that
        // stopped at a refusal would send four requests, not five.
        const QStringList ids = {"20", "22", "23", "999999", "21"};
        AlbumContextMenuWrapper::AddCall add = [api](QString playlist, QString song, QString user) {
            return api->actualizarPlaylistCanciones(QStringLiteral("agregar"), playlist, song, user);
        };
        // Empties the request record so that the count covers the batch alone.
        TestEnv::server().clearRequests();
        const QString text = QCoro::waitFor(AlbumContextMenuWrapper::addSongs(ids, "1", "1", add));
        QCOMPARE(TestEnv::server().countRequests("/api/v3/playlists/1/canciones"), 5);
        QCOMPARE(text, QStringLiteral("Se agregaron 3 de 5 canciones a la playlist"));
    }

    void aLongPressRemembersWhereItHappened() {
        QWidget card;
        card.resize(200, 200);
        AlbumContextMenuWrapper wrapper(&card, Json::array());
        QVERIFY(!wrapper.lastPosition());
        QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(40, 50));
        // The position is available from the press itself, before the release, and in global
        // coordinates, not in those of the card.
        QCOMPARE(*wrapper.lastPosition(), card.mapToGlobal(QPoint(40, 50)));
        QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(40, 50));
    }
};

QTEST_MAIN(TestAlbumContextMenu)
#include "tst_album_context_menu.moc"
