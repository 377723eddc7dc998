/*
 * Shows public profiles as a grid of cards and lets the user search them, open one, write to a
 * person, or change friendship and follow state. Each load takes a new number from m_generation,
 * and an answer is applied only while its number is still the newest. An applied answer replaces
 * m_profiles, from which the grid builds one card per entry, so a card and its profile share the
 * same index. The cards only emit signals; the screen does the navigation and the service calls,
 * writes the server's answer into m_profiles and hands the entry back to the card. Service calls
 * run as detached coroutines that hold the screen through a QPointer, because it can be destroyed
 * while they wait.
 */
#include "screens/social/people_discovery_screen.h"
#include "core/navigator.h"
#include "platform/detach.h"
#include "screens/conversation_screen.h"
#include "screens/social/following_feed.h"
#include "screens/social/profile_image.h"
#include "screens/social_profile_screen.h"
#include "services/social_sharing_service.h"
#include "screens/social/social_ui.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/plain_text.h"
#include "widgets/pull_to_refresh.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
using namespace social_ui;




// The radius of 20 is half the 40 by 40 size given to the buttons that use this style, which makes
// them round; change the two together.
const QString kTonal = QStringLiteral(
    "QToolButton{background:rgba(255,255,255,0.16);border:none;border-radius:20px;}"
    "QToolButton:hover,QToolButton:focus{background:rgba(255,255,255,0.30);}");
}  // namespace

// ---------------------------------------------------------------- a card

PersonCard::FriendState PersonCard::friendState(const Json& amistad) {
    // The order of the tests decides when several flags are set: friendship wins over requests,
    // and a received request wins over one's own. With both solicitudRecibida and solicitudMia
    // true, the button offers "aceptar", not "cancelar". A map with none of the flags true ends at
    // "solicitar".
    if (isTrue(amistad, "sonAmigos")) return {QStringLiteral("Quitar amistad"), QStringLiteral("account-group"), QStringLiteral("eliminar")};
    if (isTrue(amistad, "solicitudRecibida"))
        return {QStringLiteral("Aceptar amistad"), QStringLiteral("account-multiple-plus"), QStringLiteral("aceptar")};
    if (isTrue(amistad, "solicitudMia")) return {QStringLiteral("Cancelar solicitud"), QStringLiteral("send"), QStringLiteral("cancelar")};
    return {QStringLiteral("Añadir como amigo"), QStringLiteral("plus"), QStringLiteral("solicitar")};
}

