/*
 * Builds a bottom sheet that shares one item in three ways: to a person picked from a searchable
 * list, to the user's followers, or as link text for use elsewhere. A song longer than 30 seconds
 * also gets a slider that chooses the clip to send and a button to hear it. The slider writes
 * `m_previewStart`, which the time boxes, the track, the player window and the share request read.
 * Share actions are coroutines that set `m_busy`, await the service and stop if the sheet was
 * destroyed meanwhile. Playing the clip can pause the main playback, and the destructor arranges
 * for it to resume. The functions at the end push the link dialog and the sheet onto a navigator.
 */
#include "widgets/share_content_sheet.h"
#include "core/navigator.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "reproductores/playback_controller.h"
#include "services/remote_playback_service.h"
#include "services/social_sharing_service.h"
#include "services/song_preview_player.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/format_playback_duration.h"
#include "utils/url_launcher.h"
#include "utils/user_error_message.h"
#include "widgets/app_dialog_card.h"
#include "widgets/audio_player.h"
#include "widgets/list_keys.h"
#include "widgets/plain_text.h"
#include "widgets/snack_bar_host.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <cmath>

namespace {
// One day in seconds. Durations are clamped to it while still 64-bit, so the later narrowing to
// int cannot overflow.
constexpr int kMaxSeconds = 86400;
constexpr int kSheetMaxWidth = 720;
const QColor kSheetColour(0xFF101116);
const QColor kErrorColour(0xFFFF6B6B);
// Each row carries the whole person as JSON text besides the two drawn strings, so a click can
// rebuild the object that `sendTo` needs without indexing into `m_users`.
enum PersonRole { PersonJsonRole = Qt::UserRole + 1, PersonNameRole, PersonHandleRole };

// Asked both before the main playback is paused for the clip and before it is resumed, because a
// remote session may start or end in between.
bool remoteActive() { return RemotePlaybackService::instance().hasActiveSession(); }

// The order of `keys` is the order of preference, and a key whose text is empty counts as missing:
// {"nombre": "", "username": "ana"} read with nombre, username gives "ana". Anything but an object
// gives an empty string, so callers may pass an unchecked answer.
QString firstText(const Json& map, std::initializer_list<const char*> keys) {
    if (!map.is_object()) return QString();
    for (const char* k : keys)
        if (map.contains(k)) {
            const QString t = json::text(map[k]);
            if (!t.isEmpty()) return t;
        }
    return QString();
}

QString personName(const Json& p) {
    const QString n = firstText(p, {"nombre", "username"});
    return n.isEmpty() ? QStringLiteral("Usuario") : n;
}
// An empty result is meaningful: the row then gives the name its full text height instead of half
// of it.
QString personHandle(const Json& p) {
    const QString h = firstText(p, {"username", "userId", "user_id"});
    return h.isEmpty() ? QString() : QStringLiteral("@") + h;
}

// The disabled rules in both styles are what shows `setBusy` to the user, since the style sheet
// replaces the native look. An empty `icon` leaves the button without one.
QPushButton* sheetButton(QWidget* parent, const QString& text, const QString& icon, bool filled, int height) {
    auto* b = new QPushButton(text, parent);
    b->setAccessibleName(text);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(AppFonts::font(14, 700));
    b->setFixedHeight(height);
    const QColor accent = AppColors::primary;
    if (!icon.isEmpty()) b->setIcon(AppIcons::icon(icon, filled ? QColor(Qt::white) : accent, 20));
    b->setStyleSheet(
        filled ? QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 14px; }"
                                "QPushButton:disabled { background: rgba(255,255,255,30); color: rgba(255,255,255,90); }")
                     .arg(accent.name())
               : QStringLiteral("QPushButton { color: white; background: transparent; border: 1px solid %1; "
                                "border-radius: 14px; }"
                                "QPushButton:disabled { border-color: rgba(255,255,255,40); color: rgba(255,255,255,90); }")
                     .arg(accent.name()));
    return b;
}

QLabel* textLabel(QWidget* parent, const QString& text, int size, int weight, const QString& colour) {
    auto* l = plain_text::label(new QLabel(text, parent));
    l->setFont(AppFonts::font(size, weight));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
    return l;
}

// A time box of the clip: a small dimmed label over the time.
QWidget* clipTimeBox(QWidget* parent, const QString& label, QLabel** time) {
    auto* box = new QWidget(parent);
    // The name lets the style sheet select this box alone; a bare rule would also put the border
    // on the labels inside it.
    box->setObjectName(QStringLiteral("clipTimeBox"));
    QColor border = AppColors::primary;
    border.setAlphaF(0.35);
    box->setAttribute(Qt::WA_StyledBackground);
    // The alpha is written on the 0 to 255 scale, so the 0.35 above becomes 89.
    box->setStyleSheet(QStringLiteral("#clipTimeBox { background: #15161d; border: 1px solid rgba(%1,%2,%3,%4); "
                                      "border-radius: 12px; }")
                           .arg(border.red())
                           .arg(border.green())
                           .arg(border.blue())
                           .arg(border.alpha()));
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(12, 8, 12, 8);
    l->setSpacing(2);
    QLabel* caption = textLabel(box, label, 9, 900, QStringLiteral("rgba(255,255,255,140)"));
    // The label's font is taken back and changed rather than built anew, so the size and weight
    // set by `textLabel` survive the wider letter spacing.
    QFont f = caption->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    caption->setFont(f);
    *time = textLabel(box, QString(), 17, 900, QStringLiteral("white"));
    l->addWidget(caption);
    l->addWidget(*time);
    return box;
}

