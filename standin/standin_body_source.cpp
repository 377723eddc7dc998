#include "standin_body_source.h"

#include <zlib.h>

#include <algorithm>

namespace {
constexpr qint64 kPlainPiece = 256 * 1024;

const QByteArray& filler() {
    static const QByteArray spaces(kPlainPiece, ' ');
    return spaces;
}
}  // namespace

struct StandinBodySource::Deflater {
    z_stream zs{};
    Deflater() { deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY); }
    ~Deflater() { deflateEnd(&zs); }
    // Compresses `in` with the flush mode and appends the output.
    void feed(const QByteArray& in, int flush, QByteArray* out) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        zs.avail_in = static_cast<uInt>(in.size());
        char buffer[64 * 1024];
        int rc = Z_OK;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buffer);
            zs.avail_out = sizeof buffer;
            rc = deflate(&zs, flush);
            out->append(buffer, static_cast<qsizetype>(sizeof buffer - zs.avail_out));
        } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    }
};

QByteArray standinGzip(const QByteArray& data) {
    StandinBodySource source(data, data.size(), true);
    QByteArray out;
    while (!source.atEnd()) out += source.next(1 << 20);
    return out;
}

StandinBodySource::StandinBodySource(QByteArray prefix, qint64 totalBytes, bool gzip)
    : m_prefix(std::move(prefix)), m_total(std::max<qint64>(totalBytes, m_prefix.size())) {
    if (gzip) m_deflater = std::make_unique<Deflater>();
}

StandinBodySource::~StandinBodySource() = default;

bool StandinBodySource::atEnd() const { return m_deflater ? m_finished : m_produced >= m_total; }

QByteArray StandinBodySource::plain(qint64 max) {
    const qint64 n = std::min(max, m_total - m_produced);
    QByteArray out;
    if (m_produced < m_prefix.size()) {
        out = m_prefix.mid(m_produced, n);
    } else if (n == kPlainPiece) {
        out = filler();  // shared, not copied
    } else {
        out = filler().left(n);
    }
    m_produced += out.size();
    return out;
}

QByteArray StandinBodySource::next(qint64 max) {
    if (!m_deflater) return plain(std::max<qint64>(1, max));
    // A bomb compresses about a thousand to one: the plain bytes read per
    // call are bounded too, so the server's loop never stalls on one piece,
    // and a flush makes sure every call gives something to send.
    QByteArray out;
    const qint64 plainBudget = m_produced + 16 * kPlainPiece;
    while (!m_finished && out.size() < max && m_produced < plainBudget) {
        const QByteArray in = plain(kPlainPiece);
        const bool last = m_produced >= m_total;
        m_deflater->feed(in, last ? Z_FINISH : Z_NO_FLUSH, &out);
        m_finished = last;
    }
    if (out.isEmpty() && !m_finished) m_deflater->feed(QByteArray(), Z_SYNC_FLUSH, &out);
    return out;
}
