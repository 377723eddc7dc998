// The social profile screen against the stand-in's social world: its states,
// the header's counts, buttons and sizes, the lazy tabs, following and
// friendship, the comments, the followers sheet, the avatar's ring and the
// identity song's hand-over to the main playback.
#include "platform/detach.h"
#include "screens/profile_content_list.h"
#include "screens/profile_sheets.h"
#include "screens/social_profile_screen.h"
#include "services/identity_song_player.h"
#include "standin_server.h"
#include "support/fake_audio_player.h"
#include "support/library_frame.h"
#include "support/test_env.h"
#include "theme/app_color_notifier.h"
#include "widgets/profile_parts.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QPointer>
#include <QtTest>

namespace {
// Id of the signed-in account. Each screen and the frame are built with it, so a profile opened
// without a target, or with target "1", concerns this account itself.
const QString kAna = QStringLiteral("1");
// Upper limit in milliseconds for one wait. The waits end as soon as their condition holds, so a
// generous limit costs time only when a test is about to fail.
constexpr int kWait = 20000;

const QString profilePath(const QString& id) { return QStringLiteral("/api/v3/social/perfiles/") + id; }

// The main playback as the identity song sees it, recorded.
struct FakeMain : IdentitySongPlayer::MainPlayback {
    // Written by the tests as well as by pause() and resume(), so a test can act as a user who
    // starts the main playback again behind the identity song's back.
    bool playing = false;
    bool remote = false;
    int pauses = 0, resumes = 0;
    bool isPlaying() const override { return playing; }
    bool remoteSession() const override { return remote; }
    // Both coroutines finish without suspending, so the counters are already right when the call
    // returns and no wait is needed for them.
    QCoro::Task<void> pause() override {
        ++pauses;
        playing = false;
        co_return;
    }
    QCoro::Task<void> resume() override {
        ++resumes;
        // This toggles instead of setting true: a resume sent while the main playback already runs
        // would stop it, so one resume too many shows in the state as well as in the count.
        playing = !playing;
        co_return;
    }
};

// Gives the position in the server's log of the first request whose path starts with the prefix,
// or -1 if there is none. Two positions can be compared to tell which request arrived first.
int indexOfRequest(const QString& pathPrefix) {
    const QList<StandinRequest> all = TestEnv::server().requests();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].path.startsWith(pathPrefix)) return i;
    return -1;
}

// Counts how often one tab's content was asked for. The tabs share a single path and differ in the
// "tipo" query value, so counting by path alone would mix them up.
int contentRequests(const QString& id, const QString& kind) {
    int n = 0;
    for (const StandinRequest& r : TestEnv::server().requestsTo(profilePath(id) + QStringLiteral("/contenido")))
        n += r.query.queryItemValue(QStringLiteral("tipo")) == kind;
    return n;
}
}  // namespace

// QtTest runs init() and cleanup() around each test function and around each row of a data-driven
// one, so no row inherits a frame, a main playback or server behaviours from the row before it.
class TestSocialProfileScreen : public QObject {
    Q_OBJECT
    std::unique_ptr<LibraryFrame> frame;
    // Lives as long as the test object, unlike the frame and the main playback, so init() has to
    // empty its recorded calls.
    FakeAudioBackend audio;
    std::shared_ptr<FakeMain> main;

