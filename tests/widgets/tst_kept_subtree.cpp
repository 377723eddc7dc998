#include "support/skin_record.h"
#include "support/test_env.h"
#include "widgets/kept_subtree.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QtTest>

namespace {
class CountingLabel : public QLabel {
public:
    using QLabel::QLabel;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override {
        ++paints;
        QLabel::paintEvent(e);
    }
};

// Twelve 8 x 8 boxes at step `step` of their hops over an area of `size`.
QRegion hoppingBoxes(int step, QSize size) {
    QRegion out;
    for (int i = 0; i < 12; ++i)
        out += QRect((step * 37 + i * 53) % std::max(1, size.width() - 8), (step * 11 + i * 29) % std::max(1, size.height() - 8), 8, 8);
    return out;
}
// One hop: the step moves on; answers where the boxes were and are.
QRegion hop(int& step, QSize size) {
    QRegion dirty = hoppingBoxes(step, size);
    ++step;
    return dirty + hoppingBoxes(step, size);
}

// Small translucent boxes that hop about over everything, the way a skin's
// noise does: each step repaints where they were and where they go.
class Specks : public QWidget {
public:
    explicit Specks(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void step() { update(hop(m_step, size())); }
    QRegion boxes() const { return hoppingBoxes(m_step, size()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (const QRect& r : boxes()) p.fillRect(r, QColor(255, 255, 255, 60));
    }

private:
    int m_step = 0;
};

// A small part inside the subtree that changes colour on every step.
class Blinker : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;
    void step() {
        m_on = !m_on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), m_on ? QColor(250, 220, 40) : QColor(40, 120, 250));
    }

private:
    bool m_on = false;
};

// A moving backdrop under the subtree: a band that walks down the window.
class Backdrop : public QWidget {
public:
    using QWidget::QWidget;
    void step() {
        const QRect before = band();
        ++m_step;
        update(QRegion(before) + band());
    }
    QRect band() const { return QRect(0, (m_step * 7) % std::max(1, height()), width(), 24); }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.fillRect(e->rect(), QColor(20, 30, 60));
        p.fillRect(band(), QColor(200, 80, 40));
    }

private:
    int m_step = 0;
};

// A subtree with the hopping boxes drawn over its picture by itself (the
// way the cassette skin's glass is), not by a sibling widget over it.
class KeptWithSpecks : public KeptSubtree {
public:
    using KeptSubtree::KeptSubtree;
    int overPaints = 0;
    void step() { updateOver(hop(m_step, size())); }
    QRegion boxes() const { return hoppingBoxes(m_step, size()); }

protected:
    void paintOver(QPainter& p, const QRegion&) override {
        ++overPaints;
        for (const QRect& r : boxes()) p.fillRect(r, QColor(255, 255, 255, 60));
    }

private:
    int m_step = 0;
};

// A translucent child drawn onto the clear picture and then laid over the
// backdrop rounds its blend once more than one drawn onto the backdrop.
constexpr int kRounding = 1;

struct Rig {
    QWidget window;
    Backdrop* backdrop = new Backdrop(&window);
    KeptSubtree* kept = new KeptSubtree(&window);
    CountingLabel* title = new CountingLabel(QStringLiteral("Canción"), kept);
    CountingLabel* small = new CountingLabel(QStringLiteral("·"), kept);
    QLabel* card = new QLabel(kept);
    QListWidget* list = new QListWidget(kept);
    Specks* specks = new Specks(&window);
    Rig() {
        window.resize(320, 260);
        backdrop->setGeometry(window.rect());
        kept->setGeometry(window.rect());
        specks->setGeometry(window.rect());
        title->setGeometry(10, 10, 200, 30);
        small->setGeometry(230, 14, 10, 10);
        card->setGeometry(10, 200, 300, 50);
        card->setAutoFillBackground(true);
        QPalette pal = card->palette();
        pal.setColor(QPalette::Window, QColor(255, 255, 255, 110));
        card->setPalette(pal);
        card->setText(QStringLiteral("tarjeta translúcida"));
        list->setGeometry(10, 50, 200, 140);
        for (int i = 0; i < 60; ++i) list->addItem(QStringLiteral("Fila %1").arg(i));
        window.show();
    }
    void settle() { QCoreApplication::processEvents(); }
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            specks->step();
            backdrop->step();
            settle();
        }
    }
};
}  // namespace

