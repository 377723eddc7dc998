/*
 * Shows one person's profile as a scrolling page with a cover, a card and three tabs, and carries
 * out the actions on it. The data lives in m_profile, m_rewards and m_sections; rebuild() throws
 * the widgets away and makes them again from that data, so an action changes the data first and
 * then asks for a rebuild. _load() reads the profile and raises m_loadGeneration, which
 * _loadSection() compares to drop a tab's answer from before a reload. Coroutines that go on using
 * the screen after a wait check a QPointer first, since the page may have closed. A new accent
 * goes through m_followers and restyles widgets in place.
 */
#include "screens/social_profile_screen.h"
#include "screens/conversation_screen.h"
#include "screens/profile_editor.h"
#include "core/app_hooks.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "screens/page_back_button.h"
#include "screens/playlist_detail_screen.h"
#include "screens/profile_content_list.h"
#include "screens/profile_sheets.h"
#include "screens/settings_screen.h"
#include "services/artwork_cache.h"
#include "services/identity_song_player.h"
#include "services/song_preview_player.h"
#include "services/social_sharing_service.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_services.h"
#include "theme/app_color_notifier.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/user_error_message.h"
#include "widgets/app_dialog_card.h"
#include "widgets/cached_image.h"
#include "widgets/glass_backdrop.h"
#include "widgets/line_limited_label.h"
#include "widgets/plain_text.h"
#include "widgets/profile_parts.h"
#include "widgets/shared_content_dialog.h"
#include "widgets/snack_bar_host.h"
#include "widgets/told_size.h"
#include "widgets/wrap_row.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace {
const QColor kPage = QColor::fromRgba(0xFF08090E);
// Indexed by tab. The order has to match the tab labels in buildContent(), profile_content::Page,
// m_pageWidgets and m_sections, because one index is used for all of them; index 0 is also the
// list _deletePost() edits, and index 2 the one a changed playlist refreshes.
const char* const kKinds[] = {"compartidos", "favoritos", "playlists"};

// Missing and null both read as an empty text, which the callers use as the signal to take their
// fallback. It does not test that `map` is an object, so callers pass one.
QString textAt(const Json& map, const char* key) {
    const Json* v = json::present(map, key);
    return v ? json::text(*v) : QString();
}
bool isTrue(const Json& map, const char* key) {
    const Json* v = json::present(map, key);
    return v && v->is_boolean() && v->get<bool>();
}

// The alpha comes from the argument and replaces the colour's own: #25213D with 0.28 gives
// "rgba(37,33,61,0.28)".
QString rgba(QColor c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// The look of an action button in `accent` (filled: the accent behind the
// text; else an outline with the accent's focus ring).
void styleActionButton(QPushButton* b, const QString& icon, bool filled, const QColor& accent) {
    // A filled button has the accent behind its text, and an accent can be light or dark, so the
    // text and icon colour is worked out from it. An outline button stands on the dark card and
    // stays white.
    const QColor on = filled ? AppColors::_getContrastingTextColor(accent) : QColor(Qt::white);
    if (!icon.isEmpty()) {
        b->setIcon(AppIcons::icon(icon, on, 18));
        b->setIconSize(QSize(18, 18));
    }
    // The filled look keeps a transparent 2 pixel border at rest, so gaining focus colours that
    // border instead of adding one and moving the text. The outline look does the same with its 1
    // pixel border.
    b->setStyleSheet(filled ? QStringLiteral("QPushButton{background:%1;color:%2;border:2px solid transparent;border-radius:19px;padding:0 16px;}"
                                             "QPushButton:focus{border:2px solid white;}")
                                  .arg(accent.name(), on.name())
                            : QStringLiteral("QPushButton{background:transparent;color:white;border:1px solid "
                                             "rgba(255,255,255,0.35);border-radius:19px;padding:0 16px;}"
                                             "QPushButton:hover{background:rgba(255,255,255,0.08);}"
                                             "QPushButton:focus{border:1px solid %1;}")
                                  .arg(accent.name()));
}

QPushButton* actionButton(const QString& text, const QString& icon, bool filled, QWidget* parent,
                          AccentFollowers& followers, const QColor& accent) {
    auto* b = new QPushButton(text, parent);
    b->setAccessibleName(text);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(AppFonts::font(13, 700));
    b->setMinimumHeight(38);
    // The same function styles the button now and again at each accent change, so the two looks
    // cannot drift apart. It captures the button as a bare pointer, which is why it is registered
    // in `followers` together with that button.
    auto paint = [b, icon, filled](const QColor& a) { styleActionButton(b, icon, filled, a); };
    paint(accent);
    followers.add(b, paint);
    return b;
}

// A widget's style sheet made from the accent, now and at each new accent.
void followStyle(AccentFollowers& followers, QWidget* w, const QColor& accent,
                 std::function<QString(const QColor&)> sheet) {
    // The sheet is computed anew from the accent on each call. `sheet` may also do other accent
    // work before it returns its text, as the identity button does when it recolours its icon.
    auto paint = [w, sheet = std::move(sheet)](const QColor& a) { w->setStyleSheet(sheet(a)); };
    paint(accent);
    followers.add(w, paint);
}

QToolButton* roundIconButton(const QString& icon, const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setIcon(AppIcons::icon(icon, Qt::white, 22));
    b->setIconSize(QSize(22, 22));
    b->setFixedSize(40, 40);
    b->setToolTip(name);
    b->setAccessibleName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton{background:rgba(0,0,0,0.35);border:none;border-radius:20px;}"
                                    "QToolButton:hover,QToolButton:focus{background:rgba(255,255,255,0.22);}"));
    return b;
}

// The cover of the collapsing header: the image framed as its owner chose
// (or the default gradient) under a fade into the page colour.
class ProfileCover : public QWidget {
public:
    // Reads the framing at once, then loads the picture in the background. Until it arrives, when
    // there is no address or when the load yields a null image, paintEvent() draws the gradient
    // instead.
    ProfileCover(const Json& profile, QWidget* parent) : QWidget(parent) {
        setAccessibleName(QStringLiteral("Portada del perfil"));
        const auto clamped = [&](const char* key, double lo, double hi, double fallback) {
            const Json* v = json::present(profile, key);
            const double d = v ? json::toReal(*v).value_or(fallback) : fallback;
            // The finite test comes first because std::clamp lets NaN through, and a NaN position
            // would reach the drawing rectangle. A zoom of 4 becomes 2.5, a zoom of 0.5 becomes 1,
            // and a missing or unreadable one takes the fallback.
            return std::isfinite(d) ? std::clamp(d, lo, hi) : fallback;
        };
        m_x = clamped("portadaPosX", -1, 1, 0);
        m_y = clamped("portadaPosY", -1, 1, 0);
        m_zoom = clamped("portadaZoom", 1, 2.5, 1);
        const QString url = textAt(profile, "portadaUrl");
        if (url.isEmpty()) return;
        auto settings = ServiceRegistry::of(parent).get<SettingsNotifier>();
        ArtworkCacheProfile* cache =
            &ArtworkCacheManager::fromPreference(settings ? settings->cacheAggressiveness : CacheAggressiveness::balanced);
        QPointer<QWidget> self(this);
        detach([](QPointer<QWidget> self, ProfileCover* cover, ArtworkCacheProfile* cache, QString url) -> QCoro::Task<void> {
            const QImage image = co_await cache->loadImage(url);
            // `self` and `cover` are the same object: the first tells whether it still exists, the
            // second gives access to its own members. A rebuild replaces the cover while its
            // picture may still be on the way, so `cover` must not be touched before this check.
            if (!self) co_return;
            cover->m_image = image;
            cover->update();
        }(self, this, cache, url));
    }
    bool hasImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setClipRect(rect());
        if (!m_image.isNull()) {
            const QSizeF box = size();
            // Scaled to fill the box on both axes before the zoom is applied. As the zoom is at
            // least 1, the picture is not smaller than the box in either direction and leaves no
            // gap for any position between -1 and 1.
            const QSizeF scaled = QSizeF(m_image.size()).scaled(box, Qt::KeepAspectRatioByExpanding) * m_zoom;
            // Maps a position of -1 to 1 onto the part that overflows the box. A 400x400 picture
            // in an 800x300 box is scaled to 800x800, so for the line below -1 gives top 0, 0
            // gives -250 and 1 gives -500, which lines up the bottom edges.
            const double left = (box.width() - scaled.width()) * (m_x + 1) / 2;
            const double top = (box.height() - scaled.height()) * (m_y + 1) / 2;
            p.drawImage(QRectF(left, top, scaled.width(), scaled.height()), m_image);
        } else {
            QLinearGradient g(QPointF(0, 0), QPointF(width(), height()));
            g.setColorAt(0, QColor::fromRgba(0xFF6D1837));
            g.setColorAt(0.5, QColor::fromRgba(0xFF17152E));
            g.setColorAt(1, QColor::fromRgba(0xFF071C23));
            p.fillRect(rect(), g);
        }
        QLinearGradient fade(QPointF(0, 0), QPointF(0, height()));
        // The page colour with no opacity, so that the fade changes opacity alone and ends in
        // exactly the colour PageBackground paints below it, without a visible seam.
        QColor clear = kPage;
        clear.setAlpha(0);
        fade.setColorAt(0, clear);
        fade.setColorAt(1, kPage);
        p.fillRect(rect(), fade);
    }

