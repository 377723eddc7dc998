#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QLocalServer;

// Where the links that open the client come from: the one it was started
// with, and those a later start of the program hands over while this one
// runs (through the per-user local socket of platform/instance_channel.h).
class DeepLinkReceiver : public QObject {
    Q_OBJECT
public:
    static DeepLinkReceiver& instance();

    // The start-up arguments: the first link among them becomes the start link.
    void setStartArguments(const QStringList& arguments);
    // The start link, handed out once.
    std::optional<QString> takeInitialLink();
    // Starts listening for later starts; false when the name is taken by a
    // client that answers, or the socket cannot be made.
    bool listen();
    bool isListening() const;
    void stopListening();
    // Delivers a link as if it had arrived (the socket's path, and tests).
    void deliver(const QString& link);

    // The host of a link, the most of it that is ever logged.
    static QString loggableHost(const QString& link);

Q_SIGNALS:
    void linkReceived(const QString& link);
    // A later start without a link asked this client to show its window.
    void raiseRequested();

private:
    DeepLinkReceiver() = default;
    void acceptConnections();
    std::optional<QString> m_initial;
    QPointer<QLocalServer> m_server;
};
