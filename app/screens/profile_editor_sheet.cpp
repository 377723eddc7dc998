// The compact editor of the user's own profile, in a sheet.
#include "core/navigator.h"
#include "utils/checked_upload.h"
#include "platform/detach.h"
#include "screens/profile_editor.h"
#include "services/social_sharing_service.h"
#include "theme/app_colors.h"
#include "screens/social/social_ui.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/user_error_message.h"
#include "widgets/plain_text.h"
#include "widgets/playlist_dialogs.h"
#include "widgets/snack_bar_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {
using namespace social_ui;
// Sheet texts wrap: notes and labels run over narrow phones.
QLabel* wrapped(const QString& t, int px, int weight, int alpha, QWidget* parent) {
    // The name `text` is qualified because the using directive above brings in a whole namespace,
    // and the label comes back ready to add to a layout.
    QLabel* label = social_ui::text(t, px, weight, alpha, parent);
    label->setWordWrap(true);
    return label;
}
const QString kUploadFallback = QStringLiteral("No se pudo cargar la imagen.");

const QString kFieldStyle = QStringLiteral(
    "QLineEdit{background:rgba(255,255,255,0.08);color:white;border:1px solid rgba(255,255,255,0.12);"
    "border-radius:12px;padding:6px 10px;font-size:14px;}QLineEdit:focus{border-color:rgba(255,255,255,0.5);}");
}  // namespace

