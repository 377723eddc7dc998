#pragma once
#include "interfaces/player_skins.h"
#include "reproductores/player_skin_data.h"
#include "widgets/text_style.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QSlider>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

class LoopableProgressBar;
class SongContextMenuWrapper;

// The window flags a skin view is built with: landscape when the window is
// wider than high, short below 680 px of height.
struct SkinFlags {
    bool isLandscape = false;
    bool isShortScreen = false;
    static SkinFlags forWindow(QSize window) { return {window.width() > window.height(), window.height() < 680}; }
    bool operator==(const SkinFlags&) const = default;
};

// The one animation clock of an open full player. The full player runs it
// only while effects are on (always for the phone-style focus skin); a
// skin never starts a timer of its own and reads `elapsedMs()` when it
// paints. Stopped, it keeps its value and emits nothing, so nothing
// repaints. Tests drive it with `step` and leave the real ticking off.
class SkinClock : public QObject {
    Q_OBJECT
public:
    // About 30 frames a second: enough for decoration, half the work of 60.
    static constexpr int kFrameMs = 33;
    explicit SkinClock(QObject* parent = nullptr);
    // Whether ticks may run (the effects gate) and whether the shown skin
    // wants them; the timer runs only when both hold.
    void setEnabled(bool enabled);
    void setWanted(bool wanted);
    // The tick interval; a skin whose parts step slower than the frame
    // rate asks for its own step, so no tick passes with nothing to move.
    void setIntervalMs(int ms);
    int intervalMs() const { return m_timer.interval(); }
    bool isEnabled() const { return m_enabled; }
    bool isRunning() const { return m_timer.isActive(); }
    qint64 elapsedMs() const { return m_elapsed; }
    // Moves the clock on by `ms` (ignored while disabled) and notifies.
    void step(qint64 ms);
    // Tests step by hand: the real timer never starts.
    static void setManualForTests(bool manual);
    int framesEmitted() const { return m_frames; }

Q_SIGNALS:
    void ticked(qint64 elapsedMs);

private:
    void sync();
    QTimer m_timer;
    QElapsedTimer m_wall;
    qint64 m_elapsed = 0;
    bool m_enabled = false;
    bool m_wanted = false;
    int m_frames = 0;
};

// Where a skin shows the full player's queue, history and lyrics panels.
// The lyrics panel is bound to the full player's single scroll position, so
// it must never be on screen twice: one panel shows at a time. By default
// only the shown panel lives (another choice destroys it); with `keepAll`
// the panels built so far stay alive hidden, keeping their scroll and state.
// Every panel built here is destroyed when the host goes or `release` runs
// (the view calls it before it is replaced), which hands them back.
class SkinPanelHost : public QObject {
    Q_OBJECT
public:
    enum Panel { Queue = 0, History = 1, Lyrics = 2 };
    explicit SkinPanelHost(QWidget* area, bool keepAll = false);
    ~SkinPanelHost() override;
    // Shows `panel`, building it from the record's builders when it does
    // not live yet.
    void show(int panel, const PlayerSkinData& data);
    void release();
    int current() const { return m_current; }
    QWidget* widget() const { return m_current >= 0 ? m_widgets[m_current].data() : nullptr; }
    QWidget* area() const { return m_area; }
    int built() const;
    // Fits the panels to the area's whole rectangle (after the area moved).
    void fit();
    static int livePanels();

private:
    QPointer<QWidget> m_area;
    QPointer<QWidget> m_widgets[3];
    bool m_keepAll;
    int m_current = -1;
};

// The nine controls most skins have, for the tests' `control(name)` hook:
// "gif", "picture", "favorite", "shuffle", "previous", "play", "next",
// "repeat" and "volume", then the skin's own `extra` (name, button) pairs.
// Null for a name the skin has not.
struct SkinCommonControls {
    QAbstractButton *gif, *picture, *favorite, *shuffle, *previous, *play, *next, *repeat, *volume;
};
QAbstractButton* skinControlNamed(const QString& name, const SkinCommonControls& common,
                                  const QList<std::pair<QString, QAbstractButton*>>& extra = {});

// A clamp whose upper bound may fall below the lower one (small windows):
// then the upper bound wins, so a box never outgrows the room it has; and
// the answer is never negative.
double skinClamp(double value, double lower, double upper);

