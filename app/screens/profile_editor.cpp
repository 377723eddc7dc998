/*
 * Runs the page where a user edits their own profile: name, bio, pictures and their framing,
 * identity song, look and privacy. The constructor copies the profile JSON into member fields, the
 * widgets write back into those fields, and save() uploads newly picked images before it sends one
 * update built by saveFields(). The two picture surfaces hold just an image; position and zoom
 * live in the editor, which repaints them through refreshFraming(). Song search, preview and row
 * drawing share m_songResults, and refreshSongs() has to follow a change to it. Most work runs in
 * detached coroutines, so a guarded pointer is checked after an await before members are touched
 * again.
 */
#include "screens/profile_editor.h"
#include "utils/checked_upload.h"
#include "presentation/messaging_rules.h"
#include "core/navigator.h"
#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "screens/social/profile_image.h"
#include "services/remote_playback_service.h"
#include "services/social_sharing_service.h"
#include "servicios/vexa_services.h"
#include "theme/app_colors.h"
#include "screens/social/social_ui.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/user_error_message.h"
#include "widgets/audio_output_gst.h"
#include "widgets/audio_player_gst.h"
#include "widgets/plain_text.h"
#include "widgets/playlist_dialogs.h"
#include "widgets/snack_bar_host.h"
#include "widgets/viewport_input.h"

#include <QAbstractItemDelegate>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListView>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace {
using namespace social_ui;



// Anything that is not a JSON number gives the fallback, so a zoom stored as the string "1.5"
// reads as the fallback and not as 1.5.
double realAt(const Json& map, const char* key, double fallback) {
    const Json* v = json::present(map, key);
    if (!v || !v->is_number()) return fallback;
    return v->get<double>();
}


// Without a SnackBarHost for the given widget the message is dropped silently, so callers also
// report failure through their own signals where they have one.
void notify(const QWidget* context, const QString& message) {
    if (SnackBarHost* host = SnackBarHost::of(context)) host->show(message, SnackBarHost::kDefaultMs);
}

const QString kFieldStyle = QStringLiteral(
    "QLineEdit, QPlainTextEdit{background:rgba(255,255,255,0.08);color:white;border:1px solid rgba(255,255,255,0.12);"
    "border-radius:12px;padding:6px 10px;font-size:14px;}"
    "QLineEdit:focus, QPlainTextEdit:focus{border-color:rgba(255,255,255,0.5);}");
const QString kBoxStyle = QStringLiteral(
    "QComboBox{background:rgba(255,255,255,0.08);color:white;border:1px solid rgba(255,255,255,0.12);"
    "border-radius:12px;padding:6px 10px;font-size:14px;min-height:28px;}"
    "QComboBox:focus{border-color:rgba(255,255,255,0.5);}"
    "QComboBox QAbstractItemView{background:#1b1e2c;color:white;selection-background-color:rgba(255,255,255,0.16);}");
const QString kSwitchStyle = QStringLiteral(
    "QCheckBox{color:white;font-size:14px;spacing:10px;}QCheckBox:disabled{color:rgba(255,255,255,0.4);}"
    "QCheckBox:focus{background:rgba(255,255,255,0.06);border-radius:8px;}");

// A free function on purpose of lifetime: it touches no screen member, so the destructor can
// detach it. The playing state is tested right before the toggle, because toggling a player the
// user has already restarted would pause it. An active remote session is left alone.
QCoro::Task<void> resumeIfStillPaused() {
    PlaybackController& pc = PlaybackController::instance();
    if (RemotePlaybackService::instance().hasActiveSession()) co_return;
    if (!pc.isPlayingNotifier.value()) co_await pc.togglePlayPause();
}

QWidget* sectionTitle(const QString& title, const QString& subtitle, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 12, 0, 4);
    col->setSpacing(2);
    col->addWidget(text(title, 20, 900, 255, box));
    if (!subtitle.isEmpty()) {
        auto* s = text(subtitle, 13, 400, 160, box);
        s->setWordWrap(true);
        col->addWidget(s);
    }
    return box;
}
}  // namespace

// ------------------------------------------------------------ hand-over

QCoro::Task<void> MainPlaybackHandOver::pauseForPreview() {
    // The debt to resume is recorded only if local playback was really running. A second preview
    // finds the player already paused and returns early, which leaves an earlier m_paused = true
    // in place, so the music is still given back at the end.
    PlaybackController& pc = PlaybackController::instance();
    if (RemotePlaybackService::instance().hasActiveSession()) co_return;
    if (!pc.isPlayingNotifier.value()) co_return;
    // Set before the await, so a giveBack() that runs while the pause is under way already sees
    // that a resume is owed. No member is touched after the await.
    m_paused = true;
    co_await PlaybackController::instance().pauseLocalPlayback();
}

QCoro::Task<void> MainPlaybackHandOver::giveBack() {
    if (!m_paused) co_return;
    // Cleared before the await so that a second call arriving meanwhile returns at once. Otherwise
    // two resumes could overlap and the second toggle might pause again.
    m_paused = false;
    co_await resumeIfStillPaused();
}

// ------------------------------------------------------------ framing surface