private:
    QImage m_image;
    double m_x = 0, m_y = 0, m_zoom = 1;
};

// The tab strip of the profile: a wheel over it scrolls the page (it is a
// strip in a scrolling page, not a control that turns).
class ProfileTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    // QTabBar would change the current tab on a wheel, and here that would also start loading a
    // section. The wheel is handed to the vertical scroll bar of the nearest scroll area around
    // the strip; other events keep their normal handling.
    bool event(QEvent* event) override {
        if (event->type() != QEvent::Wheel) return QTabBar::event(event);
        for (QWidget* p = parentWidget(); p; p = p->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) {
                QCoreApplication::sendEvent(area->verticalScrollBar(), event);
                return true;
            }
        // Outside a scroll area the event is marked as not accepted, which lets Qt offer it to the
        // parent widget.
        event->ignore();
        return true;
    }
};

// The page under the header: the tabs' content sits on the page colour.
class PageBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kPage); }
};
}  // namespace

// Sets up what outlives the rebuilds: the identity song player, the timer for tab loads, the
// settings button and, with a target, the back control. The widgets in between are made by
// rebuild(). An absent target means the screen was not opened for a certain person, and it then
// gets no back control.
SocialProfileScreen::SocialProfileScreen(QString userId, std::optional<QString> targetUserId, QWidget* parent)
    : QWidget(parent), m_userId(std::move(userId)), m_target(std::move(targetUserId)), m_rebuild(this, [this] { rebuild(); }) {
    setObjectName(QStringLiteral("socialProfileScreen"));
    setAccessibleName(QStringLiteral("Perfil"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kPage);
    setPalette(pal);
    m_identity = new IdentitySongPlayer(this);
    // The play button's icon and name are fixed when the card is built, so a change of playing
    // state needs a new build to show.
    connect(m_identity, &IdentitySongPlayer::playingChanged, this, [this] { m_rebuild.request(); });
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    // Restarting a single-shot timer pushes its end back, so moving quickly from tab 0 over 1 to 2
    // causes one request. The tab is read when the timer fires, hence the request is for 2.
    connect(&m_settle, &QTimer::timeout, this, [this] { detach(_loadSection(m_currentTab)); });
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The settings button lives as long as the screen; the bars place it.
    m_settings = roundIconButton(QStringLiteral("cog"), QStringLiteral("Ajustes"), this);
    m_settings->setObjectName(QStringLiteral("profileSettings"));
    connect(m_settings, &QToolButton::clicked, this, [this] { _openSettings(); });
    // A profile opened for a person is a pushed page: it has the way back
    // every pushed page has (the control, the mouse's back button, Escape).
    if (m_target) m_back = makePageBackButton(this);
    // rebuild() uses m_settings without a null check and places m_back when there is one, so both
    // must be made before this call.
    rebuild();
    detach(_load());
}

SocialProfileScreen::~SocialProfileScreen() = default;

// Loading is tested first and covers whatever the last load left behind. Content means no more
// than a finished load without an error: a profile with no fields still counts, and its texts then
// come from the fallbacks.
SocialProfileScreen::State SocialProfileScreen::state() const {
    if (m_loading) return State::loading;
    if (m_error) return State::error;
    return State::content;
}

bool SocialProfileScreen::ownProfile() const { return isTrue(m_profile, "esMio"); }

// The first text that is not empty wins: the name, then the username, then a fixed word. The
// result is therefore never empty, which the avatar and the accessible name of the heading rely
// on.
QString SocialProfileScreen::displayName() const {
    for (const char* key : {"nombre", "username"}) {
        const QString t = textAt(m_profile, key);
        if (!t.isEmpty()) return t;
    }
    return QStringLiteral("Usuario");
}

// Unlike displayName(), this skips the person's name and falls back from the username to the id.
QString SocialProfileScreen::handle() const {
    QString who = textAt(m_profile, "username");
    if (who.isEmpty()) who = textAt(m_profile, "userId");
    return QStringLiteral("@") + who;
}

// One width decides between two heights. It is read when the cover is built and again in
// layoutBar(), so a window resized across the limit gets the other height without a rebuild.
int SocialProfileScreen::headerHeight() const {
    return ToldSize::of(this).width() >= kWideFromWidth ? kWideHeaderHeight : kNarrowHeaderHeight;
}

// An index out of range is moved to the nearest tab, so 5 reads section 2 and a reference can be
// returned in every case. page() below answers such an index with null instead.
const QList<Json>& SocialProfileScreen::section(int index) const { return m_sections[std::clamp(index, 0, 2)]; }

ProfileContentPage* SocialProfileScreen::page(int index) const {
    return index >= 0 && index < 3 ? m_pageWidgets[index] : nullptr;
}

// Searched in the present body at each call, so the pointers hold until the next rebuild and
// should not be kept. While loading or after an error the body has no counts and the list is
// empty.
QList<ProfileCount*> SocialProfileScreen::counts() const {
    return m_body ? m_body->findChildren<ProfileCount*>() : QList<ProfileCount*>();
}

ProfileCount* SocialProfileScreen::count(const QString& label) const {
    for (ProfileCount* c : counts())
        if (c->label() == label) return c;
    return nullptr;
}

// Gives the texts as shown, with the sparkle that buildCard() puts before each name. m_chips is
// null when nothing is unlocked, which yields an empty list.
QStringList SocialProfileScreen::accessoryChips() const {
    QStringList out;
    if (!m_chips) return out;
    for (QLabel* l : m_chips->findChildren<QLabel*>()) out << l->text();
    return out;
}

// The order settles maps with several flags set: friendship beats a request, and a received
// request beats a sent one, so the person can accept it. An empty map gives the button that asks
// for friendship. The third text is the action that _friendAction() passes on to the service
// unchanged.
SocialProfileScreen::FriendButton SocialProfileScreen::friendButtonFor(const Json& amistad) {
    if (isTrue(amistad, "sonAmigos")) return {QStringLiteral("Amigos"), QStringLiteral("account-multiple"), QStringLiteral("eliminar")};
    if (isTrue(amistad, "solicitudRecibida"))
        return {QStringLiteral("Aceptar amistad"), QStringLiteral("account-plus-outline"), QStringLiteral("aceptar")};
    if (isTrue(amistad, "solicitudMia"))
        return {QStringLiteral("Solicitud enviada"), QStringLiteral("account-plus"), QStringLiteral("cancelar")};
    return {QStringLiteral("Añadir amigo"), QStringLiteral("account-plus"), QStringLiteral("solicitar")};
}

// Works out the follower count to show after a follow answer, without reading the profile again.
// With 10 followers, going from not following to following gives 11, and the reverse gives 9. If
// the answer equals the earlier state, the number stays 10.
int SocialProfileScreen::followersAfter(const Json& profile, bool wasFollowing, bool following) {
    const Json* v = json::present(profile, "seguidores");
    qint64 n = 0;
    if (v)
        if (const auto r = json::toReal(*v); r && std::isfinite(*r)) n = qint64(std::clamp(*r, -1e12, 1e12));
    if (following != wasFollowing) n += following ? 1 : -1;
    // The lower bound keeps an unfollow on a count of 0, or on a missing one, from showing -1. The
    // bounds also make the narrowing to int fit; the value was already limited when read so that
    // the conversion to qint64 is defined.
    return int(std::clamp<qint64>(n, 0, kMaxFollowers));
}

// ---- building

void SocialProfileScreen::rebuild() {
    m_rebuild.cancel();
    // Read before the pointers are cleared below. The loading and error bodies have no scroll
    // area, so the offset is 0 when content follows one of them, and a reloaded profile starts at
    // the top.
    const int scrolled = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    const bool hadFocus = m_settings->hasFocus();
    const bool backHadFocus = m_back && m_back->hasFocus();
    // Both buttons sit inside the old bar, and deleting the bar deletes its children. Moving them
    // to the screen first is what lets them, and their connections, live on through the rebuild.
    // Their focus was noted above because the move takes it away.
    m_settings->setParent(this);
    if (m_back) m_back->setParent(this);
    if (m_body) {
        m_body->hide();
        // Deleted later, not now: a rebuild can run inside a click of a button in this very body.
        // The retry button starts _load(), which calls rebuild() before its first wait, while Qt
        // is still delivering that click. Hiding it at once keeps the old and the new body from
        // showing together.
        m_body->deleteLater();
    }
    if (m_bar) {
        m_bar->hide();
        m_bar->deleteLater();
    }
    m_body = nullptr;
    m_bar = nullptr;
    m_scroll = nullptr;
    m_cover = nullptr;
    m_tabs = nullptr;
    m_pages = nullptr;
    m_avatar = nullptr;
    m_achievements = nullptr;
    m_name = nullptr;
    m_handle = nullptr;
    m_follow = m_message = m_friend = m_retry = nullptr;
    m_edit = nullptr;
    m_identityButton = nullptr;
    m_chips = nullptr;
    // These pages belonged to the old body. refreshPage() takes null as "no page built", which
    // makes it harmless when a section's answer arrives during loading or after an error.
    for (auto*& p : m_pageWidgets) p = nullptr;
    auto* col = static_cast<QVBoxLayout*>(layout());
    const State s = state();
    if (s == State::content) {
        m_body = buildContent();
        col->addWidget(m_body);
        m_body->show();
        // buildBar(true) comes after the content so that the bar lies above it; in both branches
        // the bar floats over the body and takes no room in the layout. That is why the body below
        // keeps kToolbarHeight free at its top.
        buildBar(true);
        if (m_scroll) m_scroll->verticalScrollBar()->setValue(scrolled);
    } else {
        buildBar(false);
        m_body = new QWidget(this);
        auto* c = new QVBoxLayout(m_body);
        c->setContentsMargins(24, kToolbarHeight + 24, 24, 24);
        c->addStretch(1);
        if (s == State::loading) {
            auto* spinner = new QProgressBar(m_body);
            // A range of 0 to 0 turns the bar into Qt's busy indicator, as the length of the load
            // is not known.
            spinner->setRange(0, 0);
            spinner->setTextVisible(false);
            spinner->setFixedSize(160, 4);
            spinner->setAccessibleName(QStringLiteral("Cargando perfil"));
            c->addWidget(spinner, 0, Qt::AlignCenter);
        } else {
            auto* icon = new QLabel(m_body);
            icon->setPixmap(AppIcons::pixmap(QStringLiteral("cloud-off-outline"), QColor(255, 255, 255, 200), 42));
            icon->setAlignment(Qt::AlignCenter);
            c->addWidget(icon, 0, Qt::AlignCenter);
            // m_error can be read without a test here: this branch is reached when state() is
            // neither content nor loading, and it says error just when m_error holds a text.
            auto* text = plain_text::label(new QLabel(*m_error, m_body));
            text->setObjectName(QStringLiteral("profileError"));
            text->setFont(AppFonts::font(15, 700));
            text->setStyleSheet(QStringLiteral("color:white;"));
            text->setAlignment(Qt::AlignCenter);
            text->setWordWrap(true);
            c->addSpacing(12);
            c->addWidget(text);
            c->addSpacing(14);
            m_retry = actionButton(QStringLiteral("Reintentar"), QStringLiteral("refresh"), true, m_body, m_followers, UiLook::accent(this));
            connect(m_retry, &QPushButton::clicked, this, [this] { detach(_load()); });
            c->addWidget(m_retry, 0, Qt::AlignCenter);
        }
        c->addStretch(1);
        col->addWidget(m_body);
        m_body->show();
    }
    // In the loading and error branch the body is made after the bar and would cover it, taking
    // the clicks meant for back and settings. Raising the bar is right for both branches.
    m_bar->raise();
    m_bar->show();
    // The bar is in no layout, so its geometry must be set by hand, here for the new bar and in
    // resizeEvent() for later sizes.
    layoutBar();
    // Gives the focus back to the button that had it, so someone using the keyboard is not thrown
    // back to the start of the page when a rebuild happens under them.
    if (hadFocus) m_settings->setFocus();
    if (backHadFocus) m_back->setFocus();
}

void SocialProfileScreen::buildBar(bool contentState) {
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("profileBar"));
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(16, 8, 12, 8);
    if (m_back) {
        m_back->setParent(m_bar);
        // A widget is hidden by a change of parent, so it has to be shown again explicitly; the
        // settings button gets the same through setVisible() below.
        m_back->show();
        row->addWidget(m_back);
    }
    m_barTitle = nullptr;
    if (!contentState) {
        m_barTitle = new QLabel(QStringLiteral("Mi perfil"), m_bar);
        m_barTitle->setFont(AppFonts::font(20, 800));
        m_barTitle->setStyleSheet(QStringLiteral("color:white;"));
        row->addWidget(m_barTitle);
    }
    row->addStretch(1);
    // Loading and error show the settings action to everybody; a loaded
    // profile only to its owner.
    const bool showSettings = !contentState || ownProfile();
    // The button goes into the new bar even when it stays hidden. rebuild() takes it out again
    // before the bar is deleted, so the parent chosen here does not end its life.
    m_settings->setParent(m_bar);
    m_settings->setVisible(showSettings);
    if (showSettings) row->addWidget(m_settings);
}

