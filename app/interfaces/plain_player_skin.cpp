/*
 * Builds a music player screen by hand, with no Qt layout, and keeps it in step with a data struct
 * that carries values, callbacks and widget builders. New data goes through setData into
 * refreshValues, which sets texts, icons and colours, and then into layoutParts, which computes
 * the geometry and builds the cover once its size is known. showTab swaps the panel for queue,
 * history or lyrics and ends in the same two steps. User actions travel the other way, through
 * callbacks in the stored struct. The shuffle button stands apart: it runs its own spin animation
 * and a timed busy state.
 */
#include "interfaces/plain_player_skin.h"
#include "widgets/volume_slider.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/glass_backdrop.h"
#include "widgets/progress_bar.h"
#include "widgets/plain_text.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>

namespace {
// Translucent white for icons that are idle or switched off; active ones take the accent colour
// instead.
const QColor kSoft(255, 255, 255, 138);

// Flat button whose tip doubles as its accessible name, since it shows no text. With Qt::TabFocus
// the keyboard can reach it, but a click does not take the focus.
QToolButton* iconButton(QWidget* parent, const QString& name, const QString& tip) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::TabFocus);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 8px; background: transparent; }"
                                    "QToolButton:hover { background: rgba(255,255,255,20); }"
                                    "QToolButton:pressed { background: rgba(255,255,255,40); }"
                                    "QToolButton:focus { border: 1px solid rgba(255,255,255,90); }"));
    return b;
}

// The colour is part of the rendered icon, so a change of state needs a new call; refreshValues
// makes these calls again on each run.
void setIcon(QToolButton* b, const QString& name, const QColor& colour, int size) {
    b->setIcon(AppIcons::icon(name, colour, size));
    b->setIconSize(QSize(size, size));
}
}  // namespace

// ---------------------------------------------------------------------------

ShuffleOneShotButton::ShuffleOneShotButton(std::function<void()> onPressed, int size, QWidget* parent)
    : QToolButton(parent), m_onPressed(std::move(onPressed)), m_size(size) {
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Aleatorio"));
    setToolTip(QStringLiteral("Aleatorio"));
    // Leaves 8 pixels around the icon: size 24 gives a 40 pixel button, the same size layoutParts
    // gives it.
    setFixedSize(size + 16, size + 16);
    m_spin.setDuration(300);
    m_spin.setEasingCurve(QEasingCurve::OutCubic);
    // m_shownTurns is the angle now on screen, in turns. Keeping it apart from the target lets a
    // new animation start where the last one stood, without a jump.
    connect(&m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shownTurns = v.toDouble();
        update();
    });
    connect(this, &QToolButton::clicked, this, &ShuffleOneShotButton::press);
}

// Starts one forward turn, runs the callback and ignores further presses until kBusyMs has passed.
// m_busy is set before the callback, so a press arriving from inside it is ignored too.
void ShuffleOneShotButton::press() {
    if (m_busy) return;
    m_turns += 1;
    m_busy = true;
    m_spin.stop();
    m_spin.setStartValue(m_shownTurns);
    m_spin.setEndValue(m_turns);
    m_spin.start();
    update();
    if (m_onPressed) m_onPressed();
    QPointer<ShuffleOneShotButton> self(this);
    // Ends the busy state and turns the icon back from its shown angle to zero, for example from
    // 1.0 to 0.0 after a full turn. Since this button is the timer's context object, Qt drops the
    // call if the button is destroyed first.
    QTimer::singleShot(kBusyMs, this, [self] {
        if (!self) return;
        self->m_busy = false;
        self->m_turns = 0;
        self->m_spin.stop();
        self->m_spin.setStartValue(self->m_shownTurns);
        // Must be a double like the start value: QVariantAnimation interpolates between two values
        // of one type, so a plain integer 0 would not match.
        self->m_spin.setEndValue(0.0);
        self->m_spin.start();
        self->update();
    });
}

// Replaces the QToolButton painting entirely, so the hover and pressed backgrounds are drawn here,
// with the same opacities as in iconButton's style sheet.
void ShuffleOneShotButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        QPainterPath hover;
        hover.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(hover, QColor(255, 255, 255, isDown() ? 40 : 20));
    }
    const QColor colour = m_busy ? UiLook::accent(this) : kSoft;
    // The origin moves to the centre before the rotation, so the icon spins about its own middle;
    // in the other order it would swing around the corner. A value of 0.25 turns draws it at 90
    // degrees.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(m_shownTurns * 360.0);
    p.drawPixmap(QRectF(-m_size / 2.0, -m_size / 2.0, m_size, m_size),
                 AppIcons::pixmap(QStringLiteral("shuffle"), colour, m_size, devicePixelRatioF()), QRectF());
}

