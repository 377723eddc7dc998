/*
 * Builds the home page in one of two layouts and keeps it in step with HomeData, the current song
 * and the accent colour. rebuild() makes the widgets for the told width, as a phone column with a
 * floating microphone button or as a desktop frame, and leaves them empty; refresh() then copies
 * the data into whichever of them exist. Data signals lead only to refresh(), while crossing a
 * width limit runs rebuild(). The coroutines at the end load a song list behind a loading dialog,
 * hand it to PlaybackController and report with radioFinished. They can outlast the page, so each
 * checks a QPointer to it after waiting.
 */
#include "screens/home_screen.h"
#include "widgets/pull_to_refresh.h"
#include "core/app_hooks.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "presentation/home_data.h"
#include "reproductores/playback_controller.h"
#include "screens/desktop/desktop_adaptive_layout.h"
#include "screens/desktop/desktop_glass_panel.h"
#include "screens/desktop/desktop_page_scaffold.h"
#include "screens/desktop/desktop_song_grid.h"
#include "screens/home_strips.h"
#include "screens/messaging_screen.h"
#include "screens/year_review_screen.h"
#include "services/social_sharing_service.h"
#include "servicios/vexa_services.h"
#include "theme/app_color_notifier.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/library_parts.h"
#include "widgets/music_loading_dialog.h"
#include "widgets/snack_bar_host.h"
#include "widgets/song_context_menu.h"
#include "widgets/song_list_model.h"
#include "widgets/told_size.h"

#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Written as ARGB with full alpha, so QColor::fromRgba gives an opaque end to the greeting's
// gradient.
constexpr QRgb kNightBlue = 0xFF0B1020;

QLabel* plainLabel(const QString& text, int px, int weight, const QColor& color, QWidget* parent = nullptr) {
    return library_parts::label(text, px, weight, color, parent);
}

// A round icon button with an optional count badge at its top right.
class BadgeButton : public QToolButton {
public:
    // The radius of 20 in the style is half the fixed 40 px side, which makes the button a circle;
    // change the two together.
    BadgeButton(const QString& icon, const QColor& color, QWidget* parent) : QToolButton(parent) {
        setIcon(AppIcons::icon(icon, color, 24));
        setIconSize(QSize(24, 24));
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("QToolButton{background:rgba(255,255,255,0.06);border:none;border-radius:20px;}"
                                     "QToolButton:hover{background:rgba(255,255,255,0.14);}"
                                     "QToolButton:pressed{background:rgba(255,255,255,0.22);}"));
    }
    // A plain field with no setter: whoever changes it or badgeColor must call update() for the
    // new value to be painted. Empty means no badge.
    QString badge;
    QColor badgeColor{0xE5, 0x39, 0x35};

protected:
    void paintEvent(QPaintEvent* e) override {
        QToolButton::paintEvent(e);
        // The button itself is already painted here, so the badge lies over the icon and an empty
        // text costs nothing more.
        if (badge.isEmpty()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(AppFonts::font(10, 800));
        // The width follows the text but stays at least as large as the 16 px height. Text 6 px
        // wide gives 14, raised to 16, a full circle at x = 40 - 16 = 24; text 20 px wide gives a
        // 28 px pill starting at x = 12.
        const int w = std::max(16, p.fontMetrics().horizontalAdvance(badge) + 8);
        const QRect r(width() - w, 0, w, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(badgeColor);
        p.drawRoundedRect(r, 8, 8);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, badge);
    }
};

// Returns the base class, so code that needs the badge casts back: buildGreeting() with a
// static_cast on a button it has just made, refresh() and badgeText() with a dynamic_cast that
// also copes with a null button.
QAbstractButton* roundIconButton(const QString& icon, const QString& tooltip, const QColor& color, QWidget* parent) {
    auto* b = new BadgeButton(icon, color, parent);
    b->setToolTip(tooltip);
    return b;
}

// The greeting panel's background: the accent fading into a night blue.
class GreetingPanel : public QWidget {
public:
    // Here compact stands for the greeting inside the desktop glass panel: a fainter accent and
    // square corners. It is not the page's m_compact, which marks a narrow phone width.
    GreetingPanel(QColor accent, bool compact, QWidget* parent) : QWidget(parent), m_accent(accent), m_compact(compact) {}
    void setAccent(const QColor& accent) {
        m_accent = accent;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor from = m_accent;
        // The accent's own alpha is replaced, so the tint has the same strength whatever accent is
        // set.
        from.setAlphaF(m_compact ? 0.10f : 0.15f);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, from);
        g.setColorAt(1, QColor::fromRgba(kNightBlue));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_compact ? 0 : 18, m_compact ? 0 : 18);
        p.fillPath(path, g);
    }

private:
    QColor m_accent;
    bool m_compact;
};

// The tappable yearly-review card: a button, so Tab reaches it, Space or
// Enter opens the review and a reader hears its name.
class AnnualCard : public QAbstractButton {
public:
    AnnualCard(QColor accent, std::function<void()> onTap, QWidget* parent)
        : QAbstractButton(parent), m_accent(accent) {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(84);
        // Makes Qt repaint the card when the pointer enters or leaves; paintEvent reads
        // underMouse(), and the highlight would otherwise lag behind the pointer.
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::TabFocus);
        // Mouse, Space and Enter all end in clicked, so this one connection serves them all. The
        // callback is moved into the slot and may be empty.
        connect(this, &QAbstractButton::clicked, this, [tap = std::move(onTap)] {
            if (tap) tap();
        });
    }
    void setAccent(const QColor& accent) {
        m_accent = accent;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, m_accent);
        g.setColorAt(0.55, QColor(0x4A, 0x0E, 0x1C));
        g.setColorAt(1, Qt::black);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 18, 18);
        p.fillPath(path, g);
        // A white veil at alpha 18 of 255, about 7 percent, drawn over the same rounded path so
        // the highlight keeps to the card's corners.
        if (underMouse() || isDown()) p.fillPath(path, QColor(255, 255, 255, 18));
    }
    // QAbstractButton handles Space by itself. Return and the keypad's Enter are turned into
    // animateClick(), which shows the pressed state and then emits clicked, so the callback must
    // not be called here as well or the review would open twice.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            e->accept();
            animateClick();
            return;
        }
        QAbstractButton::keyPressEvent(e);
    }

