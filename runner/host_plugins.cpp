#include "host_plugins.h"

#include <QNetworkInformation>

namespace host {
std::vector<HostPlugin> windowPlugins() {
    auto none = [] {};
    return {
        {QStringLiteral("app_links"), none},  // links reach the app through its arguments
        {QStringLiteral("audio_playback"), none},  // GStreamer, created by the app's engine
        {QStringLiteral("connectivity"),
         [] {
             // Loaded here once so the app's connectivity source finds it.
             QNetworkInformation::loadDefaultBackend();
         }},
        {QStringLiteral("secure_storage"), none},  // the system keychain, opened by the app
        {QStringLiteral("permissions"), none},
        {QStringLiteral("audio_recording"), none},
        {QStringLiteral("screen_info"), none},  // QScreen
        {QStringLiteral("share"), none},
        {QStringLiteral("url_launcher"), none},  // QDesktopServices
        {QStringLiteral("window_manager"), none},  // the app wraps the main window itself
    };
}

QStringList registerWindowPlugins() {
    QStringList names;
    for (const auto& plugin : windowPlugins()) {
        plugin.start();
        names << plugin.name;
    }
    return names;
}
}  // namespace host
