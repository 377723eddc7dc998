// Text from the server shown by the widgets the app builds is plain text:
// a field that looks like HTML with an image naming a pipe is shown as
// typed, in labels, painted lists and tooltips, and the pipe is never
// opened (rich text would make Qt open and read the named file).
#include "screens/settings/network_playback_settings_screen.h"
#include "core/app_frame.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "reproductores/full_player.h"
#include "reproductores/mini_player_window.h"
#include "reproductores/playback_controller.h"
#include "screens/desktop/desktop_home_experience.h"
#include "screens/desktop/desktop_home_panels.h"
#include "screens/social_profile_screen.h"
#include "services/liquid_glass_controller.h"
#include "services/remote_playback_service.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_services.h"
#include "support/playback_fixtures.h"
#include "support/playback_rig.h"
#include "support/recording_window_manager.h"
#include "standin_server.h"
#include "support/test_env.h"
#include "theme/app_color_notifier.h"
#include "utils/app_directories.h"
#include "widgets/line_limited_label.h"
#include "widgets/output_picker.h"
#include "widgets/shared_content_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
// A named pipe that counts the readers that open it. A helper thread waits
// to open the writing end (which completes only when a reader opens the
// pipe) and closes it at once, so a reader sees the end of the file instead
// of blocking forever.
class CountingFifo {
public:
    // The pipe must exist before the thread tries to open it. If mkfifo fails no thread is
    // started, ok() answers false and stop() has nothing to join.
    CountingFifo() {
        m_path = m_dir.path() + QStringLiteral("/tubo");
        m_ok = ::mkfifo(QFile::encodeName(m_path).constData(), 0600) == 0;
        if (m_ok) m_watcher = std::thread([this] { watch(); });
    }
    // Needed even when a test returns early on a failed check: destroying a std::thread that is
    // still joinable ends the process.
    ~CountingFifo() { stop(); }
    bool ok() const { return m_ok; }
    QString path() const { return m_path; }
    // Stops the watcher; answers how many readers opened the pipe.
    int stop() {
        // After the first join the thread is no longer joinable, so a second call, such as the
        // destructor's, just returns the same count.
        if (m_watcher.joinable()) {
            // Set before the pipe is opened below. The watcher wakes because of that open and must
            // find the flag already raised, or it would count our own reader.
            m_stopping = true;
            // Our own reader releases the watcher's pending open.
            const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK);
            // Our reading end stays open until the thread has finished; closing it earlier could
            // leave the watcher blocked in an open that no reader completes.
            m_watcher.join();
            if (fd >= 0) ::close(fd);
        }
        return m_opens;
    }

private:
    // Runs on the helper thread and spends its time blocked in open(). Each completed open is
    // closed, checked against the stop flag and only then counted, so the reader that releases the
    // thread at the end is left out.
    void watch() {
        const QByteArray native = QFile::encodeName(m_path);
        while (true) {
            const int fd = ::open(native.constData(), O_WRONLY);
            if (fd >= 0) ::close(fd);
            if (m_stopping) return;
            if (fd >= 0) ++m_opens;
        }
    }
    // Declared first, so it is destroyed last: the folder with the pipe is removed only after the
    // thread has been joined.
    QTemporaryDir m_dir;
    QString m_path;
    bool m_ok = false;
    // Written by the test's thread and read by the watcher, while the count goes the other way;
    // both are atomic because no lock guards them.
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_opens{0};
    std::thread m_watcher;
};

// What a label shows: its text, or the text its markup renders.
QString shownText(const QLabel* label) {
    // Follows QLabel's own rule: AutoText counts as markup only when Qt::mightBeRichText says so.
    // Rendering that markup drops its tags, so a label that interprets the server's text no longer
    // contains the typed string.
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
}

// Qt's tooltip widget is a private class, so it can only be recognised by its class name among the
// top-level windows.
QLabel* visibleToolTipLabel() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) return qobject_cast<QLabel*>(w);
    return nullptr;
}

