/*
 * Builds the player view around a three-tab card and keeps it in step with the player data.
 * Changes arrive in apply(), which sends them on: songTexts() for the labels, buildCard() when the
 * orientation flips, relayout() for geometry, and values() for glyphs, colours and the volume.
 * relayout() picks the portrait or landscape builder; both first call _buildControls(), which
 * creates the shuffle button and records whether the view is compact, so values() has to run after
 * a layout to pick the right glyph sizes. A tab change goes through showTab(), which may start a
 * slide that clockTicked() then moves along.
 */
#include "interfaces/skin_modern.h"
#include "interfaces/skin_paint.h"
#include "interfaces/shuffle_one_shot_button.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "widgets/progress_bar.h"
#include "widgets/song_context_menu.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace {
// fromRgba() keeps the alpha byte, which QColor's plain QRgb constructor ignores. 0xB3 is 179 of
// 255, so this is white at about 70 %.
const QColor kSoftText = QColor::fromRgba(0xB3FFFFFF);
const QColor kHeart = QColor::fromRgba(0xFFFF5252);
// Alpha 0x80 is about half, so whatever lies behind the card still shows through it.
const QColor kCardFill = QColor::fromRgba(0x80000000);

// The upper bound is applied last, so hi would win if lo were ever larger; the callers here pass
// fixed bounds with lo below hi.
double clampD(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }
using skin_units::px;

// The white three-dot glyph with its shadow; it has no action of its own,
// so a tap reaches the song menu around it.
class MenuGlyph : public QWidget {
public:
    explicit MenuGlyph(QWidget* parent = nullptr) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Both pixmaps are rendered once, at the pixel ratio the widget has during construction,
        // and painting only copies them.
        m_glyph = AppIcons::pixmap(QStringLiteral("dots-vertical"), Qt::white, 24, devicePixelRatioF());
        m_shadow = AppIcons::pixmap(QStringLiteral("dots-vertical"), QColor(0, 0, 0, 150), 24, devicePixelRatioF());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRectF g(width() / 2.0 - 12, height() / 2.0 - 12, 24, 24);
        // The shadow goes first, one pixel right and down, so the white glyph covers all but its
        // edge. An empty source rectangle means the whole pixmap, which is fitted to 24 x 24
        // logical pixels at any pixel ratio.
        p.drawPixmap(g.translated(1, 1), m_shadow, QRectF());
        p.drawPixmap(g, m_glyph, QRectF());
    }

private:
    QPixmap m_glyph, m_shadow;
};

