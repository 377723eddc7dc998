/*
 * Builds, paints and lays out the side column of the desktop home: logo, fold button, greeting,
 * eight entries and an account button with a popup menu. The state lives in the home object:
 * refresh() reads it, updates the widgets and ends in layoutChildren(), which also runs on resize.
 * Clicks go the other way, to the home's methods or its onOpenSection callback. The account menu
 * is a route: a chosen row pops it with a string, and the coroutine started by the account click
 * turns that string into an action.
 */
#include "core/navigator.h"
#include "platform/detach.h"
#include "screens/desktop/desktop_home_panels.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/mobile/vexa_mobile_widgets.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
// `section` is the number handed to onOpenSection and compared with the config's sectionIndex, so
// it must agree with the numbering used by the receiver of that callback.
struct Entry {
    int section;  // -1: "Reconocer"
    const char* label;
    const char* icon;
};
// The order here is the order on screen and the index into m_entries. Index and section differ
// after the fifth row: "Mi perfil" has index 6 but section 5. Adding or removing a row also means
// changing the literal 8 and 7 in sectionButton(), refresh() and layoutChildren().
const Entry kEntries[] = {{0, "Inicio", "home"},
                          {1, "Explorar", "compass-outline"},
                          {2, "Buscar", "magnify"},
                          {3, "Favoritos", "heart-outline"},
                          {4, "Playlists", "playlist-music-outline"},
                          {-1, "Reconocer", "microphone"},
                          {5, "Mi perfil", "account-outline"},
                          {6, "Ajustes", "cog-outline"}};

// The account menu: three entries and a divider; a choice pops the route
// with its value.
class AccountMenu : public QWidget {
public:
    explicit AccountMenu(QColor accent) {
        setObjectName(QStringLiteral("desktopAccountMenu"));
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(8, 8, 8, 8);
        col->setSpacing(2);
        // Adds one row. `value` serves both as the object name and as the string the route
        // returns, so it must match a branch in the account button's click handler.
        auto add = [&](const QString& value, const QString& label, const QString& icon, QColor colour) {
            auto* b = new HomeButton(
                [label, icon, colour](QPainter& p, const HomeButton& self) {
                    if (self.hovered() || self.isDown()) {
                        p.setPen(Qt::NoPen);
                        p.setBrush(QColor(255, 255, 255, self.isDown() ? 34 : 20));
                        p.drawRoundedRect(QRectF(self.rect()), 10, 10);
                    }
                    p.drawPixmap(12, (self.height() - 20) / 2, AppIcons::pixmap(icon, colour, 20, self.devicePixelRatioF()));
                    p.setPen(colour);
                    p.setFont(AppFonts::font(14, 600));
                    p.drawText(self.rect().adjusted(44, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
                },
                this);
            b->setObjectName(value);
            b->setAccessibleName(label);
            b->setFixedHeight(42);
            // The navigator is looked up at click time, because the menu has no parent yet while
            // it is being built. The pop resumes the coroutine waiting in openAccountMenu().
            connect(b, &QAbstractButton::clicked, this, [this, value] {
                if (auto* nav = AppNavigator::of(this)) nav->pop(value);
            });
            col->addWidget(b);
        };
        const QColor light(255, 255, 255, 225);
        add(QStringLiteral("profile"), QStringLiteral("Mi perfil"), QStringLiteral("account-outline"), light);
        add(QStringLiteral("settings"), QStringLiteral("Ajustes"), QStringLiteral("cog-outline"), light);
        // The community and the yearly review live on the phone home's
        // header; this shell reaches them here.
        add(QStringLiteral("messages"), QStringLiteral("Mensajes"), QStringLiteral("chat-outline"), light);
        add(QStringLiteral("review"), QStringLiteral("Ver Mi año en Vexa Rodiz"), QStringLiteral("creation"), light);
        auto* divider = new QWidget(this);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,28);"));
        col->addWidget(divider);
        add(QStringLiteral("logout"), QStringLiteral("Cerrar sesión"), QStringLiteral("logout"), QColor(255, 138, 128));
        Q_UNUSED(accent);
    }
    // Must follow the rows above: margins 8 + 8, five rows of 42, the divider of 1, five gaps of 2
    // and 4 spare make 241. openAccountMenu() uses this height to place the menu above the button,
    // so a sixth row left out here would push the menu over it.
    QSize sizeHint() const override { return {250, 8 + 42 * 5 + 1 + 5 * 2 + 8 + 4}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 30), 1));
        p.setBrush(QColor(18, 21, 30, 250));
        // The half pixel inset puts the 1 px outline on whole pixels and keeps it inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};
}  // namespace

