/*
 * Shows the song recognition page: a title bar, three tabs and one page per tab, for recognition,
 * its beta test and the history. One controller holds the recognition state, and both stage views
 * share it: on each `changed` signal a view throws away its content and builds it anew from what
 * the controller then says. Buttons call back into the controller or the screen, mostly as
 * detached coroutines, and the outcome returns as another `changed` or a snack bar message. The
 * controller must exist before the views are built and is opened after them, and on destruction it
 * goes first. The report dialog and the manual search are pushed as routes on the nearest
 * navigator.
 */
#include "screens/identify_screen.h"
#include "widgets/plain_text.h"

#include "core/navigator.h"
#include "platform/detach.h"
#include "screens/search_screen.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/cached_image.h"
#include "widgets/found_songs_history_view.h"
#include "widgets/library_parts.h"
#include "widgets/playlist_dialogs.h"
#include "widgets/snack_bar_host.h"
#include "widgets/song_list_model.h"
#include "widgets/told_size.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

using library_parts::ButtonKind;

namespace {
// Green stands for a match or a confirmation, red for a rejection or an error, amber for a
// possible match or a warning, and the accent colours the main buttons.
const QColor kGreen(0x22, 0xC5, 0x5E);
const QColor kRed(0xEF, 0x44, 0x44);
const QColor kAmber(0xF5, 0x9E, 0x0B);
const QColor kAccent(0x7C, 0x4D, 0xFF);
// Length of the fade-in when a stage view moves to another state.
constexpr int kFadeMs = 450;
// Time for one direction of the pulse only. The disc grows for 1400 ms and then shrinks for 1400
// ms, so a full breath takes 2800 ms.
constexpr int kPulseMs = 1400;
constexpr int kColumnWidth = 560;

// Headings and paragraphs of the centred views come from here. The word wrap lets long titles and
// messages grow downwards instead of widening the column.
QLabel* text(const QString& s, int size, int weight, const QColor& color, QWidget* parent = nullptr) {
    auto* l = library_parts::label(s, size, weight, color, parent);
    l->setAlignment(Qt::AlignHCenter);
    l->setWordWrap(true);
    return l;
}

// Accepts a null song, a song without an artist and an artist made of spaces only; all three give
// the placeholder, so callers can show the result without a check.
QString artistOf(const SongPtr& song) {
    const QString a = song && song->artist ? song->artist->trimmed() : QString();
    return a.isEmpty() ? QStringLiteral("Artista desconocido") : a;
}

// Returns the button it was given, so the call can wrap a button factory in one expression. The
// icon defaults to white, which suits the filled buttons.
QPushButton* withIcon(QPushButton* b, const QString& icon, const QColor& color = Qt::white) {
    b->setIcon(AppIcons::icon(icon, color, 20));
    b->setIconSize(QSize(20, 20));
    return b;
}

// Only the side padding varies between the narrow and the wide layout. Tabs that are not selected
// keep a transparent 3px bottom border, so selecting one colours the line without shifting its
// text.
QString tabStyle(int padding) {
    return QStringLiteral("QTabBar::tab{background:transparent;color:rgba(255,255,255,0.62);padding:10px %1px;"
                          "border:none;border-bottom:3px solid transparent;}"
                          "QTabBar::tab:hover{color:white;background:rgba(255,255,255,0.04);}"
                          "QTabBar::tab:selected{color:white;border-bottom:3px solid #A78BFA;}")
        .arg(padding);
}

// A round button filled with a tint of its colour.
QPushButton* roundButton(const QString& icon, const QColor& color, int size, const QString& tooltip) {
    auto* b = new QPushButton;
    // The icon takes half the diameter: 24 px in a 48 px button, 17 px in a 34 px one.
    b->setIcon(AppIcons::icon(icon, color, size / 2));
    b->setIconSize(QSize(size / 2, size / 2));
    b->setFixedSize(size, size);
    b->setToolTip(tooltip);
    // The button has no text, so the tooltip also serves as the name that screen readers announce.
    b->setAccessibleName(tooltip);
    b->setCursor(Qt::PointingHandCursor);
    // One colour gives three strengths by its alpha: 40 at rest, 80 under the pointer, and 120 for
    // the border and the pressed state.
    const QColor fill(color.red(), color.green(), color.blue(), 40);
    const QColor hover(color.red(), color.green(), color.blue(), 80);
    // The first `arg` call fills %1 and %2 together, the next ones fill %3 and %4. %2 is used
    // twice, as border and as pressed background. A radius of half the size turns the square
    // button into a circle.
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:1px solid %2;border-radius:%3px;}"
                                    "QPushButton:hover{background:%4;}"
                                    "QPushButton:pressed{background:%2;}"
                                    "QPushButton:focus{border:1px solid white;}")
                         .arg(fill.name(QColor::HexArgb), QColor(color.red(), color.green(), color.blue(), 120).name(QColor::HexArgb))
                         .arg(size / 2)
                         .arg(hover.name(QColor::HexArgb)));
    return b;
}

// The listening view's disc: an equaliser that breathes with the page's
// pulse.
class PulseDisc : public QWidget {
public:
    explicit PulseDisc(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(220, 220); }
    // Maps a phase from 0 to 1 onto a scale from 0.88 to 1.18. Halfway, at 0.5, the scale is 1.03
    // and the disc's radius 90 * 1.03 = 92.7 px.
    void setPhase(double t) {
        m_scale = 0.88 + (1.18 - 0.88) * t;
        update();
    }

protected:
    // Paints from back to front: the glow, then the opaque disc over its middle, then the icon.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // QRect::center() gives whole pixels, 109 in a widget 220 px wide. The added half pixel
        // brings the point closer to the real middle at 110.
        const QPointF c = rect().center() + QPointF(0.5, 0.5);
        const double r = 90 * m_scale;
        // The glow keeps its full strength up to 0.6 * 1.25 = 0.75 of the disc's radius, which the
        // disc covers, so only the part that fades out is seen around the edge.
        QRadialGradient glow(c, r * 1.25);
        glow.setColorAt(0.6, QColor(255, 255, 255, 40));
        glow.setColorAt(1.0, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, r * 1.22, r * 1.22);
        QLinearGradient fill(c - QPointF(r, r), c + QPointF(r, r));
        fill.setColorAt(0, QColor(0xA7, 0x8B, 0xFA));
        fill.setColorAt(1, QColor(0x60, 0x3C, 0xF0));
        p.setBrush(fill);
        p.drawEllipse(c, r, r);
        // The icon grows with the disc, from 63 px at the smallest scale to 84 px at the largest.
        // The pixmap is requested at that size and at the screen's pixel ratio, rather than
        // stretched from a fixed one.
        const int icon = int(72 * m_scale);
        p.drawPixmap(QRectF(c.x() - icon / 2.0, c.y() - icon / 2.0, icon, icon).toRect(),
                     AppIcons::pixmap(QStringLiteral("equalizer"), Qt::white, icon, devicePixelRatioF()));
    }

private:
    // Scale used until the first pulse value arrives, for a disc that is painted straight after a
    // rebuild.
    double m_scale = 1.0;
};

