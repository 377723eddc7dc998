/*
 * Builds the desktop player panel and keeps it in step with playback. Playback snapshots and
 * favourite changes run through build(), which chooses the song to show, updates the controls and
 * ends in layoutChildren(), where the parts are placed by hand. Position, duration and volume take
 * shorter paths through updateProgress() and updateVolume(). These methods share m_shown and
 * m_compact, so build() sets both before it calls them; a null m_shown leaves just the empty
 * message visible. Presses go out to the playback controller, the home widget or the favourites
 * service as detached coroutines, guarded by QPointer where the panel is needed after a wait.
 */
#include "platform/detach.h"
#include "widgets/plain_text.h"
#include "widgets/volume_slider.h"
#include "reproductores/mini_player_window.h"
#include "reproductores/playback_controller.h"
#include "screens/desktop/desktop_home_panels.h"
#include "core/service_registry.h"
#include "services/favorites_service.h"
#include "servicios/settings_notifier.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/format_playback_duration.h"
#include "widgets/audio_quality_badge.h"
#include "widgets/progress_bar.h"
#include "widgets/snack_bar_host.h"
#include "widgets/song_context_menu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QPaintEvent>

namespace {
// A label that changes every second (the playback times): it paints the
// frame's surface under itself, so the panel behind it is not repainted.
class BackdropLabel : public QLabel {
public:
    BackdropLabel(DesktopHomeExperience* home, QWidget* parent) : QLabel(parent), m_home(home) {}

protected:
    // The choice is made again at each show, because it depends on whether the home can paint
    // behind the label at that moment. With the attribute set, Qt no longer draws the parent's
    // background here, so paintEvent() must fill the area itself.
    void showEvent(QShowEvent* e) override {
        QLabel::showEvent(e);
        setAttribute(Qt::WA_OpaquePaintEvent, m_home && m_home->canPaintBehind(this));
    }
    void paintEvent(QPaintEvent* e) override {
        if (testAttribute(Qt::WA_OpaquePaintEvent)) {
            QPainter under(this);
            // An opaque widget starts with undefined pixels, so black stands in when the home is
            // gone or cannot paint. The inner block also ends this painter before QLabel opens its
            // own, since two painters may not be active on one widget.
            if (!m_home || !m_home->paintBehind(under, this, e->rect())) under.fillRect(e->rect(), Qt::black);
        }
        QLabel::paintEvent(e);
    }

private:
    QPointer<DesktopHomeExperience> m_home;
};
}  // namespace

// ---- cover cross-fade ------------------------------------------------------------

CrossFadeCover::CrossFadeCover(QWidget* parent) : QWidget(parent) {
    m_old = new QLabel(this);
    // The old picture lies on top during a fade; clicks must still reach the cover under it.
    m_old->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_old->hide();
    m_anim.setDuration(kFadeMs);
    m_anim.setStartValue(1.0);
    m_anim.setEndValue(0.0);
    // Opacity is 1 minus the cube of the elapsed share: halfway through it is still 1 - 0.125 =
    // 0.875, so the old cover holds for a while and then goes quickly.
    m_anim.setEasingCurve(QEasingCurve::InCubic);
    connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // The old picture fades out over the new cover.
        const double opacity = v.toDouble();
        // Each step starts from the untouched picture kept in the "source" property. Fading the
        // label's current pixmap instead would multiply the opacities and darken the fade too
        // fast.
        QPixmap faded(m_old->property("source").value<QPixmap>());
        if (faded.isNull()) return;
        QPixmap out(faded.size());
        // Both pixmaps need the same pixel ratio, or the copy would be drawn at the wrong scale on
        // a high-density screen.
        out.setDevicePixelRatio(faded.devicePixelRatio());
        out.fill(Qt::transparent);
        QPainter p(&out);
        p.setOpacity(opacity);
        p.drawPixmap(0, 0, faded);
        p.end();
        m_old->setPixmap(out);
    });
    connect(&m_anim, &QVariantAnimation::finished, m_old, &QWidget::hide);
}