void SocialProfileScreen::layoutBar() {
    if (!m_bar) return;
    m_bar->setGeometry(0, 0, width(), kToolbarHeight);
    // m_cover is null outside the content state. With content, this is where a change of width
    // reaches the height of the header.
    if (m_cover) m_cover->setFixedHeight(headerHeight());
}

// Builds the scrolling page from top to bottom: cover, card, tab strip, then the three content
// pages in a stack. It fills the member pointers that rebuild() cleared a moment before, and
// returns the scroll area for rebuild() to place in the layout.
QWidget* SocialProfileScreen::buildContent() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("profileScroll"));
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setAccessibleName(QStringLiteral("Perfil"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;border:none;}"));
    scroll->viewport()->setAutoFillBackground(false);
    m_scroll = scroll;
    // Made without a parent; setWidget() at the end gives it to the scroll area, which then owns
    // it and everything built inside.
    auto* inner = new PageBackground;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 24);
    col->setSpacing(0);
    auto* cover = new ProfileCover(m_profile, inner);
    cover->setFixedHeight(headerHeight());
    m_cover = cover;
    col->addWidget(cover);
    auto* cardWrap = new QWidget(inner);
    auto* cardCol = new QVBoxLayout(cardWrap);
    cardCol->setContentsMargins(16, 0, 16, 12);
    cardCol->addWidget(buildCard());
    col->addWidget(cardWrap);
    // Tabs.
    m_tabs = new ProfileTabBar(inner);
    m_tabs->setObjectName(QStringLiteral("profileTabs"));
    m_tabs->setAccessibleName(QStringLiteral("Secciones del perfil"));
    for (const char* t : {"Compartidos", "Favoritos", "Playlists"}) m_tabs->addTab(QString::fromUtf8(t));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    m_tabs->setFont(AppFonts::font(14, 700));
    followStyle(m_followers, m_tabs, UiLook::accent(this), [](const QColor& a) {
        return QStringLiteral("QTabBar{background:%1;}"
                              "QTabBar::tab{background:%1;color:rgba(255,255,255,0.6);padding:12px 8px;"
                              "border:none;border-bottom:3px solid transparent;}"
                              "QTabBar::tab:selected{color:white;border-bottom:3px solid %2;}"
                              "QTabBar::tab:focus{color:white;}")
            .arg(kPage.name(), a.name());
    });
    // Restored before the signal is connected. Adding the first tab already makes it current, and
    // with the handler in place that would overwrite m_currentTab with 0; this line would also
    // start the timer for a tab that was merely restored.
    m_tabs->setCurrentIndex(m_currentTab);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // Kept in a member because the strip is replaced at the next rebuild and the new one must
        // open on the same tab. The page switches at once, with what m_sections holds for it so
        // far, and the request follows later.
        m_currentTab = index;
        if (m_pages) m_pages->setCurrentIndex(index);
        // Requested once the strip has settled on a tab.
        m_settle.start();
    });
    col->addWidget(m_tabs);
    m_pages = new QStackedWidget(inner);
    for (int i = 0; i < 3; ++i) {
        auto* page = new ProfileContentPage(profile_content::Page(i), m_pages);
        page->setUserId(m_userId);
        // Stored before refreshPage(i) below, which finds the page through this array. The rows
        // come from m_sections, so a rebuild shows loaded tabs again without a new request.
        m_pageWidgets[i] = page;
        connect(page, &ProfileContentPage::partActivated, this,
                [this, i](int row, ProfileContentPage::Part part) { onPageActivated(i, row, int(part)); });
        m_pages->addWidget(page);
        refreshPage(i);
    }
    m_pages->setCurrentIndex(m_currentTab);
    auto* pagesWrap = new QWidget(inner);
    auto* pagesCol = new QVBoxLayout(pagesWrap);
    pagesCol->setContentsMargins(16, 12, 16, 0);
    pagesCol->addWidget(m_pages);
    col->addWidget(pagesWrap);
    col->addStretch(1);
    scroll->setWidget(inner);
    return scroll;
}