// Builds the whole sheet from the loaded profile. Text inputs are not kept as members: each gets
// an object name, and `field()` and `saveFields()` find it again by that name, so renaming one
// means changing both places. Style and accessory are held as ids in members, because a stored id
// may have no row in its box.
FallbackProfileEditorSheet::FallbackProfileEditorSheet(QString userId, Json profile, Json rewards, QWidget* parent)
    : QWidget(parent), m_userId(std::move(userId)) {
    // The style sheet below selects on this exact name; with another name the sheet would lose its
    // background and rounded corners.
    setObjectName(QStringLiteral("fallbackProfileEditor"));
    setAccessibleName(QStringLiteral("Haz tu perfil tuyo"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#fallbackProfileEditor{background:#11131d;border-top-left-radius:22px;border-top-right-radius:22px;}"
                                 "QCheckBox{color:white;font-size:14px;}QPushButton{color:white;}"));
    // Anything but an object becomes an empty one, so every lookup below can treat the profile as
    // an object and falls back to its default.
    if (!profile.is_object()) profile = Json::object();
    m_styleValue = textAt(profile, "estilo", QStringLiteral("aurora"));
    m_accessory = textAt(profile, "accesorioPerfil", QStringLiteral("automatico"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // The body follows the width of the viewport, which is what lets the wrapped labels break
    // their lines instead of widening the page.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(20, 18, 20, 20);
    col->setSpacing(8);
    scroll->setWidget(body);

    auto* head = new QHBoxLayout;
    auto* sparkle = new QLabel(body);
    sparkle->setPixmap(AppIcons::pixmap(QStringLiteral("creation"), AppColors::primary, 24));
    head->addWidget(sparkle);
    head->addWidget(wrapped(QStringLiteral("Haz tu perfil tuyo"), 20, 800, 255, body), 1);
    col->addLayout(head);

    QString handle = textAt(profile, "username");
    if (handle.isEmpty()) handle = textAt(profile, "userId");
    // Adds label, input and optional note in that order and returns the input for further setup.
    // It captures the constructor's locals by reference, so it must not be stored or called after
    // the constructor ends.
    auto addField = [&](const QString& objectName, const QString& label, const QString& value, const QString& note) {
        col->addWidget(wrapped(label, 12, 600, 180, body));
        auto* f = new QLineEdit(value, body);
        f->setObjectName(objectName);
        f->setAccessibleName(label);
        f->setStyleSheet(kFieldStyle);
        col->addWidget(f);
        if (!note.isEmpty()) col->addWidget(wrapped(note, 11, 400, 140, body));
        return f;
    };
    // The length limit also applies to the text already set: a stored name of 70 characters is
    // shown, and later sent, as its first 60.
    addField(QStringLiteral("name"), QStringLiteral("Nombre visible"), textAt(profile, "nombre"),
             QStringLiteral("Puedes cambiarlo; tu usuario @") + handle + QStringLiteral(" no cambia."))
        ->setMaxLength(60);
    col->addWidget(wrapped(QStringLiteral("Acerca de ti"), 12, 600, 180, body));
    auto* bio = new QPlainTextEdit(textAt(profile, "biografia"), body);
    bio->setObjectName(QStringLiteral("bio"));
    bio->setAccessibleName(QStringLiteral("Acerca de ti"));
    // Tab moves on to the next control instead of inserting a tab character, so the form can be
    // walked by keyboard.
    bio->setTabChangesFocus(true);
    bio->setStyleSheet(QStringLiteral("QPlainTextEdit{background:rgba(255,255,255,0.08);color:white;border-radius:12px;}"));
    // Three text lines plus 20 pixels: with a line spacing of 19 the box is at most 77 high, and
    // longer text scrolls inside it.
    bio->setMaximumHeight(QFontMetrics(AppFonts::font(14)).lineSpacing() * 3 + 20);
    // QPlainTextEdit has no length limit of its own, so the text is cut back after each change.
    // Signals are blocked meanwhile because `setPlainText` would otherwise enter this handler
    // again. A paste that brings the text to 950 leaves the first 900.
    connect(bio, &QPlainTextEdit::textChanged, bio, [bio] {
        if (bio->toPlainText().size() > 900) {
            QSignalBlocker block(bio);
            bio->setPlainText(bio->toPlainText().left(900));
        }
    });
    col->addWidget(bio);
    addField(QStringLiteral("avatar"), QStringLiteral("URL de tu icono"), textAt(profile, "avatarUrl"), QString());
    auto* pickAvatar = new QPushButton(AppIcons::icon(QStringLiteral("image-plus"), Qt::white, 18),
                                       QStringLiteral("Elegir icono del dispositivo"), body);
    pickAvatar->setAccessibleName(pickAvatar->text());
    pickAvatar->setFlat(true);
    // A slot cannot await, so the coroutine is started detached. The string picks the upload kind
    // and also the field that receives the address.
    connect(pickAvatar, &QPushButton::clicked, this, [this] { detach(pickAndUpload(QStringLiteral("avatar"))); });
    col->addWidget(pickAvatar, 0, Qt::AlignLeft);
    addField(QStringLiteral("cover"), QStringLiteral("URL de tu portada"), textAt(profile, "portadaUrl"), QString());
    auto* pickCover = new QPushButton(AppIcons::icon(QStringLiteral("image"), Qt::white, 18),
                                      QStringLiteral("Elegir portada del dispositivo"), body);
    pickCover->setAccessibleName(pickCover->text());
    pickCover->setFlat(true);
    connect(pickCover, &QPushButton::clicked, this, [this] { detach(pickAndUpload(QStringLiteral("portada"))); });
    col->addWidget(pickCover, 0, Qt::AlignLeft);
    // A missing song, or one that is not an object, becomes an empty object, which leaves the
    // field below blank.
    const Json song = profile.contains("cancionIdentidad") && profile["cancionIdentidad"].is_object()
                          ? profile["cancionIdentidad"] : Json::object();
    auto* songField = addField(QStringLiteral("song"), QStringLiteral("ID de la cancion que te identifica"),
                               song.contains("id") ? json::text(song["id"]) : QString(),
                               QStringLiteral("Sonara suavemente al entrar a tu perfil"));
    // This is only a hint for on-screen keyboards; other text can still be typed or pasted, so
    // `saveFields()` does the real check.
    songField->setInputMethodHints(Qt::ImhDigitsOnly);

    col->addWidget(wrapped(QStringLiteral("Estilo del perfil"), 12, 600, 180, body));
    m_style = new QComboBox(body);
    m_style->setAccessibleName(QStringLiteral("Estilo del perfil"));
    for (const auto& [id, name] : {std::pair{"aurora", "Aurora"}, {"vinilo", "Vinilo"}, {"neon", "Neon"}, {"minimal", "Minimal"}})
        m_style->addItem(QString::fromUtf8(name), QString::fromUtf8(id));
    // An id that is not in the list gives -1, which shows the first row, while `m_styleValue`
    // keeps the stored id. A stored "retro" therefore shows as Aurora and is still sent as "retro"
    // until the user picks a row.
    m_style->setCurrentIndex(std::max(0, m_style->findData(m_styleValue)));
    // `activated` fires only on a user's choice, unlike `currentIndexChanged`, so setting the row
    // from code never overwrites the stored id.
    connect(m_style, &QComboBox::activated, this, [this](int i) {
        const QString id = m_style->itemData(i).toString();
        m_styleValue = id.isEmpty() ? QStringLiteral("aurora") : id;
    });
    col->addWidget(m_style);
    col->addWidget(wrapped(QStringLiteral("Accesorio del perfil"), 12, 600, 180, body));
    m_accessoryBox = new QComboBox(body);
    m_accessoryBox->setAccessibleName(QStringLiteral("Accesorio del perfil"));
    // The automatic entry must stay at row 0, because the fallback index below lands there.
    m_accessoryBox->addItem(QStringLiteral("Usar el mejor automáticamente"), QStringLiteral("automatico"));
    if (rewards.is_object() && rewards.contains("desbloqueados") && rewards["desbloqueados"].is_array())
        for (const Json& a : rewards["desbloqueados"])
            if (a.is_object()) m_accessoryBox->addItem(textAt(a, "nombre"), textAt(a, "id"));
    // A stored accessory that is no longer unlocked shows as the automatic
    // choice but is sent unchanged unless the user picks another.
    m_accessoryBox->setCurrentIndex(std::max(0, m_accessoryBox->findData(m_accessory)));
    connect(m_accessoryBox, &QComboBox::activated, this, [this](int i) {
        const QString id = m_accessoryBox->itemData(i).toString();
        m_accessory = id.isEmpty() ? QStringLiteral("automatico") : id;
    });
    col->addWidget(m_accessoryBox);
    col->addWidget(wrapped(QStringLiteral("Se desbloquean al mantener rachas musicales."), 11, 400, 140, body));

    // The order is shared by these labels, the values below and the indexes in `saveFields()`;
    // moving one entry means moving it in all three.
    const QStringList names{QStringLiteral("Mostrar mis favoritos"), QStringLiteral("Mostrar mis playlists publicas"),
                            QStringLiteral("Mostrar a quienes sigo"), QStringLiteral("Aparecer en búsquedas de personas")};
    const bool values[4] = {isTrue(profile, "favoritosPublicos"), notFalse(profile, "playlistsPublicas"),
                            notFalse(profile, "mostrarSeguidos"), notFalse(profile, "aparecerBusquedas")};
    for (int i = 0; i < 4; ++i) {
        m_switches[i] = new QCheckBox(names[i], body);
        m_switches[i]->setAccessibleName(names[i]);
        m_switches[i]->setChecked(values[i]);
        col->addWidget(m_switches[i]);
    }
    m_save = new QPushButton(AppIcons::icon(QStringLiteral("check"), Qt::white, 18), QStringLiteral("Guardar perfil"), body);
    m_save->setObjectName(QStringLiteral("fallbackSave"));
    m_save->setAccessibleName(QStringLiteral("Guardar perfil"));
    m_save->setMinimumHeight(44);
    // The transparent border reserves the two pixels that the focus border uses, so the button's
    // content does not shift when it gains focus.
    m_save->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:2px solid transparent;border-radius:14px;font-weight:700;}"
                                         "QPushButton:focus{border:2px solid white;}").arg(AppColors::primary.name()));
    connect(m_save, &QPushButton::clicked, this, [this] { detach(save()); });
    col->addWidget(m_save);
}

