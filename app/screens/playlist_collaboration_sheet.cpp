/*
 * Lets an owner pick one of three collaboration modes and, for invitations, list users by typing
 * or by picking search results. The mode lives in m_mode, picked users in m_chips and the last
 * search answer in m_results, and the rebuild methods redraw from these. Typing passes through the
 * debounce timer to the search call and back into m_results. Saving reads the field's text, sends
 * it with the mode and, on success, emits saved() before the sheet's route is removed with true.
 */
#include "screens/playlist_collaboration_sheet.h"

#include "core/navigator.h"
#include "platform/detach.h"
#include "presentation/debounce_timer.h"
#include "services/social_sharing_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/glass_backdrop.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
struct ModeText {
    const char* mode;
    const char* title;
    const char* subtitle;
};
// The mode words double as keys: each radio carries its word as a property, and the same word is
// sent on saving. Renaming one also means changing the comparisons in setMode() and
// refreshVisibility().
const ModeText kModes[] = {
    {"ninguna", "Solo yo", "Nadie mas puede modificarla"},
    {"publica", "Colaboracion publica", "Cualquier usuario puede agregar canciones"},
    {"invitacion", "Solo personas elegidas", "Ideal para amigos o grupos privados"},
};

// Splits at commas, trims each piece and drops empty ones, so "ana, ,luis " gives "ana" and
// "luis". Order and duplicates are kept.
QStringList splitUsers(const QString& text) {
    QStringList out;
    for (const QString& piece : text.split(QLatin1Char(','))) {
        const QString t = piece.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}
}  // namespace

PlaylistCollaborationSheet::Calls PlaylistCollaborationSheet::Calls::social() {
    Calls c;
    c.searchUsers = [](QString userId, QString q) -> QCoro::Task<Result<Json>> {
        // The service is a local of the coroutine, so it stays alive in the coroutine's frame
        // until the awaited call has finished.
        SocialSharingService social;
        co_return co_await social.searchUsers(userId, q);
    };
    c.save = [](QString modo, QString playlistId, QString userId, QStringList usuarios) -> QCoro::Task<Result<Unit>> {
        SocialSharingService social;
        co_return co_await social.updatePlaylistCollaboration(modo, playlistId, userId, usuarios);
    };
    return c;
}

// Tries the keys in order and passes over a blank one: a blank `username` with `userId` "u7" gives
// "u7". A value that isn't an object, or has neither key, gives an empty string.
QString PlaylistCollaborationSheet::collaboratorKey(const Json& user) {
    if (!user.is_object()) return {};
    for (const char* k : {"username", "userId"})
        if (const Json* v = json::present(user, k)) {
            const QString t = json::text(*v).trimmed();
            if (!t.isEmpty()) return t;
        }
    return {};
}

// Unlike collaboratorKey(), this takes the first key present as it is, without trimming or passing
// over blanks, and also accepts `id`.
QString PlaylistCollaborationSheet::resultKey(const Json& user) {
    if (!user.is_object()) return {};
    for (const char* k : {"username", "userId", "id"})
        if (const Json* v = json::present(user, k)) return json::text(*v);
    return {};
}

// Joining and splitting again gives the same entries that save() would read from a field filled
// with these keys. A missing or non-array `colaboradores` gives an empty list.
QStringList PlaylistCollaborationSheet::usersFromAnswer(const Json& answer) {
    QStringList keys;
    const Json* people = answer.is_object() ? json::present(answer, "colaboradores") : nullptr;
    if (people && people->is_array())
        for (const Json& p : *people) {
            const QString key = collaboratorKey(p);
            if (!key.isEmpty()) keys << key;
        }
    return splitUsers(keys.join(QStringLiteral(", ")));
}

