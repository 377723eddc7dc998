/*
 * Builds the settings pages for the offline song library: a page of option rows, a dialog that
 * verifies downloads, a Spotify playlist import page and a routine that deletes every download.
 * Rows push pages and dialogs through AppNavigator or start a detached coroutine. The user can
 * close a page while such work runs, so the coroutines hold a QPointer or a shared flag and test
 * it after a wait before they touch widgets. Verification and the downloaded songs table read the
 * same disk loader. The free functions at the end are the entry points; they do nothing when the
 * host widget has no navigator.
 */
#include "screens/offline_library_settings.h"

#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/await_signal.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "screens/downloaded_songs_table_screen.h"
#include "screens/page_back_button.h"
#include "screens/settings/settings_blocks.h"
#include "screens/spotify_playlist_screen.h"
#include "services/download_service.h"
#include "services/local_downloads_tools.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_services.h"
#include "theme/app_color_notifier.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/app_directories.h"
#include "widgets/app_dialog_card.h"
#include "widgets/plain_text.h"
#include "widgets/snack_bar_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Used for the delete-all row, where it replaces the accent on the icon and white on the title.
const QColor kDanger(0xFF, 0x7B, 0x7B);

// Without a notifier the default accent is used, so the pages can be built from a registry that
// has none.
QColor accentOf(const std::shared_ptr<AppColorNotifier>& colors) {
    return colors ? colors->color() : AppColorNotifier::defaultColor();
}

// Paints two layers: an opaque dark gradient from corner to corner, then the accent on top, which
// fades out at 60% of the diagonal. The child widgets need transparent backgrounds for this to
// show.
void paintTintedBackground(QWidget* w, const QColor& accent) {
    QPainter p(w);
    QLinearGradient g(0, 0, w->width(), w->height());
    QColor top = accent;
    // 46 of 255 is about 18% opacity, so the accent only tints the dark base.
    top.setAlpha(46);
    g.setColorAt(0, QColor(0x14, 0x14, 0x18));
    g.setColorAt(1, QColor(0x08, 0x08, 0x0A));
    p.fillRect(w->rect(), g);
    QLinearGradient tint(0, 0, w->width(), w->height());
    tint.setColorAt(0, top);
    tint.setColorAt(0.6, Qt::transparent);
    p.fillRect(w->rect(), tint);
}

// Labels wrap unless the caller turns that off, as pageHeader does.
QLabel* textLabel(const QString& text, int px, int weight, const QColor& color, QWidget* parent) {
    auto* l = plain_text::label(new QLabel(text, parent));
    l->setFont(AppFonts::font(px, weight));
    l->setWordWrap(true);
    // HexArgb keeps the alpha channel in the style sheet. The plain name() would drop it and turn
    // the dimmed texts fully white.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return l;
}

// White at a given percentage of opacity, in integer steps: 62 gives 62 * 255 / 100 = 158.
QColor dimmed(int alphaPercent) { return QColor(255, 255, 255, alphaPercent * 255 / 100); }

// The rounded panel that holds a group of rows.
// A thin line in the accent colour between rows.
class RowDivider : public QWidget {
public:
    // Takes a function instead of a colour, so each paint reads the accent of that moment and a
    // change needs no more than a repaint.
    RowDivider(std::function<QColor()> accent, QWidget* parent) : QWidget(parent), m_accent(std::move(accent)) {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor c = m_accent();
        c.setAlphaF(0.14);
        p.fillRect(rect(), c);
    }

private:
    std::function<QColor()> m_accent;
};

// The on/off switch at the end of a row.
class SwitchButton : public QAbstractButton {
public:
    SwitchButton(std::function<QColor()> accent, QWidget* parent) : QAbstractButton(parent), m_accent(std::move(accent)) {
        // click() flips the state only on a checkable button, and OptionRow relies on that.
        setCheckable(true);
        setFixedSize(46, 26);
        setFocusPolicy(Qt::NoFocus);  // the row takes the focus and the keys
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The track is inset by one pixel on each side so its smoothed edge is not cut off. At 46
        // x 26 it measures 44 x 24.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        p.setBrush(isChecked() ? m_accent() : QColor(255, 255, 255, 50));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // The knob leaves 3 px above and below: 24 - 6 = 18 px wide. Its left edge is at 45 - 3 -
        // 18 = 24 when on and at 1 + 3 = 4 when off.
        const qreal d = r.height() - 6;
        const qreal x = isChecked() ? r.right() - 3 - d : r.left() + 3;
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(x, r.top() + 3, d, d));
    }

private:
    std::function<QColor()> m_accent;
};