// Builds the card from m_profile and m_rewards as they are now: identity, counts, the buttons for
// the owner or for a visitor, achievements and accessories. The card has no parent yet and gets
// one when buildContent() adds it to a layout.
QWidget* SocialProfileScreen::buildCard() {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("profileCard"));
    followStyle(m_followers, card, UiLook::accent(this), [](const QColor& a) {
        // The object name limits the rule to the card itself. A style sheet also reaches the
        // children, and QLabel is a QFrame, so a plain QFrame rule would draw this border and
        // background around each label too.
        return QStringLiteral("QFrame#profileCard{background:%1;border:1px solid %2;border-radius:22px;}")
            .arg(rgba(a.darker(260), 0.92), rgba(a, 0.35));
    });
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(16, 14, 16, 16);
    col->setSpacing(12);
    // Avatar, name and handle.
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    m_avatar = new SocialAvatar(card);
    m_avatar->setProfile(textAt(m_profile, "avatarUrl"), displayName(),
                         [&] {
                             const QString a = textAt(m_rewards, "accesorioActivo");
                             return a.isEmpty() ? QStringLiteral("ninguno") : a;
                         }());
    top->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    QString fontChoice = textAt(m_profile, "fuentePerfil");
    if (fontChoice.isEmpty()) fontChoice = QStringLiteral("clasica");
    // At most two lines in any font, the second elided: the box never
    // holds more than it shows.
    m_name = new LineLimitedLabel(2, card);
    m_name->setObjectName(QStringLiteral("profileName"));
    m_name->setFont(profile_parts::nameFont(fontChoice));
    m_name->setText(displayName());
    m_name->setColor(Qt::white);
    m_name->setAccessibleName(displayName());
    names->addStretch(1);
    names->addWidget(m_name);
    m_handle = plain_text::label(new QLabel(handle(), card));
    m_handle->setFont(AppFonts::font(13, 500));
    m_handle->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.6);"));
    names->addWidget(m_handle);
    names->addStretch(1);
    top->addLayout(names, 1);
    col->addLayout(top);
    const QString bio = textAt(m_profile, "biografia");
    if (!bio.isEmpty()) {
        auto* b = plain_text::label(new QLabel(bio, card));
        b->setWordWrap(true);
        b->setFont(AppFonts::font(14, 400));
        b->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.88);"));
        col->addWidget(b);
    }
    // A song that is missing or not a map leaves the whole identity card out, and m_identityButton
    // then stays null.
    if (const Json* song = json::present(m_profile, "cancionIdentidad"); song && song->is_object())
        col->addWidget(buildIdentityCard(*song));
    // Counts and actions.
    auto* row = new WrapRow(8, 8, card);
    const bool own = ownProfile();
    row->add(new ProfileCount(profile_parts::countText(m_profile, "seguidores"), QStringLiteral("seguidores"), true, false));
    const Json* showFollowing = json::present(m_profile, "mostrarSeguidos");
    // The count is hidden from visitors when the setting is exactly false. A missing setting, or a
    // value that is not a boolean, shows it, and owners see their own count regardless.
    const bool hidden = !own && showFollowing && showFollowing->is_boolean() && !showFollowing->get<bool>();
    if (hidden) row->add(new ProfileCount(QStringLiteral("—"), QStringLiteral("seguidos privados"), false, true));
    else row->add(new ProfileCount(profile_parts::countText(m_profile, "seguidos"), QStringLiteral("seguidos"), true, false));
    row->add(new ProfileCount(profile_parts::countText(m_profile, "publicaciones"), QStringLiteral("compartidos"), false, false));
    row->add(new ProfileCount(profile_parts::countText(m_profile, "favoritos"), QStringLiteral("favoritos"), false, false));
    row->add(new ProfileCount(profile_parts::countText(m_profile, "playlists"), QStringLiteral("playlists"), false, false));
    for (ProfileCount* c : row->findChildren<ProfileCount*>()) {
        if (!c->tappable()) continue;
        // The label is more than display text: _openConnections() compares it with "seguidores" to
        // choose the title and sends it to the service as the kind of list. Changing the wording
        // of a tappable count therefore changes the request.
        const QString kind = c->label();
        connect(c, &QAbstractButton::clicked, this, [this, kind] { detach(_openConnections(kind)); });
    }
    if (own) {
        auto* edit = actionButton(QStringLiteral("Editar perfil"), QStringLiteral("pencil"), false, card, m_followers, UiLook::accent(this));
        edit->setObjectName(QStringLiteral("editProfile"));
        // actionButton() has already given this button the outline look; this sheet takes its
        // place with a fill of the accent at 35 percent.
        followStyle(m_followers, edit, UiLook::accent(this), [](const QColor& a) {
            return QStringLiteral("QPushButton{background:%1;color:white;border:2px solid transparent;border-radius:19px;padding:0 16px;}"
                                  "QPushButton:focus{border:2px solid white;}")
                .arg(rgba(a, 0.35));
        });
        m_edit = edit;
        // The editor starts from what this screen shows; after a save the
        // identity song stops and the profile is read again.
        connect(edit, &QPushButton::clicked, this, [this] { detach(_openEditor()); });
        row->add(edit);
    } else {
        // Shows what m_profile says, so _toggleFollow() updates that map and asks for a rebuild
        // instead of changing the button's text itself.
        const bool following = isTrue(m_profile, "siguiendo");
        m_follow = actionButton(following ? QStringLiteral("Siguiendo") : QStringLiteral("Seguir"), QString(), true, card, m_followers, UiLook::accent(this));
        m_follow->setObjectName(QStringLiteral("followButton"));
        connect(m_follow, &QPushButton::clicked, this, [this] { detach(_toggleFollow()); });
        row->add(m_follow);
        m_message = actionButton(QStringLiteral("Mensaje"), QStringLiteral("chat-outline"), false, card, m_followers, UiLook::accent(this));
        connect(m_message, &QPushButton::clicked, this, [this] { _openConversation(); });
        row->add(m_message);
        const Json* amistad = json::present(m_profile, "amistad");
        // Without a friendship map an empty one is used, and the button then offers to send a
        // request.
        const FriendButton fb = friendButtonFor(amistad && amistad->is_object() ? *amistad : Json::object());
        m_friend = actionButton(fb.label, fb.icon, false, card, m_followers, UiLook::accent(this));
        m_friend->setObjectName(QStringLiteral("friendButton"));
        // Copied out so that the click handler owns the text. The action belongs to the state
        // shown on the button; once the friendship changes, a rebuild makes a new button with the
        // next action.
        const QString action = fb.action;
        connect(m_friend, &QPushButton::clicked, this, [this, action] { detach(_friendAction(action)); });
        row->add(m_friend);
    }
    col->addWidget(row);
    m_achievements = new AchievementPanel(card);
    m_achievements->setRewards(m_rewards);
    col->addWidget(m_achievements);
    // Unlocked accessories.
    const Json* unlocked = json::present(m_rewards, "desbloqueados");
    // An absent, empty or non-list value leaves out the heading as well as the strip. Entries that
    // are not maps are skipped one by one further down.
    if (unlocked && unlocked->is_array() && !unlocked->empty()) {
        auto* heading = new QLabel(QStringLiteral("Accesorios desbloqueados"), card);
        heading->setFont(AppFonts::font(13, 800));
        heading->setStyleSheet(QStringLiteral("color:white;"));
        col->addWidget(heading);
        auto* strip = new QScrollArea(card);
        strip->setFrameShape(QFrame::NoFrame);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        strip->setWidgetResizable(true);
        strip->setFixedHeight(40);
        strip->setFocusPolicy(Qt::NoFocus);
        strip->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;border:none;}"));
        strip->viewport()->setAutoFillBackground(false);
        auto* chips = new QWidget;
        chips->setObjectName(QStringLiteral("accessoryChips"));
        chips->setAttribute(Qt::WA_TranslucentBackground);
        chips->setStyleSheet(QStringLiteral("QWidget#accessoryChips{background:transparent;}"));
        auto* chipRow = new QHBoxLayout(chips);
        chipRow->setContentsMargins(0, 0, 0, 0);
        chipRow->setSpacing(8);
        const QString active = textAt(m_rewards, "accesorioActivo");
        for (const Json& a : *unlocked) {
            if (!a.is_object()) continue;
            auto* chip = plain_text::label(new QLabel(QStringLiteral("✨ ") + textAt(a, "nombre"), chips));
            // The first test matters when no accessory is active: an entry without an id also
            // reads as an empty text, and the two would otherwise compare equal and mark it as
            // active.
            const bool on = !active.isEmpty() && textAt(a, "id") == active;
            chip->setProperty("active", on);
            chip->setFont(AppFonts::font(12, 700));
            if (on) {
                // The active chip alone uses the accent and has to follow it. The others are drawn
                // in fixed translucent white and need no registration.
                followStyle(m_followers, chip, UiLook::accent(this), [](const QColor& a) {
                    return QStringLiteral("QLabel{background:%1;border:1px solid %2;color:white;border-radius:14px;padding:5px 12px;}")
                        .arg(rgba(a, 0.45), a.name());
                });
            } else {
                chip->setStyleSheet(QStringLiteral("QLabel{background:rgba(255,255,255,0.08);border:1px solid "
                                                   "rgba(255,255,255,0.14);color:rgba(255,255,255,0.85);border-radius:14px;padding:5px 12px;}"));
            }
            chipRow->addWidget(chip);
        }
        chipRow->addStretch(1);
        strip->setWidget(chips);
        m_chips = chips;
        col->addWidget(strip);
    }
    return card;
}

