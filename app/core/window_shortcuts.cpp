/*
 * Gives a window its keyboard behaviour through two routes: QShortcut objects owned by the host,
 * and an application-wide event filter for Enter on buttons. Space, Ctrl+F and the media keys
 * arrive as shortcuts, while controls that answer Space or Enter themselves claim the key
 * beforehand with claimActivationKeys. The search field is found by a dynamic property, so the
 * shortcut code needs no pointer to the page that holds it.
 */
#include "core/window_shortcuts.h"

#include "platform/detach.h"
#include "reproductores/playback_controller.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>

namespace {
const char* const kSearchField = "vexaSearchField";

QWidget* visibleSearchField(QWidget* window) {
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->property(kSearchField).toBool() && w->isVisible() && w->isEnabled()) return w;
    return nullptr;
}

bool isTextInput(QWidget* w) {
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
           qobject_cast<QAbstractSpinBox*>(w);
}

// Focuses the search field once the page that holds it is on screen; the
// page may be built a few event-loop turns after it was asked for.
void focusSearchWhenShown(QPointer<QWidget> window, int turnsLeft) {
    // Each turn searches again, because the field may not exist yet. Starting with turnsLeft at 20
    // gives at most 21 looks, the last at 0, after which it gives up silently. The window is the
    // timer's context, so destroying it cancels the pending look.
    if (!window) return;
    if (QWidget* field = visibleSearchField(window)) {
        field->setFocus(Qt::ShortcutFocusReason);
        if (auto* line = qobject_cast<QLineEdit*>(field)) line->selectAll();
        return;
    }
    if (turnsLeft > 0) QTimer::singleShot(0, window, [window, turnsLeft] { focusSearchWhenShown(window, turnsLeft - 1); });
}

// Enter on a focused button clicks it, as Space does: a key press the
// button itself leaves alone (push buttons that answer Enter keep theirs).
class EnterClicksButtons : public QObject {
public:
    explicit EnterClicksButtons(QWidget* host) : QObject(host), m_host(host) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the numeric keypad carries KeypadModifier, so that bit is masked out; with
        // Ctrl, Shift or Alt held the key passes through untouched.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        // The filter sees key presses for the whole application, so it acts only on the focused,
        // enabled button inside the host's own window.
        if (!button || !button->hasFocus() || !button->isEnabled() || !m_host || !m_host->window()->isAncestorOf(button))
            return false;
        // Default and auto-default push buttons already click on Enter in their own key handling.
        if (auto* push = qobject_cast<QPushButton*>(button); push && (push->autoDefault() || push->isDefault()))
            return false;
        button->click();
        return true;
    }

private:
    QPointer<QWidget> m_host;
};

QShortcut* shortcut(QWidget* host, const QKeySequence& keys, std::function<void()> run) {
    auto* s = new QShortcut(keys, host);
    s->setContext(Qt::WindowShortcut);
    // Without this, holding Space down would flip between play and pause at the keyboard's repeat
    // rate.
    s->setAutoRepeat(false);
    QObject::connect(s, &QShortcut::activated, host, std::move(run));
    return s;
}
}  // namespace

// Qt sends ShortcutOverride to the focused widget before it tries shortcuts. Accepting it makes
// the key arrive as an ordinary KeyPress instead, so the caller must still handle that press;
// claiming alone activates nothing.
bool claimActivationKeys(QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const int k = key->key();
    if ((k != Qt::Key_Space && k != Qt::Key_Return && k != Qt::Key_Enter) || (key->modifiers() & ~Qt::KeypadModifier))
        return false;
    event->accept();
    return true;
}

void markSearchField(QWidget* field) { field->setProperty(kSearchField, true); }

void installWindowShortcuts(QWidget* host, std::function<void()> openSearch) {
    QPointer<QWidget> guard(host);
    qApp->installEventFilter(new EnterClicksButtons(host));
    auto toggle = [] { detach(PlaybackController::instance().togglePlayPause()); };
    shortcut(host, QKeySequence(Qt::Key_Space), [guard, toggle] {
        QWidget* focus = QApplication::focusWidget();
        // With no focus widget, or with the focus in another window, Space falls through to the
        // playback toggle.
        if (focus && guard && guard->window()->isAncestorOf(focus)) {
            // Text fields keep Space as text (they ask for it first); a
            // focused button is activated by it, as everywhere else.
            if (isTextInput(focus)) return;
            if (auto* button = qobject_cast<QAbstractButton*>(focus)) {
                // A disabled button still uses up the key: Space on it neither clicks nor toggles
                // playback.
                if (button->isEnabled()) button->click();
                return;
            }
        }
        toggle();
    });
    shortcut(host, QKeySequence(Qt::CTRL | Qt::Key_F), [guard, openSearch] {
        if (!guard) return;
        QPointer<QWidget> window(guard->window());
        // openSearch runs only when no marked field is visible and enabled, so pressing Ctrl+F
        // again on the search page just refocuses the field and selects its text.
        if (!visibleSearchField(window) && openSearch) openSearch();
        focusSearchWhenShown(window, 20);
    });
    shortcut(host, QKeySequence(Qt::Key_MediaTogglePlayPause), toggle);
    shortcut(host, QKeySequence(Qt::Key_MediaPlay), [] {
        // Keyboards with a single play key send it for both directions.
        detach(PlaybackController::instance().togglePlayPause());
    });
    // The controller is driven by a toggle here, so the playing state is checked first; otherwise
    // Pause on a paused track would start it.
    shortcut(host, QKeySequence(Qt::Key_MediaPause), [] {
        if (PlaybackController::instance().isPlayingNotifier.value())
            detach(PlaybackController::instance().togglePlayPause());
    });
    shortcut(host, QKeySequence(Qt::Key_MediaStop), [] {
        if (PlaybackController::instance().isPlayingNotifier.value())
            detach(PlaybackController::instance().togglePlayPause());
    });
    shortcut(host, QKeySequence(Qt::Key_MediaNext), [] { detach(PlaybackController::instance().next()); });
    shortcut(host, QKeySequence(Qt::Key_MediaPrevious), [] { detach(PlaybackController::instance().previous()); });
}