// The dark card behind the panels: top corners rounded in portrait, left
// corners in landscape.
class ModernCard : public QWidget {
public:
    ModernCard(bool landscape, QWidget* parent) : QWidget(parent), m_landscape(landscape) {
        setObjectName(QStringLiteral("modernCard"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = m_landscape ? 12 : 20;
        const QRectF b = rect();
        QPainterPath path;
        if (m_landscape) {
            // The path runs from the top right corner leftwards. The right corners stay square
            // because the landscape card ends at the view's right edge.
            path.moveTo(b.right(), b.top());
            path.lineTo(b.left() + r, b.top());
            path.quadTo(b.left(), b.top(), b.left(), b.top() + r);
            path.lineTo(b.left(), b.bottom() - r);
            path.quadTo(b.left(), b.bottom(), b.left() + r, b.bottom());
            path.lineTo(b.right(), b.bottom());
            path.closeSubpath();
        } else {
            path = skin_paint::topRounded(b, r);
        }
        p.fillPath(path, kCardFill);
    }

private:
    bool m_landscape;
};
}  // namespace

// One tab of the card: a box in the accent (portrait) or an underline
// (landscape) marks the chosen one.
class ModernTab : public QAbstractButton {
public:
    ModernTab(const QString& label, bool landscape, QWidget* parent) : QAbstractButton(parent), m_landscape(landscape) {
        setText(label);
        setAccessibleName(label);
        // A click on a checkable button toggles it before clicked is emitted, so clicking the
        // chosen tab unchecks it for a moment. showTab(), connected to clicked, then sets the
        // state of each tab again; setChecked() does not emit clicked, so this does not loop.
        setCheckable(true);
        setAutoExclusive(false);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    // Set by _buildPortrait() and read only while painting in portrait, where it takes one or two
    // pixels off the label's size.
    bool compact = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = AppColors::primary;
        if (isChecked()) {
            if (m_landscape) {
                p.fillRect(QRectF(0, height() - 2, width(), 2), accent);
            } else {
                QColor box = accent;
                box.setAlpha(153);
                p.setPen(Qt::NoPen);
                p.setBrush(box);
                p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 6, 6);
            }
        }
        if (hasFocus()) {
            p.setPen(QPen(QColor(255, 255, 255, 110), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
        }
        // The chosen tab differs by size only in portrait: 14 against 13, or 12 against 11 when
        // compact. In landscape both use 14, and weight, colour and the underline tell them apart.
        TextStyle s;
        if (m_landscape) s.size = 14;
        else s.size = isChecked() ? (compact ? 12 : 14) : (compact ? 11 : 13);
        s.weight = isChecked() ? 700 : 400;
        p.setFont(s.font());
        p.setPen(isChecked() ? QColor(Qt::white) : kSoftText);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_landscape;
};

// Everything derives from the height. At h = 800 the cover is 216, the title 216 / 9 = 24 and the
// artists 216 / 16 = 13.5. At h = 640 the view is compact: the cover is 140.8, and the title
// (15.6) and artists (8.8) are raised to their minimums of 16 and 11. A height of exactly 650 is
// not compact.
ModernSkin::PortraitMetrics ModernSkin::portraitMetrics(double h) {
    PortraitMetrics m;
    m.compact = h < 650;
    m.cover = m.compact ? clampD(0.22 * h, 120, 160) : clampD(0.27 * h, 150, 220);
    m.titleSize = clampD(m.cover / 9, 16, 26);
    m.artistSize = clampD(m.cover / 16, 11, 16);
    m.gap = m.compact ? 2 : 5;
    return m;
}

// At 1000 x 600 the cover is 300, the panel 500 and the left side 500. leftWidth is not clamped:
// the panel never goes below 400, so w = 300 gives -100. _buildLandscape() works out its own left
// width with a floor of 0.
ModernSkin::LandscapeMetrics ModernSkin::landscapeMetrics(double w, double h) {
    LandscapeMetrics m;
    m.cover = clampD(0.5 * h, 100, 750);
    m.panelWidth = clampD(0.5 * w, 400, 550);
    m.leftWidth = w - m.panelWidth;
    return m;
}

ModernSkin::ModernSkin(const PlayerSkinData& data, bool isLandscape, QWidget* parent)
    : SkinView(PlayerSkin::modern, data, SkinFlags{isLandscape, false}, parent) {
    setObjectName(QStringLiteral("modernSkin"));
    // Must exist before the cover keys are built, since the lambda below hands it to them as their
    // parent.
    m_coverBox = new QWidget(this);
    m_coverBox->setObjectName(QStringLiteral("modernCover"));
    std::tie(m_gif, m_picture, m_heart) = SkinCoverKeys<SkinGlyphButton>::build(this, [this](const QString& name, std::function<void()> action) {
        return new SkinGlyphButton(name, std::move(action), m_coverBox);
    }).tied();
    // These two looks never depend on the player data, so they are set once here; the heart's look
    // changes with the favourite state and is set in values().
    for (SkinGlyphButton* b : {m_gif, m_picture}) {
        SkinGlyphButton::Look l;
        l.glyph = b == m_gif ? QStringLiteral("file-gif-box") : QStringLiteral("image");
        l.glyphSize = 22;
        l.shadow = true;
        b->setLook(l);
    }
    m_title = new SkinText({}, this);
    m_title->setObjectName(QStringLiteral("modernTitle"));
    m_album = new SkinText({}, this);
    m_album->setObjectName(QStringLiteral("modernAlbum"));
    m_seek = new LoopableProgressBar(this);
    m_previous = new SkinGlyphButton(QStringLiteral("Anterior"), recordAction(&PlayerSkinData::onPrevious), this);
    m_play = new SkinGlyphButton(QStringLiteral("Reproducir o pausar"), recordAction(&PlayerSkinData::onPlayPause), this);
    m_next = new SkinGlyphButton(QStringLiteral("Siguiente canción"), recordAction(&PlayerSkinData::onNext), this);
    m_repeat = new SkinGlyphButton(QStringLiteral("Repetir"), recordAction(&PlayerSkinData::onRepeat), this);
    m_volume = new SkinGlyphButton(QStringLiteral("Volumen"), recordAction(&PlayerSkinData::onToggleVolumeSlider), this);
    m_slider = new SkinSlider(this);
    m_slider->setObjectName(QStringLiteral("volumeSlider"));
    // `this->data()` is spelled out because the constructor's parameter `data` hides the method of
    // that name. Reading it inside the lambda also means each move of the slider uses the callback
    // current at that time.
    m_slider->setOnChanged([this](double v) {
        if (this->data().onVolumeChanged) this->data().onVolumeChanged(v);
    });
    // The order matters: buildCard() ends in a layout that measures the title's height, so the
    // texts come first, and values() needs the compact flag which that layout sets.
    songTexts();
    buildCard();
    values();
}




void ModernSkin::showTab(int panel) {
    // Panels are numbered 0 to 2; any other number, or a call before the card has its panel host,
    // leaves the current tab as it is.
    if (panel < 0 || panel >= 3 || !m_panels) return;
    const int before = m_tab;
    m_tab = panel;
    for (int i = 0; i < m_tabs.size(); ++i) {
        m_tabs[i]->setChecked(i == panel);
        m_tabs[i]->update();
    }
    m_panels->show(panel, data());
    // The new panel comes in from the side of its tab: from the right for
    // a tab further on, from the left for one before.
    if (panel != before && m_clock && m_clock->isEnabled() && m_panelArea && m_panelArea->width() > 0) {
        // The distance is one panel width however far apart the tabs are. With a 300 px area,
        // going from tab 0 to 2 starts at +300 and going from 2 to 1 starts at -300.
        m_slideFrom = (panel > before ? 1 : -1) * m_panelArea->width();
        m_slideStart = m_clock->elapsedMs();
        // The panel is moved to its starting offset at once, so it is not seen at its final place
        // before the first tick.
        placeSlide(m_slideFrom);
        m_clock->setWanted(true);
    } else {
        // -1 means no slide is running. Choosing the same tab again, or having no running clock,
        // ends a slide in progress and puts the panel at rest.
        m_slideStart = -1;
        placeSlide(0);
    }
}

// Moves the current panel sideways from its resting place, which fills m_panelArea, rounded to
// whole pixels. Does nothing while there is no host or the host has no widget.
void ModernSkin::placeSlide(double offset) {
    if (QWidget* w = m_panels ? m_panels->widget() : nullptr)
        w->setGeometry(m_panelArea->rect().translated(int(std::lround(offset)), 0));
}

void ModernSkin::clockTicked() {
    if (m_slideStart < 0 || !m_clock) return;
    const double t = double(m_clock->elapsedMs() - m_slideStart) / kSlideMs;
    // The last step sets offset 0 exactly instead of relying on a tick landing on t = 1, and then
    // gives the clock back.
    if (t >= 1) {
        m_slideStart = -1;
        placeSlide(0);
        m_clock->setWanted(false);
        return;
    }
    // Cubic ease-out: fast at first, slow at the end. Halfway, at 90 ms, eased is 1 - 0.5³ =
    // 0.875, so a slide from 300 has 37.5 px left, placed at 38. The max() keeps a negative time
    // from pushing the panel beyond its start.
    const double eased = 1 - std::pow(1 - std::max(0.0, t), 3);
    placeSlide(m_slideFrom * (1 - eased));
}

// Replaces the card with its tabs and panel host, since ModernCard and ModernTab take their
// orientation only when constructed. Old widgets go through deleteLater(), which waits for the
// event loop, so one whose handler is still running is not destroyed under it. The list is emptied
// and the old card hidden at once, so neither is used or seen meanwhile.
void ModernSkin::buildCard() {
    if (m_panels) m_panels->release();
    for (ModernTab* t : m_tabs) t->deleteLater();
    m_tabs.clear();
    if (m_card) {
        m_card->hide();
        m_card->deleteLater();
    }
    // Remembers the orientation this card was built for; apply() compares it with the current
    // flags to decide on a rebuild.
    m_cardLandscape = isLandscape();
    auto* card = new ModernCard(m_cardLandscape, this);
    m_card = card;
    m_panelArea = new QWidget(card);
    m_panelArea->setObjectName(QStringLiteral("modernPanels"));
    m_panels = new SkinPanelHost(m_panelArea);
    m_tabs = skin_tabs::build<ModernTab>(QStringLiteral("modernTab"), [&](int i) {
        auto* t = new ModernTab(skin_tabs::names()[i], m_cardLandscape, card);
        // Captures the index by value because the connection outlives this call, while the
        // enclosing lambda may capture by reference as long as it is used only during the build.
        connect(t, &QAbstractButton::clicked, this, [this, i] { showTab(i); });
        return t;
    });
    ownPanels(m_panels, {m_tabs.begin(), m_tabs.end()});
    swipePanels(m_panelArea);
    // Qt leaves a child hidden when it is added to a parent that is already visible, so a card
    // rebuilt on screen has to be shown explicitly.
    card->show();
    // A new card starts again at the first tab.
    m_tab = SkinPanelHost::Queue;
    // A new child is stacked above its older siblings; lowering the card keeps the cover, texts
    // and controls in front of it. The relayout that follows gives it its geometry and, if the new
    // host has no current panel, opens m_tab, which is why m_tab is reset first.
    card->lower();
    relayout();
}

void ModernSkin::songTexts() {
    const SongPtr& song = data().song;
    // Without a song, or for a song without an album, the labels are cleared so that nothing of
    // the previous song remains.
    m_title->setText(song ? song->title : QString());
    m_album->setText(song && song->album ? *song->album : QString());
    TextStyle st;
    st.color = kSoftText;
    st.size = isLandscape() ? 14 : portraitMetrics(height()).artistSize;
    st.lineHeight = 1.2;
    rebuildArtists(m_artists, st, QStringLiteral("modernArtists"));
}

void ModernSkin::values() {
    const PlayerSkinData& d = data();
    const QColor accent = AppColors::primary;
    SkinGlyphButton::Look heart;
    heart.glyph = skin_glyphs::heart(d.isFavorite);
    heart.color = d.isFavorite ? kHeart : QColor(Qt::white);
    heart.glyphSize = d.isFavorite ? 32 : 26;
    heart.shadow = true;
    m_heart->setLook(heart);
    m_heart->setAccessibleName(skin_glyphs::heartName(d.isFavorite));

    const bool landscape = isLandscape();
    const double w = width();
    // Landscape glyphs scale with the view's width, never below 12, and portrait ones have two
    // fixed sizes. _buildPortrait() and _buildLandscape() repeat these numbers to size the buttons
    // around the glyphs, so a change here has to be made there too.
    auto glyphSize = [&](double normal, double compact, double frac) {
        return landscape ? std::max(12, px(frac * w)) : px(m_compact ? compact : normal);
    };
    SkinGlyphButton::Look l;
    l.glyph = QStringLiteral("skip-previous");
    l.glyphSize = glyphSize(38, 30, 0.045);
    m_previous->setLook(l);
    // The same look serves both buttons; only the glyph changes, which keeps previous and next
    // alike in size.
    l.glyph = QStringLiteral("skip-next");
    m_next->setLook(l);
    SkinGlyphButton::Look play;
    play.glyph = skin_glyphs::play(d.isPlaying);
    play.glyphSize = glyphSize(34, 28, 0.06);
    play.fill = accent;
    QColor glow = accent;
    glow.setAlpha(102);
    play.glowColor = glow;
    play.glowBlur = landscape ? 8 : 12;
    m_play->setLook(play);
    m_play->setAccessibleName(skin_glyphs::playName(d.isPlaying));
    SkinGlyphButton::Look rep;
    rep.glyph = skin_glyphs::repeat(d.repeatMode);
    rep.color = skin_glyphs::repeatColor(d.repeatMode);
    rep.glyphSize = glyphSize(24, 20, 0.035);
    m_repeat->setLook(rep);
    SkinGlyphButton::Look vol;
    vol.glyph = skin_glyphs::volume(d.volume);
    vol.glyphSize = glyphSize(24, 20, 0.035);
    m_volume->setLook(vol);
    m_slider->setVisible(d.showVolumeSlider);
    m_slider->showValue(d.volume);
    SkinSlider::Look sl;
    sl.filled = accent;
    m_slider->setLook(sl);

    showSeek(m_seek);
}

// Does the least layout a change needs. A flipped orientation rebuilds the card, which lays out by
// itself. A new song relays because its title may wrap to a different number of lines, and a GIF
// change because the cover slot is updated during layout.
void ModernSkin::apply(const Changes& c) {
    if (c.flags && isLandscape() != m_cardLandscape) {
        buildCard();
        songTexts();
    } else if (c.song) {
        songTexts();
        relayout();
    } else if (c.gif) {
        relayout();
    }
    if (m_menu && c.song) {
        // The menu follows the current song.
        m_menu->hide();
        // Clearing the pointer is what makes the relayout below build a new menu, since
        // _buildCoverStack() creates one only when there is none.
        m_menu->deleteLater();
        m_menu = nullptr;
        relayout();
    }
    values();
    // Showing or hiding the volume slider changes the width of the transport row, so the row is
    // centred again. A new song has already caused a layout above.
    if (c.slider && !c.flags && !c.song) relayout();
    if (m_panels && m_panels->current() < 0) showTab(m_tab);
}

void ModernSkin::resizeEvent(QResizeEvent*) { relayout(); }

void ModernSkin::_buildCoverStack(int edge) {
    const PlayerSkinData& d = data();
    // This look gives a picture no artwork fallback: the area stays empty.
    if (m_coverSlot.update(d, edge, m_coverBox, false) && m_coverSlot.widget()) m_coverSlot.widget()->lower();
    // From here on everything is placed relative to the cover's square, in m_coverBox's own
    // coordinates; the two layout builders then move the box as a whole.
    m_coverEdge = edge;
    m_cover = m_coverSlot.widget();
    m_coverBox->resize(edge, edge);
    if (m_cover) m_cover->setGeometry(0, 0, edge, edge);
    m_gif->setGeometry(4, 4, 34, 34);
    m_picture->setGeometry(40, 4, 34, 34);
    // Leaves 4 px at the right. On a cover of 120 the heart starts at 76, just clear of the
    // picture key, which ends at 74.
    m_heart->setGeometry(edge - 44, 4, 40, 40);
    if (!m_menu) {
        auto* glyph = new MenuGlyph;
        glyph->setFixedSize(32, 32);
        m_menu = skinSongMenu(glyph, d, m_coverBox);
        m_menu->setObjectName(QStringLiteral("modernSongMenu"));
        m_menu->show();
    }
    m_menu->setGeometry(edge - 36, edge - 36, 32, 32);
    m_menu->raise();
}

void ModernSkin::_buildControls(bool compact) {
    m_compact = compact;
    const int shuffle = compact ? 22 : 28;
    // The shuffle button gets its size when constructed, so switching between 22 and 28 means
    // making a new one, while the other controls are just given new geometry. Repeated layouts of
    // the same size keep the existing button.
    if (!m_shuffle || m_shuffleSize != shuffle) {
        if (m_shuffle) {
            m_shuffle->hide();
            m_shuffle->deleteLater();
        }
        m_shuffleSize = shuffle;
        m_shuffle = new ShuffleOneShotButton([this] {
            if (data().onShuffle) data().onShuffle();
        }, shuffle, this);
        m_shuffle->setObjectName(QStringLiteral("modernShuffle"));
        m_shuffle->show();
    }
}

void ModernSkin::relayout() {
    if (isLandscape()) _buildLandscape();
    else _buildPortrait();
    // Runs after the builders, once m_panelArea has its new size, so that a panel opened here and
    // the fit() below work with the final area.
    if (m_panels && m_panels->current() < 0) showTab(m_tab);
    if (m_panels) m_panels->fit();
}

// Stacks everything from top to bottom, with y as the running position. At 400 x 800 the cover is
// 216 and the gap 5, so the cover sits at x = 92, y = 5 and the title starts at 226.
void ModernSkin::_buildPortrait() {
    const int W = width(), H = height();
    const PortraitMetrics m = portraitMetrics(H);
    _buildControls(m.compact);
    const int g = m.gap;
    const int c = px(m.cover);
    int y = g;
    _buildCoverStack(c);
    m_coverBox->move((W - c) / 2, y);
    y += c + g;

    SkinTextLook tl;
    tl.style.size = m.titleSize;
    tl.style.weight = 700;
    tl.style.lineHeight = 1.15;
    tl.maxLines = 2;
    tl.align = Qt::AlignHCenter | Qt::AlignTop;
    // The look has to be set before heightForWidth(), because font size, line height and the
    // two-line limit decide the height it returns.
    m_title->setLook(tl);
    const int textW = std::max(0, W - 32);
    const int th = m_title->heightForWidth(textW);
    m_title->setGeometry(16, y, textW, th);
    y += th + g;
    // Portrait has no album line. It is hidden here because the landscape layout shows it.
    m_album->hide();
    if (m_artists) {
        const int ah = px(m.artistSize * 1.2 + 6);
        m_artists->setGeometry(16, y, textW, ah);
        y += ah;
    }
    y += g;
    m_seek->setGeometry(0, y, W, 40);
    y += 40;

    // The transport row: shuffle, previous, play, next, repeat, volume and
    // the slider while it shows.
    const int glyphBig = m.compact ? 30 : 38, playGlyph = m.compact ? 28 : 34, small = m.compact ? 20 : 24;
    // The play button has the largest box in both sizes (56 against 46, or 50 against 38 when
    // compact), so it alone sets the row's height below.
    const int playD = playGlyph + 22, bigBox = glyphBig + 8, smallBox = small + 12;
    const int sliderW = data().showVolumeSlider ? (m.compact ? 60 : 80) : 0;
    const int shuffleBox = m_shuffle->width();
    const int spacing = m.compact ? 2 : 6;
    int rowW = shuffleBox + 2 * bigBox + playD + 2 * smallBox + sliderW + spacing * (sliderW ? 6 : 5);
    // A row that is too wide is shrunk to leave 12 px. With a 28 px shuffle button and the slider,
    // the normal row needs 28 + 92 + 56 + 72 + 80 + 36 = 364; at W = 360 only 348 is available, so
    // the scale is about 0.956 and the 46 px boxes become 43.
    const double scale = rowW > W - 12 ? double(W - 12) / rowW : 1.0;
    auto sz = [scale](int v) { return std::max(1, int(v * scale)); };
    rowW = int(rowW * scale);
    const int rowH = playD + 12;
    int x = (W - rowW) / 2;
    const int cy = y + rowH / 2;
    // Centres a square box on the row's middle line and advances x, so the order of the calls
    // below is the order on screen.
    auto place = [&](QWidget* w, int box) {
        w->setGeometry(x, cy - box / 2, box, box);
        x += box + int(spacing * scale);
    };
    m_shuffle->move(x, cy - shuffleBox / 2);
    x += int(shuffleBox * scale) + int(spacing * scale);
    place(m_previous, sz(bigBox));
    place(m_play, sz(playD));
    place(m_next, sz(bigBox));
    place(m_repeat, sz(smallBox));
    place(m_volume, sz(smallBox));
    if (sliderW) m_slider->setGeometry(x, cy - 10, sz(sliderW), 20);
    y += rowH + g;
    if (m_card) {
        // The card takes whatever height is left, and 0 once the content above has used up the
        // view.
        m_card->setGeometry(0, y, W, std::max(0, H - y));
        const int tabH = 32;
        const int tabW = W / 3;
        for (int i = 0; i < m_tabs.size(); ++i) {
            m_tabs[i]->compact = m.compact;
            m_tabs[i]->setGeometry(8 + i * ((W - 16) / 3), 6, (W - 16) / 3, tabH);
        }
        (void)tabW;
        // The panels start below the tabs at 6 + 32 + 4 = 42; the tabH + 10 taken off the height
        // is that same 42.
        m_panelArea->setGeometry(0, 6 + tabH + 4, W, std::max(0, m_card->height() - tabH - 10));
    }
}

void ModernSkin::_buildLandscape() {
    const int W = width(), H = height();
    const LandscapeMetrics m = landscapeMetrics(W, H);
    // Landscape has no compact form: the large shuffle button is used at any height.
    _buildControls(false);
    const int P = px(m.panelWidth);
    const int left = std::max(0, W - P);
    // The cover leaves at least 160 px for the texts beside it.
    const int c = px(skinClamp(m.cover, 60, left - 32 - 16 - 160));
    const int margin = 16;

    // Texts column beside the cover.
    SkinTextLook tl;
    tl.style.size = 24;
    tl.style.weight = 700;
    tl.maxLines = 2;
    tl.align = Qt::AlignLeft | Qt::AlignTop;
    m_title->setLook(tl);
    SkinTextLook al;
    al.style.size = 16;
    al.style.color = kSoftText;
    al.maxLines = 1;
    al.align = Qt::AlignLeft | Qt::AlignTop;
    m_album->setLook(al);
    m_album->show();

    // These are the same fractions and minimum as in values(). At W = 1000 they give glyphs of 60,
    // 45 and 35, and with the margins below, boxes of 78, 53 and 45.
    const int glyphPlay = std::max(12, px(0.06 * W)), glyphBig = std::max(12, px(0.045 * W)),
              glyphSmall = std::max(12, px(0.035 * W));
    const int playD = glyphPlay + 18, bigBox = glyphBig + 8, smallBox = glyphSmall + 10;
    const int rowH = playD + 8;
    // Cover, gap, seek bar, gap and transport row, centred as one block. At 1000 x 600 the cover
    // is held to 292 by the text column's minimum, so the block is 292 + 12 + 40 + 8 + 86 = 438
    // high and starts at y = 81.
    const int blockH = c + 12 + 40 + 8 + rowH;
    int y = std::max(0, (H - blockH) / 2);

    const int rowW = c + 16 + std::max(0, left - 2 * margin - c - 16);
    int x = margin + std::max(0, (left - 2 * margin - rowW) / 2);
    _buildCoverStack(c);
    m_coverBox->move(x, y);
    // In that 1000 x 600 example the column starts at 16 + 292 + 16 = 324 and ends 16 px before
    // the panel at 500, which leaves exactly the 160 px reserved for it.
    const int colX = x + c + 16;
    const int colW = std::max(0, left - margin - colX);
    const int th = m_title->heightForWidth(colW);
    const int ah = 22;
    const int artistsH = m_artists ? 22 : 0;
    const int colH = th + 4 + ah + artistsH;
    // The texts are centred against the cover; a column taller than the cover starts level with
    // its top instead of rising above it.
    int ty = y + std::max(0, (c - colH) / 2);
    m_title->setGeometry(colX, ty, colW, th);
    ty += th + 4;
    m_album->setGeometry(colX, ty, colW, ah);
    ty += ah;
    if (m_artists) {
        // The column beside the cover is left-aligned.
        if (auto* label = qobject_cast<QLabel*>(m_artists.data())) label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_artists->setGeometry(colX, ty, colW, artistsH);
    }
    y += c + 12;
    m_seek->setGeometry(margin, y, std::max(0, left - 2 * margin), 40);
    // The seek bar's 40 px plus the 8 px gap already counted in blockH.
    y += 48;

    const int sliderW = data().showVolumeSlider ? 100 : 0;
    const int spacing = 8;
    const int shuffleBox = m_shuffle->width();
    const int totalW = shuffleBox + 2 * bigBox + playD + 2 * smallBox + sliderW + spacing * (sliderW ? 6 : 5);
    // The row is not scaled here as it is in portrait; one wider than the left side starts at 0.
    x = std::max(0, (left - totalW) / 2);
    const int cy = y + rowH / 2;
    auto place = [&](QWidget* w, int box) {
        w->setGeometry(x, cy - box / 2, box, box);
        x += box + spacing;
    };
    m_shuffle->move(x, cy - shuffleBox / 2);
    x += shuffleBox + spacing;
    place(m_previous, bigBox);
    place(m_play, playD);
    place(m_next, bigBox);
    place(m_repeat, smallBox);
    place(m_volume, smallBox);
    // The slider is placed only while it shows. Its visibility is set in values(), and apply()
    // lays the row out again when that changes.
    if (sliderW) m_slider->setGeometry(x, cy - 10, sliderW, 20);

    if (m_card) {
        // Uses W - left instead of the panel width, so a view narrower than the panel still gets a
        // card that fits: at W = 350 left is 0 and the card is 350 wide.
        m_card->setGeometry(left, 0, W - left, H);
        const int tabH = 40;
        const int top = 8;
        const int tw = (m_card->width() - 24) / 3;
        for (int i = 0; i < m_tabs.size(); ++i) m_tabs[i]->setGeometry(12 + i * tw, top, tw, tabH);
        // The panels start at 8 + 40 + 4 = 52 and fill the rest of the height, or nothing if the
        // view is shorter than that.
        m_panelArea->setGeometry(0, top + tabH + 4, m_card->width(), std::max(0, H - top - tabH - 4));
    }
}