// A row: an icon box, the title over the subtitle, then the trailing part.
// Enter, Space or a click run its action (or flip its switch).
class OptionRow : public QWidget {
public:
    // With a colour given, the icon and the title use it and ignore the accent; otherwise the icon
    // follows the accent and the title is white. The focus ring follows the accent in both cases.
    OptionRow(const QString& icon, const QString& title, const QString& subtitle, std::function<QColor()> accent,
              QWidget* parent, std::optional<QColor> color = std::nullopt)
        : QWidget(parent), m_icon(icon), m_accent(std::move(accent)), m_color(color) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(title);
        setAccessibleDescription(subtitle);
        m_layout = new QHBoxLayout(this);
        m_layout->setContentsMargins(16, 12, 16, 12);
        m_layout->setSpacing(14);
        // The box is drawn in paintEvent, where the layout cannot see it. The 42 here and the left
        // margin of 16 must match the rectangle used there, or the texts run into the icon.
        m_layout->addSpacing(42 + 14);  // the painted icon box and its gap
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        m_title = textLabel(title, 15, 800, color.value_or(Qt::white), this);
        m_subtitle = textLabel(subtitle, 12, 400, dimmed(62), this);
        texts->addWidget(m_title);
        texts->addWidget(m_subtitle);
        m_texts = texts;
        m_layout->addLayout(texts, 1);
    }
    // Lets a caller add lines under the subtitle, as the folder row does with the current path.
    QVBoxLayout* texts() const { return m_texts; }
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    void addChevron() {
        auto* chevron = new QLabel(this);
        chevron->setPixmap(AppIcons::pixmap(QStringLiteral("chevron-right"), dimmed(70), 22, devicePixelRatioF()));
        m_layout->addWidget(chevron);
    }
    // Once a row has a switch, activating the row flips that switch and its action is no longer
    // run. The switch takes the row's accessible name, so call this after the name is set.
    SwitchButton* addSwitch() {
        m_switch = new SwitchButton(m_accent, this);
        m_switch->setAccessibleName(accessibleName());
        m_layout->addWidget(m_switch);
        return m_switch;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor tint = m_color.value_or(m_accent());
        QColor box = tint;
        box.setAlphaF(0.18);
        // The box is centred vertically, so a row that grows with wrapped text keeps it in the
        // middle: at 66 px high the top is (66 - 42) / 2 = 12. The 22 px icon then sits 10 px in
        // from each side.
        const QRectF iconBox(16, (height() - 42) / 2.0, 42, 42);
        p.setPen(Qt::NoPen);
        p.setBrush(box);
        p.drawRoundedRect(iconBox, 12, 12);
        p.drawPixmap(QPointF(iconBox.left() + 10, iconBox.top() + 10),
                     AppIcons::pixmap(m_icon, tint, 22, devicePixelRatioF()));
        // The row paints itself, so it must draw its own focus mark; without the ring a keyboard
        // user could not tell which row is current.
        if (hasFocus()) {
            QColor ring = m_accent();
            ring.setAlphaF(0.6);
            p.setPen(QPen(ring, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 14, 14);
        }
    }
    // Acts on release and only inside the row, so a press can be abandoned by dragging away before
    // letting go.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) activate();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
            activate();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    // The ring depends on hasFocus(), so both focus events ask for a repaint.
    void focusInEvent(QFocusEvent* e) override { update(); QWidget::focusInEvent(e); }
    void focusOutEvent(QFocusEvent* e) override { update(); QWidget::focusOutEvent(e); }

private:
    // The switch goes through click(), so its toggled handlers run just as they do for a mouse
    // click on it. A plain action is queued with this row as context, and is dropped if the row is
    // destroyed first.
    void activate() {
        if (m_switch) {
            m_switch->click();
            return;
        }
        // Run from the loop: the action may open a page over this one.
        if (m_action) QTimer::singleShot(0, this, m_action);
    }
    QString m_icon;
    std::function<QColor()> m_accent;
    // Empty means the row follows the accent, which is read again on every paint.
    std::optional<QColor> m_color;
    // May stay unset; activating such a row without a switch does nothing.
    std::function<void()> m_action;
    QHBoxLayout* m_layout;
    QVBoxLayout* m_texts;
    QLabel* m_title;
    QLabel* m_subtitle;
    // Null until addSwitch() is called, and the test that decides what activate() does.
    SwitchButton* m_switch = nullptr;
};

// A page's top: the back button and the title.
QWidget* pageHeader(QWidget* page, const QString& title) {
    auto* bar = new QWidget(page);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 16, 6);
    row->setSpacing(10);
    row->addWidget(makePageBackButton(page));
    auto* t = textLabel(title, 20, 800, Qt::white, bar);
    // The title stays on one line, so the header keeps its height in a narrow window.
    t->setWordWrap(false);
    t->setAccessibleName(title);
    row->addWidget(t, 1);
    return bar;
}

// A scrolling column that shows the page's own background.
QScrollArea* transparentScroll(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The second selector reaches the content widget, which is the child of the scroll area's
    // viewport. Both need a transparent background, or they would cover the gradient the page
    // paints.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    return scroll;
}

// Replaces the button's whole style sheet, including the disabled look that appears while an
// analysis is being started.
void styleFilledButton(QPushButton* b, const QColor& accent) {
    // Picks the label colour by the brightness of the accent. For example #FF7B7B has a gray value
    // of 168, above 150, so its text is black; a dark blue gets white.
    const QColor text = qGray(accent.rgb()) > 150 ? Qt::black : Qt::white;
    // The border is always there (clear without focus), so the focus mark
    // never takes room from the label.
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid transparent; border-radius: 12px;"
                                    " padding: 8px 16px; font-weight: 700; }"
                                    "QPushButton:disabled { background: #555; color: #bbb; }"
                                    "QPushButton:focus { outline: none; border-color: white; }")
                         .arg(accent.name(), text.name()));
}

// The fallback picker, used when the registry has none. It gives an empty string when no folder
// was chosen.
class SystemFolderPicker : public MusicFolderPicker {
public:
    QCoro::Task<QString> pickFolder(QWidget* context) override {
        // The dialog deletes itself on closing, so the coroutine may resume after it is gone. The
        // QPointer turns null then, where a plain pointer would dangle.
        QPointer<QFileDialog> dialog = new QFileDialog(context ? context->window() : nullptr);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, unlike exec(), which would run a nested event loop; the wait is
        // left to the co_await below.
        dialog->open();
        co_await signalOrTimeout(dialog.data(), &QDialog::finished, std::nullopt);
        // A vanished dialog counts as a cancelled one. Callers must read the empty string as
        // "change nothing".
        if (!dialog || dialog->result() != QDialog::Accepted) co_return QString();
        const QStringList chosen = dialog->selectedFiles();
        co_return chosen.isEmpty() ? QString() : chosen.first();
    }
};

