// The search results and the artist page on the accent a light cyan cover
// gives and on the one a grey cover gives, at the three display-mode sizes,
// after a real sign-in against the stand-in.
#include "real_window.h"

#include "core/service_registry.h"
#include "presentation/search_flow_controller.h"
#include "screens/artist_detail_screen.h"
#include "screens/search_screen.h"
#include "theme/app_color_notifier.h"
#include <QApplication>

#include <QLineEdit>

// Signs in once, then photographs a search page and an artist page for each cover colour. The
// tempered accent is set before the pages are built, so both sets of pictures of a colour share
// it. saveAtModeSizes switches the mode, calls the lambda for a new page, saves and closes the
// returned route, giving names such as accent_search_cyan_pc.png.
int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;
    // Copied once here, because later mode switches can replace the shell it is read from.
    const QString user = w.shell()->userId();
    const QList<QPair<QString, QColor>> covers = {{QStringLiteral("cyan"), QColor(0, 230, 255)},
                                                  {QStringLiteral("grey"), QColor(128, 128, 128)}};
    for (const auto& [name, cover] : covers) {
        const QColor accent = AppColorNotifier::temper(cover);
        if (auto colours = ServiceRegistry::of(w.shell()).get<AppColorNotifier>()) colours->setColor(accent);
        else AppColors::applyPrimary(accent);
        w.saveAtModeSizes(QStringLiteral("accent_search_") + name, [&](AppDisplayMode) -> Route* {
            shots::clearRoutes();
            auto* page = new SearchScreen(user);
            Route* r = w.openPage(page);
            page->searchBox()->setFocus();
            page->searchBox()->setText(QStringLiteral("a"));
            QTest::keyClick(page->searchBox(), Qt::Key_Return);
            // The result is ignored: after 15 seconds the picture is taken with whatever is on
            // screen.
            shots::waitFor([&] { return !page->flow()->isSearching(); });
            shots::settle(300);
            return r;
        });
        w.saveAtModeSizes(QStringLiteral("accent_artist_") + name, [&](AppDisplayMode) -> Route* {
            shots::clearRoutes();
            auto* page = new ArtistDetailScreen(QStringLiteral("Mateo Quiroga"), [] {}, 0);
            Route* r = w.openPage(page);
            shots::waitFor([&] { return page->body() != ArtistDetailScreen::Body::loading; });
            // The body can be ready while the top songs still load, so they get up to 3 more
            // seconds.
            shots::waitFor([&] { return !page->data()->loadingTop(); }, 3000);
            return r;
        });
    }
    shots::clearRoutes();
    return 0;
}
