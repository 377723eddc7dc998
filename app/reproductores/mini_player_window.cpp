#include "reproductores/mini_player_window.h"
#include "widgets/plain_text.h"
#include "widgets/volume_slider.h"
#include "core/desktop_window_manager.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "platform/notifier.h"
#include "platform/preferences_store.h"
#include "reproductores/playback_controller.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/glass_backdrop.h"
#include "widgets/lyrics_panel_state.h"
#include "widgets/now_playing_controls.h"
#include "widgets/queue_list_model.h"
#include "widgets/synced_lyrics_view.h"

#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QToolButton>

namespace {
QToolButton* miniButton(QWidget* parent, const QString& name, const QString& tip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; background: transparent; }"
                                    "QToolButton:hover { background: rgba(255,255,255,28); }"
                                    "QToolButton:pressed { background: rgba(255,255,255,48); }"));
    return b;
}
}  // namespace

MiniPlayerWindow::MiniPlayerWindow(std::function<void(SongPtr)> onToggleFavorite, QWidget* parent)
    : QWidget(parent), m_onToggleFavorite(std::move(onToggleFavorite)) {
    setObjectName(QStringLiteral("miniPlayerWindow"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_cover = new SongArtwork(nullptr, 40, 40, 8, this);
    m_title = plain_text::label(new QLabel(this));
    m_title->setFont(AppFonts::font(13, 800));
    m_title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_artist = plain_text::label(new QLabel(this));
    m_artist->setFont(AppFonts::font(11, 500));
    m_artist->setStyleSheet(QStringLiteral("color: rgba(255,255,255,170); background: transparent;"));
    struct Def {
        const char* name;
        const char* tip;
    };
    for (const Def& d : {Def{"previous", "Anterior"}, Def{"playPause", "Reproducir o pausar"}, Def{"next", "Siguiente"},
                         Def{"favorite", "Me gusta"}, Def{"volume", "Volumen"}, Def{"queue", "Cola"}, Def{"lyrics", "Letra"},
                         Def{"style", "Cambiar estilo"}, Def{"expand", "Volver a la ventana normal"}, Def{"close", "Cerrar"}})
        m_buttons.insert(QString::fromLatin1(d.name), miniButton(this, QString::fromLatin1(d.name), QString::fromUtf8(d.tip)));
    PlaybackController& c = PlaybackController::instance();
    connect(button("previous"), &QToolButton::clicked, this, [] { detach(PlaybackController::instance().previous()); });
    connect(button("playPause"), &QToolButton::clicked, this, [] { detach(PlaybackController::instance().togglePlayPause()); });
    connect(button("next"), &QToolButton::clicked, this, [] { detach(PlaybackController::instance().next()); });
    connect(button("favorite"), &QToolButton::clicked, this, [this] {
        if (m_onToggleFavorite) m_onToggleFavorite(PlaybackController::instance().currentSongNotifier.value());
    });
    connect(button("volume"), &QToolButton::clicked, this, [this] {
        m_showVolumeSlider = !m_showVolumeSlider;
        rebuild();
    });
    connect(button("queue"), &QToolButton::clicked, this, [this] { detach(_togglePanel(0)); });
    connect(button("lyrics"), &QToolButton::clicked, this, [this] { detach(_togglePanel(1)); });
    connect(button("style"), &QToolButton::clicked, this, [this] { detach(_switchSkin()); });
    connect(button("expand"), &QToolButton::clicked, this, [this] { detach(_restoreWindow()); });
    connect(button("close"), &QToolButton::clicked, this, [this] { detach(_closeApplication()); });
    m_slider = new VolumeSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("miniVolume"));
    m_slider->setRange(0, 100);
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        if (m_slider->isSliderDown()) _applyVolume(v / 100.0);
    });
    connect(m_slider, &QSlider::sliderReleased, this, [this] { _applyVolume(m_slider->value() / 100.0); });

    // The panel: "Cola" and "Letra" tabs with a fold button.
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("miniPanel"));
    m_tabQueue = miniButton(m_panel, QStringLiteral("tabQueue"), QStringLiteral("Cola"));
    m_tabLyrics = miniButton(m_panel, QStringLiteral("tabLyrics"), QStringLiteral("Letra"));
    for (QToolButton* t : {m_tabQueue, m_tabLyrics}) {
        t->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        t->setText(t->toolTip());
        t->setFont(AppFonts::font(11, 700));
        t->setCheckable(true);
    }
    m_fold = miniButton(m_panel, QStringLiteral("fold"), QStringLiteral("Plegar"));
    m_fold->setIcon(AppIcons::icon(QStringLiteral("chevron-down"), Qt::white, 18));
    connect(m_tabQueue, &QToolButton::clicked, this, [this] {
        m_panelTab = 0;
        rebuild();
    });
    connect(m_tabLyrics, &QToolButton::clicked, this, [this] {
        m_panelTab = 1;
        rebuild();
    });
    connect(m_fold, &QToolButton::clicked, this, [this] { detach(_closePanel()); });
    m_queueModel = new QueueListModel(this);
    m_queue = new QListView(m_panel);
    m_queue->setObjectName(QStringLiteral("miniQueue"));
    m_queue->setModel(m_queueModel);
    m_queue->setItemDelegate(new QueueRowDelegate(m_queue, QueueRowDelegate::Look::Compact, UiLook::accent(this)));
    m_queue->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_queue->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_queue->setSelectionMode(QAbstractItemView::NoSelection);
    m_queue->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    connect(m_queue, &QListView::clicked, this, [this](const QModelIndex& i) {
        const SongPtr s = m_queueModel->songAt(i);
        if (s) detach(PlaybackController::instance().playSong(s, i.row(), m_queueModel->songs()));
    });
    // The one lyrics reader and state: every stored form, refetched when the
    // song changes.
    m_lyrics = new LyricsPanelState(LyricsPanelHooks::defaults(), this);
    m_lyricsView = new SyncedLyricsView(m_lyrics, m_panel);
    // The small panel takes the line sizes of a narrow phone screen.
    m_lyricsView->setScreenSize(QSize(340, 700));
    m_panel->hide();

    for (NotifierBase* n : std::initializer_list<NotifierBase*>{&c.currentSongNotifier, &c.isPlayingNotifier, &c.queueNotifier})
        connect(n, &NotifierBase::changed, this, &MiniPlayerWindow::rebuild);
    connect(&c.currentSongNotifier, &NotifierBase::changed, this, [this] {
        if (m_panelOpen && m_panelTab == 1) m_lyrics->followCurrentSong();
    });
    connect(&c.positionNotifier, &NotifierBase::changed, this, [this] {
        if (m_panelOpen && m_panelTab == 1) m_lyricsView->refreshPosition();
    });
    // Start of the mode: window, volume, stored style (the window steps once
    // the route has placed this player in the window).
    m_volume = c.volume();
    connect(&c.volumeNotifier, &NotifierBase::changed, this, [this] {
        const double v = PlaybackController::instance().volume();
        if (std::abs(v - m_volume) > 0.001) {
            m_volume = v;
            rebuild();
        }
    });
    m_volumeSave.setSingleShot(true);
    m_volumeSave.setInterval(kVolumeSaveMs);
    connect(&m_volumeSave, &QTimer::timeout, this, &MiniPlayerWindow::_saveVolume);
    QTimer::singleShot(0, this, [this] {
        detach(_initWindow());
        detach(_loadSkin());
    });
    rebuild();
}

