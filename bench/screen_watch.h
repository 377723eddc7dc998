#pragma once
// What the X server shows, watched from outside the program: the first
// damage of a newly mapped top-level window (its first paint reaching the
// server) and grabs of it every 15 ms, each kept as hashes of 32 x 32
// tiles, so the moment its picture settled can be found afterwards.
#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

namespace bench {

class ScreenWatch {
public:
    static constexpr int kTile = 32;
    static constexpr std::int64_t kGrabEveryNs = 15'000'000;
    struct Grab {
        std::int64_t ns;
        std::vector<std::uint64_t> tiles;  // row by row
    };

    ~ScreenWatch() {
        if (m_x) XCloseDisplay(m_x);
    }
    bool open(const QString& display) {
        if (m_x) return true;
        m_x = XOpenDisplay(display.toLatin1().constData());
        if (!m_x) return false;
        int error = 0;
        if (!XDamageQueryExtension(m_x, &m_damageEvent, &error)) return false;
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // a window gone between two grabs
        XSelectInput(m_x, DefaultRootWindow(m_x), SubstructureNotifyMask);
        XSync(m_x, False);
        return true;
    }
    // Forgets the last window: the next large top-level window mapped is
    // the one watched. `clock` gives the bench's "now" in ns.
    void arm(std::function<std::int64_t()> clock, int minSide = 200) {
        m_clock = std::move(clock);
        m_armed = true;
        m_minSide = minSide;
        m_window = 0;
        m_firstDamageNs.reset();
        m_grabs.clear();
        m_lastGrabNs = 0;
        XSync(m_x, False);
        while (XPending(m_x)) {
            XEvent e;
            XNextEvent(m_x, &e);
        }
    }
    // Watches the window of the last start again (it stays mapped), from now.
    void armOn(std::function<std::int64_t()> clock) {
        m_clock = std::move(clock);
        m_armed = true;
        m_window = m_lastWindow;
        m_grabs.clear();
        m_lastGrabNs = 0;
    }
    // Stops watching (what the server sends is read and dropped).
    void disarm() {
        m_armed = false;
        if (m_window) m_lastWindow = m_window;
        m_window = 0;
    }
    // Handles what the server sent and grabs when a grab is due; call it
    // often from the bench's loop.
    void pump(bool grab = true) {
        if (!m_x) return;
        while (XPending(m_x)) {
            XEvent e;
            XNextEvent(m_x, &e);
            if (!m_armed) continue;
            if (e.type == UnmapNotify && e.xunmap.window == m_window) {
                m_window = 0;  // the next window mapped is watched
            } else if (e.type == MapNotify && !m_window) {
                XWindowAttributes a;
                if (XGetWindowAttributes(m_x, e.xmap.window, &a) && a.width >= m_minSide && a.height >= m_minSide) {
                    m_window = e.xmap.window;
                    m_lastWindow = m_window;
                    m_damage = XDamageCreate(m_x, m_window, XDamageReportNonEmpty);
                    XSync(m_x, False);
                }
            } else if (e.type == m_damageEvent + XDamageNotify) {
                const auto* d = reinterpret_cast<XDamageNotifyEvent*>(&e);
                if (d->drawable == m_window && !m_firstDamageNs) {
                    const std::int64_t at = m_clock();
                    // The window's map is reported as damage too, before the
                    // program has drawn anything (its pixels still the black
                    // of the screen behind): only a damage whose pixels show
                    // something is the first paint.
                    if (showsSomething(d->area)) m_firstDamageNs = at;
                }
                XDamageSubtract(m_x, d->damage, 0, 0);
            }
        }
        if (!grab || !m_window) return;
        const std::int64_t now = m_clock();
        if (now - m_lastGrabNs < kGrabEveryNs) return;
        m_lastGrabNs = now;
        if (auto g = grabNow()) m_grabs.push_back(std::move(*g));
    }
    // Where the watched window stands on the screen (root coordinates).
    QPoint origin() const {
        if (!m_x || !m_window) return {};
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(m_x, m_window, DefaultRootWindow(m_x), 0, 0, &x, &y, &child);
        return QPoint(x, y);
    }
    void close() {
        if (m_x) XCloseDisplay(m_x);
        m_x = nullptr;
        m_window = 0;
    }
    std::optional<std::int64_t> firstDamageNs() const { return m_firstDamageNs; }
    Window window() const { return m_window; }
    const std::vector<Grab>& grabs() const { return m_grabs; }
    void clearGrabs() { m_grabs.clear(); }

