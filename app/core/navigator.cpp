/*
 * Keeps pages, dialogs and sheets as a stack inside one widget and gives each an awaitable result.
 * A push wraps a dialog or sheet in a dimmed barrier, while a page is its own host; geometry,
 * visibility and stacking then follow from the route's place in m_routes. Popping, removal and a
 * press on the barrier end in takeOut, which shrinks the stack before it completes the route, so
 * code that wakes up sees the new state. Widgets are held weakly and freed through deleteLater,
 * and the result lives in shared state that can outlast its route.
 */
#include "core/navigator.h"
#include "platform/await_signal.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

namespace {
// Turns null by itself when the navigator is destroyed, so callers get null and not a stale
// pointer.
QPointer<AppNavigator> g_root;

// The dimmed barrier of a dialog or sheet; the content sits inside it.
class RouteBarrier : public QWidget {
public:
    RouteBarrier(RouteKind kind, QWidget* content, RouteOptions options)
        : m_kind(kind), m_content(content), m_options(std::move(options)) {
        content->setParent(this);
        // The barrier colour may be translucent: without a system background the route below shows
        // through.
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
        followContentName();
    }
    std::function<void()> onDismiss;

    // The route's own placement wins, then a dialog's anchor, then the centred or bottom rule.
    // Runs on resize and whenever the content asks for a new layout.
    void placeContent() {
        if (!m_content) return;
        const QSize area = size();
        if (m_options.placement) {
            m_content->setGeometry(m_options.placement(area));
            return;
        }
        QSize hint = m_content->sizeHint().expandedTo(m_content->minimumSizeHint());
        if (m_kind == RouteKind::Dialog && m_options.anchor) {
            const int w = std::min(hint.width(), area.width());
            const int h = std::min(hint.height(), area.height());
            // An anchor at x 900 with a menu 200 wide in an area of 1000 moves to 800. The inner
            // max keeps the upper bound of the clamp from falling below 0.
            const int x = std::clamp(m_options.anchor->x(), 0, std::max(0, area.width() - w));
            const int y = std::clamp(m_options.anchor->y(), 0, std::max(0, area.height() - h));
            m_content->setGeometry(x, y, w, h);
        } else if (m_kind == RouteKind::Dialog) {
            // Leaves at least 40 pixels at each side and 24 above and below: in 1000 x 600, a hint
            // of 500 x 700 without height-for-width gives 500 x 552 at (250, 24).
            const int w = std::min(hint.width(), std::max(0, area.width() - 80));
            const int hForW = m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : hint.height();
            const int h = std::min(hForW, std::max(0, area.height() - 48));
            m_content->setGeometry((area.width() - w) / 2, (area.height() - h) / 2, w, h);
        } else {
            // In 1000 x 800 a sheet is 640 wide at x 180 and at most 450 high, so its top is never
            // above y 350.
            const int w = std::min(area.width(), 640);
            const int hForW = m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : hint.height();
            const int h = std::min(hForW, area.height() * 9 / 16);
            m_content->setGeometry((area.width() - w) / 2, area.height() - h, w, h);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), m_options.barrierColor);
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        placeContent();
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::LayoutRequest) placeContent();
        // The barrier holds the focus when the route opens: a reader hears
        // the dialog or sheet it stands for, not a nameless box.
        if (e->type() == QEvent::FocusIn) followContentName();
        return QWidget::event(e);
    }
    void followContentName() {
        if (m_content && accessibleName() != m_content->accessibleName()) setAccessibleName(m_content->accessibleName());
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Presses on the barrier itself (outside the content) land here.
        e->accept();
        // This leads to takeOut, which hides the barrier and deletes it later, not at once, so
        // this handler can still return into a live object.
        if (m_options.barrierDismissible && onDismiss) onDismiss();
    }
    // Accepted so that scrolling over the barrier does not pass on to the parent.
    void wheelEvent(QWheelEvent* e) override { e->accept(); }
    // Tab and Shift+Tab from any control inside come here (a widget hands
    // them to its parent): the walk comes round inside the route, so the
    // page under it and the title bar stay out of reach while it is open.
    bool focusNextPrevChild(bool next) override {
        QWidget* start = QApplication::focusWidget();
        // When the focus lies outside this route, the walk starts at the barrier itself.
        if (!start || !isAncestorOf(start)) start = this;
        QWidget* w = start;
        // The focus chain is a ring through the whole window, so the walk passes over widgets
        // outside the route and ends when it is back at the start; the step limit bounds it in
        // case the start is never met again.
        for (int steps = 0; steps < 4096; ++steps) {
            w = next ? w->nextInFocusChain() : w->previousInFocusChain();
            if (!w || w == start) break;
            if (w != this && isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
                !w->focusProxy()) {
                w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
        // Still true when no other control was found: the key counts as handled and the focus
        // stays where it is.
        return true;
    }

private:
    RouteKind m_kind;
    QPointer<QWidget> m_content;
    RouteOptions m_options;
};
}  // namespace