// A key with no usable number counts as 0, so the progress texts can be built from a partly filled
// answer.
int numberOf(const Json& audit, const char* key) {
    const Json* v = json::present(audit, key);
    return v ? int(json::toInt(*v).value_or(0)) : 0;
}
// Gives the size of a list; a value that is not an array counts as 0 instead of failing.
int lengthOf(const Json& audit, const char* key) {
    const Json* v = json::present(audit, key);
    return v && v->is_array() ? int(v->size()) : 0;
}

}  // namespace

// A picker registered for this part of the widget tree comes first. The fallback is made new on
// each call and nothing else holds it, so the caller must keep the returned pointer until the pick
// has ended.
std::shared_ptr<MusicFolderPicker> MusicFolderPicker::forWidget(const QWidget* context) {
    auto picker = ServiceRegistry::of(context).get<MusicFolderPicker>();
    if (!picker) picker = std::make_shared<SystemFolderPicker>();
    return picker;
}

// ---- progress bar --------------------------------------------------------------

LibraryProgressBar::LibraryProgressBar(int height, QWidget* parent) : QWidget(parent), m_height(height) {
    setFixedHeight(height);
    setAccessibleName(QStringLiteral("Progreso"));
}

// Values outside 0 to 1 are clamped here, so painting can rely on the range. The percentage is
// also given to screen readers, rounded: 0.426 is read as "43 %".
void LibraryProgressBar::setFraction(double value) {
    m_fraction = std::clamp(value, 0.0, 1.0);
    setAccessibleDescription(QStringLiteral("%1 %").arg(qRound(m_fraction * 100)));
    update();
}

void LibraryProgressBar::setColor(const QColor& c) {
    m_color = c;
    update();
}

void LibraryProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const qreal radius = r.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 38));
    p.drawRoundedRect(r, radius, radius);
    if (m_fraction > 0) {
        // Until setColor() is called the colour is invalid, and the default accent stands in for
        // it.
        p.setBrush(m_color.isValid() ? m_color : AppColorNotifier::defaultColor());
        // The filled part is at least as wide as it is high, so its rounded ends keep their shape.
        // On a 300 x 10 bar, 1% would be 3 px and is drawn as 10 px; exactly zero draws nothing.
        p.drawRoundedRect(QRectF(r.left(), r.top(), std::max(r.height(), r.width() * m_fraction), r.height()), radius,
                          radius);
    }
}

// ---- verification dialog ---------------------------------------------------------

VerificationDialog::VerificationDialog(Loader loadSongs, std::shared_ptr<AppColorNotifier> colors, QWidget* parent)
    : QWidget(parent), m_loadSongs(std::move(loadSongs)), m_colors(std::move(colors)) {
    // The corners outside the rounded panel stay see-through; paintEvent draws the panel itself.
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Verificando canciones"));
    setMinimumWidth(360);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(26, 24, 26, 22);
    col->setSpacing(16);
    col->addWidget(textLabel(QStringLiteral("Verificando canciones"), 20, 800, Qt::white, this));
    m_bar = new LibraryProgressBar(10, this);
    m_bar->setColor(accentOf(m_colors));
    col->addWidget(m_bar);
    m_status = textLabel(m_message, 13, 500, dimmed(70), this);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setAccessibleName(QStringLiteral("Estado de la verificación"));
    col->addWidget(m_status);
    m_close = new QPushButton(QStringLiteral("Cerrar"), this);
    m_close->setAccessibleName(QStringLiteral("Cerrar"));
    styleFilledButton(m_close, accentOf(m_colors));
    // Stays hidden while the pass runs; setState() shows it with the final message.
    m_close->hide();
    col->addWidget(m_close, 0, Qt::AlignHCenter);
    // Looks up the route that holds this dialog and removes that one, so a page that has since
    // opened on top is not closed by mistake.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (AppNavigator* nav = AppNavigator::of(this))
            if (Route* r = nav->routeOf(this)) nav->removeRoute(r);
    });
    // The list keeps each status text in order, starting with the one shown before the work
    // begins; setState() appends the rest.
    m_messages << m_message;
    // Must come last: a QCoro task runs at once up to its first real wait, and what follows uses
    // the bar, the label and the button made above.
    detach(_start());
}

// The one place where the dialog's state changes, so the fields, the widgets and the message list
// stay in step. Each way out of _start() that finds the dialog alive calls it once with done set.
void VerificationDialog::setState(double progress, const QString& message, bool done) {
    m_progress = progress;
    m_message = message;
    m_done = done;
    m_messages << message;
    m_bar->setFraction(progress);
    m_status->setText(message);
    if (done) {
        m_close->show();
        // With the focus on the button, a keyboard user can close the dialog straight away.
        m_close->setFocus();
    }
    // Sent last, after the texts and the button are in place, so a listener sees the finished
    // state.
    if (done) Q_EMIT finished();
}

