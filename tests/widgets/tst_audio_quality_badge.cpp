/*
 * Drives the audio quality badge and the free functions behind it at two levels. Table-driven
 * tests feed hand-written JSON and songs straight into the functions that build the request, the
 * chip and the panel texts. Widget tests put a badge inside a Host, let it ask the local test
 * server, wait for detailsFinished and then read the requests received and the texts shown. The
 * server is shared by the whole run and reset before each test, which the exact request counts
 * need. Two tests compare counters and grabbed images to check how often the chip is worked out
 * again.
 */
#include "core/service_registry.h"
#include "servicios/settings_notifier.h"
#include "standin_catalogue.h"
#include "support/json_lists.h"
#include "support/test_env.h"
#include "widgets/audio_quality_badge.h"

#include <QVBoxLayout>
#include <QtTest>

namespace {
// The result of the lookup is dereferenced unchecked, so the id has to be one the test catalogue
// holds.
SongPtr catalogueSong(qint64 id) { return Song::fromJson(*TestEnv::server().catalogue().song(id)); }

// Builds a song the server need not know, with nothing beyond what the arguments give. A test can
// so decide which of format, bitrate, lossless flag and media key the badge has to work from.
SongPtr localSong(const QString& id, const QString& mediaKey, std::optional<QString> format = std::nullopt,
                  std::optional<qint64> bitrate = std::nullopt, bool lossless = false) {
    Song::Init in;
    in.id = id;
    in.title = QStringLiteral("Prueba");
    in.mediaKey = mediaKey;
    in.audioFormat = std::move(format);
    in.bitrateKbps = bitrate;
    in.isLossless = lossless;
    return Song::make(std::move(in));
}

// A null text means no answer at all, which differs from an answer whose JSON is merely useless,
// such as a list.
std::optional<Json> answerOf(const char* text) {
    if (!text) return std::nullopt;
    return json::parse(QByteArray(text));
}

// A host carrying its own settings, as the root gives them.
struct Host {
    // Members are destroyed in reverse order, so the widget goes first and takes its child badges
    // with it while the registry and the settings still exist. Keep the widget last.
    ServiceRegistry registry;
    std::shared_ptr<SettingsNotifier> settings = std::make_shared<SettingsNotifier>();
    QWidget widget;
    explicit Host(AudioQualityPreference preference) {
        // The preference is set before any badge can be made under the widget, so the first
        // request already uses it. The registry gets the same shared object, which is how a later
        // change through host.settings reaches the badges.
        settings->setStreamQualityPreference(preference);
        registry.addInstance<SettingsNotifier>(settings);
        registry.attachTo(&widget);
        widget.resize(500, 300);
    }
};
}  // namespace

// Lets the preference be a column type in the data tables and be read back with QFETCH.
Q_DECLARE_METATYPE(AudioQualityPreference)