private:
    QColor m_accent;
};

// Makes a heading whose colour follows the accent, with a dimmed subtitle when there is one. The
// labels are made without a parent and get box as theirs when its layout takes them. Carousels
// don't use this, as they have to hide their title apart from the rest.
QWidget* sectionTitle(const QString& title, const QString& subtitle, const QColor& accent, QWidget* parent,
                      AccentFollowers& followers) {
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    QLabel* heading = plainLabel(title, 19, 900, accent);
    followers.addLabel(heading);
    v->addWidget(heading);
    if (!subtitle.isEmpty()) v->addWidget(plainLabel(subtitle, 13, 500, QColor(255, 255, 255, 150)));
    return box;
}
}  // namespace

// A song carousel: the loading row, or the title over a sideways strip.
struct HomeCarousel {
    // These pointers own nothing: the widgets belong to the tree under box, which hangs below
    // m_root. Deleting the struct leaves them alone, and after m_root is deleted the pointers must
    // not be used. Only the phone layout makes carousels; in the desktop layout both are null.
    QWidget* box = nullptr;
    QLabel* title = nullptr;
    StripSkeleton* skeleton = nullptr;
    HorizontalStripView* view = nullptr;
    SongListModel* model = nullptr;
    HomeSongCardDelegate* delegate = nullptr;
};

// A radio section: title and subtitle over a two-row sideways grid.
struct HomeRadioSection {
    // The kind, "artista" or "genero", goes to the start callback with the tapped seed and from
    // there into the radio request, so it is more than a label. Both layouts build these sections,
    // and as with the carousels the struct doesn't own its widgets.
    QString kind;
    QWidget* box = nullptr;
    QWidget* heading = nullptr;
    StripSkeleton* skeleton = nullptr;
    HorizontalStripView* view = nullptr;
    RadioSeedModel* model = nullptr;
    RadioSeedDelegate* delegate = nullptr;
};

// userId is moved from, so HomeData is given the member instead. Members are initialised in the
// order they are declared, which means m_userId has to stay declared before m_data.
HomeScreen::HomeScreen(QString userId, QWidget* parent)
    : QWidget(parent), m_userId(std::move(userId)), m_data(new HomeData(m_userId, this)) {
    setObjectName(QStringLiteral("homeScreen"));
    // Connected before initState() so that no signal sent from there is missed. A change that
    // arrives before rebuild() has made the widgets ends at the m_root check in refresh().
    connect(m_data, &HomeData::changed, this, [this] { refresh(); });
    connect(m_data, &HomeData::summaryAutoOpenRequested, this, [this] {
        // After the next frame, and only while the page is still open.
        QTimer::singleShot(0, this, [this] {
            if (m_data->isOpen()) _openAnnualSummary();
        });
    });
    connect(&PlaybackController::instance().currentSongNotifier, &NotifierBase::changed, this, [this] { refresh(); });
    m_data->initState();
    // Loading waits for the event loop, so the constructor finishes and the first layout exists
    // before results can arrive. With this as context the timer is dropped if the page is
    // destroyed, and isOpen() covers a page that was closed but still exists.
    QTimer::singleShot(0, this, [this] {
        if (m_data->isOpen()) m_data->_loadMusicData();
    });
    // The page may not have its real size yet. This first layout is a guess from the told size,
    // and resizeEvent() builds again if the real width calls for another one.
    rebuild();
    // The accent follows the cover of each new song: what is drawn in it is
    // recoloured in place, so the page keeps its scroll, focus and sheets.
    if (auto colours = ServiceRegistry::of(this).get<AppColorNotifier>())
        connect(colours.get(), &NotifierBase::changed, this, [this] { m_followers.apply(accent()); });
}

HomeScreen::~HomeScreen() {
    // Closes the data before the structs go. The data object and the widgets are children of the
    // page and are deleted later by the base class; only the four structs have no parent and need
    // deleting by hand.
    m_data->dispose();
    delete m_most;
    delete m_recent;
    delete m_artists;
    delete m_genres;
}

// Looks the notifier up at each call and falls back to the default colour when no such service is
// registered, so building the widgets works with or without it.
QColor HomeScreen::accent() const {
    if (auto colours = ServiceRegistry::of(this).get<AppColorNotifier>()) return colours->color();
    return AppColorNotifier::defaultColor();
}

QString HomeScreen::badgeText() const {
    // Gives an empty string both when there is no messaging button and when its count is zero, as
    // refresh() clears the badge for a sum of 0.
    auto* b = dynamic_cast<BadgeButton*>(m_messaging.data());
    return b ? b->badge : QString();
}

HorizontalStripView* HomeScreen::radioView(const QString& kind) const {
    // Any kind other than "artista" is answered with the genre section. The result is null while
    // that section isn't built.
    const HomeRadioSection* s = kind == QLatin1String("artista") ? m_artists : m_genres;
    return s ? s->view : nullptr;
}

HorizontalStripView* HomeScreen::carouselView(const QString& which) const {
    // Any name other than "most" means the recent songs. In the desktop layout the result is null,
    // because grids take the carousels' place there.
    const HomeCarousel* c = which == QLatin1String("most") ? m_most : m_recent;
    return c ? c->view : nullptr;
}