// Loads the songs, verifies them and reports each step through setState(). After every wait the
// dialog may be gone, so self is tested before any member is used.
QCoro::Task<void> VerificationDialog::_start() {
    QPointer<VerificationDialog> self(this);
    // A copy lives in the coroutine, so the loader survives if the dialog is destroyed while the
    // songs are still loading.
    Loader load = m_loadSongs;
    co_await sleepMs(0);  // the dialog is on screen before the work starts
    if (!self) co_return;
    setState(0, QStringLiteral("Cargando canciones offline..."), false);
    auto loading = load();
    const Result<SongList> songs = co_await std::move(loading);
    if (!self) co_return;
    // Shared by the two failures below: the songs cannot be loaded, or the pass ends with an
    // error.
    const QString failed = QStringLiteral("No se pudo completar la verificación. Puedes cerrar y volver a intentarlo.");
    if (!songs) {
        VWARN << "❌ Verificación: " + songs.error();
        // Passes the current progress back in, so the bar stays where it was when the work failed.
        setState(m_progress, failed, true);
        co_return;
    }
    // An empty library is a finished check and not an error: the bar goes to full and the message
    // explains why.
    if (songs.value().isEmpty()) {
        setState(1, QStringLiteral("No hay canciones registradas offline"), true);
        co_return;
    }
    // Holds the QPointer and not this, because the pass can go on reporting after the dialog is
    // closed. Song 3 of 12 sets the bar to 0.25 and ends the text with "(3/12)"; a total of zero
    // is skipped, as it would divide by zero.
    DownloadService::VerifyProgress onProgress = [self](int done, int total, const SongPtr& song) {
        if (!self || total <= 0) return;
        self->setState(double(done) / total,
                       QStringLiteral("Verificada %1 (%2/%3)").arg(song ? song->title : QString()).arg(done).arg(total),
                       false);
    };
    auto pass = DownloadService::verifyAllDownloadsAndUpdateJson(songs.value(), onProgress,
                                                                 DownloadService::IndexUpdate::KeepRecords);
    // An empty optional means the pass completed; a text is the error.
    const std::optional<QString> error = co_await std::move(pass);
    if (!self) co_return;
    if (error) {
        // Another pass is already running, perhaps started from a different page. The user is told
        // to wait, since trying again at once would end the same way.
        if (*error == DownloadService::kVerificationBusy)
            setState(m_progress, QStringLiteral("Ya hay una verificación en curso. Espera a que termine."), true);
        else
            setState(m_progress, failed, true);
        co_return;
    }
    setState(1, QStringLiteral("✅ Verificación finalizada correctamente"), true);
}

void VerificationDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor border = accentOf(m_colors);
    border.setAlphaF(0.55);
    p.setPen(QPen(border, 1));
    p.setBrush(QColor(0x15, 0x15, 0x19));
    // The half-pixel inset puts the 1 px border on pixel centres, which keeps it sharp with
    // antialiasing on.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
}

// Outside a QDialog a QPushButton is not an auto-default button, so Enter can pass it by and
// arrive here. Before the work is done the key goes to the base class, so Enter cannot close a
// running check.
void VerificationDialog::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_done) {
        m_close->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- import page ------------------------------------------------------------------

PlaylistImportPage::PlaylistImportPage(std::shared_ptr<VexaService> service, std::shared_ptr<AppColorNotifier> colors,
                                       QWidget* parent)
    : QWidget(parent), m_service(std::move(service)), m_colors(std::move(colors)) {
    setAccessibleName(QStringLiteral("Playlist de Spotify"));
    const QColor accent = accentOf(m_colors);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(pageHeader(this, QStringLiteral("Playlist de Spotify")));
    auto* scroll = transparentScroll(this);
    auto* body = new QWidget(scroll);
    auto* inner = new QVBoxLayout(body);
    inner->setContentsMargins(20, 8, 20, 20);
    inner->setSpacing(14);
    inner->addWidget(textLabel(QStringLiteral("Importar playlist de Spotify"), 18, 800, Qt::white, body));

    // The page has two blocks in the same column: this one with the address field and, below it,
    // the progress block. showAudit() hides the first and shows the second.
    m_input = new QWidget(body);
    auto* in = new QVBoxLayout(m_input);
    in->setContentsMargins(0, 0, 0, 0);
    in->setSpacing(10);
    in->addWidget(textLabel(QStringLiteral("URL de playlist"), 13, 600, dimmed(80), m_input));
    m_url = new QLineEdit(m_input);
    m_url->setPlaceholderText(QStringLiteral("https://open.spotify.com/playlist/..."));
    m_url->setAccessibleName(QStringLiteral("URL de playlist"));
    m_url->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(255,255,255,0.08); color: white; border: 1px solid "
                                        "rgba(255,255,255,0.18); border-radius: 10px; padding: 10px; }"));
    in->addWidget(m_url);
    m_analyse = new QPushButton(AppIcons::icon(QStringLiteral("playlist-plus"), Qt::white, 18),
                                QStringLiteral("Analizar playlist"), m_input);
    m_analyse->setAccessibleName(QStringLiteral("Analizar playlist"));
    styleFilledButton(m_analyse, accent);
    in->addWidget(m_analyse, 0, Qt::AlignLeft);
    inner->addWidget(m_input);

    m_progressBox = new QWidget(body);
    auto* pb = new QVBoxLayout(m_progressBox);
    pb->setContentsMargins(0, 0, 0, 0);
    pb->setSpacing(10);
    auto* notice = textLabel(QStringLiteral("Este análisis puede tardar varios minutos. Mantén la app abierta hasta que "
                                            "termine para ver todas las canciones y sus coincidencias."),
                             13, 500, Qt::white, m_progressBox);
    QColor tint = accent;
    tint.setAlphaF(0.18);
    // Replaces the whole sheet that textLabel() set, so the text colour has to be stated again.
    notice->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 12px; padding: 12px;")
                              .arg(tint.name(QColor::HexArgb)));
    pb->addWidget(notice);
    m_bar = new LibraryProgressBar(8, m_progressBox);
    m_bar->setColor(accent);
    pb->addWidget(m_bar);
    m_stage = textLabel(QString(), 14, 700, Qt::white, m_progressBox);
    m_stage->setAccessibleName(QStringLiteral("Etapa del análisis"));
    pb->addWidget(m_stage);
    m_counts = textLabel(QString(), 13, 400, dimmed(62), m_progressBox);
    pb->addWidget(m_counts);
    m_error = textLabel(QString(), 13, 600, QColor(0xFF, 0xA5, 0x40), m_progressBox);
    pb->addWidget(m_error);
    // Also keeps the error label out of sight until there is an audit to show; a failed start is
    // told in a snack bar instead.
    m_progressBox->hide();
    inner->addWidget(m_progressBox);
    inner->addStretch(1);
    scroll->setWidget(body);
    col->addWidget(scroll, 1);

    // The coroutine is detached, so nothing waits for it and it has to check for itself whether
    // the page still exists.
    connect(m_analyse, &QPushButton::clicked, this, [this] { detach(_startAudit()); });
    // Enter goes through the button, so it does nothing while the button is disabled during a
    // start.
    connect(m_url, &QLineEdit::returnPressed, m_analyse, &QPushButton::click);
    m_url->setFocus();
}