class FramingSurface : public QWidget {
public:
    // The kind picks the clip shape, the placeholder, the framing arithmetic and which editor
    // methods the input goes to. Dragging, zooming and keys change numbers in the editor, and the
    // new values come back at the next paint.
    enum class Kind { Cover, Avatar };
    FramingSurface(Kind kind, ProfileEditorScreen* editor, QWidget* parent) : QWidget(parent), m_kind(kind), m_editor(editor) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_AcceptTouchEvents);
        grabGesture(Qt::PinchGesture);
    }
    void setImage(const QImage& image) {
        m_image = image;
        update();
    }
    // Starts a load and returns straight away. The old picture is dropped before the address is
    // tested, so an address that cannot be loaded leaves the placeholder showing, and the raised
    // generation makes a load begun for an earlier address worthless.
    void setAddress(const QString& address) {
        m_generation++;
        m_image = QImage();
        update();
        if (!profile_image::isLoadableAddress(address)) return;
        QPointer<FramingSurface> self(this);
        const int generation = m_generation;
        // The lambda captures nothing and takes its data as parameters, because a coroutine copies
        // parameters into its own frame while captures would die with the temporary lambda at the
        // first suspension.
        detach([](QPointer<FramingSurface> self, QString address, int generation) -> QCoro::Task<void> {
            const QImage image = co_await profile_image::load(address);
            // Two things may have happened during the load: the surface was destroyed, or a newer
            // setAddress() call was made. Either one discards the image.
            if (self && self->m_generation == generation) self->setImage(image);
        }(self, address, generation));
    }
    bool hasImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = rect();
        QPainterPath clip;
        if (m_kind == Kind::Avatar) clip.addEllipse(box);
        else clip.addRoundedRect(box, 24, 24);
        // The clip is set while the painter is still untransformed, so the circle or rounded box
        // stays fixed to the widget while the picture is moved and scaled beneath it.
        p.setClipPath(clip);
        if (m_image.isNull()) {
            if (m_kind == Kind::Avatar) {
                p.fillRect(box, QColor::fromRgba(0xFF24283A));
            } else {
                QLinearGradient g(box.topLeft(), box.topRight());
                g.setColorAt(0, QColor::fromRgba(0xFF6D1837));
                g.setColorAt(0.5, QColor::fromRgba(0xFF17152E));
                g.setColorAt(1, QColor::fromRgba(0xFF071C23));
                p.fillRect(box, g);
            }
        } else {
            const QSizeF src = m_image.size();
            // The larger ratio makes the picture fill the box with no empty strips. For a 100 by
            // 100 avatar and a 400 by 200 image the ratios are 0.25 and 0.5; 0.5 wins, the image
            // is drawn 200 by 100 and 50 px hang over on the left and right.
            const double cover = std::max(box.width() / src.width(), box.height() / src.height());
            const QSizeF drawn = src * cover;
            QRectF target;
            if (m_kind == Kind::Avatar) {
                target = QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
                // Position 1 means a shift of 35 px. This translation comes before the scaling
                // about the centre, so the shift keeps its size at any zoom; placed after it, a
                // zoom of 2 would turn 35 px into 70.
                p.translate(m_editor->avatarX() * 35, m_editor->avatarY() * 35);
                p.translate(box.center());
                p.scale(m_editor->avatarZoom(), m_editor->avatarZoom());
                p.translate(-box.center());
            } else {
                // Alignment -1 puts the image's left (top) edge at the box's, 1 its right (bottom) edge.
                const double x = (box.width() - drawn.width()) * (m_editor->coverX() + 1) / 2;
                // With a 220 px box and a picture drawn 400 px high the difference is -180: coverY
                // 0 gives y = -90, which is centred, and 0.5 gives -135. If the picture is exactly
                // as high as the box, the difference is 0 and coverY has no visible effect.
                const double y = (box.height() - drawn.height()) * (m_editor->coverY() + 1) / 2;
                target = QRectF(QPointF(x, y), drawn);
                p.translate(box.center());
                p.scale(m_editor->coverZoom(), m_editor->coverZoom());
                p.translate(-box.center());
            }
            p.drawImage(target, m_image);
            // The focus ring below is measured in widget coordinates, so the picture's shift and
            // zoom must be gone before it is drawn.
            p.resetTransform();
        }
        if (hasFocus()) {
            // The clip would cut into the edge of the ring. The 1 px inset matches half of the 2
            // px pen, which keeps the full stroke inside the widget.
            p.setClipping(false);
            p.setPen(QPen(QColor(255, 255, 255, 200), 2));
            p.setBrush(Qt::NoBrush);
            if (m_kind == Kind::Avatar) p.drawEllipse(box.adjusted(1, 1, -1, -1));
            else p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 24, 24);
        }
    }
    // m_press stays where the button went down and serves to tell a click from a drag, while
    // m_last follows the pointer and yields the step between two moves.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        m_press = m_last = e->position();
        m_moved = false;
        m_down = true;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!m_down) return;
        const QPointF delta = e->position() - m_last;
        m_last = e->position();
        // A press becomes a drag once it is more than 4 px from its start, and stays one even if
        // the pointer returns. m_last was already advanced, so the first few pixels are swallowed
        // instead of causing a jump: moves of 2, 2 and 3 px to the right forward just the final 3.
        if ((e->position() - m_press).manhattanLength() > 4) m_moved = true;
        if (!m_moved) return;
        if (m_kind == Kind::Cover) m_editor->dragCover(delta);
        else m_editor->scaleAvatar(1.0, delta);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !m_down) return;
        m_down = false;
        // A press that never turned into a drag counts as a click and opens the picker, so
        // dragging to frame the picture does not open it.
        if (!m_moved) choose();
    }
    void wheelEvent(QWheelEvent* e) override {
        // A plain wheel turn is ignored so that it travels up to the scroll area and the page
        // scrolls; zooming needs Ctrl.
        if (!(e->modifiers() & Qt::ControlModifier)) {
            e->ignore();
            return;
        }
        // The exponent makes zoom steps symmetrical. A common wheel notch of 120 gives 1.0015^120,
        // about 1.20, and a notch back gives about 0.84, so the two cancel unless a zoom limit was
        // hit in between.
        scale(std::pow(1.0015, e->angleDelta().y()));
        e->accept();
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::NativeGesture) {
            auto* g = static_cast<QNativeGestureEvent*>(e);
            if (g->gestureType() == Qt::ZoomNativeGesture) {
                // The gesture reports its change since the previous event, so 0.05 becomes a
                // factor of 1.05 on the current zoom.
                scale(1.0 + g->value());
                return true;
            }
        }
        return QWidget::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: choose(); return;
        case Qt::Key_Plus: scale(1.1); return;
        // The exact reciprocal of the Plus step, so one Plus followed by one Minus restores the
        // zoom as long as no limit was reached.
        case Qt::Key_Minus: scale(1 / 1.1); return;
        // The arrow steps suit the divisors in dragCover(): 18 / 180 and 10 / 100 both move the
        // cover by 0.1, so ten presses go from the centre to an edge. For the avatar the same
        // steps are 18 / 70 and 10 / 70.
        case Qt::Key_Left: move(QPointF(-18, 0)); return;
        case Qt::Key_Right: move(QPointF(18, 0)); return;
        case Qt::Key_Up: move(QPointF(0, -10)); return;
        case Qt::Key_Down: move(QPointF(0, 10)); return;
        // The base class leaves unknown keys unaccepted, which lets them reach the editor's
        // keyPressEvent(), where the save shortcut is handled.
        default: QWidget::keyPressEvent(e);
        }
    }

private:
    // An empty point means no shift, so this changes the zoom and leaves the position as it was.
    void scale(double factor) {
        if (m_kind == Kind::Cover) m_editor->scaleCover(factor, QPointF());
        else m_editor->scaleAvatar(factor, QPointF());
    }
    // This name hides QWidget::move() inside the class. A call to move() here pans the picture and
    // does not reposition the widget; use QWidget::move() explicitly for that.
    void move(QPointF delta) {
        if (m_kind == Kind::Cover) m_editor->dragCover(delta);
        else m_editor->scaleAvatar(1.0, delta);
    }
    void choose() {
        QPointer<ProfileEditorScreen> editor(m_editor);
        // These two words are the kinds pick() and save() work with. pick() treats whatever is not
        // "avatar" as the cover, so a misspelt kind would replace the cover.
        const QString kind = m_kind == Kind::Cover ? QStringLiteral("portada") : QStringLiteral("avatar");
        // After the click: the picker may run a nested loop.
        QTimer::singleShot(0, m_editor, [editor, kind] {
            if (editor) detach(editor->pick(kind));
        });
    }
    Kind m_kind;
    // Not owned. The surface sits in the editor's widget tree and is destroyed with it, so the
    // pointer holds for as long as the surface can receive input or paint.
    ProfileEditorScreen* m_editor;
    QImage m_image;
    int m_generation = 0;
    QPointF m_press, m_last;
    bool m_moved = false, m_down = false;
};

// ------------------------------------------------------------ song rows

