// The found-songs history: loaded from the stand-in over HTTP, narrowed by
// origin and text, played with the later found songs as the queue.
#include "widgets/found_songs_history_view.h"
#include "core/app_frame.h"
#include "core/navigator.h"
#include "servicios/vexa_services.h"
#include "support/screenshots.h"
#include "support/signed_in.h"
#include "support/standin_songs.h"
#include "support/test_env.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

namespace {
// Each test signs in as this user before recording, since the recordings and the view's load both
// concern the signed-in user.
const QString kUser = QStringLiteral("1");

// One call of the play hook. The queue is kept as song ids, so a test can compare it with a plain
// list of strings.
struct Played {
    QString song;
    int index;
    QStringList queue;
};

// Records found songs for the signed-in user through the client's own call;
// song id 0 has no catalogue song, so its entry carries none.
void record(const VexaServicePtr& api, qint64 songId, const QString& origin, const QString& reason) {
    SongPtr song = songId ? catalogueSong(songId) : Song::make({.id = QStringLiteral("0")});
    // Waiting here keeps the recordings in call order, which the expected lists depend on. QVERIFY
    // returns from this helper only: after a failed recording the calling test runs on, already
    // marked as failed.
    QVERIFY(await(api->recordFoundSong(Json::object(), reason, song, origin)));
}

// Starts from the default hooks and replaces play alone, so starting playback becomes an entry in
// the given list. The list is held by pointer and must outlive the view, which is why the tests
// declare it before the view or the frame.
FoundSongsHistoryView::Hooks hooksPlayingInto(QList<Played>* played) {
    FoundSongsHistoryView::Hooks h = FoundSongsHistoryView::Hooks::defaults();
    h.play = [played](SongPtr song, int index, SongList queue) -> QCoro::Task<void> {
        QStringList ids;
        for (const auto& s : queue) ids << s->id;
        played->append({song->id, index, ids});
        // Makes the lambda a coroutine, as the hook's return type needs. The body never suspends,
        // so the captured pointer is read while the lambda object still exists. Captures live in
        // that object, not in the coroutine frame, so a co_await added above would make its
        // lifetime matter.
        co_return;
    };
    return h;
}

// Gives the song ids of the shown entries in list order, with "-" for an entry without a song.
// shownIndexes() holds positions in entries(), which is the whole list whatever the filter shows.
QStringList shownTitles(FoundSongsHistoryView& v) {
    QStringList out;
    for (int i : v.shownIndexes())
        out << (v.entries()[i].song ? v.entries()[i].song->id : QStringLiteral("-"));
    return out;
}
}  // namespace