// A null timer is replaced by a QtDebounceTimer, so the other methods can use m_timer without
// checking it.
PlaylistCollaborationSheet::PlaylistCollaborationSheet(QString mode, QStringList users, QString playlistId,
                                                       QString userId, Calls calls,
                                                       std::unique_ptr<DebounceTimer> timer, QWidget* parent)
    : SurfacePanel(Shape::Sheet, parent),
      m_mode(std::move(mode)),
      m_chips(std::move(users)),
      m_playlistId(std::move(playlistId)),
      m_userId(std::move(userId)),
      m_calls(std::move(calls)),
      m_timer(timer ? std::move(timer) : std::make_unique<QtDebounceTimer>()) {
    const QColor accent = UiLook::accent(this);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(24, 10, 24, 22);
    l->setSpacing(10);
    l->addWidget(library_parts::dragHandle(), 0, Qt::AlignHCenter);
    l->addWidget(library_parts::label(QStringLiteral("Quienes pueden colaborar"), 20, 700, Qt::white));
    QLabel* line = library_parts::label(QStringLiteral("Solo un modo puede estar activo para evitar conflictos."), 13,
                                        400, QColor(0xB0, 0xB0, 0xB0));
    line->setWordWrap(true);
    l->addWidget(line);
    // One choice across the rows (each radio sits in its own row widget).
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (const ModeText& m : kModes) {
        auto* row = new QWidget;
        auto* rl = new QVBoxLayout(row);
        rl->setContentsMargins(0, 2, 0, 2);
        rl->setSpacing(0);
        auto* radio = new QRadioButton(QString::fromUtf8(m.title));
        radio->setFont(AppFonts::font(15, 600));
        // radio() and the toggled handler find the mode through this property, not through the
        // visible title.
        radio->setProperty("mode", QString::fromUtf8(m.mode));
        radio->setStyleSheet(QStringLiteral("QRadioButton{color:white;spacing:10px;}"
                                            "QRadioButton::indicator:checked{background:%1;border:2px solid %1;"
                                            "border-radius:8px;width:12px;height:12px;}"
                                            "QRadioButton::indicator:unchecked{border:2px solid #9E9E9E;"
                                            "border-radius:8px;width:12px;height:12px;}")
                                 .arg(accent.name()));
        // Checked before the signal is connected: the handler calls setMode(), which reaches
        // m_invite, and that widget is still null at this point.
        radio->setChecked(m_mode == QLatin1String(m.mode));
        connect(radio, &QRadioButton::toggled, this, [this, radio](bool on) {
            if (on) setMode(radio->property("mode").toString());
        });
        m_radios << radio;
        group->addButton(radio);
        rl->addWidget(radio);
        QLabel* sub = library_parts::label(QString::fromUtf8(m.subtitle), 12, 400, QColor(0xA0, 0xA0, 0xA0));
        sub->setContentsMargins(30, 0, 0, 0);
        rl->addWidget(sub);
        l->addWidget(row);
    }

    m_invite = new QWidget;
    auto* il = new QVBoxLayout(m_invite);
    il->setContentsMargins(0, 4, 0, 0);
    il->setSpacing(6);
    m_chipBox = new QWidget;
    new QHBoxLayout(m_chipBox);
    m_chipBox->layout()->setContentsMargins(0, 0, 0, 0);
    m_chipBox->layout()->setSpacing(6);
    il->addWidget(m_chipBox);
    il->addWidget(library_parts::label(QStringLiteral("Usuarios invitados"), 14, 600, Qt::white));
    m_field = new QLineEdit(m_chips.join(QStringLiteral(", ")));
    m_field->setPlaceholderText(QStringLiteral("charlie, maria, alex"));
    m_field->setStyleSheet(library_parts::fieldStyle());
    m_field->setFont(AppFonts::font(14));
    // textEdited fires for the user's own edits and not for setText(), so rewriting the field in
    // pickResult() or removeChip() starts no search.
    connect(m_field, &QLineEdit::textEdited, this, &PlaylistCollaborationSheet::onTyped);
    il->addWidget(m_field);
    il->addWidget(library_parts::label(QStringLiteral("Puedes escribirlos o seleccionarlos de usuarios disponibles"), 12,
                                       400, QColor(0xA0, 0xA0, 0xA0)));
    m_list = new QListWidget;
    m_list->setMaximumHeight(180);
    m_list->setFont(AppFonts::font(14));
    m_list->setStyleSheet(QStringLiteral("QListWidget{background:rgba(255,255,255,12);border:none;border-radius:10px;"
                                         "color:white;}QListWidget::item{padding:8px;}"
                                         "QListWidget::item:hover{background:rgba(255,255,255,24);}"));
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { pickResult(m_list->row(item)); });
    il->addWidget(m_list);
    l->addWidget(m_invite);
    l->addStretch();
    m_save = library_parts::button(QStringLiteral("Guardar colaboracion"), library_parts::ButtonKind::Filled, accent);
    m_save->setMinimumHeight(44);
    connect(m_save, &QPushButton::clicked, this, [this] { detach(save()); });
    l->addWidget(m_save);
    // These calls come last because both rebuilds end in refreshVisibility(), which needs
    // m_invite, m_chipBox and m_list to exist.
    rebuildChips();
    rebuildResults();
    refreshVisibility();
}