namespace {
// Made up of the 44 px artwork with 6 px above and below. refreshSongs() multiplies this by the
// row count to size the list, so the delegate's hint and the list height have to use the same
// constant.
constexpr int kRowHeight = 56;
// Shared by the painting and by the click test in SongRowClicks; changing one without the other
// would make the drawn button and its active area disagree.
constexpr int kPlayWidth = 48;
// Draws a row purely from the model: the display role holds the title, UserRole + 1 the artist and
// UserRole + 2 whether the row is being previewed. refreshSongs() fills these roles, so the
// numbers must match there.
class SongRowDelegate : public QAbstractItemDelegate {
public:
    using QAbstractItemDelegate::QAbstractItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The view paints its rows with one painter, so font, pen and render hints set here would
        // leak into the next row without the matching restore().
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (option.state & (QStyle::State_HasFocus | QStyle::State_Selected)) p->fillRect(r, QColor(255, 255, 255, 22));
        const QRect art(r.left() + 8, r.top() + 6, 44, 44);
        QPainterPath path;
        path.addRoundedRect(art, 9, 9);
        p->fillPath(path, QColor(255, 255, 255, 24));
        p->drawPixmap(art.adjusted(10, 10, -10, -10),
                      AppIcons::pixmap(QStringLiteral("music-note"), QColor(255, 255, 255, 170), 24, p->device()->devicePixelRatioF()));
        // The width leaves room for the artwork, the gaps and the button. In a 400 px row starting
        // at 0 the text begins at 61 and is 400 - 44 - 26 - 48 = 282 px wide, ending before the
        // button box at 355. Longer titles are elided to that width.
        const QRect textBox(art.right() + 10, r.top() + 6, r.width() - 44 - 26 - kPlayWidth, 44);
        p->setPen(Qt::white);
        p->setFont(AppFonts::font(14, 700));
        QFontMetrics fm(p->font());
        p->drawText(QRect(textBox.left(), textBox.top(), textBox.width(), 22), Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textBox.width()));
        p->setPen(QColor(255, 255, 255, 160));
        p->setFont(AppFonts::font(12));
        // Metrics belong to the font they were made from, so they are rebuilt for the smaller
        // artist font; the old ones would elide at the wrong place.
        fm = QFontMetrics(p->font());
        p->drawText(QRect(textBox.left(), textBox.top() + 22, textBox.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(index.data(Qt::UserRole + 1).toString(), Qt::ElideRight, textBox.width()));
        const bool playing = index.data(Qt::UserRole + 2).toBool();
        const QRect play(r.right() - kPlayWidth + 4, r.top() + 8, 40, 40);
        p->drawPixmap(play.adjusted(8, 8, -8, -8),
                      AppIcons::pixmap(playing ? QStringLiteral("stop") : QStringLiteral("play"), Qt::white, 24,
                                       p->device()->devicePixelRatioF()));
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(200, kRowHeight); }
};

// Row clicks: on the play button a preview, elsewhere the choice.
class SongRowClicks : public QObject {
public:
    // Parented to the view, which therefore deletes it; the caller creates it with new and keeps
    // no pointer.
    SongRowClicks(QListView* view, std::function<void(int, bool)> onClick)
        : QObject(view), m_view(view), m_viewport(view->viewport()), m_onClick(std::move(onClick)) {
        m_viewport->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The cast below is valid for mouse events alone, which is why button release is the
        // single event type asked for. Returning false passes the event on to the view as usual.
        if (!isViewportInput(m_viewport, watched, event, {QEvent::MouseButtonRelease})) return false;
        auto* e = static_cast<QMouseEvent*>(event);
        const QModelIndex index = m_view->indexAt(e->position().toPoint());
        if (!index.isValid() || e->button() != Qt::LeftButton) return false;
        // The rightmost 48 px of the viewport belong to the play button: in a 400 px wide list, x
        // = 352 and beyond is a preview and anything left of it is a choice.
        const bool onPlay = e->position().x() >= m_view->viewport()->width() - kPlayWidth;
        const int row = index.row();
        // The callback is copied so that the deferred call owns it. It is deferred because it may
        // lead to refreshSongs(), which clears the model, and that must not happen while the view
        // is still handling this very event. The row may be outdated by then, so the receiver
        // checks it again.
        auto onClick = m_onClick;
        QTimer::singleShot(0, m_view, [onClick, row, onPlay] { onClick(row, onPlay); });
        return true;
    }

private:
    QListView* m_view;
    QPointer<QWidget> m_viewport;
    std::function<void(int, bool)> m_onClick;
};

// Both songs need an id. Two songs without one are not the same, so they can never both be marked
// as playing by accident.
bool sameId(const Json& a, const Json& b) {
    const Json* x = json::present(a, "id");
    const Json* y = json::present(b, "id");
    return x && y && json::text(*x) == json::text(*y);
}
}  // namespace

// ------------------------------------------------------------ the editor

QList<ProfileOption> ProfileEditorScreen::options(const Json& rewards, const char* key) {
    // Starts from the built-in choices, which hold the defaults applyOptionFallback() looks for,
    // and then merges the rewards. An unknown key starts from an empty list, and rewards of
    // another shape simply add nothing.
    QList<ProfileOption> list;
    const std::string k(key);
    if (k == "estilos")
        list = {{"aurora", "Aurora"}, {"minimal", "Minimal"}, {"vinilo", "Vinilo"}, {"neon", QStringLiteral("Neón")}};
    else if (k == "fuentes")
        list = {{"clasica", QStringLiteral("Clásica")}};
    else if (k == "entradas")
        list = {{"suave", QStringLiteral("Entrada suave")}};
    const Json* extra = rewards.is_object() ? json::present(rewards, key) : nullptr;
    if (extra && extra->is_array())
        for (const Json& r : *extra) {
            if (!r.is_object()) continue;
            const ProfileOption o{textAt(r, "id"), textAt(r, "nombre")};
            // A reward with a known id replaces that entry in place instead of adding a twin. For
            // example, id "neon" with a new "nombre" renames the fourth style and keeps its
            // position; an id not in the list goes to the end.
            auto it = std::find_if(list.begin(), list.end(), [&](const ProfileOption& e) { return e.id == o.id; });
            if (it != list.end()) *it = o;
            else list << o;
        }
    return list;
}

QList<ProfileOption> ProfileEditorScreen::accessories(const Json& rewards) {
    // The automatic entry is there even without rewards, so the fallback for an accessory that is
    // no longer unlocked can be found in the list.
    QList<ProfileOption> list{{"automatico", QStringLiteral("Usar el mejor automáticamente")}};
    const Json* extra = rewards.is_object() ? json::present(rewards, "desbloqueados") : nullptr;
    if (extra && extra->is_array())
        for (const Json& r : *extra)
            if (r.is_object()) list << ProfileOption{textAt(r, "id"), textAt(r, "nombre")};
    return list;
}

