#pragma once
// Reads a crossfade back out of the samples an output handed to its device:
// where the outgoing song stops sounding alone, where the incoming one
// starts, the level of each song in every mixed buffer (each gain glides
// linearly across a buffer, so two gains per song are fitted from its
// samples), and whether every sample of both songs is there in order.
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace crossfade_analysis {
using Frames = std::vector<std::int16_t>;  // interleaved stereo

struct ChunkFit {
    double outgoingEnd = 0, incomingEnd = 0;  // gains at the buffer's end
    double rms = 0;                           // distance of the samples from the model
};

// Least squares over the buffer of `chunk` frames starting at `start`:
// out = A·(a0 + a1·x) + B·(b0 + b1·x), x running 0..1 across the buffer, B
// aligned so that its first frame is `startB`.
inline ChunkFit fitChunk(const Frames& out, qint64 start, int chunk, const Frames& a, const Frames& b, qint64 startB) {
    const qint64 aFrames = qint64(a.size() / 2), bFrames = qint64(b.size() / 2);
    std::array<std::array<double, 5>, 4> m{};
    auto basis = [&](qint64 f, int c, std::array<double, 4>& v) {
        const double x = double(f - start) / chunk;
        const double av = f < aFrames ? a[size_t(f * 2 + c)] : 0.0;
        const qint64 fb = f - startB;
        const double bv = fb >= 0 && fb < bFrames ? b[size_t(fb * 2 + c)] : 0.0;
        v = {av, av * x, bv, bv * x};
    };
    for (qint64 f = start; f < start + chunk; ++f)
        for (int c = 0; c < 2; ++c) {
            std::array<double, 4> v;
            basis(f, c, v);
            const double y = out[size_t(f * 2 + c)];
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; j < 4; ++j) m[i][j] += v[i] * v[j];
                m[i][4] += v[i] * y;
            }
        }
    // Gauss-Jordan; a song absent from the buffer leaves its gains at zero.
    double scale = 0;
    for (int i = 0; i < 4; ++i) scale = std::max(scale, std::abs(m[i][i]));
    const double eps = std::max(scale, 1.0) * 1e-9;
    std::array<double, 4> g{};
    std::array<int, 4> pivotOf{-1, -1, -1, -1};
    std::array<bool, 4> used{};
    for (int col = 0; col < 4; ++col) {
        int pivot = -1;
        for (int r = 0; r < 4; ++r)
            if (!used[r] && std::abs(m[r][col]) > eps && (pivot < 0 || std::abs(m[r][col]) > std::abs(m[pivot][col])))
                pivot = r;
        if (pivot < 0) continue;
        used[pivot] = true;
        pivotOf[col] = pivot;
        for (int r = 0; r < 4; ++r) {
            if (r == pivot) continue;
            const double k = m[r][col] / m[pivot][col];
            for (int j = 0; j < 5; ++j) m[r][j] -= k * m[pivot][j];
        }
    }
    for (int col = 0; col < 4; ++col)
        if (pivotOf[col] >= 0) g[col] = m[pivotOf[col]][4] / m[pivotOf[col]][col];
    double err = 0;
    for (qint64 f = start; f < start + chunk; ++f)
        for (int c = 0; c < 2; ++c) {
            std::array<double, 4> v;
            basis(f, c, v);
            const double d = out[size_t(f * 2 + c)] - (v[0] * g[0] + v[1] * g[1] + v[2] * g[2] + v[3] * g[3]);
            err += d * d;
        }
    return {g[0] + g[1], g[2] + g[3], std::sqrt(err / (chunk * 2))};
}

// The leading frames of `got` from frame `at` that equal `clip` from its
// frame `from`.
inline qint64 matchingFrom(const Frames& got, qint64 at, const Frames& clip, qint64 from) {
    qint64 n = 0;
    const qint64 frames = qint64(clip.size() / 2) - from;
    while (n < frames && size_t(at + n) * 2 + 1 < got.size() &&
           got[size_t(at + n) * 2] == clip[size_t(from + n) * 2] &&
           got[size_t(at + n) * 2 + 1] == clip[size_t(from + n) * 2 + 1])
        ++n;
    return n;
}

struct Report {
    QString failure;         // empty when the recording is a clean crossfade
    qint64 alone = 0;        // frames of the outgoing song alone, from frame 0
    qint64 startB = -1;      // frame where the incoming song's first frame went
    qint64 fadeOver = -1;    // first frame of the buffer where the incoming song reached full level
    int steps = 0;           // steps the fade was planned with
    int levels = 0;          // distinct levels of the incoming song that reached the device
    int bothHeard = 0;       // buffers where both songs were above 20 %
    double worstRms = 0;     // largest distance of a buffer from the two-song model
    double worstGrid = 0;    // largest distance of a level from the steps' grid
    qint64 incomingTail = 0; // frames of the incoming song heard alone after the fade, in order
    qint64 incomingRest = 0; // frames of it that should follow the fade
};