MiniPlayerWindow::~MiniPlayerWindow() {
    // A volume chosen just before leaving the mode is still kept.
    if (m_volumeSave.isActive()) {
        m_volumeSave.stop();
        _saveVolume();
    }
}

QToolButton* MiniPlayerWindow::button(const QString& name) const { return m_buttons.value(name); }

std::shared_ptr<DesktopWindowManager> MiniPlayerWindow::windows() const {
    return ServiceRegistry::of(this).get<DesktopWindowManager>();
}

QCoro::Task<void> MiniPlayerWindow::open(QPointer<QWidget> context, std::function<void(SongPtr)> onToggleFavorite) {
    PreferencesStore::instance().setBool(QString::fromLatin1(kActiveKey), true);
    if (!context) co_return;
    AppNavigator* nav = AppNavigator::of(context);
    if (!nav) nav = rootNavigatorKey();
    if (!nav) co_return;
    RouteOptions options;
    options.name = QStringLiteral("/mini-player");
    options.popOnBack = false;
    co_await nav->pushForResult(new MiniPlayerWindow(std::move(onToggleFavorite)), RouteKind::Page, options);
}

QCoro::Task<void> MiniPlayerWindow::_applySkinWindowShape(MiniSkin skin) {
    auto w = windows();
    if (!w) co_return;
    const QSize size = baseSize(skin);
    if (w->isMaximized()) w->unmaximize();
    w->setResizable(true);
    w->setMinimumSize(QSize(220, 48));
    w->setMaximumSize(QSize(10000, 10000));
    w->setAlwaysOnTop(true);
    w->setSize(size, false);
    w->setMinimumSize(size);
    w->setResizable(false);
    w->align(skin == MiniSkin::taskbar ? WindowAlignment::BottomCenter : WindowAlignment::BottomRight);
    co_return;
}