// Shows the tooltip of `target` at `pos` the way the mouse would; answers
// what the tooltip shows (painted too), empty when none appears.
QString showToolTip(QWidget* target, QPoint pos) {
    QToolTip::hideText();
    QHelpEvent event(QEvent::ToolTip, pos, target->mapToGlobal(pos));
    // Sent straight to the widget and handled before the call returns, so the tooltip can be
    // looked up at once, without a real mouse or a hover delay.
    QApplication::sendEvent(target, &event);
    QLabel* tip = visibleToolTipLabel();
    if (!tip) return {};
    // Forces the tooltip to be painted. An image named in its markup would be loaded by then,
    // while the pipe is still being watched.
    tip->grab();
    const QString text = shownText(tip);
    QToolTip::hideText();
    return text;
}

// Kept apart because some rows require the text in a tooltip, where finding it in a label is not
// enough.
struct Shown {
    QStringList labels;
    QStringList toolTips;
};

// Paints `root`, then reads every label and shows every tooltip under it
// (widgets' own and the first row of each list).
Shown inspect(QWidget* root) {
    Shown out;
    // Painting comes first, so anything that markup would load is asked for even if no window
    // system ever exposes the widget.
    root->grab();
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren leaves out the widget it is called on, and the root may itself be a label or
    // have a tooltip.
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        // Visibility is judged relative to the root, so widgets hidden inside it are skipped
        // whatever the state of the windows above it.
        if (!w->isVisibleTo(root) && w != root) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) out.labels << shownText(label);
        // Painted with drawText, never read as markup.
        if (auto* painted = qobject_cast<LineLimitedLabel*>(w)) out.labels << painted->text();
        if (!w->toolTip().isEmpty()) out.toolTips << showToolTip(w, w->rect().center());
        // Rows of an item view have tooltips of their own, which toolTip() of the view does not
        // report. The event goes to the viewport because visualRect gives viewport coordinates; a
        // row without a valid rectangle is passed over.
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model() && view->model()->rowCount() > 0) {
            const QModelIndex first = view->model()->index(0, 0);
            const QRect r = view->visualRect(first);
            if (r.isValid()) out.toolTips << showToolTip(view->viewport(), r.center());
        }
    }
    return out;
}

// A substring is enough, since a widget may set the server's text inside a longer sentence.
bool anyContains(const QStringList& texts, const QString& needle) {
    for (const QString& t : texts)
        if (t.contains(needle)) return true;
    return false;
}

// Puts the text in the one field named, "title" or "artist", and ordinary words in the other, so a
// failing row points to a single field.
SongPtr hostileSong(const QString& field, const QString& text) {
    SongPtr s = playback_fixtures::song(QStringLiteral("1"));
    s->title = field == QLatin1String("title") ? text : QStringLiteral("Canción 1");
    s->artist = field == QLatin1String("artist") ? text : QStringLiteral("Artista 1");
    return s;
}

// A widget as the app builds it, showing `text` in the server field it
// names, and kept alive until the end of the row.
struct Built {
    // Erases the type but keeps the deleter of the real object, so one struct can hold a sheet, a
    // page or a whole frame. The root is a plain pointer, valid only as long as this is held.
    std::shared_ptr<void> keep;
    QWidget* root = nullptr;
};
using Factory = std::function<Built(const QString& text)>;

// Builds a frame with the services registered on it and lets `put` add the widget under test.
// `put` runs after the registry is attached and the frame is shown, so the widget can find its
// services and has a real size to lay itself out in.
Built appFrame(std::function<QWidget*(AppFrame&)> put, QSize size) {
    // Members are destroyed in reverse order: the frame and its widgets go first, while the
    // registry and its services still exist.
    struct Holder {
        ServiceRegistry registry;
        AppFrame frame;
    };
    auto h = std::make_shared<Holder>();
    h->registry.addInstance(std::make_shared<SettingsNotifier>());
    h->registry.addInstance(std::make_shared<LiquidGlassController>(false));
    h->registry.addInstance(std::make_shared<AppColorNotifier>());
    // The explicit type registers the recorder under the interface, so code that asks for a
    // DesktopWindowManager gets this one.
    h->registry.addInstance<DesktopWindowManager>(std::make_shared<RecordingWindowManager>());
    h->registry.attachTo(&h->frame);
    h->frame.resize(size);
    h->frame.show();
    Built b;
    b.root = put(h->frame);
    b.keep = h;
    // Delivers the posted layout and polish events before the caller inspects the widget.
    QCoreApplication::processEvents();
    return b;
}