// A person: a round avatar, the name, the handle under it and a send mark.
class PersonRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The view uses uniform item sizes, so this one height of 60 serves for all rows; `paint` lays
    // its parts out from the row's rectangle.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, 60}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The view uses the same painter for its other rows, so pen, brush, font and hints are
        // restored at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (option.state & QStyle::State_MouseOver) p->fillRect(r, QColor(255, 255, 255, 10));
        QColor disc = AppColors::primary;
        disc.setAlphaF(0.2);
        const QRect avatar(r.left() + 4, r.center().y() - 20, 40, 40);
        p->setPen(Qt::NoPen);
        p->setBrush(disc);
        p->drawEllipse(avatar);
        // Ten pixels off each side of the 40 pixel disc leave a 20 pixel square, the size the icon
        // is requested at, so it is not rescaled.
        p->drawPixmap(avatar.adjusted(10, 10, -10, -10),
                      AppIcons::pixmap(QStringLiteral("account"), AppColors::primary, 20, p->device()->devicePixelRatioF()));
        const int textLeft = avatar.right() + 12;
        // Leaves 40 pixels on the right for the send mark. A row 300 wide at x 0 has its avatar
        // end at 43, text starting at 55 and 299 - 40 - 55 = 204 pixels for the text.
        const QRect textRect(textLeft, r.top() + 10, r.right() - 40 - textLeft, r.height() - 20);
        p->setPen(Qt::white);
        p->setFont(AppFonts::font(14, 700));
        const QString name = index.data(PersonNameRole).toString();
        const QString handle = index.data(PersonHandleRole).toString();
        QRect nameRect = textRect;
        // With a handle the 40 pixel text area of a 60 pixel row is split: the name takes the
        // upper 20 and the handle the rest. Without one the name is centred over the whole area.
        if (!handle.isEmpty()) nameRect.setHeight(textRect.height() / 2);
        p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(name, Qt::ElideRight, nameRect.width()));
        if (!handle.isEmpty()) {
            p->setPen(QColor(255, 255, 255, 140));
            p->setFont(AppFonts::font(12));
            QRect h = textRect;
            h.setTop(nameRect.bottom());
            p->drawText(h, Qt::AlignLeft | Qt::AlignVCenter, p->fontMetrics().elidedText(handle, Qt::ElideRight, h.width()));
        }
        p->drawPixmap(QRect(r.right() - 32, r.center().y() - 11, 22, 22),
                      AppIcons::pixmap(QStringLiteral("send"), AppColors::primary, 22, p->device()->devicePixelRatioF()));
        // The last row gets no separator.
        if (index.row() + 1 < index.model()->rowCount()) {
            p->setPen(QColor(255, 255, 255, 18));
            p->drawLine(r.left() + textLeft - r.left(), r.bottom(), r.right(), r.bottom());
        }
        paintRowFocus(p, option, QRectF(r).adjusted(1, 1, -1, -1), AppColors::primary, 10);
        p->restore();
    }
};

// The default for `shareText`. It ends when the dialog closes, so a caller awaiting it holds its
// own state until then.
QCoro::Task<void> defaultShareText(QWidget* context, QString text) {
    auto shown = showShareTextDialog(context, std::move(text));
    co_await std::move(shown);
}

// Stops the window and gives back the pause the sheet took, after the sheet
// is gone.
QCoro::Task<void> disposeClip(std::shared_ptr<AudioPlayer> player, bool owed) {
    // The player is held by value, which keeps it alive in this coroutine's frame until the stop
    // has finished, although the sheet that made it is already gone.
    if (player) {
        auto halt = player->stop();
        co_await std::move(halt);
    }
    PlaybackController& pc = PlaybackController::instance();
    // The call is a toggle, so it must not run when something is already playing: it would pause
    // it. A remote session also cancels the resume.
    if (owed && !remoteActive() && !pc.isPlayingNotifier.value()) co_await pc.togglePlayPause();
}
}  // namespace