// A centred column of at most `kColumnWidth` inside the scrolled area.
QWidget* column(QWidget* inner, bool narrow) {
    auto* host = new QWidget;
    auto* h = new QHBoxLayout(host);
    // A narrow view gives up side margin to leave more room for the content: 24 px in total
    // instead of 40.
    h->setContentsMargins(narrow ? 10 : 20, 24, narrow ? 14 : 20, 24);
    h->addStretch();
    // The stretch of 100 lets the inner widget take the width first, up to its maximum. The
    // spacers on both sides have no stretch and share what is left: in a view 1000 px wide, 960
    // remain inside the margins, 560 go to the content and 200 to each side.
    h->addWidget(inner, 100);
    h->addStretch();
    inner->setMaximumWidth(kColumnWidth);
    return host;
}

// Starts without margins, because column() already keeps the distance from the edges. Cards that
// need an inner margin set it on the returned layout.
QVBoxLayout* vbox(QWidget* w, int spacing = 14) {
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

// The stops of a diagonal background: IdentifyStageView::paintEvent puts `a` in the top left
// corner, `b` a little past the middle and `c` in the bottom right corner.
struct Gradient {
    QColor a, b, c;
};
// An empty state gets the recording colours, so a view that has not yet shown a state can still be
// painted.
Gradient gradientFor(std::optional<IdentifyState> state) {
    switch (state.value_or(IdentifyState::recording)) {
    case IdentifyState::recording: return {QColor(0x1E, 0x13, 0x4A), QColor(0x33, 0x1B, 0x63), QColor(0x0B, 0x24, 0x3F)};
    case IdentifyState::processing: return {QColor(0x0E, 0x1F, 0x33), QColor(0x1A, 0x36, 0x52), QColor(0x22, 0x1A, 0x4D)};
    case IdentifyState::result: return {QColor(0x0A, 0x2E, 0x2A), QColor(0x12, 0x3A, 0x4A), QColor(0x1A, 0x16, 0x3A)};
    case IdentifyState::error: return {QColor(0x33, 0x0E, 0x18), QColor(0x3A, 0x16, 0x2E), QColor(0x15, 0x12, 0x2A)};
    }
    // Reached only when no case matches; the three colours are then invalid QColors.
    return {};
}

// The wrong-identification dialog: three inputs, a note, cancel and send.
class WrongIdentificationDialog : public SurfacePanel {
public:
    // The heading shows the suggested song, while the inputs start from the controller's detected
    // artist, title and album. The user therefore corrects what was heard, not the suggestion.
    // Buttons are only created here; _openWrongIdentificationReport connects them.
    WrongIdentificationDialog(const IdentifyCandidate& candidate, IdentifyController* controller)
        : SurfacePanel(SurfacePanel::Shape::Dialog) {
        setObjectName(QStringLiteral("wrongIdentificationDialog"));
        setFixedWidth(420);
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(24, 22, 24, 20);
        l->setSpacing(10);
        auto* title = library_parts::label(QStringLiteral("¿No es esta canción?"), 19, 700, Qt::white, this);
        l->addWidget(title);
        l->addWidget(library_parts::label(QStringLiteral("Vexa Rodiz sugirió:"), 13, 500, QColor(255, 255, 255, 170), this));
        const SongPtr& song = candidate.song;
        // A candidate without a song gives an empty first line and the placeholder artist below
        // it.
        auto* suggested = library_parts::label((song ? song->title : QString()) + QLatin1Char('\n') + artistOf(song), 15,
                                               600, Qt::white, this);
        suggested->setWordWrap(true);
        l->addWidget(suggested);
        if (candidate.score)
            l->addWidget(library_parts::label(
                QStringLiteral("Coincidencia ") + IdentifyController::_formatScore(candidate.score), 13, 500, kGreen, this));
        l->addSpacing(4);
        l->addWidget(library_parts::label(QStringLiteral("Ayúdanos a corregirla:"), 14, 600, Qt::white, this));
        artist = field(l, QStringLiteral("Artista correcto"), QStringLiteral("Ej. Luna Arriaga"), QStringLiteral("account"),
                       controller->_detectedArtist(), QStringLiteral("wrongArtist"));
        title_ = field(l, QStringLiteral("Canción correcta"), QStringLiteral("Ej. Noches de marea"),
                       QStringLiteral("music-note"), controller->_detectedTitle(), QStringLiteral("wrongTitle"));
        album = field(l, QStringLiteral("Álbum"), QStringLiteral("Opcional"), QStringLiteral("album"),
                      controller->_detectedAlbum(), QStringLiteral("wrongAlbum"));
        auto* note = library_parts::label(QStringLiteral("Este reporte se enviara para revisarlo a profundidad."), 12, 400,
                                          QColor(255, 255, 255, 150), this);
        note->setWordWrap(true);
        l->addWidget(note);
        auto* actions = new QHBoxLayout;
        actions->addStretch();
        cancel = library_parts::button(QStringLiteral("Cancelar"), ButtonKind::Text, QColor(255, 255, 255, 200), this);
        cancel->setObjectName(QStringLiteral("wrongCancel"));
        send = withIcon(library_parts::button(QStringLiteral("Enviar reporte"), ButtonKind::Filled, kAccent, this),
                        QStringLiteral("send"));
        send->setObjectName(QStringLiteral("wrongSend"));
        // The ring is a child of the send button but in no layout, so setSending() has to place
        // it.
        ring = new BusyRing(18, send);
        ring->hide();
        actions->addWidget(cancel);
        actions->addWidget(send);
        l->addSpacing(6);
        l->addLayout(actions);
    }

    // Locks the inputs and both buttons while a report is on its way, which keeps a second click
    // from sending it twice. Calling it with false brings everything back for another try and
    // keeps the typed text.
    void setSending(bool on) {
        for (QLineEdit* e : {artist, title_, album}) e->setEnabled(!on);
        cancel->setEnabled(!on);
        send->setEnabled(!on);
        send->setText(on ? QStringLiteral("Enviando...") : QStringLiteral("Enviar reporte"));
        // The icon is taken away while sending, since the ring is drawn at the left of the button
        // in its place.
        send->setIcon(on ? QIcon() : AppIcons::icon(QStringLiteral("send"), Qt::white, 20));
        ring->setVisible(on);
        // Works from the button's present height, which the layout has settled by the time it is
        // clicked. A height of 40 puts the 18 px ring at y = 11.
        ring->move(14, (send->height() - 18) / 2);
    }

    // These are public because the screen's report coroutine reads the inputs and connects the
    // buttons. The widgets belong to the dialog's child tree and are deleted with it.
    QLineEdit* artist;
    QLineEdit* title_;
    QLineEdit* album;
    QPushButton* cancel;
    QPushButton* send;
    BusyRing* ring;

private:
    // Adds a caption and its input to the layout, so the order of the calls is the order on
    // screen. Without a prefill the hint stays visible in the empty input.
    QLineEdit* field(QVBoxLayout* l, const QString& label, const QString& hint, const QString& icon,
                     const QString& prefill, const QString& name) {
        l->addWidget(library_parts::label(label, 12, 600, QColor(255, 255, 255, 190), this));
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setPlaceholderText(hint);
        e->setFont(AppFonts::font(14));
        e->setStyleSheet(library_parts::fieldStyle());
        e->addAction(AppIcons::icon(icon, QColor(255, 255, 255, 170), 18), QLineEdit::LeadingPosition);
        if (!prefill.isEmpty()) e->setText(prefill);
        l->addWidget(e);
        return e;
    }
};
}  // namespace

