#pragma once
#include <QCoro/QCoroTask>
#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppNavigator;

// What a route shows: a full page, a modal dialog (centred over a dimmed
// barrier) or a bottom sheet (anchored to the bottom over the barrier).
enum class RouteKind { Page, Dialog, BottomSheet };

struct RouteOptions {
    QString name;
    // Dialogs and sheets: a tap on the barrier outside the content pops the
    // route with no value.
    bool barrierDismissible = true;
    // The back action (Escape) may pop this route.
    bool popOnBack = true;
    // Set: the back action calls it instead of popping, and the route's
    // content closes itself when it is ready to (a dialog that has work to
    // undo first).
    std::function<void()> onBack;
    QColor barrierColor = QColor(0, 0, 0, 0x8A);
    // A dialog with an anchor (popup menus) is placed with its top-left
    // corner there, at its size hint, moved only as far as needed to stay
    // inside the navigator.
    std::optional<QPoint> anchor;
    // A page that is the whole window (the small player window mode): it
    // covers the top inset too, so the title bar above the pages is hidden
    // under it.
    bool coversTopInset = false;
    // Dialogs and sheets that size themselves from the room they are given:
    // the content's rectangle inside the navigator's area (unset: the
    // navigator's own rule from the content's size hint).
    std::function<QRect(const QSize& area)> placement;
};

// One entry of the navigator's stack. It completes exactly once, when it is
// popped or removed (with the value it was popped with, or no value), or at
// the latest when it is destroyed.
class Route : public QObject {
    Q_OBJECT
public:
    ~Route() override;
    RouteKind kind() const { return m_kind; }
    const RouteOptions& options() const { return m_options; }
    QWidget* content() const { return m_content; }
    // The widget placed in the navigator (the content for pages, the barrier
    // holding the content for dialogs and sheets).
    QWidget* host() const { return m_host; }
    bool isCompleted() const { return m_state->done; }
    QVariant result() const { return m_state->value; }
    // Awaits the value the route is popped with (invalid QVariant: none).
    QCoro::Task<QVariant> completion();

Q_SIGNALS:
    void completed(const QVariant& result);

private:
    friend class AppNavigator;
    Route(RouteKind kind, QWidget* content, QWidget* host, RouteOptions options, QObject* parent);
    void complete(const QVariant& value);
    struct State {
        bool done = false;
        QVariant value;
    };
    RouteKind m_kind;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_host;
    RouteOptions m_options;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// The application's own navigator: a stack of routes inside one widget.
// The first route is the app's main frame; pages, dialogs and sheets are
// pushed above it and popped with an optional value that the pusher can
// await. A change of display mode replaces only the first route's content;
// routes pushed above it stay.
class AppNavigator : public QWidget {
    Q_OBJECT
public:
    explicit AppNavigator(QWidget* parent = nullptr);
    ~AppNavigator() override;

    // Pushes `content` (the navigator takes ownership) and returns its route.
    Route* push(QWidget* content, RouteKind kind = RouteKind::Page, RouteOptions options = {});
    // Pushes and waits for the value the route is popped with.
    QCoro::Task<QVariant> pushForResult(QWidget* content, RouteKind kind = RouteKind::Page,
                                        RouteOptions options = {});
    // Pops the top route (never the first) with `result`. False when only the
    // first route is left.
    bool pop(const QVariant& result = {});
    // The back action: pops the top route unless it refuses (popOnBack false)
    // or it is the first route.
    bool maybePop();
    // Removes one route wherever it lies in the stack (not the first).
    bool removeRoute(Route* route, const QVariant& result = {});
    // Replaces the content of the first route (creating it when the stack is
    // empty); everything above it stays.
    void replaceFirst(QWidget* content, const QString& name = QStringLiteral("/"));
    // Removes every route and makes `content` the new first route.
    void resetTo(QWidget* content, const QString& name = QStringLiteral("/"));

    // Pages pushed above the first route start this far below the top, so a
    // strip at the top of the first route (the window's title bar) stays
    // visible and usable on every page. While such a page covers it, the
    // first route stays shown; `coveredChanged` tells it to hide the rest.
    void setPageTopInset(int inset);
    int pageTopInset() const { return m_pageTopInset; }
    // True while a page lies above the first route.
    bool firstCovered() const;

    int depth() const { return int(m_routes.size()); }
    Route* top() const { return m_routes.empty() ? nullptr : m_routes.back(); }
    Route* first() const { return m_routes.empty() ? nullptr : m_routes.front(); }
    Route* routeAt(int index) const { return m_routes.at(size_t(index)); }
    // The route whose content is or contains `widget`.
    Route* routeOf(const QWidget* widget) const;

    // The nearest navigator above `widget` (or beside it, in the same frame),
    // or null.
    static AppNavigator* of(const QWidget* widget);

Q_SIGNALS:
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* makeHost(QWidget* content, RouteKind kind, const RouteOptions& options);
    void layoutRoute(Route* route);
    void updateVisibility();
    void takeOut(Route* route, const QVariant& result);
    std::vector<Route*> m_routes;
    int m_pageTopInset = 0;
};

// The process-wide key of the application's navigator: overlays that sit
// above the navigator reach dialogs and messages through it, and give up
// quietly when it is null.
AppNavigator* rootNavigatorKey();
void setRootNavigator(AppNavigator* navigator);