// The clip's place in the song: a faint bar the song's length wide, and over
// it the 30 seconds that will be heard.
class ClipRangeTrack : public QWidget {
public:
    // The sheet is kept apart from the parent because the constructor of the sheet moves this
    // widget into the clip frame afterwards; `m_sheet` still points at the sheet that supplies the
    // range.
    explicit ClipRangeTrack(ShareContentSheet* sheet) : QWidget(sheet), m_sheet(sheet) {
        setFixedHeight(34);
        setAccessibleName(QStringLiteral("Fragmento elegido"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const qreal cy = height() / 2.0;
        p.setBrush(QColor(255, 255, 255, 26));
        p.drawRoundedRect(QRectF(0, cy - 4, width(), 8), 4, 4);
        // The range is computed at each paint and not stored, so a moved start shows once
        // `refreshClip` calls `update` on this widget.
        const QRectF range = m_sheet->clipRange(width());
        QColor glow = AppColors::primary;
        glow.setAlphaF(0.25);
        p.setBrush(glow);
        // The glow is 3 pixels larger than the bar on every side and is drawn first, so it shows
        // as a rim around it.
        p.drawRoundedRect(QRectF(range.left() - 3, cy - 11, range.width() + 6, 22), 11, 11);
        p.setBrush(AppColors::primary);
        p.drawRoundedRect(QRectF(range.left(), cy - 8, range.width(), 16), 8, 8);
    }

private:
    ShareContentSheet* m_sheet;
};

// Shared by all sheets and replaceable, so the last step of sharing outside can be swapped without
// touching the sheet; `resetForTests` puts the default back.
decltype(ShareContentSheet::shareText) ShareContentSheet::shareText = defaultShareText;
void ShareContentSheet::resetForTests() { shareText = defaultShareText; }

// Builds the widgets from top to bottom and then fills them. `m_slider`, `m_track`, `m_clipButton`
// and the time labels exist only if a clip is offered, and `m_followers` only for kinds that can
// be published, so later code must allow for null there.
ShareContentSheet::ShareContentSheet(QString referenceId, QString title, QString kind, QString userId,
                                     std::optional<qint64> durationMs, QWidget* parent)
    : QWidget(parent), m_referenceId(std::move(referenceId)), m_title(std::move(title)), m_kind(std::move(kind)),
      m_userId(std::move(userId)), m_durationMs(durationMs) {
    setObjectName(QStringLiteral("shareContentSheet"));
    setAccessibleName(QStringLiteral("Compartir ") + m_title);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 14, 0, 0);
    outer->setSpacing(8);
    auto* handle = new QWidget(this);
    handle->setFixedSize(44, 5);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(QStringLiteral("background: rgba(255,255,255,60); border-radius: 2px;"));
    outer->addWidget(handle, 0, Qt::AlignHCenter);
    // Everything below the handle scrolls when the window is too low for it.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("shareSheetBody"));
    body->setStyleSheet(QStringLiteral("#shareSheetBody { background: transparent; }"));
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(18, 0, 18, 18);
    layout->setSpacing(10);

    QLabel* heading = textLabel(this, QStringLiteral("Compartir ") + m_title, 22, 900, QStringLiteral("white"));
    heading->setWordWrap(true);
    // Room for two wrapped lines and 4 spare pixels; a long title is cut off beyond that instead
    // of pushing the controls down.
    heading->setMaximumHeight(heading->fontMetrics().lineSpacing() * 2 + 4);
    layout->addWidget(heading);

    if (offersClip()) {
        auto* frame = new QWidget(this);
        frame->setObjectName(QStringLiteral("clipFrame"));
        frame->setAttribute(Qt::WA_StyledBackground);
        frame->setStyleSheet(QStringLiteral("#clipFrame { background: #17181f; border: 1px solid rgba(255,255,255,20); "
                                            "border-radius: 18px; }"));
        auto* fl = new QVBoxLayout(frame);
        fl->setContentsMargins(14, 12, 14, 12);
        fl->setSpacing(8);
        fl->addWidget(textLabel(frame, QStringLiteral("✂ Elige los 30 segundos"), 14, 700, QStringLiteral("white")));
        auto* boxes = new QHBoxLayout;
        boxes->addWidget(clipTimeBox(frame, QStringLiteral("INICIO"), &m_startTime), 1);
        auto* arrow = new QLabel(frame);
        arrow->setPixmap(AppIcons::pixmap(QStringLiteral("arrow-right"), QColor(255, 255, 255, 160), 20));
        boxes->addWidget(arrow);
        boxes->addWidget(clipTimeBox(frame, QStringLiteral("FIN"), &m_endTime), 1);
        fl->addLayout(boxes);
        // The constructor takes the sheet, so the track begins as its child and is handed to the
        // frame on the next line.
        m_track = new ClipRangeTrack(this);
        m_track->setParent(frame);
        fl->addWidget(m_track);
        QLabel* hint = textLabel(frame,
                                 QStringLiteral("Mueve el selector y escucha exactamente lo que recibirá la otra persona."),
                                 12, 400, QStringLiteral("rgba(255,255,255,150)"));
        hint->setWordWrap(true);
        fl->addWidget(hint);
        m_slider = new QSlider(Qt::Horizontal, frame);
        m_slider->setAccessibleName(QStringLiteral("Inicio del fragmento"));
        const int maxStart = maximumPreviewStart();
        // At least 1, because the value handler divides by it. The clip block runs only with room
        // to move, so `maxStart` is already above 0 here.
        const int steps = std::clamp(maxStart, 1, 300);
        // One step per second up to 300 seconds of room, 300 equal steps beyond.
        m_slider->setRange(0, steps);
        m_slider->setSingleStep(1);
        m_slider->setPageStep(std::max(1, steps / 10));
        connect(m_slider, &QSlider::valueChanged, this, [this, maxStart, steps](int v) {
            // Turns a slider step back into seconds. A 210 second song has 180 seconds of room and
            // 180 steps of one second; a 630 second song has 600 seconds and 300 steps, so step 7
            // means second 14. With 400 seconds of room step 1 is 1.33, which is why the start is
            // stored as a fraction.
            m_previewStart = double(v) * maxStart / steps;
            m_slider->setToolTip(timeText(roundedPreviewStart()));
            refreshClip();
            // A clip that is playing jumps to the new window at once. When it is not playing
            // nothing is sent, because the next play places the window itself.
            if (m_clipPlaying && m_player) detach(placeWindow(*m_player));
        });
        fl->addWidget(m_slider);
        m_clipButton = sheetButton(frame, QString(), QStringLiteral("play"), false, 44);
        connect(m_clipButton, &QPushButton::clicked, this, [this] { detach(toggleClipPreview()); });
        fl->addWidget(m_clipButton);
        frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        layout->addWidget(frame);
    }

    m_outside = sheetButton(this, QStringLiteral("Compartir enlace externo"), QStringLiteral("share-variant"), true, 48);
    connect(m_outside, &QPushButton::clicked, this, [this] { detach(shareOutside()); });
    layout->addWidget(m_outside);
    // `publishForFollowers` makes the same check again, so the rule holds even if it is called
    // without this button.
    if (m_kind != QLatin1String("resumen_anual")) {
        m_followers = sheetButton(this, QStringLiteral("Compartir con mis seguidores"), QStringLiteral("account-group"),
                                  false, 46);
        connect(m_followers, &QPushButton::clicked, this, [this] { detach(publishForFollowers()); });
        layout->addWidget(m_followers);
    }

    const QString fieldStyle = QStringLiteral(
        "color: white; background: rgba(255,255,255,14); border: 1px solid rgba(255,255,255,30); border-radius: 12px; "
        "padding: 6px 10px;");
    m_message = new QPlainTextEdit(this);
    m_message->setPlaceholderText(QStringLiteral("Agrega un mensaje (opcional)"));
    m_message->setAccessibleName(QStringLiteral("Mensaje"));
    // Tab leaves the field instead of typing a tab character, so the keyboard can reach the
    // controls below.
    m_message->setTabChangesFocus(true);
    m_message->setFont(AppFonts::font(14));
    m_message->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(fieldStyle));
    m_message->setFixedHeight(m_message->fontMetrics().lineSpacing() * 2 + 22);
    layout->addWidget(m_message);
    m_counter = textLabel(this, QStringLiteral("0/%1").arg(kMessageLimit), 11, 400, QStringLiteral("rgba(255,255,255,120)"));
    layout->addWidget(m_counter, 0, Qt::AlignRight);
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        QString t = m_message->toPlainText();
        if (t.size() > kMessageLimit) {
            // Cut at the limit, keeping the caret at the end.
            t.truncate(kMessageLimit);
            // Writing the shortened text would emit `textChanged` and enter this handler again.
            // The counter below is updated from `t`, so nothing is missed while signals are
            // blocked.
            const QSignalBlocker block(m_message);
            m_message->setPlainText(t);
            m_message->moveCursor(QTextCursor::End);
        }
        m_counter->setText(QStringLiteral("%1/%2").arg(t.size()).arg(kMessageLimit));
    });

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Buscar persona en Vexa Rodiz"));
    m_search->setAccessibleName(QStringLiteral("Buscar persona"));
    m_search->addAction(AppIcons::icon(QStringLiteral("magnify"), QColor(255, 255, 255, 160), 18), QLineEdit::LeadingPosition);
    m_search->setFont(AppFonts::font(14));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(fieldStyle));
    // `textEdited` reports what the user types and not text set by code, so filling the field from
    // code starts no search.
    connect(m_search, &QLineEdit::textEdited, this, &ShareContentSheet::onSearch);
    layout->addWidget(m_search);

    m_error = textLabel(this, QString(), 13, 600, kErrorColour.name());
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);

    m_stack = new QStackedWidget(this);
    auto* spinner = textLabel(m_stack, QStringLiteral("Compartiendo…"), 14, 600, QStringLiteral("rgba(255,255,255,160)"));
    spinner->setAlignment(Qt::AlignCenter);
    m_empty = textLabel(m_stack, kNoPeople, 14, 400, QStringLiteral("rgba(255,255,255,140)"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_people = new QListView(m_stack);
    m_people->setAccessibleName(QStringLiteral("Personas"));
    m_people->setFrameShape(QFrame::NoFrame);
    m_people->setUniformItemSizes(true);
    m_people->setMouseTracking(true);
    m_people->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_people->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_model = new QStandardItemModel(this);
    m_people->setModel(m_model);
    m_people->setItemDelegate(new PersonRowDelegate(m_people));
    // Used for both the mouse and the list keys. The JSON is parsed with exceptions turned off, so
    // text that cannot be parsed yields a discarded value instead of throwing.
    auto send = [this](const QModelIndex& i) {
        if (!i.isValid() || m_busy) return;
        detach(sendTo(Json::parse(i.data(PersonJsonRole).toString().toStdString(), nullptr, false)));
    };
    connect(m_people, &QListView::clicked, this, send);
    enableListKeys(m_people, send);
    downMovesIntoList(m_search, m_people);
    // The order of these three pages is fixed by `refreshPeople`, which picks them by number: 0
    // while busy, 1 for nobody found, 2 for the list.
    m_stack->addWidget(spinner);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_people);
    m_stack->setMinimumHeight(180);
    layout->addWidget(m_stack, 1);

    // One timer serves all keystrokes: each accepted one restarts it, and the query is read from
    // `m_pendingQuery` when it fires, so a burst of typing leads to one request.
    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(kSearchDebounceMs);
    connect(&m_searchTimer, &QTimer::timeout, this, [this] { detach(loadUsers(m_pendingQuery)); });

    // These come last because they write to the widgets made above. The empty query then asks for
    // the people shown before anything is typed.
    refreshClip();
    refreshPeople();
    detach(loadUsers(QString()));
}