bool HomeScreen::carouselShowsPlaceholder(const QString& which) const {
    const HomeCarousel* c = which == QLatin1String("most") ? m_most : m_recent;
    // isHidden() reads the widget's own flag, not whether it is on screen, so the answer also
    // holds while the page or its window hasn't been shown.
    return c && !c->skeleton->isHidden() && c->view->isHidden();
}

// Rebuilds only when the width moves to another layout class; other resizes keep the widgets, and
// with them scroll and focus. m_root is in no layout and has to be stretched by hand. The grids
// are fitted one event loop pass later, when the layouts have given them their new width.
void HomeScreen::resizeEvent(QResizeEvent*) {
    const QSize told = ToldSize::of(this);
    const bool wide = DesktopAdaptiveLayout::isLargeWidth(told.width());
    // Compact is a form of the phone layout, so wide and compact are never both true. rebuild()
    // works out the pair in the same way, and the two must agree or each resize would build the
    // page again.
    const bool compact = !wide && told.width() <= kCompactUpTo;
    if (!m_built || wide != m_wide || compact != m_compact) rebuild();
    if (m_root) m_root->setGeometry(rect());
    placeMicButton();
    QTimer::singleShot(0, this, [this] { fitGrids(); });
}

void HomeScreen::fitGrids() {
    // The grids are as high as their rows at the width they get.
    for (QWidget* grid : {m_mostGrid.data(), m_recentGrid.data()}) {
        // The grids exist only in the desktop layout and only for lists with songs, so either
        // pointer may be null.
        if (!grid || !grid->parentWidget()) continue;
        const int w = grid->width() > 0 ? grid->width() : grid->parentWidget()->width();
        grid->setFixedHeight(grid->heightForWidth(w));
    }
}

void HomeScreen::placeMicButton() {
    // Keeps 18 px to the right and bottom edges. On a 400 x 800 page the 56 px button goes to 400
    // - 56 - 18 = 326 and 800 - 56 - 18 = 726. The desktop layout has no such button.
    if (m_mic) m_mic->move(width() - m_mic->width() - 18, height() - m_mic->height() - 18);
}

// Throws away the whole widget tree and builds the one for the current told width. The new widgets
// hold no data, so it has to end with refresh().
void HomeScreen::rebuild() {
    const QSize told = ToldSize::of(this);
    m_wide = DesktopAdaptiveLayout::isLargeWidth(told.width());
    m_compact = !m_wide && told.width() <= kCompactUpTo;
    m_built = true;
    // The tree goes first and the structs after it: the radio sections' slots hold raw pointers to
    // their struct, and deleting the views first ends those connections.
    delete m_root;
    delete m_most;
    delete m_recent;
    delete m_artists;
    delete m_genres;
    // Only buildPhone() fills m_most and m_recent. Without this reset, a change to the desktop
    // layout would leave refresh() writing through dangling pointers.
    m_most = m_recent = nullptr;
    m_artists = m_genres = nullptr;
    m_gridMost.clear();
    m_gridRecent.clear();
    // The button is a child of the page, not of m_root, so deleting the tree doesn't remove it.
    if (m_mic) delete m_mic;
    m_root = m_wide ? buildWide() : buildPhone();
    m_root->setParent(this);
    m_root->setGeometry(rect());
    // Qt doesn't show a child added to a parent that is already visible, so a rebuild after a
    // resize needs this call; the same goes for the microphone button below.
    m_root->show();
    if (!m_wide) {
        auto* mic = new QToolButton(this);
        mic->setObjectName(QStringLiteral("homeMic"));
        mic->setToolTip(QStringLiteral("Identificar canción"));
        mic->setIcon(AppIcons::icon(QStringLiteral("microphone"), Qt::white, 26));
        mic->setIconSize(QSize(26, 26));
        mic->setFixedSize(56, 56);
        mic->setCursor(Qt::PointingHandCursor);
        const QColor a = accent();
        // Run once now and again at each accent change. The hover colour is derived from the
        // accent, as lighter(115) makes it 15 percent brighter, so the two stay matched.
        auto paint = [mic](const QColor& c) {
            mic->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:none;border-radius:28px;}"
                                              "QToolButton:hover{background:%2;}")
                                   .arg(c.name(), c.lighter(115).name()));
        };
        paint(a);
        m_followers.add(mic, paint);
        connect(mic, &QToolButton::clicked, this, [this] { openIdentify(); });
        m_mic = mic;
        mic->show();
        // Puts the button above m_root, which covers the whole page and would otherwise be free to
        // overlap it.
        mic->raise();
        placeMicButton();
    }
    refresh();
}

