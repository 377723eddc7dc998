/*
 * Drives SettingsNotifier against the shared PreferencesStore: values are put under their keys,
 * loaded, changed through the setters, then read back from the fields, the store and a second
 * notifier. A load notifies too, so tests that count a setter's notifications load first and
 * attach their spy afterwards. Crossfade lengths leave through a static hook, for which the suite
 * registers a recorder that fills m_pushed. The last test removes that hook to reach a real engine
 * on fake players, and registers it again at the end.
 */
#include "platform/preferences_store.h"
#include "services/network_health_service.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/settings_notifier.h"
#include "support/fake_audio_player.h"
#include "support/test_env.h"
#include "widgets/audio_pc.h"
#include "widgets/audio_selector.h"

#include <QDir>
#include <QFile>

namespace {
// Field names equal the preference keys, so one string in a data row serves for both the store and
// the field. Enums come back as their member names, which makes them comparable with stored text.
// An unknown name aborts the run, so a row for a new setting needs a branch here first.
QVariant fieldValue(const SettingsNotifier& s, const QString& name) {
    if (name == "enableMiniEffects") return s.enableMiniEffects;
    if (name == "enableFullEffects") return s.enableFullEffects;
    if (name == "reduceVisualEffects") return s.reduceVisualEffects();
    if (name == "offlineOnly") return s.offlineOnly;
    if (name == "exploreEnabled") return s.exploreEnabled;
    if (name == "remoteReceiverEnabled") return s.remoteReceiverEnabled;
    if (name == "downloadLyricsWithSongs") return s.downloadLyricsWithSongs;
    if (name == "preloadQueueCount") return s.preloadQueueCount;
    if (name == "crossfadeSeconds") return s.crossfadeSeconds;
    if (name == "showFullPlayerAudioDetails") return s.showFullPlayerAudioDetails;
    if (name == "infiniteRadioEnabled") return s.infiniteRadioEnabled;
    if (name == "streamQualityPreference") return memberName(s.streamQualityPreference);
    if (name == "downloadQualityPreference") return memberName(s.downloadQualityPreference);
    if (name == "coverQualityPreference") return memberName(s.coverQualityPreference);
    if (name == "cacheAggressiveness") return memberName(s.cacheAggressiveness);
    qFatal("unknown field");
}

// The type of the QVariant decides how the value is stored, which lets a row store the wrong type
// on purpose: QVariant("false") is written as text and QVariant(0) as an integer, even under a key
// that holds a flag.
void put(const QString& key, const QVariant& v) {
    auto& p = PreferencesStore::instance();
    switch (v.typeId()) {
    case QMetaType::Bool: p.setBool(key, v.toBool()); break;
    case QMetaType::Int:
    case QMetaType::LongLong: p.setInt(key, v.toLongLong()); break;
    case QMetaType::Double: p.setDouble(key, v.toDouble()); break;
    default: p.setString(key, v.toString()); break;
    }
}
}  // namespace

// The real engine on fake players, keeping every crossfade length it is given.
class CrossfadeRecordingEngine : public PcAudioService {
public:
    explicit CrossfadeRecordingEngine(FakeAudioBackend* backend) : PcAudioService(backend->factory()) {}
    QList<qint64> durations;
    QCoro::Task<void> setCrossfadeDuration(qint64 ms) override {
        // The length is noted before the base class runs, so it is recorded even if the real call
        // suspends.
        durations << ms;
        co_await PcAudioService::setCrossfadeDuration(ms);
    }
};