// Compares with the requested side, not with the side fit() may have shrunk the cover to. A cover
// asked for at 320 and shown at 250 is therefore not rebuilt when 320 is asked for again. A first
// call or a new size or radius rebuilds at once, without a fade.
void CrossFadeCover::setSong(SongPtr song, int side, int radius, bool animate) {
    const QString id = song ? song->id : QString();
    const bool sizeChanged = side != m_side || radius != m_radius;
    if (!m_art || sizeChanged) {
        m_side = side;
        m_radius = radius;
        m_songId = id;
        m_song = song;
        renderAt(side);
        return;
    }
    if (id == m_songId) return;
    m_songId = id;
    m_song = song;
    if (animate && isVisible()) {
        // The grab must come before m_art gets the new song. It takes m_art alone, so a song
        // change in the middle of a fade starts from the newest cover, not from the blend on
        // screen.
        const QPixmap before = m_art->grab();
        m_old->setProperty("source", before);
        m_old->setPixmap(before);
        m_old->setGeometry(rect());
        m_old->show();
        m_old->raise();
        // Starting an animation that is already running has no effect; stopping it first makes a
        // quick second change begin again at full opacity.
        m_anim.stop();
        m_anim.start();
    } else {
        // Stopping halfway does not emit finished, so the old picture has to be hidden here by
        // hand.
        m_anim.stop();
        m_old->hide();
    }
    m_art->setSong(song);
}

// Changes the displayed size but leaves m_side as it was, so a later layout with more room can go
// back to the requested size.
void CrossFadeCover::fit(int side) {
    if (m_art && side != m_shownSide) renderAt(side);
}

// The picture is drawn for its box: a cover shown smaller is rendered at
// that size, not cropped from a larger one.
void CrossFadeCover::renderAt(int side) {
    // A fade in progress holds a picture made for the former size, so it is dropped rather than
    // stretched over the new cover.
    m_anim.stop();
    m_old->hide();
    delete m_art;
    m_art = new SongArtwork(m_song, side, side, m_radius, this);
    m_art->show();
    // A new child goes on top of its siblings; lowering it keeps m_old above, where the fade needs
    // it.
    m_art->lower();
    m_shownSide = side;
    setFixedSize(side, side);
    // setFixedSize() may send no resize event at once, for example when the size is unchanged or
    // the widget is hidden. The direct call places the new child now; the handler ignores its
    // argument, so null is fine.
    resizeEvent(nullptr);
}

void CrossFadeCover::resizeEvent(QResizeEvent*) {
    if (m_art) m_art->setGeometry(rect());
    m_old->setGeometry(rect());
}

// ---- the panel -------------------------------------------------------------------

std::function<void(QWidget*, std::function<QCoro::Task<bool>(SongPtr)>)>& DesktopPlayerPanel::miniPlayerOpener() {
    // The small player window, with the panel's favourite action.
    static std::function<void(QWidget*, std::function<QCoro::Task<bool>(SongPtr)>)> opener =
        [](QWidget* context, std::function<QCoro::Task<bool>(SongPtr)> toggleFavorite) {
            detach(MiniPlayerWindow::open(QPointer<QWidget>(context), [toggleFavorite](SongPtr song) {
                if (toggleFavorite && song) detach(toggleFavorite(song));
            }));
        };
    // Returned by reference, so a caller can replace the opener or empty it. build() hides the
    // mini player button while it is empty.
    return opener;
}

