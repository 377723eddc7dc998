// The references for a window: a minimal Qt Widgets program (only
// QtWidgets linked), one plain window of the size given as WxH; with
// "--list N" the window is a plain QListView of N rows.
#include <QApplication>
#include <QListView>
#include <QStringList>
#include <QStringListModel>
#include <QWidget>
#include <memory>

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
    } else {
        window = std::make_unique<QWidget>();
    }
    window->resize(wh.value(0).toInt(), wh.value(1).toInt());
    window->show();
    return app.exec();
}