// Input that is not an object is replaced by an empty one, so the lookups below and those in
// save() can assume an object and fall back to their defaults.
ProfileEditorScreen::ProfileEditorScreen(QString userId, Json profile, Json rewards, QWidget* parent)
    : QWidget(parent), m_userId(std::move(userId)), m_profile(profile.is_object() ? std::move(profile) : Json::object()),
      m_rewards(rewards.is_object() ? std::move(rewards) : Json::object()) {
    setObjectName(QStringLiteral("profileEditor"));
    setAccessibleName(QStringLiteral("Editar mi perfil"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#profileEditor{background:#0d0f18;}"));
    const Json& p = m_profile;
    m_publicProfile = isTrue(p, "perfilPublico");
    m_appearInSearch = isTrue(p, "aparecerBusquedas");
    m_favoritePublic = isTrue(p, "favoritosPublicos");
    m_playlistsPublic = notFalse(p, "playlistsPublicas");
    m_followedPublic = notFalse(p, "mostrarSeguidos");
    m_style = textAt(p, "estilo", QStringLiteral("aurora"));
    m_font = textAt(p, "fuentePerfil", QStringLiteral("clasica"));
    m_entrance = textAt(p, "entradaPerfil", QStringLiteral("suave"));
    m_accessory = textAt(p, "accesorioPerfil", QStringLiteral("automatico"));
    // Position 0 is centred and zoom 1 is the plain fill size, so a profile without stored framing
    // shows its pictures centred and unenlarged.
    m_coverX = realAt(p, "portadaPosX", 0);
    m_coverY = realAt(p, "portadaPosY", 0);
    m_coverZoom = realAt(p, "portadaZoom", 1);
    m_avatarX = realAt(p, "avatarPosX", 0);
    m_avatarY = realAt(p, "avatarPosY", 0);
    m_avatarZoom = realAt(p, "avatarZoom", 1);
    // contains() has to come first: p is const, and operator[] on a const JSON object must not be
    // asked for a missing key.
    if (p.contains("cancionIdentidad") && p["cancionIdentidad"].is_object()) m_identitySong = p["cancionIdentidad"];

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Title bar.
    auto* bar = new QWidget(this);
    auto* bh = new QHBoxLayout(bar);
    bh->setContentsMargins(12, 8, 12, 8);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("profileEditorBack"));
    back->setIcon(AppIcons::icon(QStringLiteral("close"), Qt::white, 22));
    back->setToolTip(QStringLiteral("Cerrar"));
    back->setAccessibleName(QStringLiteral("Cerrar"));
    back->setFixedSize(40, 40);
    back->setStyleSheet(QStringLiteral("QToolButton{background:transparent;border:none;border-radius:20px;}"
                                       "QToolButton:hover,QToolButton:focus{background:rgba(255,255,255,0.14);}"));
    connect(back, &QToolButton::clicked, this, [this] {
        // The navigator is looked up at the click and not here, because openProfileEditor() builds
        // the screen before pushing it onto one.
        if (AppNavigator* nav = AppNavigator::of(this)) nav->maybePop();
    });
    bh->addWidget(back);
    bh->addWidget(text(QStringLiteral("Editar mi perfil"), 18, 800, 255, bar), 1);
    m_save = new QPushButton(AppIcons::icon(QStringLiteral("check"), Qt::white, 18), QStringLiteral("Guardar"), bar);
    m_save->setObjectName(QStringLiteral("profileEditorSave"));
    m_save->setAccessibleName(QStringLiteral("Guardar"));
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:white;border:none;font-weight:700;"
                                         "padding:6px 12px;border-radius:10px;}QPushButton:focus,QPushButton:hover{"
                                         "background:rgba(255,255,255,0.14);}QPushButton:disabled{color:rgba(255,255,255,0.4);}"));
    connect(m_save, &QPushButton::clicked, this, [this] { detach(save()); });
    bh->addWidget(m_save);
    outer->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll, 1);
    auto* body = new QWidget(scroll);
    // Together with the stretches of 1, 20 and 1 below, this caps and centres the column. At 1100
    // px the body would get about 1000 but stops at 760, and the two sides share the remaining
    // 340; at 550 px it takes about 500.
    body->setMaximumWidth(760);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(16, 8, 16, 96);
    col->setSpacing(10);
    auto* centre = new QWidget(scroll);
    auto* ch = new QHBoxLayout(centre);
    ch->setContentsMargins(0, 0, 0, 0);
    ch->addStretch(1);
    ch->addWidget(body, 20);
    ch->addStretch(1);
    scroll->setWidget(centre);

    // Cover.
    m_cover = new FramingSurface(FramingSurface::Kind::Cover, this, body);
    m_cover->setObjectName(QStringLiteral("profileCover"));
    m_cover->setAccessibleName(QStringLiteral("Portada: toca para elegir, arrastra para acomodar"));
    m_cover->setFixedHeight(220);
    m_cover->setMinimumWidth(260);
    m_cover->setAddress(textAt(p, "portadaUrl"));
    {
        auto* pill = text(QStringLiteral("Toca para elegir · arrastra para acomodar"), 12, 600, 235, m_cover);
        pill->setStyleSheet(QStringLiteral("color:white;background:rgba(0,0,0,0.55);border-radius:12px;padding:5px 10px;"));
        // Lets presses on the hint pass through to the cover, so clicking or dragging that starts
        // on the text works like anywhere else on the picture.
        pill->setAttribute(Qt::WA_TransparentForMouseEvents);
        pill->adjustSize();
        // The pill is in no layout, so its place is worked out from the cover's fixed height of
        // 220. Changing that height above means changing it here too.
        pill->move(14, 220 - pill->height() - 14);
    }
    col->addWidget(m_cover);
    auto* zoomRow = new QHBoxLayout;
    auto* zoomOut = new QLabel(body);
    zoomOut->setPixmap(AppIcons::pixmap(QStringLiteral("minus"), QColor(255, 255, 255, 180), 18));
    zoomRow->addWidget(zoomOut);
    m_zoom = new QSlider(Qt::Horizontal, body);
    m_zoom->setObjectName(QStringLiteral("profileCoverZoom"));
    m_zoom->setAccessibleName(QStringLiteral("Zoom de la portada"));
    // The slider counts in whole percent, so 100 to 250 stands for a zoom of 1.0 to 2.5.
    m_zoom->setRange(100, 250);
    connect(m_zoom, &QSlider::valueChanged, this, [this](int v) {
        // A value that merely restates the current zoom in percent is ignored. A zoom of 1.234
        // shows as 123, and writing that back would flatten it to 1.23.
        if (std::lround(m_coverZoom * 100) != v) setCoverZoomFromSlider(v / 100.0);
    });
    zoomRow->addWidget(m_zoom, 1);
    auto* zoomIn = new QLabel(body);
    zoomIn->setPixmap(AppIcons::pixmap(QStringLiteral("plus"), QColor(255, 255, 255, 180), 18));
    zoomRow->addWidget(zoomIn);
    col->addLayout(zoomRow);

    // Avatar, name and handle.
    auto* idRow = new QHBoxLayout;
    idRow->setSpacing(14);
    m_avatar = new FramingSurface(FramingSurface::Kind::Avatar, this, body);
    m_avatar->setObjectName(QStringLiteral("profileAvatar"));
    m_avatar->setAccessibleName(QStringLiteral("Foto de perfil: toca para elegir"));
    m_avatar->setFixedSize(100, 100);
    m_avatar->setAddress(textAt(p, "avatarUrl"));
    {
        auto* badge = new QLabel(m_avatar);
        badge->setPixmap(AppIcons::pixmap(QStringLiteral("pencil"), Qt::white, 14));
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(26, 26);
        badge->setStyleSheet(QStringLiteral("background:rgba(0,0,0,0.7);border-radius:13px;"));
        badge->move(72, 72);
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    idRow->addWidget(m_avatar, 0, Qt::AlignTop);
    auto* nameCol = new QVBoxLayout;
    nameCol->addWidget(text(QStringLiteral("Nombre visible"), 12, 600, 180, body));
    m_name = new QLineEdit(textAt(p, "nombre"), body);
    m_name->setObjectName(QStringLiteral("profileName"));
    m_name->setAccessibleName(QStringLiteral("Nombre visible"));
    m_name->setMaxLength(kNameMax);
    m_name->setStyleSheet(kFieldStyle);
    nameCol->addWidget(m_name);
    m_nameCount = text(QString(), 11, 500, 140, body);
    m_nameCount->setAlignment(Qt::AlignRight);
    nameCol->addWidget(m_nameCount);
    // Runs on later edits through textChanged and once by hand, because the initial text was set
    // before the connection existed.
    auto updateNameCount = [this] { m_nameCount->setText(QStringLiteral("%1/%2").arg(m_name->text().size()).arg(kNameMax)); };
    connect(m_name, &QLineEdit::textChanged, this, updateNameCount);
    updateNameCount();
    QString handle = textAt(p, "username");
    if (handle.isEmpty()) handle = textAt(p, "userId");
    nameCol->addWidget(text(QStringLiteral("@") + handle, 13, 500, 150, body));
    idRow->addLayout(nameCol, 1);
    col->addLayout(idRow);

    col->addWidget(text(QStringLiteral("Acerca de ti"), 12, 600, 180, body));
    m_bio = new QPlainTextEdit(textAt(p, "biografia"), body);
    m_bio->setObjectName(QStringLiteral("profileBio"));
    m_bio->setAccessibleName(QStringLiteral("Acerca de ti"));
    m_bio->setStyleSheet(kFieldStyle);
    // Tab would otherwise insert a tab character and keep keyboard users inside the field.
    m_bio->setTabChangesFocus(true);
    {
        const int line = QFontMetrics(AppFonts::font(14)).lineSpacing();
        m_bio->setMinimumHeight(line * 2 + 20);
        m_bio->setMaximumHeight(line * 5 + 20);
    }
    col->addWidget(m_bio);
    m_bioCount = text(QString(), 11, 500, 140, body);
    m_bioCount->setAlignment(Qt::AlignRight);
    col->addWidget(m_bioCount);
    auto updateBio = [this] {
        const QString t = m_bio->toPlainText();
        // QPlainTextEdit has no length limit of its own, so extra text, typed or pasted, is cut
        // here. Signals are blocked because setPlainText() would call this handler again, and the
        // cursor is moved because replacing the text sends it to the start.
        if (t.size() > kBioMax) {
            QSignalBlocker block(m_bio);
            m_bio->setPlainText(t.left(kBioMax));
            m_bio->moveCursor(QTextCursor::End);
        }
        m_bioCount->setText(QStringLiteral("%1/%2").arg(m_bio->toPlainText().size()).arg(kBioMax));
    };
    connect(m_bio, &QPlainTextEdit::textChanged, this, updateBio);
    updateBio();

    // Identity song.
    col->addWidget(sectionTitle(QStringLiteral("Tu canción"),
                                QStringLiteral("Busca por nombre o artista. La vista previa no modifica tu cola."), body));
    auto* searchRow = new QHBoxLayout;
    m_songSearch = new QLineEdit(body);
    m_songSearch->setObjectName(QStringLiteral("profileSongSearch"));
    m_songSearch->setPlaceholderText(QStringLiteral("Buscar canción"));
    m_songSearch->setAccessibleName(QStringLiteral("Buscar canción"));
    m_songSearch->addAction(AppIcons::icon(QStringLiteral("magnify"), QColor(255, 255, 255, 170), 18), QLineEdit::LeadingPosition);
    m_songSearch->setStyleSheet(kFieldStyle);
    searchRow->addWidget(m_songSearch, 1);
    m_songSpinner = text(QStringLiteral("Buscando…"), 12, 500, 160, body);
    m_songSpinner->hide();
    searchRow->addWidget(m_songSpinner);
    col->addLayout(searchRow);
    m_songTimer = new QTimer(this);
    // Stopped and started again on typing, so a search runs once the user has paused for
    // kSongSearchDelayMs and not for each letter.
    m_songTimer->setSingleShot(true);
    m_songTimer->setInterval(kSongSearchDelayMs);
    connect(m_songTimer, &QTimer::timeout, this, &ProfileEditorScreen::searchSongsNow);
    connect(m_songSearch, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_songTimer->stop();
        if (t.trimmed().size() < 2) {
            // Raising the generation makes the answer of a search still in flight count as
            // overtaken, so it cannot refill the list that has just been emptied.
            ++m_songGeneration;
            m_songResults = Json::array();
            refreshSongs();
            return;
        }
        m_songTimer->start();
    });
    m_results = new QListView(body);
    m_results->setObjectName(QStringLiteral("profileSongResults"));
    m_results->setAccessibleName(QStringLiteral("Resultados de canciones"));
    m_resultModel = new QStandardItemModel(m_results);
    m_results->setModel(m_resultModel);
    m_results->setItemDelegate(new SongRowDelegate(m_results));
    m_results->setMaximumHeight(310);
    m_results->setStyleSheet(QStringLiteral("QListView{background:rgba(255,255,255,0.05);border:none;border-radius:16px;}"));
    m_results->hide();
    // The callback runs later from a timer, hence the guarded pointer. A row beyond the current
    // results falls through to chooseSong(), which rejects it.
    new SongRowClicks(m_results, [self = QPointer<ProfileEditorScreen>(this)](int row, bool onPlay) {
        if (!self) return;
        if (onPlay && row < int(self->m_songResults.size())) detach(self->previewSong(self->m_songResults[size_t(row)]));
        else self->chooseSong(row);
    });
    col->addWidget(m_results);
    m_songCard = new QWidget(body);
    m_songCard->setObjectName(QStringLiteral("profileSongCard"));
    m_songCard->setAttribute(Qt::WA_StyledBackground);
    {
        QColor a = AppColors::primary;
        m_songCard->setStyleSheet(QStringLiteral("#profileSongCard{border-radius:16px;background:qlineargradient(x1:0,y1:0,x2:1,y2:1,"
                                                 "stop:0 rgba(%1,%2,%3,0.28),stop:1 rgba(255,255,255,0.04));}")
                                      .arg(a.red()).arg(a.green()).arg(a.blue()));
        auto* h = new QHBoxLayout(m_songCard);
        auto* eq = new QLabel(m_songCard);
        eq->setPixmap(AppIcons::pixmap(QStringLiteral("equalizer"), Qt::white, 24));
        h->addWidget(eq);
        auto* tc = new QVBoxLayout;
        tc->addWidget(text(QStringLiteral("Canción de tu perfil"), 11, 500, 160, m_songCard));
        m_songCardTitle = text(QString(), 15, 800, 255, m_songCard);
        tc->addWidget(m_songCardTitle);
        h->addLayout(tc, 1);
        auto* play = new QToolButton(m_songCard);
        play->setObjectName(QStringLiteral("profileSongPlay"));
        play->setAccessibleName(QStringLiteral("Escuchar vista previa"));
        play->setToolTip(QStringLiteral("Escuchar vista previa"));
        play->setIcon(AppIcons::icon(QStringLiteral("play"), Qt::white, 20));
        play->setFixedSize(40, 40);
        connect(play, &QToolButton::clicked, this, [this] {
            if (m_identitySong) detach(previewSong(*m_identitySong));
        });
        h->addWidget(play);
        auto* close = new QToolButton(m_songCard);
        close->setObjectName(QStringLiteral("profileSongClear"));
        close->setAccessibleName(QStringLiteral("Quitar canción"));
        close->setToolTip(QStringLiteral("Quitar canción"));
        close->setIcon(AppIcons::icon(QStringLiteral("close"), Qt::white, 20));
        close->setFixedSize(40, 40);
        connect(close, &QToolButton::clicked, this, &ProfileEditorScreen::clearSong);
        h->addWidget(close);
    }
    col->addWidget(m_songCard);

    // Options.
    col->addWidget(sectionTitle(QStringLiteral("Estilo y logros"),
                                QStringLiteral("Las opciones especiales se desbloquean al mantener rachas."), body));
    const QStringList labels{QStringLiteral("Estilo visual"), QStringLiteral("Tipografía"), QStringLiteral("Animación de entrada"),
                             QStringLiteral("Accesorio")};
    // The labels, these pointers, the option lists and m_dropdowns share one order: style, font,
    // entrance, accessory. applyOptionFallback() repeats that order and treats index 3 specially,
    // so a new option has to be added in both places.
    QString* values[4] = {&m_style, &m_font, &m_entrance, &m_accessory};
    const QList<ProfileOption> lists[4] = {options(m_rewards, "estilos"), options(m_rewards, "fuentes"),
                                           options(m_rewards, "entradas"), accessories(m_rewards)};
    for (int i = 0; i < 4; ++i) {
        col->addWidget(text(labels[i], 12, 600, 180, body));
        auto* box = new QComboBox(body);
        box->setAccessibleName(labels[i]);
        box->setStyleSheet(kBoxStyle);
        for (const ProfileOption& o : lists[i]) box->addItem(o.name, o.id);
        m_dropdowns[i] = box;
        QString* value = values[i];
        // activated fires for a choice made by the user and not for setCurrentIndex(), so
        // selecting the stored value from code does not write back into the field.
        connect(box, &QComboBox::activated, this, [box, value](int index) {
            const QString id = box->itemData(index).toString();
            if (!id.isEmpty()) *value = id;
        });
        col->addWidget(box);
    }
    // Must follow the loop, since it goes through all four boxes.
    applyOptionFallback();

    // Privacy.
    col->addWidget(sectionTitle(QStringLiteral("Privacidad"),
                                QStringLiteral("Tú eliges qué partes de tu colección pueden ver los demás."), body));
    const QStringList names{QStringLiteral("Perfil público"), QStringLiteral("Aparecer en búsquedas"),
                            QStringLiteral("Mostrar favoritos"), QStringLiteral("Mostrar playlists"),
                            QStringLiteral("Mostrar a quién sigo")};
    const QStringList subtitles{QStringLiteral("Permite abrir tu perfil mediante enlaces, amigos y compartidos."),
                                QStringLiteral("Si lo desactivas, tu perfil público no aparecerá al buscar personas."),
                                QString(), QString(), QString()};
    bool* flags[5] = {&m_publicProfile, &m_appearInSearch, &m_favoritePublic, &m_playlistsPublic, &m_followedPublic};
    for (int i = 0; i < 5; ++i) {
        auto* sw = new QCheckBox(names[i], body);
        sw->setAccessibleName(names[i]);
        sw->setStyleSheet(kSwitchStyle);
        // Set before the connection below. The handler of switch 0 uses m_switches[1], which does
        // not exist yet while the first switch is being built.
        sw->setChecked(*flags[i]);
        bool* flag = flags[i];
        connect(sw, &QCheckBox::toggled, this, [this, flag, i](bool on) {
            *flag = on;
            // Disabling the search switch leaves its check mark and flag alone, so making the
            // profile public again brings back the earlier choice. save() sends the flag as it
            // stands in either case.
            if (i == 0) m_switches[1]->setEnabled(on);
        });
        m_switches[i] = sw;
        col->addWidget(sw);
        if (!subtitles[i].isEmpty()) {
            auto* s = text(subtitles[i], 12, 400, 150, body);
            s->setWordWrap(true);
            s->setContentsMargins(28, 0, 0, 0);
            col->addWidget(s);
        }
    }
    m_switches[1]->setEnabled(m_publicProfile);
    col->addStretch(1);
    // The first synchronisation: the slider takes the stored zoom, and the song card appears if
    // the profile came with a song.
    refreshFraming();
    refreshSongs();
}