// Gives null for a name that no line edit carries. The biography is a plain text edit, so "bio" is
// not found here.
QLineEdit* FallbackProfileEditorSheet::field(const QString& name) const { return findChild<QLineEdit*>(name); }

// Reads the inputs at the moment of the call. Some keys differ from those the profile was read
// with: `nombre` goes out as `nombreVisible`, and the id inside `cancionIdentidad` as
// `cancionIdentidadId`.
Json FallbackProfileEditorSheet::saveFields() const {
    Json f = Json::object();
    f["nombreVisible"] = field(QStringLiteral("name"))->text().toStdString();
    f["biografia"] = findChild<QPlainTextEdit*>(QStringLiteral("bio"))->toPlainText().toStdString();
    f["avatarUrl"] = field(QStringLiteral("avatar"))->text().toStdString();
    f["portadaUrl"] = field(QStringLiteral("cover"))->text().toStdString();
    bool ok = false;
    // Only a whole number that fits 64 bits counts: " 42 " is sent as 42, while an empty field or
    // "12a" is sent as null.
    const qint64 song = field(QStringLiteral("song"))->text().trimmed().toLongLong(&ok);
    f["cancionIdentidadId"] = ok ? Json(song) : Json(nullptr);
    f["estilo"] = m_styleValue.toStdString();
    f["accesorioPerfil"] = m_accessory.toStdString();
    f["favoritosPublicos"] = m_switches[0]->isChecked();
    f["playlistsPublicas"] = m_switches[1]->isChecked();
    f["mostrarSeguidos"] = m_switches[2]->isChecked();
    f["aparecerBusquedas"] = m_switches[3]->isChecked();
    return f;
}

