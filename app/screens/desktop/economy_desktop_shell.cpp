/*
 * Builds a compact desktop player: an icon rail, a song list that shows favourites or search
 * results, a now playing panel, and a panel with lyrics or queue. The widgets are made once in the
 * constructor; afterwards playback, colour, settings and network notifiers call rebuild methods
 * that copy the present state into them. Favourites, search and lyrics load in coroutines that
 * store their result in members and then call the matching rebuild. After each wait they check
 * that the shell still exists. Loading begins in start(), one event loop turn after construction.
 */
#include "screens/desktop/economy_desktop_shell.h"
#include "utils/count_text.h"
#include "screens/settings_screen.h"
#include "widgets/volume_slider.h"
#include "widgets/lyrics_panel_state.h"
#include "core/desktop_window_manager.h"
#include "core/window_shortcuts.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "platform/preferences_store.h"
#include "reproductores/playback_controller.h"
#include "screens/tessu_music_app.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_services.h"
#include "services/favorites_service.h"
#include "services/network_health_service.h"
#include "services/window_layout_mode_controller.h"
#include "theme/app_color_notifier.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/audio_quality_badge.h"
#include "widgets/cached_image.h"
#include "widgets/snack_bar_host.h"
#include "widgets/song_context_menu.h"
#include "widgets/list_keys.h"
#include "widgets/song_list_model.h"

#include <QAbstractButton>
#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
const QColor kSurface(0xFF090A0D);
const QColor kRail(0xFF111217);
const QColor kOrange(0xFFFFA040);

// Takes a whole percentage, so white(60) has an alpha of 153 and white(8) one of 20.
QColor white(int percent) { return QColor(255, 255, 255, qRound(255 * percent / 100.0)); }

// Style sheets get the alpha here as 0 to 255, the way QColor stores it: white(60) becomes
// rgba(255,255,255,153).
QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QLabel* plainLabel(const QString& text, int size, int weight, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Song titles, artists and lyrics come from data, and a label left on automatic format would
    // render text that looks like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppFonts::font(size, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(colour)));
    return label;
}

void setLabelColour(QLabel* label, const QColor& colour) {
    // Setting a style sheet replaces the former one whole, so the transparent background has to be
    // repeated here along with the colour.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(colour)));
}

QToolButton* iconButton(const QString& icon, const QString& tooltip, int size, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setToolTip(tooltip);
    // The tooltip doubles as the object name, so changing the wording also changes the name by
    // which the button can be found.
    b->setObjectName(tooltip);
    b->setIcon(AppIcons::icon(icon, white(80), size));
    b->setIconSize({size, size});
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 4px; }"
                                    "QToolButton:hover { background: rgba(255,255,255,16); border-radius: 8px; }"));
    return b;
}

bool plainNumericId(const QString& id) {
    // At most 18 digits, so that a match fits a signed 64-bit number, whose largest value has 19.
    // Outer spaces are ignored: " 42 " passes, while "a42", "-1" and an empty id do not.
    static const QRegularExpression kDigits(QStringLiteral("^[0-9]{1,18}$"));
    return kDigits.match(id.trimmed()).hasMatch();
}

// A rail entry: 60 x 54, the selected one marked with the accent.
class RailButton : public QAbstractButton {
public:
    RailButton(const QString& icon, const QString& tooltip, QWidget* parent) : QAbstractButton(parent), m_icon(icon) {
        setToolTip(tooltip);
        // railButton() finds a rail entry by this name, so the tooltips in the rail must differ
        // from one another.
        setObjectName(tooltip);
        setFixedSize(60, 54);
        setCursor(Qt::PointingHandCursor);
    }
    void setAccent(const QColor& c) {
        m_accent = c;
        update();
    }
    void setSelected(bool s) {
        m_selected = s;
        update();
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_selected) {
            // A copy of the accent is thinned to a tenth for the background, while the 3 pixel bar
            // on the left keeps the full colour.
            QColor bg = m_accent;
            bg.setAlphaF(0.10f);
            p.fillRect(rect(), bg);
            p.fillRect(QRect(0, 0, 3, height()), m_accent);
        } else if (underMouse()) {
            p.fillRect(rect(), white(4));
        }
        const QColor colour = m_selected ? m_accent : white(60);
        p.drawPixmap((width() - 23) / 2, (height() - 23) / 2, AppIcons::pixmap(m_icon, colour, 23, devicePixelRatioF()));
    }

private:
    QString m_icon;
    QColor m_accent = AppColorNotifier::defaultColor();
    bool m_selected = false;
};

// A details tab: icon, gap, label, bottom border when selected.
class DetailTab : public QAbstractButton {
public:
    DetailTab(const QString& icon, const QString& label, QWidget* parent) : QAbstractButton(parent), m_icon(icon) {
        setText(label);
        setObjectName(label);
        setFixedHeight(54);
        setCursor(Qt::PointingHandCursor);
    }
    void setState(bool selected, const QColor& accent) {
        m_selected = selected;
        m_accent = accent;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QFont f = AppFonts::font(13, 700);
        const int textW = QFontMetrics(f).horizontalAdvance(text());
        // Icon, gap and text are centred as one block. A text 36 wide makes a total of 60; in a
        // tab 200 wide the icon starts at 70 and the text at 94, which is the 17 + 7 behind the 24
        // used below.
        const int total = 17 + 7 + textW;
        const int x = (width() - total) / 2;
        p.drawPixmap(x, (height() - 17) / 2,
                     AppIcons::pixmap(m_icon, m_selected ? m_accent : white(54), 17, devicePixelRatioF()));
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(x + 24, 0, textW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (m_selected) p.fillRect(QRect(0, height() - 2, width(), 2), m_accent);
    }

private:
    QString m_icon;
    bool m_selected = false;
    QColor m_accent;
};

class VerticalDivider : public QWidget {
public:
    explicit VerticalDivider(QWidget* parent) : QWidget(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), white(8)); }
};

class HorizontalDivider : public QWidget {
public:
    HorizontalDivider(int height, QWidget* parent) : QWidget(parent) { setFixedHeight(height); }

protected:
    void paintEvent(QPaintEvent*) override {
        // The widget height includes the space around the line, which is drawn one pixel thick in
        // the middle. A height of 28 puts it at 14, and a height of 1 leaves just the line.
        QPainter(this).fillRect(QRect(0, height() / 2, width(), 1), white(8));
    }
};

}  // namespace

std::function<QWidget*(const QString&, std::shared_ptr<VexaService>)> EconomyDesktopShell::settingsPageBuilder =
    [](const QString& userId, std::shared_ptr<VexaService> service) -> QWidget* {
    // The settings entry of the rail calls through this variable, so assigning another function
    // changes the page it pushes. The page shares the shell's service object.
    return new SettingsScreen(userId, std::move(service), nullptr, true);
};

// ---- seek bar ------------------------------------------------------------------

EconomySeekBar::EconomySeekBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("economySeekBar"));
    setFixedHeight(18);
    setCursor(Qt::PointingHandCursor);
}

void EconomySeekBar::setValues(qint64 positionMs, qint64 durationMs, const QColor& accent) {
    m_position = positionMs;
    m_duration = durationMs;
    m_accent = accent;
    update();
}

QRect EconomySeekBar::barRect() const { return rect(); }

void EconomySeekBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect track(0, height() / 2 - 1, width(), 2);
    p.fillRect(track, white(24));
    // A duration of zero or less means the length is not known and leaves the bar empty, which
    // also avoids dividing by zero. The clamp covers a position that runs past the end. At 60000
    // of 240000 ms a bar 200 wide is filled for 50 pixels.
    const double fraction = m_duration > 0 ? std::clamp(double(m_position) / double(m_duration), 0.0, 1.0) : 0.0;
    p.fillRect(QRect(0, track.top(), int(std::round(fraction * width())), 2), m_accent);
}