ProfileEditorScreen::~ProfileEditorScreen() {
    m_songTimer->stop();
    // A destructor cannot await, so the player is moved into a detached coroutine that owns it
    // until the stop has finished. Destroying it with the screen would cut that stop short.
    if (m_player) detach([](std::unique_ptr<AudioPlayer> player) -> QCoro::Task<void> {
        co_await player->stop();
    }(std::move(m_player)));
    // Calls the free function and not giveBack(), because m_handOver is about to be destroyed and
    // a coroutine running on it could outlive it.
    if (m_handOver.owesResume()) detach(resumeIfStillPaused());
}

// Defined below FramingSurface because turning its pointer into a QWidget pointer needs the
// complete class.
QWidget* ProfileEditorScreen::coverSurface() const { return m_cover; }
QWidget* ProfileEditorScreen::avatarSurface() const { return m_avatar; }

void ProfileEditorScreen::applyOptionFallback() {
    const QString defaults[4] = {QStringLiteral("aurora"), QStringLiteral("clasica"), QStringLiteral("suave"),
                                 QStringLiteral("automatico")};
    QString* values[4] = {&m_style, &m_font, &m_entrance, &m_accessory};
    for (int i = 0; i < 4; ++i) {
        int index = m_dropdowns[i]->findData(*values[i]);
        // A stored style, font or entrance the offered lists leave out (a
        // reward list that did not arrive, or one in another shape) is kept
        // and offered as it is: a save must not reset what the owner chose.
        // An accessory is only worn while it is unlocked.
        if (index < 0 && i < 3 && !values[i]->trimmed().isEmpty()) {
            // The trimmed text was just checked to be non-empty, so label[0] exists. A stored
            // style "retro" missing from the list is offered as "Retro", while the item data keeps
            // "retro" exactly as stored so that it is saved unchanged.
            QString label = values[i]->trimmed();
            label[0] = label[0].toUpper();
            m_dropdowns[i]->addItem(label, *values[i]);
            index = m_dropdowns[i]->count() - 1;
        }
        // Reached by blank values and by an accessory that is not in the list. The default is
        // written to the field as well as shown, so the next save sends what the box displays.
        if (index < 0) {
            *values[i] = defaults[i];
            index = m_dropdowns[i]->findData(defaults[i]);
        }
        m_dropdowns[i]->setCurrentIndex(index);
    }
}