// The fields are collected before the first suspension, so later typing does not alter a save
// under way. The sheet may be destroyed during the wait, hence the guarded pointer, checked before
// any member is touched again.
QCoro::Task<void> FallbackProfileEditorSheet::save() {
    QPointer<FallbackProfileEditorSheet> self(this);
    SocialSharingService service;
    const Result<Unit> r = co_await service.updateSocialProfile(m_userId, saveFields());
    if (!self) co_return;
    // Emitted for both outcomes and before the page is popped, so a directly connected `onSaved`
    // runs while the sheet still exists.
    Q_EMIT saveFinished(bool(r));
    // The sheet stays open with what was typed, and says the save failed
    // (it opens when the server is already failing: a silent failure would
    // read as a save).
    if (!r) {
        showSnackBar(this, userErrorMessage(r.error(), ProfileEditorScreen::kSaveFallback));
        co_return;
    }
    // Pops only while this sheet is the top page; otherwise the pop would close whatever was
    // opened above it.
    if (AppNavigator* nav = AppNavigator::of(this); nav && nav->top() && nav->top()->content() == this) nav->pop(true);
}

// Picks, checks, uploads and then fills the field. Each exit emits `uploadFinished`, except those
// taken because the sheet is gone. Both waits are followed by a check of the guarded pointer.
QCoro::Task<void> FallbackProfileEditorSheet::pickAndUpload(QString kind) {
    QPointer<FallbackProfileEditorSheet> self(this);
    std::shared_ptr<ImageFilePicker> picker = imageFilePickerFor(this);
    // Having no picker gives the same empty path as picking nothing, and both end without a
    // message.
    const QString path = picker ? co_await picker->pickImage(this) : QString();
    if (!self) co_return;
    if (path.isEmpty()) {
        Q_EMIT uploadFinished(false);
        co_return;
    }
    // Checked once; its bytes, without the file's metadata, are uploaded.
    const Result<checked_upload::Picture> picture = checked_upload::fromFile(path);
    // A rejected picture, a failed upload and a blank address all leave `url` blank, so they share
    // one failure exit. With a blank address `failure` stays empty too.
    QString failure;
    QString url;
    if (!picture) {
        failure = picture.error();
    } else {
        SocialSharingService service;
        const Result<QString> r =
            co_await service.uploadSocialProfileImage(picture->bytes, picture->fileName, kind, QString(), m_userId);
        if (!self) co_return;
        if (r) url = r.value();
        else failure = r.error();
    }
    // An answer without an address stored nothing: the field keeps its text.
    if (url.trimmed().isEmpty()) {
        // Without a host the message is skipped, but the signal below still reports the failure.
        if (SnackBarHost* host = SnackBarHost::of(this)) host->show(userErrorMessage(failure, kUploadFallback));
        Q_EMIT uploadFinished(false);
        co_return;
    }
    // Any kind other than "avatar" fills the cover field. `saveFields()` reads the address from
    // there, so it joins the profile update only when the user saves.
    field(kind == QLatin1String("avatar") ? QStringLiteral("avatar") : QStringLiteral("cover"))->setText(url);
    Q_EMIT uploadFinished(true);
}

// Uses the navigator around `over`, or the root one when there is none. With neither it returns
// before the sheet is created, as a sheet without parent or page would have no owner, and
// `onSaved` never runs.
void openFallbackProfileEditor(QWidget* over, QString userId, Json profile, Json rewards, std::function<void()> onSaved) {
    AppNavigator* nav = over ? AppNavigator::of(over) : nullptr;
    if (!nav) nav = rootNavigatorKey();
    if (!nav) return;
    auto* sheet = new FallbackProfileEditorSheet(std::move(userId), std::move(profile), std::move(rewards));
    // The sheet is also the context object, so the connection and its copy of `onSaved` go away
    // with it. A failed save does not call it, and a later successful retry still does.
    if (onSaved)
        QObject::connect(sheet, &FallbackProfileEditorSheet::saveFinished, sheet, [onSaved](bool ok) {
            if (ok) onSaved();
        });
    RouteOptions options;
    options.name = QStringLiteral("fallback-profile-editor");
    // Centres the sheet at the bottom, 90% of the height and at most 640 wide. An area of 1000 by
    // 700 gives a height of 630 and a width of 640, placed at x 180, y 70; a 400 wide phone gets
    // the full width.
    options.placement = [](const QSize& area) {
        const int h = int(std::round(area.height() * 0.9));
        const int w = std::min(area.width(), 640);
        return QRect((area.width() - w) / 2, area.height() - h, w, h);
    };
    nav->push(sheet, RouteKind::BottomSheet, options);
}
