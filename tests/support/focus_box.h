#pragma once
#include <QAbstractButton>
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