QCoro::Task<void> MiniPlayerWindow::_initWindow() {
    QPointer<MiniPlayerWindow> self(this);
    if (auto w = windows()) {
        w->setFrameless();
        w->setAlwaysOnTop(true);
        w->setResizable(false);
        co_await _applySkinWindowShape(m_skin);
        if (!self) co_return;
        w->show();
    }
}

QCoro::Task<void> MiniPlayerWindow::_loadSkin() {
    const MiniSkin skin = player_skins::parseMiniSkin(PreferencesStore::instance().getString(QString::fromLatin1(kSkinKey)));
    m_skin = skin;
    rebuild();
    co_await _applySkinWindowShape(skin);
}

QCoro::Task<void> MiniPlayerWindow::_switchSkin() {
    const MiniSkin next = player_skins::nextMiniSkin(m_skin);
    m_skin = next;
    PreferencesStore::instance().setString(QString::fromLatin1(kSkinKey), player_skins::memberName(next));
    rebuild();
    co_await _applySkinWindowShape(next);
}

QCoro::Task<void> MiniPlayerWindow::_restoreWindow() {
    QPointer<MiniPlayerWindow> self(this);
    PreferencesStore::instance().setBool(QString::fromLatin1(kActiveKey), false);
    if (auto w = windows()) {
        w->setAlwaysOnTop(false);
        w->setResizable(true);
        w->setMinimumSize(QSize(720, 520));
        w->setMaximumSize(QSize(10000, 10000));
        if (w->isMaximized()) w->unmaximize();
        w->setSize(QSize(1100, 750), false);
        w->align(WindowAlignment::Center);
    }
    if (!self) co_return;
    if (AppNavigator* nav = AppNavigator::of(this); nav && nav->routeOf(this)) nav->removeRoute(nav->routeOf(this));
}

QCoro::Task<void> MiniPlayerWindow::_closeApplication() {
    if (auto w = windows()) w->close();
    co_return;
}

QCoro::Task<void> MiniPlayerWindow::_togglePanel(int tab) {
    if (m_panelOpen && m_panelTab == tab) {
        co_await _closePanel();
        co_return;
    }
    m_panelTab = tab;
    const bool wasClosed = !m_panelOpen;
    m_panelOpen = true;
    if (tab == 1) m_lyrics->followCurrentSong();
    rebuild();
    if (wasClosed)
        if (auto w = windows()) {
            const QSize base = baseSize(m_skin);
            w->setSize(QSize(base.width(), base.height() + kPanelHeight), true);
            w->align(m_skin == MiniSkin::taskbar ? WindowAlignment::BottomCenter : WindowAlignment::BottomRight);
        }
}

QCoro::Task<void> MiniPlayerWindow::_closePanel() {
    if (!m_panelOpen) co_return;
    m_panelOpen = false;
    rebuild();
    if (auto w = windows()) {
        w->setSize(baseSize(m_skin), false);
        w->align(m_skin == MiniSkin::taskbar ? WindowAlignment::BottomCenter : WindowAlignment::BottomRight);
    }
}

