#pragma once
#include <QCoro/QCoroTask>

// Lets a build take over song downloads. The desktop program never does:
// callers download the song and its cover themselves.
class WebDownloadGate {
public:
    static QCoro::Task<bool> interceptOrAllow();
};