// The flag is shared with the running coroutines, which hold their own reference to it and can
// still read it once the page is gone.
PlaylistImportPage::~PlaylistImportPage() { *m_alive = false; }

// _poll() reads both values on each turn, so a change also reaches a poll that is already running.
void PlaylistImportPage::setPollingForTests(int intervalMs, int maxPolls) {
    m_intervalMs = intervalMs;
    m_maxPolls = maxPolls;
}

QString PlaylistImportPage::stageText() const { return m_stage->text(); }
QString PlaylistImportPage::countsText() const { return m_counts->text(); }
// isHidden() asks about the label's own flag and not whether it is on screen, so the text can be
// read while the page itself is not shown.
QString PlaylistImportPage::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

// Sends the address, reads the audit's id from the answer and hands over to _poll(). If the answer
// is unusable, the button is restored and the user can try again.
QCoro::Task<void> PlaylistImportPage::_startAudit() {
    // Stops a second request while one is on its way. After a successful start m_audit is filled
    // and stays so, which means one page follows one audit.
    if (m_starting || !m_audit.is_null()) co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // The local pointer keeps the service alive through the wait, even if the page that shared it
    // is destroyed.
    const auto service = m_service ? m_service : VexaService::create();
    m_starting = true;
    m_analyse->setEnabled(false);
    m_analyse->setText(QStringLiteral("Iniciando…"));
    const QString url = m_url->text().trimmed();
    auto call = service->importarPlaylistSpotify(url);
    const Json answer = co_await std::move(call);
    if (!*alive) co_return;
    // The audit's id: a number or a text, under "auditId" (else "id").
    QString auditId;
    // The first key with a non-empty value wins. An answer with an empty "auditId" and an "id" of
    // 7 gives "7"; a number is kept as text from here on.
    for (const char* key : {"auditId", "id"}) {
        const Json* v = json::present(answer, key);
        if (v && (v->is_number() || v->is_string()) && !json::text(*v).isEmpty()) {
            auditId = json::text(*v);
            break;
        }
    }
    const Json* ok = json::present(answer, "success");
    // Only the JSON boolean true counts as success; the text "true" or the number 1 does not. An
    // id is needed as well, because there would be nothing to poll without it.
    if (!(ok && ok->is_boolean() && ok->get<bool>()) || auditId.isEmpty()) {
        m_starting = false;
        m_analyse->setEnabled(true);
        m_analyse->setText(QStringLiteral("Analizar playlist"));
        const Json* e = json::present(answer, "error");
        const QString error = e ? json::text(*e) : QString();
        // The service's own error text is preferred, and the general one is shown when it sent
        // none.
        showSnackBar(this, error.isEmpty() ? QStringLiteral("No se pudo analizar") : error);
        co_return;
    }
    // A first audit with the same keys as a polled one, so showAudit() can draw "Iniciando
    // análisis · 0/0" before any poll has answered. Filling m_audit also keeps the guard at the
    // top closed.
    m_audit = Json{{"id", toStd(auditId)}, {"progreso", 0}, {"elementosExtraidos", 0}, {"elementosTotales", 0},
                   {"etapa", "Iniciando análisis"}};
    showAudit();
    Q_EMIT auditChanged();
    detach(_poll(auditId));
}

// Asks for the audit at intervals until it reaches a final state or the polls run out. The id is
// taken by value, because the caller's string is gone by the time the first wait ends.
QCoro::Task<void> PlaylistImportPage::_poll(QString auditId) {
    const std::shared_ptr<bool> alive = m_alive;
    const auto service = m_service ? m_service : VexaService::create();
    m_polling = true;
    bool finished = false;
    // Polls without a usable answer count too, so a service that never replies properly cannot
    // keep the loop going. With 3 polls at 1000 ms it gives up after three requests, no sooner
    // than 3 seconds.
    while (m_pollsAsked < m_maxPolls) {
        co_await sleepMs(m_intervalMs);
        // Checked before m_pollsAsked is touched, since that member dies with the page.
        if (!*alive) co_return;
        ++m_pollsAsked;
        auto call = service->obtenerAuditoriaSpotify(auditId);
        const std::optional<Json> audit = co_await std::move(call);
        if (!*alive) co_return;
        if (!audit || !audit->is_object()) continue;  // asked again at the next turn
        // The new audit replaces the old one whole; counts it does not carry are shown as 0 and
        // not kept from before.
        m_audit = *audit;
        showAudit();
        Q_EMIT auditChanged();
        const Json* e = json::present(m_audit, "estado");
        const QString estado = e ? json::text(*e) : QString();
        // "error" is a final state as well: it ends the polling, and showAudit() has already put
        // up the error text.
        static const QStringList kFinal = {QStringLiteral("completado"), QStringLiteral("completada"),
                                           QStringLiteral("terminado"), QStringLiteral("error")};
        if (!kFinal.contains(estado)) continue;
        finished = true;
        const Json* list = json::present(m_audit, "canciones");
        // Only objects are passed on, so a null or a bare text in the list cannot reach the result
        // page.
        Json canciones = Json::array();
        if (list && list->is_array())
            for (const Json& item : *list)
                if (item.is_object()) canciones.push_back(item);
        // The result page is opened at most once for this page. When there are no songs nothing
        // opens, and the final counts stay in view.
        if (!m_resultOpened && !canciones.empty()) {
            m_resultOpened = true;
            if (AppNavigator* nav = AppNavigator::of(this)) nav->push(new SpotifyPlaylistScreen(canciones));
        }
        break;
    }
    // Reached without a final state only when the polls have run out. The last known counts stay
    // above this message.
    if (!finished) {
        m_error->setText(QStringLiteral("El análisis no terminó a tiempo. Vuelve a intentarlo más tarde."));
        m_error->show();
    }
    // Cleared before the signal, so a listener sees that polling has ended. If the page is
    // destroyed during a wait, the coroutine returns earlier and sends no signal.
    m_polling = false;
    Q_EMIT pollingEnded();
}

