#pragma once
// A stand-in on a thread of its own: it produces bodies as fast as the
// loopback takes them, whatever the pace of the client on this thread (a
// stand-in on the client's own thread is throttled by the client's loop,
// which hides any buffering the client does).
#include "standin_server.h"

#include <QObject>
#include <QThread>
#include <functional>

class ThreadedStandin {
public:
    ThreadedStandin() {
        m_thread.start();
        m_side.moveToThread(&m_thread);
        run([this] {
            m_server = new StandinServer();
            m_server->start(0);
        });
    }
    ~ThreadedStandin() {
        run([this] { delete m_server; });
        m_thread.quit();
        m_thread.wait();
    }
    ThreadedStandin(const ThreadedStandin&) = delete;
    ThreadedStandin& operator=(const ThreadedStandin&) = delete;

    // Runs `fn` on the server's thread and waits for it.
    void run(const std::function<void()>& fn) { QMetaObject::invokeMethod(&m_side, fn, Qt::BlockingQueuedConnection); }
    bool isListening() {
        bool listening = false;
        run([&] { listening = m_server->isListening(); });
        return listening;
    }
    QString baseUrl() {
        QString url;
        run([&] { url = m_server->baseUrl(); });
        return url;
    }
    void setBehaviour(const QString& path, const StandinBehaviour& b) {
        run([&] { m_server->setBehaviour(path, b); });
    }
    // Only on the server's thread (inside run).
    StandinServer& server() { return *m_server; }

private:
    QThread m_thread;
    QObject m_side;
    StandinServer* m_server = nullptr;
};