void EconomySeekBar::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Without a duration a click has no position to stand for, so it is taken but asks for
    // nothing.
    if (m_duration <= 0 || width() <= 0) return;
    const double fraction = std::clamp(event->position().x() / double(width()), 0.0, 1.0);
    // Only asks for the seek and leaves m_position alone; the fill moves when the controller
    // reports the new position through rebuildProgress. A click at 50 of 200 in a song of 240000
    // ms asks for 60000.
    Q_EMIT seekRequested(std::llround(double(m_duration) * fraction));
}

// ---- shared rules --------------------------------------------------------------

QString EconomyDesktopShell::_time(qint64 ms) {
    // Part seconds are cut off and the range is held between 0 and 99:59:59. So 65999 ms reads
    // 1:05, 3723000 ms reads 1:02:03, and a negative time reads 0:00.
    const qint64 seconds = std::clamp<qint64>(ms / 1000, 0, 359999);
    const qint64 h = seconds / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
    if (h == 0) return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

// Through the one lyrics reader every lyrics view uses, so every form the
// full player reads gives the same lines here.
QStringList EconomyDesktopShell::lyricLinesFrom(const std::optional<Json>& data) {
    QStringList out;
    if (!data) return out;
    // Only the text of each line is kept, without its timing, and blank lines are dropped. An
    // empty list is what rebuildDetails takes as "no lyrics", so a text of nothing but blank lines
    // counts as none.
    for (const LyricLine& line : synced_lyrics::parse(*data).lines) {
        const QString text = line.text.trimmed();
        if (!text.isEmpty()) out << text;
    }
    return out;
}

SongList EconomyDesktopShell::nextSongs(const SongPtr& current, const SongList& queue, int count) {
    // Without a current song, or with one that is not in the queue, the list begins at the front
    // of the queue. With A, B, C, D and B playing, start is 2 and the result C, D; with D playing,
    // start equals the size and mid gives an empty list.
    int start = 0;
    if (current) {
        const int at = indexOfSongId(queue, current->id);
        if (at >= 0) start = at + 1;
    }
    return queue.mid(start, count);
}

SongList EconomyDesktopShell::searchResultsFrom(const Json& answer) {
    SongList out;
    const Json* list = answer.is_object() ? json::present(answer, "canciones") : nullptr;
    // An answer of the wrong shape gives an empty list rather than an error; _search tells a
    // failed request apart by itself.
    if (!list || !list->is_array()) return out;
    for (const Json& entry : *list) {
        if (!entry.is_object()) continue;
        SongPtr song = Song::fromJson(entry);
        // Entries that could not be shown or requested later are left out one by one, so a single
        // bad entry does not cost the rest of the page.
        if (!song || song->id == QLatin1String("null") || song->title.trimmed().isEmpty()) continue;
        out << song;
    }
    return out;
}

// ---- construction ----------------------------------------------------------------

EconomyDesktopShell::EconomyDesktopShell(QWidget* parent) : QWidget(parent), m_service(VexaService::create()) {
    setObjectName(QStringLiteral("economyDesktopShell"));
    // Tells Qt not to clear the background first, so paintEvent has to fill the whole widget each
    // time.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_searchDebounce.setSingleShot(true);
    m_searchDebounce.setInterval(kSearchDebounceMs);
    // Runs with the text saved by the last change. _search compares it with the field again, so a
    // query that no longer matches is never sent.
    connect(&m_searchDebounce, &QTimer::timeout, this, [this] { detach(_search(m_pendingQuery)); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildRail());
    row->addWidget(new VerticalDivider(this));

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    m_listStack = new QStackedWidget(this);
    // selectSection switches this stack by number: favourites must stay page 0 and search page 1.
    m_listStack->addWidget(buildFavoritesPage());
    m_listStack->addWidget(buildSearchPage());
    // The stretch factors 42, 34 and 30 share out the width in proportion: of 1060 free pixels
    // about 420, 340 and 300, as long as the minimum sizes allow it.
    body->addWidget(m_listStack, 42);
    body->addWidget(new VerticalDivider(this));
    body->addWidget(buildNowPlaying(), 34);
    body->addWidget(new VerticalDivider(this));
    body->addWidget(buildDetails(), 30);
    row->addLayout(body, 1);

    auto& c = PlaybackController::instance();
    // Connected before rebuildBody is connected to the same notifier, since Qt calls slots in the
    // order of their connection. The new song's lyrics are thus already marked as loading when the
    // body is rebuilt, and the old lines are gone.
    connect(&c.currentSongNotifier, &NotifierBase::changed, this, &EconomyDesktopShell::_handleCurrentSongChanged);
    for (NotifierBase* n : std::initializer_list<NotifierBase*>{&c.currentSongNotifier, &c.isPlayingNotifier,
                                                                &c.queueNotifier, &c.volumeNotifier})
        connect(n, &NotifierBase::changed, this, &EconomyDesktopShell::rebuildBody);
    // The position changes far more often than the rest, so it refreshes just the bar and the two
    // times instead of the whole body.
    connect(&c.positionNotifier, &NotifierBase::changed, this, &EconomyDesktopShell::rebuildProgress);
    connect(&c.durationNotifier, &NotifierBase::changed, this, &EconomyDesktopShell::rebuildProgress);
    if (auto colours = ServiceRegistry::of(this).get<AppColorNotifier>())
        connect(colours.get(), &NotifierBase::changed, this, [this] {
            // The rail is not part of rebuildBody, so a colour change has to refresh both.
            rebuildRail();
            rebuildBody();
        });
    // The settings decide whether audio details show, and with them the size of the cover and the
    // form of the badge, which are all set in rebuildNowPlaying.
    if (auto settings = ServiceRegistry::of(this).get<SettingsNotifier>())
        connect(settings.get(), &NotifierBase::changed, this, &EconomyDesktopShell::rebuildNowPlaying);
    // Going offline or back changes which favourites are listed, though the stored list stays the
    // same.
    connect(&NetworkHealthService::instance().offlineOnly, &NotifierBase::changed, this,
            &EconomyDesktopShell::rebuildFavorites);

    // Must come after every panel is built, because the rebuild methods use their widgets without
    // checking most of them.
    rebuildRail();
    rebuildBody();
    // Started after the constructor so that a caller can set the user first.
    QTimer::singleShot(0, this, [this] { detach(start()); });
}

EconomyDesktopShell::~EconomyDesktopShell() { m_searchDebounce.stop(); }

void EconomyDesktopShell::setUserId(const QString& userId) {
    // Called before start() runs, this id is used instead of the saved user. A later call applies
    // to the requests and menus that follow and does not itself load a list.
    m_userId = userId;
    shareUserWithMenus();
}

void EconomyDesktopShell::shareUserWithMenus() {
    // The menu objects are held through QPointer, so one that was destroyed with its view is
    // skipped here.
    for (const QPointer<SongListMenus>& menus : std::as_const(m_songMenus))
        if (menus) menus->setUserId(m_userId);
}

QCoro::Task<void> EconomyDesktopShell::start() {
    QPointer<EconomyDesktopShell> self(this);
    // Set before the first wait, so a second call returns at once even while the first is still
    // waiting for the saved user.
    if (m_started) co_return;
    m_started = true;
    if (m_userId.isEmpty()) {
        // The local copy shares ownership of the service, so the call in progress keeps its object
        // even if the shell is destroyed during the wait. The other coroutines here do the same.
        auto service = m_service;
        const QString saved = co_await service->getSavedSelectedUser();
        if (!self) co_return;
        // Checked a second time because setUserId may have been called during the wait, and an id
        // set by the caller wins over the saved one.
        if (m_userId.isEmpty()) m_userId = saved;
    }
    shareUserWithMenus();
    detach(_loadFavorites());
    // A song that was already playing when the shell was built sends no change signal, so its
    // lyrics are asked for here.
    _handleCurrentSongChanged();
}

QColor EconomyDesktopShell::accent() const {
    if (auto colours = ServiceRegistry::of(this).get<AppColorNotifier>()) return colours->color();
    return AppColorNotifier::defaultColor();
}

void EconomyDesktopShell::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), kSurface); }

void EconomyDesktopShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The cover has a fixed size worked out from the panel, so the layout alone would not adapt it
    // to the new room.
    rebuildNowPlaying();
}

QAbstractButton* EconomyDesktopShell::railButton(const QString& tooltip) const {
    return m_rail ? m_rail->findChild<QAbstractButton*>(tooltip) : nullptr;
}

QWidget* EconomyDesktopShell::buildRail() {
    m_rail = new QWidget(this);
    m_rail->setObjectName(QStringLiteral("economyRail"));
    m_rail->setFixedWidth(76);
    // Without this the Window colour set in the palette below would not be painted.
    m_rail->setAutoFillBackground(true);
    QPalette pal = m_rail->palette();
    pal.setColor(QPalette::Window, kRail);
    m_rail->setPalette(pal);
    auto* col = new QVBoxLayout(m_rail);
    col->setContentsMargins(8, 18, 8, 12);
    col->setSpacing(0);
    auto* mark = new QLabel(m_rail);
    mark->setObjectName(QStringLiteral("economyMark"));
    mark->setFixedSize(60, 30);
    mark->setAlignment(Qt::AlignCenter);
    col->addWidget(mark);
    col->addSpacing(22);
    const QList<QPair<QString, QString>> sections{{QStringLiteral("home"), QStringLiteral("Inicio")},
                                                  {QStringLiteral("magnify"), QStringLiteral("Buscar")},
                                                  {QStringLiteral("heart"), QStringLiteral("Favoritos")}};
    for (int i = 0; i < sections.size(); ++i) {
        auto* b = new RailButton(sections[i].first, sections[i].second, m_rail);
        // The position in this list is the section number that selectSection takes, and
        // m_sectionButtons keeps the same order, which rebuildRail uses to mark the selected
        // entry.
        connect(b, &QAbstractButton::clicked, this, [this, i] { selectSection(i); });
        m_sectionButtons << b;
        col->addWidget(b);
        col->addSpacing(6);
    }
    col->addStretch(1);
    // These entries carry out an action instead of choosing a section. They are not added to
    // m_sectionButtons, so they take the accent but are never marked as selected.
    auto addAction = [&](const QString& icon, const QString& tip, auto fn) {
        auto* b = new RailButton(icon, tip, m_rail);
        connect(b, &QAbstractButton::clicked, this, fn);
        col->addWidget(b);
        return b;
    };
    addAction(QStringLiteral("view-dashboard"), QStringLiteral("Modo completo"),
              [] { WindowLayoutModeController::setMode(AppDisplayMode::pc); });
    col->addSpacing(6);
    addAction(QStringLiteral("cog"), QStringLiteral("Ajustes"), [this] {
        // The nearest navigator is used first and the root one only if there is none. With
        // neither, the click does nothing.
        AppNavigator* nav = AppNavigator::of(this);
        if (!nav) nav = rootNavigatorKey();
        if (nav) nav->push(settingsPageBuilder(m_userId, m_service), RouteKind::Page, {QStringLiteral("/settings")});
    });
    addAction(QStringLiteral("logout"), QStringLiteral("Cerrar sesion"), [this] { logout(); });
    addAction(QStringLiteral("close"), QStringLiteral("Cerrar Vexa Rodiz"), [this] {
        if (auto wm = ServiceRegistry::of(this).get<DesktopWindowManager>()) wm->close();
    });
    return m_rail;
}

void EconomyDesktopShell::rebuildRail() {
    const QColor a = accent();
    if (auto* mark = m_rail->findChild<QLabel*>(QStringLiteral("economyMark")))
        mark->setPixmap(AppIcons::pixmap(QStringLiteral("equalizer"), a, 30, devicePixelRatioF()));
    for (auto* b : m_rail->findChildren<QAbstractButton*>()) {
        // The cast is unchecked, so each button placed anywhere inside the rail has to be a
        // RailButton. Another kind of button there would be read as the wrong type.
        auto* rb = static_cast<RailButton*>(b);
        rb->setAccent(a);
    }
    for (int i = 0; i < m_sectionButtons.size(); ++i)
        static_cast<RailButton*>(m_sectionButtons[i])->setSelected(i == m_selectedIndex);
}

void EconomyDesktopShell::selectSection(int index) {
    m_selectedIndex = std::clamp(index, 0, 2);
    // Sections 0 and 2 show the same page of favourites and differ only in its title; section 1 is
    // the search. An index outside 0 to 2 was brought to the nearest one above.
    m_listStack->setCurrentIndex(m_selectedIndex == 1 ? 1 : 0);
    m_favoritesTitle->setText(m_selectedIndex == 2 ? QStringLiteral("Favoritos") : QStringLiteral("Mi musica"));
    if (m_selectedIndex == 1) m_searchField->setFocus();
    rebuildRail();
}

// Serves both the favourites and the search list. The caller gets the view as the result and the
// label for the empty state through emptyLabel, and puts both into its own stack.
QListView* EconomyDesktopShell::buildSongList(SongListModel* model, QLabel** emptyLabel, QWidget* parent) {
    auto* view = new QListView(parent);
    view->setModel(model);
    // Lets the view measure one row and use that height for all, which holds only while the
    // delegate gives every row the same size.
    view->setUniformItemSizes(true);
    // Moves are reported without a pressed button, which drawing a hover state in the rows depends
    // on.
    view->setMouseTracking(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setStyleSheet(QStringLiteral(
        "QListView { background: transparent; padding: 4px 10px 16px 10px; }"
        "QScrollBar:vertical { background: transparent; width: 8px; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,40); border-radius: 4px; min-height: 30px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"));
    auto* delegate = new SongRowDelegate(view, accent());
    view->setItemDelegate(delegate);
    // Kept so that rebuildFavorites can pass a new accent to the rows of both lists.
    m_delegates << delegate;
    connect(delegate, &SongRowDelegate::rowActivated, this,
            [this, model](const QModelIndex& index) { playFrom(model, index.row()); });
    connect(delegate, &SongRowDelegate::favoriteClicked, this, [this, model](const QModelIndex& index) {
        if (SongPtr s = model->songAt(index)) detach(_toggleFavorite(s));
    });
    connect(delegate, &SongRowDelegate::menuClicked, this,
            [this, model](const QModelIndex& index, QPoint global) { openRowMenu(model, index, global); });
    // Right click and long press open the full song menu.
    m_songMenus << new SongListMenus(view, [model](const QModelIndex& i) { return model->songAt(i); }, m_userId);
    *emptyLabel = plainLabel(QString(), 13, 500, white(38), parent);
    (*emptyLabel)->setAlignment(Qt::AlignCenter);
    (*emptyLabel)->setWordWrap(true);
    return view;
}

QWidget* EconomyDesktopShell::buildFavoritesPage() {
    auto* page = new QWidget(this);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(22, 18, 22, 8);
    col->setSpacing(0);
    auto* header = new QHBoxLayout;
    m_favoritesTitle = plainLabel(QStringLiteral("Mi musica"), 24, 900, Qt::white, page);
    m_favoritesTitle->setObjectName(QStringLiteral("favoritesTitle"));
    m_favoritesCount = plainLabel(QString(), 13, 500, white(54), page);
    m_favoritesCount->setObjectName(QStringLiteral("favoritesCount"));
    m_refreshButton = iconButton(QStringLiteral("refresh"), QStringLiteral("Actualizar"), 20, page);
    // The same loader that start() uses. rebuildFavorites disables this button while a load runs,
    // so a second click cannot start another next to it.
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { detach(_loadFavorites()); });
    header->addWidget(m_favoritesTitle);
    header->addStretch(1);
    header->addWidget(m_favoritesCount);
    header->addSpacing(8);
    header->addWidget(m_refreshButton);
    col->addLayout(header);
    m_favoritesErrorLabel = plainLabel(QString(), 12, 500, kOrange, page);
    m_favoritesErrorLabel->setObjectName(QStringLiteral("favoritesError"));
    m_favoritesErrorLabel->setWordWrap(true);
    m_favoritesErrorLabel->setContentsMargins(0, 6, 0, 8);
    col->addWidget(m_favoritesErrorLabel);
    m_favoritesStack = new QStackedWidget(page);
    m_favoritesLoadingLabel = plainLabel(QStringLiteral("Cargando favoritos..."), 13, 500, white(54), page);
    m_favoritesLoadingLabel->setAlignment(Qt::AlignCenter);
    m_favoritesModel = new SongListModel(this);
    m_favoritesView = buildSongList(m_favoritesModel, &m_favoritesEmptyLabel, page);
    m_favoritesView->setObjectName(QStringLiteral("favoritesList"));
    m_favoritesView->setAccessibleName(QStringLiteral("Canciones favoritas"));
    m_favoritesEmptyLabel->setText(QStringLiteral("Aun no tienes canciones favoritas."));
    // The three pages exclude one another and rebuildFavorites picks one by its widget, so their
    // order here does not matter.
    m_favoritesStack->addWidget(m_favoritesLoadingLabel);
    m_favoritesStack->addWidget(m_favoritesEmptyLabel);
    m_favoritesStack->addWidget(m_favoritesView);
    col->addWidget(m_favoritesStack, 1);
    return page;
}