// Returns a function because the rows are listed before any of them runs, while the text holds the
// path of a pipe made only when the row runs. The field is captured by value to outlive the
// listing.
Factory fullPlayer(const QString& field) {
    return [field](const QString& text) {
        return appFrame(
            [&](AppFrame& frame) -> QWidget* {
                SongPtr s = hostileSong(field, text);
                // The controller and the player's configuration get the same song object, so the
                // title shown is the hostile one whichever of them the player reads.
                await(PlaybackController::instance().playSong(s, 0, SongList{s}));
                FullPlayer::Config cfg;
                cfg.currentSong = s;
                cfg.queue = SongList{s};
                cfg.userId = QStringLiteral("1");
                auto* player = new FullPlayer(cfg, &frame);
                player->setGeometry(frame.rect());
                player->show();
                return player;
            },
            QSize(420, 800));
    };
}

Factory miniPlayerWindow(const QString& field) {
    return [field](const QString& text) {
        return appFrame(
            [&](AppFrame& frame) -> QWidget* {
                SongPtr s = hostileSong(field, text);
                await(PlaybackController::instance().playSong(s, 0, SongList{s}));
                frame.navigator()->replaceFirst(new QWidget);
                // Not awaited here; the window is found by searching the frame until it turns up.
                detach(MiniPlayerWindow::open(QPointer<QWidget>(frame.navigator()), {}));
                // A timeout is not checked on the spot: findChild then answers null, which fails
                // the row at its check of the root.
                waitUntil([&] { return frame.findChild<MiniPlayerWindow*>() != nullptr; });
                return frame.findChild<MiniPlayerWindow*>();
            },
            QSize(1100, 750));
    };
}

Factory outputPicker() {
    return [](const QString& text) {
        RemoteDiscoveredDevice d;
        d.deviceId = QStringLiteral("otro");
        d.deviceName = text;
        d.deviceType = QStringLiteral("pc");
        d.platform = QStringLiteral("linux");
        // Published before the sheet is built, so the device is already listed on its first
        // display. Cleanup removes the service instance, and the list with it.
        RemotePlaybackService::instance().devicesNotifier.setValue({d});
        auto sheet = std::make_shared<OutputPickerSheet>();
        sheet->resize(520, 480);
        sheet->show();
        QCoreApplication::processEvents();
        return Built{sheet, sheet.get()};
    };
}

// A receiver of the account, as the network settings page lists it.
Factory networkSettings() {
    return [](const QString& text) {
        RemoteDiscoveredDevice d;
        d.deviceId = QStringLiteral("otro");
        d.deviceName = text;
        RemotePlaybackService::instance().devicesNotifier.setValue({d});
        auto page = std::make_shared<NetworkPlaybackSettingsScreen>();
        page->resize(700, 900);
        page->show();
        QCoreApplication::processEvents();
        return Built{page, page.get()};
    };
}

// What another person shared, as the received-content dialog shows it:
// `field` is "contenido.<key>", "remitente.nombre" or "mensaje".
Factory sharedContent(const char* field) {
    // Capturing the bare pointer works because the callers pass string literals, which live as
    // long as the program.
    return [field](const QString& text) {
        Json link = {{"tipo", "playlist"},
                     {"contenido", Json{{"id", 2}, {"titulo", "Carretera"}, {"artista", "Lista"},
                                        {"canciones", Json::array({Json{{"id", 1}, {"titulo", "Uno"}}})}}},
                     {"remitente", Json{{"nombre", "marta_r"}}},
                     {"mensaje", "hola"}};
        const QString path = QString::fromLatin1(field);
        // A dotted name reaches one level down: "remitente.nombre" replaces
        // link["remitente"]["nombre"], while "mensaje" replaces the top-level entry. The rest of
        // the link keeps its ordinary values.
        if (path.contains(QLatin1Char('.'))) {
            const QStringList parts = path.split(QLatin1Char('.'));
            link[toStd(parts[0])][toStd(parts[1])] = toStd(text);
        } else {
            link[toStd(path)] = toStd(text);
        }
        auto dialog = std::make_shared<SharedContentDialog>(link);
        dialog->resize(420, 360);
        dialog->show();
        QCoreApplication::processEvents();
        return Built{dialog, dialog.get()};
    };
}

