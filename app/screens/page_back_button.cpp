#include "screens/page_back_button.h"
#include "core/navigator.h"
#include "theme/app_icons.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>

namespace {
// The mouse's back button over a page does what its back control does. One
// watcher per back control, on the application (the press lands on whatever
// child is under the pointer, and lists take every button); only the page on
// top of its navigator answers.
class MouseBackWatcher : public QObject {
public:
    explicit MouseBackWatcher(QToolButton* back) : QObject(back), m_back(back) { qApp->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
        if (static_cast<QMouseEvent*>(event)->button() != Qt::BackButton) return false;
        if (!m_back || !m_back->isVisible() || !m_back->isEnabled()) return false;
        AppNavigator* nav = AppNavigator::of(m_back);
        if (!nav) return false;
        Route* route = nav->routeOf(m_back);
        if (!route || route != nav->top() || nav->routeOf(static_cast<QWidget*>(watched)) != route) return false;
        m_back->click();
        return true;
    }

private:
    QPointer<QToolButton> m_back;
};
}  // namespace

QToolButton* makePageBackButton(QWidget* page) {
    auto* back = new QToolButton(page);
    back->setObjectName(QStringLiteral("pageBack"));
    back->setToolTip(QStringLiteral("Volver"));
    back->setAccessibleName(QStringLiteral("Volver"));
    back->setIcon(AppIcons::icon(QStringLiteral("chevron-left"), Qt::white, 26));
    back->setIconSize(QSize(26, 26));
    back->setFixedSize(40, 40);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QStringLiteral("QToolButton{background:rgba(255,255,255,0.08);border:none;border-radius:20px;}"
                                       "QToolButton:hover,QToolButton:focus{background:rgba(255,255,255,0.16);}"));
    back->move(14, 14);
    QObject::connect(back, &QToolButton::clicked, page, [page] {
        if (AppNavigator* nav = AppNavigator::of(page)) nav->maybePop();
    });
    new MouseBackWatcher(back);
    return back;
}
