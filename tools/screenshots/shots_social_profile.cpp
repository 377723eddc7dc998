// The social profile after a real sign-in (as pedro): his own profile in the
// desktop shell (1280 x 720 and 1600 x 1000) and on the phone (430 x 932),
// another person's profile, the achievement panel, each avatar style at two
// phases of its ring, and the six name fonts.
#include "real_window.h"
#include "screens/desktop/desktop_shell.h"
#include "screens/social_profile_screen.h"
#include "theme/app_theme.h"
#include "widgets/profile_parts.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
// Polls until the page is visible, in its content state and done loading section 0, so a picture
// is not taken of a half-filled profile. A caller that built the page itself passes it as hint and
// waits for exactly that one; without a hint the page is looked up in the window.
SocialProfileScreen* loaded(QWidget& window, SocialProfileScreen* hint = nullptr) {
    SocialProfileScreen* page = hint;
    shots::waitFor([&] {
        // Looked up afresh on each poll, because the shell may not have built the page yet when
        // the wait begins.
        if (!hint) page = shots::visibleChild<SocialProfileScreen>(window);
        return page && page->isVisible() && page->state() == SocialProfileScreen::State::content &&
               !page->loadingSections().contains(0);
    }, 20000);
    return page;
}
}  // namespace

int main(int argc, char** argv) {
    // Declared first, so it is destroyed last, after the window and the application.
    shots::FreshHome home;
    QApplication app(argc, argv);
    // Only the avatar crops further down use this folder directly; the other pictures go through
    // w.save, and w receives the same arguments.
    const QString out = app.arguments().size() > 1 ? app.arguments()[1] : QStringLiteral("docs/screenshots");
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;

    for (QSize size : {QSize(1280, 720), QSize(1600, 1000)}) {
        if (!w.setMode(AppDisplayMode::pc, size)) return 1;
        auto* desktop = shots::visibleChild<DesktopShell>(w.window());
        if (!desktop) return 1;
        desktop->_openSection(5);
        SocialProfileScreen* own = loaded(w.window());
        if (!own) {
            std::fprintf(stderr, "no profile\n");
            return 1;
        }
        // The size keeps the two rounds from overwriting each other: the first gives
        // social_profile_own_1280x720.
        const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        w.save(QStringLiteral("social_profile_own") + suffix, 1500);
        // mapTo measures within the scrolled content, so the current scroll position does not
        // matter. The 80 leaves some room above the panel: a panel at y 900 scrolls to 820, and
        // one at y 50 gives -30, which the scroll bar clamps to its minimum.
        own->scrollArea()->verticalScrollBar()->setValue(own->achievementPanel()->mapTo(own->scrollArea()->widget(), QPoint()).y() - 80);
        w.save(QStringLiteral("social_profile_own_achievements") + suffix);
        auto* other = new SocialProfileScreen(QStringLiteral("5"), QStringLiteral("2"));
        Route* r = w.openPage(other);
        if (loaded(w.window(), other)) w.save(QStringLiteral("social_profile_other") + suffix, 1500);
        w.closePage(r);
    }

    // A failed switch to the phone size only skips these pictures, while a failed desktop size
    // ends the run with 1.
    if (w.setMode(AppDisplayMode::mobile, QSize(430, 932))) {
        // The tab change is a coroutine; it is detached here, and loaded() does the waiting for
        // its result.
        detach(w.shell()->_onTabChanged(5));
        if (SocialProfileScreen* own = loaded(w.window())) {
            w.save(QStringLiteral("social_profile_own_phone"), 1500);
            own->scrollArea()->verticalScrollBar()->setValue(own->scrollArea()->verticalScrollBar()->maximum());
            w.save(QStringLiteral("social_profile_own_phone_tabs"));
        }
        auto* other = new SocialProfileScreen(QStringLiteral("5"), QStringLiteral("3"));
        Route* r = w.openPage(other);
        if (loaded(w.window(), other)) w.save(QStringLiteral("social_profile_other_phone"), 1500);
        w.closePage(r);
    }

    // Each avatar style (the stand-in gives each person one accessory), at
    // both ends of the ring's sweep.
    if (!w.setMode(AppDisplayMode::pc, QSize(1280, 720))) return 1;
    // The file name comes from the accessory, not from the id, so two people with the same
    // accessory would write to the same file.
    for (int id = 1; id <= 5; ++id) {
        auto* page = new SocialProfileScreen(QStringLiteral("5"), QString::number(id));
        Route* r = w.openPage(page);
        if (loaded(w.window(), page) && page->avatar()) {
            // The name holds int(phase), giving _phase0 and _phase1. An added phase of 0.5 would
            // truncate to 0 and overwrite the first picture.
            for (double phase : {0.0, 1.0}) {
                page->avatar()->setPhaseForTests(phase);
                shots::settle(400);
                const QString name = QStringLiteral("social_profile_avatar_%1_phase%2")
                                         .arg(page->avatar()->accessory())
                                         .arg(int(phase));
                // The card around the avatar, so the glow shows on its background.
                QWidget* card = page->avatar()->parentWidget();
                // Crops from the card's top left corner: a card 900 wide is cut to 460, one 400
                // wide keeps its 400.
                card->grab(QRect(0, 0, std::min(card->width(), 460), page->avatar()->height() + 24))
                    .save(QDir(out).filePath(name + QStringLiteral(".png")));
                std::printf("saved %s\n", qPrintable(name));
            }
        }
        w.closePage(r);
    }

    // The six name fonts (and the app's own), as a profile draws them.
    auto* fonts = new QWidget;
    fonts->setStyleSheet(QStringLiteral("background:#08090E;"));
    auto* col = new QVBoxLayout(fonts);
    col->setContentsMargins(40, 70, 40, 40);
    // Each label shows its key beside a name with accents and an Ñ, so a font lacking those
    // letters shows up in the picture.
    for (const char* choice : {"clasica", "redonda", "compacta", "techno", "elegante", "display", "leyenda"}) {
        auto* l = new QLabel(QStringLiteral("%1 · Pedro Sánchez Ñandú").arg(QString::fromLatin1(choice)), fonts);
        l->setFont(profile_parts::nameFont(QString::fromLatin1(choice)));
        l->setStyleSheet(QStringLiteral("color:white;"));
        col->addWidget(l);
    }
    // Takes up the spare height, so the labels stay together at the top instead of spreading down
    // the page.
    col->addStretch(1);
    Route* r = w.openPage(fonts);
    w.save(QStringLiteral("social_profile_name_fonts"));
    w.closePage(r);
    return 0;
}
