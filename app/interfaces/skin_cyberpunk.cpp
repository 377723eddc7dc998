/*
 * Builds a player view from child widgets placed by hand: a header bar, a glowing cover box, title
 * and artist, seek bar, three keys and a tabbed panel, with a boot overlay above them. New data
 * comes in through apply(), which refills the texts and button looks before laying out, because
 * the layout measures the texts. Time comes in through clockTicked(), which hands one pulse to
 * both the cover's glow and the boot overlay. The header, the glow and the ground are kept as
 * pixmaps and redone when their size or content changes, so a repaint can be a plain copy.
 */
#include "interfaces/skin_cyberpunk.h"
#include "interfaces/skin_paint.h"
#include "interfaces/skin_sprites.h"
#include "widgets/progress_bar.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
// The QColor(QRgb) constructor ignores the alpha byte; fromRgba() keeps it.
QColor rgba(QRgb v) { return QColor::fromRgba(v); }
const QColor kCyan = rgba(0xFF00F5FF);
const QColor kYellow = rgba(0xFFFFE600);
const QColor kIdle = rgba(0xFF777799);

// Serves both the skin's own ground and the boot overlay. The gradient is stretched over `all`, so
// both callers pass their full rect to get the same shade at the same height.
void paintBackground(QPainter& p, const QRectF& all) {
    QLinearGradient g(all.topLeft(), all.bottomLeft());
    g.setColorAt(0, rgba(0xFF0A0A12));
    g.setColorAt(1, rgba(0xFF05050A));
    p.fillRect(all, g);
}
}  // namespace

// The header bar: the bolt and the title in cyan, wrapped and cut at the
// bar's height.
class CyberHeader : public QWidget {
public:
    explicit CyberHeader(QWidget* parent) : QWidget(parent) {
        // Qt does not clear what lies behind an opaque widget, so paintLook() has to cover the
        // whole bar with its first fill.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setObjectName(QStringLiteral("cyberHeader"));
    }
    void setTitle(const QString& t) {
        if (t == m_title) return;
        m_title = t;
        // paintEvent() passes on whether the look is null, so emptying the pixmap gets the new
        // title drawn at the next paint.
        m_look = QPixmap();
        update();
    }

protected:
    // Drawn once per title and size: the cover's glow repaints under the
    // chip beside it, and with it this bar.
    void paintEvent(QPaintEvent* e) override {
        skin_paint::paintFromLook(this, e->region(), m_look, m_look.isNull(), [this](QPainter& c) { paintLook(c); });
    }

private:
    QPixmap m_look;
    void paintLook(QPainter& p) {
        p.fillRect(rect(), rgba(0xFF0B0B18));
        skin_paint::icon(p, QStringLiteral("lightning-bolt"), kYellow, QRectF(10, (height() - 24) / 2.0, 24, 24));
        TextStyle s;
        s.size = 14;
        p.setFont(s.font());
        p.setPen(kCyan);
        p.setClipRect(rect());
        // The text starts 44 px in, after a 10-px margin, the 24-px bolt and 10 px more, and ends
        // 10 px before the right edge. A bar narrower than 54 px gets an empty box rather than a
        // negative width.
        const QRect box(44, 0, std::max(0, width() - 54), height());
        const int h = p.fontMetrics().boundingRect(box, Qt::TextWordWrap, m_title).height();
        // A text that fits is centred; a taller one starts at the top and loses its end to the
        // clip. In a bar of 40 px, a text of 18 starts at y = 11, one of 54 at y = 0.
        p.drawText(QRect(box.left(), std::max(0, (height() - h) / 2), box.width(), std::max(h, height())),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_title);
    }

private:
    QString m_title;
};