// Builds the card of the identity song with its cover, title, artist and play button. `song` is
// read while building and not kept: the button's handler takes the song from m_profile again when
// it is pressed.
QWidget* SocialProfileScreen::buildIdentityCard(const Json& song) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("identityCard"));
    followStyle(m_followers, card, UiLook::accent(this), [](const QColor& a) {
        return QStringLiteral("QFrame#identityCard{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 %1,stop:1 #25213D);"
                              "border:1px solid rgba(255,255,255,0.12);border-radius:16px;}")
            .arg(rgba(a, 0.28));
    });
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(12);
    auto* cover = new CachedImage(card);
    cover->setFixedSize(52, 52);
    cover->setCornerRadius(10);
    cover->setPlaceholderIcon(QStringLiteral("equalizer"));
    // Two keys can hold the cover; the second is read when the first is missing, null or empty.
    QString art = textAt(song, "portada_url");
    if (art.isEmpty()) art = textAt(song, "thumb");
    cover->setSource(art);
    row->addWidget(cover);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* over = new QLabel(QStringLiteral("LA CANCIÓN QUE ME REPRESENTA"), card);
    QFont overFont = AppFonts::font(10, 700);
    overFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    over->setFont(overFont);
    // The card follows its column's width: every line of it wraps.
    over->setWordWrap(true);
    over->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.6);background:transparent;border:none;"));
    texts->addWidget(over);
    QString title = textAt(song, "titulo");
    if (title.isEmpty()) title = QStringLiteral("Mi canción");
    auto* t = plain_text::label(new QLabel(title, card));
    t->setFont(AppFonts::font(15, 900));
    t->setWordWrap(true);
    t->setStyleSheet(QStringLiteral("color:white;background:transparent;border:none;"));
    texts->addWidget(t);
    // A plain artist text comes first, then a list of artists, then the list's key read as text.
    QString artist = textAt(song, "artista");
    if (artist.isEmpty()) {
        // A list of artists reads as their names.
        const Json* many = json::present(song, "artistas");
        if (many && many->is_array()) {
            QStringList names;
            // Entries may be maps with a name or plain values. Nameless ones are removed before
            // joining: a map named "A", the text "B" and an empty map give "A, B", without a
            // trailing comma.
            for (const Json& a : *many) names << (a.is_object() ? textAt(a, "nombre") : json::text(a));
            names.removeAll(QString());
            artist = names.join(QStringLiteral(", "));
        } else {
            artist = textAt(song, "artistas");
        }
    }
    auto* a = plain_text::label(new QLabel(artist, card));
    a->setFont(AppFonts::font(12, 500));
    a->setWordWrap(true);
    a->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.65);background:transparent;border:none;"));
    texts->addWidget(a);
    row->addLayout(texts, 1);
    // Read once for this build; the icon and the tooltip both come from it, so they agree. The
    // next change of state brings a rebuild and with it a new button.
    const bool playing = m_identity->playing();
    auto* toggle = new QToolButton(card);
    toggle->setObjectName(QStringLiteral("identityToggle"));
    const QString tip = playing ? QStringLiteral("Detener") : QStringLiteral("Escuchar suavemente");
    toggle->setToolTip(tip);
    toggle->setAccessibleName(tip);
    toggle->setIconSize(QSize(22, 22));
    toggle->setFixedSize(44, 44);
    toggle->setCursor(Qt::PointingHandCursor);
    const QString glyph = playing ? QStringLiteral("stop") : QStringLiteral("play");
    // The icon is drawn on the accent, so its colour has to change along with the background.
    // Doing both in the one function keeps a light accent from ending up under an icon chosen for
    // a dark one.
    followStyle(m_followers, toggle, UiLook::accent(this), [toggle, glyph](const QColor& a) {
        toggle->setIcon(AppIcons::icon(glyph, AppColors::_getContrastingTextColor(a), 22));
        return QStringLiteral("QToolButton{background:%1;border:2px solid transparent;border-radius:22px;}"
                              "QToolButton:focus{border:2px solid white;}")
            .arg(a.name());
    });
    connect(toggle, &QToolButton::clicked, this, [this] { detach(_toggleIdentitySong()); });
    m_identityButton = toggle;
    row->addWidget(toggle);
    return card;
}

