#include "core/service_registry.h"
#include "support/test_env.h"
#include "theme/app_color_notifier.h"
#include "widgets/queue_list_model.h"

#include <QListView>
#include <QtTest>

namespace {
SongPtr song(const QString& id, const QString& title) {
    Song::Init in;
    in.id = id;
    in.title = title;
    return Song::make(std::move(in));
}

// A queue list in a window carrying its own accent, as the full player
// builds it: the second song is the one playing.
struct QueueRig {
    ServiceRegistry registry;
    std::shared_ptr<AppColorNotifier> colors = std::make_shared<AppColorNotifier>();
    QWidget window;
    QListView* view = new QListView(&window);
    QueueListModel* model = new QueueListModel(view);
    QueueRowDelegate* rows;
    explicit QueueRig(QueueRowDelegate::Look look, const QColor& accent) {
        colors->setColor(accent);
        registry.addInstance(colors);
        registry.attachTo(&window);
        window.resize(430, 300);
        view->setGeometry(window.rect());
        view->setStyleSheet(QStringLiteral("background: #101010; border: none;"));
        rows = new QueueRowDelegate(view, look, QColor(Qt::red));
        view->setItemDelegate(rows);
        view->setModel(model);
        model->setSongs({song(QStringLiteral("1"), QStringLiteral("Primera")), song(QStringLiteral("2"), QStringLiteral("Segunda")),
                         song(QStringLiteral("3"), QStringLiteral("Tercera"))});
        model->setCurrentSongId(QStringLiteral("2"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }
    QImage shot() { return view->viewport()->grab().toImage(); }
};
}  // namespace

Q_DECLARE_METATYPE(QueueRowDelegate::Look)

class TestQueueRowDelegate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { TestEnv::resetAll(); }

    void rowsPaintedAgainDrawWithWhatTheyMadeOnce_data() {
        QTest::addColumn<QueueRowDelegate::Look>("look");
        QTest::newRow("queue") << QueueRowDelegate::Look::Queue;
        QTest::newRow("order") << QueueRowDelegate::Look::Order;
        QTest::newRow("history") << QueueRowDelegate::Look::History;
        QTest::newRow("compact") << QueueRowDelegate::Look::Compact;
    }
    void rowsPaintedAgainDrawWithWhatTheyMadeOnce() {
        QFETCH(QueueRowDelegate::Look, look);
        QueueRig rig(look, QColor(0x1E, 0x88, 0xE5));
        const QImage first = rig.shot();
        QCOMPARE(rig.rows->piecesMade(), 1);
        QCOMPARE(rig.shot(), first);
        QCOMPARE(rig.shot(), first);
        QCOMPARE(rig.rows->piecesMade(), 1);
    }

    // A new accent reaches every colour of the rows: the list repainted after
    // the change looks like one painted with that accent from the start
    // (the dark accent gives white text and icons on the playing row, the
    // light one dark).
    void aNewAccentRedrawsTheRowsInIt_data() { rowsPaintedAgainDrawWithWhatTheyMadeOnce_data(); }
    void aNewAccentRedrawsTheRowsInIt() {
        QFETCH(QueueRowDelegate::Look, look);
        const QColor dark(0x3A, 0x1D, 0x8C), light(0xFF, 0xE0, 0x66);
        QueueRig rig(look, dark);
        const QImage before = rig.shot();
        rig.colors->setColor(light);
        const QImage after = rig.shot();
        QVERIFY(after != before);
        QCOMPARE(rig.rows->piecesMade(), 2);
        QueueRig fresh(look, rig.colors->color());
        QCOMPARE(after, fresh.shot());
    }
};

QTEST_MAIN(TestQueueRowDelegate)
#include "tst_queue_row_delegate.moc"