// ---- the page ---------------------------------------------------------------

IdentifyScreen::IdentifyScreen(QWidget* parent) : IdentifyScreen(IdentifyHooks::defaults(), parent) {}

// The order matters. The controller comes first because the stage views read its state while they
// are constructed. The message connection and the views follow, and open() runs last, so that
// whatever it signals already finds its receivers.
IdentifyScreen::IdentifyScreen(IdentifyHooks hooks, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("identifyScreen"));
    m_controller = new IdentifyController(std::move(hooks), this);
    connect(m_controller, &IdentifyController::message, this, [this](const QString& t, const QColor& color) {
        showSnackBar(this, t, SnackBarHost::kDefaultMs, color);
    });
    build();
    m_controller->open();
}

// The controller is also a child of the screen. Deleting it here takes it off the child list, so
// QWidget's destructor does not delete it a second time.
IdentifyScreen::~IdentifyScreen() {
    // The controller goes first, so its recorder and file are released while
    // the views still exist.
    delete m_controller;
    m_controller = nullptr;
}

// Looks for the navigator around `context` and falls back to the root one, also when `context` is
// null. With neither, it returns null before a screen is created, so nothing leaks.
IdentifyScreen* IdentifyScreen::open(QWidget* context) {
    AppNavigator* nav = context ? AppNavigator::of(context) : nullptr;
    if (!nav) nav = rootNavigatorKey();
    if (!nav) return nullptr;
    auto* screen = new IdentifyScreen;
    RouteOptions options;
    options.name = QStringLiteral("identify");
    nav->push(screen, RouteKind::Page, options);
    return screen;
}

// Shared by the back button and the close buttons in the stage views. It removes the route that
// holds this widget; a screen shown without a navigator or a route is merely hidden.
void IdentifyScreen::closePage() {
    if (AppNavigator* nav = AppNavigator::of(this))
        if (Route* route = nav->routeOf(this)) {
            nav->removeRoute(route);
            return;
        }
    hide();
}

void IdentifyScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Three tabs fit a phone's width with a smaller font and less padding.
    const int width = ToldSize::of(this).width();
    // A width of 0 means that no size is known yet and counts as wide. 519 is narrow, 520 is not;
    // the stage views use the same limit.
    const bool narrow = width > 0 && width < 520;
    // The `narrow` property remembers which look was applied last, so fonts and style sheet change
    // only when the limit is crossed. It is unset at first, which reads as false and matches the
    // wide look that build() gives the tabs.
    if (m_tabs && m_tabs->property("narrow").toBool() != narrow) {
        m_tabs->setProperty("narrow", narrow);
        m_tabs->setFont(AppFonts::font(narrow ? 13 : 14, 600));
        m_tabs->setIconSize(narrow ? QSize(16, 16) : QSize(18, 18));
        m_tabs->setStyleSheet(tabStyle(narrow ? 8 : 14));
    }
}

// Solid colour behind the title bar and the tabs; the stage views paint their own gradient over
// it.
void IdentifyScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x0B, 0x0D, 0x17));
}

// Builds the bar, the tabs and the pages. Pages are added in the order of the tabs, recognise 0,
// beta 1 and history 2, because the tab index is used directly as the page index. Moving a tab
// means moving its page and the checks for index 2 as well.
void IdentifyScreen::build() {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* bl = new QHBoxLayout(bar);
    bl->setContentsMargins(12, 8, 16, 0);
    auto* back = library_parts::iconButton(QStringLiteral("chevron-left"), QStringLiteral("Cerrar"), Qt::white, 40, bar);
    back->setObjectName(QStringLiteral("identifyBack"));
    connect(back, &QPushButton::clicked, this, &IdentifyScreen::closePage);
    bl->addWidget(back);
    bl->addWidget(library_parts::label(QStringLiteral("Identificar canción"), 19, 700, Qt::white, bar));
    bl->addStretch();
    l->addWidget(bar);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("identifyTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    m_tabs->setFont(AppFonts::font(14, 600));
    m_tabs->setIconSize(QSize(18, 18));
    m_tabs->addTab(AppIcons::icon(QStringLiteral("microphone"), Qt::white, 18), QStringLiteral("Reconocer"));
    m_tabs->addTab(AppIcons::icon(QStringLiteral("flask-outline"), Qt::white, 18), QStringLiteral("Reconocer (beta)"));
    m_tabs->addTab(AppIcons::icon(QStringLiteral("history"), Qt::white, 18), QStringLiteral("Historial"));
    m_tabs->setStyleSheet(tabStyle(14));
    auto* tabRow = new QWidget(this);
    tabRow->setObjectName(QStringLiteral("identifyTabRow"));
    // Lets a plain QWidget paint the border from its style sheet. The selector names this one
    // widget, so the tab bar inside does not get the line too.
    tabRow->setAttribute(Qt::WA_StyledBackground);
    tabRow->setStyleSheet(QStringLiteral("#identifyTabRow{border-bottom:1px solid rgba(255,255,255,0.08);}"));
    auto* tl = new QHBoxLayout(tabRow);
    tl->setContentsMargins(8, 0, 8, 0);
    tl->addStretch();
    tl->addWidget(m_tabs);
    tl->addStretch();
    l->addWidget(tabRow);

    m_pages = new QStackedWidget(this);
    l->addWidget(m_pages, 1);

    // The second argument is the screen whose methods the buttons call, not the parent. The
    // stacked widget becomes the parent when the view is added.
    m_mainStage = new IdentifyStageView(m_controller, this);
    m_pages->addWidget(m_mainStage);

    // The test tab: its card until the test starts, then the stage.
    m_betaPages = new QStackedWidget;
    auto* intro = new QWidget;
    intro->setObjectName(QStringLiteral("betaIntro"));
    {
        auto* card = new SurfacePanel(SurfacePanel::Shape::Dialog);
        card->setColor(QColor(255, 255, 255, 18));
        card->setMaximumWidth(480);
        auto* cl = vbox(card, 14);
        cl->setContentsMargins(28, 28, 28, 28);
        auto* icon = new QLabel(card);
        icon->setPixmap(AppIcons::pixmap(QStringLiteral("flask-outline"), QColor(0xA7, 0x8B, 0xFA), 56, devicePixelRatioF()));
        icon->setAlignment(Qt::AlignHCenter);
        cl->addWidget(icon);
        cl->addWidget(text(QStringLiteral("Reconocer (beta)"), 20, 700, Qt::white, card));
        cl->addWidget(text(QStringLiteral("Modo de prueba. El resultado puede ser incorrecto. Usa los pulgares para "
                                          "confirmar o descartar cada coincidencia."),
                           14, 400, QColor(255, 255, 255, 190), card));
        auto* start = withIcon(library_parts::button(QStringLiteral("Iniciar prueba"), ButtonKind::Filled, kAccent, card),
                               QStringLiteral("microphone"));
        start->setObjectName(QStringLiteral("betaStart"));
        cl->addSpacing(4);
        cl->addWidget(start);
        // The test is started without waiting for it, and the page turns to the stage at once,
        // where the controller's state is shown as it changes. No handler set up here leads back
        // to the card.
        connect(start, &QPushButton::clicked, this, [this] {
            detach(m_controller->startBeta());
            m_betaPages->setCurrentIndex(1);
        });
        auto* il = new QVBoxLayout(intro);
        il->setContentsMargins(20, 20, 20, 20);
        il->addStretch();
        il->addWidget(card, 0, Qt::AlignHCenter);
        il->addStretch();
    }
    m_betaPages->addWidget(intro);
    // A second view on the same controller, with its own pulse and content. Both views rebuild on
    // every change, whichever tab is in front, so switching tabs needs no refresh.
    m_betaStage = new IdentifyStageView(m_controller, this);
    m_betaPages->addWidget(m_betaStage);
    m_pages->addWidget(m_betaPages);

    // The history tab: a ring until the user is known.
    m_historyPages = new QStackedWidget;
    auto* waiting = new QWidget;
    auto* wl = new QVBoxLayout(waiting);
    wl->addStretch();
    auto* ring = new BusyRing(40, waiting);
    ring->setObjectName(QStringLiteral("historyWaiting"));
    wl->addWidget(ring, 0, Qt::AlignHCenter);
    wl->addStretch();
    m_historyPages->addWidget(waiting);
    m_pages->addWidget(m_historyPages);

    // History is built on the first visit to its tab rather than together with the page.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        m_pages->setCurrentIndex(index);
        if (index == 2) showHistoryWhenReady();
    });
    // Covers the case where the history tab was opened before the user was known: the ring is then
    // replaced as soon as the context arrives. When another tab is in front nothing happens, as
    // the tab change will do it.
    connect(m_controller, &IdentifyController::contextLoaded, this, [this] {
        if (m_tabs->currentIndex() == 2) showHistoryWhenReady();
    });
}