// Layout and colour units every skin uses.
namespace skin_units {
// A length in whole logical pixels (nearest).
inline int px(double v) { return int(std::lround(v)); }
// A colour at opacity o: alpha the nearest integer to 255 · o.
inline QColor at(QColor c, double o) {
    c.setAlpha(int(std::lround(255 * std::clamp(o, 0.0, 1.0))));
    return c;
}
}  // namespace skin_units

// The glyph rules every skin shares.
namespace skin_glyphs {
QString play(bool isPlaying);          // "pause" while playing, else "play"
QString repeat(RepeatMode mode);       // repeat-one glyph only for `one`
QString volume(double volume);         // volume up above 0.01, else off
QString heart(bool isFavorite);
QColor repeatColor(RepeatMode mode);   // 0x8AFFFFFF, orange, accent
// The names the heart and the play key read aloud in each state.
QString heartName(bool isFavorite);    // "Quitar de Me gusta" / "Me gusta"
QString playName(bool isPlaying);      // "Pausar" / "Reproducir"
}  // namespace skin_glyphs

// The panels' tabs as every skin names them, in panel order (queue,
// history, lyrics), and the glyphs of skins that draw one on each.
namespace skin_tabs {
const QStringList& names();   // "Siguiente", "Historial", "Letra"
const QStringList& glyphs();  // playlist-music, history, text-box-outline
// One tab per panel from `make(i)`, named `objectPrefix` and its index.
template <class Tab, class Make>
QList<Tab*> build(const QString& objectPrefix, Make make) {
    QList<Tab*> tabs;
    for (int i = 0; i < 3; ++i) {
        Tab* t = make(i);
        t->setObjectName(objectPrefix + QString::number(i));
        tabs << t;
    }
    return tabs;
}
}  // namespace skin_tabs

// A title row's window buttons (in reading order), each of `size` and
// `gap` apart at `top`, the last one ending at `right`, none left of 0.
// Answers the left edge of the first: where the title's room ends.
int skinCaptionButtons(const QList<QWidget*>& buttons, int right, int top, QSize size, int gap = 0);

