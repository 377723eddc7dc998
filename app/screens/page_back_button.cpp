#include "screens/page_back_button.h"
#include "core/navigator.h"
#include "theme/app_icons.h"

#include <QToolButton>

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
    return back;
}