// ---------------------------------------------------------------------------

ProgressBar* PlainPlayerSkin::progressBar() const { return m_progress->progressBar(); }

PlainPlayerSkin::PlainPlayerSkin(const PlayerSkinData& data, bool landscape, QWidget* parent)
    : QWidget(parent), m_data(data), m_landscape(landscape) {
    setObjectName(QStringLiteral("plainPlayerSkin"));
    m_close = iconButton(this, QStringLiteral("closePlayer"), QStringLiteral("Cerrar reproductor"));
    setIcon(m_close, QStringLiteral("chevron-down"), Qt::white, 26);
    // The lambdas look the callback up in m_data at the time of the click, so one replaced through
    // setData takes effect without connecting again. An empty callback makes the click do nothing.
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_data.onClose) m_data.onClose();
    });
    m_heading = plain_text::label(new QLabel(QStringLiteral("Reproduciendo"), this));
    m_heading->setFont(AppFonts::font(13, 700));
    m_heading->setStyleSheet(QStringLiteral("color: rgba(255,255,255,170);"));
    m_heading->setAlignment(Qt::AlignCenter);

    // A name's position is its tab number: it is passed to showTab and indexes m_tabs. The order
    // must agree with the tab constants and with the icon list in refreshValues.
    const QStringList tabNames{QStringLiteral("Reproduciendo"), QStringLiteral("Cola"), QStringLiteral("Historial"),
                               QStringLiteral("Letra")};
    const QStringList tabIcons{QStringLiteral("music-note"), QStringLiteral("playlist-play"), QStringLiteral("history"),
                               QStringLiteral("text-box-outline")};
    for (int i = 0; i < tabNames.size(); ++i) {
        auto* b = iconButton(this, QStringLiteral("tab") + QString::number(i), tabNames[i]);
        b->setCheckable(true);
        connect(b, &QToolButton::clicked, this, [this, i] { showTab(i); });
        m_tabs << b;
        if (i == NowPlaying) b->hide();
        (void)tabIcons;
    }

    m_title = plain_text::label(new QLabel(this));
    m_title->setObjectName(QStringLiteral("playerTitle"));
    m_title->setFont(AppFonts::font(22, 800));
    m_title->setStyleSheet(QStringLiteral("color: white;"));
    m_title->setAlignment(Qt::AlignCenter);

    m_progress = new LoopableProgressBar(this);

    m_shuffle = new ShuffleOneShotButton([this] {
        if (m_data.onShuffle) m_data.onShuffle();
    }, 24, this);
    m_previous = iconButton(this, QStringLiteral("previous"), QStringLiteral("Anterior"));
    m_play = iconButton(this, QStringLiteral("playPause"), QStringLiteral("Reproducir o pausar"));
    m_next = iconButton(this, QStringLiteral("next"), QStringLiteral("Siguiente"));
    m_repeat = iconButton(this, QStringLiteral("repeat"), QStringLiteral("Repetir"));
    m_favorite = iconButton(this, QStringLiteral("favorite"), QStringLiteral("Me gusta"));
    m_volumeButton = iconButton(this, QStringLiteral("volume"), QStringLiteral("Volumen"));
    m_volumeSlider = new VolumeSlider(Qt::Horizontal, this);
    m_volumeSlider->setObjectName(QStringLiteral("volumeSlider"));
    m_volumeSlider->setRange(0, 100);
    m_volumeSlider->setAccessibleName(QStringLiteral("Volumen"));
    m_volumeSlider->setCursor(Qt::PointingHandCursor);

    connect(m_previous, &QToolButton::clicked, this, [this] {
        if (m_data.onPrevious) m_data.onPrevious();
    });
    connect(m_play, &QToolButton::clicked, this, [this] {
        if (m_data.onPlayPause) m_data.onPlayPause();
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        if (m_data.onNext) m_data.onNext();
    });
    connect(m_repeat, &QToolButton::clicked, this, [this] {
        if (m_data.onRepeat) m_data.onRepeat();
    });
    connect(m_favorite, &QToolButton::clicked, this, [this] {
        if (m_data.onToggleFavorite) m_data.onToggleFavorite();
    });
    connect(m_volumeButton, &QToolButton::clicked, this, [this] {
        if (m_data.onToggleVolumeSlider) m_data.onToggleVolumeSlider();
    });
    // Forwards a change while the handle is held or the slider has focus, as with the arrow keys.
    // The slider runs from 0 to 100 and the callback takes a fraction, so 35 is sent as 0.35.
    connect(m_volumeSlider, &QSlider::valueChanged, this, [this](int v) {
        if (m_volumeSlider->isSliderDown() || m_volumeSlider->hasFocus())
            if (m_data.onVolumeChanged) m_data.onVolumeChanged(v / 100.0);
    });
    // Sends the final position when the handle is let go, whatever was sent during the drag.
    connect(m_volumeSlider, &QSlider::sliderReleased, this, [this] {
        if (m_data.onVolumeChanged) m_data.onVolumeChanged(m_volumeSlider->value() / 100.0);
    });
    // Must come after the widgets are created, because it uses the title, progress bar, buttons
    // and slider without null checks.
    refreshValues();
    showTab(landscape ? Queue : NowPlaying);
}