// 180 px sideways or 100 px up and down equal one full unit, the way from centre to edge. From 0,
// a 45 px move gives 0.25 and a 300 px move gives 1.67, held at 1.
void ProfileEditorScreen::dragCover(QPointF movement) {
    m_coverX = std::clamp(m_coverX + movement.x() / 180.0, -1.0, 1.0);
    m_coverY = std::clamp(m_coverY + movement.y() / 100.0, -1.0, 1.0);
    refreshFraming();
}

// The zoom is held within its limits at each step, so overshoot is not remembered and the first
// step back shows at once. focal is added as a shift and is not the point zoomed about: (24, 14)
// moves the position by 0.1 on both axes.
void ProfileEditorScreen::scaleCover(double factor, QPointF focal) {
    m_coverZoom = std::clamp(m_coverZoom * factor, kMinZoom, kMaxZoom);
    m_coverX = std::clamp(m_coverX + focal.x() / 240.0, -1.0, 1.0);
    m_coverY = std::clamp(m_coverY + focal.y() / 140.0, -1.0, 1.0);
    refreshFraming();
}

// Serves dragging too, with a factor of 1. A position unit is 70 px of movement but is painted as
// 35 px, so the avatar moves half as far as the pointer: a 14 px drag adds 0.2 and shifts the
// picture by 7 px.
void ProfileEditorScreen::scaleAvatar(double factor, QPointF focal) {
    m_avatarZoom = std::clamp(m_avatarZoom * factor, kMinZoom, kMaxZoom);
    m_avatarX = std::clamp(m_avatarX + focal.x() / 70.0, -1.0, 1.0);
    m_avatarY = std::clamp(m_avatarY + focal.y() / 70.0, -1.0, 1.0);
    refreshFraming();
}

void ProfileEditorScreen::setCoverZoomFromSlider(double zoom) {
    // Takes an absolute zoom, unlike scaleCover(), which multiplies the current one.
    m_coverZoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    refreshFraming();
}

void ProfileEditorScreen::refreshFraming() {
    {
        // The slider is being told about the zoom, not asked for one. Without the blocker its
        // rounded percentage would be announced as if the user had moved it.
        QSignalBlocker block(m_zoom);
        m_zoom->setValue(int(std::lround(std::clamp(m_coverZoom, kMinZoom, kMaxZoom) * 100)));
    }
    m_cover->update();
    m_avatar->update();
}