ShareContentSheet::~ShareContentSheet() {
    m_searchTimer.stop();
    // Cut before the player is stopped: a state change or completion arriving later would
    // otherwise call into a sheet that is being destroyed.
    if (m_player) m_player->disconnect(this);
    // The player and the owed pause move to a detached coroutine, since a destructor cannot wait.
    // It is also started when the main playback was paused but no player is left.
    if (m_player || m_pausedMain) detach(disposeClip(std::shared_ptr<AudioPlayer>(std::move(m_player)), m_pausedMain));
}

QString ShareContentSheet::timeText(int seconds) { return formatClockSeconds(seconds); }

// A newly unlocked streak effect takes the place of the usual message. Otherwise, a person named
// Ana and an `actual` of 4 give "Enviado a Ana · 🔥 4 días"; without a name the recipient's id
// stands in, and without a count the text says 1.
QString ShareContentSheet::sentText(const Json& answer, const Json& person, const QString& recipient) {
    // Membership is tested before indexing, because `[]` on a constant JSON object requires the
    // key to exist. The empty object used as fallback lets the lookups below run without further
    // checks.
    const Json streak = answer.is_object() && answer.contains("racha") && answer["racha"].is_object() ? answer["racha"]
                                                                                                      : Json::object();
    if (streak.contains("nuevoDesbloqueo") && streak["nuevoDesbloqueo"].is_object())
        return QStringLiteral("¡Desbloqueaste ") + firstText(streak["nuevoDesbloqueo"], {"nombre"}) +
               QStringLiteral("! Tu racha ahora tiene un efecto nuevo.");
    QString who = firstText(person, {"nombre", "username"});
    if (who.isEmpty()) who = recipient;
    QString days = firstText(streak, {"actual"});
    if (days.isEmpty()) days = QStringLiteral("1");
    return QStringLiteral("Enviado a ") + who + QStringLiteral(" · 🔥 ") + days + QStringLiteral(" días");
}