// `a` played from frame 0 and faded over `fadeLengthMs` in 50 ms steps into
// `b`, which ran to its end; `chunk` is the output's mixing buffer.
inline Report analyse(const Frames& out, const Frames& a, const Frames& b, int chunk, int rate, qint64 fadeLengthMs) {
    Report r;
    const qint64 total = qint64(out.size() / 2);
    r.alone = matchingFrom(out, 0, a, 0);
    const qint64 fadeChunk = r.alone / chunk;
    // The incoming song starts at a buffer boundary at level 0: find the
    // boundary that explains the first buffers where it is heard.
    const qint64 searchBack = rate / chunk;  // a second
    for (qint64 c = fadeChunk; c < fadeChunk + searchBack && r.startB < 0 && (c + 1) * chunk <= total; ++c)
        for (qint64 s = std::max<qint64>(fadeChunk - searchBack, 0); s <= c; ++s) {
            const ChunkFit fit = fitChunk(out, c * chunk, chunk, a, b, s * chunk);
            if (fit.incomingEnd > 0.01 && fit.rms < 1.0) {
                r.startB = s * chunk;
                break;
            }
        }
    if (r.startB < 0) {
        r.failure = QStringLiteral("the incoming song is never heard");
        return r;
    }
    const qint64 bEnd = r.startB + qint64(b.size() / 2);
    if (total < bEnd) {
        r.failure = QStringLiteral("the recording stops before the incoming song ends");
        return r;
    }
    const double step = 50.0 / double(std::max<qint64>(fadeLengthMs, 1));
    r.steps = int(std::ceil(double(fadeLengthMs) / 50.0));
    int lastLevel = -1;
    double lastIncoming = 0;
    for (qint64 c = fadeChunk; (c + 1) * chunk <= bEnd; ++c) {
        const ChunkFit fit = fitChunk(out, c * chunk, chunk, a, b, r.startB);
        const QString where = QStringLiteral(" at buffer %1 (frame %2): outgoing %3, incoming %4, rms %5")
                                  .arg(c)
                                  .arg(c * chunk)
                                  .arg(fit.outgoingEnd)
                                  .arg(fit.incomingEnd)
                                  .arg(fit.rms);
        r.worstRms = std::max(r.worstRms, fit.rms);
        if (fit.rms >= 1.0 && r.failure.isEmpty()) r.failure = QStringLiteral("not the two songs") + where;
        if (fit.incomingEnd < lastIncoming - 1e-3 && r.failure.isEmpty())
            r.failure = QStringLiteral("the incoming level fell") + where;
        lastIncoming = fit.incomingEnd;
        // The last step lands on full level whatever its share of a step.
        const int level = fit.incomingEnd > 1.0 - 1e-3 ? r.steps
                                                       : int(std::lround(std::min(fit.incomingEnd / step, double(r.steps))));
        const double grid = std::abs(fit.incomingEnd - std::min(1.0, level * step));
        r.worstGrid = std::max(r.worstGrid, grid);
        if (grid >= 2e-3 && r.failure.isEmpty()) r.failure = QStringLiteral("a level off the steps") + where;
        if (fit.outgoingEnd > 1e-3 && std::abs(fit.outgoingEnd + fit.incomingEnd - 1.0) >= 2e-3 && r.failure.isEmpty())
            r.failure = QStringLiteral("levels that do not add up to the volume") + where;
        if (level != lastLevel) ++r.levels;
        lastLevel = level;
        if (fit.outgoingEnd > 0.2 && fit.incomingEnd > 0.2) ++r.bothHeard;
        if (r.fadeOver < 0 && fit.incomingEnd > 1.0 - 1e-3 && fit.outgoingEnd < 1e-3) r.fadeOver = c * chunk;
    }
    if (!r.failure.isEmpty()) return r;
    if (r.fadeOver < 0) {
        r.failure = QStringLiteral("the incoming song never reaches full level");
        return r;
    }
    // After the fade the incoming song goes on alone to its end.
    const qint64 from = r.fadeOver + chunk;
    r.incomingRest = bEnd - from;
    r.incomingTail = matchingFrom(out, from, b, from - r.startB);
    if (r.incomingTail != r.incomingRest) r.failure = QStringLiteral("samples of the incoming song missing after the fade");
    return r;
}
}  // namespace crossfade_analysis