void MiniPlayerWindow::_applyVolume(double value) {
    m_volume = std::clamp(value, 0.0, 1.0);
    rebuild();
    detach(PlaybackController::instance().setVolume(m_volume));
    m_volumePending = true;
    m_volumeSave.start();
}

void MiniPlayerWindow::_saveVolume() {
    if (!m_volumePending) return;
    m_volumePending = false;
    PreferencesStore::instance().setDouble(QString::fromLatin1(kVolumeKey), m_volume);
}

void MiniPlayerWindow::rebuild() {
    PlaybackController& c = PlaybackController::instance();
    const SongPtr song = c.currentSongNotifier.value();
    const QColor accent = UiLook::accent(this);
    static_cast<SongArtwork*>(m_cover)->setSong(song);
    m_title->setText(song ? song->title : QStringLiteral("Ninguna canción"));
    m_artist->setText(song ? songArtistsText(*song) : QString());
    const QColor soft(255, 255, 255, 200);
    auto icon = [](QToolButton* b, const QString& name, const QColor& colour, int size) {
        b->setIcon(AppIcons::icon(name, colour, size));
        b->setIconSize(QSize(size, size));
    };
    icon(button("previous"), QStringLiteral("skip-previous"), Qt::white, 22);
    icon(button("playPause"), c.isPlayingNotifier.value() ? QStringLiteral("pause") : QStringLiteral("play"), Qt::white, 26);
    icon(button("next"), QStringLiteral("skip-next"), Qt::white, 22);
    icon(button("favorite"), QStringLiteral("heart-outline"), soft, 18);
    icon(button("volume"), m_volume > 0.01 ? QStringLiteral("volume-high") : QStringLiteral("volume-off"),
         m_showVolumeSlider ? accent : soft, 18);
    icon(button("queue"), QStringLiteral("playlist-play"), m_panelOpen && m_panelTab == 0 ? accent : soft, 18);
    icon(button("lyrics"), QStringLiteral("text-box-outline"), m_panelOpen && m_panelTab == 1 ? accent : soft, 18);
    icon(button("style"), m_skin == MiniSkin::taskbar ? QStringLiteral("blur") : QStringLiteral("view-dashboard"), soft, 18);
    icon(button("expand"), QStringLiteral("arrow-expand-all"), soft, 16);
    icon(button("close"), QStringLiteral("close"), soft, 18);
    // The taskbar strip has no panel buttons.
    button("queue")->setVisible(m_skin != MiniSkin::taskbar);
    button("lyrics")->setVisible(m_skin != MiniSkin::taskbar);
    m_slider->setVisible(m_showVolumeSlider);
    {
        const QSignalBlocker block(m_slider);
        m_slider->setValue(qRound(m_volume * 100));
    }
    m_tabQueue->setIcon(AppIcons::icon(QStringLiteral("playlist-play"), m_panelTab == 0 ? accent : soft, 16));
    m_tabLyrics->setIcon(AppIcons::icon(QStringLiteral("text-box-outline"), m_panelTab == 1 ? accent : soft, 16));
    m_tabQueue->setChecked(m_panelTab == 0);
    m_tabLyrics->setChecked(m_panelTab == 1);
    m_panel->setVisible(m_panelOpen);
    m_queue->setVisible(m_panelTab == 0);
    m_lyricsView->setVisible(m_panelTab == 1);
    m_queueModel->setSongs(c.queueNotifier.value());
    m_queueModel->setCurrentSongId(song ? song->id : QString());
    layoutParts();
    update();
    Q_EMIT rebuilt();
}

void MiniPlayerWindow::resizeEvent(QResizeEvent*) { layoutParts(); }

