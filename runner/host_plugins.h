#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace host {
// The platform services the host brings up for the app module, in a fixed
// order. On this stack most of them live in Qt itself or in the app's own
// platform layer; the host's part is to start them in this order.
struct HostPlugin {
    QString name;
    std::function<void()> start;
};
std::vector<HostPlugin> windowPlugins();
// Starts every plug-in in order and answers their names.
QStringList registerWindowPlugins();
// The plug-ins started in this process, in the order their start ran.
const QStringList& startedWindowPlugins();
// What the plug-ins' starts left for once the first frame is on screen.
void runPluginWorkAfterFirstFrame();
}  // namespace host