DesktopPlayerPanel::DesktopPlayerPanel(DesktopHomeExperience* home, QWidget* parent) : HomeGlassPanel(home, parent) {
    auto& pc = PlaybackController::instance();
    m_empty = plain_text::label(new QLabel(QStringLiteral("Todavía no hay una canción activa."), this));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setFont(AppFonts::font(15, 600));
    m_empty->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150);"));
    m_body = new QWidget(this);
    m_radio = new RadioFeedbackButtons(true, m_body);
    m_openLyrics = homeControlIcon(QStringLiteral("text-box-outline"), QStringLiteral("Abrir letra y cola"), home, m_body);
    connect(m_openLyrics, &QAbstractButton::clicked, this, [this] {
        if (m_home) m_home->_openRightUtilityDialog();
    });
    m_mini = homeControlIcon(QStringLiteral("picture-in-picture-bottom-right"), QStringLiteral("Mini reproductor"), home, m_body);
    connect(m_mini, &QAbstractButton::clicked, this, [this] {
        // The mini player can keep this callback after the panel has been destroyed; the guarded
        // pointer then makes it answer false instead of touching the panel.
        QPointer<DesktopPlayerPanel> self(this);
        if (auto& open = miniPlayerOpener())
            open(this, [self](SongPtr song) -> QCoro::Task<bool> {
                if (!self) co_return false;
                co_return co_await self->_toggleFavorite(song);
            });
    });
    m_heart = homeControlIcon(QStringLiteral("heart-outline"), QStringLiteral("Favorito"), home, m_body);
    connect(m_heart, &QAbstractButton::clicked, this, [this] {
        // This coroutine captures nothing on purpose: parameters are copied into its frame, while
        // captures would live in the temporary lambda and be gone after the first suspension. The
        // song is also fixed at the press, even if m_shown changes meanwhile.
        if (m_shown) detach([](QPointer<DesktopPlayerPanel> self, SongPtr s) -> QCoro::Task<void> {
            if (self) co_await self->_toggleFavorite(s);
        }(this, m_shown));
    });
    m_cover = new CrossFadeCover(nullptr);
    SongContextMenuWrapper::Options menu;
    menu.userId = home ? home->config().userId : QString();
    menu.showMenuButton = true;
    menu.buttonAlignment = Qt::AlignRight | Qt::AlignTop;
    menu.buttonPadding = QMargins(0, 4, 8, 0);
    menu.openOnTap = true;
    m_coverMenu = new SongContextMenuWrapper(m_cover, menu, m_body);
    m_title = new QLabel(m_body);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("color: white;"));
    m_artists = new QWidget(m_body);
    m_badge = new AudioQualityBadge(nullptr, true, true, m_body);
    // The chip's text comes with its details: its box follows it.
    connect(m_badge, &AudioQualityBadge::detailsFinished, this, [this] { layoutChildren(); });
    m_progress = new DesktopWaveformProgress(m_body);
    // The waveform repaints often, so it gets the surface behind it from the home, with black as
    // the fallback, and the panel need not be painted again.
    m_progress->setBackdrop([this](QPainter& p, const QRect& r) {
        if (!m_home || !m_home->paintBehind(p, m_progress, r)) p.fillRect(r, Qt::black);
    });
    m_pos = new BackdropLabel(home, m_body);
    m_dur = new BackdropLabel(home, m_body);
    for (QLabel* l : {m_pos, m_dur}) {
        l->setFont(AppFonts::font(12, 600));
        l->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150);"));
    }
    m_dur->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_shuffle = homeControlIcon(QStringLiteral("shuffle"), QStringLiteral("Shuffle"), home, m_body);
    m_prev = homeControlIcon(QStringLiteral("skip-previous"), QStringLiteral("Anterior"), home, m_body);
    m_next = homeControlIcon(QStringLiteral("skip-next"), QStringLiteral("Siguiente"), home, m_body);
    m_repeat = homeControlIcon(QStringLiteral("repeat"), QStringLiteral("Repeat"), home, m_body);
    connect(m_shuffle, &QAbstractButton::clicked, this, [] { detach(PlaybackController::instance().toggleShuffle()); });
    connect(m_prev, &QAbstractButton::clicked, this, [] { detach(PlaybackController::instance().previous()); });
    connect(m_next, &QAbstractButton::clicked, this, [] { detach(PlaybackController::instance().next()); });
    connect(m_repeat, &QAbstractButton::clicked, this, [] { PlaybackController::instance().toggleRepeat(); });
    QPointer<DesktopHomeExperience> h(home);
    m_play = new HomeButton(
        [h, this](QPainter& p, const HomeButton& self) {
            const QColor accent = h ? h->accent() : QColor(33, 150, 243);
            const QRectF r = QRectF(self.rect()).adjusted(6, 6, -6, -6);
            // In the large layout the button is 94 wide and the disc 82, so the glow's radius is
            // 82 × 0.62, about 51. It starts to fade at about 38, under the disc's edge at 41, and
            // is cut at the button's edge at 47.
            QRadialGradient glow(r.center(), r.width() * 0.62);
            glow.setColorAt(0.75, QColor(accent.red(), accent.green(), accent.blue(), 70));
            glow.setColorAt(1, QColor(accent.red(), accent.green(), accent.blue(), 0));
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(QRectF(self.rect()));
            QLinearGradient g(r.topLeft(), r.bottomRight());
            g.setColorAt(0, self.hovered() ? accent.lighter(118) : accent.lighter(108));
            g.setColorAt(1, self.isDown() ? accent.darker(130) : accent.darker(112));
            p.setBrush(g);
            p.drawEllipse(r);
            const int icon = m_compact ? 32 : 40;
            if (m_showsLoading) {
                // A song whose source has not come yet: an open ring where
                // the play sign would be, never a pause that means playing.
                const QRectF ring((self.width() - icon) / 2.0 + 4, (self.height() - icon) / 2.0 + 4, icon - 8, icon - 8);
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
                // Qt counts arc angles in sixteenths of a degree, and negative spans run
                // clockwise: from twelve o'clock round to nine, leaving the upper left quarter
                // open.
                p.drawArc(ring, 90 * 16, -270 * 16);
                return;
            }
            p.drawPixmap(QPointF((self.width() - icon) / 2.0, (self.height() - icon) / 2.0),
                         AppIcons::pixmap(m_showsPause ? QStringLiteral("pause") : QStringLiteral("play"), Qt::white, icon,
                                          self.devicePixelRatioF()));
        },
        m_body);
    m_play->setAccessibleName(QStringLiteral("Reproducir"));
    connect(m_play, &QAbstractButton::clicked, this, [this] { detach(onPlayPressed()); });
    m_volumeIcon = new QLabel(m_body);
    m_volume = new VolumeSlider(Qt::Horizontal, m_body);
    // A slider holds whole numbers, so the volume from 0 to 1 is kept in thousandths: 0.5 is 500.
    m_volume->setRange(0, 1000);
    m_volume->setCursor(Qt::PointingHandCursor);
    connect(m_volume, &QSlider::valueChanged, this, [this](int v) {
        // updateVolume() raises this flag while it moves the slider. Without it, each volume
        // change from the controller would be sent back as a new request, rounded to thousandths.
        if (m_volume->property("settingFromState").toBool()) return;
        detach(PlaybackController::instance().setVolume(v / 1000.0));
    });
    // Position and volume follow their own notifiers, so the rest of the
    // panel is not rebuilt many times a second.
    connect(&pc.positionNotifier, &NotifierBase::changed, this, [this] { updateProgress(); });
    connect(&pc.durationNotifier, &NotifierBase::changed, this, [this] { updateProgress(); });
    connect(&pc.volumeNotifier, &NotifierBase::changed, this, [this] { updateVolume(); });
    connect(&FavoritesNotifier::notifier(), &NotifierBase::changed, this, [this] { refresh(); });
    // Created last, so its callback finds the child widgets already built.
    m_builder = new PlaybackBuilder(this, false, [this](const PlaybackSnapshot& s) { build(s); });
}

