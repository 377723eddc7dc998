#include "host_plugins.h"

#include <QNetworkInformation>

namespace host {
namespace {
std::vector<std::function<void()>>& afterFirstFrame() {
    static std::vector<std::function<void()>> work;
    return work;
}
}  // namespace

void runPluginWorkAfterFirstFrame() {
    auto work = std::move(afterFirstFrame());
    afterFirstFrame().clear();
    for (const auto& step : work) step();
}

std::vector<HostPlugin> windowPlugins() {
    auto none = [] {};
    return {
        {QStringLiteral("app_links"), none},  // links reach the app through its arguments
        {QStringLiteral("audio_playback"), none},  // GStreamer, created by the app's engine
        {QStringLiteral("connectivity"),
         [] {
             // Loaded once the first frame is on screen (its plug-ins and
             // their libraries were a step on the way to it), so the app's
             // connectivity source finds it; a source made sooner loads it
             // itself.
             afterFirstFrame().push_back([] { QNetworkInformation::loadDefaultBackend(); });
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

namespace {
QStringList& started() {
    static QStringList names;
    return names;
}
}  // namespace

QStringList registerWindowPlugins() {
    QStringList names;
    for (const auto& plugin : windowPlugins()) {
        plugin.start();
        names << plugin.name;
        started() << plugin.name;
    }
    return names;
}

const QStringList& startedWindowPlugins() { return started(); }
}  // namespace host