    // Pushes a profile page and, unless told otherwise, waits for its load. An empty target means
    // the account's own profile. The result of the wait is not checked here, so a test that
    // depends on the outcome has to compare state() itself, as a failed load also ends up here.
    SocialProfileScreen* open(std::optional<QString> target, bool waitLoaded = true) {
        auto* screen = new SocialProfileScreen(kAna, target);
        frame->nav()->push(screen, RouteKind::Page);
        if (waitLoaded) {
            QSignalSpy done(screen, &SocialProfileScreen::loadFinished);
            // The spy is connected after the push. A load that had already ended would have sent
            // its signal before that, so the state is looked at first to avoid waiting out the
            // whole limit.
            if (screen->state() == SocialProfileScreen::State::loading) done.wait(kWait);
            drain();
        }
        return screen;
    }
    // Runs queued work to its end. processEvents() does not carry out deleteLater() when no event
    // loop encloses it, so deferred deletions are sent explicitly. Three rounds are made because a
    // handler or a destructor may post further events.
    static void drain() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Waits for a tab's content to have arrived and its request to be over. A section whose load
    // failed is not among the loaded ones, so this returns false for it after the full wait.
    bool waitSection(SocialProfileScreen* s, int index) {
        return waitUntil([&] { return s->loadedSections().contains(index) && !s->loadingSections().contains(index); }, kWait);
    }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        audio.calls.clear();
        main = std::make_shared<FakeMain>();
        // The fakes are installed before the frame exists, so a screen opened in it finds them
        // from its first load, which may already start the identity song.
        IdentitySongPlayer::setMainPlaybackForTests(main);
        IdentitySongPlayer::setPlayerFactoryForTests(audio.factory());
        frame = std::make_unique<LibraryFrame>(QSize(1280, 900), kAna);
    }
    void cleanup() {
        // The frame goes first, while the fakes are still installed: destroying a profile can
        // leave a resume owed to the main playback, and drain() lets it reach the fake before that
        // is taken away.
        frame.reset();
        drain();
        IdentitySongPlayer::setMainPlaybackForTests(nullptr);
        IdentitySongPlayer::setPlayerFactoryForTests({});
        TestEnv::server().clearBehaviours();
    }

    // ---- states

    void loadingShowsTheBarForEverybody() {
        // The target is somebody else, yet the settings button and the title "Mi perfil" are
        // expected while loading, since whose profile it is gets settled only with the answer.
        auto* screen = open(QStringLiteral("2"), false);
        QCOMPARE(screen->state(), SocialProfileScreen::State::loading);
        QVERIFY(screen->settingsButton());
        QVERIFY(!screen->settingsButton()->isHidden());
        bool titled = false;
        for (QLabel* l : screen->findChildren<QLabel*>()) titled |= l->text() == QStringLiteral("Mi perfil");
        QVERIFY(titled);
        // No events are processed between the check for the loading state and this spy, so the
        // signal cannot have slipped by unseen.
        QSignalSpy done(screen, &SocialProfileScreen::loadFinished);
        QVERIFY(done.wait(kWait));
        drain();
        // Loaded: another person's profile has no settings and no editor.
        QCOMPARE(screen->state(), SocialProfileScreen::State::content);
        QVERIFY(screen->settingsButton()->isHidden());
        QVERIFY(!screen->editProfileButton());
    }

    // An empty target stands for the account's own profile, whose follow and friendship columns
    // are not read. The last row covers a person who hides the list: the label changes to
    // "seguidos privados" and the number becomes a dash.
    void stateTable_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("own");
        QTest::addColumn<QString>("follow");
        QTest::addColumn<QString>("friendship");
        QTest::addColumn<QString>("followingLabel");
        QTest::addColumn<QString>("followingValue");
        QTest::newRow("own profile") << "" << true << "" << "" << "seguidos" << "2";
        QTest::newRow("a friend") << "2" << false << "Siguiendo" << "Amigos" << "seguidos" << "2";
        QTest::newRow("asked me for friendship") << "3" << false << "Siguiendo" << "Aceptar amistad" << "seguidos" << "2";
        QTest::newRow("not followed, hides whom he follows") << "5" << false << "Seguir" << "Añadir amigo"
                                                            << "seguidos privados" << "—";
    }
    void stateTable() {
        QFETCH(QString, target);
        QFETCH(bool, own);
        QFETCH(QString, follow);
        QFETCH(QString, friendship);
        QFETCH(QString, followingLabel);
        QFETCH(QString, followingValue);
        auto* screen = open(target.isEmpty() ? std::nullopt : std::optional<QString>(target));
        QCOMPARE(screen->state(), SocialProfileScreen::State::content);
        QCOMPARE(screen->ownProfile(), own);
        // The edit button exists only on the own profile, so the pointer itself is the check. The
        // settings button exists on both and is merely hidden on other people's.
        QCOMPARE(bool(screen->editProfileButton()), own);
        QCOMPARE(screen->settingsButton()->isHidden(), !own);
        if (own) {
            QCOMPARE(screen->editProfileButton()->text(), QStringLiteral("Editar perfil"));
            QVERIFY(!screen->followButton());
        } else {
            QCOMPARE(screen->followButton()->text(), follow);
            QCOMPARE(screen->friendButton()->text(), friendship);
        }
        ProfileCount* following = screen->count(followingLabel);
        QVERIFY(following);
        QCOMPARE(following->value(), followingValue);
        // The dash decides both expectations: "2" means not locked and tappable, "—" means locked
        // and not tappable, so that a hidden list cannot be opened from the header.
        QCOMPARE(following->locked(), followingValue == QStringLiteral("—"));
        QCOMPARE(following->tappable(), followingValue != QStringLiteral("—"));
        QVERIFY(screen->handleLabel()->text().startsWith(QLatin1Char('@')));
        // Five counts are expected in each row, so a private list changes its entry but does not
        // remove it.
        QCOMPARE(screen->counts().size(), 5);
    }

    void errorStateRetries() {
        // The behaviour applies once: the first load gets the 500 and the retry reaches the normal
        // route.
        TestEnv::server().setBehaviour(profilePath(QStringLiteral("2")), StandinBehaviour{.status = 500, .times = 1});
        auto* screen = open(QStringLiteral("2"));
        QCOMPARE(screen->state(), SocialProfileScreen::State::error);
        QVERIFY(screen->retryButton());
        QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("profileError"))->text(),
                 QStringLiteral("No pudimos cargar tu perfil en este momento."));
        // The error state keeps the settings button even for another person's id, because the load
        // that would have hidden it did not succeed.
        QVERIFY(!screen->settingsButton()->isHidden());
        QSignalSpy done(screen, &SocialProfileScreen::loadFinished);
        QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
        QVERIFY(done.wait(kWait));
        QCOMPARE(screen->state(), SocialProfileScreen::State::content);
    }

    // A load that a reload overtook is dropped whenever its answer comes.
    void aReloadDropsTheEarlierLoad() {
        StandinBehaviour stale;
        stale.status = 200;
        stale.body = R"({"perfil":{"nombre":"Viejo","username":"viejo"},"recompensas":{}})";
        // The long pause makes it likely that the reload's answer overtakes this one. The single
        // use matters too: the second request must get the real profile, or both answers would
        // carry the same name.
        stale.delayMs = 1500;
        stale.times = 1;
        TestEnv::server().setBehaviour(profilePath(QStringLiteral("2")), stale);
        auto* screen = open(QStringLiteral("2"), false);
        QSignalSpy dropped(screen, &SocialProfileScreen::loadDropped);
        QSignalSpy done(screen, &SocialProfileScreen::loadFinished);
        // The first request has to reach the server before the reload starts. Otherwise the reload
        // could be the one to pick up the single stale answer, and the test would have its two
        // loads swapped.
        QVERIFY(waitUntil([] { return TestEnv::server().countRequests(profilePath(QStringLiteral("2"))) == 1; }, kWait));
        detach(screen->_load());
        // Whichever answer comes first, the overtaken one changes nothing.
        QVERIFY(waitUntil([&] { return dropped.count() == 1 && done.count() == 1; }, kWait));
        drain();
        QCOMPARE(screen->state(), SocialProfileScreen::State::content);
        QVERIFY(screen->displayName() != QStringLiteral("Viejo"));
        QCOMPARE(screen->handle(), QStringLiteral("@carlos"));
    }

    // The widths sit on both sides of the step: 599 still gives the low header of 190, 600 already
    // the high one of 240, and 1280 shows that it grows no further there.
    void headerHeights_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("599") << 599 << 190;
        QTest::newRow("600") << 600 << 240;
        QTest::newRow("1280") << 1280 << 240;
    }
    void headerHeights() {
        QFETCH(int, width);
        QFETCH(int, height);
        // The frame is resized before the screen is opened, so the profile is built for this width
        // from the start.
        frame->frame.resize(width, 900);
        auto* screen = open(std::nullopt);
        QCOMPARE(screen->headerHeight(), height);
        // headerHeight() is the figure the screen works out, while the widget gets its real height
        // once the layout has run, hence the wait for the second one.
        QVERIFY(waitUntil([&] { return screen->header() && screen->header()->height() == height; }, kWait));
    }

    // ---- lazy tabs

    void theFirstTabComesAfterTheIdentitySong() {
        auto* screen = open(std::nullopt);
        QVERIFY(waitSection(screen, 0));
        const int song = indexOfRequest(QStringLiteral("/api/v3/canciones/"));
        const int tab = indexOfRequest(profilePath(kAna) + QStringLiteral("/contenido"));
        // This check has to come before the comparison: with no song request the index would be
        // -1, and any tab request would then count as later. With it, tab > song also proves that
        // the tab request exists.
        QVERIFY2(song >= 0, "the identity song's address was asked");
        QVERIFY(tab > song);
        // A recorded resume on the audio backend shows that the song was really started, not
        // merely looked up.
        QVERIFY(!audio.callsOf(QStringLiteral("resume")).isEmpty());
        // The neighbouring tabs must not be fetched ahead of time; each waits until the strip
        // settles on it.
        QCOMPARE(contentRequests(kAna, QStringLiteral("favoritos")), 0);
        QCOMPARE(contentRequests(kAna, QStringLiteral("playlists")), 0);
    }

    void onlyTheSettledTabIsRequested() {
        auto* screen = open(QStringLiteral("2"));
        QVERIFY(waitSection(screen, 0));
        QCOMPARE(screen->settleTimer().interval(), SocialProfileScreen::kSettleMs);
        screen->tabBar()->setFocus();
        // Two steps in one go: the strip passes "Favoritos" and settles on
        // "Playlists".
        QTest::keyClick(screen->tabBar(), Qt::Key_Right);
        // The second press follows at once, before the settle time has passed, so index 1 is
        // current only for a moment and must cause no request.
        QTest::keyClick(screen->tabBar(), Qt::Key_Right);
        QCOMPARE(screen->tabBar()->currentIndex(), 2);
        QVERIFY(waitSection(screen, 2));
        QCOMPARE(contentRequests(QStringLiteral("2"), QStringLiteral("favoritos")), 0);
        QCOMPARE(contentRequests(QStringLiteral("2"), QStringLiteral("playlists")), 1);
        // Back to a loaded tab: no new request.
        QTest::keyClick(screen->tabBar(), Qt::Key_Left);
        QTest::keyClick(screen->tabBar(), Qt::Key_Left);
        // The count is read after the settle timer has run out. While it still runs, a wrongly
        // repeated request could be yet to come and the check would pass too early.
        QVERIFY(waitUntil([&] { return !screen->settleTimer().isActive(); }, kWait));
        drain();
        QCOMPARE(contentRequests(QStringLiteral("2"), QStringLiteral("compartidos")), 1);
    }

    void aFailedSectionIsRetriedOnTheNextSettle() {
        StandinBehaviour fail;
        fail.status = 500;
        // One failure only, so the second attempt at the same tab can succeed.
        fail.times = 1;
        TestEnv::server().setBehaviour(profilePath(QStringLiteral("2")) + QStringLiteral("/contenido"), fail);
        auto* screen = open(QStringLiteral("2"));
        // waitSection() would not do here, as the failed section does not become loaded. The wait
        // asks for one request made and nothing loading any more.
        QVERIFY(waitUntil([&] { return contentRequests(QStringLiteral("2"), QStringLiteral("compartidos")) == 1 &&
                                       screen->loadingSections().isEmpty(); }, kWait));
        QVERIFY(!screen->loadedSections().contains(0));
        QVERIFY(frame->waitForSnack(QStringLiteral("No pudimos cargar esta sección. Intenta de nuevo.")));
        // Going to another tab and back makes the strip settle on index 0 anew. As that section is
        // not marked as loaded, it is asked for again: one failed request plus one good one makes
        // 2.
        screen->tabBar()->setCurrentIndex(1);
        QVERIFY(waitSection(screen, 1));
        screen->tabBar()->setCurrentIndex(0);
        QVERIFY(waitSection(screen, 0));
        QCOMPARE(contentRequests(QStringLiteral("2"), QStringLiteral("compartidos")), 2);
        QCOMPARE(screen->section(0).size(), 1);
    }

    // In "5,12,5" playlist 2 leads with 12, and 1 and 3 tie at 5 and keep their order, giving
    // 2,1,3. In "-,3,0" the missing figure of 1 counts as 0 and ties with 3. In "L7,9,-" the 7 is
    // read from the other key, "likes", and places 1 between 2 and 3.
    void playlistsSortByLikes_data() {
        QTest::addColumn<QString>("likes");  // per playlist, "-" for no key
        QTest::addColumn<QString>("order");  // ids in the shown order
        QTest::newRow("stable") << "5,12,5" << "2,1,3";
        QTest::newRow("missing counts 0") << "-,3,0" << "2,1,3";
        QTest::newRow("likes key") << "L7,9,-" << "2,1,3";
    }
    void playlistsSortByLikes() {
        QFETCH(QString, likes);
        QFETCH(QString, order);
        QList<Json> list;
        int id = 0;
        for (const QString& l : likes.split(QLatin1Char(','))) {
            // Ids follow the position in the row, starting at 1, so the expected order can be read
            // as positions in the input.
            Json p = {{"id", ++id}};
            if (l.startsWith(QLatin1Char('L'))) p["likes"] = l.mid(1).toInt();
            else if (l != QLatin1String("-")) p["pulgares_arriba"] = l.toInt();
            list << p;
        }
        QStringList shown;
        for (const Json& p : profile_content::sortedByLikes(list)) shown << QString::number(p.value("id", 0));
        QCOMPARE(shown.join(QLatin1Char(',')), order);
    }

    // The page number is 0 for posts, 1 for favourites and 2 for playlists. A post takes the song
    // form if its content has an id and its type is a song or missing, and in these rows the
    // comment and delete buttons come with that form. A song post without an id falls back to the
    // counters as its subtitle, with missing ones shown as 0.
    void itemForms_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("songForm");
        QTest::addColumn<bool>("comments");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("song post") << 0 << R"({"id":1,"tipo":"cancion","contenido":{"id":5,"titulo":"T","artista":"A"},"esMia":true})"
                                   << false << true << true << true << "A";
        // Here the delete button comes from the profile being the account's own, while in the row
        // above it comes from the post's own "esMia".
        QTest::newRow("song post, mine by the profile") << 0 << R"({"id":1,"contenido":{"id":5,"artista":"A"}})" << true
                                                       << true << true << true << "A";
        QTest::newRow("song post without an id") << 0 << R"({"id":1,"tipo":"cancion","contenido":{"titulo":"T"},"meGusta":2})"
                                                << false << false << false << false << "♥ 2   💬 0   ★ 0";
        QTest::newRow("playlist post") << 0 << R"({"id":1,"tipo":"playlist","contenido":{"id":3,"titulo":"P"},"comentarios":4})"
                                      << true << false << false << false << "♥ 0   💬 4   ★ 0";
        QTest::newRow("favourite with a list of artists")
            << 1 << R"({"id":5,"titulo":"T","artistas":[{"id":1,"nombre":"Uno"},{"id":2,"nombre":"Dos"}]})" << false << true
            << false << false << "Uno, Dos";
        QTest::newRow("favourite") << 1 << R"({"id":5,"titulo":"T","artista":"A"})" << false << true << false << false << "A";
        // The parts are joined with a dot, and the description is trimmed: " Rock " becomes
        // "Rock".
        QTest::newRow("playlist") << 2 << R"({"id":3,"titulo":"P","total_canciones":12,"descripcion":" Rock ","hashtags":["a","b"]})"
                                 << false << false << false << false << "12 canciones · Rock · #a #b";
    }
    void itemForms() {
        QFETCH(int, page);
        QFETCH(QString, item);
        QFETCH(bool, own);
        QFETCH(bool, songForm);
        QFETCH(bool, comments);
        QFETCH(bool, remove);
        QFETCH(QString, subtitle);
        // The parse result is dereferenced without a check, so each row has to hold valid JSON.
        const auto v = profile_content::viewOf(*json::parse(item), profile_content::Page(page), own);
        QCOMPARE(v.songForm, songForm);
        QCOMPARE(v.commentsButton, comments);
        QCOMPARE(v.deleteButton, remove);
        QCOMPARE(v.subtitle, subtitle);
    }

    // ---- following and friendship

    void followersAfter_data() {
        QTest::addColumn<QString>("count");  // "-" for missing
        QTest::addColumn<bool>("was");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("expected");
        QTest::newRow("follow, count missing") << "-" << false << true << 1;
        QTest::newRow("unfollow at 0") << "0" << true << false << 0;
        QTest::newRow("follow") << "4" << false << true << 5;
        QTest::newRow("unfollow") << "4" << true << false << 3;
        QTest::newRow("follow refused: no change") << "4" << false << false << 4;
        QTest::newRow("unfollow refused: no change") << "4" << true << true << 4;
        QTest::newRow("a real count") << "4.7" << false << true << 5;
        QTest::newRow("clamped") << "1073741824" << false << true << 1073741824;
    }
    void followersAfter() {
        QFETCH(QString, count);
        QFETCH(bool, was);
        QFETCH(bool, answer);
        QFETCH(int, expected);
        Json profile = Json::object();
        // The count is stored as a floating-point number in all rows that have one, so whole
        // values such as 4 also go through the conversion from a real number.
        if (count != QLatin1String("-")) profile["seguidores"] = count.toDouble();
        QCOMPARE(SocialProfileScreen::followersAfter(profile, was, answer), expected);
    }

    // The flags are tried in order: friends beats a request received, which beats a request sent.
    // The first two rows set two flags each to pin that down. Anything that is not a map is
    // treated like an empty one.
    void friendButtons_data() {
        QTest::addColumn<QString>("amistad");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("action");
        QTest::newRow("friends") << R"({"sonAmigos":true,"solicitudRecibida":true})" << "Amigos" << "eliminar";
        QTest::newRow("asked me") << R"({"solicitudRecibida":true,"solicitudMia":true})" << "Aceptar amistad" << "aceptar";
        QTest::newRow("I asked") << R"({"solicitudMia":true})" << "Solicitud enviada" << "cancelar";
        QTest::newRow("nothing") << R"({})" << "Añadir amigo" << "solicitar";
        QTest::newRow("not a map") << R"([1])" << "Añadir amigo" << "solicitar";
    }
    void friendButtons() {
        QFETCH(QString, amistad);
        QFETCH(QString, label);
        QFETCH(QString, action);
        const auto b = SocialProfileScreen::friendButtonFor(*json::parse(amistad));
        QCOMPARE(b.label, label);
        QCOMPARE(b.action, action);
    }

    // A new accent (the next song's cover) recolours the profile in place:
    // the same body with its scroll, the focused button and the tab strip,
    // the follow button and the tab line in the new accent.
    void aNewAccentKeepsThePageItsScrollAndFocus() {
        auto colours = std::make_shared<AppColorNotifier>();
        colours->setColor(QColor(0x15, 0x65, 0xC0));
        // Registered before the screen is opened, so that the screen finds this notifier and
        // follows its changes.
        frame->registry.addInstance(colours);
        // A low window makes the page taller than its view. Without a scroll range the position
        // would be 0 before and after, and the check of it would say nothing.
        frame->frame.resize(1280, 500);
        auto* screen = open(QStringLiteral("5"));
        QCOMPARE(screen->state(), SocialProfileScreen::State::content);
        QScrollArea* scroll = screen->scrollArea();
        QVERIFY(scroll);
        QVERIFY(waitUntil([&] { return scroll->isVisible() && scroll->verticalScrollBar()->maximum() > 0; }, kWait));
        // The scroll bar cuts off values above its maximum. With a maximum of 40, for example,
        // setting 60 would give 40, so the remembered position is limited in the same way.
        const int at = std::min(60, scroll->verticalScrollBar()->maximum());
        scroll->verticalScrollBar()->setValue(at);
        // A QPointer turns null when its widget is destroyed. If the accent change rebuilt the
        // button, the later check would fail cleanly instead of touching freed memory.
        QPointer<QPushButton> follow(screen->followButton());
        QVERIFY(follow);
        follow->setFocus(Qt::TabFocusReason);
        QVERIFY(follow->hasFocus());
        const QPointer<QScrollArea> sameScroll(scroll);
        const QColor pink(0xE9, 0x1E, 0x63);
        colours->setColor(pink);
        drain();
        QVERIFY(sameScroll);
        QCOMPARE(screen->scrollArea(), scroll);
        QCOMPARE(scroll->verticalScrollBar()->value(), at);
        QVERIFY(follow);
        QCOMPARE(screen->followButton(), follow.data());
        QVERIFY(follow->hasFocus());
        // QColor::name() gives "#e91e63" in lower case, and the style sheet is expected to carry
        // the colour in that form.
        QVERIFY2(follow->styleSheet().contains(pink.name()), qPrintable(follow->styleSheet()));
    }

    void followingChangesTheCountOnce() {
        auto* screen = open(QStringLiteral("5"));
        QCOMPARE(screen->followButton()->text(), QStringLiteral("Seguir"));
        // Read before the click, so the later check asks for exactly one more. A count raised once
        // at the press and again at the answer would show two more.
        const QString before = screen->count(QStringLiteral("seguidores"))->value();
        QSignalSpy finished(screen, &SocialProfileScreen::followFinished);
        QTest::mouseClick(screen->followButton(), Qt::LeftButton);
        QVERIFY(finished.wait(kWait));
        // The button is fetched anew on each try and checked for null, so the wait also holds if
        // the header is rebuilt after the answer.
        QVERIFY(waitUntil([&] { return screen->followButton() && screen->followButton()->text() == QStringLiteral("Siguiendo"); }, kWait));
        QCOMPARE(screen->count(QStringLiteral("seguidores"))->value(), QString::number(before.toInt() + 1));
    }

    void pressesWhileAFollowRunsAreIgnored() {
        auto* screen = open(QStringLiteral("5"));
        StandinBehaviour slow;
        // The pause keeps the first request open while the next two calls arrive. Without it the
        // first could be over already, and a second request would be legitimate.
        slow.delayMs = 300;
        slow.times = 1;
        // The route still runs after the pause.
        TestEnv::server().setBehaviour(profilePath(QStringLiteral("5")) + QStringLiteral("/seguir"), slow);
        QSignalSpy finished(screen, &SocialProfileScreen::followFinished);
        detach(screen->_toggleFollow());
        // The coroutine runs up to its first suspension within the call, so the busy flag has to
        // be set by now, before any event is processed. It is what turns the next two calls away.
        QVERIFY(screen->followBusy());
        detach(screen->_toggleFollow());
        detach(screen->_toggleFollow());
        QVERIFY(finished.wait(kWait));
        drain();
        QCOMPARE(TestEnv::server().countRequests(profilePath(QStringLiteral("5")) + QStringLiteral("/seguir")), 1);
        // The ignored calls must not report an end of their own either, so there is one signal as
        // well as one request.
        QCOMPARE(finished.count(), 1);
        QVERIFY(!screen->followBusy());
    }

    void acceptingFriendshipFollowsTheServer() {
        auto* screen = open(QStringLiteral("3"));
        QCOMPARE(screen->friendButton()->text(), QStringLiteral("Aceptar amistad"));
        QSignalSpy finished(screen, &SocialProfileScreen::friendshipFinished);
        screen->friendButton()->setFocus();
        // The button is worked from the keyboard here, where the follow button is clicked with the
        // mouse, so focus and Return are covered too.
        QTest::keyClick(screen->friendButton(), Qt::Key_Return);
        QVERIFY(finished.wait(kWait));
        QVERIFY(waitUntil([&] { return screen->friendButton() && screen->friendButton()->text() == QStringLiteral("Amigos"); }, kWait));
    }

    // ---- comments

    void aFailedCommentsLoadSaysSo() {
        auto* screen = open(std::nullopt);
        QVERIFY(waitSection(screen, 0));
        QVERIFY(!screen->section(0).isEmpty());
        const Json post = screen->section(0).first();
        StandinBehaviour fail;
        // No limit on the number of uses is set, so the failure stays in force until the
        // behaviours are cleared further down, before the second attempt.
        fail.status = 500;
        TestEnv::server().setBehaviour(QStringLiteral("/api/v3/social/publicaciones/*"), fail);
        QSignalSpy shown(screen, &SocialProfileScreen::commentsShown);
        detach(screen->_showComments(post));
        // The signal comes after a failed load as well, which is why this wait succeeds. What
        // tells the two outcomes apart is whether a sheet is on top or a message is showing.
        QVERIFY(shown.wait(kWait));
        QVERIFY(!frame->top<CommentsSheet>());
        QVERIFY(!frame->snacks()->currentText().isEmpty());
        TestEnv::server().clearBehaviours();
        detach(screen->_showComments(post));
        QVERIFY(shown.wait(kWait));
        QVERIFY(frame->top<CommentsSheet>());
    }

    void commentsAreSentAndBlankOnesAreNot() {
        auto* screen = open(QStringLiteral("2"));
        QVERIFY(waitSection(screen, 0));
        const Json post = screen->section(0).first();
        QSignalSpy shown(screen, &SocialProfileScreen::commentsShown);
        detach(screen->_showComments(post));
        QVERIFY(shown.wait(kWait));
        auto* sheet = frame->top<CommentsSheet>();
        QVERIFY(sheet);
        QCOMPARE(sheet->comments().size(), 2);
        // Text made of spaces alone counts as empty: it is not sent, and the field keeps it,
        // whereas a comment that was sent leaves the field cleared.
        sheet->field()->setText(QStringLiteral("   "));
        sheet->sendButton()->click();
        drain();
        QCOMPARE(sheet->field()->text(), QStringLiteral("   "));
        sheet->field()->setText(QStringLiteral("  Qué buena  "));
        sheet->sendButton()->click();
        QVERIFY(waitUntil([&] { return sheet->comments().size() == 3; }, kWait));
        QCOMPARE(sheet->field()->text(), QString());
        const auto sent = TestEnv::server().requestsTo(QStringLiteral("/api/v3/social/publicaciones/*"));
        int posts = 0;
        // Loading the comments goes to the same paths, so only the POST requests are counted.
        // Exactly one also proves that the blank text was not sent late.
        for (const auto& r : sent) posts += r.method == "POST";
        QCOMPARE(posts, 1);
    }

    // ---- followers sheet

    void people_data() {
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("handle");
        QTest::newRow("full") << R"({"userId":"2","username":"carlos","nombre":"Carlos"})" << "Carlos" << "2" << "@carlos";
        QTest::newRow("only a user name") << R"({"username":"lu"})" << "lu" << "lu" << "@lu";
        QTest::newRow("nothing") << R"({"nombre":""})" << "Usuario" << "" << "@";
    }
    void people() {
        QFETCH(QString, map);
        QFETCH(QString, name);
        QFETCH(QString, identity);
        QFETCH(QString, handle);
        const auto p = profile_sheets::personOf(*json::parse(map));
        QCOMPARE(p.name, name);
        QCOMPARE(p.identity, identity);
        QCOMPARE(p.handle, handle);
    }

    void theFollowersSheetOpensAProfile() {
        auto* screen = open(std::nullopt);
        ProfileCount* followers = screen->count(QStringLiteral("seguidores"));
        QVERIFY(followers);
        QTest::mouseClick(followers, Qt::LeftButton);
        ConnectionsSheet* sheet = nullptr;
        // The sheet opens before its list has arrived, so the wait asks for both, and the lambda
        // leaves the sheet it found in the outer pointer.
        QVERIFY(waitUntil([&] { return (sheet = frame->top<ConnectionsSheet>()) && !sheet->people().isEmpty(); }, kWait));
        QCOMPARE(sheet->title(), QStringLiteral("Seguidores"));
        // Copied before the entry is activated, as the sheet may be gone once the new profile is
        // on top.
        const QString first = sheet->people().first().identity;
        QVERIFY(sheet->activate(0));
        // The first profile lies under the sheet and is of the same type, so finding a profile on
        // top is not enough; it has to be a different one.
        QVERIFY(waitUntil([&] { return frame->top<SocialProfileScreen>() && frame->top<SocialProfileScreen>() != screen; }, kWait));
        QCOMPARE(frame->top<SocialProfileScreen>()->target(), first);
    }

    void anEmptyFollowingSheetSaysSo() {
        TestEnv::server().setBehaviour(profilePath(kAna) + QStringLiteral("/relaciones"),
                                       StandinBehaviour{.status = 200, .body = R"({"usuarios":[]})"});
        auto* screen = open(std::nullopt);
        detach(screen->_openConnections(QStringLiteral("seguidos")));
        ConnectionsSheet* sheet = nullptr;
        QVERIFY(waitUntil([&] { return (sheet = frame->top<ConnectionsSheet>()) && !sheet->stateText().isEmpty(); }, kWait));
        QCOMPARE(sheet->stateText(), QStringLiteral("Aún no hay seguidos"));
        frame->nav()->maybePop();
    }

    // ---- avatar, fonts, achievements

    void theRingStopsWhileHiddenOrWithReducedEffects() {
        // The own profile wears "corona", one of the looks with a ring. With a look without one,
        // the animation checks would have nothing to observe.
        auto* screen = open(std::nullopt);
        SocialAvatar* avatar = screen->avatar();
        QVERIFY(avatar);
        QCOMPARE(avatar->accessory(), QStringLiteral("corona"));
        QVERIFY(waitUntil([&] { return avatar->isAnimating(); }, kWait));
        // Another page over the profile hides it.
        frame->nav()->push(new QLabel(QStringLiteral("otra")), RouteKind::Page);
        QVERIFY(waitUntil([&] { return !avatar->isVisible(); }, kWait));
        // Checked straight after the avatar became invisible, without another wait: the animation
        // has to stop with the hiding and not some time later.
        QVERIFY(!avatar->isAnimating());
        frame->nav()->pop();
        QVERIFY(waitUntil([&] { return avatar->isAnimating(); }, kWait));
        frame->settings->setReduceVisualEffects(true);
        // The setting must take effect within the call that changes it, in both directions, as no
        // events are processed in between.
        QVERIFY(!avatar->isAnimating());
        frame->settings->setReduceVisualEffects(false);
        QVERIFY(avatar->isAnimating());
    }

    // In these rows "ninguno" alone has no ring. The crown belongs to "corona" and "leyenda", the
    // flame to "llama", which has no strong glow. An unknown name such as "neon" still gets a
    // plain ring.
    void avatarLooks_data() {
        QTest::addColumn<QString>("accessory");
        QTest::addColumn<bool>("ring");
        QTest::addColumn<bool>("strong");
        QTest::addColumn<bool>("crown");
        QTest::addColumn<bool>("flame");
        QTest::newRow("ninguno") << "ninguno" << false << false << false << false;
        QTest::newRow("aurora") << "aurora" << true << true << false << false;
        QTest::newRow("corona") << "corona" << true << true << true << false;
        QTest::newRow("leyenda") << "leyenda" << true << true << true << false;
        QTest::newRow("llama") << "llama" << true << false << false << true;
        QTest::newRow("other") << "neon" << true << false << false << false;
    }
    void avatarLooks() {
        QFETCH(QString, accessory);
        QFETCH(bool, ring);
        QFETCH(bool, strong);
        QFETCH(bool, crown);
        QFETCH(bool, flame);
        const auto look = profile_parts::avatarLook(accessory);
        QCOMPARE(look.ring, ring);
        QCOMPARE(look.strongGlow, strong);
        QCOMPARE(look.crown, crown);
        QCOMPARE(look.flame, flame);
    }

    // An empty name gives a note sign, and an accented letter is put in upper case with its
    // accent. The headphones emoji takes two UTF-16 units in a QString, so taking just the first
    // one would yield half a character.
    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("empty") << "" << "♪";
        QTest::newRow("accented") << "ángela" << "Á";
        QTest::newRow("emoji") << "🎧 dj" << "🎧";
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(profile_parts::initialOf(name), initial);
    }

    // The choice is matched with regard to case: "TECHNO" is not "techno" and falls back to Inter.
    // Size and weight are the same for all the choices.
    void nameFonts_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("family");
        QTest::newRow("redonda") << "redonda" << "Nunito";
        QTest::newRow("compacta") << "compacta" << "Barlow Condensed";
        QTest::newRow("techno") << "techno" << "Orbitron";
        QTest::newRow("elegante") << "elegante" << "Playfair Display";
        QTest::newRow("display") << "display" << "Bebas Neue";
        QTest::newRow("leyenda") << "leyenda" << "Cinzel";
        QTest::newRow("clasica") << "clasica" << "Inter";
        QTest::newRow("capitals") << "TECHNO" << "Inter";
    }
    void nameFonts() {
        QFETCH(QString, choice);
        QFETCH(QString, family);
        const QFont f = profile_parts::nameFont(choice);
        QCOMPARE(f.pixelSize(), 26);
        QCOMPARE(f.weight(), QFont::Black);
        // The bundled file is what draws it.
        const QString registered = profile_parts::registeredFamily(family);
        // The registered name is compared by its start, since a font file may register under a
        // longer name than the plain family.
        QVERIFY2(registered.startsWith(family), qPrintable(registered));
        // QFont::family() would only repeat the name that was asked for. QFontInfo tells which
        // font was really matched, so a bundled file that failed to load shows up here.
        QCOMPARE(QFontInfo(f).family(), registered);
    }

    // With a best of 3 and 4 days missing out of 7 the progress is 3/7. Without "dias" there is
    // nothing to divide by and it is 1.0, though the line about the next reward stays. A next
    // reward that is not a map counts as none and leaves the line empty. The styles add up two
    // lists: 2 fonts and 1 style make 3.
    void achievements_data() {
        QTest::addColumn<QString>("rewards");
        QTest::addColumn<int>("best");
        QTest::addColumn<bool>("next");
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("styles");
        QTest::addColumn<QString>("line");
        QTest::newRow("3 of 7") << R"({"mejor":3,"proximo":{"dias":7,"faltan":4,"nombre":"Aura"}})" << 3 << true << 3.0 / 7
                                << 0 << "Faltan 4 días para desbloquear Aura.";
        QTest::newRow("no target") << R"({"mejor":0,"proximo":{"faltan":2,"nombre":"X"}})" << 0 << true << 1.0 << 0
                                   << "Faltan 2 días para desbloquear X.";
        QTest::newRow("next not a map") << R"({"mejor":1,"proximo":"x","fuentes":["a","b"],"estilos":["c"]})" << 1 << false
                                        << 1.0 << 3 << "";
    }
    void achievements() {
        QFETCH(QString, rewards);
        QFETCH(int, best);
        QFETCH(bool, next);
        QFETCH(double, progress);
        QFETCH(int, styles);
        QFETCH(QString, line);
        const auto f = profile_parts::achievementFigures(*json::parse(rewards));
        QCOMPARE(f.best, best);
        QCOMPARE(f.hasNext, next);
        // qFuzzyCompare works with a relative difference, so a row expecting a progress of 0 would
        // pass only for an exact 0.
        QVERIFY(qFuzzyCompare(f.progress, progress));
        QCOMPARE(f.styles, styles);
        QCOMPARE(f.nextLine, line);
    }

    // ---- identity song

    void identitySong_data() {
        QTest::addColumn<bool>("mainPlaying");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<QString>("then");  // stop, leave, playThenLeave, stopAfterPlay
        QTest::addColumn<int>("pauses");
        QTest::addColumn<int>("resumes");
        QTest::newRow("playing, stopped by the card") << true << false << "stop" << 1 << 1;
        QTest::newRow("playing, left") << true << false << "leave" << 1 << 1;
        QTest::newRow("paused, stopped by the card") << false << false << "stop" << 0 << 0;
        QTest::newRow("paused, left") << false << false << "leave" << 0 << 0;
        QTest::newRow("playing, main played again, left") << true << false << "playThenLeave" << 1 << 0;
        QTest::newRow("playing, main played again, stopped") << true << false << "stopAfterPlay" << 1 << 0;
        QTest::newRow("remote session, stopped") << true << true << "stop" << 0 << 0;
        QTest::newRow("remote session, left") << true << true << "leave" << 0 << 0;
    }
    void identitySong() {
        QFETCH(bool, mainPlaying);
        QFETCH(bool, remote);
        QFETCH(QString, then);
        QFETCH(int, pauses);
        QFETCH(int, resumes);
        // Set before the profile is opened, because the identity song starts during the load and
        // decides then whether to pause the main playback.
        main->playing = mainPlaying;
        main->remote = remote;
        auto* screen = open(std::nullopt);
        IdentitySongPlayer* identity = screen->identitySong();
        QVERIFY(identity->playing());
        // value(0) gives an empty string when no call was recorded, so a missing volume call fails
        // the check instead of reading past the end.
        QVERIFY(audio.callsOf(QStringLiteral("setVolume")).value(0).endsWith(QStringLiteral(".setVolume 0.16")));
        QVERIFY(screen->identityButton());
        QCOMPARE(screen->identityButton()->toolTip(), QStringLiteral("Detener"));
        // Stands for the user starting the main playback while the identity song runs.
        // "stopAfterPlay" also begins with "stop", so that row goes through the click below as
        // well.
        if (then.startsWith(QLatin1String("play")) || then == QLatin1String("stopAfterPlay")) main->playing = true;
        if (then.startsWith(QLatin1String("stop"))) {
            QTest::mouseClick(screen->identityButton(), Qt::LeftButton);
            QVERIFY(waitUntil([&] { return !identity->playing(); }, kWait));
            QVERIFY(waitUntil([&] { return screen->identityButton() &&
                                           screen->identityButton()->toolTip() == QStringLiteral("Escuchar suavemente"); }, kWait));
            // Leaving afterwards owes nothing more.
        }
        // In the rows stopped by the card a resume may have happened already, so the check after
        // the teardown compares with this figure and not with 0.
        const int resumesBefore = main->resumes;
        QPointer<SocialProfileScreen> guard(screen);
        frame->nav()->pop();
        QCOMPARE(frame->nav()->depth(), 1);
        // Only deferred deletions are sent, not the other queued events. The screen is destroyed
        // here while a resume queued by its teardown stays pending, which makes the next check
        // possible.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!guard);
        // Nothing from inside the teardown (the shell around a profile may be
        // going too); the owed resume comes after it.
        QCOMPARE(main->resumes, resumesBefore);
        // Now the queued work runs, and with it the owed resume. The final counts cover the whole
        // visit, including a stop by the card before leaving.
        drain();
        QCOMPARE(main->pauses, pauses);
        QCOMPARE(main->resumes, resumes);
    }

    void aSongWithoutAnAddressLeavesTheMainPlayback() {
        main->playing = true;
        // The answer is a success with an empty object, so the lookup itself works but yields no
        // address to play.
        TestEnv::server().setBehaviour(QStringLiteral("/api/v3/canciones/*"), StandinBehaviour{.status = 200, .body = R"({})"});
        auto* screen = open(std::nullopt);
        QVERIFY(!screen->identitySong()->playing());
        QVERIFY(screen->identityButton());
        QCOMPARE(screen->identityButton()->toolTip(), QStringLiteral("Escuchar suavemente"));
        // The main playback may be paused only once there is something to play. Pausing before the
        // address is known would silence it here for nothing.
        QCOMPARE(main->pauses, 0);
        QVERIFY(audio.callsOf(QStringLiteral("setSourceUrl")).isEmpty());
    }
};

// Supplies main() with an application object and runs the private slots of the class. The class is
// declared in a .cpp file, so the moc output has to be included after it for Q_OBJECT to link.
QTEST_MAIN(TestSocialProfileScreen)
#include "tst_social_profile_screen.moc"
