#include "main.h"
#include "platform/logging.h"
#include "services/app_api_config.h"
#include "services/config_service.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace app {

int start(const QStringList& arguments) {
    // The arguments are only counted: share links may travel in them.
    VLOG << "▶️ Vexa iniciando con" << arguments.size() << "argumentos";
    auto* window = new QWidget();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Vexa Zared"));
    auto* layout = new QVBoxLayout(window);
    auto* label = new QLabel(window);
    label->setTextFormat(Qt::PlainText);
    label->setText(QStringLiteral("Vexa\nServicio: %1").arg(AppApiConfig::serviceBaseUrl()));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    window->resize(1100, 750);
    window->show();
    ConfigService::load();
    return 0;
}

}  // namespace app

int vexaAppMain(int argc, const char* const* argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromUtf8(argv[i]);
    return app::start(args);
}