QCoro::Task<void> ProfileEditorScreen::pick(QString kind) {
    QPointer<ProfileEditorScreen> self(this);
    // Held locally so the picker stays alive while its dialog is awaited.
    std::shared_ptr<ImageFilePicker> picker = imageFilePickerFor(this);
    const QString path = picker ? co_await picker->pickImage(this) : QString();
    if (!self) co_return;
    // An empty path covers both a cancelled dialog and no picker at all. It ends without a
    // message, and an image picked earlier stays chosen.
    if (path.isEmpty()) {
        Q_EMIT picked(false);
        co_return;
    }
    // Checked once, here: the save uploads these bytes, never the path again.
    const Result<checked_upload::Picture> checked = checked_upload::fromFile(path);
    if (!checked) {
        notify(this, userErrorMessage(QString(), kPickFallback));
        Q_EMIT picked(false);
        co_return;
    }
    const QImage image = checked->image;
    // This local hides the signal of the same name, which is why the final emit is written as
    // this->picked.
    PickedFile picked{checked->fileName, checked->bytes};
    if (kind == QLatin1String("avatar")) {
        // The file is just remembered here; nothing is uploaded until save(). The framing starts
        // afresh because the old position and zoom were made for another picture.
        m_avatarFile = picked;
        m_avatarX = m_avatarY = 0;
        m_avatarZoom = 1;
        m_avatar->setImage(image);
    } else {
        m_coverFile = picked;
        m_coverX = m_coverY = 0;
        m_coverZoom = 1;
        m_cover->setImage(image);
    }
    refreshFraming();
    Q_EMIT this->picked(true);
}

// The addresses come in as arguments because an upload may just have replaced them, while
// m_profile still holds the old ones. Name and bio are read from their fields at the moment of the
// call.
Json ProfileEditorScreen::saveFields(const QString& avatarUrl, const QString& coverUrl) const {
    Json f = Json::object();
    f["nombreVisible"] = m_name->text().toStdString();
    f["biografia"] = m_bio->toPlainText().toStdString();
    f["avatarUrl"] = avatarUrl.toStdString();
    f["portadaUrl"] = coverUrl.toStdString();
    // With no song chosen, or a song without an id, null is sent in this field and not left out.
    f["cancionIdentidadId"] = m_identitySong && m_identitySong->contains("id") ? (*m_identitySong)["id"] : Json(nullptr);
    f["estilo"] = m_style.toStdString();
    f["fuentePerfil"] = m_font.toStdString();
    f["entradaPerfil"] = m_entrance.toStdString();
    f["accesorioPerfil"] = m_accessory.toStdString();
    f["perfilPublico"] = m_publicProfile;
    f["aparecerBusquedas"] = m_appearInSearch;
    f["portadaPosX"] = m_coverX;
    f["portadaPosY"] = m_coverY;
    f["portadaZoom"] = m_coverZoom;
    f["avatarPosX"] = m_avatarX;
    f["avatarPosY"] = m_avatarY;
    f["avatarZoom"] = m_avatarZoom;
    f["favoritosPublicos"] = m_favoritePublic;
    f["playlistsPublicas"] = m_playlistsPublic;
    f["mostrarSeguidos"] = m_followedPublic;
    return f;
}

QCoro::Task<void> ProfileEditorScreen::save() {
    // The button is disabled while saving, but the keyboard shortcut does not go through the
    // button, so m_saving is what stops a second save. The trimmed name needs two characters: " A
    // " counts as one and ends here before any signal is emitted.
    if (m_saving || m_name->text().trimmed().size() < 2) co_return;
    QPointer<ProfileEditorScreen> self(this);
    m_saving = true;
    m_save->setEnabled(false);
    m_save->setText(QStringLiteral("Guardando…"));
    QString avatarUrl = textAt(m_profile, "avatarUrl");
    QString coverUrl = textAt(m_profile, "portadaUrl");
    SocialSharingService service;
    QString failure;
    bool ok = true;
    // Avatar first, then the cover; an upload answered without an address
    // did not store the image, so the old one stays and nothing is sent.
    for (const QString& kind : {QStringLiteral("avatar"), QStringLiteral("portada")}) {
        // A copy, so picking another image during the upload does not change the bytes being sent.
        // The stored files are not cleared, so a retry after a failed save uploads them again.
        const std::optional<PickedFile> file = kind == QLatin1String("avatar") ? m_avatarFile : m_coverFile;
        if (!file) continue;
        const Result<QString> url = co_await service.uploadSocialProfileImage(file->bytes, file->fileName, kind, QString(), m_userId);
        if (!self) co_return;
        if (!url || url.value().trimmed().isEmpty()) {
            ok = false;
            // An answer without an address carries no error text, so the message rests on the save
            // fallback alone.
            failure = url ? QString() : url.error();
            break;
        }
        (kind == QLatin1String("avatar") ? avatarUrl : coverUrl) = url.value();
    }
    if (ok) {
        // Sent after the uploads have succeeded, and built now, so text or options changed during
        // an upload are included. If the cover upload fails after the avatar's went through, this
        // is skipped and the profile keeps its old avatar address.
        const Result<Unit> updated = co_await service.updateSocialProfile(m_userId, saveFields(avatarUrl, coverUrl));
        if (!self) co_return;
        if (!updated) {
            ok = false;
            failure = updated.error();
        }
    }
    // Button and flag are restored before the signal goes out, so whoever reacts to it can start
    // another save at once.
    if (!ok) {
        notify(this, userErrorMessage(failure, kSaveFallback));
        m_saving = false;
        m_save->setEnabled(true);
        m_save->setText(QStringLiteral("Guardar"));
        Q_EMIT saveFinished(false);
        co_return;
    }
    // The page is about to close, so a running preview is silenced and the main playback returned
    // before success is announced.
    co_await stopPreviewAndGiveBack();
    if (!self) co_return;
    m_saving = false;
    m_save->setEnabled(true);
    m_save->setText(QStringLiteral("Guardar"));
    Q_EMIT saveFinished(true);
    Q_EMIT saved();
    if (AppNavigator* nav = AppNavigator::of(this)) {
        // Another route may have been opened on top during the awaits; popping without this test
        // would close that one instead.
        if (nav->top() && nav->top()->content() == this) nav->pop(true);
    }
}

// ------------------------------------------------------------ identity song

void ProfileEditorScreen::searchSongsNow() {
    const QString query = m_songSearch->text().trimmed();
    // The field is read again when the timer fires, so the length rule is applied to the current
    // text.
    if (query.size() < 2) return;
    // Taking a new number both labels this search and makes an older one still waiting count as
    // overtaken.
    const int generation = ++m_songGeneration;
    m_searchingSongs = true;
    m_songSpinner->show();
    QPointer<ProfileEditorScreen> self(this);
    detach([](QPointer<ProfileEditorScreen> self, QString query, int generation) -> QCoro::Task<void> {
        auto api = VexaService::create();
        const Result<Json> answer = co_await api->buscarCancionesPagina(kSongSearchLimit, query, 0);
        if (!self) co_return;
        // A search that a newer one overtook changes nothing.
        if (generation != self->m_songGeneration) co_return;
        self->m_searchingSongs = false;
        self->m_songSpinner->hide();
        // A failed search leaves the earlier results on screen, while an answer without a
        // "canciones" array empties them. The signal follows in both cases.
        if (answer) {
            const Json* list = json::present(answer.value(), "canciones");
            self->m_songResults = list && list->is_array() ? *list : Json::array();
            self->refreshSongs();
        }
        Q_EMIT self->songSearchFinished();
    }(self, query, generation));
}

