// The yearly review after a real sign-in, opened from the home screen's
// yearly button: every page at the phone size (430 x 932) and at 1600 x
// 1000, a few at 1280 x 720, the export overlay and the share dialog.
#include "real_window.h"
#include "presentation/home_data.h"
#include "screens/home_screen.h"
#include "screens/year_review/review_story_view.h"
#include "screens/year_review_screen.h"

#include <QAbstractButton>
#include <QDir>
#include <QScreen>

namespace {
YearReviewScreen* openReview(shots::SignedInWindow& w) {
    HomeScreen* home = nullptr;
    // The yearly button of the phone layout, the yearly card of the wide one:
    // both open the review the same way.
    shots::waitFor([&] {
        home = shots::visibleChild<HomeScreen>(w.window());
        return home && home->data()->annualSummary().has_value();
    });
    if (!home) {
        std::fprintf(stderr, "no home screen\n");
        return nullptr;
    }
    if (home->annualButton() && home->annualButton()->isVisible()) home->annualButton()->click();
    else home->_openAnnualSummary();
    YearReviewScreen* review = nullptr;
    shots::waitFor([&] { return (review = shots::visibleChild<YearReviewScreen>(w.window())) != nullptr; });
    if (review) shots::settle(2400);  // the intro
    return review;
}

bool shootAll(shots::SignedInWindow& w, AppDisplayMode mode, QSize size, const QString& name, QList<int> pages = {}) {
    if (!w.setMode(mode, size)) return false;
    YearReviewScreen* review = openReview(w);
    if (!review) {
        std::fprintf(stderr, "no review at %s\n", qPrintable(name));
        return false;
    }
    const int n = int(review->stories().size());
    if (pages.isEmpty())
        for (int i = 0; i < n; ++i) pages << i;
    for (int i : pages) {
        review->goTo(i);
        const QString file = QStringLiteral("year_review_%1_%2").arg(name).arg(i, 2, 10, QLatin1Char('0'));
        w.save(file, 2100);
        // Two pages also as the X server shows them: between two paints of
        // the gradient the page repaints only what moves, so this is what
        // those partial repaints left on screen (the files above are the
        // window painted whole).
        if (size == QSize(1600, 1000) && (i == 1 || i == 2)) {
            QWidget& window = w.window();
            const QString out = QDir(w.outDir()).filePath(file + QStringLiteral("_on_screen.png"));
            window.screen()->grabWindow(window.winId()).save(out);
            std::printf("saved %s\n", qPrintable(out));
        }
    }
    review->closeReview();
    shots::settle(300);
    shots::clearRoutes();
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;
    bool ok = qEnvironmentVariableIsSet("SHOTS_SKIP_PHONE") || shootAll(w, AppDisplayMode::mobile, QSize(430, 932), QStringLiteral("phone"));
    // The review lives on the home page of the phone-style shell, which
    // also fills a desktop-sized window.
    ok = shootAll(w, AppDisplayMode::mobile, QSize(1600, 1000), QStringLiteral("1600")) && ok;
    ok = shootAll(w, AppDisplayMode::mobile, QSize(1280, 720), QStringLiteral("desktop"), {0, 2, 9, 19}) && ok;
    // The export overlay while the stand-in renders.
    if (w.setMode(AppDisplayMode::mobile, QSize(1280, 720))) {
        if (YearReviewScreen* review = openReview(w)) {
            review->shareButton()->click();
            w.save(QStringLiteral("year_review_desktop_export"), 700);
            shots::settle(6000);
            w.save(QStringLiteral("year_review_desktop_shared"), 300);
            shots::clearRoutes();
        }
    }
    return ok ? 0 : 1;
}
