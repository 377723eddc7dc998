// Host program: creates the Qt application, loads the app module from the
// program's own folder, hands it the command-line arguments and runs the
// message loop until the last window closes.
#include "build_settings.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <cstdio>
#include <string>
#include <vector>

using AppEntry = int (*)(int, const char* const*);

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral(VEXA_COMPANY_NAME));
    QCoreApplication::setApplicationName(QStringLiteral("vexa_music"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VEXA_APP_VERSION));

    QLibrary module(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("app")));
    auto entry = reinterpret_cast<AppEntry>(module.resolve("vexaAppMain"));
    if (!entry) {
        std::fprintf(stderr, "No se pudo cargar el módulo de la aplicación: %s\n",
                     module.errorString().toLocal8Bit().constData());
        return 1;
    }

    std::vector<std::string> utf8;
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i < arguments.size(); ++i) utf8.push_back(arguments[i].toStdString());
    std::vector<const char*> pointers;
    for (const auto& s : utf8) pointers.push_back(s.c_str());

    if (entry(static_cast<int>(pointers.size()), pointers.data()) != 0) return 1;
    return application.exec();
}
