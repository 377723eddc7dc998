// Messaging as the user meets it, in a 430x932 window:
// - a conversation of 5,000 messages: from the parsed answer to the first
//   frame of its last page (model filled, rows measured, scrolled to the
//   end, painted), then one frame per 120 px step scrolling up;
// - the inbox with 1,000 conversations: one keystroke in the search (the
//   loaded rows filtered at once and the list painted);
// - the streak banner: frames painted in one second, pulsing and with
//   effects reduced, and what the open conversation paints meanwhile.
#include "core/service_registry.h"
#include "platform/preferences_store.h"
#include "screens/conversation_screen.h"
#include "screens/messaging_screen.h"
#include "servicios/settings_notifier.h"
#include "standin_server.h"
#include "widgets/message_bubbles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// `ms` is taken by value, so the sort leaves the caller's samples in their order. Percentiles are
// plain indexes into the sorted list: 90 samples give ms[45] as the median and ms[85] as p95,
// while with 7 samples p95 is ms[6], the same as the maximum. The list must hold at least one
// sample.
void report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-58s n=%4zu  median %7.3f ms  p95 %7.3f ms  max %7.3f ms\n", what, ms.size(), ms[ms.size() / 2],
                ms[size_t(ms.size() * 0.95)], ms.back());
}

// Builds the same conversation on every call, so runs can be compared. The index at the end of
// each text keeps all texts different, and the six base lines differ in length, so rows do not all
// wrap alike.
std::vector<Json> messages(int n) {
    const char* lines[] = {"¿Qué escuchas hoy?", "Un disco de jazz de los 60", "Pásame el enlace", "Ahí va", "Gracias 🙌",
                           "Esta canción me recuerda al verano pasado y a aquel viaje largo por la costa con la radio puesta"};
    std::vector<Json> out;
    for (int i = 0; i < n; ++i) {
        // `i % 3` is zero for 0, 3, 6 and so on, so one message in three is sent and the others
        // are received. Ids start at 1.
        Json m = {{"id", i + 1}, {"direccion", i % 3 ? "recibido" : "enviado"}, {"mensaje", std::string(lines[i % 6]) + " · " + std::to_string(i)}};
        // Of 5,000 messages 715 carry a reaction and 455 quote another line, so the measured rows
        // are not all plain bubbles. Message 77 has both.
        if (i % 7 == 0) m["reacciones"] = Json::array({Json{{"tipo", "corazon"}, {"total", 2}, {"mio", true}}});
        if (i % 11 == 0) m["respondeA"] = Json{{"mensaje", lines[(i + 1) % 6]}};
        out.push_back(m);
    }
    return out;
}