PlaylistCollaborationSheet::~PlaylistCollaborationSheet() {
    // A search still waiting fires into nothing once the sheet is gone.
    if (m_timer) m_timer->cancel();
}

// Returns null for a mode that has no row, so callers must check the result.
QRadioButton* PlaylistCollaborationSheet::radio(const QString& mode) const {
    for (QRadioButton* r : m_radios)
        if (r->property("mode").toString() == mode) return r;
    return nullptr;
}

void PlaylistCollaborationSheet::setMode(const QString& mode) {
    m_mode = mode.isEmpty() ? QStringLiteral("ninguna") : mode;
    // Checking the radio fires toggled, which calls setMode() once more; by then the radio is
    // checked, so the nesting stops there.
    if (QRadioButton* r = radio(m_mode); r && !r->isChecked()) r->setChecked(true);
    refreshVisibility();
}

// The chip box and the result list sit inside m_invite, so leaving the invitation mode hides them
// too. Their contents are kept and show again when the mode returns.
void PlaylistCollaborationSheet::refreshVisibility() {
    m_invite->setVisible(m_mode == QLatin1String("invitacion"));
    m_chipBox->setVisible(!m_chips.isEmpty());
    m_list->setVisible(!m_results.empty());
}

void PlaylistCollaborationSheet::onTyped(const QString& text) {
    // Restarting on every edit means a search goes out only after kSearchDelayMs without typing. A
    // text that is too short drops the waiting search as well.
    m_timer->cancel();
    const QString q = text.trimmed();
    // Counted after trimming, so " a " has size 1 and clears the results instead of searching.
    if (q.size() < 2) {
        m_results = Json::array();
        rebuildResults();
        return;
    }
    QPointer<PlaylistCollaborationSheet> self(this);
    m_timer->start(kSearchDelayMs, [self, q] {
        if (!self) return;
        // The coroutine takes its values as parameters because those are copied into its frame.
        // Captures would live in the temporary lambda, which is gone before the answer arrives.
        detach([](QPointer<PlaylistCollaborationSheet> self, QString q) -> QCoro::Task<void> {
            // A local copy keeps the callable alive during the await even if the sheet is
            // destroyed meanwhile.
            auto search = self->m_calls.searchUsers;
            const QString userId = self->m_userId;
            const Result<Json> found = co_await search(userId, q);
            // The last answer to arrive wins; a failure keeps the results.
            if (!self || !found || !found->is_array()) co_return;
            self->m_results = *found;
            self->rebuildResults();
            Q_EMIT self->searchApplied();
        }(self, q));
    });
}