// Gives nullptr for a number outside the list, so -1 or 4 is harmless to ask for but the result
// needs a check.
QToolButton* PlainPlayerSkin::tabButton(int tab) const { return tab >= 0 && tab < m_tabs.size() ? m_tabs[tab] : nullptr; }

void PlainPlayerSkin::setData(const PlayerSkinData& data, bool landscape) {
    // Compared before m_landscape is overwritten below; afterwards the two would be equal and a
    // turn would go unnoticed.
    const bool turned = landscape != m_landscape;
    m_data = data;
    m_landscape = landscape;
    refreshValues();
    // In landscape the player column is on screen anyway, so the now-playing tab gives way to the
    // queue. Both branches end in layoutParts, which is needed because refreshValues may have
    // deleted the cover.
    if (turned && m_tab == NowPlaying && landscape) showTab(Queue);
    else layoutParts();
}

void PlainPlayerSkin::showTab(int tab) {
    if (tab == NowPlaying && m_landscape) tab = Queue;
    // Choosing the current tab again keeps its panel, and with it the panel's state. If the
    // builder was missing or gave null last time, m_panel is still null and the build is tried
    // again.
    if (tab != m_tab || (!m_panel && tab != NowPlaying)) {
        delete m_panel;
        m_panel = nullptr;
        m_tab = tab;
        QWidget* panel = nullptr;
        if (tab == Queue && m_data.buildQueueList) panel = m_data.buildQueueList();
        else if (tab == History && m_data.buildHistoryList) panel = m_data.buildHistoryList();
        else if (tab == Lyrics && m_data.buildLyricsTab) panel = m_data.buildLyricsTab();
        if (panel) {
            // The skin becomes the owner through the parent link. setParent hides a widget, so
            // show must follow it.
            panel->setParent(this);
            panel->show();
            m_panel = panel;
        }
    }
    // A click toggles a checkable button by itself; setting the states from m_tab keeps the
    // current tab checked when it is clicked again.
    for (int i = 0; i < m_tabs.size(); ++i) m_tabs[i]->setChecked(i == m_tab);
    m_tabs[NowPlaying]->setVisible(!m_landscape);
    refreshValues();
    layoutParts();
}