// Draws m_audit, whether it is the first stand-alone one or a polled answer. It can be called
// again for each answer, as it sets every text anew.
void PlaylistImportPage::showAudit() {
    m_input->hide();
    m_progressBox->show();
    // A late or reordered answer never moves the bar back.
    m_shownProgress = std::max(m_shownProgress, std::clamp(numberOf(m_audit, "progreso"), 0, 100));
    // With 40 already shown, an answer of 35 leaves the bar at 0.40, and one of 250 is clamped to
    // 100 and fills it.
    m_bar->setFraction(m_shownProgress / 100.0);
    const Json* etapa = json::present(m_audit, "etapa");
    // An absent or empty stage becomes "Analizando", so the line does not start with the
    // separator.
    const QString stage = etapa && !json::text(*etapa).isEmpty() ? json::text(*etapa) : QStringLiteral("Analizando");
    const int got = numberOf(m_audit, "elementosExtraidos");
    const int all = numberOf(m_audit, "elementosTotales");
    m_stage->setText(QStringLiteral("%1 · %2/%3").arg(stage).arg(got).arg(all));
    m_counts->setText(QStringLiteral("Canciones: %1/%2\nArtistas: %3 · Álbumes: %4\nDisponibles en Vexa: %5 · Faltantes: %6")
                          .arg(got)
                          .arg(all)
                          .arg(lengthOf(m_audit, "artistas"))
                          .arg(lengthOf(m_audit, "albumes"))
                          .arg(numberOf(m_audit, "cancionesDisponibles"))
                          .arg(numberOf(m_audit, "cancionesFaltantes")));
    const Json* e = json::present(m_audit, "estado");
    const Json* err = json::present(m_audit, "error");
    const QString error = err ? json::text(*err) : QString();
    // An audit that ended as "terminado" hides its error text even if it carries one. The label
    // still receives the text, which is why errorText() looks at the hidden flag first.
    const bool showError = !(e && json::text(*e) == QLatin1String("terminado")) && !error.isEmpty();
    m_error->setText(error);
    m_error->setVisible(showError);
}

void PlaylistImportPage::paintEvent(QPaintEvent*) { paintTintedBackground(this, accentOf(m_colors)); }

// ---- the songs settings page ------------------------------------------------------

SongsSettingsScreen::SongsSettingsScreen(std::shared_ptr<SettingsNotifier> settings, std::shared_ptr<AppColorNotifier> colors,
                                         std::shared_ptr<VexaService> service, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings)), m_colors(std::move(colors)), m_service(std::move(service)) {
    setAccessibleName(QStringLiteral("Canciones / Verificacion"));
    // Each row gets this function and asks for the accent while it paints. It holds its own
    // reference to the notifier and does not depend on the page.
    const auto accent = [c = m_colors] { return accentOf(c); };
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(pageHeader(this, QStringLiteral("Canciones / Verificacion")));
    auto* scroll = transparentScroll(this);
    auto* body = new QWidget(scroll);
    auto* inner = new QVBoxLayout(body);
    inner->setContentsMargins(20, 8, 20, 24);
    inner->setSpacing(6);
    inner->addWidget(textLabel(QStringLiteral("Biblioteca offline"), 18, 900, Qt::white, body));
    inner->addWidget(textLabel(QStringLiteral("Controla el modo offline, la carpeta local y la verificacion de descargas."),
                               12, 400, dimmed(62), body));
    inner->addSpacing(10);
    // The rows stand on the settings pages' one surface, so the glass look
    // and the reduced effects reach this page as they reach the others.
    auto* panel = new QWidget(body);
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(6, 8, 6, 8);
    rows->setSpacing(0);
    // Puts a divider before each row but the first, so there is none at the top or the bottom of
    // the panel. m_rows must be filled through here, since it decides both the dividers and the
    // first focus.
    const auto addRow = [&](OptionRow* row) {
        if (!m_rows.isEmpty()) rows->addWidget(new RowDivider(accent, panel));
        rows->addWidget(row);
        m_rows << row;
    };

    auto* offline = new OptionRow(QStringLiteral("cloud-off-outline"), QStringLiteral("Modo Offline"),
                                  QStringLiteral("Mostrar solo canciones descargadas."), accent, panel);
    SwitchButton* toggle = offline->addSwitch();
    // Set before the toggled signal is connected, so showing the stored value does not write it
    // back to the settings.
    toggle->setChecked(m_settings && m_settings->offlineOnly);
    connect(toggle, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_settings) m_settings->setOfflineOnly(on);
    });
    if (m_settings)
        connect(m_settings.get(), &NotifierBase::changed, toggle, [this, toggle] {
            // Follows changes made elsewhere. The comparison ends the round trip: the switch
            // writes the setting, the setting announces it, and the values already match.
            if (toggle->isChecked() != m_settings->offlineOnly) toggle->setChecked(m_settings->offlineOnly);
        });
    addRow(offline);

    auto* folder = new OptionRow(QStringLiteral("library"), QStringLiteral("Cambiar carpeta de canciones"),
                                 QStringLiteral("Selecciona donde se guardan las canciones offline."), accent, panel);
    // The placeholder is replaced by refresh() at the end of this constructor, and the path is
    // read again on each show.
    m_folderLine = textLabel(QStringLiteral("Cargando..."), 11, 400, dimmed(50), folder);
    m_folderLine->setAccessibleName(QStringLiteral("Carpeta actual"));
    folder->texts()->addWidget(m_folderLine);
    folder->addChevron();
    folder->setAction([this] { detach(chooseFolder()); });
    addRow(folder);

    auto* import = new OptionRow(QStringLiteral("playlist-plus"), QStringLiteral("Importar playlist de Spotify"),
                                 QStringLiteral("Pega un enlace y revisa qué canciones existen en Vexa Rodiz."), accent, panel);
    import->addChevron();
    import->setAction([this] { openImport(); });
    addRow(import);

    auto* list = new OptionRow(QStringLiteral("format-list-bulleted"), QStringLiteral("Ver canciones descargadas"),
                               QStringLiteral("Revisa archivos, metadata y repara lo que falte si hay internet."), accent, panel);
    list->addChevron();
    list->setAction([this] { openDownloadedSongs(); });
    addRow(list);

    auto* verify = new OptionRow(QStringLiteral("check-circle-outline"), QStringLiteral("Verificar descargas"),
                                 QStringLiteral("Revisa las canciones guardadas y muestra el progreso."), accent, panel);
    verify->addChevron();
    verify->setAction([this] { openVerification(); });
    addRow(verify);

    // The action only asks; nothing is deleted until the dialog in confirmAndDeleteAll() is
    // answered with "Borrar".
    auto* remove = new OptionRow(QStringLiteral("delete"), QStringLiteral("Borrar canciones descargadas"),
                                 QStringLiteral("Elimina toda la biblioteca local guardada en este dispositivo."), accent,
                                 panel, kDanger);
    remove->setAction([this] { detach(confirmAndDeleteAll()); });
    addRow(remove);

    inner->addWidget(new SettingsSurface(panel, 0, body));
    inner->addStretch(1);
    scroll->setWidget(body);
    col->addWidget(scroll, 1);
    // Repainting the page also repaints the rows and dividers over it, and they then fetch the new
    // accent through their functions.
    if (m_colors) connect(m_colors.get(), &NotifierBase::changed, this, [this] { update(); });
    // The navigator focuses the page it shows: the keys start at the first row.
    setFocusProxy(m_rows.first());
    refresh();
}