// The line break matters beyond looks: the mail action of the link dialog takes the first line as
// its subject.
QString ShareContentSheet::outsideText(const QString& title, const QString& url) {
    return QStringLiteral("Te comparto ") + title + QStringLiteral(" desde Vexa Rodiz\n") + url;
}

// An unknown length counts as 0, which also switches the clip off. Milliseconds are cut, not
// rounded: 215900 gives 215, so the clip is not placed past the last whole second.
int ShareContentSheet::songDurationSeconds() const {
    if (!m_durationMs) return 0;
    return int(std::clamp<qint64>(*m_durationMs / 1000, 0, kMaxSeconds));
}
// The latest start that still leaves a full clip: 215 seconds give 185. Songs of 30 seconds or
// less give 0, and `offersClip` then hides the clip controls.
int ShareContentSheet::maximumPreviewStart() const { return std::clamp(songDurationSeconds() - kClipSeconds, 0, kMaxSeconds); }
bool ShareContentSheet::offersClip() const { return m_kind == QLatin1String("cancion") && maximumPreviewStart() > 0; }
// The whole second used for the labels, the share request and the player alike, so what is heard
// matches what is sent. The track uses the unrounded value to move smoothly.
int ShareContentSheet::roundedPreviewStart() const { return int(std::lround(m_previewStart)); }

// Scales the clip to `width` pixels. With 300 pixels, a 240 second song and a start at 60, the bar
// begins at 75 and is 37.5 wide. The painter takes just the left edge and width from the result;
// the height is a placeholder.
QRectF ShareContentSheet::clipRange(qreal width) const {
    const int total = songDurationSeconds();
    if (total <= 0) return QRectF(0, 0, width, 0);
    const qreal left = m_previewStart / total * width;
    // At least 10 pixels wide so the bar stays visible: in an hour-long song 300 pixels would give
    // it 2.5. Taking the smaller of 10 and `width` as the lower bound keeps it from exceeding the
    // upper one, which `std::clamp` requires.
    const qreal w = std::clamp(std::clamp(qreal(kClipSeconds) / total, 0.0, 1.0) * width, std::min<qreal>(10, width), width);
    return QRectF(left, 0, w, 1);
}

void ShareContentSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kSheetColour);
    // The shape reaches 40 pixels below the widget, more than the corner radius of 28, so the
    // lower round corners are clipped away and the sheet meets the bottom edge square.
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 40), 28, 28);
}

void ShareContentSheet::refreshClip() {
    // The slider stands for the whole clip block: the labels, button and track used below are
    // created together with it.
    if (!m_slider) return;
    m_startTime->setText(timeText(roundedPreviewStart()));
    m_endTime->setText(timeText(std::clamp(roundedPreviewStart() + kClipSeconds, 0, songDurationSeconds())));
    const QString text = m_clipPlaying ? QStringLiteral("Pausar fragmento") : QStringLiteral("Escuchar estos 30 segundos");
    m_clipButton->setText(text);
    m_clipButton->setAccessibleName(text);
    m_clipButton->setIcon(AppIcons::icon(m_clipPlaying ? QStringLiteral("pause") : QStringLiteral("play"),
                                         AppColors::primary, 20));
    m_track->update();
}