DesktopHomeSidebar::DesktopHomeSidebar(DesktopHomeExperience* home, QWidget* parent) : HomeGlassPanel(home, parent) {
    // The click and paint handlers hold this guarded pointer and test it, since they may run when
    // the home is already gone.
    QPointer<DesktopHomeExperience> h(home);
    m_logo = new QLabel(this);
    m_logo->setAlignment(Qt::AlignCenter);
    m_fold = homeControlIcon(QStringLiteral("chevron-double-left"), QStringLiteral("Plegar menú"), home, this, 36, 20);
    connect(m_fold, &QAbstractButton::clicked, this, [h] {
        if (h) h->toggleSidebar();
    });
    m_greeting = new QLabel(this);
    m_greeting->setTextFormat(Qt::PlainText);
    m_greeting->setFont(AppFonts::font(22, 800));
    m_greeting->setStyleSheet(QStringLiteral("color: white;"));
    // A short window (a phone lying on its side, a low desktop window)
    // leaves the entries less height than even their smallest size: they
    // scroll under a thin bar rather than slide under the account button.
    m_entriesArea = new QScrollArea(this);
    m_entriesArea->setObjectName(QStringLiteral("sidebarEntries"));
    m_entriesArea->setFrameShape(QFrame::NoFrame);
    m_entriesArea->setFocusPolicy(Qt::NoFocus);  // the entries take the focus
    m_entriesArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget() takes ownership of it.
    auto* entriesBox = new QWidget;
    m_entriesArea->setWidget(entriesBox);
    // The glass of the panel shows through.
    entriesBox->setAutoFillBackground(false);
    m_entriesArea->viewport()->setAutoFillBackground(false);
    vexa_mobile::useThinScrollBarsWithin(this);
    for (const Entry& e : kEntries) {
        const QString label = QString::fromUtf8(e.label);
        const QString icon = QString::fromUtf8(e.icon);
        // The label and icon are captured by value: the button paints long after this loop's
        // variables are gone.
        auto* b = new HomeButton(
            [h, label, icon, this](QPainter& p, const HomeButton& self) {
                const QColor accent = h ? h->accent() : QColor(33, 150, 243);
                const double t = self.highlight();
                // The fill grows with the highlight, from alpha 0 to 40 of 255 (about 0.16). Hover
                // raises it to at least 0.09, so a plain entry lights up while a fully highlighted
                // one keeps its stronger fill.
                QColor fill(accent.red(), accent.green(), accent.blue(), int(40 * t));
                if (self.hovered()) fill = QColor::fromRgbF(fill.redF(), fill.greenF(), fill.blueF(), std::max(fill.alphaF(), 0.09f));
                p.setPen(Qt::NoPen);
                p.setBrush(fill);
                p.drawRoundedRect(QRectF(self.rect()), 14, 14);
                const QColor light(255, 255, 255, 200);
                // Mixes the icon colour channel by channel: light at highlight 0, the accent at 1,
                // halfway between them at 0.5. The result is opaque even though `light` is not.
                const QColor ic = QColor::fromRgbF(light.redF() + (accent.redF() - light.redF()) * t,
                                                   light.greenF() + (accent.greenF() - light.greenF()) * t,
                                                   light.blueF() + (accent.blueF() - light.blueF()) * t, 1.0);
                const bool folded = collapsed();
                const int iconSize = 22;
                const int ix = folded ? (self.width() - iconSize) / 2 : 14;
                p.drawPixmap(ix, (self.height() - iconSize) / 2, AppIcons::pixmap(icon, ic, iconSize, self.devicePixelRatioF()));
                if (!folded) {
                    p.setPen(t > 0.5 ? QColor(Qt::white) : light);
                    p.setFont(AppFonts::font(15, t > 0.5 ? 700 : 500));
                    // The text starts at 50, past the icon (14 + 22) and a gap of 14, and stops 8
                    // before the edge. The width for eliding is therefore the button's width less
                    // 58; the two must change together.
                    p.drawText(self.rect().adjusted(50, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                               p.fontMetrics().elidedText(label, Qt::ElideRight, self.width() - 58));
                }
            },
            entriesBox);
        b->setAccessibleName(label);
        b->setToolTip(label);
        // Lets eventFilter() see the entry gain focus and scroll it into view.
        b->installEventFilter(this);
        const int section = e.section;
        // The negative section marks an action rather than a page, so it opens the identify flow
        // and never reaches onOpenSection.
        if (section < 0) {
            m_identify = b;
            connect(b, &QAbstractButton::clicked, this, [h] {
                if (h) h->openIdentify();
            });
        } else {
            connect(b, &QAbstractButton::clicked, this, [h, section] {
                if (h && h->config().onOpenSection) h->config().onOpenSection(section);
            });
        }
        // Both kinds of entry are appended, which keeps m_entries parallel to kEntries.
        m_entries.append(b);
    }
    m_avatar = new ProfileAvatar(this);
    m_account = new HomeButton(
        [h, this](QPainter& p, const HomeButton& self) {
            if (self.hovered() || self.isDown()) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(255, 255, 255, self.isDown() ? 30 : 16));
                p.drawRoundedRect(QRectF(self.rect()), 16, 16);
            }
            // When folded there is room for the avatar alone, which is a child widget and paints
            // itself.
            if (collapsed() || !h) return;
            p.setPen(Qt::white);
            p.setFont(AppFonts::font(14, 700));
            // Leaves 58 on the left for the avatar (10 + 40 and a gap of 8) and 36 on the right
            // for the chevron.
            const QRect text = self.rect().adjusted(58, 0, -36, 0);
            p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                       p.fontMetrics().elidedText(desktop_home::displayName(h->_username), Qt::ElideRight, text.width()));
            p.drawPixmap(self.width() - 28, (self.height() - 18) / 2,
                         AppIcons::pixmap(QStringLiteral("chevron-up"), QColor(255, 255, 255, 170), 18, self.devicePixelRatioF()));
        },
        this);
    m_account->setToolTip(QStringLiteral("Cuenta"));
    m_account->setAccessibleName(QStringLiteral("Cuenta"));
    // As a child of the button the avatar moves with it, and layoutChildren() places it in the
    // button's coordinates.
    m_avatar->setParent(m_account);
    // Without this the avatar would take the clicks made on it and the menu would not open from
    // there.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_account, &QAbstractButton::clicked, this, [this, h] {
        // The lambda captures nothing and gets its pointers as parameters. Parameters are copied
        // into the coroutine's frame, while captures would die with the temporary lambda at the
        // first suspension.
        detach([](QPointer<DesktopHomeSidebar> self, QPointer<DesktopHomeExperience> h) -> QCoro::Task<void> {
            const QString value = co_await self->openAccountMenu();
            // The home may have been destroyed while the menu was open. An empty value, as when no
            // navigator is found, matches no branch below.
            if (!h) co_return;
            // 5 and 6 are the sections of "Mi perfil" and "Ajustes" in kEntries.
            if (value == QLatin1String("profile") && h->config().onOpenSection) h->config().onOpenSection(5);
            else if (value == QLatin1String("settings") && h->config().onOpenSection) h->config().onOpenSection(6);
            else if (value == QLatin1String("messages")) h->openMessaging();
            else if (value == QLatin1String("review")) co_await h->openYearReview();
            else if (value == QLatin1String("logout")) h->signOutFromMenu();
        }(this, h));
    });
}

