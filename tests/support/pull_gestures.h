#pragma once
// The pull-to-refresh gestures as the window delivers them: wheel turns
// upwards over a scroll area's viewport, and F5 on the area.
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QtTest>

inline void wheelUp(QAbstractScrollArea* area, int notches) {
    for (int i = 0; i < notches; ++i) {
        const QPointF at(area->viewport()->width() / 2, 10);
        QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(area->viewport(), &wheel);
    }
}

inline void pressF5(QAbstractScrollArea* area) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &key);
}

// Rows (width, gesture, refreshes) for a page at a phone and a desktop
// width: one notch is short of the pull; two notches and F5 refresh.
inline void addPullGestureRows() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("refreshes");
    for (int width : {430, 1280}) {
        const QString w = QString::number(width);
        QTest::newRow(qPrintable(w + QStringLiteral(": one wheel notch"))) << width << "notch" << false;
        QTest::newRow(qPrintable(w + QStringLiteral(": two wheel notches"))) << width << "notches" << true;
        QTest::newRow(qPrintable(w + QStringLiteral(": F5"))) << width << "F5" << true;
    }
}