QWidget* EconomyDesktopShell::buildSearchPage() {
    auto* page = new QWidget(this);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(22, 18, 22, 8);
    col->setSpacing(0);
    col->addWidget(plainLabel(QStringLiteral("Buscar canciones"), 24, 900, Qt::white, page));
    col->addSpacing(12);
    m_searchField = new QLineEdit(page);
    m_searchField->setObjectName(QStringLiteral("economySearchField"));
    m_searchField->setPlaceholderText(QStringLiteral("Cancion, artista, album, juego o anime..."));
    m_searchField->setFont(AppFonts::font(14));
    m_searchField->setMinimumHeight(44);
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit { background: #15161B; color: white; border: none; "
                                                "border-radius: 12px; padding: 0 10px; }"));
    m_searchField->addAction(AppIcons::icon(QStringLiteral("magnify"), white(70), 18), QLineEdit::LeadingPosition);
    m_hourglass = m_searchField->addAction(AppIcons::icon(QStringLiteral("timer-sand"), white(54), 18),
                                           QLineEdit::TrailingPosition);
    m_hourglass->setVisible(false);
    connect(m_searchField, &QLineEdit::textChanged, this, &EconomyDesktopShell::_onSearchChanged);
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] {
        // Return searches at once. The timer is stopped first, or the same query would be sent a
        // second time when it ran out.
        m_searchDebounce.stop();
        detach(_search(m_searchField->text().trimmed()));
    });
    col->addWidget(m_searchField);
    m_searchErrorLabel = plainLabel(QString(), 13, 500, kOrange, page);
    m_searchErrorLabel->setObjectName(QStringLiteral("searchError"));
    m_searchErrorLabel->setContentsMargins(0, 8, 0, 0);
    col->addWidget(m_searchErrorLabel);
    col->addSpacing(10);
    m_searchStack = new QStackedWidget(page);
    m_searchModel = new SongListModel(this);
    m_searchView = buildSongList(m_searchModel, &m_searchEmptyLabel, page);
    m_searchView->setObjectName(QStringLiteral("searchList"));
    m_searchView->setAccessibleName(QStringLiteral("Resultados de la búsqueda"));
    m_searchEmptyLabel->setObjectName(QStringLiteral("searchEmpty"));
    m_searchStack->addWidget(m_searchEmptyLabel);
    m_searchStack->addWidget(m_searchView);
    col->addWidget(m_searchStack, 1);
    downMovesIntoList(m_searchField, m_searchView);
    markSearchField(m_searchField);
    return page;
}

QWidget* EconomyDesktopShell::buildNowPlaying() {
    m_nowPlaying = new QWidget(this);
    m_nowPlaying->setObjectName(QStringLiteral("economyNowPlaying"));
    auto* col = new QVBoxLayout(m_nowPlaying);
    col->setContentsMargins(24, 18, 24, 16);
    col->setSpacing(0);
    auto* header = new QHBoxLayout;
    m_npHeader = plainLabel(QStringLiteral("REPRODUCIENDO"), 11, 900, accent(), m_nowPlaying);
    QFont hf = m_npHeader->font();
    hf.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    m_npHeader->setFont(hf);
    m_npHeart = new QLabel(m_nowPlaying);
    m_npHeart->setObjectName(QStringLiteral("nowPlayingHeart"));
    header->addWidget(m_npHeader);
    header->addStretch(1);
    header->addWidget(m_npHeart);
    col->addLayout(header);
    col->addStretch(1);
    m_npCover = new CachedImage(m_nowPlaying);
    m_npCover->setCornerRadius(14);
    col->addWidget(m_npCover, 0, Qt::AlignHCenter);
    col->addSpacing(14);
    m_npTitle = plainLabel(QString(), 24, 900, Qt::white, m_nowPlaying);
    m_npTitle->setObjectName(QStringLiteral("nowPlayingTitle"));
    m_npTitle->setAlignment(Qt::AlignCenter);
    m_npTitle->setWordWrap(true);
    // Room for two lines of the title plus 4 pixels; a longer title is cut there instead of
    // pushing the controls down.
    m_npTitle->setMaximumHeight(QFontMetrics(m_npTitle->font()).lineSpacing() * 2 + 4);
    col->addWidget(m_npTitle);
    col->addSpacing(5);
    m_npArtists = plainLabel(QString(), 13, 500, accent(), m_nowPlaying);
    m_npArtists->setObjectName(QStringLiteral("nowPlayingArtists"));
    m_npArtists->setAlignment(Qt::AlignCenter);
    col->addWidget(m_npArtists);
    col->addSpacing(9);
    m_badge = new AudioQualityBadge(nullptr, true, true, m_nowPlaying);
    col->addWidget(m_badge, 0, Qt::AlignHCenter);
    col->addSpacing(12);
    auto* progress = new QHBoxLayout;
    m_elapsed = plainLabel(QStringLiteral("0:00"), 10, 500, white(54), m_nowPlaying);
    m_total = plainLabel(QStringLiteral("0:00"), 10, 500, white(54), m_nowPlaying);
    m_elapsed->setObjectName(QStringLiteral("elapsedTime"));
    m_total->setObjectName(QStringLiteral("totalTime"));
    m_seekBar = new EconomySeekBar(m_nowPlaying);
    // The seek is started and not waited for. The lambda uses no member of the shell, as the new
    // position comes back through the position notifier.
    connect(m_seekBar, &EconomySeekBar::seekRequested, this,
            [](qint64 ms) { detach(PlaybackController::instance().seek(ms)); });
    progress->addWidget(m_elapsed);
    progress->addSpacing(8);
    progress->addWidget(m_seekBar, 1);
    progress->addSpacing(8);
    progress->addWidget(m_total);
    col->addLayout(progress);
    col->addSpacing(10);
    auto* transport = new QHBoxLayout;
    transport->addStretch(1);
    m_previous = iconButton(QStringLiteral("skip-previous"), QStringLiteral("Anterior"), 29, m_nowPlaying);
    m_playPause = new QToolButton(m_nowPlaying);
    m_playPause->setObjectName(QStringLiteral("playPause"));
    m_playPause->setAccessibleName(QStringLiteral("Reproducir"));
    m_playPause->setFixedSize(56, 56);
    m_playPause->setIconSize({31, 31});
    m_playPause->setCursor(Qt::PointingHandCursor);
    m_next = iconButton(QStringLiteral("skip-next"), QStringLiteral("Siguiente"), 29, m_nowPlaying);
    connect(m_previous, &QToolButton::clicked, this, [] { detach(PlaybackController::instance().previous()); });
    connect(m_playPause, &QToolButton::clicked, this,
            [] { detach(PlaybackController::instance().togglePlayPause()); });
    connect(m_next, &QToolButton::clicked, this, [] { detach(PlaybackController::instance().next()); });
    transport->addWidget(m_previous);
    transport->addSpacing(12);
    transport->addWidget(m_playPause);
    transport->addSpacing(12);
    transport->addWidget(m_next);
    transport->addStretch(1);
    col->addLayout(transport);
    col->addSpacing(7);
    auto* volume = new QHBoxLayout;
    auto* low = new QLabel(m_nowPlaying);
    low->setPixmap(AppIcons::pixmap(QStringLiteral("volume-low"), white(38), 18, devicePixelRatioF()));
    auto* high = new QLabel(m_nowPlaying);
    high->setPixmap(AppIcons::pixmap(QStringLiteral("volume-high"), white(38), 18, devicePixelRatioF()));
    m_volume = new VolumeSlider(Qt::Horizontal, m_nowPlaying);
    m_volume->setObjectName(QStringLiteral("volumeSlider"));
    // Volume runs from 0.0 to 1.0 in the controller and in thousandths here, so a slider value of
    // 250 stands for 0.25.
    m_volume->setRange(0, 1000);
    connect(m_volume, &QSlider::valueChanged, this, [](int v) {
        // Half a slider step is the limit: a value that only repeats the controller's volume,
        // apart from rounding, is not sent back, while a move by one step differs by 0.001 and is.
        if (std::abs(PlaybackController::instance().volume() - v / 1000.0) > 0.0005)
            detach(PlaybackController::instance().setVolume(v / 1000.0));
    });
    volume->addWidget(low);
    volume->addSpacing(8);
    volume->addWidget(m_volume, 1);
    volume->addWidget(high);
    col->addLayout(volume);
    col->addStretch(1);
    return m_nowPlaying;
}