void MiniPlayerWindow::layoutParts() {
    const QSize base = baseSize(m_skin);
    const int w = width();
    auto place = [](QToolButton* b, int x, int y, int s) { b->setGeometry(x, y, s, s); };
    if (m_skin == MiniSkin::taskbar) {
        // One strip: cover, texts, transport, then the window buttons.
        m_cover->setGeometry(8, 8, 40, 40);
        int x = w - 8;
        for (const char* name : {"close", "expand", "style", "volume", "favorite"}) {
            x -= 30;
            place(button(QString::fromLatin1(name)), x, 13, 30);
        }
        x -= 8;
        for (const char* name : {"next", "playPause", "previous"}) {
            x -= 36;
            place(button(QString::fromLatin1(name)), x, 10, 36);
        }
        const int textW = std::max(0, x - 8 - 56);
        m_title->setGeometry(56, 9, textW, 20);
        m_artist->setGeometry(56, 28, textW, 18);
        m_slider->setGeometry(x, 0, 150, 12);
    } else {
        m_cover->setGeometry(12, 12, 40, 40);
        int x = w - 8;
        for (const char* name : {"close", "expand", "style"}) {
            x -= 28;
            place(button(QString::fromLatin1(name)), x, 8, 28);
        }
        m_title->setGeometry(60, 12, std::max(0, x - 64), 20);
        m_artist->setGeometry(60, 32, std::max(0, x - 64), 18);
        const int y = 66;
        int bx = 12;
        for (const char* name : {"previous", "playPause", "next"}) {
            place(button(QString::fromLatin1(name)), bx, y, 40);
            bx += 44;
        }
        int rx = w - 10;
        for (const char* name : {"lyrics", "queue", "volume", "favorite"}) {
            rx -= 32;
            place(button(QString::fromLatin1(name)), rx, y + 4, 32);
        }
        m_slider->setGeometry(bx + 6, y + 10, std::max(40, rx - bx - 12), 20);
    }
    m_slider->raise();
    m_panel->setGeometry(0, base.height(), w, kPanelHeight);
    m_tabQueue->setGeometry(8, 2, 80, 26);
    m_tabLyrics->setGeometry(92, 2, 80, 26);
    m_fold->setGeometry(w - 36, 2, 28, 26);
    m_queue->setGeometry(4, 30, w - 8, kPanelHeight - 34);
    m_lyricsView->setGeometry(4, 30, w - 8, kPanelHeight - 34);
}

void MiniPlayerWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = UiLook::accent(this);
    p.fillRect(rect(), QColor(0xFF07090E));
    const QSize base = baseSize(m_skin);
    const QRectF top(0, 0, width(), base.height());
    if (m_skin == MiniSkin::taskbar) {
        QLinearGradient g(top.topLeft(), top.topRight());
        g.setColorAt(0, QColor(0xFF10131C));
        g.setColorAt(1, QColor(accent.red() / 6, accent.green() / 6, accent.blue() / 6));
        p.fillRect(top, g);
        p.fillRect(QRectF(0, 0, width(), 1), QColor(255, 255, 255, 40));
    } else {
        QLinearGradient g(top.topLeft(), top.bottomRight());
        g.setColorAt(0, QColor(accent.red(), accent.green(), accent.blue(), 60));
        g.setColorAt(1, QColor(0xFF0B0E15));
        p.fillRect(top, g);
        QPainterPath card;
        card.addRoundedRect(top.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.fillPath(card, QColor(255, 255, 255, 12));
        p.setPen(QPen(QColor(255, 255, 255, 40), 1));
        p.drawPath(card);
    }
    if (m_panelOpen) {
        const QRectF panel(0, base.height(), width(), kPanelHeight);
        p.fillRect(panel, QColor(0xFF0A0C12));
        p.fillRect(QRectF(0, base.height(), width(), 1), QColor(255, 255, 255, 30));
    }
}

void MiniPlayerWindow::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    m_pressAt = event->position().toPoint();
}

void MiniPlayerWindow::mouseMoveEvent(QMouseEvent* event) {
    // A drag anywhere on the player moves the frameless window.
    if (!m_pressed || (event->position().toPoint() - m_pressAt).manhattanLength() < 4) return;
    m_pressed = false;
    if (auto w = windows()) w->startDragging();
}