// Finds the button by section, not by position: section 5 gives the button at index 6, -1 gives
// "Reconocer", and an unknown number such as 7 gives null.
HomeButton* DesktopHomeSidebar::sectionButton(int section) const {
    for (int i = 0; i < 8; ++i)
        if (kEntries[i].section == section) return m_entries.value(i);
    return nullptr;
}

// Without a home the column counts as unfolded.
bool DesktopHomeSidebar::collapsed() const {
    if (!m_home) return false;
    return desktop_home::sidebarCollapsed(m_home->layoutMetrics(), m_home->_sidebarCollapsed);
}

// Shows the menu and waits for the route to close, giving the chosen value or an empty string. No
// member is touched after the wait, so the coroutine doesn't depend on the sidebar still being
// there when it resumes.
QCoro::Task<QString> DesktopHomeSidebar::openAccountMenu() {
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) nav = rootNavigatorKey();
    if (!nav) co_return QString();
    RouteOptions options;
    options.barrierColor = Qt::transparent;
    auto* menu = new AccountMenu(m_home ? m_home->accent() : QColor());
    const QPoint global = m_account->mapToGlobal(QPoint(0, 0));
    // The anchor is in the navigator's coordinates, hence the way through global ones. With the
    // button's top at 600 there, the menu starts at 600 - 241 - 8 = 351 and ends 8 above the
    // button.
    QPoint anchor = nav->mapFromGlobal(global);
    anchor.setY(anchor.y() - menu->sizeHint().height() - 8);
    options.anchor = anchor;
    const QVariant v = co_await nav->pushForResult(menu, RouteKind::Dialog, options);
    co_return v.toString();
}