QWidget* EconomyDesktopShell::buildDetails() {
    auto* panel = new QWidget(this);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(0);
    auto* lyricsTab = new DetailTab(QStringLiteral("text-box-outline"), QStringLiteral("Letra"), panel);
    auto* queueTab = new DetailTab(QStringLiteral("playlist-music"), QStringLiteral("Cola"), panel);
    connect(lyricsTab, &QAbstractButton::clicked, this, [this] { setShowQueue(false); });
    connect(queueTab, &QAbstractButton::clicked, this, [this] { setShowQueue(true); });
    // rebuildDetails addresses the tabs by number, with lyrics as 0 and the queue as 1, and casts
    // both to DetailTab.
    m_tabs << lyricsTab << queueTab;
    tabs->addWidget(lyricsTab, 1);
    tabs->addWidget(queueTab, 1);
    col->addLayout(tabs);
    col->addWidget(new HorizontalDivider(1, panel));
    m_detailsStack = new QStackedWidget(panel);
    m_detailsStack->setContentsMargins(22, 18, 16, 12);
    m_lyricsLoading = plainLabel(QStringLiteral("Cargando letra..."), 13, 500, white(54), panel);
    m_lyricsLoading->setAlignment(Qt::AlignCenter);
    // Lyrics: header and a scrolling text of plain lines.
    auto* lyricsPage = new QWidget(panel);
    auto* lyricsCol = new QVBoxLayout(lyricsPage);
    lyricsCol->setContentsMargins(0, 0, 0, 0);
    auto* lyricsHeader = new QHBoxLayout;
    auto* lyricsTitle = plainLabel(QStringLiteral("LETRA"), 12, 900, Qt::white, lyricsPage);
    auto* lyricsIcon = new QLabel(lyricsPage);
    lyricsIcon->setPixmap(AppIcons::pixmap(QStringLiteral("text-box-outline"), white(54), 19, devicePixelRatioF()));
    lyricsHeader->addWidget(lyricsTitle);
    lyricsHeader->addStretch(1);
    lyricsHeader->addWidget(lyricsIcon);
    lyricsCol->addLayout(lyricsHeader);
    lyricsCol->addSpacing(15);
    auto* scroll = new QScrollArea(lyricsPage);
    scroll->setFrameShape(QFrame::NoFrame);
    // The label takes the width of the viewport, so its word wrap works and the text scrolls only
    // up and down. Without this it would keep its own size.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_lyricsText = plainLabel(QString(), 14, 500, white(70), scroll);
    m_lyricsText->setObjectName(QStringLiteral("lyricsText"));
    m_lyricsText->setWordWrap(true);
    m_lyricsText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(m_lyricsText);
    lyricsCol->addWidget(scroll, 1);
    m_queueView = new QWidget(panel);
    m_queueView->setObjectName(QStringLiteral("queueView"));
    m_queueLayout = new QVBoxLayout(m_queueView);
    m_queueLayout->setContentsMargins(0, 0, 0, 0);
    m_queueLayout->setSpacing(0);
    m_lyricsEmpty = plainLabel(QStringLiteral("Letra no disponible / La canción no tiene letra."), 13, 500,
                               QColor::fromRgba(0xD5FFFFFF), panel);
    m_lyricsEmpty->setObjectName(QStringLiteral("lyricsEmpty"));
    m_lyricsEmpty->setAlignment(Qt::AlignCenter);
    m_lyricsEmpty->setWordWrap(true);
    m_detailsStack->addWidget(m_lyricsLoading);
    // This page must stay second: rebuildDetails selects it by index 1, while it selects the
    // others by their widgets.
    m_detailsStack->addWidget(lyricsPage);
    m_detailsStack->addWidget(m_queueView);
    m_detailsStack->addWidget(m_lyricsEmpty);
    auto* padded = new QWidget(panel);
    auto* pl = new QVBoxLayout(padded);
    pl->setContentsMargins(22, 18, 16, 12);
    pl->addWidget(m_detailsStack);
    col->addWidget(padded, 1);
    return panel;
}

// ---- rebuilding ------------------------------------------------------------------

void EconomyDesktopShell::rebuildBody() {
    // The five steps read the state afresh and do not depend on one another, so the loaders can
    // call just those their result touches. The rebuilt signal follows once all of them are done.
    rebuildFavorites();
    rebuildSearch();
    rebuildNowPlaying();
    rebuildDetails();
    rebuildProgress();
    Q_EMIT rebuilt();
}

// Besides the favourites page this refreshes the accent, the playing song and the hearts in both
// lists. A change to any of these has to come through here even when only the search list is on
// screen.
void EconomyDesktopShell::rebuildFavorites() {
    const QColor a = accent();
    for (auto* d : m_delegates) d->setAccent(a);
    const SongPtr current = PlaybackController::instance().currentSongNotifier.value();
    const QString currentId = current ? current->id : QString();
    QSet<QString> ids;
    // Taken from the full list and not from the shown one, so the hearts in the search results
    // stay filled for favourites that offline mode leaves out.
    for (const SongPtr& s : m_favorites) ids.insert(s->id);
    for (SongListModel* model : {m_favoritesModel, m_searchModel}) {
        model->setCurrentSongId(currentId);
        model->setFavoriteIds(ids);
    }
    const SongList& shown = shownFavorites();
    // This method also runs on each change of volume or play state, so the model is given its
    // songs again only if the list differs.
    if (m_favoritesModel->songs() != shown) m_favoritesModel->setSongs(shown);
    m_favoritesCount->setText(countText(shown.size(), QStringLiteral("canción"), QStringLiteral("canciones")));
    m_refreshButton->setEnabled(!m_loadingFavorites);
    m_favoritesErrorLabel->setText(m_favoritesError);
    m_favoritesErrorLabel->setVisible(!m_favoritesError.isEmpty());
    // The loading text appears only when there is nothing to show yet. A refresh leaves the
    // present list visible until the new one arrives.
    if (m_loadingFavorites && shown.isEmpty())
        m_favoritesStack->setCurrentWidget(m_favoritesLoadingLabel);
    else if (shown.isEmpty())
        m_favoritesStack->setCurrentWidget(m_favoritesEmptyLabel);
    else
        m_favoritesStack->setCurrentWidget(m_favoritesView);
    m_favoritesView->viewport()->update();
    m_searchView->viewport()->update();
}