// May be called any number of times: once the history exists it returns at once, and with an empty
// user id it leaves the ring in place for a later call. The list is limited to songs whose origin
// is the controller's `kOrigin`.
void IdentifyScreen::showHistoryWhenReady() {
    if (m_history || m_controller->userId().isEmpty()) return;
    m_history = new FoundSongsHistoryView(QMargins(16, 18, 16, 18),
                                          QStringList{QString::fromLatin1(IdentifyController::kOrigin)});
    m_history->setObjectName(QStringLiteral("identifyHistory"));
    m_historyPages->addWidget(m_history);
    m_historyPages->setCurrentWidget(m_history);
}

// Takes the candidate by value, since a coroutine can outlast its caller's argument; the copy
// lives as long as the coroutine. Without a navigator or a song no dialog is opened.
QCoro::Task<void> IdentifyScreen::_openWrongIdentificationReport(IdentifyCandidate candidate) {
    QPointer<IdentifyScreen> self(this);
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav || !candidate.song) co_return;
    auto* dialog = new WrongIdentificationDialog(candidate, m_controller);
    QPointer<WrongIdentificationDialog> guard(dialog);
    QPointer<AppNavigator> navGuard(nav);
    QPointer<IdentifyController> controller(m_controller);
    connect(dialog->cancel, &QPushButton::clicked, dialog, [guard, navGuard] {
        if (guard && navGuard)
            if (Route* r = navGuard->routeOf(guard)) navGuard->removeRoute(r);
    });
    auto submit = [guard, navGuard, controller, candidate]() -> QCoro::Task<void> {
        if (!guard || !controller) co_return;
        guard->setSending(true);
        auto call = controller->sendWrongIdentificationReport(candidate, guard->artist->text(), guard->title_->text(),
                                                              guard->album->text());
        const WrongReportOutcome outcome = co_await std::move(call);
        if (!guard) co_return;  // dismissed meanwhile: the report went anyway
        guard->setSending(false);
        // Both of these outcomes close the dialog, so a failed report is not left open for a
        // retry. With any other outcome it stays, with its inputs enabled again by
        // setSending(false).
        if (outcome == WrongReportOutcome::Sent || outcome == WrongReportOutcome::Failed)
            if (navGuard)
                if (Route* r = navGuard->routeOf(guard)) navGuard->removeRoute(r);
    };
    connect(dialog->send, &QPushButton::clicked, dialog, [submit] { detach(submit()); });
    RouteOptions options;
    options.name = QStringLiteral("wrong_identification");
    options.barrierDismissible = true;
    // Centres the dialog and keeps 12 px free on each side when space is short. An area of 360 by
    // 500 gives a width of 336; if the content wants 560 px in height it gets 476, and the dialog
    // sits at 12, 12.
    options.placement = [guard](const QSize& area) {
        const int w = std::min(420, area.width() - 24);
        if (guard) guard->setFixedWidth(w);
        // The wrapped labels need more lines in a narrow dialog, so the height is asked for after
        // the width is fixed. A negative answer means that height does not depend on width, and
        // the size hint is used instead.
        int wanted = guard ? guard->heightForWidth(w) : -1;
        if (wanted < 0) wanted = guard ? guard->sizeHint().height() : 560;
        const int h = std::min(wanted, area.height() - 24);
        return QRect((area.width() - w) / 2, (area.height() - h) / 2, w, h);
    };
    auto shown = nav->pushForResult(dialog, RouteKind::Dialog, options);
    co_await std::move(shown);
}

// Does nothing when the controller has no query to offer or the screen is in no navigator. The
// query is set before the push, so the search screen has it by the time it is shown.
QCoro::Task<void> IdentifyScreen::_openSearchFallback() {
    const QString query = m_controller->searchFallbackQuery();
    if (query.isEmpty()) co_return;
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) co_return;
    auto* search = new SearchScreen(m_controller->userId());
    search->initialQuery = query;
    search->showBackControl();
    RouteOptions options;
    options.name = QStringLiteral("search");
    auto pushed = nav->pushForResult(search, RouteKind::Page, options);
    co_await std::move(pushed);
}

// ---- the stage views --------------------------------------------------------

