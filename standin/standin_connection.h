// One accepted TCP connection of the stand-in server: parses HTTP/1.1
// requests (keep-alive and pipelining included), hands them to the server, and
// writes the answers back in order, honouring the timing behaviours (delay,
// head-then-pause, cut body, reset, close-delimited or chunked bodies).
//
// Internal to the stand-in; routes never see this class.
#pragma once

#include "standin_server.h"

#include <QObject>
#include <QTimer>

#include <memory>

#include <deque>

class QTcpSocket;
class StandinBodySource;

// "OK", "Not Found", ... for a status code ("Unknown" when not listed).
QByteArray standinReasonPhrase(int status);

class StandinConnection : public QObject {
    Q_OBJECT
public:
    StandinConnection(StandinServer* server, QTcpSocket* socket, quint64 id, int idleTimeoutMs);
    ~StandinConnection() override;

    quint64 id() const { return m_id; }
    bool isBusy() const { return m_busy || !m_queue.empty(); }
    void setIdleTimeoutMs(int ms);
    // Graceful close: pending output is flushed, queued requests are dropped.
    void closeGracefully();

private:
    enum class ParseResult { Incomplete, Parsed, Error };
    ParseResult parseOne(StandinRequest* out, int* errorStatus);
    void onReadyRead();
    void onDisconnected();
    void processNext();
    void startReply(StandinReply reply);
    void writeHead(const StandinReply& reply);
    void writeBodyAndFinish();
    void pumpBody();  // the next pieces of a produced or dripped body
    void writePiece(const QByteArray& piece);
    void finish(bool close);
    void resetNow();
    void writeErrorAndClose(int status);
    void armIdleTimer();

    StandinServer* m_server;
    QTcpSocket* m_socket;
    quint64 m_id;
    QByteArray m_in;
    std::deque<StandinServer::Exchange> m_queue;
    StandinServer::Exchange m_current;
    bool m_busy = false;
    bool m_closing = false;  // no further answers on this connection
    bool m_dead = false;
    bool m_continueSent = false;
    int m_pendingError = 0;  // status of a malformed request, answered after the ones before it
    QTimer m_idle;
    int m_idleTimeoutMs = 0;

    // The answer being written.
    enum class BodyMode { Length, CloseDelimited, Chunked, None };
    BodyMode m_mode = BodyMode::Length;
    // Declared before the payload and the source that may point into it.
    std::shared_ptr<const void> m_payloadKeeper;
    QByteArray m_payload;
    bool m_keepAlive = true;
    int m_status = 0;
    // A body produced while the socket drains, or dripped on a timer.
    std::unique_ptr<StandinBodySource> m_source;
    QTimer m_drip;
    qint64 m_dripBytes = 0;
};