const SongList& EconomyDesktopShell::shownFavorites() {
    const bool offline = NetworkHealthService::instance().isOfflineOnly();
    // The cached result holds while the mode and the list are the same, judged by buffer address
    // and size instead of song by song. m_shownFrom is a copy that shares the buffer: this keeps
    // the address from being used again, and a write to m_favorites moves that list to a new
    // buffer, which shows up here as a change.
    if (m_shownOffline == offline && m_shownFrom.constData() == m_favorites.constData() &&
        m_shownFrom.size() == m_favorites.size())
        return m_shownFavorites;
    m_shownOffline = offline;
    m_shownFrom = m_favorites;
    m_shownFavorites.clear();
    if (!offline) {
        m_shownFavorites = m_favorites;
        return m_shownFavorites;
    }
    for (const SongPtr& s : m_favorites)
        if (s && s->existingLocalPlaybackPath()) m_shownFavorites << s;
    return m_shownFavorites;
}

void EconomyDesktopShell::rebuildSearch() {
    if (m_searchModel->songs() != m_searchResults) m_searchModel->setSongs(m_searchResults);
    m_hourglass->setVisible(m_searching);
    m_searchErrorLabel->setText(m_searchError);
    m_searchErrorLabel->setVisible(!m_searchError.isEmpty());
    if (m_searchResults.isEmpty()) {
        // The empty field is tested first, so its hint wins even over a search in progress. With
        // results present none of these texts shows, so earlier results stay visible while the
        // next query runs.
        const QString text = m_searchField->text().trimmed().isEmpty()
                                 ? QStringLiteral("Escribe algo para buscar en todo Vexa Rodiz.")
                             : m_searching ? QStringLiteral("Buscando...")
                                           : QStringLiteral("No encontramos canciones.");
        m_searchEmptyLabel->setText(text);
        m_searchStack->setCurrentWidget(m_searchEmptyLabel);
    } else {
        m_searchStack->setCurrentWidget(m_searchView);
    }
}

void EconomyDesktopShell::rebuildNowPlaying() {
    // Resizing and settings changes call this directly, so it returns if the panel does not exist
    // yet.
    if (!m_nowPlaying) return;
    auto& c = PlaybackController::instance();
    const SongPtr song = c.currentSongNotifier.value();
    const QColor a = accent();
    setLabelColour(m_npHeader, a);
    setLabelColour(m_npArtists, a);
    const bool favourite = song && isFavorite(song);
    m_npHeart->setPixmap(AppIcons::pixmap(favourite ? QStringLiteral("heart") : QStringLiteral("heart-outline"),
                                          white(54), 21, devicePixelRatioF()));
    auto settings = ServiceRegistry::of(this).get<SettingsNotifier>();
    const bool details = settings && settings->showFullPlayerAudioDetails;
    const QRect inner = m_nowPlaying->contentsRect().marginsRemoved(m_nowPlaying->layout()->contentsMargins());
    const double w = inner.width(), h = inner.height();
    // Low panels: the height bound wins over the 120 minimum, so the rest of
    // the panel keeps its room.
    const double bound = h * (details ? 0.33 : 0.43);
    // The cover takes 64% of the width, at least 120, but never more than the height bound. For
    // 400 x 600 inside the margins that is min(256, 258) = 256, and with audio details min(256,
    // 198) = 198. At 400 x 200 without details the bound of 86 wins over the 120.
    const int side = int(std::max(0.0, std::min(std::max(w * 0.64, 120.0), bound)));
    m_npCover->setFixedSize(side, side);
    m_npCover->setSource(song ? songCoverSource(*song) : QString());
    m_npTitle->setText(song ? song->title : QStringLiteral("Nada en reproduccion"));
    m_npArtists->setText(song ? songArtistsText(*song) : QStringLiteral("Busca una cancion para comenzar"));
    m_badge->setVisible(bool(song));
    if (song) {
        // Compact is the opposite of showing details, so equal values mean that the badge is in
        // the wrong form. Form and song are set only when they differ, because this method runs on
        // each volume change too.
        if (m_badge->isCompact() == details) m_badge->setCompact(!details);
        if (m_badge->song() != song) m_badge->setSong(song);
    }
    const bool playing = c.isPlayingNotifier.value();
    m_playPause->setIcon(AppIcons::icon(playing ? QStringLiteral("pause") : QStringLiteral("play"), Qt::black, 31));
    m_playPause->setAccessibleName(playing ? QStringLiteral("Pausar") : QStringLiteral("Reproducir"));
    m_playPause->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 28px; }"
                                              "QToolButton:disabled { background: rgba(255,255,255,30); }")
                                   .arg(a.name()));
    for (QToolButton* b : {m_previous, m_playPause, m_next}) b->setEnabled(bool(song));
    // The slider follows the controller here. Without the blocker setValue would emit valueChanged
    // and the rounded value could be sent back as a new volume.
    const QSignalBlocker block(m_volume);
    m_volume->setValue(qRound(c.volume() * 1000));
    m_volume->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 2px; background: rgba(255,255,255,60); }"
        "QSlider::sub-page:horizontal { background: %1; }"
        "QSlider::handle:horizontal { background: %1; width: 8px; height: 8px; margin: -3px 0; border-radius: 4px; }")
                                .arg(a.name()));
}

void EconomyDesktopShell::rebuildProgress() {
    auto& c = PlaybackController::instance();
    // A negative duration is taken as unknown and shown as 0:00, and the seek bar then stays empty
    // and ignores clicks.
    const qint64 total = std::max<qint64>(0, c.durationNotifier.value());
    const qint64 position = c.positionNotifier.value();
    m_seekBar->setValues(position, total, accent());
    m_elapsed->setText(_time(position));
    m_total->setText(_time(total));
}

void EconomyDesktopShell::setShowQueue(bool queue) {
    m_showQueue = queue;
    rebuildDetails();
}