IdentifyStageView::IdentifyStageView(IdentifyController* controller, IdentifyScreen* screen, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_screen(screen) {
    // The view is a scroll area around one host widget, and rebuild() swaps the single content
    // widget in the host's layout.
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The host follows the viewport's size. Its content can then fill the height, which lets the
    // stretches in the builders centre it, and scrolling starts only when it needs more.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    // Scroll area, viewport and host must all leave their background unpainted, or they would
    // cover the gradient that paintEvent draws on the view behind them.
    scroll->viewport()->setAutoFillBackground(false);
    m_scrollHost = new QWidget;
    m_scrollHost->setAutoFillBackground(false);
    auto* hl = new QVBoxLayout(m_scrollHost);
    hl->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(m_scrollHost);
    m_scrollHost->setAutoFillBackground(false);  // setWidget turns it on; the gradient shows through
    l->addWidget(scroll);

    m_pulse = new QVariantAnimation(this);
    m_pulse->setStartValue(0.0);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(kPulseMs);
    m_pulse->setEasingCurve(QEasingCurve::InOutSine);
    // Each time an end is reached the direction turns and the animation starts again, which makes
    // an endless breath. Stopping part-way emits no `finished`, so stop() in rebuild() really ends
    // it.
    connect(m_pulse, &QVariantAnimation::finished, this, [this] {
        m_pulse->setDirection(m_pulse->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                : QAbstractAnimation::Forward);
        m_pulse->start();
    });
    // The signal reports later changes only, so the first content is built by the direct call that
    // follows.
    connect(m_controller, &IdentifyController::changed, this, &IdentifyStageView::rebuild);
    rebuild();
}

// Uses the state recorded by rebuild(), not the controller's current one, so background and
// content belong to the same state.
void IdentifyStageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Gradient g = gradientFor(m_shownState);
    QLinearGradient lg(rect().topLeft(), rect().bottomRight());
    lg.setColorAt(0, g.a);
    lg.setColorAt(0.55, g.b);
    lg.setColorAt(1, g.c);
    p.fillRect(rect(), lg);
}

// In the result state each resize replaces the whole content, so pointers to widgets inside it
// must not be kept. The other states have no grid to rearrange and are left alone.
void IdentifyStageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The button grid follows the width this view is given.
    if (m_shownState == IdentifyState::result) rebuild();
}

// Replaces the content with one built for the controller's present state. It runs from the
// constructor, on every `changed` signal and on resizes in the result state, so it has to cope
// with the same state several times in a row.
void IdentifyStageView::rebuild() {
    const IdentifyState state = m_controller->state();
    // `m_shownState` is empty before the first call, so that call counts as a change too.
    const bool stageChanged = m_shownState != state;
    m_shownState = state;
    // Each state has to set this: column() works on the widget without checking for null. The
    // builders return it without a parent, and the column's layout takes it over.
    QWidget* next = nullptr;
    switch (state) {
    case IdentifyState::recording: next = _buildListening(); break;
    case IdentifyState::processing: next = _buildProcessing(); break;
    case IdentifyState::result: next = _buildResult(); break;
    case IdentifyState::error: next = _buildError(); break;
    }
    if (state == IdentifyState::recording) {
        // A pulse that is already running goes on undisturbed when the view is rebuilt during
        // recording, and the new disc picks up its next value.
        if (m_pulse->state() != QAbstractAnimation::Running) m_pulse->start();
    } else {
        m_pulse->stop();
    }
    // The cast relies on the constructor having given the host a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(m_scrollHost->layout());
    if (m_content) {
        layout->removeWidget(m_content);
        m_content->hide();  // at once: the deferred delete may wait for the event loop
        // Deleted later, not here, because the rebuild may come from a click on a button inside
        // this very content, and that button must outlive its own signal.
        m_content->deleteLater();
    }
    const int width = ToldSize::of(this).width();
    m_content = column(next, width > 0 && width < 520);
    layout->addWidget(m_content);
    m_content->show();  // now, not on the next turn of the event loop
    // Fades only when the state differs and the view is on screen. A resize or a newly selected
    // candidate swaps the content without flicker, and the stage on a hidden tab skips the
    // animation.
    if (stageChanged && isVisible()) {
        // The content owns the effect and the effect owns the animation, so a rebuild in mid-fade
        // disposes of both along with the old content.
        auto* effect = new QGraphicsOpacityEffect(m_content);
        m_content->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", effect);
        fade->setDuration(kFadeMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        QPointer<QWidget> content(m_content);
        connect(fade, &QPropertyAnimation::finished, m_content, [content] {
            if (content) content->setGraphicsEffect(nullptr);  // plain painting once faded in
        });
        fade->start();
    }
    // Swapping a child does not repaint the view itself, and the gradient may have to change with
    // the state.
    update();
}

QWidget* IdentifyStageView::_buildListening() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("listeningView"));
    auto* l = vbox(w, 16);
    l->addStretch();
    auto* disc = new PulseDisc(w);
    // The disc is the context object, so the connection ends when a rebuild deletes the disc,
    // while the pulse lives on with the view.
    connect(m_pulse, &QVariantAnimation::valueChanged, disc, [disc](const QVariant& v) { disc->setPhase(v.toDouble()); });
    l->addWidget(disc, 0, Qt::AlignHCenter);
    l->addSpacing(8);
    l->addWidget(text(QStringLiteral("Escuchando tu entorno"), 24, 700, Qt::white, w));
    l->addWidget(text(QStringLiteral("Grabaré unos segundos para intentar reconocer la canción y compararla con el "
                                     "catálogo disponible."),
                      15, 400, QColor(255, 255, 255, 190), w));
    l->addStretch();
    return w;
}

// The heading is a copy of the status message at build time. A new message reaches the screen
// through the next rebuild.
QWidget* IdentifyStageView::_buildProcessing() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("processingView"));
    auto* l = vbox(w, 16);
    l->addStretch();
    auto* ring = new BusyRing(84, w);
    l->addWidget(ring, 0, Qt::AlignHCenter);
    l->addSpacing(12);
    auto* heading = text(m_controller->statusMessage(), 22, 700, Qt::white, w);
    heading->setObjectName(QStringLiteral("stageMessage"));
    l->addWidget(heading);
    l->addWidget(text(QStringLiteral("Reconociendo el audio y buscando coincidencias en Vexa Rodiz."), 15, 400,
                      QColor(255, 255, 255, 190), w));
    l->addStretch();
    return w;
}

// Shows the controller's message with two ways out: retry, whose state change replaces this view,
// and close, which leaves the page.
QWidget* IdentifyStageView::_buildError() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("errorView"));
    auto* l = vbox(w, 16);
    l->addStretch();
    auto* icon = new QLabel(w);
    icon->setPixmap(AppIcons::pixmap(QStringLiteral("alert-circle"), kRed, 88, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignHCenter);
    l->addWidget(icon);
    auto* message = text(m_controller->statusMessage(), 20, 700, Qt::white, w);
    message->setObjectName(QStringLiteral("stageMessage"));
    l->addWidget(message);
    l->addSpacing(8);
    auto* retry = withIcon(library_parts::button(QStringLiteral("Intentar otra vez"), ButtonKind::Filled, kAccent, w),
                           QStringLiteral("refresh"));
    retry->setObjectName(QStringLiteral("retryButton"));
    connect(retry, &QPushButton::clicked, this, [c = m_controller] { detach(c->retry()); });
    l->addWidget(retry, 0, Qt::AlignHCenter);
    auto* close = library_parts::button(QStringLiteral("Cerrar"), ButtonKind::Text, QColor(255, 255, 255, 210), w);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, m_screen, &IdentifyScreen::closePage);
    l->addWidget(close, 0, Qt::AlignHCenter);
    l->addStretch();
    return w;
}