class TestKeptSubtree : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { TestEnv::resetAll(); }

    // What moves over and under the subtree repaints as copies of its
    // picture: its children are not painted again.
    void movingLayersCopyThePictureInsteadOfPaintingChildren() {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        rig.steps(3);
        const int paints = rig.title->paints;
        const int copies = rig.kept->copies();
        const int redraws = rig.kept->partRedraws() + rig.kept->wholeRedraws();
        rig.steps(40);
        QCOMPARE(rig.title->paints, paints);
        QCOMPARE(rig.kept->partRedraws() + rig.kept->wholeRedraws(), redraws);
        QVERIFY(rig.kept->copies() >= copies + 40);
        QVERIFY(skin_record::shownAgainstFresh(rig.window) <= kRounding);
    }

    // Outside its children's boxes the picture is clear: a repaint copies
    // only what lies inside them, following children hidden and moved.
    void aRepaintCopiesOnlyTheChildrensBoxes() {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        const auto children = [&] {
            QRegion boxes;
            for (QWidget* w : {static_cast<QWidget*>(rig.title), static_cast<QWidget*>(rig.small), static_cast<QWidget*>(rig.card),
                               static_cast<QWidget*>(rig.list)})
                if (!w->isHidden()) boxes += w->geometry();
            return boxes;
        };
        rig.steps(3);
        for (int round = 0; round < 3; ++round) {
            if (round == 1) rig.card->hide();
            if (round == 2) rig.title->move(60, 120);
            rig.steps(2);
            QCOMPARE(rig.kept->shownBoxes(), children());
            QVERIFY(skin_record::shownAgainstFresh(rig.window) <= kRounding);
        }
        // Specks where no child lies: the subtree's copies copy nothing.
        rig.specks->setGeometry(264, 40, 50, 140);
        rig.settle();
        QVERIFY(!children().intersects(rig.specks->geometry()));
        const qint64 copied = rig.kept->pixelsCopied();
        const int copies = rig.kept->copies();
        for (int i = 0; i < 10; ++i) {
            rig.specks->step();
            rig.settle();
        }
        QVERIFY(rig.kept->copies() >= copies + 10);
        QCOMPARE(rig.kept->pixelsCopied(), copied);
        QVERIFY(skin_record::shownAgainstFresh(rig.window) <= kRounding);
    }

    // The picture is clear where no child lies: a repaint from a layer
    // under it copies only the children's boxes, and a child moved or
    // hidden moves those boxes with it.
    void copiesOnlyWhereAChildLies() {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        const QList<QWidget*> children{rig.title, rig.small, rig.card, rig.list};
        const auto area = [](const QRegion& region) {
            qint64 a = 0;
            for (const QRect& r : region) a += qint64(r.width()) * r.height();
            return a;
        };
        const auto backdropSteps = [&](int n) {
            QRegion boxes;
            for (QWidget* w : children)
                if (!w->isHidden()) boxes += w->geometry();
            const qreal dpr = rig.window.devicePixelRatioF();
            qint64 bound = 0, band = 0;
            const qint64 before = rig.kept->pixelsCopied();
            for (int i = 0; i < n; ++i) {
                const QRect old = rig.backdrop->band();
                rig.backdrop->step();
                const QRegion asked = QRegion(old) + rig.backdrop->band();
                bound += qint64(std::ceil(dpr * dpr * double(area(asked & boxes))));
                band += area(asked & rig.kept->rect());
                rig.settle();
            }
            const qint64 copied = rig.kept->pixelsCopied() - before;
            QVERIFY2(copied <= bound, qPrintable(QStringLiteral("%1 copied, %2 under children").arg(copied).arg(bound)));
            QVERIFY(copied < band);
        };
        rig.steps(3);
        backdropSteps(40);
        QVERIFY(skin_record::shownAgainstFresh(rig.window) <= kRounding);
        rig.card->hide();
        rig.title->move(100, 120);
        rig.settle();
        backdropSteps(40);
        QVERIFY(skin_record::shownAgainstFresh(rig.window) <= kRounding);
        rig.card->show();
        rig.settle();
        backdropSteps(40);
        QVERIFY(skin_record::shownAgainstFresh(rig.window) <= kRounding);
    }

    // Whatever changes inside shows at once, however small and wherever it
    // lies under the moving layers, and only what changed is drawn afresh.
    void aChangeInsideShowsAtOnce_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("new text") << QStringLiteral("text");
        QTest::newRow("a few pixels marked dirty") << QStringLiteral("tiny");
        QTest::newRow("a child moved") << QStringLiteral("move");
        QTest::newRow("a child hidden") << QStringLiteral("hide");
        QTest::newRow("a list scrolled by a row") << QStringLiteral("scroll");
        QTest::newRow("a list scrolled with nothing over it") << QStringLiteral("scroll bare");
        QTest::newRow("a row selected") << QStringLiteral("select");
        QTest::newRow("a new child") << QStringLiteral("add");
        QTest::newRow("the window resized") << QStringLiteral("resize");
    }
    void aChangeInsideShowsAtOnce() {
        QFETCH(QString, change);
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        if (change == QLatin1String("scroll bare")) rig.specks->hide();
        rig.steps(5);
        const qint64 redrawn = rig.kept->pixelsRedrawn();
        if (change == QLatin1String("text")) rig.title->setText(QStringLiteral("Otra canción más larga"));
        if (change == QLatin1String("tiny")) {
            QPalette pal = rig.small->palette();
            pal.setColor(QPalette::WindowText, Qt::yellow);
            rig.small->setPalette(pal);
        }
        if (change == QLatin1String("move")) rig.title->move(40, 16);
        if (change == QLatin1String("hide")) rig.card->hide();
        if (change.startsWith(QLatin1String("scroll"))) rig.list->verticalScrollBar()->setValue(rig.list->verticalScrollBar()->value() + 1);
        if (change == QLatin1String("select")) rig.list->setCurrentRow(2);
        if (change == QLatin1String("add")) {
            auto* extra = new QLabel(QStringLiteral("nueva"), rig.list->parentWidget());
            extra->setGeometry(220, 60, 90, 20);
            extra->show();
        }
        if (change == QLatin1String("resize")) rig.window.resize(360, 280);
        rig.settle();
        QVERIFY(skin_record::shownAgainstFresh(rig.window) <= kRounding);
        rig.steps(20);
        QVERIFY(skin_record::shownAgainstFresh(rig.window) <= kRounding);
        if (change != QLatin1String("resize") && change != QLatin1String("add"))
            QVERIFY2(rig.kept->pixelsRedrawn() - redrawn < qint64(rig.kept->width()) * rig.kept->height() / 2,
                     "a change drew more than half the picture afresh");
    }

    // A small part inside that changes on every step is drawn afresh
    // alone: the moving layers' repaints
    // around it stay copies. A change of its own beside it still shows.
    void aPartChangingEveryStepDrawsOnlyItself() {
        Rig rig;
        auto* blink = new Blinker(rig.kept);
        blink->setGeometry(250, 40, 12, 12);
        blink->show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        rig.steps(3);
        const qint64 redrawn = rig.kept->pixelsRedrawn();
        const int paints = blink->paints, titlePaints = rig.title->paints;
        const int steps = 20;
        for (int i = 0; i < steps; ++i) {
            blink->step();
            rig.steps(1);
        }
        QVERIFY(blink->paints >= paints + steps);
        QCOMPARE(rig.title->paints, titlePaints);
        const qreal dpr = rig.window.devicePixelRatioF();
        QVERIFY2(rig.kept->pixelsRedrawn() - redrawn <= qint64(steps * 12 * 12 * dpr * dpr),
                 qPrintable(QString::number(rig.kept->pixelsRedrawn() - redrawn)));
        QVERIFY(skin_record::shownAgainstFresh(rig.window) <= kRounding);
        // An ordinary change in the same frame is drawn too.
        rig.title->setText(QStringLiteral("Otra canción"));
        blink->step();
        rig.steps(1);
        QVERIFY(skin_record::shownAgainstFresh(rig.window) <= kRounding);
        QVERIFY(rig.title->paints > titlePaints);
        // Outside any subtree the change is an ordinary one.
        auto* loose = new Blinker(&rig.window);
        loose->setGeometry(280, 40, 12, 12);
        loose->show();
        rig.settle();
        const int loosePaints = loose->paints;
        loose->step();
        rig.settle();
        QVERIFY(loose->paints > loosePaints);
    }

    // A change inside that comes in the same paint as a step of the layers
    // moving over and under the subtree draws afresh only what changed,
    // not all the step repaints.
    void aChangeDuringAStepDrawsOnlyTheChange() {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        rig.steps(5);
        for (int i = 0; i < 4; ++i) {
            const qint64 redrawn = rig.kept->pixelsRedrawn();
            rig.title->setText(QStringLiteral("Canción %1").arg(i));
            rig.steps(1);
            const qreal dpr = rig.kept->devicePixelRatioF();
            const qint64 titleBox = qint64(rig.title->width() * dpr) * qint64(rig.title->height() * dpr);
            QVERIFY2(rig.kept->pixelsRedrawn() - redrawn <= titleBox,
                     qPrintable(QStringLiteral("%1 pixels afresh for a title of %2").arg(rig.kept->pixelsRedrawn() - redrawn).arg(titleBox)));
            QVERIFY(skin_record::shownAgainstFresh(rig.window) <= kRounding);
        }
        // A repaint asked for at once still draws the change.
        rig.title->setText(QStringLiteral("Al instante"));
        rig.backdrop->step();
        rig.window.repaint();
        QVERIFY(skin_record::shownAgainstFresh(rig.window) <= kRounding);
    }

    // A child moved out of the subtree (a key that must lie over a moving
    // layer) is no longer the subtree's: moving, resizing or hiding it
    // outside draws nothing of the picture afresh, and what shows stays a
    // fresh drawing.
    void aChildMovedOutIsNoLongerWatched() {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        rig.steps(3);
        rig.list->setParent(&rig.window);
        rig.list->show();
        rig.settle();
        rig.steps(3);
        const qint64 redrawn = rig.kept->pixelsRedrawn();
        rig.list->move(90, 40);
        rig.list->resize(180, 120);
        rig.list->verticalScrollBar()->setValue(rig.list->verticalScrollBar()->value() + 3);
        rig.list->hide();
        rig.list->show();
        rig.settle();
        rig.steps(5);
        QCOMPARE(rig.kept->pixelsRedrawn(), redrawn);
        QVERIFY(skin_record::shownAgainstFresh(rig.window) <= kRounding);
    }

    // A child taken out of the subtree (to be a moving layer of its own
    // over it) is no longer its concern: moving, resizing, hiding or
    // showing it later neither breaks the subtree nor draws its picture
    // afresh, and a list taken out scrolls without redrawing it either.
    void aChildTakenOutIsLeftAlone() {
        Rig rig;
        rig.title->setParent(&rig.window);
        rig.title->show();
        rig.list->setParent(&rig.window);
        rig.list->show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        rig.steps(3);
        const qint64 redrawn = rig.kept->pixelsRedrawn();
        for (int i = 0; i < 5; ++i) {
            rig.title->move(12 + i, 10);
            rig.title->resize(200 - i, 30);
            rig.title->hide();
            rig.title->show();
            rig.list->verticalScrollBar()->setValue(i + 1);
            rig.settle();
        }
        QCOMPARE(rig.kept->pixelsRedrawn(), redrawn);
        rig.steps(5);
        QVERIFY(skin_record::shownAgainstFresh(rig.window) <= kRounding);
        // Put back, it is watched again: a move inside shows at once.
        rig.title->setParent(rig.kept);
        rig.title->show();
        rig.settle();
        rig.title->move(40, 16);
        rig.settle();
        QVERIFY(skin_record::shownAgainstFresh(rig.window) <= kRounding);
    }

    // A grab draws the children live, so a test's fresh drawing is one.
    // A layer the subtree draws over its own picture asks only for its boxes
    // (Qt widens a widget with an effect to its bounding box): its steps
    // copy the picture under the boxes and draw no child afresh, and what
    // shows, grabs included, has the layer over the children.
    void aLayerOverThePictureCopiesIt() {
        QWidget window;
        window.resize(320, 260);
        auto* backdrop = new Backdrop(&window);
        auto* kept = new KeptWithSpecks(&window);
        auto* title = new CountingLabel(QStringLiteral("Canción"), kept);
        backdrop->setGeometry(window.rect());
        kept->setGeometry(window.rect());
        title->setGeometry(10, 10, 300, 240);
        title->setAutoFillBackground(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int i = 0; i < 3; ++i) {
            kept->step();
            QCoreApplication::processEvents();
        }
        const int paints = title->paints, over = kept->overPaints;
        const qint64 redrawn = kept->pixelsRedrawn();
        for (int i = 0; i < 30; ++i) {
            kept->step();
            QCoreApplication::processEvents();
        }
        QCOMPARE(title->paints, paints);
        QCOMPARE(kept->pixelsRedrawn(), redrawn);
        QVERIFY(kept->overPaints >= over + 30);
        QVERIFY(skin_record::shownAgainstFresh(window) <= kRounding);
    }

    void grabsDrawTheChildrenLive() {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        rig.steps(2);
        const int copies = rig.kept->copies();
        const int paints = rig.title->paints;
        (void)rig.window.grab();
        QCOMPARE(rig.kept->copies(), copies);
        QVERIFY(rig.title->paints > paints);
    }
};

QTEST_MAIN(TestKeptSubtree)
#include "tst_kept_subtree.moc"