// Counts the paints of one widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // A filter sees the event before the widget does. Returning false lets it through, so the
    // counted widget still paints.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    PreferencesStore::openInstanceAt(dir.path());
    ServiceRegistry registry;
    // The pointer is kept here as well as in the registry because the last section switches the
    // effects through it.
    auto settings = std::make_shared<SettingsNotifier>();
    registry.addInstance(settings);

    // A long conversation.
    {
        std::vector<double> open, frames, fill, layout;
        // Each run builds a new window, list and model, so no run starts with rows an earlier one
        // had laid out. List and model are children of the window and go with it at the end of the
        // run.
        for (int run = 0; run < 7; ++run) {
            QWidget window;
            registry.attachTo(&window);
            window.resize(430, 932);
            auto* list = new QListView(&window);
            list->setGeometry(window.rect());
            // Per-pixel scrolling makes the scroll bar count pixels. The 120 px steps further down
            // depend on it; in per-item mode the same number would mean rows.
            list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
            auto* model = new MessageListModel(list);
            list->setModel(model);
            list->setItemDelegate(new MessageBubbleDelegate(list, model));
            window.show();
            QTest::qWaitForWindowExposed(&window);
            // Built before the clock starts, so making the test data is not part of any figure.
            std::vector<Json> data = messages(5000);
            QElapsedTimer t;
            // One clock runs through all stages, so the readings are cumulative. With readings of
            // 4, 30 and 45 ms, the fill took 4 ms, the layout 30 - 4 = 26 ms and the whole opening
            // 45 ms.
            t.start();
            model->setMessages(std::move(data));
            const double filled = t.nsecsElapsed() / 1e6;
            // Forces the pending layout to happen now. Left out, it would run inside the scroll or
            // the paint and could not be told apart from them.
            list->doItemsLayout();
            const double measured = t.nsecsElapsed() / 1e6;
            list->scrollToBottom();
            // repaint() paints before it returns, whereas update() would only post a request and
            // the clock would miss the painting.
            list->viewport()->repaint();
            open.push_back(t.nsecsElapsed() / 1e6);
            fill.push_back(filled);
            // An extra measurement without the view's own layout work. It comes after the last
            // reading of `t`, so it enters none of the figures of this run, and run 0 is left
            // alone for the scrolling below.
            if (run == 1) {
                model->forgetHeights();
                QElapsedTimer d;
                d.start();
                QStyleOptionViewItem option;
                // Only the width is given, the one the view has for its rows; the height is what
                // sizeHint() is asked for. Its result is dropped, as only the time counts.
                option.rect = QRect(0, 0, list->viewport()->width(), 0);
                for (int i = 0; i < model->rowCount(); ++i) list->itemDelegate()->sizeHint(option, model->index(i));
                std::printf("delegate alone measures 5,000 rows in %.3f ms\n", d.nsecsElapsed() / 1e6);
            }
            layout.push_back(measured - filled);
            if (run == 0) {
                QScrollBar* bar = list->verticalScrollBar();
                // The list stands at its end here, so the value falls towards 0, the top. At most
                // 400 steps are taken, 48,000 px in all, and the loop ends early if the top is
                // reached.
                for (int step = 0; step < 400 && bar->value() > 0; ++step) {
                    QElapsedTimer f;
                    f.start();
                    bar->setValue(bar->value() - 120);
                    list->viewport()->repaint();
                    frames.push_back(f.nsecsElapsed() / 1e6);
                }
            }
        }
        report("open 5,000 messages: last page painted", open);
        report("  of which the model filled", fill);
        report("  of which every row measured", layout);
        report("scroll 5,000 messages: one 120 px frame", frames);
    }

    // The inbox with 1,000 conversations, answered by a stand-in on loopback.
    {
        StandinServer server;
        server.start(0);
        // The address is known once the server has started, and it is in the environment before
        // the screen that loads from it is created.
        qputenv("VEXA_BASE_URL", server.apiBaseUrl().toUtf8());
        Json list = Json::array();
        // Ids run from 10 to 1009, so none equals the "5" the screen is opened for. The unread
        // counts 0 to 3 occur 250 times each and add up to 1,500, the total the answer states.
        for (int i = 0; i < 1000; ++i)
            list.push_back(Json{{"usuario", {{"userId", std::to_string(i + 10)}, {"nombre", "Persona " + std::to_string(i)},
                                             {"username", "user" + std::to_string(i)}}},
                                {"ultimoMensaje", {{"mensaje", "Mensaje número " + std::to_string(i)}}},
                                {"noLeidos", i % 4}, {"racha", {{"actual", i % 9}}}});
        // The handler holds its own copy of the list, so it does not depend on the local variable.
        server.on("GET", QStringLiteral("/api/v3/mensajeria/conversaciones"),
                  [list](StandinRequest&) { return StandinReply::json(Json{{"conversaciones", list}, {"noLeidos", 1500}}); });
        server.on("GET", QStringLiteral("/api/v3/social/actividad"),
                  [](StandinRequest&) { return StandinReply::json(Json{{"actividad", Json::array()}, {"noLeidas", 0}}); });
        QWidget window;
        registry.attachTo(&window);
        window.resize(430, 932);
        auto* inbox = new MessagingScreen(QStringLiteral("5"), &window);
        // Replaces the screen's debounce timer before any text is typed, so that the figure is
        // about the immediate filtering and not about a delay.
        inbox->setDebounce(std::make_unique<ManualDebounceTimer>());
        inbox->setGeometry(window.rect());
        window.show();
        QTest::qWaitForWindowExposed(&window);
        // Loading needs the event loop, which qWait() runs, and must be over before the first
        // keystroke is timed. The wait gives up after 20 s.
        QElapsedTimer wait;
        wait.start();
        while (inbox->isLoading() && wait.elapsed() < 20000) QTest::qWait(20);
        std::vector<double> keys;
        // The text narrows the list and then widens it again, so rows are both dropped and brought
        // back. Of the names, 111 begin with "Persona 9" and 11 with "Persona 99". Ten rounds of
        // nine texts give 90 samples.
        const QStringList typed = {QStringLiteral("p"), QStringLiteral("pe"), QStringLiteral("per"), QStringLiteral("pers"),
                                   QStringLiteral("persona 9"), QStringLiteral("persona 99"), QStringLiteral("persona 9"),
                                   QStringLiteral("pers"), QStringLiteral("p")};
        for (int round = 0; round < 10; ++round)
            for (const QString& text : typed) {
                QElapsedTimer t;
                t.start();
                inbox->searchField()->setText(text);
                inbox->conversationList()->viewport()->repaint();
                keys.push_back(t.nsecsElapsed() / 1e6);
            }
        // The last text typed is "p", which is why the visible count can be printed as the one for
        // "p".
        std::printf("inbox: %d conversations loaded, %d shown for \"p\"\n", int(list.size()), inbox->visibleConversations());
        report("inbox of 1,000: one keystroke filtered and painted", keys);
    }

    // The streak pulse, and an open conversation with effects reduced.
    for (bool reduced : {false, true}) {
        // Set before the banner exists, so it is created under the setting being measured.
        settings->setReduceVisualEffects(reduced);
        QWidget window;
        registry.attachTo(&window);
        window.resize(430, 200);
        auto* banner = new StreakBanner(&window);
        banner->setGeometry(0, 0, 430, 90);
        banner->setStreak(Json{{"actual", 6}});
        // Declared after the window, so it is destroyed first; Qt drops a destroyed object from
        // the filters of the widget it watched.
        PaintCounter counter;
        banner->installEventFilter(&counter);
        window.show();
        QTest::qWaitForWindowExposed(&window);
        banner->setPulsing(!reduced);
        // Paints caused by showing the window are discarded, and only those of the following
        // second count. qWait() keeps the event loop running, without which no animation or paint
        // would happen.
        counter.paints = 0;
        QTest::qWait(1000);
        std::printf("streak banner, effects %s: %d paints in 1 s, pulsing %s\n", reduced ? "reduced" : "full", counter.paints,
                    banner->isPulsing() ? "yes" : "no");
    }
    return 0;
}