// Brings one built page in line with m_sections and the two sets of loading state. It is called
// when a section starts and when it ends, and for each page of a new build, so a page made in the
// middle of a request shows the right thing.
void SocialProfileScreen::refreshPage(int index) {
    ProfileContentPage* page = m_pageWidgets[index];
    if (!page) return;
    // Placeholders only while the tab's first load runs.
    const bool firstLoad = m_loadingSections.contains(index) && !m_loadedSections.contains(index);
    page->model()->setPlaceholders(firstLoad);
    // A refresh of a loaded tab keeps its rows on show until the new ones arrive. After a failed
    // first load the tab is in neither set, so the placeholders give way to an empty list.
    if (!firstLoad) page->model()->setItems(m_sections[index], profile_content::Page(index), ownProfile());
    page->refit();
}

void SocialProfileScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window's accent is known once the screen is shown inside it.
    if (m_followingAccent) return;
    if (auto accent = ServiceRegistry::of(this).get<AppColorNotifier>()) {
        // Set once a notifier has been found. A screen shown before that tries again at its next
        // show, and one shown repeatedly does not connect twice.
        m_followingAccent = true;
        // Recoloured in place: the page is not built again for a new accent
        // (the next song's cover), so its scroll, tab and focus stay.
        connect(accent.get(), &NotifierBase::changed, this, [this] { m_followers.apply(UiLook::accent(this)); });
        // The widgets built so far used the accent known before the screen was shown, so they are
        // brought up to date once here instead of waiting for the next change.
        m_followers.apply(UiLook::accent(this));
    }
}

void SocialProfileScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutBar();
}

void SocialProfileScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Push buttons and tool buttons answer Space by themselves but leave Return alone, so the
        // key travels up to this screen, which presses the focused button for them. click() does
        // nothing on a disabled button, so this cannot get around one.
        if (auto* b = qobject_cast<QAbstractButton*>(focusWidget()); b && isAncestorOf(b)) {
            b->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

// ---- loading

QCoro::Task<void> SocialProfileScreen::_load() {
    QPointer<SocialProfileScreen> self(this);
    // Each load takes its own number. If another starts during the wait, the numbers differ
    // afterwards and the older answer is thrown away, whichever of the two arrives first.
    const int generation = ++m_loadGeneration;
    m_loading = true;
    m_error.reset();
    // Shows the spinner before the request goes out. m_loading and m_error must be set first,
    // because rebuild() picks the body from them.
    rebuild();
    SocialSharingService social;
    const Result<Json> answer = co_await social.socialProfile(m_userId, target());
    // A newer load owns the screen; this answer is dropped.
    if (!self) co_return;
    if (generation != m_loadGeneration) {
        Q_EMIT loadDropped();
        co_return;
    }
    if (!answer) {
        VWARN << (QStringLiteral("No se pudo cargar el perfil social: ") + answer.error());
        // A fixed sentence for the person, while the actual error goes to the log. m_profile keeps
        // its earlier value, but the error body is shown in place of it.
        m_error = QStringLiteral("No pudimos cargar tu perfil en este momento.");
    } else {
        const Json* p = json::present(*answer, "perfil");
        // An answer without a usable profile becomes an empty map, not an error, so the functions
        // that read m_profile find an object in the content state.
        m_profile = p && p->is_object() ? *p : Json::object();
        // An answer that carries the friendship beside the profile.
        if (!json::present(m_profile, "amistad"))
            if (const Json* a = json::present(*answer, "amistad"); a && a->is_object()) m_profile["amistad"] = *a;
        const Json* r = json::present(*answer, "recompensas");
        m_rewards = r && r->is_object() ? *r : Json::object();
        // Emptied together with m_loadedSections: rows from before the reload must not show under
        // the new profile, and a tab still marked as loaded would not be asked for again.
        for (auto& list : m_sections) list.clear();
        m_loadedSections.clear();
        const Json* song = json::present(m_profile, "cancionIdentidad");
        if (song && song->is_object()) {
            auto start = m_identity->start(*song);
            co_await start;
            // Starting the song was a second wait, so the screen may have closed or a newer load
            // may have begun since the first check. Going on would end the newer load's spinner
            // too early.
            if (!self || generation != m_loadGeneration) co_return;
        }
        // Started while m_loading is still true, so that the tab is already in m_loadingSections
        // when the rebuild below makes the pages, and its page opens with placeholders instead of
        // an empty list. The other tabs are loaded when they are chosen.
        detach(_loadSection(m_currentTab));
    }
    m_loading = false;
    rebuild();
    Q_EMIT loadFinished();
}

QCoro::Task<void> SocialProfileScreen::_loadSection(int index, bool refresh) {
    if (index < 0 || index > 2) co_return;
    // `refresh` gets past this check but not past the next one: a tab has at most one request
    // running, and a second call during it returns without effect.
    if (!refresh && m_loadedSections.contains(index)) co_return;
    if (m_loadingSections.contains(index)) co_return;
    QPointer<SocialProfileScreen> self(this);
    // Remembered, not raised: loading a tab does not make a running profile load out of date, but
    // a reload makes this answer out of date.
    const int generation = m_loadGeneration;
    m_loadingSections.insert(index);
    refreshPage(index);
    SocialSharingService social;
    const Result<Json> answer = co_await social.socialProfileContent(m_userId, target(), QString::fromLatin1(kKinds[index]));
    if (!self) co_return;
    // Removed before the generation is looked at, so that the renewed request further down is not
    // turned away as already running.
    m_loadingSections.remove(index);
    if (generation != m_loadGeneration) {
        // Asked before a reload: the reloaded screen asks again for its tab.
        refreshPage(index);
        // _load() may have found this old request still running, in which case its own call for
        // the tab returned at once. Asking here makes up for that. While the reload is still going
        // on nothing is asked, since _load() does it at its end.
        if (index == m_currentTab && state() == State::content) detach(_loadSection(index));
        co_return;
    }
    if (answer) {
        QList<Json> items;
        // Entries that are not maps are dropped, so the later readers can look up keys in each
        // item. An answer that is not a list counts as a loaded, empty section.
        if (answer->is_array())
            for (const Json& item : *answer)
                if (item.is_object()) items << item;
        m_sections[index] = items;
        // Marked on success alone. After a failure the tab stays unmarked, and choosing it again
        // sends a new request.
        m_loadedSections.insert(index);
    } else {
        VWARN << (QStringLiteral("No se pudo cargar la sección del perfil: ") + answer.error());
        showSnackBar(this, QStringLiteral("No pudimos cargar esta sección. Intenta de nuevo."), 4000);
    }
    refreshPage(index);
    Q_EMIT sectionFinished(index);
}

// ---- actions

QCoro::Task<void> SocialProfileScreen::_toggleFollow() {
    // One request at a time: a second press while one runs is ignored.
    if (m_followBusy || ownProfile()) co_return;
    QPointer<SocialProfileScreen> self(this);
    m_followBusy = true;
    // This disables the button on show now. A rebuild during the request makes a fresh, enabled
    // one, so m_followBusy is what really holds back a second press.
    if (m_follow) m_follow->setEnabled(false);
    const bool was = isTrue(m_profile, "siguiendo");
    SocialSharingService social;
    const Result<bool> answer = co_await social.followUser(m_userId, target(), !was);
    if (!self) co_return;
    m_followBusy = false;
    if (answer) {
        // Computed before "siguiendo" is overwritten, from the state before the press and the
        // state the server reports. The answer is used, not the wish: if the server says nothing
        // changed, neither does the count.
        m_profile["seguidores"] = followersAfter(m_profile, was, *answer);
        m_profile["siguiendo"] = *answer;
    }
    // Requested after a failure too, because the disabled button has to be replaced by a working
    // one. In that case it shows the old state again.
    m_rebuild.request();
    Q_EMIT followFinished();
}

QCoro::Task<void> SocialProfileScreen::_friendAction(QString action) {
    QPointer<SocialProfileScreen> self(this);
    SocialSharingService social;
    const Result<Json> answer = co_await social.updateFriendship(m_userId, target(), action);
    if (!self) co_return;
    if (answer) {
        // The answer replaces the whole friendship map, and the rebuild then picks the next label
        // and action from it. An answer that is not a map leaves an empty one, which offers a
        // friend request.
        m_profile["amistad"] = answer->is_object() ? *answer : Json::object();
        m_rebuild.request();
    } else {
        showSnackBar(this, userErrorMessage(answer.error()));
    }
    Q_EMIT friendshipFinished();
}

void SocialProfileScreen::_openConversation() {
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) return;
    nav->push(new ConversationScreen(m_userId, target(), m_profile), RouteKind::Page, {QStringLiteral("/conversation")});
}