// The cover's box: a 1-px cyan border and a cyan glow whose strength follows
// the pulse. The glow is a sprite made once; a tick only redraws it at a
// new opacity.
class CyberCoverGlow : public QWidget {
public:
    static constexpr int kPad = CyberpunkSkin::kGlowPad;
    explicit CyberCoverGlow(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("cyberCover"));
    }
    // The start value of -1 lies outside the pulse's range, which is how the first call is told
    // apart. Exact comparison of doubles works here because clockTicked() passes stepped levels,
    // and these repeat exactly.
    void setPulse(double pulse) {
        if (pulse == m_pulse) return;
        const bool first = m_pulse < 0;
        m_pulse = pulse;
        // Only the glow around the box follows the pulse: the box, its
        // border and the artwork over it stay as they are, and past the
        // glow's reach the sprite is clear (repainting there repainted the
        // header and texts beside it for nothing).
        const int clear = kPad - CyberpunkSkin::kGlowReach;
        // With a pad of 24 and a reach of 15, `clear` is 9: the repainted ring runs from 9 to 24
        // px inside the widget's edge.
        if (first) update();
        else update(QRegion(rect().adjusted(clear, clear, -clear, -clear)) - QRegion(rect().adjusted(kPad, kPad, -kPad, -kPad)));
    }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override {
        ++paints;
        const qreal dpr = devicePixelRatioF();
        // Compared in device pixels, so a change of pixel ratio also makes the sprite anew: a
        // widget of 230 px needs 460 at ratio 2.
        if (m_sprite.size() != size() * dpr) {
            m_sprite = QPixmap(size() * dpr);
            m_sprite.setDevicePixelRatio(dpr);
            m_sprite.fill(Qt::transparent);
            QPainter s(&m_sprite);
            s.setRenderHint(QPainter::Antialiasing);
            skin_paint::softBox(s, QRectF(rect()).adjusted(kPad, kPad, -kPad, -kPad), 0, kCyan, 14);
        }
        QPainter p(this);
        // The ring around the box is a clip of several rectangles: copied
        // one at a time.
        skin_paint::perRect(p, e->region(), [&](const QRect& r) {
            // The pulse moves the opacity between 0.4 and 0.8. It returns to 1 before the box,
            // whose ground and border must not fade with the glow.
            p.setOpacity(0.4 + 0.4 * m_pulse);
            // The target is in logical pixels but the source rect counts the pixmap's own pixels,
            // hence the factor dpr.
            p.drawPixmap(QRectF(r), m_sprite, QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
            p.setOpacity(1);
            const QRectF box = QRectF(rect()).adjusted(kPad, kPad, -kPad, -kPad);
            p.fillRect(box, rgba(0xFF05050A));
            p.setPen(QPen(kCyan, 1));
            // Half a pixel inwards puts the 1-px pen on pixel centres, so the line stays sharp and
            // inside the box.
            p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        });
    }

private:
    double m_pulse = -1;
    QPixmap m_sprite;
};

// The tab panel's ground: dark gradient with a cyan line on top.
class CyberPanel : public QWidget {
public:
    explicit CyberPanel(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setObjectName(QStringLiteral("cyberPanel"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, rgba(0xFF0B0B18));
        g.setColorAt(1, rgba(0xFF060610));
        p.fillRect(rect(), g);
        // _panel() starts the tabs at y = 1, which leaves this line uncovered.
        p.fillRect(QRect(0, 0, width(), 1), kCyan);
    }
};

// The tabs do not manage their checked state among themselves. A click toggles the clicked tab,
// then showTab() sets all three, which also checks a tab again that was clicked while already
// chosen.
class CyberTab : public QAbstractButton {
public:
    CyberTab(const QString& label, QWidget* parent) : QAbstractButton(parent) {
        setText(label);
        setAccessibleName(label);
        setCheckable(true);
        setAutoExclusive(false);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    // Hides QWidget::height(): inside this class a bare height() is this constant 38, so
    // paintEvent() has to name QWidget::height() to get the real height.
    static int height() { return 14 + 20 + 4; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        TextStyle s;
        s.size = 14;
        p.setFont(s.font());
        p.setPen(isChecked() ? kYellow : kIdle);
        p.drawText(rect().adjusted(10, 10, -10, -10), Qt::AlignCenter, text());
        if (isChecked()) p.fillRect(QRect(0, QWidget::height() - 2, width(), 2), kYellow);
        if (hasFocus()) {
            p.setPen(QPen(kCyan, 1, Qt::DotLine));
            // A 1-px outline reaches one pixel past the rect's right and bottom, so 3 is taken off
            // there to leave 2 px free on every side.
            p.drawRect(rect().adjusted(2, 2, -3, -3));
        }
    }
};

// The boot overlay, never taking input. While b ≤ 0.95: the ground over the
// player at 1 − b (the player thus shows at b), then black at 1 − b with
// the bolt and the text; above 0.95 only the ground until b reaches 1.
class CyberBoot : public QWidget {
public:
    explicit CyberBoot(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("cyberBoot"));
    }
    void setState(double b, double pulse) {
        m_b = b;
        m_pulse = pulse;
        update();
    }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter p(this);
        // The ground and the black are laid over each other at the same opacity. At b = 0 the view
        // is solid black; at 0.5 the ground leaves half of the player and the black halves that
        // again to a quarter.
        p.setOpacity(1 - m_b);
        paintBackground(p, rect());
        if (!CyberpunkSkin::overlayShown(m_b)) return;
        p.fillRect(rect(), Qt::black);
        const double bolt = CyberpunkSkin::boltSize(m_pulse);
        // The block is 110 px high: 70 for the bolt at its largest, a gap of 20 and a text line of
        // 20. The bolt grows around a fixed centre 35 px down, so the text stands still.
        const double total = 70 + 20 + 20;
        const double top = (height() - total) / 2;
        skin_paint::icon(p, QStringLiteral("lightning-bolt"), kYellow, QRectF(width() / 2.0 - bolt / 2, top + 35 - bolt / 2, bolt, bolt));
        TextStyle s;
        s.size = 14;
        s.letterSpacing = 2;
        s.family = QStringLiteral("monospace");
        p.setFont(s.font());
        const QRectF tb(0, top + 70 + 20, width(), 20);
        const QString t = QStringLiteral("INITIALIZING SYSTEM...");
        QColor g = kCyan;
        g.setAlphaF(0.3f);
        skin_paint::glowText(p, tb, Qt::AlignCenter, t, kCyan, g, 2);
    }

private:
    double m_b = 0, m_pulse = 0;
};