void ProfileEditorScreen::refreshSongs() {
    // The model is rebuilt from scratch with one row for each entry of m_songResults, in the same
    // order, which lets a row number serve as an index into it. Clearing also drops the list's
    // current row.
    m_resultModel->clear();
    for (const Json& s : m_songResults) {
        auto* item = new QStandardItem(textAt(s, "titulo"));
        // Artists read as their names (a list of maps is not shown as JSON).
        const QString artist = messaging::songArtist(s);
        item->setData(artist, Qt::UserRole + 1);
        const bool playing = m_previewPlaying && m_identitySong && sameId(*m_identitySong, s);
        item->setData(playing, Qt::UserRole + 2);
        item->setData(item->text() + QStringLiteral(", ") + artist, Qt::AccessibleTextRole);
        item->setEditable(false);
        m_resultModel->appendRow(item);
    }
    m_results->setVisible(!m_songResults.empty());
    // Three songs take 3 * 56 + 4 = 172 px and five take 284; six would need 340, so the height
    // stops at 310 and the list scrolls.
    m_results->setFixedHeight(std::min(310, int(m_songResults.size()) * kRowHeight + 4));
    m_songCard->setVisible(m_identitySong.has_value());
    if (m_identitySong) m_songCardTitle->setText(textAt(*m_identitySong, "titulo"));
    // The button is not kept in a member, so it is found by its object name. Renaming it in the
    // constructor would silently stop its icon from changing.
    if (auto* play = m_songCard->findChild<QToolButton*>(QStringLiteral("profileSongPlay"))) {
        const bool playing = m_previewPlaying && m_identitySong;
        play->setIcon(AppIcons::icon(playing ? QStringLiteral("stop") : QStringLiteral("play"), Qt::white, 20));
        play->setProperty("playing", playing);
    }
}

void ProfileEditorScreen::chooseSong(int row) {
    // The row can come from a deferred click, by which time a newer search may have shortened the
    // list.
    if (row < 0 || row >= int(m_songResults.size())) return;
    m_identitySong = m_songResults[size_t(row)];
    refreshSongs();
}

void ProfileEditorScreen::clearSong() {
    // Local until the page is saved; saveFields() then sends null as the song id.
    m_identitySong.reset();
    refreshSongs();
}

AudioPlayer* ProfileEditorScreen::previewPlayer() {
    // One more voice on the app's own output, never a second audio stack.
    if (!m_player) m_player = std::make_unique<GstAudioPlayer>(GstAudioOutput::shared());
    return m_player.get();
}

QCoro::Task<void> ProfileEditorScreen::stopPreviewAndGiveBack() {
    QPointer<ProfileEditorScreen> self(this);
    // The preview is stopped before the main playback is returned, so the two are not heard
    // together.
    if (m_player) co_await m_player->stop();
    if (!self) co_return;
    co_await m_handOver.giveBack();
}

QCoro::Task<void> ProfileEditorScreen::previewSong(Json song) {
    QPointer<ProfileEditorScreen> self(this);
    // Asking for the song that is already being previewed stops it, which makes the play buttons
    // act as toggles. The song is taken by value, so it survives a change of the results during
    // the awaits.
    if (m_previewPlaying && m_identitySong && sameId(*m_identitySong, song)) {
        co_await stopPreviewAndGiveBack();
        if (!self) co_return;
        m_previewPlaying = false;
        refreshSongs();
        Q_EMIT previewFinished(true);
        co_return;
    }
    SocialSharingService service;
    const Result<Json> playable = co_await service.playableSong(song);
    if (!self) co_return;
    QString failure;
    bool ok = bool(playable);
    if (!ok) failure = playable.error();
    if (ok) {
        // The main playback is paused only after the service has named something playable, so a
        // song that is refused leaves the user's music running.
        co_await m_handOver.pauseForPreview();
        if (!self) co_return;
        AudioPlayer* player = previewPlayer();
        // The player is shared by successive previews, so the previous one is stopped and the
        // preview volume set before the new source is loaded.
        co_await player->stop();
        if (!self) co_return;
        co_await player->setVolume(kPreviewVolume);
        if (!self) co_return;
        const PlayerResult loaded = co_await player->setSourceUrl(textAt(playable.value(), "audio_url"),
                                                                  SocialSharingService::audioMimeType(playable.value()));
        if (!self) co_return;
        // Holds the load result unless loading worked, in which case the result of resume()
        // replaces it. The error shown is thus that of the step that failed.
        PlayerResult started = loaded;
        if (loaded) started = co_await player->resume();
        if (!self) co_return;
        if (!started) {
            ok = false;
            failure = started.error();
        }
    }
    if (!ok) {
        notify(this, userErrorMessage(failure, kPreviewFallback));
        Q_EMIT previewFinished(false);
        co_return;
    }
    // A successful preview also makes the song the chosen one, so saving afterwards stores it.
    // Being set last, a preview that fails leaves the earlier choice untouched.
    m_identitySong = song;
    m_previewPlaying = true;
    refreshSongs();
    Q_EMIT previewFinished(true);
}

void ProfileEditorScreen::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Save)) {
        detach(save());
        event->accept();
        return;
    }
    // Enter chooses and Space previews, the keyboard counterparts of the two click areas in a row.
    // Both need the list to have focus and a current row.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_results->hasFocus() &&
        m_results->currentIndex().isValid()) {
        chooseSong(m_results->currentIndex().row());
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Space && m_results->hasFocus() && m_results->currentIndex().isValid()) {
        // Indexed without a range test, which holds because m_songResults is never changed without
        // refreshSongs() rebuilding the rows right after. Code that breaks that pairing would read
        // past the end here.
        detach(previewSong(m_songResults[size_t(m_results->currentIndex().row())]));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ------------------------------------------------------------ opening

void openProfileEditor(QWidget* over, QString userId, Json profile, Json rewards, std::function<void()> onSaved) {
    AppNavigator* nav = navigatorFor(over);
    // Without a navigator nothing is built and onSaved is never called.
    if (!nav) return;
    auto* editor = new ProfileEditorScreen(userId, std::move(profile), std::move(rewards));
    // An empty std::function throws when called, so it is not connected at all. The editor is also
    // the context object, so the connection ends with it.
    if (onSaved) QObject::connect(editor, &ProfileEditorScreen::saved, editor, [onSaved] { onSaved(); });
    RouteOptions options;
    options.name = QStringLiteral("profile-editor");
    nav->push(editor, RouteKind::Page, options);
    editor->nameField()->setFocus();
}

void openProfileEditor(QWidget* over, QString userId, std::function<void()> onSaved) {
    QPointer<QWidget> context(over);
    // Fetches the profile first and hands over to the other overload when it arrives. The opener
    // is held through a guarded pointer, since it may be closed while the request runs, in which
    // case no page opens.
    detach([](QPointer<QWidget> context, QString userId, std::function<void()> onSaved) -> QCoro::Task<void> {
        SocialSharingService service;
        const Result<Json> answer = co_await service.socialProfile(userId, userId);
        if (!context) co_return;
        if (!answer) {
            notify(context, userErrorMessage(answer.error(), QStringLiteral("No se pudo abrir tu perfil. Inténtalo de nuevo.")));
            co_return;
        }
        const Json& a = answer.value();
        // A missing or misshapen part becomes an empty object, so the editor still opens, with
        // default values for the profile or just the built-in options for the rewards.
        const Json profile = a.contains("perfil") && a["perfil"].is_object() ? a["perfil"] : Json::object();
        const Json rewards = a.contains("recompensas") && a["recompensas"].is_object() ? a["recompensas"] : Json::object();
        openProfileEditor(context, userId, profile, rewards, onSaved);
    }(context, std::move(userId), std::move(onSaved)));
}
