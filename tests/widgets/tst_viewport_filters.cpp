// The event filters that lists put on their viewports (song menus, swipe
// rows, drag to reorder) while their view is destroyed with input under
// way: the viewport is still filtered while the view is torn down, and the
// filters must not ask that view for anything then (the sanitized build
// stops on such a call). A deferred rebuild collapses repeated requests.
#include "support/test_env.h"
#include "widgets/deferred_rebuild.h"
#include "widgets/row_drag_reorder.h"
#include "widgets/song_context_menu.h"
#include "widgets/song_list_model.h"
#include "widgets/song_swipe_actions.h"

#include <QListView>
#include <QtTest>

namespace {
SongList someSongs() {
    SongList songs;
    for (int i = 1; i <= 6; ++i) {
        Song::Init init;
        init.id = QString::number(i);
        init.title = QStringLiteral("Canción ") + init.id;
        songs << Song::make(init);
    }
    return songs;
}

// A list like the screens' own, with the filter of `kind` on its viewport.
QListView* listWith(const QString& kind, QWidget* parent) {
    auto* view = new QListView(parent);
    auto* model = new SongListModel(view);
    model->setSongs(someSongs());
    view->setModel(model);
    view->setGeometry(0, 0, 300, 400);
    auto songAt = [model](const QModelIndex& i) { return model->songAt(i); };
    if (kind == QLatin1String("menus")) new SongListMenus(view, songAt, QStringLiteral("2"));
    else if (kind == QLatin1String("swipe"))
        new SlidableSongRows(view, songAt, [](const SongPtr& song) {
            SongSlidableWrapper::Options options;
            options.song = song;
            return options;
        });
    else new RowDragReorder(view, 40);
    return view;
}
}  // namespace

class TestViewportFilters : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { TestEnv::resetAll(); }

    void aViewDestroyedDuringInputLeavesItsFilterQuiet_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("later");
        for (const char* kind : {"menus", "swipe", "reorder"}) {
            QTest::newRow((QByteArray(kind) + " deleted at once").constData()) << QString::fromLatin1(kind) << false;
            QTest::newRow((QByteArray(kind) + " deleted later").constData()) << QString::fromLatin1(kind) << true;
        }
    }
    void aViewDestroyedDuringInputLeavesItsFilterQuiet() {
        QFETCH(QString, kind);
        QFETCH(bool, later);
        QWidget host;
        host.resize(300, 400);
        QPointer<QListView> view = listWith(kind, &host);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QWidget* viewport = view->viewport();
        // A press in the handle strip, a drag across rows, still held.
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(viewport, QPoint(60, 90));
        QPointer<QWidget> watched = viewport;
        if (later) {
            view->deleteLater();
            QTest::mouseMove(viewport, QPoint(120, 140));
            QVERIFY(waitUntil([&] { return view.isNull(); }));
        } else {
            delete view;
        }
        QVERIFY(watched.isNull());
        // The host, its other children and the loop carry on.
        QTest::mouseRelease(&host, Qt::LeftButton, {}, QPoint(120, 140));
        QCoreApplication::processEvents();
        QVERIFY(host.isVisible());
    }

    void repeatedRebuildRequestsRunOnceAfterTheEvent() {
        QObject owner;
        int runs = 0;
        DeferredRebuild rebuild(&owner, [&runs] { ++runs; });
        rebuild.request();
        rebuild.request();
        rebuild.request();
        QCOMPARE(runs, 0);
        QVERIFY(rebuild.isPending());
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
        QVERIFY(!rebuild.isPending());
        // A rebuild made directly meanwhile takes the pending one's place.
        rebuild.request();
        rebuild.cancel();
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
        rebuild.request();
        rebuild.runNowIfPending();
        QCOMPARE(runs, 2);
        QCoreApplication::processEvents();
        QCOMPARE(runs, 2);
    }

    void aRebuildStillQueuedWhenItsOwnerGoesNeverRuns() {
        auto owner = std::make_unique<QObject>();
        int runs = 0;
        auto rebuild = std::make_unique<DeferredRebuild>(owner.get(), [&runs] { ++runs; });
        rebuild->request();
        owner.reset();
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);
    }
};

QTEST_MAIN(TestViewportFilters)
#include "tst_viewport_filters.moc"
