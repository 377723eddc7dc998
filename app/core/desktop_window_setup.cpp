#include "core/desktop_window_setup.h"
#include "platform/logging.h"
#include "platform/preferences_store.h"
#include "widgets/custom_title_bar.h"

namespace {
QString key(const char* k) { return QString::fromLatin1(k); }
}  // namespace

DesktopWindowPersistence::DesktopWindowPersistence(DesktopWindowManager& manager, QObject* parent)
    : QObject(parent), m_manager(manager) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(kSaveDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &DesktopWindowPersistence::saveNow);
}

DesktopWindowPersistence::~DesktopWindowPersistence() {
    if (m_attached) m_manager.removeListener(this);
}

void DesktopWindowPersistence::attach() {
    m_manager.addListener(this);
    m_attached = true;
}

std::optional<QSize> DesktopWindowPersistence::restoreSize() {
    if (PreferencesStore::nothingSavedYet()) return std::nullopt;
    auto& prefs = PreferencesStore::instance();
    if (!prefs.isOpen()) return std::nullopt;
    if (prefs.getBool(key(kMaximizedKey)).value_or(false)) return std::nullopt;
    const auto w = prefs.getDouble(key(kWidthKey));
    const auto h = prefs.getDouble(key(kHeightKey));
    if (!w || !h) return std::nullopt;
    return QSize(int(std::clamp(*w, 720.0, 10000.0)), int(std::clamp(*h, 520.0, 10000.0)));
}

void DesktopWindowPersistence::scheduleSave() { m_timer.start(); }

void DesktopWindowPersistence::onWindowClose() {
    // The process may end before a delayed save would run: a close writes
    // what is pending (or the current bounds) at once.
    m_timer.stop();
    saveNow();
}

void DesktopWindowPersistence::saveNow() {
    m_timer.stop();
    auto& prefs = PreferencesStore::instance();
    if (prefs.getBool(key(kMiniActiveKey)).value_or(false)) return;
    if (m_manager.isMaximized()) {
        prefs.setBool(key(kMaximizedKey), true);
        Q_EMIT saved();
        return;
    }
    const QSize size = m_manager.size();
    if (!size.isValid()) return;
    prefs.setBool(key(kMaximizedKey), false);
    prefs.setDouble(key(kWidthKey), size.width());
    prefs.setDouble(key(kHeightKey), size.height());
    Q_EMIT saved();
}

QSize desktopWindowMinimumSize() { return QSize(std::max(220, CustomTitleBar::kMinimumWidth), 48); }

namespace {
// The steps of the ready callback after the window is shown: the mini
// player's 350 x 120 at the bottom right, or the restored size centred.
void applyWindowForm(DesktopWindowManager& manager, bool mini) {
    if (mini) {
        manager.setSize(QSize(350, 120), false);
        manager.align(WindowAlignment::BottomRight);
    } else {
        manager.setSize(DesktopWindowPersistence::restoreSize().value_or(QSize(1100, 750)), false);
        manager.align(WindowAlignment::Center);
    }
}

// The window given its form before its first show, and which form: the
// set-up finds it so and leaves it (the user may have moved or sized it
// meanwhile, with the first screen already in use).
const DesktopWindowManager* g_shapedBeforeShow = nullptr;
bool g_shapedMini = false;

void applySizeLimits(DesktopWindowManager& manager) {
    manager.setMinimumSize(desktopWindowMinimumSize());
    manager.setMaximumSize(QSize(10000, 10000));
}
}  // namespace

void shapeDesktopWindowBeforeShow(DesktopWindowManager& manager, const QString& appVersion) {
    bool mini = false;
    if (!PreferencesStore::nothingSavedYet()) {
        auto& prefs = PreferencesStore::instance();
        const auto storedVersion = prefs.getString(key(DesktopWindowPersistence::kMiniVersionKey));
        mini = storedVersion && *storedVersion == appVersion &&
               prefs.getBool(key(DesktopWindowPersistence::kMiniActiveKey)).value_or(false);
    }
    manager.setFrameless();
    applySizeLimits(manager);
    applyWindowForm(manager, mini);
    g_shapedBeforeShow = &manager;
    g_shapedMini = mini;
}

DesktopWindowSetup setUpDesktopWindow(DesktopWindowManager& manager, const DesktopWindowSetupOptions& options) {
    manager.ensureInitialized();
    auto& prefs = PreferencesStore::instance();
    DesktopWindowSetup setup;
    setup.persistence = std::make_shared<DesktopWindowPersistence>(manager);
    setup.persistence->attach();

    const QString version = options.appVersion;
    const auto storedVersion = prefs.getString(key(DesktopWindowPersistence::kMiniVersionKey));
    if (!storedVersion || *storedVersion != version) {
        prefs.setBool(key(DesktopWindowPersistence::kMiniActiveKey), false);
        prefs.setString(key(DesktopWindowPersistence::kMiniVersionKey), version);
    } else if (prefs.getBool(key(DesktopWindowPersistence::kMiniActiveKey)).value_or(false)) {
        // No song is current yet: the queue comes back after sign-in. The
        // restore that follows it reopens the small window, or clears the
        // flag and gives the window its normal bounds when no song came back.
        setup.startInMiniPlayer = true;
    }

    const bool mini = setup.startInMiniPlayer;
    const bool shaped = g_shapedBeforeShow == &manager && g_shapedMini == mini;
    WindowOptions windowOptions;
    windowOptions.center = !shaped;
    windowOptions.backgroundColor = QColor(0, 0, 0, 0);
    windowOptions.skipTaskbar = false;
    windowOptions.titleBarHidden = true;
    manager.waitUntilReadyToShow(windowOptions, [&manager, mini, shaped] {
        // The host shows the window at its first frame, so by now the user
        // may have moved, maximised or left it for another program: a window
        // on screen is not shown, raised or activated again, and a maximised
        // one keeps its state (a new size would take it out of it).
        const bool onScreen = manager.isShown();
        manager.setFrameless();
        manager.setAlwaysOnTop(false);
        manager.setResizable(true);
        applySizeLimits(manager);
        if (!onScreen) manager.show();
        if (!shaped && !manager.isMaximized()) applyWindowForm(manager, mini);
        if (!onScreen) manager.focus();
    });
    return setup;
}
