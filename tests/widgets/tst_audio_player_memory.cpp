// What stays alive after many song loads on the real GStreamer players: the
// objects of a replaced song (its source element, the messages its pipeline
// posted) are released, so memory does not grow with every song. Counted
// through GStreamer's tracing hooks.
#include <gst/gst.h>

#include "support/sample_capture.h"
#include "support/test_env.h"
#include "widgets/audio_output_gst.h"
#include "widgets/audio_player_gst.h"

#include <QDir>
#include <QTemporaryDir>
#include <QSet>
#include <QtTest>
#include <mutex>

namespace {
// A tracer of our own that keeps count, through GStreamer's tracing hooks,
// of the messages and file sources alive now.
struct LiveCounter {
    GstTracer parent;
};
struct LiveCounterClass {
    GstTracerClass parentClass;
};
G_DEFINE_TYPE(LiveCounter, live_counter, GST_TYPE_TRACER)
void live_counter_class_init(LiveCounterClass*) {}
void live_counter_init(LiveCounter*) {}

std::mutex g_liveLock;
QSet<const void*> g_messages;
QSet<const void*> g_fileSources;
int g_fileSourcesMade = 0;

void onMiniObjectCreated(GObject*, GstClockTime, GstMiniObject* object) {
    if (!GST_IS_MESSAGE(object)) return;
    std::lock_guard lock(g_liveLock);
    g_messages.insert(object);
}
void onMiniObjectDestroyed(GObject*, GstClockTime, GstMiniObject* object) {
    std::lock_guard lock(g_liveLock);
    g_messages.remove(object);
}
void onObjectCreated(GObject*, GstClockTime, GstObject* object) {
    if (!g_str_equal(G_OBJECT_TYPE_NAME(object), "GstFileSrc")) return;
    std::lock_guard lock(g_liveLock);
    g_fileSources.insert(object);
    ++g_fileSourcesMade;
}
void onObjectDestroyed(GObject*, GstClockTime, GstObject* object) {
    std::lock_guard lock(g_liveLock);
    g_fileSources.remove(object);
}

struct LiveObjects {
    int fileSourcesMade = 0;
    int fileSources = 0;
    int messages = 0;
    int outputMessages = 0;  // posted by an element of the output pipeline
};

LiveObjects countLive(GstElement* outputPipeline) {
    // A message being released waits for the lock in the hook, so every
    // message in the set is still whole here.
    std::lock_guard lock(g_liveLock);
    LiveObjects out;
    out.fileSourcesMade = g_fileSourcesMade;
    out.fileSources = int(g_fileSources.size());
    out.messages = int(g_messages.size());
    for (const void* m : g_messages) {
        GstObject* src = GST_MESSAGE_SRC(static_cast<GstMessage*>(const_cast<void*>(m)));
        if (src && (src == GST_OBJECT(outputPipeline) || gst_object_has_as_ancestor(src, GST_OBJECT(outputPipeline))))
            ++out.outputMessages;
    }
    return out;
}
}  // namespace

class TestAudioPlayerMemory : public QObject {
    Q_OBJECT
    GstTracer* m_counter = nullptr;

private Q_SLOTS:
    void initTestCase() {
        GstAudioOutput::ensureGstreamer();
        m_counter = GST_TRACER(g_object_new(live_counter_get_type(), nullptr));
        gst_tracing_register_hook(m_counter, "mini-object-created", G_CALLBACK(&onMiniObjectCreated));
        gst_tracing_register_hook(m_counter, "mini-object-destroyed", G_CALLBACK(&onMiniObjectDestroyed));
        gst_tracing_register_hook(m_counter, "object-created", G_CALLBACK(&onObjectCreated));
        gst_tracing_register_hook(m_counter, "object-destroyed", G_CALLBACK(&onObjectDestroyed));
    }

    // Two players on one output take turns, as the engine's do: each turn
    // loads a local clip, starts it and stops it. Afterwards only the two
    // current songs' sources live, and no message of the pipelines is kept.
    void replacedSongsAreReleased() {
        QTemporaryDir dir;
        const QString clip = QDir(dir.path()).filePath(QStringLiteral("clip.wav"));
        sample_capture::writeWav(clip, sample_capture::tone(GstAudioOutput::kRate / 2, 3));

        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(sink, "sync", TRUE, nullptr);
        auto output = GstAudioOutput::create(sink);
        GstElement* outputPipeline = GST_ELEMENT(gst_object_get_parent(GST_OBJECT(sink)));
        QVERIFY(outputPipeline);
        constexpr int kLoads = 12;
        {
            GstAudioPlayer a(output), b(output);
            GstAudioPlayer* players[] = {&a, &b};
            for (int i = 0; i < kLoads; ++i) {
                GstAudioPlayer& p = *players[i % 2];
                const PlayerResult loaded = await(p.setSourceDeviceFile(clip));
                QVERIFY2(loaded.ok(), qPrintable(loaded.error()));
                QVERIFY(await(p.resume()).ok());
                QVERIFY(await(p.stop()).ok());
            }
            // The news the pipelines forwarded to the players is taken.
            QCoreApplication::sendPostedEvents();
            const LiveObjects live = countLive(outputPipeline);
            qInfo("live after %d loads: %d file sources, %d messages (%d of the output)", kLoads, live.fileSources,
                  live.messages, live.outputMessages);
            // Every load made its own source, and the tracer saw them.
            QVERIFY(live.fileSourcesMade >= kLoads);
            QVERIFY(live.fileSources <= 2);
            QVERIFY(live.messages < kLoads);
            QVERIFY(live.outputMessages < 3);
        }
        gst_object_unref(outputPipeline);
    }
};

QTEST_MAIN(TestAudioPlayerMemory)
#include "tst_audio_player_memory.moc"
