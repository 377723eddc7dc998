// The yearly review's pages animating at 1600 x 1000: every page of a full
// summary is shown for its fly-in and some drift, the page widget's own
// frame timer repainting it (16 ms), each paint timed.
// Reports the frame times, the share of a core used over the run and how
// many frames repainted the whole page or only what moves, then the same
// with reduced effects (no frame timer: the process stays idle).
#include "platform/preferences_store.h"
#include "screens/year_review/review_stories.h"
#include "screens/year_review/review_story_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {
Json fullSummary() {
    Json songs = Json::array(), months = Json::array(), artists = Json::array();
    for (int i = 0; i < 10; ++i) {
        songs.push_back({{"id", i + 1}, {"titulo", "Canción número " + std::to_string(i + 1)}, {"artista", "Artista"},
                         {"reproducciones", 90 - i}});
        artists.push_back({{"nombre", "Artista " + std::to_string(i + 1)}, {"reproducciones", 200 - 9 * i}});
        months.push_back({{"mes", 1 + i % 3}, {"titulo", "Tema " + std::to_string(i)}, {"artista", "A"}, {"reproducciones", 20}});
    }
    return Json{{"anio", 2026},        {"usuario", "Ana"},          {"minutos", 12840},        {"canciones", songs},
                {"artistas", artists}, {"albumes", songs},          {"generos", artists},      {"descubrimientos", songs},
                {"favoritos", songs},  {"cancionesPorMes", months}, {"horaFavorita", {{"hora", 21}}},
                {"actividadMensual", Json::array({Json{{"mes", 4}, {"reproducciones", 9}}})},
                {"busquedasFrecuentes", Json::array({Json{{"termino", "lluvia"}, {"busquedas", 4}}})}};
}
double cpuNow() { return double(std::clock()) / CLOCKS_PER_SEC; }
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir dir;
    PreferencesStore::openInstanceAt(QDir(dir.path()).filePath(QStringLiteral("prefs")));
    const QList<ReviewStory> stories = review_stories::build(fullSummary(), Json{{"minutos", 100}}, 2026);

    ReviewStoryView view;
    view.resize(1600, 1000);
    view.setStories(stories);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) std::fprintf(stderr, "the page was never shown\n");

    // Real time: the page's own frame timer drives the frames, as in the
    // app; each page shows for 2.4 s (its fly-in and some drift).
    view.setRecordPaintTimes(true);
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuNow();
    for (int page = 0; page < stories.size(); ++page) {
        view.showPage(page);
        QTest::qWait(2400);
    }
    const double cpu = cpuNow() - cpu0, seconds = wall.elapsed() / 1000.0;
    const int whole = view.fullRepaints(), parts = view.partialRepaints();
    std::vector<double> ms(view.paintTimesMs().begin(), view.paintTimesMs().end());
    std::sort(ms.begin(), ms.end());
    std::printf("review pages at 1600x1000, %zu frames over %zu pages in %.1f s (%.1f fps): median %.2f ms, p95 %.2f ms, "
                "max %.2f ms, frames over 16 ms: %zu, cpu %.1f %% of a core\n",
                ms.size(), size_t(stories.size()), seconds, ms.size() / seconds, ms[ms.size() / 2],
                ms[size_t(ms.size() * 0.95)], ms.back(),
                size_t(std::count_if(ms.begin(), ms.end(), [](double v) { return v > 16.0; })), 100.0 * cpu / seconds);
    std::printf("repaints: %d of the whole page, %d of what moves only\n", whole, parts);

    view.setReducedEffects(true);
    const int before = view.framesPainted();
    const double idle0 = cpuNow();
    QTest::qWait(3000);
    std::printf("reduced effects: timer %s, %d frames painted in 3 s, cpu %.2f %% of a core\n",
                view.animating() ? "running" : "stopped", view.framesPainted() - before, 100.0 * (cpuNow() - idle0) / 3.0);
    return 0;
}