// The tests record first and build the view afterwards, because the view starts its load when it
// is constructed and a later recording could miss it.
class TstFoundSongsHistoryView : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row. The tests compare whole lists, so entries
    // left from an earlier run would break them.
    void init() { TestEnv::resetAll(); }

    // The rows work on three recordings: songs 1 and 3 tagged reconocimiento_audio and song 2
    // tagged radio. The newest comes first, so the full list reads 3, 2, 1. The "given" column
    // tells a missing origin list from one that is present.
    void originFilter_data() {
        QTest::addColumn<bool>("given");
        QTest::addColumn<QStringList>("origins");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("none given keeps all") << false << QStringList{} << QStringList{"3", "2", "1"};
        // The tag is trimmed and compared without regard to case, so it matches songs 3 and 1 and
        // drops 2.
        QTest::newRow("mixed case and blanks are trimmed") << true << QStringList{"Reconocimiento_Audio "}
                                                           << QStringList{"3", "1"};
        // After trimming nothing is left of this tag, and a list without a usable tag counts as no
        // filter.
        QTest::newRow("only a blank tag keeps all") << true << QStringList{"  "} << QStringList{"3", "2", "1"};
        QTest::newRow("two tags") << true << QStringList{"radio", " RECONOCIMIENTO_AUDIO"} << QStringList{"3", "2", "1"};
        // Unlike a blank tag, an unknown one still filters, so nothing remains.
        QTest::newRow("an unknown tag keeps none") << true << QStringList{"otra"} << QStringList{};
    }
    void originFilter() {
        QFETCH(bool, given);
        QFETCH(QStringList, origins);
        QFETCH(QStringList, kept);
        auto api = VexaService::create();
        signInAs(api, kUser);
        record(api, 1, QStringLiteral("reconocimiento_audio"), QStringLiteral("audio"));
        record(api, 2, QStringLiteral("radio"), QStringLiteral("radio"));
        record(api, 3, QStringLiteral("reconocimiento_audio"), QStringLiteral("audio"));
        FoundSongsHistoryView view(QMargins(16, 18, 16, 18), given ? std::optional(origins) : std::nullopt);
        QSignalSpy loaded(&view, &FoundSongsHistoryView::loaded);
        // The load is already running here, but its answer needs the event loop. That is why a spy
        // connected after the constructor still catches loaded.
        QVERIFY(view.isLoading());
        QVERIFY(loaded.wait());
        QCOMPARE(shownTitles(view), kept);
    }

    // [A (song), B (no song), C (song)] in the server's order.
    void playQueueSkipsEntriesWithoutASong() {
        auto api = VexaService::create();
        signInAs(api, kUser);
        // Recorded from last to first, because the newest entry heads the list: song 1 becomes A,
        // the entry without a song B, and song 3 C. The reasons double as texts for the filter
        // checks below.
        record(api, 3, QStringLiteral("reconocimiento_audio"), QStringLiteral("rock de la costa"));
        record(api, 0, QStringLiteral("reconocimiento_audio"), QStringLiteral("sin enlace pop"));
        record(api, 1, QStringLiteral("reconocimiento_audio"), QStringLiteral("audio"));
        QList<Played> played;
        FoundSongsHistoryView view(QMargins(), std::nullopt, hooksPlayingInto(&played));
        QSignalSpy loaded(&view, &FoundSongsHistoryView::loaded);
        QVERIFY(loaded.wait());
        QCOMPARE(shownTitles(view), (QStringList{"1", "-", "3"}));
        // Entries 0 to 2 without B leave songs 1 and 3.
        QCOMPARE(view._playableQueueFrom(0).size(), 2);
        await(view.playEntry(0));
        QCOMPARE(played.last().song, QStringLiteral("1"));
        QCOMPARE(played.last().index, 0);
        QCOMPARE(played.last().queue, (QStringList{"1", "3"}));
        await(view.playEntry(1));  // from B: the queue starts at C
        QCOMPARE(played.last().queue, QStringList{"3"});
        await(view.playEntry(2));
        QCOMPARE(played.last().queue, QStringList{"3"});

        // The text filter matches title, artist and reason; playing a shown
        // entry still builds the queue from the whole list.
        view.setFilterText(QStringLiteral("  ROCK "));
        // The filter is kept trimmed and in lower case, and "rock" occurs in the reason recorded
        // with song 3.
        QCOMPARE(view.filter(), QStringLiteral("rock"));
        QCOMPARE(shownTitles(view), QStringList{"3"});
        // This entry has no title or artist to match, so its reason alone must find it.
        view.setFilterText(QStringLiteral("sin enlace"));
        QCOMPARE(shownTitles(view), QStringList{"-"});
        view.setFilterText(catalogueSong(1)->title.toUpper());
        QVERIFY(shownTitles(view).contains(QStringLiteral("1")));
        view.setFilterText(QStringLiteral("nada coincide xyz"));
        QCOMPARE(shownTitles(view), QStringList{});
        // Filtered entries leave the model itself; they are not merely hidden rows of the list.
        QCOMPARE(view.findChild<QListView*>(QStringLiteral("foundSongsList"))->model()->rowCount(), 0);
        view.setFilterText(QString());
        QCOMPARE(shownTitles(view).size(), 3);
    }

    void theTapOnThePlayButtonPlays() {
        auto api = VexaService::create();
        signInAs(api, kUser);
        record(api, 2, QStringLiteral("reconocimiento_audio"), QStringLiteral("audio"));
        record(api, 1, QStringLiteral("reconocimiento_audio"), QStringLiteral("audio"));
        QList<Played> played;
        AppFrame frame;
        frame.resize(430, 800);
        auto* view = new FoundSongsHistoryView(QMargins(16, 18, 16, 18), std::nullopt, hooksPlayingInto(&played));
        // The spy is connected before the frame is shown and the event loop runs, so the signal
        // cannot be missed.
        QSignalSpy loaded(view, &FoundSongsHistoryView::loaded);
        frame.navigator()->replaceFirst(view);
        frame.show();
        QVERIFY(loaded.wait());
        auto* list = view->findChild<QListView*>(QStringLiteral("foundSongsList"));
        // The row's rectangle is only worth reading once the list's page is showing and laid out.
        QTRY_VERIFY(list->isVisible());
        const QRect row = list->visualRect(list->model()->index(0, 0));
        // visualRect() is in viewport coordinates, and an item view takes its mouse events there,
        // so the click goes to the viewport and not to the list.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 30, row.top() + 30));
        QCOMPARE(played.size(), 0);  // the tile itself does nothing
        // The button is hit by position, 30 in from the row's right edge and 37 below its top. A
        // change to the row's layout has to be followed here.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 30, row.top() + 37));
        QTRY_COMPARE(played.size(), 1);
        QCOMPARE(played.last().queue, (QStringList{"1", "2"}));
        Screenshots::saveAtModeSizes(&frame, QStringLiteral("found_songs_history"));
    }

    void anEmptyHistoryShowsItsText() {
        auto api = VexaService::create();
        signInAs(api, kUser);
        FoundSongsHistoryView view(QMargins(), std::nullopt);
        QSignalSpy loaded(&view, &FoundSongsHistoryView::loaded);
        QVERIFY(loaded.wait());
        auto* pages = view.findChild<QStackedWidget*>();
        auto* empty = view.findChild<QLabel*>(QStringLiteral("foundSongsEmpty"));
        QCOMPARE(empty->text(), QStringLiteral("Todavia no hay descubrimientos guardados."));
        // Both pages exist all the time, so finding the label proves nothing; it has to be on the
        // current page. The filter field must be on another page, as there is nothing to filter.
        QVERIFY(pages->currentWidget()->isAncestorOf(empty));
        QVERIFY(!pages->currentWidget()->isAncestorOf(view.findChild<QLineEdit*>(QStringLiteral("foundSongsFilter"))));
    }

    // A failed load is an empty history.
    void aFailedLoadIsEmpty() {
        auto api = VexaService::create();
        signInAs(api, kUser);
        record(api, 1, QStringLiteral("reconocimiento_audio"), QStringLiteral("audio"));
        StandinBehaviour broken;
        broken.status = 500;
        // Set after the recording and for GET only, so the server does hold an entry and the empty
        // list below can only come from the failed load. The view must still emit loaded, or the
        // wait would time out.
        TestEnv::server().setBehaviour(QStringLiteral("/api/v3/usuario/canciones-encontradas"), broken, "GET");
        FoundSongsHistoryView view(QMargins(), std::nullopt);
        QSignalSpy loaded(&view, &FoundSongsHistoryView::loaded);
        QVERIFY(loaded.wait());
        QVERIFY(view.entries().isEmpty());
    }
};

QTEST_MAIN(TstFoundSongsHistoryView)
#include "tst_found_songs_history_view.moc"