void SongsSettingsScreen::refresh() { m_folderLine->setText(AppDirectories::getCurrentMusicPath()); }

void SongsSettingsScreen::showEvent(QShowEvent* e) {
    // The folder may have changed while the page was not on screen, so the path is read again at
    // each show.
    refresh();

    QWidget::showEvent(e);
}

QCoro::Task<void> SongsSettingsScreen::chooseFolder() {
    QPointer<SongsSettingsScreen> self(this);
    // The local pointer keeps the picker alive while its dialog is open; for the fallback picker
    // it is the only reference.
    auto picker = MusicFolderPicker::forWidget(this);
    auto picking = picker->pickFolder(this);
    const QString path = co_await std::move(picking);
    if (path.isEmpty()) co_return;  // cancelled: nothing changes
    // Saved before the page is tested: the choice counts even if the page was closed meanwhile,
    // and only the label and the message need the page.
    AppDirectories::setMusicDirectory(path);
    if (!self) co_return;
    refresh();
    showSnackBar(this, QStringLiteral("Carpeta guardada: ") + path);
}

// Asks first, then runs the shared deletion with its progress dialog. Without a navigator the
// question cannot be asked, so nothing is deleted.
QCoro::Task<void> SongsSettingsScreen::confirmAndDeleteAll() {
    QPointer<SongsSettingsScreen> self(this);
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) co_return;
    auto* card = new AppDialogCard(QStringLiteral("Confirmar"));
    card->addText(QStringLiteral("¿Seguro que quieres borrar todas las canciones descargadas?"));
    card->addAction(QStringLiteral("Cancelar"), QVariant(false));
    card->addAction(QStringLiteral("Borrar"), QVariant(true), true);
    auto asking = nav->pushForResult(card, RouteKind::Dialog);
    const QVariant answer = co_await std::move(asking);
    // Only an explicit "Borrar" goes on. Dismissing the dialog without a button gives no true
    // answer, and if this page has been closed nothing is deleted either.
    if (!self || !answer.isValid() || !answer.toBool()) co_return;
    auto deleting = offline_library::deleteAllWithProgress(this);
    co_await std::move(deleting);
}

void SongsSettingsScreen::openImport() {
    // Passes the page's own service and colours on. Either may be null: the import page then
    // creates a service and uses the default accent.
    if (AppNavigator* nav = AppNavigator::of(this)) nav->push(new PlaylistImportPage(m_service, m_colors));
}

void SongsSettingsScreen::openDownloadedSongs() {
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) return;
    const auto load = offline_library::diskLoader();
    nav->push(new DownloadedSongsTableScreen([load]() -> QCoro::Task<SongList> {
        auto loading = load();
        const Result<SongList> songs = co_await std::move(loading);
        // The table takes a plain list, so a failed load shows up there as an empty one.
        co_return songs ? songs.value() : SongList{};
    }));
}

void SongsSettingsScreen::openVerification() {
    if (AppNavigator* nav = AppNavigator::of(this))
        nav->push(new VerificationDialog(offline_library::diskLoader(), m_colors), RouteKind::Dialog);
}

void SongsSettingsScreen::paintEvent(QPaintEvent*) { paintTintedBackground(this, accentOf(m_colors)); }

// ---- the routines the pages share -------------------------------------------------