// ---------------------------------------------------------------------------

double CyberpunkSkin::pulseAt(qint64 ms) {
    // A triangle wave: 450 ms gives 0.5, 900 gives 1, 1350 gives 0.5 again and 1800 starts over.
    // Negative times count as 0, since % would keep their sign.
    const qint64 k = std::max<qint64>(0, ms) % (2 * kPulseMs);
    return k <= kPulseMs ? double(k) / kPulseMs : double(2 * kPulseMs - k) / kPulseMs;
}

// Order matters here: relayout() needs the tabs, the panel host and the overlay to exist and the
// texts to be set, because _song() takes its heights from them. showTab() comes last, when the
// host is in place.
CyberpunkSkin::CyberpunkSkin(const PlayerSkinData& data, bool isLandscape, QWidget* parent)
    : SkinView(PlayerSkin::cyber, data, SkinFlags{isLandscape, false}, parent) {
    setObjectName(QStringLiteral("cyberSkin"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_header = new CyberHeader(this);
    m_glow = new CyberCoverGlow(this);
    m_title = new SkinText({}, this);
    m_title->setObjectName(QStringLiteral("cyberTitle"));
    m_artist = new SkinText({}, this);
    m_artist->setObjectName(QStringLiteral("cyberArtist"));
    m_seek = new LoopableProgressBar(this);
    m_previous = new SkinGlyphButton(QStringLiteral("Anterior"), recordAction(&PlayerSkinData::onPrevious), this);
    m_play = new SkinGlyphButton(QStringLiteral("Reproducir"), recordAction(&PlayerSkinData::onPlayPause), this);
    m_next = new SkinGlyphButton(QStringLiteral("Siguiente canción"), recordAction(&PlayerSkinData::onNext), this);
    m_panelBox = new CyberPanel(this);
    const QStringList names{QStringLiteral("QUEUE"), QStringLiteral("HISTORY"), QStringLiteral("LYRICS")};
    for (int i = 0; i < 3; ++i) {
        auto* t = new CyberTab(names[i], m_panelBox);
        t->setObjectName(QStringLiteral("cyberTab") + QString::number(i));
        connect(t, &QAbstractButton::clicked, this, [this, i] { showTab(i); });
        m_tabs << t;
    }
    m_panelArea = new QWidget(m_panelBox);
    m_panelArea->setObjectName(QStringLiteral("cyberPanels"));
    // All three panels stay alive once built, keeping scroll and state.
    m_panels = new SkinPanelHost(m_panelArea, true);
    m_overlay = new CyberBoot(this);
    // The texts lie beside the pulsing glow: each draws its look once.
    skinCacheLooks(this);
    texts();
    values();
    relayout();
    ownPanels(m_panels, {m_tabs.begin(), m_tabs.end()});
    showTab(0);
}



QWidget* CyberpunkSkin::coverBox() const { return m_glow; }
int CyberpunkSkin::glowPaints() const { return m_glow->paints; }
bool CyberpunkSkin::overlayVisible() const { return !m_overlay->isHidden(); }

// Unknown names give nullptr, so callers have to check.
QAbstractButton* CyberpunkSkin::control(const QString& name) const {
    if (name == QLatin1String("previous")) return m_previous;
    if (name == QLatin1String("play")) return m_play;
    if (name == QLatin1String("next")) return m_next;
    return nullptr;
}

double CyberpunkSkin::pulseValue() const { return pulseAt(m_boot.elapsed(m_clock)); }

// Numbers outside 0 to 2 are ignored. Every tab is set, not just the new one, because the tabs are
// not exclusive by themselves.
void CyberpunkSkin::showTab(int panel) {
    if (panel < 0 || panel > 2) return;
    _selectedTab = panel;
    for (int i = 0; i < 3; ++i) m_tabs[i]->setChecked(i == panel);
    m_panels->show(panel, data());
}

// Without a song both title and artist become empty; the optional artist is tested before it is
// read.
void CyberpunkSkin::texts() {
    const SongPtr& song = data().song;
    const QString title = song ? song->title : QString();
    m_header->setTitle(title);
    m_title->setText(title);
    m_artist->setText(song && song->artist ? *song->artist : QString());
}

// One look is reused for the three keys, with just the glyph changed in between. The play key's
// spoken name is set with its glyph, so that both tell the same state.
void CyberpunkSkin::values() {
    const PlayerSkinData& d = data();
    SkinGlyphButton::Look look;
    look.color = Qt::white;
    look.glyphSize = 24;
    look.glyph = QStringLiteral("skip-previous");
    m_previous->setLook(look);
    look.glyph = QStringLiteral("skip-next");
    m_next->setLook(look);
    look.glyph = skin_glyphs::play(d.isPlaying);
    m_play->setLook(look);
    m_play->setAccessibleName(skin_glyphs::playName(d.isPlaying));
    showSeek(m_seek);
}

// A new song can wrap to another number of lines and the flags can turn the layout, so both lead
// to relayout(); it must follow texts(), whose result it measures.
void CyberpunkSkin::apply(const Changes& ch) {
    if (ch.song) texts();
    values();
    if (ch.song || ch.flags) relayout();
}

void CyberpunkSkin::resizeEvent(QResizeEvent*) { relayout(); }

void CyberpunkSkin::paintEvent(QPaintEvent* e) {
    m_boot.painted(m_clock);
    if (m_boot.done() && !m_overlay->isHidden()) m_overlay->hide();
    const qreal dpr = devicePixelRatioF();
    // The ground is redone here rather than in resizeEvent(), so several resizes before a paint
    // cost one drawing.
    if (m_bg.size() != size() * dpr) {
        m_bg = QPixmap(size() * dpr);
        m_bg.setDevicePixelRatio(dpr);
        QPainter b(&m_bg);
        paintBackground(b, rect());
    }
    QPainter p(this);
    skin_paint::copyLook(p, e->region(), m_bg);
}

// The boot is stepped before its value is read. A repeated glow level ends early in setPulse() and
// causes no repaint.
void CyberpunkSkin::clockTicked() {
    m_boot.tick(m_clock);
    const double b = m_boot.value(m_clock);
    const double pulse = pulseValue();
    // The glow's strength in sixteen levels a sweep: as smooth to the eye,
    // and about half the clock's ticks leave it (and what lies over it) be.
    m_glow->setPulse(skin_sprites::quantise(pulse));
    if (b >= 1.0) {
        if (m_clock && m_clock->isEnabled()) m_boot.finish();
        m_overlay->hide();
        return;
    }
    // The overlay is fitted and raised on every tick of the boot, since a layout in between may
    // have resized the view or raised the cover.
    m_overlay->setGeometry(rect());
    m_overlay->show();
    m_overlay->raise();
    m_overlay->setState(b, pulse);
}

// Places the title and, if there is one, the artist below it, and returns the height used. Each
// look is set before heightForWidth(), because font size and line limit decide the result; a
// missing artist takes no room.
int CyberpunkSkin::_song(int left, int top, int width) {
    SkinTextLook tl;
    tl.style.size = 18;
    tl.maxLines = 4;
    tl.align = Qt::AlignHCenter | Qt::AlignTop;
    m_title->setLook(tl);
    m_title->setGeometry(left, top, width, m_title->heightForWidth(width));
    int y = top + m_title->height();
    const bool artist = data().song && data().song->artist && !data().song->artist->isEmpty();
    m_artist->setVisible(artist);
    if (artist) {
        SkinTextLook al;
        al.style.size = 14;
        al.style.color = kYellow;
        al.align = Qt::AlignHCenter | Qt::AlignTop;
        m_artist->setLook(al);
        m_artist->setGeometry(left, y, width, m_artist->heightForWidth(width));
        y += m_artist->height();
    }
    return y - top;
}

void CyberpunkSkin::_panel(QRect box) {
    m_panelBox->setGeometry(box);
    const int tw = box.width() / 3;
    // The last tab takes the remainder of the division: 400 px become 133, 133 and 134.
    for (int i = 0; i < 3; ++i) m_tabs[i]->setGeometry(i * tw, 1, i == 2 ? box.width() - 2 * tw : tw, CyberTab::height());
    const int top = 1 + CyberTab::height();
    m_panelArea->setGeometry(0, top, box.width(), std::max(0, box.height() - top));
    m_panels->fit();
}

void CyberpunkSkin::relayout() {
    if (flags().isLandscape) _landscape();
    else _portrait();
    if (!m_overlay->isHidden()) m_overlay->setGeometry(rect());
    // Both layouts raise the cover, so the overlay has to be brought back on top afterwards.
    m_overlay->raise();
}

void CyberpunkSkin::_portrait() {
    const int W = width();
    m_header->setGeometry(0, 0, W, kHeaderHeight);
    int y = kHeaderHeight + 10;
    const int pad = CyberCoverGlow::kPad, box = kCover + 2;
    // The glow widget is larger than the cover's box by the pad on every side, so it overlaps its
    // neighbours; the box itself stays at y.
    m_glow->setGeometry((W - box) / 2 - pad, y - pad, box + 2 * pad, box + 2 * pad);
    m_coverSlot.update(data(), kCover, this, true);
    m_cover = m_coverSlot.widget();
    if (m_cover) {
        // One pixel in from the box leaves its border visible. The cover is a sibling of the glow
        // widget, which would otherwise paint its dark box over it.
        m_cover->setGeometry((W - box) / 2 + 1, y + 1, kCover, kCover);
        m_cover->raise();
    }
    y += box + 10;
    y += _song(12, y, std::max(0, W - 24));
    m_seek->show();
    m_seek->setGeometry(0, y, W, LoopableProgressBar::kHeight);
    y += LoopableProgressBar::kHeight;
    const int key = 48;
    // The keys are 48 px wide with gaps of 12, play in the middle: for W = 360 they start at 96,
    // 156 and 216.
    m_previous->setGeometry(W / 2 - key / 2 - 12 - key, y, key, key);
    m_play->setGeometry(W / 2 - key / 2, y, key, key);
    m_next->setGeometry(W / 2 + key / 2 + 12, y, key, key);
    y += key;
    _panel(QRect(0, y, W, std::max(0, height() - y)));
}

void CyberpunkSkin::_landscape() {
    const int W = width(), H = height();
    // The panel has first claim on the width: at 400 px or less `left` becomes 0 and the column
    // beside it has no room.
    const int P = std::min(kPanelWidth, W);
    const int left = W - P;
    m_header->setGeometry(0, 0, left, kHeaderHeight);
    int y = kHeaderHeight;
    const int pad = CyberCoverGlow::kPad, box = kCover + 2;
    m_glow->setGeometry((left - box) / 2 - pad, y - pad, box + 2 * pad, box + 2 * pad);
    m_coverSlot.update(data(), kCover, this, true);
    m_cover = m_coverSlot.widget();
    if (m_cover) {
        m_cover->setGeometry((left - box) / 2 + 1, y + 1, kCover, kCover);
        m_cover->raise();
    }
    y += box;
    y += _song(12, y, std::max(0, left - 24));
    // No seek bar in this layout.
    m_seek->hide();
    const int key = 48;
    m_previous->setGeometry(left / 2 - key / 2 - 12 - key, y, key, key);
    m_play->setGeometry(left / 2 - key / 2, y, key, key);
    m_next->setGeometry(left / 2 + key / 2 + 12, y, key, key);
    _panel(QRect(left, 0, P, H));
}