// The style is bound to the chip's object name, so the label and icon inside do not get a
// background of their own.
QWidget* IdentifyStageView::_infoChip(const QString& icon, const QString& label) {
    auto* chip = new QWidget;
    chip->setObjectName(QStringLiteral("infoChip"));
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->setStyleSheet(QStringLiteral("#infoChip{background:rgba(255,255,255,0.10);border-radius:14px;}"));
    auto* l = new QHBoxLayout(chip);
    l->setContentsMargins(10, 5, 12, 5);
    l->setSpacing(6);
    auto* i = new QLabel(chip);
    i->setPixmap(AppIcons::pixmap(icon, QColor(255, 255, 255, 200), 16, devicePixelRatioF()));
    l->addWidget(i);
    auto* t = library_parts::label(QString(), 13, 500, Qt::white, chip);
    // The label is created empty because the text is shortened with the metrics of the label's own
    // font. Whatever is wider than 180 px ends in an ellipsis, and the tooltip keeps the full
    // text.
    t->setText(QFontMetrics(t->font()).elidedText(label, Qt::ElideRight, 180));
    t->setToolTip(plain_text::toolTip(label));
    l->addWidget(t);
    return chip;
}

// The small 34 px buttons of a candidate row. The view is the connection's context, so an action
// has to hold by value whatever it needs of its candidate.
QPushButton* IdentifyStageView::_candidateActionButton(const QColor& color, const QString& icon,
                                                       std::function<void()> action, const QString& tooltip) {
    auto* b = roundButton(icon, color, 34, tooltip);
    connect(b, &QPushButton::clicked, this, std::move(action));
    return b;
}

// Shows the first candidate in a large card and the others in a list below. With no songs it hands
// over to _buildMissingResult(). It relies on candidates() having an entry whenever songs() has
// one, and on that entry holding a song.
QWidget* IdentifyStageView::_buildResult() {
    if (m_controller->songs().isEmpty()) return _buildMissingResult();
    // The handlers below capture this copy, so they act on the song the card shows even if the
    // controller's list has changed by the time of the click.
    const IdentifyCandidate shown = m_controller->candidates().first();
    const SongPtr song = shown.song;
    IdentifyController* c = m_controller;
    IdentifyScreen* screen = m_screen;
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("resultView"));
    auto* l = vbox(w, 12);

    auto* card = new SurfacePanel(SurfacePanel::Shape::Dialog, w);
    card->setColor(QColor(255, 255, 255, 16));
    auto* cl = vbox(card, 10);
    cl->setContentsMargins(ToldSize::of(this).width() < 520 ? 14 : 20, 22, ToldSize::of(this).width() < 520 ? 14 : 20, 22);
    const int width = ToldSize::of(this).width();
    // The smaller cover makes room for the thumbs on a phone. At a width of 400, the column's
    // margins take 24 and the card's 28, which leaves 348. The row needs 48 + 14 + 200 + 14 + 48 =
    // 324; a cover of 240 would need 364.
    const int coverSize = width > 0 && width < 460 ? 200 : 240;
    auto* top = new QHBoxLayout;
    auto* down = roundButton(QStringLiteral("thumb-down"), kRed, 48, QStringLiteral("No es esta canción"));
    down->setObjectName(QStringLiteral("shownThumbDown"));
    connect(down, &QPushButton::clicked, this, [screen, shown] { detach(screen->_openWrongIdentificationReport(shown)); });
    auto* cover = new CachedImage(card);
    cover->setFixedSize(coverSize, coverSize);
    cover->setCornerRadius(18);
    cover->setSource(songCoverSource(*song));
    auto* up = roundButton(QStringLiteral("thumb-up"), kGreen, 48, QStringLiteral("Sí es esta canción"));
    up->setObjectName(QStringLiteral("shownThumbUp"));
    connect(up, &QPushButton::clicked, this, [c, shown] { c->_recordRecognitionHit(shown); });
    top->addStretch();
    top->addWidget(down, 0, Qt::AlignVCenter);
    top->addSpacing(14);
    top->addWidget(cover);
    top->addSpacing(14);
    top->addWidget(up, 0, Qt::AlignVCenter);
    top->addStretch();
    cl->addLayout(top);
    cl->addSpacing(6);
    // The wording and the colour both follow possibleMatch(): amber for an uncertain match, green
    // for a found one.
    auto* kind = text(c->possibleMatch() ? QStringLiteral("Posible coincidencia") : QStringLiteral("Coincidencia encontrada"),
                      13, 700, c->possibleMatch() ? kAmber : kGreen, card);
    kind->setObjectName(QStringLiteral("matchKind"));
    cl->addWidget(kind);
    auto* title = text(song->title, 24, 700, Qt::white, card);
    title->setObjectName(QStringLiteral("shownTitle"));
    cl->addWidget(title);
    cl->addWidget(text(artistOf(song), 16, 500, QColor(255, 255, 255, 200), card));

    // Chips in centred rows: all in one on a wide view, two per row on a
    // narrow one.
    auto* chips = new QVBoxLayout;
    chips->setSpacing(8);
    // At most four chips are added below: album, year, duration and score. Four per row therefore
    // keeps them on one line in a wide view.
    const int chipsPerRow = width > 0 && width < 520 ? 2 : 4;
    QHBoxLayout* chipRow = nullptr;
    int inRow = 0;
    QStringList chipTexts;
    // Opens a row when there is none or the current one is full, and first closes the full row
    // with a stretch so that it stays centred. With two per row and three chips, the third finds
    // `inRow` at 2, ends the first row and starts the second.
    auto addChip = [&](const QString& icon, const QString& t) {
        if (!chipRow || inRow == chipsPerRow) {
            if (chipRow) chipRow->addStretch();
            chipRow = new QHBoxLayout;
            chipRow->setSpacing(8);
            chipRow->addStretch();
            chips->addLayout(chipRow);
            inRow = 0;
        }
        chipRow->addWidget(_infoChip(icon, t));
        ++inRow;
        chipTexts << t;
    };
    // An album name made of spaces only gets no chip.
    if (song->album && !song->album->trimmed().isEmpty()) addChip(QStringLiteral("album"), song->album->trimmed());
    if (song->year) addChip(QStringLiteral("tag-outline"), QString::number(*song->year));
    if (song->duration) addChip(QStringLiteral("timer-sand"), IdentifyController::_formatDuration(song->duration));
    if (const auto score = c->shownScore())
        addChip(QStringLiteral("check-circle"), QStringLiteral("Coincidencia ") + IdentifyController::_formatScore(score));
    // Closes the last row, which addChip leaves open. Without any chip there is no row to close.
    if (chipRow) chipRow->addStretch();
    // Holds the full texts in display order, whereas the labels may be shortened.
    card->setProperty("chips", chipTexts);
    cl->addLayout(chips);
    cl->addSpacing(8);

    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    const int columns = width > 0 && width < 520 ? 2 : 3;
    int at = 0;
    // Fills the grid row by row in the order of the calls. The fifth button has `at` = 4: with
    // three columns it lands in row 1, column 1, with two in row 2, column 0.
    auto place = [&](QPushButton* b, const QString& name) {
        b->setObjectName(name);
        grid->addWidget(b, at / columns, at % columns);
        ++at;
    };
    auto* play = withIcon(library_parts::button(QStringLiteral("Reproducir"), ButtonKind::Filled, kAccent, card),
                          QStringLiteral("play"));
    // Play passes no candidate to the controller, unlike the other actions on this card.
    connect(play, &QPushButton::clicked, this, [c] { detach(c->playShown()); });
    place(play, QStringLiteral("playButton"));
    auto* queue = withIcon(library_parts::button(QStringLiteral("Añadir a cola"), ButtonKind::Outlined, kAccent, card),
                           QStringLiteral("playlist-play"));
    connect(queue, &QPushButton::clicked, this, [c, shown] { detach(c->queueCandidate(shown)); });
    place(queue, QStringLiteral("queueButton"));
    auto* fav = withIcon(library_parts::button(QStringLiteral("Favorito"), ButtonKind::Outlined, kAccent, card),
                         song->isFavorite ? QStringLiteral("heart") : QStringLiteral("heart-outline"),
                         song->isFavorite ? QColor(0xFF, 0x4D, 0x8D) : QColor(Qt::white));
    // The enabled state and the heart are taken from the controller and the song at build time, so
    // another rebuild is needed to show a change.
    fav->setEnabled(c->favoriteEnabled());
    fav->setProperty("favourite", song->isFavorite);
    // Marking a song as favourite also counts as a confirmation: it makes the same call as the
    // thumb-up button before the favourite is toggled. Adding to a playlist does so too.
    connect(fav, &QPushButton::clicked, this, [c, shown] {
        c->_recordRecognitionHit(shown);
        detach(c->_toggleFavorite(shown.song));
    });
    place(fav, QStringLiteral("favoriteButton"));
    auto* playlist = withIcon(library_parts::button(QStringLiteral("Playlist"), ButtonKind::Outlined, kAccent, card),
                              QStringLiteral("playlist-plus"));
    // The playlist dialog needs a user id, so the button is off while there is none.
    playlist->setEnabled(!c->userId().isEmpty());
    connect(playlist, &QPushButton::clicked, this, [c, shown, screen] {
        c->_recordRecognitionHit(shown);
        detach(showAddToPlaylistDialog(screen, shown.song, c->userId()));
    });
    place(playlist, QStringLiteral("playlistButton"));
    auto* wrong = withIcon(library_parts::button(QStringLiteral("¿No es esta canción?"), ButtonKind::Outlined, kAmber, card),
                           QStringLiteral("alert"), kAmber);
    connect(wrong, &QPushButton::clicked, this, [screen, shown] { detach(screen->_openWrongIdentificationReport(shown)); });
    place(wrong, QStringLiteral("wrongButton"));
    // Equal stretch gives the columns the same width, whatever the length of the button texts.
    for (int i = 0; i < columns; ++i) grid->setColumnStretch(i, 1);
    cl->addLayout(grid);
    l->addWidget(card);

    // The first candidate is already in the card, so the list needs at least a second one.
    if (c->candidates().size() >= 2) l->addWidget(_buildOtherCandidates());

    auto* close = library_parts::button(QStringLiteral("Cerrar"), ButtonKind::Text, QColor(255, 255, 255, 210), w);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, m_screen, &IdentifyScreen::closePage);
    l->addWidget(close, 0, Qt::AlignHCenter);
    l->addStretch();
    return w;
}