namespace offline_library {

// The returned lambda captures nothing, so the coroutine it starts does not rely on a closure that
// could be destroyed before it ends.
VerificationDialog::Loader diskLoader() {
    return []() -> QCoro::Task<Result<SongList>> {
        auto loading = local_downloads::loadSongsFromDisk();
        co_return co_await std::move(loading);
    };
}

// The total comes second here, while the deletion's callback gets the failures second. For 3, 10
// and 1 the text is "3 de 10 eliminados" with "1 no se pudieron borrar" on a second line; with no
// failures the second line is left out.
QString deleteProgressText(int deleted, int total, int failed) {
    QString text = QStringLiteral("%1 de %2 eliminados").arg(deleted).arg(total);
    if (failed > 0) text += QStringLiteral("\n%1 no se pudieron borrar").arg(failed);
    return text;
}

// Deletes all downloads behind a progress dialog and reports the result on the context widget.
// Both the dialog and the widget can disappear while it runs, so each is held by a QPointer;
// closing the dialog does not stop the deletion.
QCoro::Task<void> deleteAllWithProgress(QWidget* context, int pauseMs) {
    QPointer<QWidget> ctx(context);
    const auto dir = AppDirectories::musicDirectory();
    // No known folder, or a path that is not a directory, means there is nothing to delete. This
    // is told before any dialog is made.
    if (!dir || !QFileInfo(dir.value()).isDir()) {
        showSnackBar(context, QStringLiteral("No hay canciones descargadas"));
        co_return;
    }
    AppNavigator* nav = AppNavigator::of(context);
    QPointer<AppDialogCard> card = new AppDialogCard(QStringLiteral("Eliminando canciones"));
    card->setAccessibleName(QStringLiteral("Eliminando canciones"));
    auto* bar = new LibraryProgressBar(8, card);
    if (auto colors = ServiceRegistry::of(context).get<AppColorNotifier>()) bar->setColor(colors->color());
    card->content()->addWidget(bar);
    QLabel* line = card->addText(deleteProgressText(0, 0, 0));
    line->setObjectName(QStringLiteral("deleteProgressLine"));
    line->setAccessibleName(QStringLiteral("Progreso del borrado"));
    if (nav) nav->push(card, RouteKind::Dialog);
    // bar and line are plain pointers to parts of the card, so they may be used only after the
    // card is found alive.
    const local_downloads::DeleteProgress onProgress = [card, bar, line](int deleted, int failed, int total) {
        if (!card) return;  // dismissed: the deletion goes on unseen
        // Failed files count as handled, so the bar still reaches the end: 7 deleted and 1 failed
        // of 10 gives 0.8, while the text says 7 of 10. A total of zero gives 0 and avoids the
        // division.
        bar->setFraction(total > 0 ? double(deleted + failed) / total : 0);
        line->setText(deleteProgressText(deleted, total, failed));
    };
    auto deleting = local_downloads::deleteAllDownloads(onProgress, pauseMs);
    const local_downloads::DeleteAllOutcome outcome = co_await std::move(deleting);
    // Leaves the final count readable for a moment before the dialog closes. A pause of 0 skips
    // this wait too.
    if (pauseMs > 0) co_await sleepMs(300);
    // Must be read before the close below, after which the pointer may be null and a normal end
    // would look like an early dismissal.
    const bool stillOpen = bool(card);
    if (card) card->close(QVariant());
    // What could not be deleted is told even after an early dismissal.
    if (outcome.failed > 0) {
        if (ctx)
            showSnackBar(ctx, QStringLiteral("⚠️ Se eliminaron %1 de %2 archivos; %3 no se pudieron borrar")
                                  .arg(outcome.deleted)
                                  .arg(outcome.total)
                                  .arg(outcome.failed));
    } else if (stillOpen && ctx) {
        // Success is announced only if the dialog was still open at the end; a user who dismissed
        // it gets no late message.
        showSnackBar(ctx, QStringLiteral("✅ Canciones eliminadas correctamente"));
    }
}

}  // namespace offline_library

// ---- the entries of the settings hub ----------------------------------------------

void openLocalDownloadsTools(QWidget* host) {
    AppNavigator* nav = AppNavigator::of(host);
    if (!nav) return;
    auto* card = new AppDialogCard(QStringLiteral("Debug Descargas"));
    card->setAccessibleName(QStringLiteral("Debug Descargas"));
    auto* scroll = transparentScroll(card);
    scroll->setMinimumHeight(260);
    // The report is made once, when the dialog is built, and does not follow later changes; open
    // the dialog again for current values.
    auto* report = textLabel(local_downloads::diagnosticsReport(), 13, 400, Qt::white, scroll);
    report->setObjectName(QStringLiteral("downloadsReport"));
    report->setAccessibleName(QStringLiteral("Informe de descargas"));
    // The text can be marked with the mouse, so the report can be copied out.
    report->setTextInteractionFlags(Qt::TextSelectableByMouse);
    report->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scroll->setWidget(report);
    card->content()->addWidget(scroll);
    QPushButton* close = card->addAction(QStringLiteral("Cerrar"), QVariant(), true);
    close->setAccessibleName(QStringLiteral("Cerrar"));
    nav->push(card, RouteKind::Dialog);
    // Comes after the push, so it is not undone by the focus the navigator gives to a page it
    // shows.
    close->setFocus();
}

void openOfflineLibrary(QWidget* host) {
    AppNavigator* nav = AppNavigator::of(host);
    if (!nav) return;
    ServiceRegistry& services = ServiceRegistry::of(host);
    // The services come from the host's registry and any of them may be missing: the screen leaves
    // the switch without effect, uses the default accent, or lets the import page create its own
    // service.
    nav->push(new SongsSettingsScreen(services.get<SettingsNotifier>(), services.get<AppColorNotifier>(),
                                      services.get<VexaService>()));
}

// Opens the same dialog as the row in the songs settings, without going through that page. The
// check starts by itself as soon as the dialog is built.
void openDownloadVerification(QWidget* host) {
    AppNavigator* nav = AppNavigator::of(host);
    if (!nav) return;
    nav->push(new VerificationDialog(offline_library::diskLoader(), ServiceRegistry::of(host).get<AppColorNotifier>()),
              RouteKind::Dialog);
}