// Call this after a change in the home's state; nothing here listens for one. The logo's size and
// the fold button's visibility are set before layoutChildren() because it reads both.
void DesktopHomeSidebar::refresh() {
    if (!m_home) return;
    const bool folded = collapsed();
    const desktop_home::LayoutMetrics m = m_home->layoutMetrics();
    const int section = m_home->config().sectionIndex;
    for (int i = 0; i < 8; ++i) {
        // The first test keeps "Reconocer" from being highlighted even if sectionIndex were -1.
        m_entries[i]->setHighlighted(kEntries[i].section >= 0 && kEntries[i].section == section);
        m_entries[i]->update();
    }
    // In a small or tight window the column is folded whatever the user chose, so the button would
    // have no effect.
    m_fold->setVisible(!m.small());
    setControlIcon(m_fold, folded ? QStringLiteral("chevron-double-right") : QStringLiteral("chevron-double-left"), false);
    m_fold->setToolTip(folded ? QStringLiteral("Desplegar menú") : QStringLiteral("Plegar menú"));
    m_greeting->setText(desktop_home::greeting(m_home->_username));
    m_greeting->setVisible(!folded);
    const QString name = desktop_home::displayName(m_home->_username);
    m_avatar->setSource(m_home->_avatarUrl, desktop_home::initialOf(name), m_home->accent());
    m_account->update();
    // The logo box: 64, 48 when collapsed, 42 when collapsed and tight.
    const int box = !folded ? 64 : (m.tight() ? 42 : 48);
    const QPixmap& logo = AppIcons::logo();
    const qreal dpr = devicePixelRatioF();
    // Drawn in device pixels so it stays sharp: a box of 64 at a ratio of 1.5 gives a pixmap of 96
    // by 96, still painted in logical units.
    QPixmap shown(QSize(box, box) * dpr);
    shown.setDevicePixelRatio(dpr);
    shown.fill(Qt::transparent);
    {
        QPainter p(&shown);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QColor a = m_home->accent();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(a.red(), a.green(), a.blue(), 40));
        p.drawRoundedRect(QRectF(0, 0, box, box), box * 0.28, box * 0.28);
        if (!logo.isNull()) {
            const QRectF r(box * 0.14, box * 0.14, box * 0.72, box * 0.72);
            const QPixmap scaled = logo.scaled((r.size() * dpr).toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            p.drawPixmap(QPointF(r.x() + (r.width() - scaled.width() / dpr) / 2, r.y() + (r.height() - scaled.height() / dpr) / 2),
                         scaled);
        } else {
            // With no logo, a note icon fills the box less 4 on each side: 56, 40 or 34 for the
            // three box sizes.
            const int icon = std::min(64, box - 8);
            p.drawPixmap((box - icon) / 2, (box - icon) / 2, AppIcons::pixmap(QStringLiteral("music-note"), a, icon, dpr));
        }
    }
    m_logo->setPixmap(shown);
    m_logo->setFixedSize(box, box);
    layoutChildren();
}

