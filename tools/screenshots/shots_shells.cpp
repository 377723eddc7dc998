// The signed-in shells at the three display-mode sizes, as the user sees
// them right after signing in.
#include "real_window.h"

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;
    w.saveAtModeSizes(QStringLiteral("shell_signed_in"), nullptr);
    return 0;
}