void PlainPlayerSkin::refreshValues() {
    const QColor accent = UiLook::accent(this);
    const QString id = m_data.song ? m_data.song->id : QString();
    // The cover and artist row belong to one song id and are dropped when it changes. They are
    // also renewed while there is no cover; the cover itself is built later, in layoutParts.
    if (id != m_coverFor || !m_cover) {
        m_coverFor = id;
        delete m_cover;
        delete m_artists;
        m_cover = nullptr;
        m_artists = nullptr;
        m_coverSize = 0;
        if (m_data.buildArtists && m_data.song) {
            // Names come from the list without its empty entries, else from the trimmed single
            // artist, else from a fixed text. A list holding only "" and an artist of two spaces
            // therefore ends in "Artista desconocido".
            QStringList names = m_data.song->artist_es.value_or(QStringList());
            names.removeAll(QString());
            if (names.isEmpty() && m_data.song->artist && !m_data.song->artist->trimmed().isEmpty())
                names << m_data.song->artist->trimmed();
            if (names.isEmpty()) names << QStringLiteral("Artista desconocido");
            TextStyle style;
            style.size = 15;
            style.weight = 600;
            style.color = QColor(255, 255, 255, 190);
            if (QWidget* artists = m_data.buildArtists(names, style)) {
                artists->setParent(this);
                artists->show();
                m_artists = artists;
            }
        }
    }
    const QString title = m_data.song ? m_data.song->title : QString();
    // A first cut with the width known so far, at least 40 pixels because the label may not be
    // laid out yet.
    m_title->setText(m_title->fontMetrics().elidedText(title, Qt::ElideRight, std::max(40, m_title->width())));
    m_title->setToolTip(plain_text::toolTip(title));
    // The label may hold a shortened text, so the full title is stored here for layoutParts to cut
    // again at the final width.
    m_title->setProperty("fullTitle", title);

    LoopableProgressBar::Fields f;
    f.position = m_data.position;
    f.duration = m_data.duration;
    f.onSeek = m_data.onSeek;
    f.showWaveform = true;
    // Depends on the song id alone, so updates of the position keep the same seed.
    f.waveformSeed = qHash(id);
    m_progress->setFields(std::move(f));

    setIcon(m_previous, QStringLiteral("skip-previous"), Qt::white, 34);
    setIcon(m_next, QStringLiteral("skip-next"), Qt::white, 34);
    setIcon(m_play, m_data.isPlaying ? QStringLiteral("pause") : QStringLiteral("play"), Qt::white, 40);
    // Replaces the whole style from iconButton, which is why the hover and focus rules are
    // repeated. The radius of 34 is half the 68 pixels set in layoutParts and makes the button
    // round; change both together.
    m_play->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 34px; background: %1; }"
                                         "QToolButton:hover { background: %2; }"
                                         "QToolButton:focus { border: 2px solid rgba(255,255,255,150); }")
                              .arg(accent.name(), accent.lighter(115).name()));
    const QColor repeatColour = m_data.repeatMode == RepeatMode::none ? kSoft
                                : m_data.repeatMode == RepeatMode::one ? QColor(0xFFFF9800)
                                                                       : accent;
    setIcon(m_repeat, m_data.repeatMode == RepeatMode::one ? QStringLiteral("repeat-once") : QStringLiteral("repeat"),
            repeatColour, 24);
    setIcon(m_favorite, m_data.isFavorite ? QStringLiteral("heart") : QStringLiteral("heart-outline"),
            m_data.isFavorite ? accent : kSoft, 24);
    setIcon(m_volumeButton,
            m_data.volume <= 0.001 ? QStringLiteral("volume-off")
            : m_data.volume < 0.5  ? QStringLiteral("volume-low")
                                   : QStringLiteral("volume-high"),
            m_data.showVolumeSlider ? accent : kSoft, 24);
    m_volumeSlider->setVisible(m_data.showVolumeSlider);
    // While the user holds the handle, incoming volume values must not pull it away.
    if (!m_volumeSlider->isSliderDown()) {
        // Without the blocker, setValue on a focused slider would report this volume back through
        // onVolumeChanged as if the user had chosen it.
        const QSignalBlocker block(m_volumeSlider);
        // Rounded, because a product such as 28.9999 would otherwise be cut to 28 instead of 29.
        m_volumeSlider->setValue(qRound(m_data.volume * 100));
    }
    const QColor tabOn = accent;
    for (int i = 0; i < m_tabs.size(); ++i) {
        const QStringList icons{QStringLiteral("music-note"), QStringLiteral("playlist-play"), QStringLiteral("history"),
                                QStringLiteral("text-box-outline")};
        setIcon(m_tabs[i], icons[i], i == m_tab ? tabOn : kSoft, 22);
    }
}

void PlainPlayerSkin::resizeEvent(QResizeEvent*) { layoutParts(); }