// Two similar flags meet here: the argument is true when the greeting sits in the desktop panel,
// while m_compact is true on a narrow phone. Either one picks the smaller fonts and buttons, but
// only the argument drops the margins, since the glass panel around it already has 16 px on each
// side.
QWidget* HomeScreen::buildGreeting(bool compact) {
    const QColor a = accent();
    auto* panel = new GreetingPanel(a, compact, nullptr);
    panel->setObjectName(QStringLiteral("homeGreeting"));
    m_followers.add(panel, [panel](const QColor& c) { panel->setAccent(c); });
    auto* v = new QVBoxLayout(panel);
    if (compact) v->setContentsMargins(0, 0, 0, 0);
    else v->setContentsMargins(16, m_compact ? 14 : 18, 16, m_compact ? 14 : 18);
    v->setSpacing(compact ? 8 : 10);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_greeting = plainLabel(QString(), compact || m_compact ? 19 : 22, 900, a);
    m_followers.addLabel(m_greeting);
    m_greeting->setMinimumWidth(40);
    // Ignored takes the text's width out of the layout's sums, so a long user name can't push the
    // buttons out of the row or widen the page. The label gets what is left, down to 40 px.
    m_greeting->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_greeting, 1);
    m_annualButton = roundIconButton(QStringLiteral("creation"), QStringLiteral("Ver Mi año en Vexa Rodiz"), a, panel);
    m_followers.addIcon(m_annualButton, QStringLiteral("creation"), 24);
    connect(m_annualButton, &QAbstractButton::clicked, this, [this] { _openAnnualSummary(); });
    row->addWidget(m_annualButton);
    m_messaging = roundIconButton(QStringLiteral("chat"), QString(), Qt::white, panel);
    m_messaging->setObjectName(QStringLiteral("homeMessaging"));
    // Certain to be a BadgeButton, as roundIconButton() makes nothing else. The icon stays white,
    // so only the badge colour has to follow the accent.
    auto* messaging = static_cast<BadgeButton*>(m_messaging.data());
    messaging->badgeColor = a;
    m_followers.add(messaging, [messaging](const QColor& c) {
        messaging->badgeColor = c;
        messaging->update();
    });
    connect(m_messaging, &QAbstractButton::clicked, this, [this] { _openMessaging(); });
    row->addWidget(m_messaging);
    v->addLayout(row);
    v->addWidget(plainLabel(QStringLiteral("¿Qué quieres escuchar hoy?"), compact || m_compact ? 13 : 15, 500,
                            QColor(255, 255, 255, 190)));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    QPushButton* mine = library_parts::button(QStringLiteral("Mi radio"), library_parts::ButtonKind::Filled, a);
    mine->setIcon(AppIcons::icon(QStringLiteral("shuffle"), Qt::white, 18));
    QPushButton* surprise =
        library_parts::button(QStringLiteral("Sorpréndeme"), library_parts::ButtonKind::Outlined, a);
    surprise->setIcon(AppIcons::icon(QStringLiteral("compass"), a, 18));
    // This button is filled with the accent and its icon is white, so the style is redone and the
    // icon left alone. The outlined button's icon is drawn in the accent and is registered as an
    // icon instead.
    m_followers.add(mine, [mine](const QColor& c) {
        library_parts::styleButton(mine, library_parts::ButtonKind::Filled, c);
    });
    m_followers.addIcon(surprise, QStringLiteral("compass"), 18);
    mine->setObjectName(QStringLiteral("homeMyRadio"));
    surprise->setObjectName(QStringLiteral("homeSurprise"));
    for (QPushButton* b : {mine, surprise}) {
        b->setMinimumHeight(compact || m_compact ? 40 : 44);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(b, 1);
    }
    // The slot returns at once; detach() lets the coroutine run on by itself, and its end is seen
    // through radioFinished.
    connect(mine, &QPushButton::clicked, this, [this] { detach(_playMyRadio()); });
    connect(surprise, &QPushButton::clicked, this, [this] { detach(_playSurprise()); });
    v->addLayout(buttons);
    return panel;
}

