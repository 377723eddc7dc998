/*
 * Puts a ring over the control that took the focus from a real press of Tab. An event filter on
 * the application raises a flag on the press, and a focus-in that arrives while the flag is up
 * builds the ring as a child of the control. One control and its ring are held at a time; the old
 * pair is let go before a new one is set. The filter only watches: it returns false on each path,
 * so the events go on to their widgets.
 */
#include "widgets/focus_marks.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace {
const char* const kRingName = "focusMark";

class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget* control) : QWidget(control) {
        setObjectName(QString::fromLatin1(kRingName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        // Half the shorter side caps the radius, so a small control gets a pill: 40 by 20 leaves
        // 37 by 17 after the inset, hence 8.5 instead of 12.
        const qreal radius = std::min<qreal>(12, std::min(r.width(), r.height()) / 2);
        // A dark line under the light one keeps the ring visible on light
        // fills (an accent button) as well as on the dark pages.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 0, 0, 150), 3.5));
        p.drawRoundedRect(r, radius, radius);
        p.setPen(QPen(QColor(255, 255, 255, 235), 2));
        p.drawRoundedRect(r, radius, radius);
    }
};

bool drawsOwnMark(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || w->property("ownFocusMark").toBool();
}

class FocusMarks : public QObject {
public:
    FocusMarks() : QObject(qApp) { qApp->installEventFilter(this); }
    ~FocusMarks() override {
        // As a child of the application this object is deleted after qApp has become null, so the
        // pointer needs the check.
        if (qApp) qApp->removeEventFilter(this);
        clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // One press can pass here several times (the window, the widget, its parents); testing
            // m_byKey queues a single reset for them.
            if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !m_byKey) {
                // Qt also gives the focus "by Tab" to the next control when
                // the focused one is hidden or deleted: only a real key press
                // shows the ring, until the press has been handled.
                m_byKey = true;
                QTimer::singleShot(0, this, [this] { m_byKey = false; });
            }
            return false;
        }
        if (type != QEvent::FocusIn && type != QEvent::FocusOut && type != QEvent::Resize) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !w->isWidgetType()) return false;
        if (type == QEvent::Resize) {
            if (w == m_control && m_ring) m_ring->setGeometry(w->rect());
            return false;
        }
        if (type == QEvent::FocusOut) {
            if (w == m_control) clear();
            return false;
        }
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if ((reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) || !m_byKey) {
            clear();
            return false;
        }
        if (drawsOwnMark(w)) {
            clear();
            return false;
        }
        show(w);
        return false;
    }

private:
    void show(QWidget* control) {
        clear();
        m_control = control;
        m_ring = new FocusRing(control);
        m_ring->setGeometry(control->rect());
        m_ring->raise();
        m_ring->show();
    }
    // Runs while events are being delivered, hence deleteLater. Hiding takes the ring off the
    // screen at once and makes focusMarkOf skip it while it is still a child awaiting deletion.
    void clear() {
        if (m_ring) m_ring->deleteLater();
        if (m_ring) m_ring->hide();
        m_ring = nullptr;
        m_control = nullptr;
    }
    QPointer<QWidget> m_control;
    QPointer<FocusRing> m_ring;
    bool m_byKey = false;
};
}  // namespace

void installFocusMarks() {
    // Becomes null when the application deletes the watcher, so a later application object can get
    // its own.
    static QPointer<QObject> installed;
    if (installed || !qApp) return;
    installed = new FocusMarks;
}

QWidget* focusMarkOf(const QWidget* control) {
    if (!control) return nullptr;
    for (QObject* c : control->children()) {
        auto* w = qobject_cast<QWidget*>(c);
        if (w && w->objectName() == QLatin1String(kRingName) && !w->isHidden()) return w;
    }
    return nullptr;
}