// Creates the widgets once and leaves their placing to arrange(), which puts the same widgets into
// a wide or a narrow layout. The cover and avatar addresses are set here only; setProfile()
// refreshes the texts, the song and the buttons.
PersonCard::PersonCard(const Json& profile, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("personCard"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(PeopleDiscoveryScreen::kCardHeight);
    auto* cover = new ProfileImageView(false, this);
    cover->setPlaceholder(QString(), QColor(0x5A, 0x17, 0x32));
    cover->setAddress(json::textOf(profile, "portadaUrl").value_or(QString()));
    // The cover, the identity row and the song row let the mouse through, so a click on them
    // reaches the card and opens the profile. The three buttons keep their own clicks.
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_cover = cover;

    m_block = new QWidget(this);
    m_identity = new QWidget(m_block);
    m_identity->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* ih = new QHBoxLayout(m_identity);
    ih->setContentsMargins(0, 0, 0, 0);
    auto* avatar = new ProfileImageView(true, m_identity);
    avatar->setFixedSize(50, 50);
    avatar->setAddress(json::textOf(profile, "avatarUrl").value_or(QString()));
    ih->addWidget(avatar);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    m_name = text(QString(), 16, 800, 255, m_identity);
    m_handle = text(QString(), 12, 500, 170, m_identity);
    names->addWidget(m_name);
    names->addWidget(m_handle);
    ih->addLayout(names, 1);

    m_song = new QWidget(m_block);
    m_song->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* sh = new QHBoxLayout(m_song);
    sh->setContentsMargins(0, 0, 0, 0);
    auto* note = new QLabel(m_song);
    note->setPixmap(AppIcons::pixmap(QStringLiteral("music-note"), Qt::white, 14));
    sh->addWidget(note);
    m_songTitle = text(QString(), 12, 500, 220, m_song);
    sh->addWidget(m_songTitle, 1);

    auto* message = new QToolButton(m_block);
    message->setObjectName(QStringLiteral("personMessage"));
    message->setIcon(AppIcons::icon(QStringLiteral("chat"), Qt::white, 20));
    message->setToolTip(QStringLiteral("Mensaje"));
    message->setAccessibleName(QStringLiteral("Mensaje"));
    message->setFixedSize(40, 40);
    message->setStyleSheet(kTonal);
    connect(message, &QToolButton::clicked, this, &PersonCard::messageRequested);
    m_message = message;
    auto* friendButton = new QToolButton(m_block);
    friendButton->setObjectName(QStringLiteral("personFriend"));
    friendButton->setFixedSize(40, 40);
    friendButton->setStyleSheet(kTonal);
    connect(friendButton, &QToolButton::clicked, this, &PersonCard::friendRequested);
    m_friend = friendButton;
    auto* follow = new QPushButton(m_block);
    follow->setObjectName(QStringLiteral("personFollow"));
    follow->setMinimumHeight(40);
    follow->setCursor(Qt::PointingHandCursor);
    follow->setStyleSheet(QStringLiteral("QPushButton{background:white;color:#111;border:none;border-radius:20px;"
                                         "padding:0 16px;font-weight:700;}QPushButton:focus{background:#dde;}"));
    connect(follow, &QPushButton::clicked, this, &PersonCard::followRequested);
    m_follow = follow;
    // Must come last: setProfile() writes to the labels and buttons made above and then arranges
    // them.
    setProfile(profile);
}

// Also called after a follow or friendship answer, so it has to bring each text and button it
// covers up to date from the map, whatever the card showed before.
void PersonCard::setProfile(const Json& profile) {
    m_name->setText(social_people::displayName(profile));
    QString handle;
    // Takes the first key whose text is not empty: with an empty `username` and a `userId` of 42,
    // the handle reads "@42".
    for (const char* key : {"username", "userId"})
        if (const Json* v = json::present(profile, key); v && handle.isEmpty()) handle = json::text(*v);
    m_handle->setText(QStringLiteral("@") + handle);
    const Json song = mapAt(profile, "cancionIdentidad");
    m_songTitle->setText(json::textOf(song, "titulo").value_or(QString()));
    // Kept as a property for arrange() to read. The widget's own visibility would not do, since
    // isVisible() is also false while a parent is hidden.
    m_song->setProperty("present", !song.empty());
    const FriendState state = friendState(mapAt(profile, "amistad"));
    // The members are plain QWidget pointers, so these casts rely on the constructor having made a
    // QToolButton for m_friend and a QPushButton for m_follow.
    auto* fb = static_cast<QToolButton*>(m_friend);
    fb->setIcon(AppIcons::icon(state.icon, Qt::white, 20));
    fb->setToolTip(state.toolTip);
    fb->setAccessibleName(state.toolTip);
    fb->setProperty("action", state.action);
    auto* follow = static_cast<QPushButton*>(m_follow);
    follow->setText(isTrue(profile, "siguiendo") ? QStringLiteral("Siguiendo") : QStringLiteral("Seguir"));
    follow->setAccessibleName(follow->text() + QStringLiteral(" a ") + m_name->text());
    setAccessibleName(QStringLiteral("Perfil de ") + m_name->text());
    // Forces arrange() past its early return: the song row may have come or gone even though the
    // width still asks for the same form.
    m_arranged = false;
    arrange(width() >= kWideFrom);
}

QString PersonCard::nameText() const { return m_name->text(); }
QString PersonCard::handleText() const { return m_handle->text(); }

// Rebuilds the layout of m_block only when the form changes or setProfile() has cleared
// m_arranged; other calls return at once, so a resize within one form costs little.
void PersonCard::arrange(bool wide) {
    if (m_arranged && wide == m_wide) return;
    m_arranged = true;
    m_wide = wide;
    // A widget can hold only one layout, so the old one must go before the next is installed on
    // m_block. Deleting it also deletes its nested row but not the widgets, which stay children of
    // m_block. On the first call the pointer is null and nothing happens.
    delete m_block->layout();
    const bool hasSong = m_song->property("present").toBool();
    // Without a song the row is left out of the layout, so it has to be hidden too, or it would
    // stay where it last was.
    m_song->setVisible(hasSong);
    if (wide) {
        auto* col = new QVBoxLayout(m_block);
        col->setContentsMargins(0, 0, 0, 0);
        auto* row = new QHBoxLayout;
        row->addWidget(m_identity, 1);
        row->addWidget(m_message);
        row->addWidget(m_friend);
        row->addWidget(m_follow);
        col->addLayout(row);
        if (hasSong) col->addWidget(m_song);
    } else {
        auto* col = new QVBoxLayout(m_block);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        col->addWidget(m_identity);
        if (hasSong) {
            col->addSpacing(8);
            col->addWidget(m_song);
        }
        col->addSpacing(8);
        auto* row = new QHBoxLayout;
        row->addWidget(m_message);
        row->addWidget(m_friend);
        row->addWidget(m_follow, 1);
        col->addLayout(row);
    }
    // Anchors the block to the bottom with a margin of 14 on three sides: in a card 214 high, a
    // block of 96 starts at y = 104 and ends at 200.
    const int h = m_block->layout()->sizeHint().height();
    m_block->setGeometry(14, height() - h - 14, width() - 28, h);
}

void PersonCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_cover->setGeometry(rect());
    // The cover fills the whole card outside any layout, so it has to stay at the bottom of the
    // stacking order or it would hide the names and buttons.
    m_cover->lower();
    arrange(width() >= kWideFrom);
    // Repeated here because arrange() returns early when the form is unchanged, while the block
    // still has to follow the new width.
    if (m_block->layout()) {
        const int h = m_block->layout()->sizeHint().height();
        m_block->setGeometry(14, height() - h - 14, width() - 28, h);
    }
}