// Places the parts in absolute coordinates. Order matters: the heading needs the close button and
// tabs, the cover needs the rows below it, and the slider needs the volume button.
void PlainPlayerSkin::layoutParts() {
    const int w = width(), h = height();
    const int margin = w < 420 ? 14 : 24;
    // Top row: close, heading, tabs.
    m_close->setGeometry(margin - 6, 12, 44, 44);
    // Tabs are set from the right edge leftwards: at width 400 the four stand at 348, 304, 260 and
    // 216. A hidden tab takes no space.
    int tx = w - margin + 6;
    for (int i = int(m_tabs.size()) - 1; i >= 0; --i) {
        // isHidden is asked rather than isVisible, which is false for the tabs as long as the skin
        // itself is not on screen.
        if (m_tabs[i]->isHidden()) continue;
        tx -= 44;
        m_tabs[i]->setGeometry(tx, 12, 44, 44);
    }
    m_heading->setGeometry(m_close->geometry().right() + 8, 12, std::max(0, tx - m_close->geometry().right() - 16), 44);

    // The player column and, beside it or in place of the cover, the panel.
    QRect column(margin, 64, w - 2 * margin, h - 64 - 16);
    QRect panelRect;
    if (m_landscape) {
        // Takes 42 percent of the width within limits: 600 gives 300, 1000 gives 420 and 1400
        // gives 520. At 1000 the panel gets the remaining 508 pixels after three margins of 24.
        const int colW = std::clamp(int(w * 0.42), 300, 520);
        panelRect = QRect(margin + colW + margin, 64, w - colW - 3 * margin, h - 64 - 16);
        column.setWidth(colW);
    }
    // Fixed rows from the bottom up.
    const int rowVolume = 44, rowTransport = 76, rowProgress = 44, rowTitle = 34, rowArtists = 26;
    // QRect::bottom is the last row inside the rectangle, hence the 1. At height 800, y starts at
    // 784; the volume row lands at 740, transport 658, progress 610, artists 578 and title 544, so
    // the cover ends at 528.
    int y = column.bottom() + 1;
    y -= rowVolume;
    const QRect volumeRow(column.left(), y, column.width(), rowVolume);
    y -= rowTransport + 6;
    const QRect transportRow(column.left(), y, column.width(), rowTransport);
    y -= rowProgress + 4;
    m_progress->setGeometry(column.left(), y, column.width(), rowProgress);
    y -= rowArtists + 6;
    if (m_artists) m_artists->setGeometry(column.left(), y, column.width(), rowArtists);
    y -= rowTitle;
    m_title->setGeometry(column.left(), y, column.width(), rowTitle);
    const int coverTop = column.top() + 8;
    const int coverBottom = y - 16;

    // The panel starts under the quality chip the full player lays over the
    // top right corner.
    const int panelTop = column.top() + 40;
    if (!m_landscape) panelRect = QRect(column.left(), panelTop, column.width(), std::max(0, coverBottom - panelTop));
    if (m_panel) {
        m_panel->setGeometry(panelRect);
        m_panel->setVisible(m_landscape || m_tab != NowPlaying);
    }
    const bool showCover = m_landscape || m_tab == NowPlaying;
    const int side = std::max(80, std::min(column.width(), coverBottom - coverTop));
    // The builder takes the side length, so a new size means a new widget. A hidden cover is not
    // rebuilt on resize; the size check catches up when it is shown again.
    if (showCover && m_data.buildCover && (!m_cover || side != m_coverSize)) {
        delete m_cover;
        m_coverSize = side;
        m_cover = m_data.cover(double(side));
        if (m_cover) {
            m_cover->setParent(this);
            m_cover->show();
        }
    }
    if (m_cover) {
        m_cover->setVisible(showCover);
        m_cover->setGeometry(column.left() + (column.width() - side) / 2, coverTop + std::max(0, (coverBottom - coverTop - side) / 2),
                             side, side);
    }
    // Cuts from the stored full title, not from the label's own text, so a wider window brings
    // back words lost earlier.
    m_title->setText(m_title->fontMetrics().elidedText(m_title->property("fullTitle").toString(), Qt::ElideRight, m_title->width()));

    // Transport: shuffle, previous, play, next, repeat, evenly spread.
    const int cy = transportRow.center().y();
    // Five buttons share the row: a width of 372 gives steps of 74, and from 430 on the step stays
    // at 86.
    const int step = std::min(86, transportRow.width() / 5);
    const int cx = transportRow.center().x();
    auto place = [cy](QWidget* b, int x, int size) { b->setGeometry(x - size / 2, cy - size / 2, size, size); };
    place(m_shuffle, cx - 2 * step, 40);
    place(m_previous, cx - step, 54);
    place(m_play, cx, 68);
    place(m_next, cx + step, 54);
    place(m_repeat, cx + 2 * step, 40);

    const int vy = volumeRow.center().y();
    m_favorite->setGeometry(volumeRow.left(), vy - 20, 40, 40);
    // QRect::right is the last column inside the row, so subtracting 39 makes the 40 pixel button
    // end flush with it.
    m_volumeButton->setGeometry(volumeRow.right() - 39, vy - 20, 40, 40);
    const int sliderW = std::min(220, volumeRow.width() - 110);
    m_volumeSlider->setGeometry(m_volumeButton->geometry().left() - 8 - sliderW, vy - 12, sliderW, 24);
}

// Draws nothing in portrait or without a panel. The card reaches 8 pixels beyond the panel on each
// side, which fits within the smallest margin of 14.
void PlainPlayerSkin::paintEvent(QPaintEvent*) {
    if (!m_landscape || !m_panel) return;
    // A faint card behind the panel beside the player.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(m_panel->geometry().adjusted(-8, -8, 8, 8)), 18, 18);
    p.fillPath(card, QColor(255, 255, 255, 10));
    p.setPen(QPen(QColor(255, 255, 255, 22), 1));
    p.drawPath(card);
}