void DesktopHomeSidebar::resizeEvent(QResizeEvent*) { layoutChildren(); }

bool DesktopHomeSidebar::eventFilter(QObject* watched, QEvent* event) {
    // An entry reached by Tab scrolls into sight.
    if (event->type() == QEvent::FocusIn)
        if (auto* b = qobject_cast<HomeButton*>(watched); b && m_entries.contains(b)) m_entriesArea->ensureWidgetVisible(b, 0, 0);
    // The event is passed on, not consumed, so the entry still handles its focus change.
    return HomeGlassPanel::eventFilter(watched, event);
}

// Places the logo, fold button, greeting and entries from the top down and the account button from
// the bottom up; the entries get what is left between them.
void DesktopHomeSidebar::layoutChildren() {
    if (!m_home) return;
    const desktop_home::LayoutMetrics m = m_home->layoutMetrics();
    const bool folded = collapsed();
    const int side = !folded ? 18 : (m.tight() ? 8 : 10);
    const int top = m.tight() ? 12 : 20;
    const int bottom = m.tight() ? 12 : 18;
    // Set before inner() is read, so that the rectangle reflects the padding of the current
    // layout.
    setPadding(QMargins(side, top, side, bottom));
    const QRect in = inner();
    int y = in.top();
    const int box = m_logo->width();
    if (folded) {
        m_logo->move(in.left() + (in.width() - box) / 2, y);
        y += box + 10;
        if (m_fold->isVisible()) {
            m_fold->move(in.left() + (in.width() - m_fold->width()) / 2, y);
            y += m_fold->height() + 8;
        }
    } else {
        m_logo->move(in.left(), y);
        // QRect::right() is the last pixel inside the rectangle, so the + 1 makes the button end
        // flush with the edge. It is centred on the logo's height.
        m_fold->move(in.right() + 1 - m_fold->width(), y + (box - m_fold->height()) / 2);
        y += box + 16;
        m_greeting->setGeometry(in.left(), y, in.width(), 32);
        // The greeting's height of 32 plus a gap of 12.
        y += 44;
    }
    const int accountH = folded ? 52 : 60;
    const int entriesBottom = in.bottom() - accountH - 12;
    // Can reach 0 in a very low window, never below, so the scroll area doesn't get a negative
    // height.
    const int room = std::max(0, entriesBottom - y);
    // A short window (a phone lying on its side) gives the entries less
    // height; below their smallest size they scroll in their own area.
    const int entryH = std::clamp((room - 7 * 2) / 8, 28, folded ? 48 : 46);
    // Evenly spaced, never crowded: the spacing shrinks to 2 when the room is short.
    const int spacing = std::clamp((room - 8 * entryH) / 7, 2, 14);
    m_entriesArea->setGeometry(in.left(), y, in.width(), room);
    // The area doesn't resize its widget, so the content height is set here. Unfolded with room
    // 400, entries are 46 high and 4 apart, 396 in total, and fit. With room 200 they stop at 28
    // and 2 apart, 238 in total, and scroll.
    m_entriesArea->widget()->resize(in.width(), 8 * entryH + 7 * spacing);
    int ey = 0;
    for (HomeButton* b : m_entries) {
        b->setGeometry(0, ey, in.width(), entryH);
        ey += entryH + spacing;
    }
    m_account->setGeometry(in.left(), in.bottom() + 1 - accountH, in.width(), accountH);
    // Centres the avatar, taken as 40 px, in the button's height, and when folded in its width
    // too.
    m_avatar->move(folded ? (m_account->width() - 40) / 2 : 10, (accountH - 40) / 2);
}