void PersonCard::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the card and released outside does not open the profile.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT openRequested();
    QWidget::mouseReleaseEvent(event);
}

void PersonCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT openRequested();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- the page

PeopleDiscoveryScreen::PeopleDiscoveryScreen(QString userId, QWidget* parent)
    : QWidget(parent), m_userId(std::move(userId)), m_rebuild(this, [this] { rebuildGrid(); }) {
    setObjectName(QStringLiteral("peopleDiscovery"));
    setAccessibleName(QStringLiteral("Personas"));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("peopleScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    // The pages of the stack get this body as their parent directly, since the stacked layout has
    // no parent widget until it is added to the column.
    auto* body = new QWidget(m_scroll);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 8, 0, 16);
    col->setSpacing(12);

    m_search = new QLineEdit(body);
    m_search->setObjectName(QStringLiteral("peopleSearch"));
    m_search->setPlaceholderText(QStringLiteral("Buscar nombre, usuario o algo de su perfil"));
    m_search->setAccessibleName(QStringLiteral("Buscar personas"));
    m_search->addAction(AppIcons::icon(QStringLiteral("account-search"), QColor(255, 255, 255, 170), 20), QLineEdit::LeadingPosition);
    m_search->setMinimumHeight(46);
    m_search->setStyleSheet(QStringLiteral("QLineEdit{background:rgba(255,255,255,0.09);color:white;border:none;"
                                           "border-radius:16px;padding:0 10px;font-size:14px;}"));
    col->addWidget(m_search);
    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kSearchDelayMs);
    // Starting a running timer restarts it, so the search goes out 320 ms after the last change:
    // edits at 0 and 200 ms give one load at 520 ms.
    connect(m_search, &QLineEdit::textChanged, this, [this] { m_debounce->start(); });
    connect(m_debounce, &QTimer::timeout, this, [this] { load(m_search->text().trimmed()); });

    m_stack = new QStackedLayout;
    m_loading = text(QStringLiteral("Cargando personas…"), 14, 500, 160, body);
    static_cast<QLabel*>(m_loading)->setAlignment(Qt::AlignCenter);
    m_loading->setMinimumHeight(200);
    m_stack->addWidget(m_loading);

    m_error = new QWidget(body);
    m_error->setObjectName(QStringLiteral("peopleError"));
    {
        auto* ec = new QVBoxLayout(m_error);
        auto* icon = new QLabel(m_error);
        icon->setPixmap(AppIcons::pixmap(QStringLiteral("cloud-off-outline"), QColor(255, 255, 255, 170), 40));
        icon->setAlignment(Qt::AlignCenter);
        ec->addWidget(icon);
        m_errorText = text(QString(), 14, 500, 210, m_error);
        m_errorText->setAlignment(Qt::AlignCenter);
        m_errorText->setWordWrap(true);
        ec->addWidget(m_errorText);
        auto* retry = new QPushButton(AppIcons::icon(QStringLiteral("refresh"), Qt::white, 18), QStringLiteral("Reintentar"), m_error);
        retry->setObjectName(QStringLiteral("peopleRetry"));
        retry->setAccessibleName(QStringLiteral("Reintentar"));
        connect(retry, &QPushButton::clicked, this, [this] { load(QString()); });
        ec->addWidget(retry, 0, Qt::AlignHCenter);
    }
    m_stack->addWidget(m_error);
    m_empty = text(QStringLiteral("No encontramos perfiles públicos."), 14, 500, 190, body);
    m_empty->setObjectName(QStringLiteral("peopleEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_empty);
    m_gridHost = new QWidget(body);
    m_grid = new QGridLayout(m_gridHost);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(kGap);
    m_stack->addWidget(m_gridHost);
    col->addLayout(m_stack);
    col->addStretch(1);
    m_scroll->setWidget(body);
    new PullToRefresh(m_scroll, [this] { load(m_search->text().trimmed()); });
    // Both calls need the pages and the timer made above: showView() switches between the pages
    // and load() stops the timer first.
    showView(View::Loading);
    load(QString());
}

// Gives the smallest number of columns that keeps each within kMaxColumnWidth, rounding up by
// adding the divisor less one. Width 852 gives 1295 / 432 = 2 columns of exactly 420; width 853
// gives 1296 / 432 = 3 columns of about 276.
int PeopleDiscoveryScreen::columnsFor(int width) {
    // n columns need n * c + (n - 1) * gap with c <= max: n >= (w + gap) / (max + gap).
    const int n = (width + kGap + kMaxColumnWidth + kGap - 1) / (kMaxColumnWidth + kGap);
    return std::max(1, n);
}

// The grid's room from the page's own width: the scroll area inside is
// laid out only after the page shows, later than its answers may arrive.
int PeopleDiscoveryScreen::gridWidth() const {
    // The scroll bar's width is taken off whether or not the bar is showing, so its appearance
    // cannot change the column count.
    return std::max(0, width() - m_scroll->verticalScrollBar()->sizeHint().width());
}

// The one place that switches pages, which keeps view() in step with the page on screen.
void PeopleDiscoveryScreen::showView(View view) {
    m_view = view;
    switch (view) {
    case View::Loading: m_stack->setCurrentWidget(m_loading); break;
    case View::Error: m_stack->setCurrentWidget(m_error); break;
    case View::Empty: m_stack->setCurrentWidget(m_empty); break;
    case View::Grid: m_stack->setCurrentWidget(m_gridHost); break;
    }
}

void PeopleDiscoveryScreen::load(const QString& query) {
    // Drops a search still waiting in the timer, which would otherwise start a second load and
    // replace this one.
    m_debounce->stop();
    const int generation = ++m_generation;
    showView(View::Loading);
    QPointer<PeopleDiscoveryScreen> self(this);
    // The lambda captures nothing and takes its values as parameters: parameters are copied into
    // the coroutine and outlive the wait, whereas captures would die with the lambda object.
    detach([](QPointer<PeopleDiscoveryScreen> self, QString userId, QString query, int generation) -> QCoro::Task<void> {
        SocialSharingService service;
        const Result<Json> answer = co_await service.searchPublicProfiles(userId, query);
        // Has to come before any use of the screen after the wait, since closing it clears the
        // pointer.
        if (!self) co_return;
        // An older search answering after a newer one started is dropped.
        if (generation != self->m_generation) {
            // A dropped answer leaves the profiles and the page alone, and loadFinished is not
            // emitted for it.
            Q_EMIT self->answerArrived(false);
            co_return;
        }
        // Emitted before the answer is applied, so a listener still sees the previous profiles;
        // loadFinished comes once the page has been switched.
        Q_EMIT self->answerArrived(true);
        if (answer) {
            self->m_profiles = answer.value();
            self->rebuildGrid();
            self->showView(self->m_profiles.empty() ? View::Empty : View::Grid);
        } else {
            // A failed load keeps the earlier m_profiles and cards, which stay hidden behind the
            // error page.
            self->m_errorText->setText(kLoadFailed);
            self->showView(View::Error);
        }
        Q_EMIT self->loadFinished();
    }(self, m_userId, query, generation));
}

void PeopleDiscoveryScreen::rebuildGrid() {
    for (PersonCard* card : m_cards) {
        m_grid->removeWidget(card);
        // deleteLater() leaves the card alive until the event loop runs again, so it is hidden now
        // to keep it from showing among the new ones.
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    m_columns = columnsFor(gridWidth());
    // A grid layout remembers its stretches between rebuilds. Going from 3 columns to 2, the third
    // must be set back to 0 or it would go on taking a share of the width.
    for (int c = 0; c < 8; ++c) m_grid->setColumnStretch(c, c < m_columns ? 1 : 0);
    for (int i = 0; i < int(m_profiles.size()); ++i) {
        auto* card = new PersonCard(m_profiles[size_t(i)], m_gridHost);
        const QString target = social_people::personId(m_profiles[size_t(i)]);
        connect(card, &PersonCard::openRequested, this, [this, target] {
            if (AppNavigator* nav = navigatorFor(this)) nav->push(new SocialProfileScreen(m_userId, target));
        });
        const Json person = m_profiles[size_t(i)];
        connect(card, &PersonCard::messageRequested, this, [this, target, person] {
            if (AppNavigator* nav = navigatorFor(this)) nav->push(new ConversationScreen(m_userId, target, person));
        });
        // The index is enough here because the cards are rebuilt whenever m_profiles is replaced,
        // so `i` keeps pointing at this card's entry.
        connect(card, &PersonCard::friendRequested, this, [this, i] { toggleFriend(i); });
        connect(card, &PersonCard::followRequested, this, [this, i] { toggleFollow(i); });
        // Fills row by row in the server's order: with 3 columns, entry 4 lands in row 1, column
        // 1, both counted from 0.
        m_grid->addWidget(card, i / m_columns, i % m_columns);
        m_cards << card;
    }
}

// Asks the server for the opposite of the stored state. Nothing on the card changes until the
// answer arrives, so a failure leaves nothing to undo.
void PeopleDiscoveryScreen::toggleFollow(int index) {
    if (index < 0 || index >= int(m_profiles.size())) return;
    const Json& profile = m_profiles[size_t(index)];
    const QString target = social_people::personId(profile);
    const bool follow = !isTrue(profile, "siguiendo");
    // Read without raising it: an action does not invalidate a running load, but a load started
    // later makes this action's answer stale.
    const int generation = m_generation;
    QPointer<PeopleDiscoveryScreen> self(this);
    detach([](QPointer<PeopleDiscoveryScreen> self, QString userId, QString target, bool follow, int index,
              int generation) -> QCoro::Task<void> {
        SocialSharingService service;
        const Result<bool> answer = co_await service.followUser(userId, target, follow);
        if (!self) co_return;
        // After a newer load the same index may belong to another person, so the answer is then
        // not written.
        if (answer && generation == self->m_generation && index < int(self->m_profiles.size())) {
            // Stores the state the server reports rather than the one requested.
            self->m_profiles[size_t(index)]["siguiendo"] = answer.value();
            if (index < self->m_cards.size()) self->m_cards[index]->setProfile(self->m_profiles[size_t(index)]);
        }
        // Emitted for a failed or dropped answer as well, so it tells that the action ended, not
        // that it succeeded.
        Q_EMIT self->actionFinished(index);
    }(self, m_userId, target, follow, index, generation));
}

void PeopleDiscoveryScreen::toggleFriend(int index) {
    if (index < 0 || index >= int(m_profiles.size())) return;
    const Json& profile = m_profiles[size_t(index)];
    const QString target = social_people::personId(profile);
    // Derived by the same function that labels the button, so the action sent matches the tooltip
    // the user saw.
    const QString action = PersonCard::friendState(mapAt(profile, "amistad")).action;
    const int generation = m_generation;
    QPointer<PeopleDiscoveryScreen> self(this);
    detach([](QPointer<PeopleDiscoveryScreen> self, QString userId, QString target, QString action, int index,
              int generation) -> QCoro::Task<void> {
        SocialSharingService service;
        const Result<Json> answer = co_await service.updateFriendship(userId, target, action);
        if (!self) co_return;
        if (answer && generation == self->m_generation && index < int(self->m_profiles.size())) {
            // Replaces the whole friendship map, from which setProfile() derives the next action:
            // after "solicitar", an answer with solicitudMia true turns the button into "Cancelar
            // solicitud".
            self->m_profiles[size_t(index)]["amistad"] = answer.value();
            if (index < self->m_cards.size()) self->m_cards[index]->setProfile(self->m_profiles[size_t(index)]);
        }
        Q_EMIT self->actionFinished(index);
    }(self, m_userId, target, action, index, generation));
}

void PeopleDiscoveryScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Rebuilds only when the column count changes; within the same count the grid layout just
    // stretches the cards. With no profiles there is nothing to place, and the next applied load
    // works out the columns itself.
    if (!m_profiles.empty() && columnsFor(gridWidth()) != m_columns) m_rebuild.request();
}