Factory desktopResults(const QString& field) {
    return [field](const QString& text) {
        return appFrame(
            [&](AppFrame& frame) -> QWidget* {
                setRootNavigator(frame.navigator());
                DesktopHomeExperience::Config config;
                config.userId = QStringLiteral("2");
                config.accentColor = QColor(0x1D, 0xB9, 0x54);
                auto* home = new DesktopHomeExperience(config);
                frame.navigator()->replaceFirst(home);
                QPointer<DesktopHomeExperience> guard(home);
                // Waits for the page's own loads first, so that an answer arriving late does not
                // replace the lists set below. The guarded pointer keeps the check valid if the
                // page is deleted meanwhile.
                waitUntil([&] { return guard && guard->loadsFinished() == 6; });
                SongPtr s = hostileSong(field, text);
                // The lists are set directly on the page, so nothing is redrawn until
                // notifyStateChanged is called.
                home->_mostPlayed = {s};
                home->_recommended = {s};
                home->notifyStateChanged();
                QCoreApplication::processEvents();
                // Only the results panel is inspected, not the whole page around it.
                return home->resultsPanel();
            },
            QSize(1600, 900));
    };
}
// Another person's social profile whose answer carries `text` at `field`
// ("perfil.nombre", "recompensas.desbloqueados").
Factory socialProfile(const char* field) {
    return [field](const QString& text) {
        Json profile = {{"nombre", "Lucía"}, {"username", "lucia"}, {"userId", "3"}, {"biografia", "Hola"},
                        {"cancionIdentidad", Json{{"titulo", "Mi canción"}, {"artista", "Alguien"}}}};
        Json rewards = {{"accesorioActivo", "corona"},
                        {"desbloqueados", Json::array({Json{{"id", "corona"}, {"nombre", "Corona"}}})}};
        const QString path = QString::fromLatin1(field);
        // Two names need a path of their own: the identity song takes the text as its title, and
        // the reward as the name of its first entry. For the others the part after the dot is the
        // key, so "perfil.username" sets profile["username"].
        if (path == QLatin1String("perfil.cancionIdentidad")) profile["cancionIdentidad"]["titulo"] = toStd(text);
        else if (path == QLatin1String("recompensas.desbloqueados")) rewards["desbloqueados"][0]["nombre"] = toStd(text);
        else profile[toStd(path.section(QLatin1Char('.'), 1))] = toStd(text);
        StandinBehaviour answer;
        answer.status = 200;
        answer.body = json::dump(Json{{"perfil", profile}, {"recompensas", rewards}});
        // Must be in place before the screen is created, since the screen requests this profile.
        // The 3 in the path is the profile id given to the screen below.
        TestEnv::server().setBehaviour(QStringLiteral("/api/v3/social/perfiles/3"), answer);
        return appFrame(
            [&](AppFrame& frame) -> QWidget* {
                setRootNavigator(frame.navigator());
                auto* screen = new SocialProfileScreen(QStringLiteral("2"), QStringLiteral("3"));
                frame.navigator()->replaceFirst(screen);
                QPointer<SocialProfileScreen> guard(screen);
                // Reaching the content state means the answer was loaded; inspecting earlier could
                // miss the text.
                waitUntil([&] { return guard && guard->state() == SocialProfileScreen::State::content; });
                QCoreApplication::processEvents();
                return screen;
            },
            QSize(1280, 900));
    };
}
}  // namespace
// Lets a std::function travel through the test table as a column, as addColumn and QFETCH require.
// The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Factory)

class TestServerTextPlain : public QObject {
    Q_OBJECT
    PlaybackRig rig;

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    // The reset comes first because the steps after it build on the clean environment. The saved
    // token belongs to user 2, the same id the desktop and social profile factories use for the
    // viewer.
    void init() {
        TestEnv::resetAll();
        AppDirectories::setMusicDirectory(TestEnv::dir() + QStringLiteral("/datos"));
        QVERIFY(rig.setUp());
        const QString user = QStringLiteral("2");
        QVERIFY(await(VexaService::create()->saveAuth(TestEnv::server().issueToken(user), user)));
    }
    void cleanup() {
        // A row that fails halfway may leave its tooltip on screen, where the next row could read
        // it as its own.
        QToolTip::hideText();
        rig.tearDown();
        RemotePlaybackService::setInstance(nullptr);
    }

