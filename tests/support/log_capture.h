#pragma once
// Collects the diagnostic lines written while it lives (the previous message
// handler is put back afterwards), so a test can compare them whole.
#include <QMessageLogContext>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class LogCapture {
public:
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::collect)) { current() = this; }
    ~LogCapture() {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines;
    // The lines that start with `prefix`.
    QStringList startingWith(const QString& prefix) const {
        QStringList out;
        for (const QString& l : lines)
            if (l.startsWith(prefix)) out << l;
        return out;
    }

private:
    static LogCapture*& current() {
        static LogCapture* c = nullptr;
        return c;
    }
    static void collect(QtMsgType, const QMessageLogContext&, const QString& text) {
        if (current()) current()->lines << text;
    }
    QtMessageHandler m_previous;
};