void SocialProfileScreen::_openSettings() {
    AppNavigator* nav = AppNavigator::of(this);
    // Settings can also open from a screen that is not inside a navigator of its own; the root one
    // is used then.
    if (!nav) nav = rootNavigatorKey();
    if (nav) nav->push(new SettingsScreen(m_userId, VexaService::create(), nullptr, true), RouteKind::Page,
                       {QStringLiteral("/settings")});
}

QCoro::Task<void> SocialProfileScreen::_openConnections(QString kind) {
    QPointer<SocialProfileScreen> self(this);
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) co_return;
    // `kind` is the label of the pressed count; whatever is not "seguidores" is titled as the list
    // of followed people.
    const QString title = kind == QLatin1String("seguidores") ? QStringLiteral("Seguidores") : QStringLiteral("Seguidos");
    auto* sheet = new ConnectionsSheet(title);
    QPointer<ConnectionsSheet> guard(sheet);
    // Shared between the sheet's signal handler and this coroutine, which reads it after the sheet
    // has closed. It stays empty when the sheet is dismissed without a choice.
    auto chosen = std::make_shared<QString>();
    QPointer<AppNavigator> navGuard(nav);
    connect(sheet, &ConnectionsSheet::personChosen, sheet, [chosen, navGuard](const QString& identity) {
        *chosen = identity;
        if (navGuard) navGuard->maybePop();
    });
    RouteOptions options;
    options.name = QStringLiteral("profile-connections");
    options.placement = [](const QSize& area) {
        const int h = int(std::round(area.height() * ConnectionsSheet::kHeightFraction));
        // Up to 720 pixels wide, centred and resting on the bottom edge. An area 1000 wide gives a
        // width of 720 at x = 140; one 400 wide is filled from x = 0.
        const int w = std::min(area.width(), 720);
        return QRect((area.width() - w) / 2, area.height() - h, w, h);
    };
    // The one request starts before the sheet opens; the sheet shows its answer.
    detach([](QPointer<ConnectionsSheet> sheet, QString userId, QString target, QString kind) -> QCoro::Task<void> {
        SocialSharingService social;
        const Result<Json> answer = co_await social.socialProfileRelationships(userId, target, kind);
        // The person may close the sheet before the list arrives; the answer is then dropped.
        // Errors are passed on as well, for the sheet to show.
        if (sheet) sheet->showAnswer(answer);
    }(guard, m_userId, target(), kind));
    auto closed = nav->pushForResult(sheet, RouteKind::BottomSheet, options);
    co_await closed;
    // The chosen profile is pushed after the sheet has gone, so it opens over this page and not
    // over the sheet. The navigator is checked apart from the screen, as it was not looked up
    // again after the wait.
    if (!self || !navGuard || chosen->isEmpty()) co_return;
    navGuard->push(new SocialProfileScreen(m_userId, *chosen), RouteKind::Page, {QStringLiteral("/social-profile")});
}

void SocialProfileScreen::onPageActivated(int index, int row, int part) {
    ProfileContentPage* page = m_pageWidgets[index];
    // The row comes from a press on the page, and the list may be shorter than it was when drawn,
    // so it is checked against the model as it is now.
    if (!page || row < 0 || row >= page->model()->items().size()) return;
    // A copy, because the actions below wait for answers while a refresh may replace the model's
    // list.
    const Json item = page->model()->items().at(row);
    const profile_content::ItemView& v = page->model()->view(row);
    switch (ProfileContentPage::Part(part)) {
    case ProfileContentPage::Part::comments: detach(_showComments(item)); return;
    case ProfileContentPage::Part::remove: detach(_deletePost(item)); return;
    case ProfileContentPage::Part::row: break;
    }
    // The buttons of a row have been dealt with above; from here on it is a press on the row
    // itself, and its kind decides between the playlist page, nothing and the shared content
    // dialog.
    if (v.kind == QLatin1String("playlist")) {
        detach(_openProfilePlaylist(v.content));
        return;
    }
    // A song is its card over the row: the card plays it.
    if (v.songForm) return;
    AppNavigator* nav = AppNavigator::of(this);
    if (nav) detach(showSharedContentDialog(nav, profile_content::shareOf(item, profile_content::Page(index), m_profile)));
}

QCoro::Task<void> SocialProfileScreen::_deletePost(Json item) {
    // Without a whole number as id the server cannot be told which post is meant, so not even the
    // question is shown.
    const auto id = profile_content::integerOf(item, "id");
    if (!id) co_return;
    QPointer<SocialProfileScreen> self(this);
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) co_return;
    auto* dialog = new AppDialogCard(QStringLiteral("Quitar de compartidos"), QStringLiteral("delete"));
    dialog->addText(QStringLiteral("La canción o playlist dejará de aparecer en tu perfil."));
    dialog->addAction(QStringLiteral("Cancelar"), QVariant(false));
    dialog->addAction(QStringLiteral("Quitar"), QVariant(true), true);
    RouteOptions options;
    options.name = QStringLiteral("remove-publication");
    auto asked = nav->pushForResult(dialog, RouteKind::Dialog, options);
    const QVariant answer = co_await asked;
    // Closing the dialog without a button gives an invalid value, which counts as "no". Just the
    // confirming action, which carries true, goes on to delete.
    if (!self || !(answer.isValid() && answer.toBool())) co_return;
    SocialSharingService social;
    const Result<Unit> removed = co_await social.deletePublication(m_userId, QString::number(*id));
    if (!self) co_return;
    if (!removed) {
        showSnackBar(this, userErrorMessage(removed.error(), QStringLiteral("No se pudo quitar el contenido.")));
        co_return;
    }
    QList<Json>& posts = m_sections[0];
    // The list is edited in place, so nothing is loaded again and the order of the rest stays. Two
    // optional ids are compared: a post without an id is empty and does not equal `id`, which
    // holds a value here.
    posts.erase(std::remove_if(posts.begin(), posts.end(),
                               [&](const Json& p) { return profile_content::integerOf(p, "id") == id; }),
                posts.end());
    refreshPage(0);
    showSnackBar(this, QStringLiteral("Se quitó de tus compartidos"), 4000);
}