class TestSettingsNotifier : public QObject {
    Q_OBJECT
    PreferencesStore& prefs() { return PreferencesStore::instance(); }
    QList<int> m_pushed;  // crossfade lengths handed to the engine

private Q_SLOTS:
    void initTestCase() {
        // The hook is static while the lambda holds this test object, so cleanupTestCase() must
        // clear it before the object goes away.
        SettingsNotifier::setCrossfadeHook([this](int seconds) -> QCoro::Task<void> {
            m_pushed << seconds;
            co_return;
        });
    }
    void cleanupTestCase() { SettingsNotifier::setCrossfadeHook({}); }
    // Runs before every row. Notifiers are created inside the tests, but the store, the health
    // service and the layout mode are shared, so a value left by one row would otherwise be loaded
    // by the next.
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        WindowLayoutModeController::resetForTests();
        m_pushed.clear();
    }

    void emptyStoreLoadsDefaults() {
        SettingsNotifier s;
        // Attached before the load on purpose: all the fields together produce a single
        // notification, not one each.
        QSignalSpy spy(&s, &NotifierBase::changed);
        await(s.loadFromPrefs());
        QCOMPARE(spy.count(), 1);
        const QList<QPair<QString, QVariant>> expected{
            {"enableMiniEffects", true},         {"enableFullEffects", true},
            {"reduceVisualEffects", false},      {"offlineOnly", false},
            {"exploreEnabled", true},            {"remoteReceiverEnabled", false},
            {"downloadLyricsWithSongs", true},   {"preloadQueueCount", 0},
            {"crossfadeSeconds", 0},             {"showFullPlayerAudioDetails", false},
            {"infiniteRadioEnabled", false},     {"streamQualityPreference", "automatic"},
            {"downloadQualityPreference", "automatic"}, {"coverQualityPreference", "automatic"},
            {"cacheAggressiveness", "balanced"}};
        for (const auto& [name, value] : expected) QCOMPARE(fieldValue(s, name), value);
        // The only writes of a first load: the initialised preload count.
        QCOMPARE(prefs().getInt("preloadQueueCount"), std::optional<qint64>(0));
        QCOMPARE(prefs().getBool("temporaryAudioPreloadV2Initialized"), std::optional<bool>(true));
        // The two keys checked above are the whole store, so the other defaults are not written
        // back by a load.
        QCOMPARE(prefs().keys().size(), 2);
        // The length is handed on even when nothing is stored, so the engine gets an explicit 0.
        QCOMPARE(m_pushed, QList<int>{0});
    }

    void storedValuesLoad_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("migrated");  // temporaryAudioPreloadV2Initialized stored true
        QTest::addColumn<QVariant>("loaded");
        QTest::newRow("mini effects off") << "enableMiniEffects" << QVariant(false) << true << QVariant(false);
        // Text is not converted to a flag. The row can tell because the default is true: a
        // conversion would load false. The number 0 in the next row works the same way.
        QTest::newRow("flag stored as text") << "enableFullEffects" << QVariant("false") << true << QVariant(true);
        QTest::newRow("flag stored as number") << "exploreEnabled" << QVariant(0) << true << QVariant(true);
        QTest::newRow("receiver on") << "remoteReceiverEnabled" << QVariant(true) << true << QVariant(true);
        QTest::newRow("lyrics off") << "downloadLyricsWithSongs" << QVariant(false) << true << QVariant(false);
        QTest::newRow("reduce effects") << "reduceVisualEffects" << QVariant(true) << true << QVariant(true);
        QTest::newRow("audio details") << "showFullPlayerAudioDetails" << QVariant(true) << true << QVariant(true);
        QTest::newRow("infinite radio") << "infiniteRadioEnabled" << QVariant(true) << true << QVariant(true);
        // Without the initialised flag a stored preload count is discarded: 7 loads as 0, and 0 is
        // written back. With the flag, the next row keeps the 7.
        QTest::newRow("preload 7 before the flag") << "preloadQueueCount" << QVariant(7) << false << QVariant(0);
        QTest::newRow("preload 7") << "preloadQueueCount" << QVariant(7) << true << QVariant(7);
        // Loaded counts are held to 0 to 20, so 35 becomes 20 and, in the next row, -2 becomes 0.
        QTest::newRow("preload 35") << "preloadQueueCount" << QVariant(35) << true << QVariant(20);
        QTest::newRow("preload -2") << "preloadQueueCount" << QVariant(-2) << true << QVariant(0);
        QTest::newRow("preload as text") << "preloadQueueCount" << QVariant("5") << true << QVariant(0);
        // Loading limits the length to 0 to 30 but does not round it. The setter would turn the
        // same 7 into 5, as crossfadeNormalisation() shows.
        QTest::newRow("crossfade 7 kept") << "crossfadeSeconds" << QVariant(7) << true << QVariant(7);
        QTest::newRow("crossfade 45") << "crossfadeSeconds" << QVariant(45) << true << QVariant(30);
        QTest::newRow("crossfade -4") << "crossfadeSeconds" << QVariant(-4) << true << QVariant(0);
        QTest::newRow("crossfade as text") << "crossfadeSeconds" << QVariant("ten") << true << QVariant(0);
        // A real number is not truncated to 12. It counts as the wrong type and gives the default
        // 0.
        QTest::newRow("crossfade as real") << "crossfadeSeconds" << QVariant(12.5) << true << QVariant(0);
        QTest::newRow("stream high") << "streamQualityPreference" << QVariant("high") << true << QVariant("high");
        // Names are matched with their case, so only the exact member name is accepted and other
        // text falls back to the default.
        QTest::newRow("stream HIGH") << "streamQualityPreference" << QVariant("HIGH") << true << QVariant("automatic");
        QTest::newRow("stream other word") << "streamQualityPreference" << QVariant("best") << true
                                           << QVariant("automatic");
        QTest::newRow("stream as number") << "streamQualityPreference" << QVariant(2) << true << QVariant("automatic");
        QTest::newRow("download low") << "downloadQualityPreference" << QVariant("low") << true << QVariant("low");
        QTest::newRow("cover medium") << "coverQualityPreference" << QVariant("medium") << true << QVariant("medium");
        QTest::newRow("aggressive") << "cacheAggressiveness" << QVariant("aggressive") << true
                                    << QVariant("aggressive");
        QTest::newRow("empty aggressiveness") << "cacheAggressiveness" << QVariant("") << true
                                              << QVariant("balanced");
    }
    void storedValuesLoad() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(bool, migrated);
        QFETCH(QVariant, loaded);
        // The store is filled before the notifier loads, as if an earlier session had left the
        // value there.
        put(key, stored);
        if (migrated) prefs().setBool("temporaryAudioPreloadV2Initialized", true);
        SettingsNotifier s;
        await(s.loadFromPrefs());
        QCOMPARE(fieldValue(s, key), loaded);
        if (!migrated) QCOMPARE(prefs().getInt("preloadQueueCount"), std::optional<qint64>(0));
        // The engine gets the limited length, not the stored one: for a stored 45 the single push
        // is 30.
        if (key == "crossfadeSeconds") QCOMPARE(m_pushed, QList<int>{loaded.toInt()});
        // Holds for rows of both kinds: a load without the flag sets it, so the preload count is
        // reset only once.
        QCOMPARE(prefs().getBool("temporaryAudioPreloadV2Initialized"), std::optional<bool>(true));
    }

    void settersStoreAndNotifyOncePerChange_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("storedAs");
        QTest::newRow("mini") << "enableMiniEffects" << QVariant(false) << QVariant(false);
        QTest::newRow("full") << "enableFullEffects" << QVariant(false) << QVariant(false);
        QTest::newRow("reduce") << "reduceVisualEffects" << QVariant(true) << QVariant(true);
        QTest::newRow("explore") << "exploreEnabled" << QVariant(false) << QVariant(false);
        QTest::newRow("receiver") << "remoteReceiverEnabled" << QVariant(true) << QVariant(true);
        QTest::newRow("lyrics") << "downloadLyricsWithSongs" << QVariant(false) << QVariant(false);
        QTest::newRow("details") << "showFullPlayerAudioDetails" << QVariant(true) << QVariant(true);
        QTest::newRow("radio") << "infiniteRadioEnabled" << QVariant(true) << QVariant(true);
        QTest::newRow("stream") << "streamQualityPreference" << QVariant("medium") << QVariant("medium");
        QTest::newRow("download") << "downloadQualityPreference" << QVariant("high") << QVariant("high");
        QTest::newRow("cover") << "coverQualityPreference" << QVariant("low") << QVariant("low");
        QTest::newRow("cache") << "cacheAggressiveness" << QVariant("relaxed") << QVariant("relaxed");
        QTest::newRow("preload") << "preloadQueueCount" << QVariant(3) << QVariant(3);
        // The setter applies the same limits as the load, so the store receives 20 and not 25.
        QTest::newRow("preload 25") << "preloadQueueCount" << QVariant(25) << QVariant(20);
        // The limited value equals the loaded default, so this row expects a successful store but
        // no notification.
        QTest::newRow("preload -1 (already 0)") << "preloadQueueCount" << QVariant(-1) << QVariant(0);
    }
    void settersStoreAndNotifyOncePerChange() {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QVariant, storedAs);
        SettingsNotifier s;
        await(s.loadFromPrefs());
        const QVariant before = fieldValue(s, key);
        // Picks the setter that belongs to the key. A key without a branch answers false and fails
        // the QVERIFY below rather than passing unnoticed. Enum rows go through the parse
        // functions, so the text in the table must be an exact member name.
        const auto set = [&s, &key](const QVariant& v) {
            const bool b = v.toBool();
            const QString t = v.toString();
            if (key == "enableMiniEffects") return s.setMiniEffects(b);
            if (key == "enableFullEffects") return s.setFullEffects(b);
            if (key == "reduceVisualEffects") return s.setReduceVisualEffects(b);
            if (key == "exploreEnabled") return s.setExploreEnabled(b);
            if (key == "remoteReceiverEnabled") return s.setRemoteReceiverEnabled(b);
            if (key == "downloadLyricsWithSongs") return s.setDownloadLyricsWithSongs(b);
            if (key == "showFullPlayerAudioDetails") return s.setShowFullPlayerAudioDetails(b);
            if (key == "infiniteRadioEnabled") return s.setInfiniteRadioEnabled(b);
            if (key == "streamQualityPreference") return s.setStreamQualityPreference(parseAudioQuality(t));
            if (key == "downloadQualityPreference") return s.setDownloadQualityPreference(parseAudioQuality(t));
            if (key == "coverQualityPreference") return s.setCoverQualityPreference(parseCoverQuality(t));
            if (key == "cacheAggressiveness") return s.setCacheAggressiveness(parseCacheAggressiveness(t));
            if (key == "preloadQueueCount") return s.setPreloadQueueCount(v.toInt());
            return false;
        };
        QSignalSpy spy(&s, &NotifierBase::changed);
        QVERIFY(set(value));
        QCOMPARE(fieldValue(s, key), storedAs);
        // Derived from the values and not listed in the table. For preload 3, before is 0 and
        // storedAs is 3, so one notification is expected; for preload -1 both are 0 and none is.
        const bool changed = storedAs != before;
        QCOMPARE(spy.count(), changed ? 1 : 0);
        QVERIFY(set(value));  // the same again: stored, not notified
        QCOMPARE(spy.count(), changed ? 1 : 0);
        // Reads the key back with the getter of the expected type, since a getter of another type
        // would not find the value. The cast brings the store's 64-bit integer back to the int
        // used in the row.
        const QVariant stored = storedAs.typeId() == QMetaType::Bool ? QVariant(*prefs().getBool(key))
                                : storedAs.typeId() == QMetaType::Int
                                    ? QVariant(int(*prefs().getInt(key)))
                                    : QVariant(*prefs().getString(key));
        QCOMPARE(stored, storedAs);
        // The flag has to be set along with the count, or the next load would reset the count to
        // 0.
        if (key == "preloadQueueCount")
            QCOMPARE(prefs().getBool("temporaryAudioPreloadV2Initialized"), std::optional<bool>(true));

        // What was stored is what the next start loads.
        SettingsNotifier next;
        await(next.loadFromPrefs());
        QCOMPARE(fieldValue(next, key), storedAs);
    }

    void setterStoresBeforeItNotifiesAndReportsAStoreThatFails() {
        SettingsNotifier s;
        await(s.loadFromPrefs());
        std::optional<bool> storedWhenHeard;
        // Reads the store from inside the signal. If the setter notified before writing, the key
        // would still be missing and storedWhenHeard would stay empty.
        connect(&s, &NotifierBase::changed, &s, [&] { storedWhenHeard = prefs().getBool("exploreEnabled"); });
        QVERIFY(s.setExploreEnabled(false));
        QCOMPARE(storedWhenHeard, std::optional<bool>(false));

        // A store that cannot write: the field is set at once, the setter
        // answers false, and the screens are told all the same (the value
        // holds for this session, in memory).
        QFile blocker(QDir(TestEnv::dir()).filePath("blocker"));
        // A regular file now sits where a folder would be needed, so "blocker/prefs" cannot be
        // created and the store cannot open.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        PreferencesStore::openInstanceAt(QDir(blocker.fileName()).filePath("prefs"));
        QVERIFY(!prefs().isOpen());
        // Attached after the successful change above, so only the setters that fail to store are
        // counted.
        QSignalSpy spy(&s, &NotifierBase::changed);
        QVERIFY(!s.setExploreEnabled(true));
        QVERIFY(s.exploreEnabled);
        QVERIFY(!s.setStreamQualityPreference(AudioQualityPreference::low));
        QCOMPARE(s.streamQualityPreference, AudioQualityPreference::low);
        QVERIFY(!s.setPreloadQueueCount(4));
        QCOMPARE(s.preloadQueueCount, 4);
        QVERIFY(!await(s.setCrossfadeSeconds(10)));
        QCOMPARE(s.crossfadeSeconds, 10);
        // Each of the four failing setters changed its field: explore from false to true, stream
        // from automatic to low, preload from 0 to 4 and crossfade from 0 to 10.
        QCOMPARE(spy.count(), 4);
        QCOMPARE(prefs().getBool("exploreEnabled"), std::optional<bool>(true));
    }

    void crossfadeNormalisation_data() {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("kept");
        // Above zero the length goes to the nearest multiple of five, held to 5 to 30. So 7 gives
        // 5, 8 gives 10, 12 gives 10 and 13 gives 15. A 1 would round to 0, which means no
        // crossfade, and is raised to 5; zero and negative lengths stay 0.
        for (const auto& [a, k] : QList<QPair<int, int>>{
                 {-3, 0}, {0, 0}, {1, 5}, {2, 5}, {7, 5}, {8, 10}, {12, 10}, {13, 15}, {29, 30}, {32, 30}, {45, 30}})
            QTest::addRow("%d", a) << a << k;
    }
    void crossfadeNormalisation() {
        QFETCH(int, asked);
        QFETCH(int, kept);
        SettingsNotifier s;
        await(s.loadFromPrefs());
        // The load has already pushed its 0, which would otherwise stand in front of the setter's
        // value.
        m_pushed.clear();
        QSignalSpy spy(&s, &NotifierBase::changed);
        QVERIFY(await(s.setCrossfadeSeconds(asked)));
        QCOMPARE(s.crossfadeSeconds, kept);
        QCOMPARE(prefs().getInt("crossfadeSeconds"), std::optional<qint64>(kept));
        QCOMPARE(m_pushed, QList<int>{kept});
        // The field starts at 0, so asking for -3 or 0 changes nothing and stays silent, although
        // the length is still stored and pushed.
        QCOMPARE(spy.count(), kept != 0 ? 1 : 0);
    }

    void offlineOnlyIsMirrored() {
        SettingsNotifier s;
        await(s.loadFromPrefs());
        QSignalSpy spy(&s, &NotifierBase::changed);
        // The switch lives in the health service and the notifier's field is a copy of it. One
        // call therefore has to show up in the field, in both stored keys and in the service.
        QVERIFY(s.setOfflineOnly(true));
        QVERIFY(s.offlineOnly);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(prefs().getBool("offlineOnly"), std::optional<bool>(true));
        QCOMPARE(prefs().getBool("offlineOnlyManual"), std::optional<bool>(true));
        QVERIFY(NetworkHealthService::instance().isManualOfflineOnly());

        // A change made by the health service itself reaches the mirror once.
        QVERIFY(NetworkHealthService::instance().setOfflineOnlyState(false, false));
        QVERIFY(!s.offlineOnly);
        QCOMPARE(spy.count(), 2);
        QVERIFY(NetworkHealthService::instance().setOfflineOnlyState(true, false));
        QVERIFY(s.offlineOnly);
        QCOMPARE(spy.count(), 3);

        // Loading again keeps exactly one listener.
        await(s.loadFromPrefs());
        // The second load notifies once itself, taking the count from 3 to 4. The change after it
        // adds just one more, so the earlier listener was not doubled.
        QCOMPARE(spy.count(), 4);
        QVERIFY(NetworkHealthService::instance().setOfflineOnlyState(false, false));
        QCOMPARE(spy.count(), 5);
    }

    void storedOfflineModeIsLoaded() {
        // These are the two keys that setOfflineOnly(true) writes, set by hand as an earlier
        // session would have left them.
        prefs().setBool("offlineOnly", true);
        prefs().setBool("offlineOnlyManual", true);
        SettingsNotifier s;
        await(s.loadFromPrefs());
        QVERIFY(s.offlineOnly);
    }

    void economyModeReducesEffects() {
        SettingsNotifier s;
        await(s.loadFromPrefs());
        QSignalSpy spy(&s, &NotifierBase::changed);
        QVERIFY(!s.reduceVisualEffects());
        QVERIFY(s.setDesktopEconomyMode(true));
        // The effective value is derived from the stored choice and the display mode. Economy mode
        // turns it on while the stored choice stays false, so leaving economy brings the user's
        // own setting back.
        QVERIFY(s.reduceVisualEffects());
        QVERIFY(!s.storedReduceVisualEffects());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(prefs().getString("desktop_display_mode"), std::optional<QString>("economy"));

        // Leaving economy lands in pc, also when mobile came before.
        QVERIFY(WindowLayoutModeController::setMode(AppDisplayMode::mobile));
        QCOMPARE(spy.count(), 2);  // every display mode change is heard here
        // Enters economy from mobile, so that a return to the previous mode would be visible below
        // as mobile instead of pc.
        QVERIFY(s.setDesktopEconomyMode(true));
        QVERIFY(s.setDesktopEconomyMode(false));
        QCOMPARE(WindowLayoutModeController::currentMode(), AppDisplayMode::pc);
        QVERIFY(!s.reduceVisualEffects());
        QCOMPARE(prefs().getBool("desktop_mode_enabled"), std::optional<bool>(true));
    }

    // These readers need no notifier and go to the store directly. The first pair checks the
    // defaults; the values stored afterwards are their opposites, so a reader that always gave its
    // default would fail.
    void staticReaders() {
        QCOMPARE(SettingsNotifier::loadInfiniteRadioPreference(), false);
        QCOMPARE(SettingsNotifier::loadDownloadLyricsPreference(), true);
        prefs().setBool("infiniteRadioEnabled", true);
        prefs().setBool("downloadLyricsWithSongs", false);
        QCOMPARE(SettingsNotifier::loadInfiniteRadioPreference(), true);
        QCOMPARE(SettingsNotifier::loadDownloadLyricsPreference(), false);
    }

    void crossfadeReachesTheGlobalEngineWithoutARegisteredHook() {
        // An engine that is there but has not registered: the load and the
        // setter still hand it the length.
        FakeAudioBackend backend;
        auto owned = std::make_unique<CrossfadeRecordingEngine>(&backend);
        // Ownership moves to the global service on the next line. This pointer only observes and
        // must not be used once that service is replaced further down.
        CrossfadeRecordingEngine* engine = owned.get();
        setAudioServiceGlobalForTests(std::move(owned));
        // Without this the suite's own recorder would take the lengths and the engine would see
        // none.
        SettingsNotifier::setCrossfadeHook({});
        prefs().setInt("crossfadeSeconds", 15);
        SettingsNotifier s;
        await(s.loadFromPrefs());
        QVERIFY(await(s.setCrossfadeSeconds(21)));
        // Seconds become milliseconds on the way to the engine. The load passes the stored 15 on
        // as 15000, and the setter rounds 21 to 20 and sends 20000.
        QCOMPARE(engine->durations, (QList<qint64>{15000, 20000}));

        // No engine at all: the load does not wait for one; the global one
        // is created once the media framework is set up (off this thread),
        // and registers.
        setAudioServiceGlobalForTests(nullptr);
        SettingsNotifier::setCrossfadeHook({});
        SettingsNotifier fresh;
        await(fresh.loadFromPrefs());
        // The 20 comes from the store, where the setter above left its rounded value.
        QCOMPARE(fresh.crossfadeSeconds, 20);
        // Registration happens later, so the event loop keeps running until the hook appears, for
        // at most 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(SettingsNotifier::hasCrossfadeHook(), 20000);
        setAudioServiceGlobalForTests(nullptr);
        // The new engine's registration took the hook, so the suite's recorder is put back for
        // whatever runs next.
        initTestCase();
    }
};

// Needs no GUI application: a core application already provides the event loop that the awaits and
// the wait for the hook depend on.
QTEST_GUILESS_MAIN(TestSettingsNotifier)
#include "tst_settings_notifier.moc"