// Runs build() again with the builder's own snapshot, for changes that do not come from playback,
// such as a new favourites list.
void DesktopPlayerPanel::refresh() {
    if (m_builder) build(m_builder->snapshot());
}

void DesktopPlayerPanel::build(const PlaybackSnapshot& s) {
    if (!m_home) return;
    ++m_builds;
    const desktop_home::LayoutMetrics m = m_home->layoutMetrics();
    m_compact = m.small();
    const QColor accent = m_home->accent();
    const SongPtr previous = m_shown;
    m_shown = desktop_home::shownSong(s.currentSong, m_home->_recommended, m_home->_mostPlayed);
    setPadding(m_shown ? (m_compact ? QMargins(12, 12, 12, 12) : QMargins(18, 18, 18, 18)) : QMargins(18, 18, 18, 18));
    setRadius(m_shown && m_compact ? 22 : 28);
    m_empty->setVisible(!m_shown);
    m_body->setVisible(bool(m_shown));
    if (!m_shown) {
        // The empty message still needs its geometry, and layoutChildren() sets that before it
        // returns for a null song.
        layoutChildren();
        return;
    }
    // The shown song may be a suggestion while another one is current, or none is. Loading and
    // playing states belong to the current song, so they count here only when the ids match;
    // otherwise the button offers play.
    const bool same = s.currentSong && s.currentSong->id == m_shown->id;
    m_showsLoading = s.isLoading && same;
    // Loading wins over playing: a snapshot with both set shows the ring and not the pause sign.
    m_showsPause = s.isPlaying && same && !m_showsLoading;
    // Its name says what a press does, as its icon shows.
    m_play->setAccessibleName(m_showsLoading ? QStringLiteral("Cargando canción")
                                             : (m_showsPause ? QStringLiteral("Pausar") : QStringLiteral("Reproducir")));
    m_play->update();
    m_openLyrics->setVisible(m.tight());
    m_mini->setVisible(bool(miniPlayerOpener()));
    bool favourite = false;
    for (const SongPtr& f : FavoritesNotifier::notifier().value())
        if (f && f->id == m_shown->id) favourite = true;
    setControlIcon(m_heart, favourite ? QStringLiteral("heart") : QStringLiteral("heart-outline"), favourite);
    m_heart->setToolTip(favourite ? QStringLiteral("Quitar de favoritos") : QStringLiteral("Añadir a favoritos"));
    const int side = m_compact ? 190 : 320;
    const int radius = m_compact ? 20 : 28;
    // This comes before the wrapper is replaced below, since taking the cover out of its parent
    // hides it, and setSong() fades only a visible cover.
    m_cover->setSong(m_shown, side, radius, !m_home->reducedEffects());
    if (!previous || previous != m_shown) {
        // The wrapper holds its song: a new song gets a new wrapper round
        // the same cover.
        m_cover->setParent(nullptr);
        // Deleting a widget deletes its children. The cover was taken out first, so it survives
        // with its running fade; it is shown again below because changing the parent hides a
        // widget.
        delete m_coverMenu;
        SongContextMenuWrapper::Options menu;
        menu.song = m_shown;
        menu.userId = m_home->config().userId;
        menu.showMenuButton = true;
        menu.buttonAlignment = Qt::AlignRight | Qt::AlignTop;
        menu.buttonPadding = QMargins(0, 4, 8, 0);
        menu.openOnTap = true;
        m_coverMenu = new SongContextMenuWrapper(m_cover, menu, m_body);
        m_cover->show();
        m_coverMenu->show();
    }
    m_title->setText(m_shown->title);
    m_title->setFont(AppFonts::font(m_compact ? 20 : 24, 800));
    rebuildArtists();
    m_badge->setSong(m_shown);
    auto settings = ServiceRegistry::of(this).get<SettingsNotifier>();
    // Without a settings object the badge stays compact, the same as with the option turned off.
    m_badge->setCompact(!(settings && settings->showFullPlayerAudioDetails));
    setControlIcon(m_shuffle, QStringLiteral("shuffle"), s.isShuffle);
    setControlIcon(m_prev, QStringLiteral("skip-previous"), false);
    setControlIcon(m_next, QStringLiteral("skip-next"), false);
    setControlIcon(m_repeat, s.repeatMode == RepeatMode::one ? QStringLiteral("repeat-once") : QStringLiteral("repeat"),
                   s.repeatMode != RepeatMode::none);
    m_volumeIcon->setPixmap(AppIcons::pixmap(QStringLiteral("volume-high"), QColor(255, 255, 255, 200), m_compact ? 20 : 24,
                                             devicePixelRatioF()));
    const QString a = accent.name();
    // The negative margin lets the handle stand out evenly from the groove: a 14 px handle on a 4
    // px groove needs (4 - 14) / 2 = -5. The compact one works out at -3.5 and uses -4.
    m_volume->setStyleSheet(
        m_compact ? QStringLiteral("QSlider::groove:horizontal { height: 3px; background: rgba(255,255,255,40); border-radius: 1px; }"
                                   "QSlider::sub-page:horizontal { background: %1; border-radius: 1px; }"
                                   "QSlider::handle:horizontal { background: %1; width: 10px; height: 10px; margin: -4px 0; border-radius: 5px; }")
                        .arg(a)
                  : QStringLiteral("QSlider::groove:horizontal { height: 4px; background: rgba(255,255,255,40); border-radius: 2px; }"
                                   "QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }"
                                   "QSlider::handle:horizontal { background: %1; width: 14px; height: 14px; margin: -5px 0; border-radius: 7px; }")
                        .arg(a));
    updateProgress();
    updateVolume();
    layoutChildren();
    orderForTab();
}

