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

    // A repaint with nothing changed lays out no text (the rows repaint many
    // times a second under a skin that animates behind them); a new title,
    // playing row or width lays out again, and the list then looks like one
    // drawn that way from the start.
    void rowTextsAreLaidOutOncePerTextAndBox_data() { rowsPaintedAgainDrawWithWhatTheyMadeOnce_data(); }
    void rowTextsAreLaidOutOncePerTextAndBox() {
        QFETCH(QueueRowDelegate::Look, look);
        const QColor accent(0x1E, 0x88, 0xE5);
        QueueRig rig(look, accent);
        const QImage first = rig.shot();
        const int laid = rig.rows->textsLaidOut();
        QVERIFY(laid > 0);
        QCOMPARE(rig.shot(), first);
        rig.view->viewport()->repaint();
        QCOMPARE(rig.rows->textsLaidOut(), laid);

        rig.model->songs().first()->title = QStringLiteral("Primera, otra vez");
        rig.shot();
        QVERIFY(rig.rows->textsLaidOut() > laid);

        // The playing row's title is bolder, except in the history.
        const int beforeCurrent = rig.rows->textsLaidOut();
        rig.model->setCurrentSongId(QStringLiteral("3"));
        rig.shot();
        if (look != QueueRowDelegate::Look::History) QVERIFY(rig.rows->textsLaidOut() > beforeCurrent);

        const int beforeWidth = rig.rows->textsLaidOut();
        rig.view->resize(300, rig.view->height());
        rig.view->doItemsLayout();
        const QImage narrow = rig.shot();
        QVERIFY(rig.rows->textsLaidOut() > beforeWidth);

        QueueRig fresh(look, accent);
        fresh.model->songs().first()->title = QStringLiteral("Primera, otra vez");
        fresh.model->setCurrentSongId(QStringLiteral("3"));
        fresh.view->resize(300, fresh.view->height());
        fresh.view->doItemsLayout();
        QCOMPARE(narrow, fresh.shot());
    }

    // A title from the server with line breaks or tabs in it is one line in
    // its row, like the same title with spaces there (not two lines drawn
    // over each other in a one-line box).
    void aTitleWithBreaksIsShownInOneLine_data() { rowsPaintedAgainDrawWithWhatTheyMadeOnce_data(); }
    void aTitleWithBreaksIsShownInOneLine() {
        QFETCH(QueueRowDelegate::Look, look);
        const QColor accent(0x1E, 0x88, 0xE5);
        QueueRig broken(look, accent), spaced(look, accent);
        broken.model->songs().first()->title = QStringLiteral("Primera\nlinea\r\nde\tdos");
        spaced.model->songs().first()->title = QStringLiteral("Primera linea  de dos");
        QCOMPARE(broken.shot(), spaced.shot());
    }
};

QTEST_MAIN(TestQueueRowDelegate)
#include "tst_queue_row_delegate.moc"
