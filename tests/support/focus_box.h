#pragma once
#include <QAbstractButton>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

// The room a push button gives its label, as its style draws it with or
// without the focus: a focus mark must never take room from the label.
inline QRect buttonContents(QAbstractButton* b, bool focused) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    if (focused) opt.state |= QStyle::State_HasFocus;
    else opt.state &= ~QStyle::State_HasFocus;
    return b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
}

#include <QLineEdit>
#include <QStyleOptionFrame>
#include <QStyleOptionToolButton>
#include <QToolButton>

// The size a control's style asks for its contents with or without the
// focus (push buttons, tool buttons and text fields): equal when the focus
// mark takes no room, so neither the control nor its row moves or clips.
inline QSize focusBox(QWidget* w, bool focused) {
    const QStyle::State focus = QStyle::State_HasFocus;
    const QSize inner(40, 20);
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        opt.icon = b->icon();
        opt.iconSize = b->iconSize();
        opt.state = focused ? (opt.state | focus) : (opt.state & ~focus);
        return b->style()->sizeFromContents(QStyle::CT_PushButton, &opt, inner, b);
    }
    if (auto* t = qobject_cast<QToolButton*>(w)) {
        QStyleOptionToolButton opt;
        opt.initFrom(t);
        opt.text = t->text();
        opt.icon = t->icon();
        opt.iconSize = t->iconSize();
        opt.toolButtonStyle = t->toolButtonStyle();
        opt.subControls = QStyle::SC_ToolButton;
        opt.state = focused ? (opt.state | focus) : (opt.state & ~focus);
        return t->style()->sizeFromContents(QStyle::CT_ToolButton, &opt, inner, t);
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
        opt.state = focused ? (opt.state | focus) : (opt.state & ~focus);
        return e->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, inner, e);
    }
    return {};
}

#include <QStringList>

// The controls under `root` (only those on show when `shownOnly`) whose
// focus asks for another size, one line each: "Class \"name\" WxH -> WxH".
inline QStringList focusGrowth(const QWidget* root, bool shownOnly) {
    QStringList grows;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if ((shownOnly && !w->isVisible()) || !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w))) continue;
        const QSize rest = focusBox(w, false);
        const QSize focused = focusBox(w, true);
        if (rest.isValid() && rest != focused)
            grows << QStringLiteral("%1 \"%2\" %3x%4 -> %5x%6")
                         .arg(QString::fromLatin1(w->metaObject()->className()), w->accessibleName())
                         .arg(rest.width()).arg(rest.height()).arg(focused.width()).arg(focused.height());
    }
    return grows;
}