void DesktopPlayerPanel::orderForTab() {
    // The cover's menu and the artist links are made again with each song,
    // after the controls: Tab takes them in the panel's reading order, from
    // the buttons at the top down to the volume.
    QList<QWidget*> chain{m_openLyrics, m_mini, m_heart};
    if (m_coverMenu && m_coverMenu->menuButton()) chain << m_coverMenu->menuButton();
    for (QAbstractButton* b : std::as_const(m_artistLinks)) chain << b;
    chain << m_shuffle << m_prev << m_play << m_next << m_repeat << m_volume;
    // Each call links two neighbours, so the pairs must go from first to last for the whole chain
    // to hold.
    for (qsizetype i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void DesktopPlayerPanel::rebuildArtists() {
    // The labels and buttons belong to m_artists, not to its layout, so deleting the layout alone
    // would leave them behind. m_artistLinks is cleared next because its pointers no longer lead
    // anywhere.
    qDeleteAll(m_artists->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    m_artistLinks.clear();
    // A widget that already has a layout does not accept another, so the old one must go before
    // the new row is made.
    delete m_artists->layout();
    auto* row = new QHBoxLayout(m_artists);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch();
    const QFont font = AppFonts::font(m_compact ? 14 : 16, 600);
    auto addText = [&](const QString& text, bool link, const QString& artist) {
        if (link) {
            auto* b = new QPushButton(text, m_artists);
            QFont f = font;
            f.setUnderline(true);
            b->setFont(f);
            b->setFlat(true);
            b->setCursor(Qt::PointingHandCursor);
            b->setStyleSheet(QStringLiteral("QPushButton { color: rgba(255,255,255,210); border: none; padding: 0; background: transparent; }"
                                            "QPushButton:hover { color: white; }"));
            QPointer<DesktopHomeExperience> h(m_home);
            connect(b, &QPushButton::clicked, this, [h, artist] {
                if (h && !artist.isEmpty() && h->config().onOpenArtist) h->config().onOpenArtist(artist);
            });
            row->addWidget(b);
            m_artistLinks.append(b);
        } else {
            auto* l = new QLabel(text, m_artists);
            l->setTextFormat(Qt::PlainText);
            l->setFont(font);
            l->setStyleSheet(QStringLiteral("color: rgba(255,255,255,170);"));
            row->addWidget(l);
        }
    };
    const Song& s = *m_shown;
    // A filled list wins over the single artist field: two names give a link, a plain comma and a
    // second link. With neither, the album or a fixed text is shown as a plain label, as there is
    // no artist to open.
    if (s.artist_es && !s.artist_es->isEmpty()) {
        const QStringList names = *s.artist_es;
        for (int i = 0; i < names.size(); ++i) {
            const QString name = names[i].trimmed();
            addText(name, true, name);
            if (i + 1 < names.size()) addText(QStringLiteral(", "), false, {});
        }
    } else if (!s.artist.value_or(QString()).trimmed().isEmpty()) {
        const QString name = s.artist->trimmed();
        addText(name, true, name);
    } else {
        addText(s.album && !s.album->isEmpty() ? *s.album : QStringLiteral("Vexa Rodiz"), false, {});
    }
    row->addStretch();
}

void DesktopPlayerPanel::updateProgress() {
    if (!m_shown || !m_home) return;
    auto& pc = PlaybackController::instance();
    DesktopWaveformProgress::Fields f;
    f.songKey = m_shown->id;
    f.position = pc.positionNotifier.value();
    f.duration = pc.durationNotifier.value();
    f.activeColor = m_home->accent();
    f.onSeek = [](qint64 ms) { detach(PlaybackController::instance().seek(ms)); };
    f.compact = m_compact;
    m_progress->setFields(std::move(f));
    const QString pos = formatPlaybackDurationMs(pc.positionNotifier.value());
    const QString dur = formatPlaybackDurationMs(pc.durationNotifier.value());
    // The position can change many times within one displayed second, so the label is touched only
    // when its formatted text differs.
    if (m_pos->text() != pos) m_pos->setText(pos);
    if (m_dur->text() != dur) m_dur->setText(dur);
}

void DesktopPlayerPanel::updateVolume() {
    const double v = std::clamp(PlaybackController::instance().volume(), 0.0, 1.0);
    // setValue() emits valueChanged before it returns, so raising the flag just around that call
    // is enough to keep the slider's handler quiet.
    m_volume->setProperty("settingFromState", true);
    // Rounds to the nearest step: 0.4567 becomes 457, where a plain cast would give 456.
    m_volume->setValue(int(std::lround(v * 1000)));
    m_volume->setProperty("settingFromState", false);
}

void DesktopPlayerPanel::resizeEvent(QResizeEvent*) { layoutChildren(); }

// Measures first and places afterwards: the top row, then the heights of the parts below the
// cover, then what is left for the cover, and at last the parts from top to bottom. A change to
// one of the placed heights must also be made in fixedBelow(), or the sums no longer agree.
void DesktopPlayerPanel::layoutChildren() {
    const QRect in = inner();
    m_empty->setGeometry(in);
    m_body->setGeometry(in);
    if (!m_shown) return;
    const int W = in.width();
    const int H = in.height();
    // Top row at the right.
    int x = W;
    for (QWidget* w : {static_cast<QWidget*>(m_heart), static_cast<QWidget*>(m_mini), static_cast<QWidget*>(m_openLyrics)}) {
        // isHidden() reports a part's own state. isVisible() would also be false while the panel
        // itself is not on screen, and the row would then be laid out empty.
        if (w->isHidden()) continue;
        x -= w->width();
        w->move(x, 0);
        x -= 8;
    }
    const QSize rs = m_radio->sizeHint();
    // Takes the place left of the last visible button, centred in a row 44 high, and stops at the
    // left edge when space runs out.
    m_radio->setGeometry(std::max(0, x - rs.width()), (44 - rs.height()) / 2, rs.width(), rs.height());
    // Fixed parts below the cover, from the bottom up.
    const int controls = m_compact ? 62 : 82;
    int waveH = m_compact ? 44 : 60;
    bool badgeShown = true;
    bool namesShown = true;
    // Reads its flags and waveH by reference, so each call gives the sum for the current choices.
    // With everything shown it is 296 in the large layout and 260 in the compact one.
    const auto fixedBelow = [&] {
        return (namesShown ? 26 /*artists*/ + 8 : 0) + (badgeShown ? 30 /*badge*/ + 12 : 0) + waveH + 22 /*times*/ + 14 +
               controls + 14 + 28 /*volume*/;
    };
    const int titleLines = m_compact ? 2 : 3;
    const QFontMetrics fm(m_title->font());
    // At least one line and at most titleLines, even when the wrapped text would need more.
    int titleH = std::min(fm.height() * titleLines, std::max(fm.height(), m_title->heightForWidth(W)));
    const int top = 52;
    // With H = 700 and a title 36 high, 700 - 52 - 14 - 36 - 8 - 296 leaves 294, so a cover asked
    // for at 320 is drawn at 294.
    const int room = H - top - 14 - titleH - 8 - fixedBelow();
    // A short panel gets a smaller cover rather than overlapping parts; a
    // taller one gives it back its full size. One too short for the
    // smallest cover (a phone lying on its side) leaves the cover out, then
    // the quality chip, a title line, some of the waveform's height and at
    // last the title and artists, so the transport and the volume stay
    // inside the window.
    const bool coverShown = room >= 96;
    if (!coverShown) {
        const auto fits = [&] { return top + (namesShown ? titleH + 8 : 0) + fixedBelow() <= H; };
        if (!fits()) badgeShown = false;
        if (!fits()) titleH = fm.height();
        if (!fits()) waveH = m_compact ? 28 : 36;
        if (!fits()) namesShown = false;
    }
    // Visibility is set on each pass, in both directions, so parts dropped in a short panel return
    // when it grows.
    m_coverMenu->setVisible(coverShown);
    m_badge->setVisible(badgeShown);
    m_title->setVisible(namesShown);
    m_artists->setVisible(namesShown);
    // std::clamp needs an upper bound no lower than the lower one; the inner max ensures that for
    // a cover side under 96.
    const int side = coverShown ? std::clamp(room, 96, std::max(96, m_cover->side())) : 0;
    if (coverShown) m_cover->fit(side);
    const int used = (coverShown ? side + 14 : 0) + (namesShown ? titleH + 8 : 0) + fixedBelow();
    // Spare height is split above and below the block: with H = 760, a 320 cover and a 36 title,
    // 674 of the 708 under the top row are used, so y starts 17 lower, at 69.
    int y = top + std::max(0, (H - top - used) / 2);
    if (coverShown) {
        m_coverMenu->setGeometry((W - side) / 2, y, side, side);
        y += side + 14;
    }
    if (namesShown) {
        m_title->setGeometry(0, y, W, titleH);
        y += titleH + 8;
        m_artists->setGeometry(0, y, W, 26);
        y += 26 + 8;
    }
    if (badgeShown) {
        const QSize bs = m_badge->sizeHint();
        m_badge->setGeometry((W - std::min(W, bs.width())) / 2, y, std::min(W, bs.width()), std::max(24, bs.height()));
        // Moves on by the height reserved in fixedBelow(), whatever the badge's own size hint
        // says.
        y += 30 + 12;
    }
    m_progress->setGeometry(0, y, W, waveH);
    y += waveH + 2;
    m_pos->setGeometry(0, y, W / 2, 20);
    m_dur->setGeometry(W / 2, y, W - W / 2, 20);
    y += 22 + 14;
    // The extra 12 is room for the glow, 6 on each side of the disc. The button is thus taller
    // than its row, and the centring below moves it 6 above the row's top.
    m_play->setFixedSize(controls + 12, controls + 12);
    const QList<QWidget*> row{m_shuffle, m_prev, m_play, m_next, m_repeat};
    int total = 0;
    for (QWidget* w : row) total += w->width();
    // Five buttons leave four gaps and two ends, hence six shares. With W = 400 and buttons
    // totalling 270, the gap is 130 / 6 = 21 and the row starts at (130 - 84) / 2 = 23.
    const int gap = std::max(4, (W - total) / 6);
    int cx = (W - total - gap * 4) / 2;
    for (QWidget* w : row) {
        w->move(cx, y + (controls - w->height()) / 2);
        cx += w->width() + gap;
    }
    y += controls + 14;
    const int iconSize = m_compact ? 20 : 24;
    m_volumeIcon->setGeometry(0, y + (28 - iconSize) / 2, iconSize, iconSize);
    m_volume->setGeometry(iconSize + 12, y, std::max(0, W - iconSize - 12), 28);
}

QCoro::Task<void> DesktopPlayerPanel::onPlayPressed() {
    QPointer<DesktopPlayerPanel> self(this);
    // Copied before any wait, because build() may put another song in m_shown while the coroutine
    // is suspended.
    const SongPtr shown = m_shown;
    if (!shown || !m_home) co_return;
    auto& pc = PlaybackController::instance();
    const SongPtr current = pc.currentSongNotifier.value();
    if (current && current->id == shown->id) {
        co_await pc.togglePlayPause();
        co_return;
    }
    // A shown song that is not the current one plays itself, within the
    // queue when it is there, else alone.
    const SongList queue = pc.queueNotifier.value();
    auto task = m_home->_playSong(shown, queue.isEmpty() ? SongList{shown} : queue);
    co_await std::move(task);
}

// The result says whether the song is a favourite afterwards, not whether the request worked: a
// refused removal returns true, a refused addition false.
QCoro::Task<bool> DesktopPlayerPanel::_toggleFavorite(SongPtr song) {
    QPointer<DesktopPlayerPanel> self(this);
    if (!song || !m_home) co_return false;
    const QString userId = m_home->config().userId;
    const SongList seen = FavoritesNotifier::notifier().value();
    bool wasFavourite = false;
    for (const SongPtr& f : seen)
        if (f && f->id == song->id) wasFavourite = true;
    // Add or remove as the heart showed it, not from another copy of the state.
    bool agreed = false;
    if (wasFavourite) {
        auto t = FavoritesService::removeFromFavorites(userId, song, seen);
        agreed = co_await std::move(t);
    } else {
        auto t = FavoritesService::addToFavorites(userId, song, seen);
        agreed = co_await std::move(t);
    }
    const bool now = agreed ? !wasFavourite : wasFavourite;
    // After the wait the panel may be gone; the answer is still returned, but the shared list is
    // left alone.
    if (!self) co_return now;
    // Read again after the wait, since other changes may have come in meanwhile; writing back the
    // earlier list would undo them. The check by id also prevents a second entry if the song has
    // been added in the meantime.
    SongList copy = FavoritesNotifier::notifier().value();
    bool present = false;
    for (const SongPtr& f : copy)
        if (f && f->id == song->id) present = true;
    if (now && !present) copy.append(song);
    if (!now) copy.erase(std::remove_if(copy.begin(), copy.end(), [&](const SongPtr& f) { return f && f->id == song->id; }),
                         copy.end());
    FavoritesNotifier::notifier().setValue(copy);
    if (!agreed) showSnackBar(self, QStringLiteral("No se pudo actualizar tus favoritos. Inténtalo otra vez."));
    self->refresh();
    co_return now;
}