void EconomyDesktopShell::rebuildDetails() {
    auto& c = PlaybackController::instance();
    const SongPtr song = c.currentSongNotifier.value();
    const QColor a = accent();
    static_cast<DetailTab*>(m_tabs[0])->setState(!m_showQueue, a);
    static_cast<DetailTab*>(m_tabs[1])->setState(m_showQueue, a);
    // The order of the cases matters. While lyrics load, the old lines are already cleared, so the
    // tests further down would report a song without lyrics before the answer is in.
    if (!m_showQueue && m_loadingLyrics) {
        m_detailsStack->setCurrentWidget(m_lyricsLoading);
        return;
    }
    // The lines must belong to the song now playing. This keeps the last song's text off the
    // screen when nothing plays, since m_lyricsSongId keeps its value then.
    if (!m_showQueue && !m_lyricLines.isEmpty() && song && song->id == m_lyricsSongId) {
        m_lyricsText->setText(m_lyricLines.join(QStringLiteral("\n\n")));
        m_detailsStack->setCurrentIndex(1);
        return;
    }
    // The lyrics tab of a song without lyrics says so: showing the queue
    // there would read as the lyrics' place being taken by another list.
    // Nor with nothing playing: the lyrics tab never shows the queue.
    if (!m_showQueue) {
        m_detailsStack->setCurrentWidget(m_lyricsEmpty);
        return;
    }
    // The queue view, rebuilt whole only when what it lists (or its accent)
    // changed: the volume or the playing flag leave the same rows.
    const SongList next = nextSongs(song, c.queueNotifier.value());
    QString key = (song ? song->id : QString()) + QLatin1Char('|') + a.name();
    // The key joins what the rows display. With song 7 named A playing and B and C next, it reads
    // 7|#ffa040|8:B|9:C|A| followed by the artists. Whatever else a row is made to show must be
    // added to it, or a change there would leave the old rows standing.
    for (const SongPtr& s : next) key += QLatin1Char('|') + s->id + QLatin1Char(':') + s->title;
    if (song) key += QLatin1Char('|') + song->title + QLatin1Char('|') + songArtistsText(*song);
    if (key == m_queueKey) {
        m_detailsStack->setCurrentWidget(m_queueView);
        return;
    }
    m_queueKey = key;
    // The old rows leave the screen now, not at a later deletion that would
    // show them under the new ones meanwhile. None of them handles an event
    // that leads here (they are labels, dividers and plain rows).
    auto drop = [](QLayoutItem* item) { delete item->widget(); };
    while (QLayoutItem* item = m_queueLayout->takeAt(0)) {
        drop(item);
        // Only the header is a nested layout here. Its label and icon are children of m_queueView,
        // so they would stay behind if just the layout went. The layouts inside the rows belong to
        // the row widgets and go with them.
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                drop(inner);
                delete inner;
            }
        }
        delete item;
    }
    auto* header = new QHBoxLayout;
    header->addWidget(plainLabel(QStringLiteral("A CONTINUACION"), 12, 900, Qt::white, m_queueView));
    header->addStretch(1);
    auto* icon = new QLabel(m_queueView);
    icon->setPixmap(AppIcons::pixmap(QStringLiteral("playlist-music"), white(54), 19, devicePixelRatioF()));
    header->addWidget(icon);
    m_queueLayout->addLayout(header);
    m_queueLayout->addSpacing(15);
    if (song) {
        m_queueLayout->addWidget(plainLabel(QStringLiteral("Ahora"), 11, 600, a, m_queueView));
        m_queueLayout->addSpacing(4);
        auto* title = plainLabel(song->title, 18, 900, Qt::white, m_queueView);
        title->setWordWrap(true);
        m_queueLayout->addWidget(title);
        m_queueLayout->addWidget(plainLabel(songArtistsText(*song), 12, 500, white(54), m_queueView));
        // The height of 28 is the spacing: the line is drawn in the middle, with room above and
        // below.
        m_queueLayout->addWidget(new HorizontalDivider(28, m_queueView));
    }
    m_queueLayout->addWidget(plainLabel(QStringLiteral("Despues"), 11, 600, white(54), m_queueView));
    m_queueLayout->addSpacing(6);
    if (next.isEmpty()) {
        auto* none = plainLabel(QStringLiteral("No hay mas canciones en la cola."), 13, 500, white(38), m_queueView);
        none->setObjectName(QStringLiteral("queueEmpty"));
        none->setAlignment(Qt::AlignCenter);
        m_queueLayout->addWidget(none, 1);
    } else {
        for (int i = 0; i < next.size(); ++i) {
            auto* row = new QWidget(m_queueView);
            row->setObjectName(QStringLiteral("queueRow"));
            row->setFixedHeight(54);
            auto* rl = new QHBoxLayout(row);
            rl->setContentsMargins(0, 0, 0, 0);
            // Counts from 1 among the songs to come, not from the start of the queue.
            rl->addWidget(plainLabel(QString::number(i + 1), 11, 600, a, row));
            rl->addSpacing(10);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* t = plainLabel(next[i]->title, 14, 800, Qt::white, row);
            t->setObjectName(QStringLiteral("queueRowTitle"));
            texts->addWidget(t);
            texts->addWidget(plainLabel(songArtistsText(*next[i]), 10, 500, white(38), row));
            rl->addLayout(texts, 1);
            m_queueLayout->addWidget(row);
        }
        // Takes up the height left under a short list, so the rows stay together at the top.
        m_queueLayout->addStretch(1);
    }
    m_detailsStack->setCurrentWidget(m_queueView);
}

// ---- behaviour -----------------------------------------------------------------

bool EconomyDesktopShell::isFavorite(const SongPtr& song) const {
    // Looks in the full list, whatever offline mode hides, and compares ids, so a song object from
    // the search matches its favourite. A null song is never a favourite.
    return song && indexOfSongId(m_favorites, song->id) >= 0;
}

QCoro::Task<void> EconomyDesktopShell::_loadFavorites() {
    QPointer<EconomyDesktopShell> self(this);
    m_loadingFavorites = true;
    m_favoritesError.clear();
    rebuildFavorites();
    // One copy of the id serves both the local read and the sync, so a call to setUserId during
    // the wait does not mix two users within this load.
    const QString uid = m_userId;
    bool failed = false;
    // The list the favourites store already published for this user shows at
    // once; reading the store again is needed only when there is none.
    const bool published =
        !FavoritesService::cachedFavorites().isEmpty() &&
        PreferencesStore::instance().getString(QString::fromLatin1(FavoritesService::kScopeKey)).value_or(QString()) ==
            uid.trimmed();
    m_favorites = published ? FavoritesService::cachedFavorites() : FavoritesService::loadFavoritesLocally(uid);
    rebuildFavorites();
    auto sync = FavoritesService::syncFromServer(uid, false);
    const std::optional<SongList> synced = co_await std::move(sync);
    if (!self) co_return;
    // No value means the sync failed: the list shown so far stays and the message says so. An
    // empty list is a valid answer and does replace it.
    if (synced)
        m_favorites = *synced;
    else
        failed = true;
    if (failed) m_favoritesError = QStringLiteral("No se pudieron actualizar los favoritos. Se conserva la copia disponible.");
    m_loadingFavorites = false;
    rebuildFavorites();
    // The heart beside the playing song depends on the same list and is not part of
    // rebuildFavorites.
    rebuildNowPlaying();
    Q_EMIT favoritesLoaded();
}

QCoro::Task<void> EconomyDesktopShell::_toggleFavorite(SongPtr song) {
    QPointer<EconomyDesktopShell> self(this);
    if (!song) co_return;
    // The state before the call is what success is measured against: if it is the same afterwards,
    // nothing was changed. This covers ids refused below as well as a toggle that failed, and both
    // end in the same message.
    const bool before = isFavorite(song);
    bool after = before;
    // Only a plain catalogue number can name a favourite on the server;
    // anything else is refused here, before any request.
    if (plainNumericId(song->id)) {
        auto call = FavoritesService::toggleFavoriteSimple(song, m_userId);
        after = co_await std::move(call);
    }
    if (!self) co_return;
    if (after == before) {
        showSnackBar(this, QStringLiteral("No se pudo actualizar el favorito."));
    } else {
        SongList next;
        // The song is first taken out by id and then added at the end, so it can never be listed
        // twice. With A, B, adding C gives A, B, C and removing A gives B. The list is read after
        // the wait, so a sync that finished meanwhile is kept.
        for (const SongPtr& s : m_favorites)
            if (s->id != song->id) next << s;
        if (after) next << song;
        m_favorites = next;
        rebuildFavorites();
        rebuildNowPlaying();
    }
    // Sent after a failure as well, so it means that the attempt is over and not that the
    // favourite changed.
    Q_EMIT favoriteToggled(song->id);
}