QCoro::Task<void> SocialProfileScreen::_showComments(Json item) {
    const Json* idValue = json::present(item, "id");
    // The id must be a JSON number; a numeric text is not accepted and the comments do not open.
    if (!idValue || !idValue->is_number()) co_return;
    const QString id = QString::number(json::toInt(*idValue).value_or(0));
    QPointer<SocialProfileScreen> self(this);
    SocialSharingService social;
    const Result<Json> loaded = co_await social.publicationComments(m_userId, id);
    if (!self) co_return;
    if (!loaded) {
        // Said, not swallowed: the sheet does not open.
        showSnackBar(this, userErrorMessage(loaded.error(), QStringLiteral("No se pudieron cargar los comentarios.")));
        Q_EMIT commentsShown();
        co_return;
    }
    // Keeps the entries that are maps, which the later lookups by key depend on. It captures
    // nothing, so it can be copied into the handlers and their coroutines, where it outlives this
    // function.
    const auto listOf = [](const Json& answer) {
        QList<Json> out;
        if (answer.is_array())
            for (const Json& c : answer)
                if (c.is_object()) out << c;
        return out;
    };
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) co_return;
    auto* sheet = new CommentsSheet;
    sheet->setComments(listOf(*loaded));
    QPointer<CommentsSheet> guard(sheet);
    const QString userId = m_userId;
    // The handlers hold copies of the ids and a guarded pointer to the sheet, but not this screen.
    // They are bound to the sheet and stop with it.
    connect(sheet, &CommentsSheet::sendRequested, sheet, [guard, userId, id, listOf](const QString& text) {
        detach([](QPointer<CommentsSheet> sheet, QString userId, QString id, QString text,
                  decltype(listOf) listOf) -> QCoro::Task<void> {
            SocialSharingService social;
            const Result<Unit> sent = co_await social.commentPublication(userId, id, text);
            if (!sheet || !sent) co_return;
            // The field is emptied once the comment has been accepted; after a failure the text
            // stays there to be sent again. The list is then read from the server, so the new
            // comment appears as the server stores it.
            sheet->field()->clear();
            const Result<Json> again = co_await social.publicationComments(userId, id);
            if (sheet && again) sheet->setComments(listOf(*again));
        }(guard, userId, id, text, listOf));
    });
    connect(sheet, &CommentsSheet::deleteRequested, sheet, [guard, userId, id](int row) {
        if (!guard || row < 0 || row >= guard->comments().size()) return;
        // An entry without an id falls back to null and gives no number, so the press does
        // nothing.
        const auto commentId = json::toInt(guard->comments().at(row).value("id", Json()));
        if (!commentId) return;
        detach([](QPointer<CommentsSheet> sheet, QString userId, QString id, qint64 commentId, int row) -> QCoro::Task<void> {
            SocialSharingService social;
            const Result<Unit> removed = co_await social.deletePublicationComment(userId, id, commentId);
            if (sheet && removed) sheet->removeAt(row);
        }(guard, userId, id, *commentId, row));
    });
    RouteOptions options;
    options.name = QStringLiteral("publication-comments");
    options.placement = [](const QSize& area) {
        const int h = int(std::round(area.height() * CommentsSheet::kHeightFraction));
        const int w = std::min(area.width(), 720);
        return QRect((area.width() - w) / 2, area.height() - h, w, h);
    };
    nav->push(sheet, RouteKind::BottomSheet, options);
    // Done after the push, when the sheet is part of a shown window and can take the keyboard.
    sheet->field()->setFocus();
    Q_EMIT commentsShown();
}

QCoro::Task<void> SocialProfileScreen::_openProfilePlaylist(Json content) {
    const auto id = profile_content::integerOf(content, "id");
    if (!id) co_return;
    QPointer<SocialProfileScreen> self(this);
    SocialSharingService social;
    const Result<Json> playlist = co_await social.socialPlaylistDetail(m_userId, *id);
    if (!self) co_return;
    if (!playlist) {
        showSnackBar(this, userErrorMessage(playlist.error(), QStringLiteral("No se pudo abrir la playlist.")));
        co_return;
    }
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) co_return;
    // Handed to the playlist page, which may call it when this screen is gone, hence the guard.
    // Passing true reloads the playlists tab although it already counts as loaded.
    auto changed = [self] {
        if (self) detach(self->_loadSection(2, true));
    };
    // The page reads a map without an owner id as the viewer's own: a
    // playlist of somebody else's profile names its owner, so that only the
    // owner sees the owner's controls.
    Json map = *playlist;
    if (!json::present(map, "userId") && !json::present(map, "user_id") && !json::present(map, "creadorId")) {
        // Candidates in order: the viewer on their own profile, the playlist's "usuario_id", the
        // id in the loaded profile and last the id this screen was opened for. The first one that
        // is not empty is written into the map.
        QString owner = ownProfile() ? m_userId : QString();
        if (owner.isEmpty())
            if (const Json* u = json::present(map, "usuario_id")) owner = json::text(*u);
        if (owner.isEmpty()) owner = textAt(m_profile, "userId");
        if (owner.isEmpty()) owner = target();
        map["userId"] = owner.toStdString();
    }
    auto* page = new PlaylistDetailScreen(std::make_shared<Json>(std::move(map)), m_userId, changed, false);
    auto shown = nav->pushForResult(page, RouteKind::Page, {QStringLiteral("/playlist")});
    co_await shown;
}

QCoro::Task<void> SocialProfileScreen::_openEditor() {
    // A second press while the profile is read opens nothing more.
    if (m_editorOpening) co_return;
    m_editorOpening = true;
    QPointer<SocialProfileScreen> self(this);
    // Silences the identity song without waiting for it to end, so opening the editor is not held
    // up.
    detach(m_identity->stopSound());
    // The editor sends every value it shows: it starts from what the server
    // holds now, not from this screen's copy (the account settings opened
    // from this very screen may have changed the name or the privacy since
    // it loaded), so a save never puts an older value back.
    SocialSharingService social;
    const Result<Json> answer = co_await social.socialProfile(m_userId, m_userId);
    if (!self) co_return;
    // Cleared as soon as the answer is here, before either editor opens, so a failed read does not
    // leave the edit button dead. The return above needs no reset, as the screen and its flag are
    // gone there.
    m_editorOpening = false;
    auto reload = [self] {
        if (self) detach(self->_load());
    };
    const Json* fresh = answer ? json::present(*answer, "perfil") : nullptr;
    if (fresh && fresh->is_object()) {
        const Json* r = json::present(*answer, "recompensas");
        // The profile must come from this answer, but missing rewards may be taken from the
        // screen's copy. Whichever editor opens gets the same reload function, which does nothing
        // once the screen is closed.
        openProfileEditor(this, m_userId, *fresh, r && r->is_object() ? *r : m_rewards, reload);
        Q_EMIT editorOpened(true);
        co_return;
    }
    // The full editor cannot start: the compact sheet edits what this
    // screen shows, and its save reloads the profile as well.
    VWARN << (QStringLiteral("No se pudo abrir el editor de perfil: ") +
              (answer ? QStringLiteral("respuesta sin perfil") : answer.error()));
    openFallbackProfileEditor(this, m_userId, m_profile, m_rewards, reload);
    Q_EMIT editorOpened(false);
}

QCoro::Task<void> SocialProfileScreen::_toggleIdentitySong() {
    // Looked up at the time of the press, so it is the song of the profile as it stands, even if a
    // reload has changed it since the card was built. The button itself is not touched:
    // playingChanged leads to the rebuild that swaps its icon.
    const Json* song = json::present(m_profile, "cancionIdentidad");
    if (!song || !song->is_object()) co_return;
    auto toggled = m_identity->toggle(*song);
    co_await toggled;
}