// Adds the chosen user unless the key is empty or already a chip, rewrites the field from the
// chips and closes the result list by emptying m_results. A row outside the results is ignored.
void PlaylistCollaborationSheet::pickResult(int row) {
    if (row < 0 || row >= int(m_results.size())) return;
    const QString key = resultKey(m_results[size_t(row)]);
    if (!key.isEmpty() && !m_chips.contains(key)) m_chips << key;
    m_field->setText(m_chips.join(QStringLiteral(", ")));
    m_results = Json::array();
    rebuildChips();
    rebuildResults();
}

void PlaylistCollaborationSheet::removeChip(const QString& key) {
    m_chips.removeAll(key);
    // The field is rewritten along with the chips because save() sends the field's text, not
    // m_chips.
    m_field->setText(m_chips.join(QStringLiteral(", ")));
    rebuildChips();
}

void PlaylistCollaborationSheet::rebuildChips() {
    QLayout* l = m_chipBox->layout();
    while (QLayoutItem* item = l->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& key : m_chips) {
        auto* chip = new QToolButton;
        chip->setText(key);
        chip->setToolTip(QStringLiteral("Quitar"));
        chip->setIcon(AppIcons::icon(QStringLiteral("close"), Qt::white, 14));
        chip->setLayoutDirection(Qt::RightToLeft);
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        chip->setFont(AppFonts::font(13, 500));
        chip->setStyleSheet(QStringLiteral("QToolButton{color:white;background:rgba(255,255,255,30);border:none;"
                                           "border-radius:13px;padding:4px 10px;}"
                                           "QToolButton:hover{background:rgba(255,255,255,50);}"));
        connect(chip, &QToolButton::clicked, this, [this, key] { removeChip(key); });
        l->addWidget(chip);
    }
    // The loop above took the old stretch out too, so it is added again to keep the chips to the
    // left. The cast holds because the constructor gives m_chipBox a QHBoxLayout.
    static_cast<QHBoxLayout*>(l)->addStretch();
    refreshVisibility();
}

// Adds one item per result, even for one without a key, so that a list row is also the index
// pickResult() uses in m_results.
void PlaylistCollaborationSheet::rebuildResults() {
    m_list->clear();
    for (const Json& u : m_results) {
        const QString key = resultKey(u);
        const Json* name = u.is_object() ? json::present(u, "nombre") : nullptr;
        const QString shown = name ? json::text(*name) : key;
        // `nombre` "Ana" with key "ana9" shows as "Ana  @ana9"; without a name the key stands
        // alone.
        auto* item = new QListWidgetItem(shown == key ? shown : shown + QStringLiteral("  @") + key);
        m_list->addItem(item);
    }
    refreshVisibility();
}

QCoro::Task<void> PlaylistCollaborationSheet::save() {
    // The disabled button stops a second click, but save() is public, so the flag also turns away
    // direct calls while one is running.
    if (m_saving) co_return;
    QPointer<PlaylistCollaborationSheet> self(this);
    m_saving = true;
    m_save->setEnabled(false);
    const QStringList users = splitUsers(m_field->text());
    auto call = m_calls.save;
    const Result<Unit> answer = co_await call(m_mode, m_playlistId, m_userId, users);
    // The sheet may have been closed during the await, so this check must come before any member
    // is touched.
    if (!self) co_return;
    m_saving = false;
    // Enabled again before the answer is judged, so a refused save can be retried.
    m_save->setEnabled(true);
    // A refused save keeps the sheet open as it is.
    if (!answer) co_return;
    // Emitted before the route goes away: the opener notes the mode from this signal and reads it
    // once the sheet's result arrives.
    Q_EMIT saved(m_mode);
    if (AppNavigator* nav = AppNavigator::of(this))
        if (Route* r = nav->routeOf(this)) nav->removeRoute(r, true);
}

int PlaylistCollaborationSheet::contentHeight() const { return layout()->sizeHint().height() + 10; }