// Rebuilds every row from `m_users` and chooses the visible page. Being busy outranks the rest, so
// the list cannot be clicked while a share is running.
void ShareContentSheet::refreshPeople() {
    m_model->clear();
    for (const Json& p : m_users) {
        auto* item = new QStandardItem;
        item->setData(QString::fromStdString(p.dump()), PersonJsonRole);
        item->setData(personName(p), PersonNameRole);
        item->setData(personHandle(p), PersonHandleRole);
        item->setData(personName(p), Qt::AccessibleTextRole);
        m_model->appendRow(item);
    }
    m_stack->setCurrentIndex(m_busy ? 0 : (m_users.empty() ? 1 : 2));
}

void ShareContentSheet::setBusy(bool busy) {
    m_busy = busy;
    // The followers button and the clip controls may be null, hence the test. The message and
    // search fields stay usable, and the people list is covered by the busy page that
    // `refreshPeople` selects.
    for (QWidget* w : std::initializer_list<QWidget*>{m_outside, m_followers, m_clipButton, m_slider})
        if (w) w->setEnabled(!busy);
    refreshPeople();
}

// An empty text hides the label, so each action clears the previous error by setting an empty one.
void ShareContentSheet::setError(const QString& text) {
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void ShareContentSheet::tell(const QString& text) { showSnackBar(this, text, kSnackMs); }

void ShareContentSheet::onSearch(const QString& text) {
    // Stopped before the length check, so deleting back to one letter also cancels the search
    // still waiting.
    m_searchTimer.stop();
    const QString query = text.trimmed();
    // A single letter starts no search and leaves the list as it is. An empty field does pass,
    // which brings back the list for an empty query.
    if (!query.isEmpty() && query.size() < 2) return;
    m_pendingQuery = query;
    m_searchTimer.start();
}

QCoro::Task<void> ShareContentSheet::loadUsers(QString query) {
    QPointer<ShareContentSheet> self(this);
    // Numbered before the wait, so numbers follow the order of asking. If search 2 answers first,
    // `m_shownSeq` becomes 2 and search 1 is dropped when it arrives, its error included; if
    // search 1 answers first it is shown until 2 replaces it.
    const quint64 seq = ++m_searchSeq;
    SocialSharingService service;
    auto ask = service.searchUsers(m_userId, query);
    const Result<Json> r = co_await std::move(ask);
    if (!self) co_return;
    // An older search that answers late never replaces a newer one's list.
    if (seq > m_shownSeq) {
        // Failures move the mark too, so an older answer cannot cover a newer error. The people
        // already listed stay in place when a search fails.
        m_shownSeq = seq;
        if (r) {
            m_users = r.value().is_array() ? r.value() : Json::array();
            refreshPeople();
        } else {
            setError(userErrorMessage(r.error()));
        }
    }
    // Sent for a dropped answer as well, so it means that a search has ended and not that the list
    // changed.
    Q_EMIT searchAnswered();
}

// Makes the share for both `sendTo` and `shareOutside`; no recipient means a link for use outside.
// The returned JSON is the service's answer when `*ok` is true and otherwise a string holding the
// error. `ok` must stay valid until the task ends, which holds while the caller awaits it.
QCoro::Task<Json> ShareContentSheet::create(std::optional<QString> recipient, bool* ok) {
    SocialSharingService service;
    SocialSharingService::ShareOptions options;
    // All the sheet's fields are read before the wait. After it just `r` and `ok` are used, so the
    // sheet may be gone by then, and each caller checks its own guard.
    options.message = m_message->toPlainText();
    options.previewStartSeconds = roundedPreviewStart();
    options.recipient = std::move(recipient);
    const Json reference = Json(m_referenceId.toStdString());
    auto call = service.createShare(reference, m_kind, m_userId, options);
    const Result<Json> r = co_await std::move(call);
    *ok = r.ok();
    if (!r) co_return Json(r.error().toStdString());
    co_return r.value();
}

// The person is taken by value because the coroutine outlives the call that started it. Success
// closes the sheet; failure keeps it open with the error shown and the message intact.
QCoro::Task<void> ShareContentSheet::sendTo(Json person) {
    if (m_busy) co_return;
    QPointer<ShareContentSheet> self(this);
    setBusy(true);
    setError(QString());
    // The ids come before the username here, while `personHandle` shows the username first: one is
    // for addressing, the other for reading.
    const QString recipient = firstText(person, {"userId", "user_id", "username"});
    // Looked up before the wait and guarded separately from the sheet, because the snack bar lives
    // on in the host after the sheet closes.
    QPointer<SnackBarHost> host = SnackBarHost::of(this);
    bool ok = false;
    auto call = create(recipient, &ok);
    const Json answer = co_await std::move(call);
    if (!self) co_return;
    if (ok) {
        const QString text = sentText(answer, person, recipient);
        if (host) host->show(text, kSnackMs);
        setBusy(false);
        Q_EMIT actionFinished();
        // The last step on success: removing the route takes the sheet away, so no member is
        // touched after it.
        if (AppNavigator* nav = AppNavigator::of(this))
            if (Route* r = nav->routeOf(this)) nav->removeRoute(r, true);
        co_return;
    }
    // After a failed `create` the answer is the error text itself.
    setError(userErrorMessage(json::text(answer)));
    setBusy(false);
    Q_EMIT actionFinished();
}

// Needs an id that is an integer: " 42 " is trimmed and accepted, while "abc" is answered with
// `kNotPublishable` without a call to the service.
QCoro::Task<void> ShareContentSheet::publishForFollowers() {
    if (m_busy) co_return;
    QPointer<ShareContentSheet> self(this);
    setBusy(true);
    setError(QString());
    QPointer<SnackBarHost> host = SnackBarHost::of(this);
    bool isNumber = false;
    const qint64 reference = m_referenceId.trimmed().toLongLong(&isNumber);
    // Starts as a failure, so skipping the request leads into the same error path as a request
    // that failed.
    Result<Unit> r = Result<Unit>::failure(kNotPublishable);
    if (isNumber && m_kind != QLatin1String("resumen_anual")) {
        SocialSharingService service;
        auto call = service.publishContent(reference, m_message->toPlainText(), m_kind, m_userId);
        r = co_await std::move(call);
        // Checked inside the branch because that is the one place where this coroutine waits;
        // without the request the sheet cannot have gone.
        if (!self) co_return;
    }
    if (r) {
        if (host) host->show(kPublished, kSnackMs);
        setBusy(false);
        Q_EMIT actionFinished();
        if (AppNavigator* nav = AppNavigator::of(this))
            if (Route* route = nav->routeOf(this)) nav->removeRoute(route, true);
        co_return;
    }
    setError(userErrorMessage(r.error()));
    setBusy(false);
    Q_EMIT actionFinished();
}

// Unlike the other two share actions, success leaves the sheet open, so the same item can still be
// sent to a person afterwards.
QCoro::Task<void> ShareContentSheet::shareOutside() {
    if (m_busy) co_return;
    QPointer<ShareContentSheet> self(this);
    setBusy(true);
    setError(QString());
    bool ok = false;
    auto call = create(std::nullopt, &ok);
    const Json answer = co_await std::move(call);
    if (!self) co_return;
    if (ok) {
        QString url;
        if (answer.contains("enlace") && answer["enlace"].is_object()) url = firstText(answer["enlace"], {"url"});
        // The sheet stays busy until the share step ends; with the default that is when the link
        // dialog is closed.
        auto shown = shareText(this, outsideText(m_title, url));
        co_await std::move(shown);
        if (!self) co_return;
    } else {
        setError(userErrorMessage(json::text(answer)));
    }
    setBusy(false);
    Q_EMIT actionFinished();
}

// Applies the chosen clip to the player: a start of 60 seconds sets the end to 90000 ms and seeks
// to 60000. A failure to set the end is returned without seeking. The player is held by reference
// and must outlive the task.
QCoro::Task<PlayerResult> ShareContentSheet::placeWindow(AudioPlayer& player) {
    QPointer<ShareContentSheet> self(this);
    // Computed once before any wait, so moving the slider meanwhile cannot pair an end with a
    // different start.
    const qint64 startMs = qint64(roundedPreviewStart()) * 1000;
    // The player ends the window itself, on its last sample: the clip is
    // 30 seconds long to the sample, not to the next position report.
    auto end = player.setEndPosition(startMs + qint64(kClipSeconds) * 1000);
    PlayerResult r = co_await std::move(end);
    if (!r || !self) co_return r;
    auto place = player.seek(startMs);
    co_return co_await std::move(place);
}

void ShareContentSheet::onClipEnded() {
    if (!m_player) return;
    // The window plays once: it waits at its start, its end still set.
    detach([](QPointer<ShareContentSheet> self, AudioPlayer* player) -> QCoro::Task<void> {
        // The sheet and the player are passed as arguments, which are copied into the coroutine's
        // frame. Captures would belong to the temporary lambda and be gone once the coroutine
        // first waits.
        auto rewind = self->placeWindow(*player);
        co_await std::move(rewind);
        if (self) self->refreshClip();
    }(this, m_player.get()));
}

// Pauses a playing clip, or else loads and plays it from the chosen start. Pressing play after a
// pause goes through the loading again and so begins at the window's start, not where it stopped.
// `actionFinished` follows both outcomes as long as the sheet exists.
QCoro::Task<void> ShareContentSheet::toggleClipPreview() {
    if (!offersClip() || m_busy) co_return;
    QPointer<ShareContentSheet> self(this);
    // Made at the first press, so a sheet whose clip is not played creates no player. Later
    // presses reuse it and its connections.
    if (!m_player) {
        m_player = SongPreviewPlayer::makeAudioPlayer();
        connect(m_player.get(), &AudioPlayer::stateChanged, this, [this](AudioPlayerState s) {
            // The button follows what the player reports, not what was asked of it, so a failed
            // start or an ended clip also shows correctly.
            m_clipPlaying = s == AudioPlayerState::playing;
            refreshClip();
        });
        connect(m_player.get(), &AudioPlayer::completed, this, &ShareContentSheet::onClipEnded);
        // Stays loaded at the window's end, so it can wait at its start.
        auto keep = m_player->setReleaseMode(AudioReleaseMode::stop);
        co_await std::move(keep);
        if (!self) co_return;
    }
    if (m_clipPlaying) {
        auto halt = m_player->pause();
        co_await std::move(halt);
        if (self) Q_EMIT actionFinished();
        co_return;
    }
    PlaybackController& pc = PlaybackController::instance();
    if (!m_pausedMain && !remoteActive() && pc.isPlayingNotifier.value()) {
        // Noted before the wait, so a sheet closed during the pause still gives it back. It stays
        // set until the sheet goes: pausing the clip does not resume the main playback, and later
        // presses do not pause it again.
        m_pausedMain = true;
        co_await pc.pauseLocalPlayback();
        if (!self) co_return;
    }
    setError(QString());
    SocialSharingService service;
    const Json song = {{"id", m_referenceId.toStdString()}, {"songId", m_referenceId.toStdString()}};
    auto ask = service.playableSong(song);
    const Result<Json> playable = co_await std::move(ask);
    if (!self) co_return;
    QString error;
    if (!playable) {
        error = playable.error();
    } else {
        // The full audio is preferred, and the preview address is used when that is absent or
        // empty.
        const QString url = firstText(playable.value(), {"audio_url", "preview_url"});
        if (url.isEmpty()) {
            error = kNoAudio;
        } else {
            // Remembered to compare with `m_player` after each wait: the coroutine goes on only if
            // the sheet still exists and still owns this player.
            AudioPlayer* player = m_player.get();
            auto load = player->setSourceUrl(url, std::nullopt);
            PlayerResult r = co_await std::move(load);
            if (!self || m_player.get() != player) co_return;
            if (r) {
                // Load, place, resume run in that order, each only after the one before succeeded,
                // because the window applies to the loaded source. The first failure skips the
                // rest and becomes the error below.
                auto place = placeWindow(*player);
                r = co_await std::move(place);
                if (!self || m_player.get() != player) co_return;
            }
            if (r) {
                auto go = player->resume();
                r = co_await std::move(go);
                if (!self || m_player.get() != player) co_return;
            }
            if (!r) error = r.error();
        }
    }
    if (!error.isEmpty()) {
        // The log gets the raw error, while the user sees it through `userErrorMessage` with
        // `kClipFailed` as its second argument.
        VWARN << "❌ [SHARE] " << error;
        setError(userErrorMessage(error, kClipFailed));
    }
    Q_EMIT actionFinished();
}

// ---- the outside share dialog -------------------------------------------------

QCoro::Task<void> showShareTextDialog(QWidget* context, QString text) {
    // Uses the navigator around `context`, or the root one if there is none. With neither the call
    // returns at once and shows nothing.
    AppNavigator* nav = context ? AppNavigator::of(context) : nullptr;
    if (!nav) nav = rootNavigatorKey();
    if (!nav) co_return;
    auto* card = new AppDialogCard(QStringLiteral("Compartir enlace"), QStringLiteral("share-variant"));
    card->setObjectName(QStringLiteral("shareTextDialog"));
    card->setAccessibleName(QStringLiteral("Compartir enlace"));
    QLabel* body = card->addText(text, 14);
    // Lets the user select part of the text with the mouse, apart from the button that copies all
    // of it.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setWordWrap(true);
    QPointer<AppDialogCard> guard(card);
    // The text is copied into the action, and the guard covers just the message: the clipboard is
    // set even if the card has gone.
    QPushButton* copy = card->addAction(QStringLiteral("Copiar"), std::function<QVariant()>([guard, text] {
        QApplication::clipboard()->setText(text);
        if (guard) showSnackBar(guard, QStringLiteral("Enlace copiado"), ShareContentSheet::kSnackMs);
        return QVariant(QStringLiteral("copy"));
    }),
                                        false, QStringLiteral("link-variant"));
    copy->setAccessibleName(QStringLiteral("Copiar"));
    QPushButton* mail = card->addAction(QStringLiteral("Enviar por correo"), std::function<QVariant()>([text] {
        // Takes everything before the first line break as the subject, which for text from
        // `outsideText` is the sentence without the link. The body still carries the whole text.
        const QString subject = text.section(QLatin1Char('\n'), 0, 0);
        UrlLauncher::openMail(subject, text);
        return QVariant(QStringLiteral("mail"));
    }),
                                        false, QStringLiteral("send"));
    mail->setAccessibleName(QStringLiteral("Enviar por correo"));
    QPushButton* close = card->addAction(QStringLiteral("Cerrar"), QVariant(), true);
    close->setAccessibleName(QStringLiteral("Cerrar"));
    // Enter closes the dialog unless another button has the focus.
    close->setDefault(true);
    RouteOptions options;
    options.name = QStringLiteral("share-text");
    // Waits for the dialog to end, so this task lasts as long as it is open. The result is
    // dropped: the copy and mail actions have done their work by then.
    co_await nav->pushForResult(card, RouteKind::Dialog, options);
}

QCoro::Task<void> showShareContentSheet(QWidget* context, QString referenceId, QString title, QString kind,
                                        QString userId, std::optional<qint64> durationMs) {
    AppNavigator* nav = context ? AppNavigator::of(context) : nullptr;
    if (!nav) nav = rootNavigatorKey();
    if (!nav) co_return;
    auto* sheet = new ShareContentSheet(std::move(referenceId), std::move(title), std::move(kind), std::move(userId),
                                        durationMs);
    RouteOptions options;
    options.name = QStringLiteral("share-content");
    // Centres the sheet on the bottom edge at 72 percent of the height and at most 720 wide. An
    // area of 1000 by 800 gives a width of 720, a height of 576, x 140 and y 224; one 400 wide is
    // filled from side to side.
    options.placement = [](const QSize& area) {
        const int w = std::min(area.width(), kSheetMaxWidth);
        const int h = int(area.height() * 0.72);
        return QRect((area.width() - w) / 2, area.height() - h, w, h);
    };
    // The caller resumes once the sheet's route has ended, whether it was dismissed or removed
    // after a successful share.
    co_await nav->pushForResult(sheet, RouteKind::BottomSheet, options);
}