AppNavigator* rootNavigatorKey() { return g_root.data(); }
void setRootNavigator(AppNavigator* navigator) { g_root = navigator; }

// ---- Route ----------------------------------------------------------------

Route::Route(RouteKind kind, QWidget* content, QWidget* host, RouteOptions options, QObject* parent)
    : QObject(parent), m_kind(kind), m_content(content), m_host(host), m_options(std::move(options)) {}

// Wakes whoever still waits when the route dies without a pop; after a normal pop this does
// nothing.
Route::~Route() { complete(QVariant()); }

void Route::complete(const QVariant& value) {
    if (m_state->done) return;
    // The state is filled before the signal goes out, so a listener that reads isCompleted or
    // result sees the final value.
    m_state->done = true;
    m_state->value = value;
    Q_EMIT completed(value);
}

QCoro::Task<QVariant> Route::completion() {
    // The coroutine keeps its own share of the state, because the route may be destroyed while
    // this waits. After the wait, read the value through this copy and not through the members.
    auto state = m_state;
    if (!state->done) co_await signalOrTimeout(this, &Route::completed, std::nullopt);
    co_return state->value;
}

// ---- AppNavigator -----------------------------------------------------------

AppNavigator::AppNavigator(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

AppNavigator::~AppNavigator() {
    // Complete every route while its widgets still exist.
    auto routes = m_routes;
    // Emptied before completing, so code woken by a completion finds no top route and its pop is
    // refused. The copy is walked from the top down.
    m_routes.clear();
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) (*it)->complete(QVariant());
}

QWidget* AppNavigator::makeHost(QWidget* content, RouteKind kind, const RouteOptions& options) {
    if (kind == RouteKind::Page) {
        content->setParent(this);
        return content;
    }
    auto* barrier = new RouteBarrier(kind, content, options);
    barrier->setParent(this);
    return barrier;
}

// The route joins m_routes before it is laid out, because layoutRoute compares it with the first
// entry to decide on the top inset.
Route* AppNavigator::push(QWidget* content, RouteKind kind, RouteOptions options) {
    QWidget* host = makeHost(content, kind, options);
    auto* route = new Route(kind, content, host, options, this);
    if (auto* barrier = dynamic_cast<RouteBarrier*>(host)) {
        // The barrier's callback holds the route weakly, since either object may go first.
        QPointer<Route> guard(route);
        barrier->onDismiss = [this, guard] {
            if (guard) removeRoute(guard, QVariant());
        };
    }
    m_routes.push_back(route);
    layoutRoute(route);
    host->show();
    host->raise();
    updateVisibility();
    if (kind != RouteKind::Page) host->setFocus();
    content->setFocus();
    Q_EMIT routesChanged();
    return route;
}

// Not a coroutine itself: the route is already on the stack when the task is returned.
QCoro::Task<QVariant> AppNavigator::pushForResult(QWidget* content, RouteKind kind, RouteOptions options) {
    Route* route = push(content, kind, std::move(options));
    return route->completion();
}

bool AppNavigator::pop(const QVariant& result) {
    if (m_routes.size() < 2) return false;
    takeOut(m_routes.back(), result);
    return true;
}

bool AppNavigator::maybePop() {
    if (m_routes.size() < 2) return false;
    // Tested before popOnBack, so a handler runs even on a route that refuses to pop. It is copied
    // because it may close its own route. The result is true even if the route stays, as the back
    // action was used.
    if (const std::function<void()> onBack = m_routes.back()->options().onBack) {
        onBack();
        return true;
    }
    if (!m_routes.back()->options().popOnBack) return false;
    return pop();
}

bool AppNavigator::removeRoute(Route* route, const QVariant& result) {
    auto it = std::find(m_routes.begin(), m_routes.end(), route);
    // The pointer is compared and not followed, so a route already taken out is simply refused, as
    // is the first one.
    if (it == m_routes.end() || it == m_routes.begin()) return false;
    takeOut(route, result);
    return true;
}

