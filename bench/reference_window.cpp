// The references for a window: a minimal Qt Widgets program (only
// QtWidgets linked), one plain window of the size given as WxH; with
// "--list N" the window is a plain QListView of N rows; with "--dots" the
// window shows the sign-in screen's motion the plainest way Qt gives: 24
// small translucent dots rising over a picture at ten frames a second
// (each frame repaints the dots' old and new boxes at once) and the picture
// shifted every 2/3 s (a whole-window repaint; "--dots still": the picture
// stands still), so its figure is what any Qt window showing that motion
// pays here.
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>
#include <QStringList>
#include <QStringListModel>
#include <QWidget>
#include <cmath>
#include <memory>

namespace {
class Dots : public QWidget {
public:
    explicit Dots(bool shifts) : m_shifts(shifts) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(&m_timer, &QTimer::timeout, this, &Dots::tick);
        m_timer.start(100);
        m_clock.start();
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        m_picture = QImage(size() + QSize(200, 0), QImage::Format_RGB32);
        QPainter g(&m_picture);
        QRadialGradient gradient(QPointF(m_picture.width() / 2.0, height() * 0.17), 1.45 * std::min(width(), height()));
        gradient.setColorAt(0, QColor::fromRgba(0xFF7B253B));
        gradient.setColorAt(0.5, QColor::fromRgba(0xFF231021));
        gradient.setColorAt(1, QColor::fromRgba(0xFF050609));
        g.fillRect(m_picture.rect(), gradient);
    }
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        for (const QRect& r : event->region()) p.drawImage(r.topLeft(), m_picture, r.translated(m_shift, 0));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 26));
        for (int i = 0; i < 24; ++i) {
            const int r = i % 4 + 2;
            p.drawEllipse(centre(i, m_t), r, r);
        }
    }

private:
    QPointF centre(int i, double t) const {
        const double w = std::max(1, width()), h = std::max(1, height());
        double y = std::fmod(71.0 * i + h - (32.0 * (i % 4) + 110) * t, h);
        if (y < 0) y += h;
        return QPointF(std::fmod(97.0 * i, w), y);
    }
    QRect box(int i, double t) const {
        const double r = i % 4 + 3;
        const QPointF c = centre(i, t);
        return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r).toAlignedRect();
    }
    void tick() {
        const double t = std::fmod(m_clock.elapsed() / 12000.0, 1.0);
        QRegion dirty;
        for (int i = 0; i < 24; ++i) dirty += box(i, m_t) | box(i, t);
        m_t = t;
        if (m_shifts && m_clock.elapsed() - m_shiftedMs >= 666) {
            m_shiftedMs = m_clock.elapsed();
            m_shift = (m_shift + 20) % 200;
            dirty = rect();
        }
        repaint(dirty);
    }
    bool m_shifts;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QImage m_picture;
    double m_t = 0;
    qint64 m_shiftedMs = 0;
    int m_shift = 0;
};
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QStringList wh = args.value(1, QStringLiteral("1280x720")).split(QLatin1Char('x'));
    const int list = args.indexOf(QStringLiteral("--list"));
    std::unique_ptr<QWidget> window;
    QStringListModel model;
    if (list > 0) {
        QStringList rows;
        const int n = args.value(list + 1).toInt();
        rows.reserve(n);
        for (int i = 0; i < n; ++i) rows << QStringLiteral("Pieza %1 · Intérprete %2").arg(i + 1).arg(i % 97 + 1);
        model.setStringList(rows);
        auto* view = new QListView;
        view->setUniformItemSizes(true);
        view->setModel(&model);
        window.reset(view);
    } else if (const int dots = args.indexOf(QStringLiteral("--dots")); dots > 0) {
        window = std::make_unique<Dots>(args.value(dots + 1) != QLatin1String("still"));
    } else {
        window = std::make_unique<QWidget>();
    }
    window->resize(wh.value(0).toInt(), wh.value(1).toInt());
    window->show();
    return app.exec();
}