// The card is built whether or not a summary exists. refresh() shows or hides it and fills in the
// title, and replaces the general accessible name set here with one that carries the year.
QWidget* HomeScreen::buildAnnualCard() {
    const QColor a = accent();
    auto* card = new AnnualCard(a, [this] { _openAnnualSummary(); }, nullptr);
    card->setObjectName(QStringLiteral("homeAnnualCard"));
    m_followers.add(card, [card](const QColor& c) { card->setAccent(c); });
    card->setAccessibleName(QStringLiteral("Tu año en Vexa Rodiz"));
    auto* h = new QHBoxLayout(card);
    h->setContentsMargins(16, 12, 16, 12);
    h->setSpacing(12);
    auto* icon = new QLabel(card);
    icon->setPixmap(AppIcons::pixmap(QStringLiteral("creation"), Qt::white, 30, devicePixelRatioF()));
    h->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_annualTitle = plainLabel(QString(), 17, 900, Qt::white);
    texts->addWidget(m_annualTitle);
    QLabel* line = plainLabel(QStringLiteral("Descubre tus artistas, canciones y hallazgos del año."), 13, 500,
                              QColor(255, 255, 255, 200));
    line->setWordWrap(true);
    texts->addWidget(line);
    h->addLayout(texts, 1);
    auto* chevron = new QLabel(card);
    chevron->setPixmap(AppIcons::pixmap(QStringLiteral("chevron-right"), Qt::white, 24, devicePixelRatioF()));
    h->addWidget(chevron);
    card->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // The pictures let the mouse through, so a press on them lands on the card and counts as a
    // tap.
    for (QWidget* w : {static_cast<QWidget*>(icon), static_cast<QWidget*>(chevron)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_annualCard = card;
    return card;
}

namespace {
// Makes one phone carousel with its skeleton and its strip in the same box; refresh() decides
// which of them shows. A tap or a key on a card plays the strip's whole list from that row, so the
// songs after it become the queue.
HomeCarousel* makeCarousel(const QString& title, bool compact, const QColor& accent, const QString& userId,
                           QObject* owner, const std::function<void()>& onMenuClosed,
                           const std::function<void(const SongList&, int)>& play, AccentFollowers& followers) {
    auto* c = new HomeCarousel;
    c->box = new QWidget;
    auto* v = new QVBoxLayout(c->box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    c->title = plainLabel(title, 19, 900, accent);
    followers.addLabel(c->title);
    v->addWidget(c->title);
    c->skeleton = new StripSkeleton(6, QSize(160, 160), 20, false, 220);
    v->addWidget(c->skeleton);
    const int card = compact ? 148 : 160;
    c->view = new HorizontalStripView(1);
    c->model = new SongListModel(c->view);
    c->delegate = new HomeSongCardDelegate(c->view, card);
    c->delegate->setAccent(accent);
    // The cards are painted by the delegate, not by widgets of their own, so a new accent appears
    // only when the viewport is repainted.
    followers.add(c->view, [view = c->view, delegate = c->delegate](const QColor& a) {
        delegate->setAccent(a);
        view->viewport()->update();
    });
    c->view->setModel(c->model);
    c->view->setItemDelegate(c->delegate);
    // Ten pixels more than the card: 158 for the compact card of 148, 170 for the one of 160.
    c->view->setFixedHeight(card + 10);
    v->addWidget(c->view);
    auto* menus = new SongListMenus(
        c->view, [model = c->model](const QModelIndex& i) { return model->songAt(i); }, userId, onMenuClosed);
    // The slots capture the model, not the struct, and read its songs at the moment of the tap, so
    // a list replaced by refresh() is the one that plays.
    QObject::connect(c->delegate, &HomeSongCardDelegate::cardActivated, owner,
                     [model = c->model, play](const QModelIndex& i) { play(model->songs(), i.row()); });
    QObject::connect(c->view, &HorizontalStripView::keyActivated, owner,
                     [model = c->model, play](const QModelIndex& i) { play(model->songs(), i.row()); });
    QObject::connect(c->delegate, &HomeSongCardDelegate::menuClicked, owner,
                     [menus](const QModelIndex& i, QPoint global) { detach(menus->openAt(i, global)); });
    return c;
}

// Shared by both layouts. The seeds come later from refresh(), and the start callback gets the
// tapped seed with the section's kind.
HomeRadioSection* makeRadioSection(const QString& kind, const QString& title, const QString& subtitle, bool compact,
                                   const QColor& accent, QObject* owner,
                                   const std::function<void(const Json&, const QString&)>& start,
                                   AccentFollowers& followers) {
    auto* s = new HomeRadioSection;
    s->kind = kind;
    s->box = new QWidget;
    auto* v = new QVBoxLayout(s->box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    s->heading = sectionTitle(title, subtitle, accent, s->box, followers);
    v->addWidget(s->heading);
    s->skeleton = new StripSkeleton(6, QSize(compact ? 68 : 74, compact ? 68 : 74), 0, true, 110);
    v->addWidget(s->skeleton);
    s->view = new HorizontalStripView(2);
    s->view->setObjectName(kind == QLatin1String("artista") ? QStringLiteral("homeArtistRadios")
                                                             : QStringLiteral("homeGenreRadios"));
    s->model = new RadioSeedModel(kind, s->view);
    s->delegate = new RadioSeedDelegate(s->view, compact);
    s->delegate->setAccent(accent);
    followers.add(s->view, [view = s->view, delegate = s->delegate](const QColor& a) {
        delegate->setAccent(a);
        view->viewport()->update();
    });
    s->view->setModel(s->model);
    s->view->setItemDelegate(s->delegate);
    // Room for both rows and the horizontal scroll bar under them: with less,
    // the second row does not fit and the grid wraps into a single row.
    s->view->setFixedHeight(s->delegate->gridHeight() + 8 + s->view->horizontalScrollBar()->sizeHint().height());
    v->addWidget(s->view);
    // Captures the struct itself, so the section must stay alive as long as its view can emit;
    // rebuild() keeps to this by deleting the views first. One slot serves both the mouse and the
    // keyboard.
    auto startAt = [s, start](const QModelIndex& i) {
        if (i.row() < s->model->seeds().size()) start(s->model->seeds()[i.row()], s->kind);
    };
    QObject::connect(s->view, &QAbstractItemView::clicked, owner, startAt);
    QObject::connect(s->view, &HorizontalStripView::keyActivated, owner, startAt);
    s->view->setAccessibleName(title);
    return s;
}

}  // namespace

QWidget* HomeScreen::buildPhone() {
    const QColor a = accent();
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    const int side = m_compact ? 12 : 16;
    v->setContentsMargins(side, 14, side, 0);
    v->setSpacing(22);
    v->addWidget(buildGreeting(false));
    v->addWidget(buildAnnualCard());
    // The index is tested against the list it came with, so with 3 songs only 0 to 2 start
    // anything, and an empty list starts nothing.
    auto play = [this](const SongList& songs, int index) {
        if (index < 0 || index >= songs.size()) return;
        detach(PlaybackController::instance().playSong(songs[index], index, songs));
    };
    // A song's menu can change what is marked as favourite, so the favourites are loaded again
    // when it closes; refresh() passes their ids to the models.
    auto menuClosed = [this] { detach(m_data->_loadFavorites()); };
    m_most = makeCarousel(QStringLiteral("Más escuchado"), m_compact, a, m_userId, this, menuClosed, play, m_followers);
    m_recent = makeCarousel(QStringLiteral("Recientemente escuchaste..."), m_compact, a, m_userId, this, menuClosed, play, m_followers);
    m_most->view->setObjectName(QStringLiteral("homeMostPlayed"));
    m_recent->view->setObjectName(QStringLiteral("homeRecents"));
    m_most->view->setAccessibleName(QStringLiteral("Más escuchado"));
    m_recent->view->setAccessibleName(QStringLiteral("Recientemente escuchaste"));
    v->addWidget(m_most->box);
    v->addWidget(m_recent->box);
    auto start = [this](const Json& seed, const QString& kind) { detach(_startRelationRadio(seed, kind)); };
    m_artists = makeRadioSection(QStringLiteral("artista"), QStringLiteral("Radios de tus artistas"),
                                 QStringLiteral("Artistas que elegiste y escuchas de verdad"), m_compact, a, this, start, m_followers);
    m_genres = makeRadioSection(QStringLiteral("genero"), QStringLiteral("Radios de géneros"),
                                QStringLiteral("Tus estilos favoritos en una mezcla de 150"), m_compact, a, this, start, m_followers);
    v->addWidget(m_artists->box);
    v->addWidget(m_genres->box);
    // The microphone button covers the lowest 56 + 18 = 74 px of the page. These 100 px let the
    // last section scroll clear of it.
    v->addSpacing(100);
    v->addStretch(1);
    return pullToReload(verticalScroller(content));
}

QScrollArea* HomeScreen::pullToReload(QScrollArea* scroll) {
    // The page takes the focus (F5, the arrows): a reader names it.
    scroll->setAccessibleName(QStringLiteral("Inicio"));
    // A pull past the top (or F5) runs the loaders again, like the header's button.
    new PullToRefresh(scroll, [this] {
        if (m_data->isOpen()) m_data->_loadMusicData();
    });
    return scroll;
}

// Builds the desktop frame: actions in the header, the greeting as top panel and a scrolling body.
// It makes no carousels; refresh() puts song grids into m_gridHost instead. The microphone is a
// header action here, which is why rebuild() adds no floating one.
QWidget* HomeScreen::buildWide() {
    const QColor a = accent();
    QList<QWidget*> actions;
    auto* annual = roundIconButton(QStringLiteral("creation"), QStringLiteral("Ver Mi año en Vexa Rodiz"), a, nullptr);
    connect(annual, &QAbstractButton::clicked, this, [this] { _openAnnualSummary(); });
    // A second button for the review, next to the one buildGreeting() makes. refresh() has to show
    // and hide both.
    m_headerAnnual = annual;
    m_followers.addIcon(annual, QStringLiteral("creation"), 24);
    // The header sizes its action row once: keep the sparkle's room while
    // it is hidden so the other buttons never move out of the row.
    QSizePolicy keep = annual->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    annual->setSizePolicy(keep);
    auto* identify = roundIconButton(QStringLiteral("microphone"), QStringLiteral("Identificar canción"), a, nullptr);
    connect(identify, &QAbstractButton::clicked, this, [this] { openIdentify(); });
    m_followers.addIcon(identify, QStringLiteral("microphone"), 24);
    auto* reload = roundIconButton(QStringLiteral("refresh"), QStringLiteral("Actualizar inicio"), a, nullptr);
    reload->setObjectName(QStringLiteral("homeRefresh"));
    m_followers.addIcon(reload, QStringLiteral("refresh"), 24);
    connect(reload, &QAbstractButton::clicked, this, [this] { m_data->_loadMusicData(); });
    actions << annual << identify << reload;

    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(18);
    v->addWidget(buildAnnualCard());
    auto* grids = new QVBoxLayout;
    grids->setSpacing(18);
    // Stays empty until refresh() finds songs. That this layout exists is also what tells
    // refresh() to build grids.
    m_gridHost = grids;
    v->addLayout(grids);
    auto* radios = new QWidget;
    auto* rv = new QVBoxLayout(radios);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(20);
    auto start = [this](const Json& seed, const QString& kind) { detach(_startRelationRadio(seed, kind)); };
    m_artists = makeRadioSection(QStringLiteral("artista"), QStringLiteral("Radios de tus artistas"),
                                 QStringLiteral("Basadas en los artistas que elegiste y escuchas"), false, a, this, start, m_followers);
    m_genres = makeRadioSection(QStringLiteral("genero"), QStringLiteral("Radios de géneros"),
                                QStringLiteral("Tus estilos favoritos listos para reproducirse"), false, a, this, start, m_followers);
    rv->addWidget(m_artists->box);
    rv->addWidget(m_genres->box);
    v->addWidget(new DesktopGlassPanel(radios, QMargins(16, 16, 16, 16), 20));
    v->addSpacing(80);
    v->addStretch(1);

    DesktopPageScaffold::Config config;
    config.title = QStringLiteral("Inicio");
    config.subtitle = QStringLiteral("Inicio rápido y recomendaciones");
    config.icon = QStringLiteral("home");
    config.actions = actions;
    config.topPanel = new DesktopGlassPanel(buildGreeting(true), QMargins(16, 16, 16, 16), 20);
    config.body = pullToReload(verticalScroller(content));
    return new DesktopPageScaffold(config);
}

// Copies the current data into the widgets and may be called at any time and as often as needed.
// Each part checks that its widgets exist, since the two layouts build different ones, and lists
// that haven't changed are left as they are so that a new song or badge count doesn't reset them.
void HomeScreen::refresh() {
    if (!m_root) return;
    const HomeData& d = *m_data;
    if (m_greeting) m_greeting->setText(QStringLiteral("¡Qué tal, ") + d.username() + QStringLiteral("!"));
    const bool summary = d.annualSummary().has_value();
    // Without a summary there is nothing for _openAnnualSummary() to open, so its buttons and the
    // card are hidden.
    for (QAbstractButton* b : {m_annualButton.data(), m_headerAnnual.data()})
        if (b) b->setVisible(summary);
    if (m_annualCard) m_annualCard->setVisible(summary);
    if (m_annualTitle && summary) {
        const Json& s = *d.annualSummary();
        const QString year = s.contains("anio") ? json::text(s["anio"]) : QString();
        m_annualTitle->setText(QStringLiteral("Tu ") + year + QStringLiteral(" en Vexa Rodiz"));
        if (m_annualCard) m_annualCard->setAccessibleName(m_annualTitle->text());
    }
    if (auto* b = dynamic_cast<BadgeButton*>(m_messaging.data())) {
        const int sum = d.pendingMessages() + d.pendingActivity();
        // Messages and activity share one badge while the tooltip keeps them apart: 2 and 3 show
        // "5". A sum of 0 clears the text, and paintEvent() then draws no badge.
        b->badge = sum > 0 ? QString::number(sum) : QString();
        b->setToolTip(QStringLiteral("Mensajes: ") + QString::number(d.pendingMessages()) +
                      QStringLiteral(" · Actividad: ") + QString::number(d.pendingActivity()));
        b->update();
    }
    const SongPtr current = PlaybackController::instance().currentSongNotifier.value();
    // While loading, the skeleton takes the place of title and strip even if songs are already
    // there. Afterwards an empty list hides the whole box, so no lone title is left.
    auto fillCarousel = [&](HomeCarousel* c, const SongList& songs, bool loading) {
        if (!c) return;
        c->box->setVisible(loading || !songs.isEmpty());
        c->skeleton->setVisible(loading);
        c->title->setVisible(!loading);
        c->view->setVisible(!loading);
        // The list is set only when it differs, while the favourite and current-song marks are
        // renewed each time, since they can change without it. With nothing playing the current id
        // is empty.
        if (c->model->songs() != songs) c->model->setSongs(songs);
        c->model->setFavoriteIds(d.favoriteIds());
        c->model->setCurrentSongId(current ? current->id : QString());
    };
    fillCarousel(m_most, d.mostPlayed(), d.loadingMostPlayed());
    fillCarousel(m_recent, d.recentSongs(), d.loadingRecents());
    auto fillRadios = [&](HomeRadioSection* s, const QList<Json>& seeds) {
        if (!s) return;
        // Unlike the carousels, a radio section shows its skeleton only when it has no seeds yet.
        // Reloading with 8 seeds on screen keeps them in view; with none, the skeleton appears,
        // and the box hides if loading ends with none.
        const bool placeholder = d.loadingRadioSeeds() && seeds.isEmpty();
        s->box->setVisible(placeholder || !seeds.isEmpty());
        s->skeleton->setVisible(placeholder);
        s->view->setVisible(!placeholder);
        // The sizes are compared first because this form of std::equal reads as many items from
        // the second list as the first one has, and would run past the end of a shorter one.
        if (s->model->seeds().size() != seeds.size() || !std::equal(seeds.begin(), seeds.end(), s->model->seeds().begin()))
            s->model->setSeeds(seeds);
    };
    fillRadios(m_artists, d.artistSeeds());
    fillRadios(m_genres, d.genreSeeds());
    if (m_gridHost) {
        auto changed = [this] { detach(m_data->_loadFavorites()); };
        // Brings one grid in line with its list. The grid and the list it was built from are
        // passed by reference and must belong together, as their comparison decides whether
        // anything is rebuilt.
        auto place = [&](QPointer<QWidget>& grid, SongList& shown, const SongList& songs, const QString& title,
                         const QString& subtitle, int position) {
            if (grid && shown == songs) return;
            // Replaced after the current event: the list may change from a
            // click inside the grid it replaces.
            if (grid) {
                m_gridHost->removeWidget(grid);
                grid->hide();
                grid->deleteLater();
            }
            shown = songs;
            // The old grid is already out of the layout and the empty list is noted, so a section
            // without songs takes no room.
            if (songs.isEmpty()) return;
            grid = new DesktopSongGridSection(title, subtitle, songs, m_userId, 12, changed);
            // The position is capped at the number of grids in the layout. A grid waiting for
            // deletion still makes m_mostGrid non-null, so the recent songs may ask for place 1 in
            // an empty layout; min(1, 0) puts them at 0.
            m_gridHost->insertWidget(std::min(position, m_gridHost->count()), grid);
            // The new grid has no width from the layout yet and its height depends on that width,
            // so it is fitted on the next pass of the event loop.
            QTimer::singleShot(0, this, [this] { fitGrids(); });
        };
        place(m_mostGrid, m_gridMost, d.mostPlayed(), QStringLiteral("Más escuchado"), QStringLiteral("Más actividad"), 0);
        // Runs after the most played grid is placed, since its position depends on that one:
        // second when it exists, otherwise first.
        place(m_recentGrid, m_gridRecent, d.recentSongs(), QStringLiteral("Recientemente escuchaste"),
              QStringLiteral("Escucha reciente"), m_mostGrid ? 1 : 0);
    }
}

// The screen comes from a hook, so this page needs no knowledge of its class. With no hook set, or
// outside a navigator, the tap does nothing.
void HomeScreen::openIdentify() {
    const auto& build = AppHooks::instance().buildIdentifyScreen;
    if (!build) return;
    if (AppNavigator* nav = AppNavigator::of(this)) nav->push(build(m_userId));
}

// Reached from the card, both buttons and the automatic opening. The summary is copied and checked
// here, so a call without one does nothing.
void HomeScreen::_openAnnualSummary() {
    const auto summary = m_data->annualSummary();
    if (!summary) return;
    AppNavigator* nav = AppNavigator::of(this);
    // Checked before the review screen is made, so no widget is created that nobody would take
    // over.
    if (!nav) return;
    auto* review = new YearReviewScreen(m_userId, *summary, m_data->availableYears(), m_data->previousAnnualSummary());
    Route* route = nav->push(review);
    QPointer<HomeScreen> self(this);
    // The route is destroyed when the review closes, and the social counts are then loaded again.
    // The page is the connection's context, so nothing runs once it is gone, and isOpen() rules
    // out a page that is closed but not yet deleted.
    connect(route, &QObject::destroyed, this, [self] {
        if (self && self->m_data->isOpen()) detach(self->m_data->_loadSocialHighlights());
    });
}

void HomeScreen::_openMessaging() {
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) return;
    Route* route = nav->push(new MessagingScreen(m_userId));
    QPointer<HomeScreen> self(this);
    // Messages may have been read meanwhile, so the counts behind the badge are loaded again once
    // the messaging route is gone.
    connect(route, &QObject::destroyed, this, [self] {
        if (self && self->m_data->isOpen()) detach(self->m_data->_loadSocialHighlights());
    });
}

// Loads a personal mix behind the dialog and plays it from its first song. radioFinished is
// emitted on success, failure and an empty list alike, but not when the page was destroyed during
// the wait.
QCoro::Task<void> HomeScreen::_playMyRadio() {
    QPointer<HomeScreen> self(this);
    MusicLoadingSpec spec;
    spec.title = QStringLiteral("Preparando Mi radio");
    const QString intro = QStringLiteral("Aquí encontrarás canciones que encajan con tus artistas, géneros y favoritos.");
    spec.messages = {intro, QStringLiteral("Afinando la mezcla con tus gustos..."), QStringLiteral("Casi lista para sonar.")};
    spec.accent = accent();
    spec.icon = QStringLiteral("radio");
    auto api = VexaService::create();
    // The service is held by the callback, and both are locals of the coroutine, so they stay
    // alive while it is suspended and the dialog is using them.
    std::function<QCoro::Task<Result<SongList>>()> load = [api]() { return api->getPersonalizedRandomSongs(); };
    auto run = runWithMusicLoadingDialog<Result<SongList>>(this, spec, load);
    const Result<SongList> songs = co_await std::move(run);
    // From here on this may be dangling: the page can be destroyed while the dialog waits. The
    // locals live in the coroutine's own frame and stay valid, but no member may be touched before
    // this test.
    if (!self) co_return;
    // A failed result and an empty list end the same way. The order matters, as songs-> may be
    // used only on a result that succeeded; only the empty list is logged.
    if (!songs || songs->isEmpty()) {
        if (songs) VLOG << QStringLiteral("Radio sin canciones disponibles");
        Q_EMIT radioFinished();
        co_return;
    }
    auto playing = PlaybackController::instance().playSong(songs->first(), 0, *songs, true);
    co_await std::move(playing);
    // Playback was awaited as well, so the page has to be tested a second time before the signal
    // is emitted.
    if (self) Q_EMIT radioFinished();
}

// Follows the same steps as _playMyRadio(), but this request gives a bare list with no error
// state, so an empty list also stands for a failed load and the message mentions the connection.
QCoro::Task<void> HomeScreen::_playSurprise() {
    QPointer<HomeScreen> self(this);
    MusicLoadingSpec spec;
    spec.title = QStringLiteral("Preparando Sorpréndeme");
    spec.messages = {QStringLiteral("Saliendo un poco de tu burbuja..."),
                     QStringLiteral("Buscando artistas que todavía no conoces..."),
                     QStringLiteral("Mezclando épocas y estilos inesperados..."),
                     QStringLiteral("Tu siguiente favorita puede estar aquí.")};
    spec.accent = accent();
    spec.icon = QStringLiteral("compass");
    auto api = VexaService::create();
    std::function<QCoro::Task<SongList>()> load = [api]() { return api->getSurpriseSongs(); };
    auto run = runWithMusicLoadingDialog<SongList>(this, spec, load);
    const SongList songs = co_await std::move(run);
    // Must come before the message below, which needs a living page to appear on.
    if (!self) co_return;
    if (songs.isEmpty()) {
        showSnackBar(this, QStringLiteral("No pudimos preparar Sorpréndeme. Revisa tu conexión e inténtalo otra vez."), 4000);
        Q_EMIT radioFinished();
        co_return;
    }
    auto playing = PlaybackController::instance().playSong(songs.first(), 0, songs, true);
    co_await std::move(playing);
    if (self) Q_EMIT radioFinished();
}

// Both arguments are taken by value on purpose: the caller passes references into the section's
// model, and refresh() can replace those seeds while this coroutine is suspended.
QCoro::Task<void> HomeScreen::_startRelationRadio(Json seed, QString kind) {
    QPointer<HomeScreen> self(this);
    const std::optional<qint64> id = home_rules::radioSeedId(seed);
    const QString name = home_rules::radioSeedName(seed);
    // Without a usable id there is nothing to request, so it ends before any dialog opens. The log
    // gets the raw id, or "null" when the seed is no object or has no such key.
    if (!id) {
        const QString raw = seed.is_object() && seed.contains("id") ? json::text(seed["id"]) : QStringLiteral("null");
        VLOG << QStringLiteral("[RADIO] ID inválido para radio de relación: ") + raw;
        Q_EMIT radioFinished();
        co_return;
    }
    MusicLoadingSpec spec;
    spec.title = QStringLiteral("Radio de ") + name;
    spec.messages = {QStringLiteral("Preparando 150 canciones sin detener el reproductor..."),
                     QStringLiteral("Evitando versiones que marcaste con pulgar abajo..."),
                     QStringLiteral("Tu radio está por comenzar.")};
    spec.accent = accent();
    spec.icon = kind == QLatin1String("artista") ? QStringLiteral("account") : QStringLiteral("equalizer");
    auto api = VexaService::create();
    // The request takes the id as text, so an id of 42 is sent as "42", together with the kind
    // that says which relation it belongs to.
    const QString value = QString::number(*id);
    std::function<QCoro::Task<SongList>()> load = [api, value, kind]() { return api->getRelationRadio(value, kind); };
    SongList songs;
    bool loaded = true;
    // An exception from the load or the dialog becomes a flag. The handler shows nothing itself,
    // because the page may be gone by then and has to be tested first.
    try {
        auto run = runWithMusicLoadingDialog<SongList>(this, spec, load);
        songs = co_await std::move(run);
    } catch (...) {
        loaded = false;
    }
    if (!self) co_return;
    // Kept apart from the empty list below, so the user can tell a radio that failed to load from
    // one that has no songs.
    if (!loaded) {
        showSnackBar(this, QStringLiteral("No se pudo preparar la radio de ") + name + QStringLiteral("."), 4000);
        Q_EMIT radioFinished();
        co_return;
    }
    if (songs.isEmpty()) {
        showSnackBar(this, QStringLiteral("No encontramos canciones para la radio de ") + name + QStringLiteral("."), 4000);
        Q_EMIT radioFinished();
        co_return;
    }
    auto starting = PlaybackController::instance().startRadioQueue(songs);
    // The queue may be loaded and still fail to start. That case gets its own message, and
    // radioFinished follows whether or not it started.
    const bool started = co_await std::move(starting);
    if (!self) co_return;
    if (!started)
        showSnackBar(this, QStringLiteral("La radio se cargó, pero no se pudo iniciar la reproducción."), 4000);
    Q_EMIT radioFinished();
}