    // The first grab from which on every tile that is not animated equals
    // the last grab, inside `area` (window pixels; empty: all of it). A tile
    // is animated when it changed at least three times during the last
    // `stillMs` of the grabs (a spinner, a moving background); a tile that
    // changed fewer times then means the picture is still coming: nothing.
    std::optional<std::int64_t> settledNs(int stillMs = 1000, QRect area = {}) const {
        if (m_grabs.size() < 2) return std::nullopt;
        const Grab& last = m_grabs.back();
        const std::int64_t quietFrom = last.ns - std::int64_t(stillMs) * 1'000'000;
        if (m_grabs.front().ns > quietFrom) return std::nullopt;
        const size_t n = last.tiles.size();
        std::vector<int> changes(n, 0);
        std::vector<bool> inside(n, true);
        if (!area.isEmpty())
            for (size_t t = 0; t < n; ++t) inside[t] = area.intersects(tileRect(t));
        for (size_t i = 1; i < m_grabs.size(); ++i) {
            const Grab& a = m_grabs[i - 1];
            const Grab& b = m_grabs[i];
            if (b.ns < quietFrom) continue;
            if (a.tiles.size() != n || b.tiles.size() != n) return std::nullopt;  // resized meanwhile
            for (size_t t = 0; t < n; ++t)
                if (a.tiles[t] != b.tiles[t]) ++changes[t];
        }
        for (size_t t = 0; t < n; ++t)
            if (inside[t] && changes[t] > 0 && changes[t] < 3) return std::nullopt;
        auto same = [&](const Grab& g) {
            if (g.tiles.size() != n) return false;
            for (size_t t = 0; t < n; ++t)
                if (inside[t] && changes[t] == 0 && g.tiles[t] != last.tiles[t]) return false;
            return true;
        };
        size_t first = m_grabs.size() - 1;
        while (first > 0 && same(m_grabs[first - 1])) --first;
        return m_grabs[first].ns;
    }
    // The first grab after `since` that differs from the one before it in
    // `area` (nothing when none does).
    std::optional<std::int64_t> changedAfterNs(std::int64_t since, QRect area = {}) const {
        for (size_t i = 1; i < m_grabs.size(); ++i) {
            if (m_grabs[i].ns < since) continue;
            const Grab& a = m_grabs[i - 1];
            const Grab& b = m_grabs[i];
            if (a.tiles.size() != b.tiles.size()) return b.ns;
            for (size_t t = 0; t < b.tiles.size(); ++t)
                if ((area.isEmpty() || area.intersects(tileRect(t))) && a.tiles[t] != b.tiles[t]) return b.ns;
        }
        return std::nullopt;
    }

private:
    QRect tileRect(size_t t) const {
        return QRect(int(t % size_t(m_cols)) * kTile, int(t / size_t(m_cols)) * kTile, kTile, kTile);
    }
    // Whether three lines across `area` (window pixels) hold any pixel that
    // is not black.
    bool showsSomething(const XRectangle& area) {
        if (area.width == 0 || area.height == 0) return false;
        const int ys[3] = {area.y + area.height / 8, area.y + area.height / 2, area.y + area.height * 7 / 8};
        for (int y : ys) {
            XImage* line = XGetImage(m_x, m_window, area.x, y, area.width, 1, AllPlanes, ZPixmap);
            if (!line) continue;
            bool drawn = false;
            for (int x = 0; x < int(area.width) && !drawn; ++x) drawn = (XGetPixel(line, x, 0) & 0xFFFFFF) != 0;
            XDestroyImage(line);
            if (drawn) return true;
        }
        return false;
    }
    std::optional<Grab> grabNow() {
        XWindowAttributes a;
        if (!XGetWindowAttributes(m_x, m_window, &a) || a.map_state != IsViewable) return std::nullopt;
        XImage* image = XGetImage(m_x, m_window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (!image) return std::nullopt;
        Grab g{m_clock(), {}};
        m_cols = (a.width + kTile - 1) / kTile;
        const int rows = (a.height + kTile - 1) / kTile;
        g.tiles.assign(size_t(m_cols * rows), 1469598103934665603ull);
        for (int y = 0; y < a.height; ++y) {
            const auto* line = reinterpret_cast<const std::uint32_t*>(image->data + std::ptrdiff_t(y) * image->bytes_per_line);
            std::uint64_t* rowTiles = &g.tiles[size_t((y / kTile) * m_cols)];
            for (int x = 0; x < a.width; ++x) {
                std::uint64_t& h = rowTiles[x / kTile];
                h = (h ^ (line[x] & 0xffffffu)) * 1099511628211ull;
            }
        }
        XDestroyImage(image);
        return g;
    }

    Display* m_x = nullptr;
    bool m_armed = false;
    int m_damageEvent = 0;
    int m_minSide = 200;
    Window m_window = 0;
    Window m_lastWindow = 0;
    Damage m_damage = 0;
    int m_cols = 1;
    std::function<std::int64_t()> m_clock;
    std::optional<std::int64_t> m_firstDamageNs;
    std::vector<Grab> m_grabs;
    std::int64_t m_lastGrabNs = 0;
};
}  // namespace bench