// The route must be in m_routes: the search result is erased without a check.
void AppNavigator::takeOut(Route* route, const QVariant& result) {
    m_routes.erase(std::find(m_routes.begin(), m_routes.end(), route));
    if (QWidget* host = route->host()) {
        host->hide();
        host->deleteLater();
    }
    updateVisibility();
    // Completing can run the waiting code at once, and that code may push another route. The stack
    // is already consistent here, and top() is read afterwards so that the focus goes to whatever
    // is on top by then.
    route->complete(result);
    route->deleteLater();
    if (auto* t = top()) {
        if (t->content()) t->content()->setFocus();
    }
    Q_EMIT routesChanged();
}

void AppNavigator::replaceFirst(QWidget* content, const QString& name) {
    if (m_routes.empty()) {
        RouteOptions options;
        options.name = name;
        push(content, RouteKind::Page, options);
        return;
    }
    Route* old = m_routes.front();
    RouteOptions options;
    options.name = name;
    QWidget* host = makeHost(content, RouteKind::Page, options);
    auto* route = new Route(RouteKind::Page, content, host, options, this);
    // Put in place before layoutRoute, which gives the full area without an inset to the front
    // route alone among pages that do not cover the inset.
    m_routes.front() = route;
    layoutRoute(route);
    host->show();
    host->lower();
    if (QWidget* oldHost = old->host()) {
        oldHost->hide();
        oldHost->deleteLater();
    }
    old->complete(QVariant());
    old->deleteLater();
    updateVisibility();
    Q_EMIT routesChanged();
}

void AppNavigator::resetTo(QWidget* content, const QString& name) {
    while (m_routes.size() > 1) takeOut(m_routes.back(), QVariant());
    replaceFirst(content, name);
}

// Walks up from the widget, so a control deep inside a dialog finds its route, as does the barrier
// itself. The walk ends at this navigator.
Route* AppNavigator::routeOf(const QWidget* widget) const {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        for (Route* r : m_routes) {
            if (r->content() == w || r->host() == w) return r;
        }
        if (w == this) break;
    }
    return nullptr;
}

AppNavigator* AppNavigator::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* n = qobject_cast<const AppNavigator*>(w)) return const_cast<AppNavigator*>(n);
        // A widget beside the navigator (an overlay, the frame itself) uses
        // the navigator of its frame.
        if (auto* n = w->findChild<AppNavigator*>(QString(), Qt::FindDirectChildrenOnly)) return n;
    }
    return nullptr;
}

void AppNavigator::setPageTopInset(int inset) {
    if (inset == m_pageTopInset) return;
    m_pageTopInset = inset;
    for (Route* r : m_routes) layoutRoute(r);
    updateVisibility();
}

// Dialogs and sheets do not count, since the first route still shows through their barrier.
bool AppNavigator::firstCovered() const {
    for (size_t i = 1; i < m_routes.size(); ++i)
        if (m_routes[i]->kind() == RouteKind::Page) return true;
    return false;
}

void AppNavigator::layoutRoute(Route* route) {
    QWidget* host = route->host();
    if (!host) return;
    const bool inset = route->kind() == RouteKind::Page && !m_routes.empty() && route != m_routes.front() &&
                       !route->options().coversTopInset;
    // An inset of 40 in an area 600 high puts the page at y 40 with height 560. The min keeps the
    // height from going negative in a window lower than the inset.
    host->setGeometry(inset ? rect().adjusted(0, std::min(m_pageTopInset, height()), 0, 0) : rect());
}

void AppNavigator::updateVisibility() {
    // Pages under the topmost page are hidden (they are fully covered);
    // whatever lies above that page (dialogs, sheets) stays visible.
    int lastPage = -1;
    // For page, page, dialog this finds 1: routes 1 and 2 show, and route 0 hides unless the inset
    // strip keeps it.
    for (int i = int(m_routes.size()) - 1; i >= 0; --i) {
        if (m_routes[size_t(i)]->kind() == RouteKind::Page) {
            lastPage = i;
            break;
        }
    }
    for (int i = 0; i < int(m_routes.size()); ++i) {
        // With a top inset the first route's top strip still shows above
        // the pages, unless the topmost page covers it.
        const bool keep = i == 0 && m_pageTopInset > 0 &&
                          !(lastPage > 0 && m_routes[size_t(lastPage)]->options().coversTopInset);
        if (QWidget* host = m_routes[size_t(i)]->host()) host->setVisible(i >= lastPage || keep);
    }
    // Raising in stack order makes the z-order match m_routes again, whatever was shown or
    // replaced before.
    for (Route* r : m_routes) {
        if (r->host()) r->host()->raise();
    }
}

void AppNavigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (Route* r : m_routes) layoutRoute(r);
}

void AppNavigator::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        maybePop();
        // Accepted even when the back action was refused, so Escape does not travel on to the
        // parent widgets.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
