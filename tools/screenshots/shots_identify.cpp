// The song identification page in the real window after a real sign-in:
// each stage (listening, processing, result, other candidates, missing song,
// error), the test tab's card, the wrong-identification dialog and the
// history, at the three display-mode sizes. A fake microphone hands in
// recordings that choose the stand-in's answer.
#include "real_window.h"
#include "platform/await_signal.h"

#include "../../tests/support/fake_audio_recorder.h"
#include "screens/identify_screen.h"
#include "standin_catalogue.h"

#include <QCoro/QCoroTimer>
#include "widgets/found_songs_history_view.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

namespace {
class Gate : public QObject {
public:
    bool open = false;
};

struct Stage {
    QString name;
    QByteArray answer;
    // False leaves the Gate closed, so the record wait lasts far longer than the picture needs.
    bool finish = true;        // let the recording end
    int uploadDelayMs = 0;     // keep the processing view up
    // Runs once the page is open and has settled; may be empty.
    std::function<void(IdentifyScreen*)> after;  // what to do before the picture
};

// Puts whole catalogue songs into a reply: $S1 becomes the JSON of song 1. Only ids 1, 2, 3 and 5
// are replaced, and each must exist in the catalogue, since the result is dereferenced unchecked.
QByteArray answerWith(shots::SignedInWindow& w, QString answer) {
    for (qint64 id : {1, 2, 3, 5})
        answer.replace(QStringLiteral("$S%1").arg(id), QString::fromStdString(w.server().catalogue().song(id)->dump()));
    return answer.toUtf8();
}

// Skips hidden widgets with the same object name; null when none is showing, so callers test the
// result.
template <class T = QWidget>
T* visible(QWidget* root, const QString& name) {
    for (T* x : root->findChildren<T*>(name))
        if (x->isVisible()) return x;
    return nullptr;
}
}  // namespace

int main(int argc, char** argv) {
    shots::FreshHome home;
    QDir().mkpath(home.path() + QStringLiteral("/run"));
    // The XDG rules want the runtime folder open to its owner alone. FreshHome does not set this
    // variable, so it is done here, before QApplication starts.
    QFile::setPermissions(home.path() + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (home.path() + QStringLiteral("/run")).toUtf8());
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;

    // The history tab shows the demo account's own found songs.

    const QList<Stage> stages{
        {QStringLiteral("identify_listening"), answerWith(w, R"({"found":true,"song":$S1})"), false, 0, {}},
        {QStringLiteral("identify_processing"), answerWith(w, R"({"found":true,"song":$S1})"), true, 20000, {}},
        {QStringLiteral("identify_result"),
         answerWith(w, R"({"found":true,"song":$S1,"score":0.93,"match_engine":"huella"})"), true, 0, {}},
        {QStringLiteral("identify_result_candidates"),
         answerWith(w, R"({"possible_match":true,"matches":[{"song":$S2,"score":0.82,"reasons":["huella"]},{"song":$S3,"score":0.64},{"song":$S5,"score":0.41}]})"),
         true, 0, {}},
        {QStringLiteral("identify_missing"),
         R"({"success":false,"detected_title":"Mar de fondo","detected_artist":"Coro Norte","detected_album":"Olas"})", true,
         0, {}},
        {QStringLiteral("identify_error"), R"({"success":false,"user_message":"No pudimos reconocer esta canción."})", true,
         0, {}},
        {QStringLiteral("identify_beta_intro"), answerWith(w, R"({"found":true,"song":$S1})"), true, 0,
         [](IdentifyScreen* s) { s->tabs()->setCurrentIndex(1); }},
        {QStringLiteral("identify_wrong_dialog"), answerWith(w, R"({"found":true,"song":$S1,"score":0.93})"), true, 0,
         [](IdentifyScreen* s) {
             if (auto* b = visible<QPushButton>(s, QStringLiteral("wrongButton"))) b->click();
             shots::settle(300);
             // Searched from the top-level window, because the dialog need not be a child of the
             // screen.
             if (auto* e = visible<QLineEdit>(s->window(), QStringLiteral("wrongArtist"))) e->setText(QStringLiteral("Luna Arriaga"));
         }},
        {QStringLiteral("identify_history"), answerWith(w, R"({"found":true,"song":$S1})"), true, 0,
         [](IdentifyScreen* s) {
             s->tabs()->setCurrentIndex(2);
             shots::waitFor([&] {
                 auto* h = s->findChild<FoundSongsHistoryView*>();
                 return h && !h->isLoading();
             });
         }},
    };

    for (const Stage& stage : stages) {
        w.saveAtModeSizes(stage.name, [&](AppDisplayMode) -> Route* {
            // A dialog left open by the previous picture goes first.
            while (rootNavigatorKey()->top() && rootNavigatorKey()->top()->kind() == RouteKind::Dialog)
                rootNavigatorKey()->removeRoute(rootNavigatorKey()->top());
            auto mic = std::make_shared<FakeMicrophone>();
            mic->answer(stage.answer);
            auto gate = std::make_shared<Gate>();
            gate->open = stage.finish;
            IdentifyHooks h;
            h.makeRecorder = [mic] { return std::unique_ptr<AudioRecorder>(std::make_unique<FakeAudioRecorder>(mic)); };
            // Only the record wait can block, for 60 seconds with the gate closed; other waits
            // return at once, so an open gate ends the recording without delay.
            h.wait = [gate](int ms) -> QCoro::Task<void> {
                if (ms == IdentifyController::kRecordMs && !gate->open)
                    co_await sleepMs(60000);
            };
            StandinBehaviour slow;
            // The 20000 ms of identify_processing outlasts the roughly two seconds between opening
            // the page and saving it.
            slow.delayMs = stage.uploadDelayMs;
            if (stage.uploadDelayMs > 0)
                w.server().setBehaviour(QStringLiteral("/api/v3/identificar-audio"), slow);
            else
                w.server().clearBehaviours();
            auto* screen = new IdentifyScreen(h);
            Route* route = w.openPage(screen);
            shots::settle(900);
            if (stage.after) stage.after(screen);
            return route;
        });
    }
    // Drops any delay still set once the last stage is done.
    w.server().clearBehaviours();
    return 0;
}