class TestAudioQualityBadge : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    // Runs before every data row too. Several rows ask about song 3 and expect exactly one request
    // for it, so requests left over from an earlier row would break the counts.
    void init() { TestEnv::resetAll(); }

    // The last column is the key that tells requests apart: song id, preference, quality, bitrate,
    // with "null" where no bitrate is sent. A quality in the media key's query beats the
    // preference.
    void requestFromTheKeyOrThePreference_data() {
        QTest::addColumn<QString>("mediaKey");
        QTest::addColumn<AudioQualityPreference>("preference");
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QString>("bitrate");  // empty: not sent
        QTest::addColumn<QString>("key");
        QTest::newRow("no query, medium") << "https://x.test/a/1.mp3" << AudioQualityPreference::medium << "medium"
                                          << "220" << "3:medium:medium:220";
        // The preference's own bitrate (160 for low) belongs to its own quality. When the media
        // key asks for another quality, as here, that number is not sent, and only a bitrate
        // written in the media key would be.
        QTest::newRow("key high, preference low") << "https://x.test/a/1.mp3?quality=high"
                                                  << AudioQualityPreference::low << "high" << "" << "3:low:high:null";
        QTest::newRow("key high with bitrate") << "https://x.test/a/1.mp3?quality=high&bitrate=320"
                                               << AudioQualityPreference::low << "high" << "320" << "3:low:high:320";
        QTest::newRow("automatic") << "" << AudioQualityPreference::automatic << "auto" << "" << "3:auto:auto:null";
        // An unreadable bitrate counts as absent. The quality then comes from the preference,
        // high, and brings its 320 with it.
        QTest::newRow("bitrate not a number") << "https://x.test/a/1.mp3?bitrate=abc" << AudioQualityPreference::high
                                              << "high" << "320" << "3:high:high:320";
        // The quality is named in the media key but equals the preference, so the preference's 160
        // still applies, unlike in the row with key high and preference low.
        QTest::newRow("same quality in the key") << "https://x.test/a/1.mp3?quality=low"
                                                 << AudioQualityPreference::low << "low" << "160" << "3:low:low:160";
    }
    void requestFromTheKeyOrThePreference() {
        QFETCH(QString, mediaKey);
        QFETCH(AudioQualityPreference, preference);
        QFETCH(QString, quality);
        QFETCH(QString, bitrate);
        QFETCH(QString, key);
        const SongPtr song = localSong(QStringLiteral("3"), mediaKey);
        const AudioQualityRequest r = audioQualityRequestFor(*song, preference);
        QCOMPARE(r.quality, quality);
        // An absent bitrate is compared as an empty string. A bitrate of 0 would read "0" and so
        // could not pass for an absent one.
        QCOMPARE(r.bitrate ? QString::number(*r.bitrate) : QString(), bitrate);
        QCOMPARE(r.key, key);

        // The same request reaches the service, once per key.
        Host host(preference);
        // With both flags false the badge is in its full form, which asks for details by itself.
        // The host widget owns it, so it is never deleted here.
        auto* badge = new AudioQualityBadge(song, false, false, &host.widget);
        // The spy is attached after the badge is made, so the test relies on detailsFinished
        // coming later, from the event loop that wait runs, and not from inside the constructor.
        QSignalSpy done(badge, &AudioQualityBadge::detailsFinished);
        QVERIFY(done.wait(5000));
        badge->rebuild();
        badge->rebuild();
        const QList<StandinRequest> sent = TestEnv::server().requestsTo("/api/v3/canciones/3/calidad");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].queryValue("quality"), quality);
        // Without a bitrate the parameter must be missing altogether, not sent empty.
        QCOMPARE(sent[0].hasQuery("bitrate"), !bitrate.isEmpty());
        if (!bitrate.isEmpty()) QCOMPARE(sent[0].queryValue("bitrate"), bitrate);
        QVERIFY(badge->answer().has_value());
        // A new preference is a new key: one more request.
        host.settings->setStreamQualityPreference(preference == AudioQualityPreference::high
                                                      ? AudioQualityPreference::low
                                                      : AudioQualityPreference::high);
        // High turns to low and anything else to high, so the preference changes in every row.
        // With "quality=high&bitrate=320" the query sent stays the same, yet the key goes from
        // 3:low:high:320 to 3:high:high:320, and that alone brings the second request.
        QVERIFY(done.wait(5000));
        QCOMPARE(TestEnv::server().requestsTo("/api/v3/canciones/3/calidad").size(), 2);
    }

    void compactWithoutDetailsAsksNothing() {
        Host host(AudioQualityPreference::medium);
        // The first flag makes the badge compact, the second lets a compact badge ask for details.
        // This one is made and rebuilt before the asking badge, so by the time the other's answer
        // is in, a request from this one would have had its chance to show up in the count.
        auto* quiet = new AudioQualityBadge(catalogueSong(4), true, false, &host.widget);
        quiet->rebuild();
        auto* asking = new AudioQualityBadge(catalogueSong(5), true, true, &host.widget);
        QSignalSpy done(asking, &AudioQualityBadge::detailsFinished);
        QVERIFY(done.wait(5000));
        QCOMPARE(TestEnv::server().countRequests("/api/v3/canciones/4/calidad"), 0);
        QCOMPARE(TestEnv::server().countRequests("/api/v3/canciones/5/calidad"), 1);
        QVERIFY(!quiet->isLoading());
        // No answer was ever asked for, so this text comes from the song's own format and bitrate.
        QCOMPARE(quiet->chip().text, QStringLiteral("MP3 · 64 kbps"));
        // A 64 kbps stream wears no high-definition mark.
        QVERIFY(!quiet->chip().high);
    }

    void chipTexts_data() {
        QTest::addColumn<QString>("answer");  // empty: no answer
        QTest::addColumn<QString>("format");
        QTest::addColumn<qint64>("bitrate");  // 0: none
        QTest::addColumn<QString>("mediaKey");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("lossless");
        // The rows place the limit for the high mark: 256 and 320 kbps carry it, 128 and 96 do
        // not, and a lossless format carries it with no bitrate known.
        QTest::addColumn<bool>("high");
        // The answer says lossless false, but flac as a format is enough to set the mark.
        QTest::newRow("format alone marks lossless")
            << R"({"playback":{},"source":{"lossless":false,"format":"flac"}})" << "" << qint64(0) << "" << "FLAC · LOSSLESS"
            << true << true;
        QTest::newRow("nothing known") << "" << "" << qint64(0) << "" << "" << false << false;
        // The chip describes what is played, not what is stored: the lossless flac source must not
        // leak its mark onto an mp3 playback.
        QTest::newRow("playback wins") << R"({"playback":{"format":"mp3","bitrate_kbps":320},"source":{"format":"flac","lossless":true}})"
                                       << "" << qint64(0) << "" << "MP3 · 320 kbps" << false << true;
        // With no answer the song's fields are used, and the spaces around the format are trimmed.
        QTest::newRow("song data only") << "" << "  FLAC " << qint64(900) << "" << "FLAC · 900 kbps · LOSSLESS" << true << true;
        // The last resort for the format is the file extension in the media key, read without the
        // query and whatever its case.
        QTest::newRow("format from the key") << "" << "" << qint64(0) << "https://x.test/m/cancion.WAV?token=1"
                                             << "WAV · LOSSLESS" << true << true;
        QTest::newRow("bitrate as text") << R"({"playback":{"format":"aac","bitrate_kbps":"256"}})" << "" << qint64(0)
                                         << "" << "AAC · 256 kbps" << false << true;
        // A bitrate of 0 counts as unknown, so the search moves on from playback to source, where
        // 128.4 is shown as 128.
        QTest::newRow("zero bitrate falls through") << R"({"playback":{"format":"mp3","bitrate_kbps":0},"source":{"bitrate_kbps":128.4}})"
                                                    << "" << qint64(0) << "" << "MP3 · 128 kbps" << false << false;
        // A list is valid JSON but holds no keys to read, so the song's own data is shown as if
        // there were no answer.
        QTest::newRow("answer not an object") << "[1,2]" << "ogg" << qint64(96) << "" << "OGG · 96 kbps" << false << false;
    }
    void chipTexts() {
        QFETCH(QString, answer);
        QFETCH(QString, format);
        QFETCH(qint64, bitrate);
        QFETCH(QString, mediaKey);
        QFETCH(QString, text);
        QFETCH(bool, lossless);
        QFETCH(bool, high);
        // An empty format and a bitrate of 0 are the table's way to say that the song has none,
        // and they become empty optionals here.
        const SongPtr song = localSong(QStringLiteral("9"), mediaKey, format.isEmpty() ? std::nullopt : std::optional(format),
                                       bitrate ? std::optional(bitrate) : std::nullopt);
        // The pointer into the temporary UTF-8 text is valid until the end of this whole
        // statement, and the parsing is done within it. Storing that pointer in a variable first
        // would leave it dangling.
        const AudioQualityChip chip =
            audioQualityChip(answer.isEmpty() ? std::nullopt : answerOf(answer.toUtf8().constData()), *song);
        QCOMPARE(chip.text, text);
        if (!text.isEmpty()) QCOMPARE(chip.lossless, lossless);
        QCOMPARE(chip.high, high);
    }

    void panelLines_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("mediaKey");
        QTest::addColumn<AudioQualityPreference>("preference");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("amber");
        // The song was loaded with high in its key while the setting says low, so the line names
        // both and the setting waits for the next load.
        QTest::newRow("quality mismatch")
            << "" << "https://x.test/a.mp3?quality=high" << AudioQualityPreference::low << "Fuente: MP3"
            << "Reproduccion actual: HIGH · ajuste LOW listo para la siguiente carga" << true;
        // While a variant is being prepared the status gives the bitrate asked for, 220 for
        // medium, not one from the answer. The source line joins only the parts that are known.
        QTest::newRow("preparing a variant")
            << R"({"preparing_variant":true,"source":{"format":"flac","lossless":true,"bitrate_kbps":1411,"sample_rate_hz":44100,"bit_depth":16,"channels":2}})"
            << "" << AudioQualityPreference::medium << "Fuente: FLAC · LOSSLESS · 1411 kbps · 44.1 kHz · 16-bit · Estereo"
            << "Reproduccion: solicitada a 220 kbps · preparando variante" << true;
        // The flags for original and applied are missing from this answer, and their absence reads
        // as yes to both.
        QTest::newRow("original, applied") << R"({"source":{"format":"mp3","sample_rate_hz":48000,"channels":1}})" << ""
                                           << AudioQualityPreference::automatic << "Fuente: MP3 · 48 kHz · Mono"
                                           << "Reproduccion: original · ajuste aplicado" << false;
        QTest::newRow("variant pending")
            << R"({"uses_original":false,"quality_applied":false,"source":{"format":"flac","channels":6},"playback":{"format":"mp3","bitrate_kbps":160,"sample_rate_hz":96000}})"
            << "" << AudioQualityPreference::low << "Fuente: FLAC · 6 canales"
            << "Reproduccion: MP3 · 160 kbps · 96 kHz · pendiente" << true;
        // The automatic preference has no bitrate, so a dash fills its place in the text.
        QTest::newRow("automatic while preparing") << R"({"preparing_variant":true,"source":{"format":"mp3"}})" << ""
                                                   << AudioQualityPreference::automatic << "Fuente: MP3"
                                                   << "Reproduccion: solicitada a - kbps · preparando variante" << true;
    }
    void panelLines() {
        QFETCH(QString, answer);
        QFETCH(QString, mediaKey);
        QFETCH(AudioQualityPreference, preference);
        QFETCH(QString, source);
        QFETCH(QString, status);
        QFETCH(bool, amber);
        const SongPtr song = localSong(QStringLiteral("9"), mediaKey, QStringLiteral("mp3"));
        // The quality worked out from key and preference is passed on to the panel. Compared with
        // the preference, it is what reveals a mismatch: "high" against low in the first row.
        const AudioQualityRequest r = audioQualityRequestFor(*song, preference);
        const AudioQualityPanelText t = audioQualityPanel(
            answer.isEmpty() ? std::nullopt : answerOf(answer.toUtf8().constData()), *song, preference, r.quality);
        QCOMPARE(t.sourceLine, source);
        QCOMPARE(t.statusLine, status);
        QCOMPARE(t.statusAmber, amber);
    }

    // One value goes through both functions, hence odd pairs such as "44100 canales". For rates,
    // 44100 gives 44.1 and 96000 gives 96 without a decimal, while zero and negative values give
    // no text.
    void rateAndChannelTexts_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("channels");
        QTest::newRow("44100") << "44100" << "44.1 kHz" << "44100 canales";
        QTest::newRow("96000") << "96000" << "96 kHz" << "96000 canales";
        QTest::newRow("0") << "0" << "" << "0 canales";
        // A rate of 1 Hz is positive, so it is shown, but 0.001 kHz comes out as 0.0 at one
        // decimal.
        QTest::newRow("1") << "1" << "0.0 kHz" << "Mono";
        QTest::newRow("2") << "2" << "0.0 kHz" << "Estereo";
        QTest::newRow("6") << "6" << "0.0 kHz" << "6 canales";
        QTest::newRow("text") << R"("48000")" << "48 kHz" << "48000 canales";
        // The fraction is dropped before formatting: 88200.7 becomes 88200, giving 88.2 kHz.
        QTest::newRow("real") << "88200.7" << "88.2 kHz" << "88200 canales";
        QTest::newRow("null") << "null" << "" << "";
        QTest::newRow("negative") << "-5" << "" << "-5 canales";
    }
    void rateAndChannelTexts() {
        QFETCH(QString, value);
        QFETCH(QString, rate);
        QFETCH(QString, channels);
        // The parse result is dereferenced directly, so each value in the table must be valid
        // JSON; that is why the text row carries its own quotes.
        const Json v = *json::parse(value.toUtf8());
        QCOMPARE(formatSampleRate(&v), rate);
        QCOMPARE(formatChannels(&v), channels);
        // A null pointer, for a key that is not there, gives the same empty text as a JSON null.
        QCOMPARE(formatSampleRate(nullptr), QString());
    }

    void panelBeforeAndAfterTheAnswer() {
        Host host(AudioQualityPreference::automatic);
        StandinBehaviour slow;
        // The delay keeps the first answer away while the loading state is checked. No event loop
        // runs between making the badge and those checks, so they see it before any answer.
        slow.delayMs = 400;
        slow.times = 1;
        TestEnv::server().setBehaviour("/api/v3/canciones/3/calidad", slow);
        auto* badge = new AudioQualityBadge(catalogueSong(3), false, false, &host.widget);
        QSignalSpy done(badge, &AudioQualityBadge::detailsFinished);
        QVERIFY(badge->isLoading());
        QCOMPARE(badge->panel().sourceLine, QStringLiteral("Fuente: MP3 · 64 kbps"));
        // This song has neither format nor media key, so there is nothing to show until details
        // arrive. The badge above already knows format and bitrate from the catalogue and shows
        // them at once.
        auto* unknown = new AudioQualityBadge(localSong(QStringLiteral("77"), QString()), false, false, &host.widget);
        QCOMPARE(unknown->panel().sourceLine, QStringLiteral("Fuente: Leyendo detalles..."));
        QVERIFY(done.wait(5000));
        QVERIFY(!badge->isLoading());
        // The sample rate and the channels come only with the answer; the format and bitrate were
        // there before it.
        QCOMPARE(badge->panel().sourceLine, QStringLiteral("Fuente: MP3 · 64 kbps · 44.1 kHz · Estereo"));
        QCOMPARE(badge->panel().statusLine, QStringLiteral("Reproduccion: original · ajuste aplicado"));
    }

    // The stand-in serves each song's one file at every quality: the badge
    // shows that file, whatever quality the settings ask for.
    void aCatalogueSongShowsTheFileThatPlays_data() {
        QTest::addColumn<AudioQualityPreference>("preference");
        QTest::addColumn<qint64>("songId");
        QTest::newRow("high") << AudioQualityPreference::high << qint64(5);
        QTest::newRow("medium") << AudioQualityPreference::medium << qint64(3);
        QTest::newRow("low") << AudioQualityPreference::low << qint64(1);
        QTest::newRow("automatic") << AudioQualityPreference::automatic << qint64(2);
        QTest::newRow("high, variant being prepared") << AudioQualityPreference::high << qint64(7);
    }
    void aCatalogueSongShowsTheFileThatPlays() {
        QFETCH(AudioQualityPreference, preference);
        QFETCH(qint64, songId);
        Host host(preference);
        auto* badge = new AudioQualityBadge(catalogueSong(songId), true, true, &host.widget);
        QSignalSpy done(badge, &AudioQualityBadge::detailsFinished);
        QVERIFY(done.wait(5000));
        // Needed because the song's own data gives the same chip text. Without this check the test
        // would also pass if the answer had never arrived.
        QVERIFY(badge->answer().has_value());
        QCOMPARE(badge->chip().text, QStringLiteral("MP3 · 64 kbps"));
        QVERIFY(!badge->chip().lossless);
    }

    // Covers a failed status, a success with broken JSON and a success with valid JSON of the
    // wrong shape. Each must end as no answer.
    void failuresLeaveLocalData_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << QByteArray();
        QTest::newRow("not json") << 200 << QByteArray("{no json");
        QTest::newRow("a list") << 200 << QByteArray("[]");
    }
    void failuresLeaveLocalData() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        StandinBehaviour b;
        b.status = status;
        b.body = body;
        TestEnv::server().setBehaviour("/api/v3/canciones/6/calidad", b);
        Host host(AudioQualityPreference::high);
        auto* badge = new AudioQualityBadge(catalogueSong(6), true, true, &host.widget);
        QSignalSpy done(badge, &AudioQualityBadge::detailsFinished);
        // The signal also has to come after a failure; otherwise the wait runs out and the test
        // fails here.
        QVERIFY(done.wait(5000));
        QVERIFY(!badge->answer());
        QCOMPARE(badge->chip().text, QStringLiteral("MP3 · 64 kbps"));
    }

    // A chip over an animating skin is painted many times a second: a paint
    // with nothing changed draws with what the first one worked out; another
    // backdrop, song or size works it out again, and the chip then looks like
    // one made that way from the start.
    void theChipIsWorkedOutOncePerTextStateAndSize() {
        Host host(AudioQualityPreference::medium);
        // Compact and without details, so no request is made and no late answer can change the
        // chip between two grabs.
        auto* chip = new AudioQualityBadge(catalogueSong(4), true, false, &host.widget);
        chip->resize(chip->sizeHint());
        const QImage first = chip->grab().toImage();
        QCOMPARE(chip->grab().toImage(), first);
        QCOMPARE(chip->chipLooksMade(), 1);

        chip->setOnLight(true);
        const QImage light = chip->grab().toImage();
        QVERIFY(light != first);
        QCOMPARE(chip->chipLooksMade(), 2);
        // A second badge, given its state before its first paint, is the reference. Equal images
        // show that nothing of the dark-backdrop look stays in the reused one. Its size is copied
        // because images of different sizes never compare equal.
        auto* fresh = new AudioQualityBadge(catalogueSong(4), true, false, &host.widget);
        fresh->setOnLight(true);
        fresh->resize(chip->size());
        QCOMPARE(light, fresh->grab().toImage());

        const SongPtr flac = localSong(QStringLiteral("flac"), QStringLiteral("/musica/a.flac"), QStringLiteral("flac"),
                                       std::nullopt, true);
        chip->setSong(flac);
        // Song and size both change before the next grab, yet the count rises by one only, from 2
        // to 3: the work is done at paint time, not in the setters.
        chip->resize(chip->sizeHint());
        const QImage other = chip->grab().toImage();
        QCOMPARE(chip->chipLooksMade(), 3);
        auto* freshFlac = new AudioQualityBadge(flac, true, false, &host.widget);
        freshFlac->setOnLight(true);
        freshFlac->resize(chip->size());
        QCOMPARE(other, freshFlac->grab().toImage());
        QCOMPARE(chip->chip().text, freshFlac->chip().text);
        QVERIFY(chip->chip().lossless);
    }

    // Shaping the chip's text was a part of every repaint over a moving
    // skin: a repaint with nothing changed draws the text shaped before; a
    // new text, backdrop or size shapes it once again.
    void aRepaintShapesNoText() {
        Host host(AudioQualityPreference::medium);
        auto* chip = new AudioQualityBadge(catalogueSong(4), true, false, &host.widget);
        chip->resize(chip->sizeHint());
        chip->grab();
        QCOMPARE(chip->chipTextsLaidOut(), 1);
        chip->grab();
        chip->grab();
        QCOMPARE(chip->chipTextsLaidOut(), 1);

        chip->setOnLight(true);
        chip->grab();
        QCOMPARE(chip->chipTextsLaidOut(), 2);
        chip->grab();
        QCOMPARE(chip->chipTextsLaidOut(), 2);

        chip->setSong(localSong(QStringLiteral("flac"), QStringLiteral("/musica/a.flac"), QStringLiteral("flac"),
                                std::nullopt, true));
        chip->resize(chip->sizeHint());
        chip->grab();
        QCOMPARE(chip->chipTextsLaidOut(), 3);
        // Only the width changes here, with the same song and backdrop. The first grab shapes the
        // text again and the second reuses it, so the count goes from 3 to 4.
        chip->resize(chip->width() - 10, chip->height());
        chip->grab();
        chip->grab();
        QCOMPARE(chip->chipTextsLaidOut(), 4);
    }

    void unusualIdsAreEncodedInThePath() {
        Host host(AudioQualityPreference::automatic);
        // Unencoded, the slash would split the id into path segments, the question mark would
        // start a query and the hash would cut off the rest of the address.
        auto* badge = new AudioQualityBadge(localSong(QStringLiteral("../1?x=y#z"), QString(), QStringLiteral("mp3")),
                                            true, true, &host.widget);
        QSignalSpy done(badge, &AudioQualityBadge::detailsFinished);
        QVERIFY(done.wait(5000));
        const StandinRequest last = TestEnv::server().requests().last();
        // The raw path is compared because a decoded one would hide whether the characters had
        // been escaped. The dots may stay as they are, since the slash after them is escaped.
        QCOMPARE(last.rawPath, QByteArray("/api/v3/canciones/..%2F1%3Fx%3Dy%23z/calidad"));
        QVERIFY(!last.hasQuery("x"));
    }

    // The stand-in's quality answer, read with the client's own call, carries
    // the keys the chip and the technical panel read, each of the kind they
    // read it as (see firstMisfitKey): for the original and for a variant
    // being prepared (song 7).
    void qualityAnswersCarryTheKeysTheBadgeReads_data() {
        QTest::addColumn<QString>("songId");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QStringList>("keys");
        const QStringList top{"source:o", "playback:o", "uses_original:b", "preparing_variant:b", "quality_applied:b"};
        const QStringList file{"format:s", "bitrate_kbps:n", "lossless:b", "sample_rate_hz:n"};
        QTest::newRow("answer") << "3" << "" << top;
        // Channels are required of the source only; the panel's playback line shows format,
        // bitrate and sample rate but no channel count.
        QTest::newRow("source") << "3" << "source" << file + QStringList{"channels:n"};
        QTest::newRow("playback") << "3" << "playback" << file;
        QTest::newRow("variant being prepared") << "7" << "" << top;
    }
    void qualityAnswersCarryTheKeysTheBadgeReads() {
        QFETCH(QString, songId);
        QFETCH(QString, part);
        QFETCH(QStringList, keys);
        // Calls the loader directly, without a badge or host, so a misfit here points at the
        // answer itself and not at the widget.
        const std::optional<Json> answer = await(loadAudioQualityDetails(songId, QStringLiteral("high"), 320));
        QVERIFY(answer);
        // An empty part stands for the whole answer, otherwise the object under that key is
        // checked.
        const Json map = part.isEmpty() ? *answer : (*answer)[part.toStdString()];
        const QString misfit = keyMisfit(map, keys);
        QVERIFY2(misfit.isEmpty(), qPrintable(misfit));
        // The key list is the same for both songs, so only this value shows that the song 7 row
        // really met a variant in preparation.
        if (songId == QLatin1String("7")) QCOMPARE((*answer)["preparing_variant"], Json(true));
    }
};

// Badges are widgets and need a QApplication, which this macro creates before running the tests.
// The moc file is included below because the Q_OBJECT class is declared in a source file, not in a
// header.
QTEST_MAIN(TestAudioQualityBadge)
#include "tst_audio_quality_badge.moc"
