// Reply bodies produced piece by piece for the stand-in's fault cases: a
// fixed prefix followed by filler up to any size, optionally gzip-compressed
// as it is produced. Internal to the stand-in.
#pragma once

#include <QByteArray>
#include <memory>

// The whole of `data` in gzip form.
QByteArray standinGzip(const QByteArray& data);

class StandinBodySource {
public:
    // `prefix`, then spaces until `totalBytes` plain bytes have been produced
    // (the prefix alone when it is longer); compressed with gzip when asked.
    StandinBodySource(QByteArray prefix, qint64 totalBytes, bool gzip);
    ~StandinBodySource();
    StandinBodySource(const StandinBodySource&) = delete;
    StandinBodySource& operator=(const StandinBodySource&) = delete;

    // The next bytes to send, at most about `max`; empty once at the end.
    QByteArray next(qint64 max);
    bool atEnd() const;

private:
    QByteArray plain(qint64 max);

    QByteArray m_prefix;
    qint64 m_total = 0;
    qint64 m_produced = 0;
    struct Deflater;
    std::unique_ptr<Deflater> m_deflater;
    bool m_finished = false;  // gzip: the stream's end has been produced
};