QWidget* IdentifyStageView::_buildOtherCandidates() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("otherCandidates"));
    auto* l = vbox(w, 8);
    auto* heading = library_parts::label(QStringLiteral("Otras versiones encontradas"), 16, 700, Qt::white, w);
    l->addSpacing(6);
    l->addWidget(heading);
    const auto all = m_controller->candidates();
    // Starts at 1 to skip the candidate shown in the card.
    for (int i = 1; i < all.size(); ++i) l->addWidget(_buildCandidateList(all[i]));
    return w;
}

// A row that selects its candidate when clicked outside its buttons.
class CandidateRow : public SurfacePanel {
public:
    CandidateRow(std::function<void()> onTap) : SurfacePanel(SurfacePanel::Shape::Dialog), m_onTap(std::move(onTap)) {
        setColor(QColor(255, 255, 255, 14));
        setRadius(14);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    // Acts on release, and only inside the row, so dragging off before letting go cancels the tap.
    // The buttons in the row handle their own clicks and these do not arrive here, while clicks on
    // the labels pass through to the row.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap) m_onTap();
    }
    // The brighter tint stays while the pointer is over one of the row's buttons, since Qt sends a
    // parent no leave event when the pointer enters its child.
    void enterEvent(QEnterEvent*) override { setColor(QColor(255, 255, 255, 26)); }
    void leaveEvent(QEvent*) override { setColor(QColor(255, 255, 255, 14)); }

private:
    std::function<void()> m_onTap;
};

// Builds a single row, despite its name; _buildOtherCandidates calls it once per candidate. The
// candidate must hold a song.
QWidget* IdentifyStageView::_buildCandidateList(const IdentifyCandidate& candidate) {
    IdentifyController* c = m_controller;
    IdentifyScreen* screen = m_screen;
    const SongPtr song = candidate.song;
    // Selecting rebuilds the view, so it runs after the click has finished.
    auto* row = new CandidateRow([c, candidate] {
        // The controller is the receiver of the queued call, so the call is dropped if the
        // controller is destroyed first. The candidate travels along as a copy.
        QMetaObject::invokeMethod(c, [c, candidate] { c->_selectCandidate(candidate); }, Qt::QueuedConnection);
    });
    row->setObjectName(QStringLiteral("candidateRow"));
    row->setProperty("songId", song->id);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(10, 10, 10, 10);
    l->setSpacing(10);
    auto* cover = new CachedImage(row);
    cover->setFixedSize(54, 54);
    cover->setCornerRadius(10);
    cover->setSource(songCoverSource(*song));
    l->addWidget(cover, 0, Qt::AlignTop);
    const int width = ToldSize::of(this).width();
    const bool narrow = width > 0 && width < 520;
    // Leaves room for the cover and the buttons. At a width of 360, the column's margins take 24,
    // the row's 20, the cover 54, three buttons with their gaps 110 and the two spacings 20, which
    // leaves 132 px for a text of 118.
    const int textWidth = narrow ? 118 : 220;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = library_parts::label(song->title, 15, 600, Qt::white, row);
    title->setWordWrap(true);
    title->setMinimumWidth(0);
    title->setMaximumWidth(textWidth);
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The wrapped title is cut by its height, because elidedText shortens a single line only. The
    // 2 px are slack below the second line.
    title->setMaximumHeight(QFontMetrics(title->font()).lineSpacing() * 2 + 2);  // two lines at most
    texts->addWidget(title);
    // Sets the text after the label exists, as the width has to be measured in that label's font.
    // The tooltip carries the unshortened text.
    auto elided = [textWidth](QLabel* label, const QString& t) {
        label->setText(QFontMetrics(label->font()).elidedText(t, Qt::ElideRight, textWidth));
        label->setToolTip(plain_text::toolTip(t));
        return label;
    };
    texts->addWidget(elided(library_parts::label(QString(), 13, 400, QColor(255, 255, 255, 190), row), artistOf(song)));
    if (song->album && !song->album->trimmed().isEmpty())
        texts->addWidget(
            elided(library_parts::label(QString(), 12, 400, QColor(255, 255, 255, 150), row), song->album->trimmed()));
    if (candidate.score)
        texts->addWidget(library_parts::label(
            QStringLiteral("Coincidencia ") + IdentifyController::_formatScore(candidate.score), 12, 600, kGreen, row));
    l->addLayout(texts, 1);
    auto* buttons = new QGridLayout;
    buttons->setSpacing(narrow ? 4 : 6);
    // Order on screen, matched by `names` below. Thumb-down and the amber alert button open the
    // same report dialog.
    QList<QPushButton*> list{
        _candidateActionButton(kGreen, QStringLiteral("thumb-up"), [c, candidate] { c->_recordRecognitionHit(candidate); },
                               QStringLiteral("Sí es esta canción")),
        _candidateActionButton(kRed, QStringLiteral("thumb-down"),
                               [screen, candidate] { detach(screen->_openWrongIdentificationReport(candidate)); },
                               QStringLiteral("No es esta canción")),
        _candidateActionButton(Qt::white, QStringLiteral("play"),
                               [c, candidate] {
                                   // Queued for the same reason as selecting a row: a rebuild that
                                   // follows must not happen inside the button's own click.
                                   QMetaObject::invokeMethod(
                                       c, [c, candidate] { detach(c->playCandidate(candidate)); }, Qt::QueuedConnection);
                               },
                               QStringLiteral("Reproducir")),
        _candidateActionButton(Qt::white, QStringLiteral("playlist-play"), [c, candidate] { detach(c->queueCandidate(candidate)); },
                               QStringLiteral("Añadir a cola")),
        _candidateActionButton(kAmber, QStringLiteral("alert"),
                               [screen, candidate] { detach(screen->_openWrongIdentificationReport(candidate)); },
                               QStringLiteral("No es esta canción")),
    };
    // Matched to `list` by position, so a button added or moved there needs the same change here.
    const QStringList names{QStringLiteral("rowThumbUp"), QStringLiteral("rowThumbDown"), QStringLiteral("rowPlay"),
                            QStringLiteral("rowQueue"), QStringLiteral("rowWrong")};
    const int perLine = narrow ? 3 : 5;
    for (int i = 0; i < list.size(); ++i) {
        list[i]->setObjectName(names[i]);
        buttons->addWidget(list[i], i / perLine, i % perLine);
    }
    l->addLayout(buttons);
    return row;
}