void EconomyDesktopShell::_onSearchChanged(const QString& text) {
    m_searchDebounce.stop();
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) {
        m_pendingQuery = trimmed;
        // Each keystroke starts the wait anew, so only a pause in typing sends a query. The
        // earlier results stay until its answer arrives.
        m_searchDebounce.start();
        rebuildSearch();
        return;
    }
    // An emptied field takes effect at once, without the timer. An answer still on its way is
    // dropped in _search, because its query no longer equals the text.
    m_searchResults.clear();
    m_searchError.clear();
    m_searching = false;
    rebuildSearch();
}

QCoro::Task<void> EconomyDesktopShell::_search(QString query) {
    QPointer<EconomyDesktopShell> self(this);
    // The text of the field decides: a query that is empty or has been overtaken by more typing
    // ends here, before any request.
    if (query.isEmpty() || query != m_searchField->text().trimmed()) co_return;
    m_searching = true;
    m_searchError.clear();
    rebuildSearch();
    auto service = m_service;
    auto call = service->buscarCancionesPagina(kSearchLimit, query, 0);
    const Result<Json> answer = co_await std::move(call);
    if (!self) co_return;
    // Answers may arrive out of order. If "ab" answers after the field has become "abc", its songs
    // are ignored, and the searching flag is left to the query that now owns it.
    const bool current = query == m_searchField->text().trimmed();
    if (current) {
        if (answer) {
            m_searchResults = searchResultsFrom(*answer);
            // An answer can arrive and still report failure. Its list is used as it is and the
            // message is shown with it; a missing or non-boolean field counts as success. When the
            // request itself fails, the former results stay.
            const Json* success = json::present(*answer, "success");
            if (success && success->is_boolean() && !success->get<bool>())
                m_searchError = QStringLiteral("No se pudo completar la busqueda. Intenta otra vez.");
        } else {
            m_searchError = QStringLiteral("No se pudo completar la busqueda. Intenta otra vez.");
        }
        m_searching = false;
        rebuildSearch();
    }
    // Also sent for an answer that was dropped as outdated, but not for a query refused at the
    // top.
    Q_EMIT searchFinished(query);
}

void EconomyDesktopShell::_handleCurrentSongChanged() {
    const SongPtr song = PlaybackController::instance().currentSongNotifier.value();
    // Lyrics are loaded once per change of song: a repeated signal for the same id does nothing.
    // When playback ends, the stored lines stay and rebuildDetails keeps them hidden.
    if (song && song->id != m_lyricsSongId) detach(_loadLyrics(song));
}

QCoro::Task<void> EconomyDesktopShell::_loadLyrics(SongPtr song) {
    QPointer<EconomyDesktopShell> self(this);
    const QString id = song->id;
    // This id marks the latest load. It is set before the request, so a song change during the
    // wait replaces it and the older answer can tell that it is late.
    m_lyricsSongId = id;
    m_loadingLyrics = true;
    m_lyricLines.clear();
    rebuildDetails();
    auto service = m_service;
    auto call = service->getLyrics(id);
    const std::optional<Json> data = co_await std::move(call);
    // A late answer leaves without touching the loading flag, which by now belongs to the newer
    // song. Clearing it here would end the loading text too early.
    if (!self || m_lyricsSongId != id) co_return;
    m_lyricLines = lyricLinesFrom(data);
    m_loadingLyrics = false;
    rebuildDetails();
    Q_EMIT lyricsFinished(id);
}

void EconomyDesktopShell::playFrom(SongListModel* model, int row) {
    // The list as shown becomes the queue, and row is an index into that same copy. Offline the
    // favourites queue therefore holds only songs with a local file.
    const SongList songs = model->songs();
    if (row < 0 || row >= songs.size()) return;
    detach(PlaybackController::instance().playSong(songs[row], row, songs));
}

void EconomyDesktopShell::openRowMenu(SongListModel* model, const QModelIndex& index, QPoint globalPoint) {
    SongPtr song = model->songAt(index);
    if (!song) return;
    auto* menu = new QWidget;
    menu->setObjectName(QStringLiteral("economyRowMenu"));
    menu->setStyleSheet(QStringLiteral("#economyRowMenu { background: #24252B; border-radius: 12px; }"
                                       "QPushButton { color: white; background: transparent; border: none; "
                                       "text-align: left; padding: 10px 16px; }"
                                       "QPushButton:hover { background: rgba(255,255,255,18); }"));
    menu->setAttribute(Qt::WA_StyledBackground);
    auto* col = new QVBoxLayout(menu);
    col->setContentsMargins(0, 6, 0, 6);
    col->setSpacing(0);
    const QList<QPair<QString, QString>> entries{{QStringLiteral("Poner enseguida"), QStringLiteral("next")},
                                                 {QStringLiteral("Añadir a la cola"), QStringLiteral("queue")},
                                                 {QStringLiteral("Cambiar favorito"), QStringLiteral("favorite")}};
    for (const auto& entry : entries) {
        // This word is the button's object name and also the result of the menu. The coroutine at
        // the end compares it, so a new entry needs a branch there too.
        const QString value = entry.second;
        auto* b = new QPushButton(entry.first, menu);
        b->setObjectName(value);
        b->setFont(AppFonts::font(14));
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::clicked, menu, [menu, value] {
            // Closing the route with a value is how the choice gets back: pushForResult, awaited
            // below, returns it. The lambda has the menu as its context, so it cannot run after
            // the menu is gone.
            if (auto* nav = AppNavigator::of(menu)) nav->removeRoute(nav->routeOf(menu), value);
        });
        col->addWidget(b);
    }
    menu->setFixedWidth(220);
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) nav = rootNavigatorKey();
    if (!nav) {
        // The menu was made without a parent, so with no navigator to take it over it has to be
        // deleted here.
        delete menu;
        return;
    }
    RouteOptions options;
    options.name = QStringLiteral("economy_row_menu");
    options.barrierColor = Qt::transparent;
    const QPoint local = nav->mapFromGlobal(globalPoint);
    // Moved left by the menu's fixed width of 220, so that a menu placed from this point ends at
    // the click: a click at 900 gives 680. Both numbers have to change together.
    options.anchor = QPoint(local.x() - 220, local.y());
    QPointer<EconomyDesktopShell> self(this);
    // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
    // the coroutine and live as long as it does, while captures would be gone with the temporary
    // lambda at the first wait.
    detach([](QPointer<EconomyDesktopShell> self, AppNavigator* nav, QWidget* menu, RouteOptions options,
              SongPtr song) -> QCoro::Task<void> {
        auto shown = nav->pushForResult(menu, RouteKind::Dialog, options);
        const QString value = (co_await std::move(shown)).toString();
        // The user may take any time to choose, so the shell is checked again before the choice is
        // acted on. A menu closed without a choice gives none of the three words, and nothing
        // happens.
        if (!self) co_return;
        if (value == QLatin1String("next"))
            co_await PlaybackController::instance().playNext(song);
        else if (value == QLatin1String("queue"))
            co_await PlaybackController::instance().addToQueue(song);
        else if (value == QLatin1String("favorite"))
            co_await self->_toggleFavorite(song);
    }(self, nav, menu, options, song));
}

void EconomyDesktopShell::logout() {
    // The session is cleared even if the shell goes away meanwhile; the way
    // back to the login screen is taken only while it is still shown.
    QPointer<EconomyDesktopShell> self(this);
    auto service = m_service;
    // The service comes in as a shared pointer of its own, which lets the call finish without the
    // shell. As in openRowMenu, nothing is captured.
    detach([](QPointer<EconomyDesktopShell> self, std::shared_ptr<VexaService> service) -> QCoro::Task<void> {
        co_await service->saveAuth(QString(), QString());
        if (!self) co_return;
        // The root navigator comes first here, unlike for the settings and the row menu, because
        // the whole page stack is replaced and not just added to.
        AppNavigator* nav = rootNavigatorKey();
        if (!nav) nav = AppNavigator::of(self);
        if (nav) nav->resetTo(new MainWithCustomBar(WindowLayoutModeController::currentMode()));
    }(self, service));
}