    // A true flag makes the tooltip mandatory. A false one does not forbid a tooltip: any that
    // appears is still shown and painted, and so could open the pipe.
    void serverTextIsShownAsTyped_data() {
        QTest::addColumn<Factory>("build");
        QTest::addColumn<bool>("toolTip");  // the field also has a tooltip
        QTest::newRow("full player: title") << fullPlayer(QStringLiteral("title")) << true;
        QTest::newRow("full player: artists") << fullPlayer(QStringLiteral("artist")) << false;
        QTest::newRow("mini player window: title") << miniPlayerWindow(QStringLiteral("title")) << false;
        QTest::newRow("mini player window: artists") << miniPlayerWindow(QStringLiteral("artist")) << false;
        QTest::newRow("output picker: device name") << outputPicker() << false;
        QTest::newRow("network settings: receiver name") << networkSettings() << false;
        QTest::newRow("desktop results: song title") << desktopResults(QStringLiteral("title")) << true;
        QTest::newRow("desktop results: artist chip") << desktopResults(QStringLiteral("artist")) << true;
        QTest::newRow("shared link: title") << sharedContent("contenido.titulo") << false;
        QTest::newRow("shared link: artist") << sharedContent("contenido.artista") << false;
        QTest::newRow("shared link: shared by") << sharedContent("remitente.nombre") << false;
        QTest::newRow("shared link: message") << sharedContent("mensaje") << false;
        QTest::newRow("social profile: name") << socialProfile("perfil.nombre") << false;
        QTest::newRow("social profile: user name") << socialProfile("perfil.username") << false;
        QTest::newRow("social profile: biography") << socialProfile("perfil.biografia") << false;
        QTest::newRow("social profile: identity song") << socialProfile("perfil.cancionIdentidad") << false;
        QTest::newRow("social profile: accessory") << socialProfile("recompensas.desbloqueados") << false;
    }
    void serverTextIsShownAsTyped() {
        QFETCH(Factory, build);
        QFETCH(bool, toolTip);
        CountingFifo fifo;
        QVERIFY(fifo.ok());
        // For a pipe at /tmp/x/tubo the text is "<img src=/tmp/x/tubo>Z". Read as markup it would
        // lose the tag and keep the Z, so finding the whole string proves it was shown literally.
        const QString text = QStringLiteral("<img src=") + fifo.path() + QStringLiteral(">Z");
        Shown shown;
        {
            // The inner scope destroys the widget before the pipe is stopped, so an open during
            // its destruction is counted too. The strings in `shown` are copies and outlive it.
            Built built = build(text);
            QVERIFY(built.root);
            shown = inspect(built.root);
        }
        // Zero alone would also hold for a widget that never displayed the field, so the next
        // check requires the text to have been seen somewhere.
        QCOMPARE(fifo.stop(), 0);
        QVERIFY2(anyContains(shown.labels, text) || anyContains(shown.toolTips, text),
                 qPrintable(shown.labels.join(QStringLiteral(" | "))));
        if (toolTip) QVERIFY2(anyContains(shown.toolTips, text), qPrintable(shown.toolTips.join(QStringLiteral(" | "))));
    }

    // Tooltips of ordinary text are left as they are; text that would be
    // read as markup shows literally.
    void toolTipTextIsKeptOrEscaped_data() {
        // The first row has an ampersand but is not markup; the entity row must keep "&lt;" as
        // four characters instead of showing "<"; the last row must keep its line break besides
        // its tag.
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "Rock & Roll";
        QTest::newRow("a tag") << "<b>negrita</b>";
        QTest::newRow("an entity") << "a &lt; b";
        QTest::newRow("two lines with a tag") << "<i>uno</i>\ndos";
    }
    void toolTipTextIsKeptOrEscaped();
};

#include "widgets/plain_text.h"

// Checks the outcome and not the escaping itself: the tooltip goes through a real event and is
// read back as rendered, so "<b>negrita</b>" has to return with its tags whether or not it was
// escaped on the way.
void TestServerTextPlain::toolTipTextIsKeptOrEscaped() {
    QFETCH(QString, text);
    QWidget w;
    w.resize(100, 40);
    w.setToolTip(plain_text::toolTip(text));
    w.show();
    QString shownTip = showToolTip(&w, w.rect().center());
    // Rendered markup may hold a line break as the Unicode line separator; it is turned back into
    // a newline so the two-line row can be compared with its source.
    shownTip.replace(QChar::LineSeparator, QLatin1Char('\n'));
    QCOMPARE(shownTip, text);
}

QTEST_MAIN(TestServerTextPlain)
#include "tst_server_text_plain.moc"