// Result state without a matching song in the list: it shows what was detected and offers a manual
// search, a report and another try. The title and artist have placeholders for empty values, the
// album is left out.
QWidget* IdentifyStageView::_buildMissingResult() {
    IdentifyController* c = m_controller;
    IdentifyScreen* screen = m_screen;
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("missingView"));
    auto* l = vbox(w, 12);
    l->addStretch();
    auto* badge = new QLabel(w);
    badge->setFixedSize(96, 96);
    badge->setAlignment(Qt::AlignCenter);
    // A radius of 48 px is half of the 96 px side, which makes the badge round.
    badge->setStyleSheet(QStringLiteral("background:rgba(167,139,250,0.22);border-radius:48px;"));
    badge->setPixmap(AppIcons::pixmap(QStringLiteral("magnify"), Qt::white, 44, devicePixelRatioF()));
    l->addWidget(badge, 0, Qt::AlignHCenter);
    l->addWidget(text(QStringLiteral("Canción detectada"), 13, 700, QColor(0xA7, 0x8B, 0xFA), w));
    const QString title = c->_detectedTitle();
    auto* heading = text(title.isEmpty() ? QStringLiteral("Canción detectada") : title, 24, 700, Qt::white, w);
    heading->setObjectName(QStringLiteral("detectedTitle"));
    l->addWidget(heading);
    const QString artist = c->_detectedArtist();
    l->addWidget(text(artist.isEmpty() ? QStringLiteral("Artista desconocido") : artist, 16, 500,
                      QColor(255, 255, 255, 200), w));
    if (!c->_detectedAlbum().isEmpty()) l->addWidget(text(c->_detectedAlbum(), 14, 400, QColor(255, 255, 255, 160), w));

    auto* box = new SurfacePanel(SurfacePanel::Shape::Dialog, w);
    // The amber of the warning icon, with an alpha of 30 as a faint fill.
    box->setColor(QColor(0xF5, 0x9E, 0x0B, 30));
    box->setRadius(14);
    auto* bl = new QHBoxLayout(box);
    bl->setContentsMargins(14, 14, 14, 14);
    bl->setSpacing(12);
    auto* warn = new QLabel(box);
    warn->setPixmap(AppIcons::pixmap(QStringLiteral("alert"), kAmber, 24, devicePixelRatioF()));
    bl->addWidget(warn, 0, Qt::AlignTop);
    auto* bt = new QVBoxLayout;
    auto* report = library_parts::label(c->_reportMessage(), 14, 600, Qt::white, box);
    report->setObjectName(QStringLiteral("reportMessage"));
    report->setWordWrap(true);
    bt->addWidget(report);
    auto* more = library_parts::label(QStringLiteral("Podrás verlo en el panel de administración para revisar si falta "
                                                     "subir el archivo, corregir metadatos o asociarla manualmente."),
                                      13, 400, QColor(255, 255, 255, 170), box);
    more->setWordWrap(true);
    bt->addWidget(more);
    bl->addLayout(bt, 1);
    l->addSpacing(4);
    l->addWidget(box);
    l->addSpacing(4);

    auto* search = withIcon(library_parts::button(QStringLiteral("Buscar manualmente"), ButtonKind::Filled, kAccent, w),
                            QStringLiteral("magnify"));
    search->setObjectName(QStringLiteral("searchFallback"));
    connect(search, &QPushButton::clicked, this, [screen] { detach(screen->_openSearchFallback()); });
    l->addWidget(search);
    // Read once per build and used for the text, the icon colour and the enabled state, so the
    // three agree. Once a case is reported, the button stays visible but disabled, which prevents
    // a second report.
    const bool reported = c->_reportedMissing();
    auto* reportButton = withIcon(
        library_parts::button(reported ? QStringLiteral("Caso ya reportado") : QStringLiteral("Reportar este caso"),
                              ButtonKind::Outlined, kAccent, w),
        QStringLiteral("flag-outline"), reported ? QColor(0x6A, 0x6D, 0x75) : QColor(Qt::white));
    reportButton->setObjectName(QStringLiteral("reportMissing"));
    reportButton->setEnabled(!reported);
    connect(reportButton, &QPushButton::clicked, this, [c] { detach(c->_reportMissingManually()); });
    l->addWidget(reportButton);
    auto* retry = withIcon(library_parts::button(QStringLiteral("Intentar otra vez"), ButtonKind::Outlined, kAccent, w),
                           QStringLiteral("refresh"));
    retry->setObjectName(QStringLiteral("retryButton"));
    connect(retry, &QPushButton::clicked, this, [c] { detach(c->retry()); });
    l->addWidget(retry);
    auto* close = library_parts::button(QStringLiteral("Cerrar"), ButtonKind::Text, QColor(255, 255, 255, 210), w);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, m_screen, &IdentifyScreen::closePage);
    l->addWidget(close, 0, Qt::AlignHCenter);
    l->addStretch();
    return w;
}