// Painted text: plain text only (never markup), a line limit with an
// ellipsis, letter spacing, weight, optional upper-casing and glow.
struct SkinTextLook {
    TextStyle style;
    int maxLines = 1;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool upperCase = false;
    QColor glow;          // invalid: no glow
    double glowBlur = 0;
};
class SkinText : public QWidget {
    Q_OBJECT
public:
    explicit SkinText(SkinTextLook look, QWidget* parent = nullptr);
    void setText(const QString& text);
    void setLook(const SkinTextLook& look);
    QString text() const { return m_text; }
    // The lines as painted at the current width (ellipsis in the last one).
    QStringList shownLines() const;
    int heightForWidth(int w) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;
    int paints() const { return m_paints; }
    int renders() const { return m_renders; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QStringList linesFor(int width) const;
    void paintLines(QPainter& p) const;
    SkinTextLook m_look;
    QString m_text;
    QPixmap m_picture;  // the lines as drawn, per text, look and size
    int m_renders = 0;
    mutable QStringList m_cache;
    mutable int m_cacheWidth = -1;
    int m_paints = 0;
};

// A key of a skin, whatever it looks like: read aloud (and tipped) by its
// name, reached by Tab, shown with a pointing hand; one click calls its
// action once (nothing while it has none).
class SkinKey : public QAbstractButton {
    Q_OBJECT
public:
    SkinKey(const QString& accessibleName, std::function<void()> action, QWidget* parent);
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    bool hasAction() const { return bool(m_action); }

private:
    std::function<void()> m_action;
};

// A still part of a skin drawn once per size by `paintStill` (onto a clear
// picture of the widget's size), and again after `restyle` or while
// `lookStale` holds; each repaint copies that picture, so a still layer
// over or under a moving one repaints as a copy.
class SkinStillLayer : public QWidget {
public:
    explicit SkinStillLayer(QWidget* parent) : QWidget(parent) {}
    // What it shows changed: drawn afresh at the next paint.
    void restyle() {
        m_look = QPixmap();
        update();
    }

protected:
    virtual void paintStill(QPainter& p) = 0;
    virtual bool lookStale() const { return false; }
    void paintEvent(QPaintEvent* e) override;

private:
    QPixmap m_look;
};

// A glyph button: a tinted icon (optionally on a filled circle with a glow,
// optionally shadowed) that calls its action once per click.
class SkinGlyphButton : public SkinKey {
    Q_OBJECT
public:
    struct Look {
        QString glyph;
        QColor color = Qt::white;
        int glyphSize = 24;
        QColor fill;             // invalid: no disc
        QColor glowColor;        // invalid: no glow
        double glowBlur = 0;
        bool shadow = false;     // black, offset (1, 1)
        double shadowBlur = 4;
        bool operator==(const Look&) const = default;
    };
    SkinGlyphButton(const QString& accessibleName, std::function<void()> action, QWidget* parent = nullptr);
    void setLook(const Look& look);
    const Look& look() const { return m_look; }
    int paints() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Look m_look;
    QPixmap m_pixmap;
    QPixmap m_shadowPixmap;
    int m_paints = 0;
};

// A tab of a skin's strip: checkable, named for its panel, reachable by
// Tab; the skin paints it.
class SkinTab : public QAbstractButton {
    Q_OBJECT
public:
    SkinTab(const QString& text, const QString& accessibleName, QWidget* parent);
    // A change of selection blends the unselected and the selected looks
    // over `ms` on the skin's clock (easing out when asked), at once while
    // the clock stands.
    void setLookFadeMs(int ms, bool easeOut = false) {
        m_fadeMs = ms;
        m_easeOut = easeOut;
    }
    bool isFading() const { return m_fading; }
    // For a look that follows only the selection, the focus, the size and
    // the text: it is drawn once per state and copied after.
    void keepLook() { m_keepLook = true; }

protected:
    // The tab's look, selected or not: a tab that draws itself here gets
    // the blend.
    virtual void paintLook(QPainter&, bool /*selected*/) {}
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap lookPixmap(bool selected);
    int m_fadeMs = 0;
    bool m_easeOut = false, m_painted = false, m_fading = false, m_keepLook = false;
    QPixmap m_kept;
    int m_keptState = -1;
    QString m_keptText;
};

// A slider with a painted track and a round thumb in the given colours.
class SkinSlider : public QSlider {
    Q_OBJECT
public:
    struct Look {
        QColor filled;
        QColor empty = QColor(255, 255, 255, 77);
        int trackHeight = 3;
        int thumbRadius = 7;
    };
    explicit SkinSlider(QWidget* parent = nullptr);
    void setLook(const Look& look);
    // Shows `value` (0..1) without calling back.
    void showValue(double value);
    void setOnChanged(std::function<void(double)> fn) { m_onChanged = std::move(fn); }
    // The value (0..1000) under `x` on the painted track.
    int valueAtX(double x) const;

protected:
    void paintEvent(QPaintEvent*) override;
    // A press anywhere on the track puts the thumb under the pointer, and
    // a drag goes on from there (the painted track, not the style's).
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    Look m_look;
    std::function<void(double)> m_onChanged;
};

// Artwork as pixmaps: one scaled copy per song and edge, made once, for
// skins that paint the cover themselves (a backdrop, a screen).
class SkinArtworkCache {
public:
    // The pixmap of `image` at `edge` for `songId`, scaled on first use.
    QPixmap at(const QString& songId, const QImage& image, int edge);
    int scaledCount() const { return m_scaled; }
    void clear() { m_pixmaps.clear(); }

private:
    QHash<QString, QPixmap> m_pixmaps;
    int m_scaled = 0;
};

// The artwork widget of a skin, built from the record's `buildCover` only
// when the song, the edge or the picture address changes. A picture address
// has no source yet, so with one set the slot shows the artwork's fallback
// when the skin gives one (`coverAsFallback`), else nothing.
class SkinCoverSlot {
public:
    // Answers true when it built (or dropped) the widget.
    bool update(const PlayerSkinData& data, int edge, QWidget* parent, bool coverAsFallback);
    QWidget* widget() const { return m_widget; }
    // Whether the cover paints every pixel of its box opaquely: a loaded
    // picture without transparency and of the box's shape, or the dark
    // loading square (a letterboxed picture or a custom fallback does not).
    // What lies under such a cover never shows and need not repaint.
    bool hidesBehind() const;
    int edge() const { return m_edge; }
    QString songId() const { return m_for; }

private:
    QPointer<QWidget> m_widget;
    QString m_for;
    int m_edge = 0;
    bool m_gif = false;
    bool m_built = false;
};

// The song menu around a skin's three-dot glyph: the current song and
// user, opened on tap, long press or secondary click, no button of its own.
SongContextMenuWrapper* skinSongMenu(QWidget* glyph, const PlayerSkinData& data, QWidget* parent);

// The view base of every skin. The full player builds one per member and
// place, then hands it each new record with `setData`; the view compares it
// with the last one and touches only what changed (the record arrives
// several times a second: no widget creation, relayout or artwork lookup
// per update).
class SkinView : public QWidget {
    Q_OBJECT
public:
    struct Changes {
        bool song = false, playing = false, shuffle = false, favorite = false, repeat = false, position = false,
             volume = false, slider = false, gif = false, flags = false, callbacks = true;
        bool any() const { return song || playing || shuffle || favorite || repeat || position || volume || slider || gif || flags; }
    };
    SkinView(PlayerSkin member, const PlayerSkinData& data, SkinFlags flags, QWidget* parent);
    PlayerSkin member() const { return m_member; }
    void setData(const PlayerSkinData& data, SkinFlags flags);
    const PlayerSkinData& data() const { return m_data; }
    SkinFlags flags() const { return m_flags; }
    // The host's clock: each tick (and the attaching) calls `clockTicked`.
    void attachClock(SkinClock* clock);
    virtual bool wantsClock() const { return false; }
    // Whether the clock must run: the skin's own wish or a look change that
    // is still fading.
    bool needsClock() const { return wantsClock() || !m_fades.isEmpty(); }
    // A look change of `widget` fading over `ms` on the clock: false (the
    // change shows at once) while the clock stands. The widget repaints on
    // each tick until `fadeProgress` reaches 1.
    bool startFade(QWidget* widget, int ms);
    double fadeProgress(const QWidget* widget) const;
    // The view `widget` lies in (null outside any).
    static SkinView* enclosing(const QWidget* widget);
    // The clock interval this view needs (its slowest useful step).
    virtual int clockIntervalMs() const { return SkinClock::kFrameMs; }
    // Where the full player's audio quality chip goes, given where it would
    // lay it (`standard`, in this view's coordinates): the skin's own choice
    // (`preferredChipBox`) moved clear of every visible control of the view
    // (`controlBoxes`) and of the boxes the skin adds (`chipKeepsOff`), and
    // kept inside the view.
    QRect qualityChipBox(const QRect& standard) const;
    // A skin whose header or side panel lies at the standard place names a
    // better one here (the kit still moves it off any control).
    virtual QRect preferredChipBox(const QRect& standard) const { return standard; }
    // What the chip keeps off besides the controls: painted parts that
    // answer taps or must stay readable (headers, frames, panels).
    virtual QList<QRect> chipKeepsOff() const { return {}; }
    // Whether the chip lies on a light skin (dark text on a light pill).
    virtual bool chipOnLight() const { return false; }
    // The boxes of the view's visible controls (buttons, sliders, tabs,
    // lists, focusable widgets such as linked text), clipped to what their
    // parents show, in this view's coordinates.
    QList<QRect> controlBoxes() const;
    // `standard` moved clear of `busy` and inside `room` (when given): the
    // free place nearest to it, moves along its row costing less than moves
    // up or down; with no free place, the one overlapping least.
    static QRect chipClearOf(const QRect& standard, const QList<QRect>& busy, const QRect& room = {});
    // A child's box in this view's coordinates (through any parents between).
    QRect boxOf(const QWidget* child) const;
    // The record's action `member` as a callback that calls what the record
    // of the moment holds (nothing while it is unset).
    std::function<void()> recordAction(PlayerSkinData::Action PlayerSkinData::*member) const;
    // The record's random-picture load, started and left to run.
    std::function<void()> loadGifAction() const;
    ~SkinView() override;
    // Its panels: the shown one, and choosing another. A skin whose tab
    // strip sits over one panel area (`useTabStrip`) has these answered here.
    virtual int panelCount() const { return 3; }
    virtual void showTab(int panel);
    virtual int currentTab() const { return m_stripTab; }
    virtual QWidget* panel() const;
    // Hands the panels back at once (before the view is replaced).
    virtual void releasePanels();
    QAbstractButton* tabButton(int panel) const;
    SkinPanelHost* panels() const { return m_stripPanels; }
    // Drops the artists line in `slot` and, when the song has an artist
    // list, builds it again in `style` (called on a new song only).
    void rebuildArtists(QPointer<QWidget>& slot, const TextStyle& style, const QString& objectName);
    // For a skin that lays its artists line out again without a new song:
    // keeps `slot` showing the current song's artists in `style`, built
    // again only when the list or the style differs from what it shows.
    void followArtists(QPointer<QWidget>& slot, const TextStyle& style, const QString& objectName);
    static Changes diff(const PlayerSkinData& before, const PlayerSkinData& after, SkinFlags fb, SkinFlags fa);
    // On the glass card the view shows only inside corners rounded by
    // `radius` (0: square, the default), kept at every size.
    void setClipRadius(int radius);
    int clipRadius() const { return m_clipRadius; }
    int updatesApplied() const { return m_updates; }

Q_SIGNALS:
    // Controls moved without a new record or size (a tab, a sheet): the
    // full player places its chip again.
    void chipRoomChanged();

protected:
    // The strip's buttons choose the panel shown in `area`, and every panel
    // built stays alive hidden (keeping its scroll); the first one shows.
    void useTabStrip(QWidget* area, const QList<QAbstractButton*>& tabs);
    // A skin that switches its panels itself (its own `showTab`) hands the
    // base its host and tabs: `panel`, `tabButton`, `releasePanels` and the
    // release before the children go are then answered here.
    void ownPanels(SkinPanelHost* host, const QList<QAbstractButton*>& tabs);
    // A horizontal swipe over `area` (the panels) shows the next panel (a
    // swipe to the left) or the one before. A drag that starts on a list
    // row stays the row's (its own swipe actions), so only the rest of the
    // area changes panel.
    void swipePanels(QWidget* area);
    // The skin's volume slider in its look: named for the tests and read
    // aloud as "Volumen", every change handed to the record of the moment.
    SkinSlider* makeVolumeSlider(const SkinSlider::Look& look, QWidget* parent);
    // Hands the seek bar the record's position, duration and seek action.
    void showSeek(LoopableProgressBar* bar) const;
    // After a tab was chosen (a skin raises what it lays over its panels).
    virtual void tabShown(int /*panel*/) {}
    virtual void apply(const Changes& changes) = 0;
    // An animated skin moves its animated parts here (and nothing else).
    virtual void clockTicked() {}
    // Sets the clock's interval to `clockIntervalMs()` when it changed.
    void followInterval();
    bool event(QEvent* e) override;
    QPointer<SkinClock> m_clock;

private:
    // What each artists line built by `followArtists` shows.
    struct ArtistLine {
        QPointer<QWidget> line;
        QStringList artists;
        TextStyle style;
    };
    QList<ArtistLine> m_artistLines;
    struct Fade {
        QPointer<QWidget> widget;
        qint64 start;
        int ms;
    };
    QList<Fade> m_fades;
    void stepFades();
    int m_clipRadius = 0;
    void applyClip();
    QPointer<SkinPanelHost> m_stripPanels;
    QList<QPointer<QAbstractButton>> m_stripTabs;
    int m_stripTab = 0;
    PlayerSkin m_member;
    PlayerSkinData m_data;
    SkinFlags m_flags;
    int m_updates = 0;
};

// The three small keys on a skin's cover, in their shared order with their
// names and actions: "GIF aleatorio" loads a random picture, "Mostrar la
// portada" drops it, "Me gusta" toggles the favourite. `make(name, action)`
// builds one in the skin's look.
template <class Key>
struct SkinCoverKeys {
    Key *gif, *picture, *heart;
    template <class Make>
    static SkinCoverKeys build(const SkinView* view, Make make) {
        SkinCoverKeys k{};
        k.gif = make(QStringLiteral("GIF aleatorio"), view->loadGifAction());
        k.picture = make(QStringLiteral("Mostrar la portada"), view->recordAction(&PlayerSkinData::onClearGif));
        k.heart = make(QStringLiteral("Me gusta"), view->recordAction(&PlayerSkinData::onToggleFavorite));
        return k;
    }
    // For std::tie into a skin's own members, in the order above.
    auto tied() const { return std::tuple(gif, picture, heart); }
};

// A title row's two window buttons, "Minimizar" and "Cerrar": the player
// has no window of its own to shrink, so both close it. `make(name,
// action)` builds one in the skin's look.
template <class Key>
struct SkinCaptionKeys {
    Key *minimise, *close;
    template <class Make>
    static SkinCaptionKeys build(const SkinView* view, Make make) {
        const auto close = view->recordAction(&PlayerSkinData::onClose);
        return {make(QStringLiteral("Minimizar"), close), make(QStringLiteral("Cerrar"), close)};
    }
    auto tied() const { return std::tuple(minimise, close); }
};

namespace player_skins {
// The one builder of skin views: the view of `member`. Members whose own
// look is not built yet show the default look.
SkinView* buildView(PlayerSkin member, const PlayerSkinData& data, SkinFlags flags, QWidget* parent);
// The member whose view `buildView` makes for `member`.
PlayerSkin shownMember(PlayerSkin member);
}  // namespace player_skins
