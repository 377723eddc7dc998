/*
 * Builds a dialog from a title row, a content column and an action row, and sizes it by its width.
 * Action clicks go through close, which removes the dialog's route and hands over the result.
 * Button rows switch between horizontal and vertical as the width changes, and since that alters
 * the height, both heightForWidth and resizeEvent arrange the rows first.
 */
#include "widgets/app_dialog_card.h"
#include "core/navigator.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {
constexpr int kWidth = 440;
}

AppDialogCard::AppDialogCard(const QString& title, const QString& icon, QWidget* parent) : QWidget(parent) {
    // paintEvent fills just a rounded shape, so the corners outside it have to let what lies
    // behind show through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 22, 24, 16);
    col->setSpacing(14);
    auto* head = new QHBoxLayout();
    head->setSpacing(10);
    if (!icon.isEmpty()) {
        auto* iconLabel = new QLabel(this);
        iconLabel->setPixmap(AppIcons::pixmap(icon, Qt::white, 24, devicePixelRatioF()));
        iconLabel->setFixedSize(24, 24);
        head->addWidget(iconLabel);
    }
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(AppFonts::font(20, 700));
    m_title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    head->addWidget(m_title, 1);
    col->addLayout(head);
    m_content = new QVBoxLayout();
    m_content->setSpacing(10);
    col->addLayout(m_content);
    m_actions = new QHBoxLayout();
    m_actions->setSpacing(8);
    // The stretch comes first and pushes the buttons to the right. It is no widget, so fitRow
    // leaves it out of its sum.
    m_actions->addStretch(1);
    col->addLayout(m_actions);
}

QLabel* AppDialogCard::addText(const QString& text, int pixelSize, int weight) {
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(AppFonts::font(pixelSize, weight));
    label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,220); background: transparent;"));
    m_content->addWidget(label);
    return label;
}

QPushButton* AppDialogCard::addAction(const QString& label, const QVariant& result, bool filled, const QString& icon) {
    return addAction(label, std::function<QVariant()>([result] { return result; }), filled, icon);
}

QPushButton* AppDialogCard::addAction(const QString& label, std::function<QVariant()> result, bool filled,
                                      const QString& icon) {
    auto* button = new QPushButton(label, this);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(AppFonts::font(14, 600));
    const QColor accent = AppTheme::of(this).primary;
    if (filled) {
        button->setStyleSheet(QStringLiteral("QPushButton { color: %3; background: %1; border: none;"
                                             " padding: 9px 18px; border-radius: 18px; }"
                                             "QPushButton:hover { background: %2; }")
                                  .arg(accent.name(), accent.lighter(115).name(), AppColors::_getContrastingTextColor(accent).name()));
        if (!icon.isEmpty()) button->setIcon(AppIcons::icon(icon, AppColors::_getContrastingTextColor(accent), 18));
    } else {
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                             " padding: 9px 14px; border-radius: 18px; }"
                                             "QPushButton:hover { background: rgba(255,255,255,20); }")
                                  .arg(accent.lighter(130).name()));
        if (!icon.isEmpty()) button->setIcon(AppIcons::icon(icon, accent.lighter(130), 18));
    }
    // The value is computed at the click and before the route goes, so a callback can still read
    // the dialog's fields.
    connect(button, &QPushButton::clicked, this, [this, result = std::move(result)] { close(result()); });
    m_actions->addWidget(button);
    return button;
}

void AppDialogCard::close(const QVariant& result) {
    AppNavigator* nav = AppNavigator::of(this);
    // A card shown outside a navigator, or without a route of its own, has nothing to close, so
    // the call does nothing.
    if (!nav) return;
    if (Route* route = nav->routeOf(this)) nav->removeRoute(route, result);
}

QSize AppDialogCard::sizeHint() const { return QSize(kWidth, heightForWidth(kWidth)); }

// Const because heightForWidth calls it: the object's own members stay as they are, while the rows
// they point to may change direction. At the preferred 440 px the side margins of 24 leave 392 for
// the buttons.
void AppDialogCard::fitActions(int width) const {
    const QMargins margins = layout()->contentsMargins();
    const int room = width - margins.left() - margins.right();
    fitRow(m_actions, room);
    for (QBoxLayout* row : m_wholeRows) fitRow(row, room);
}

void AppDialogCard::fitRow(QBoxLayout* row, int width) {
    int needed = 0, buttons = 0;
    for (int i = 0; i < row->count(); ++i)
        // A button hidden on purpose takes no room; one not shown yet does.
        if (QWidget* w = row->itemAt(i)->widget();
            w && !(w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))) {
            needed += w->sizeHint().width();
            ++buttons;
        }
    // Spacing counts between buttons only: three buttons of 130 with a gap of 8 need 390 + 16 =
    // 406, which is over 392, so they stack; two need 268 and stay side by side.
    needed += std::max(0, buttons - 1) * row->spacing();
    const QBoxLayout::Direction direction = needed <= width ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (row->direction() != direction) row->setDirection(direction);
}

void AppDialogCard::resizeEvent(QResizeEvent* event) {
    fitActions(width());
    QWidget::resizeEvent(event);
}

int AppDialogCard::heightForWidth(int width) const {
    fitActions(width);
    const int h = layout()->heightForWidth(width);
    // A layout with nothing in it that depends on the width answers -1 here, so the plain size
    // hint is used instead.
    return h > 0 ? h : layout()->sizeHint().height();
}

void AppDialogCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SurfaceStyle style = AppTheme::of(this).dialog;
    QPainterPath path;
    // A 1 px pen is centred on the path, so the half pixel inset puts the line on whole pixels and
    // keeps it inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), style.radius, style.radius);
    p.fillPath(path, style.color);
    if (style.border.isValid()) {
        p.setPen(QPen(style.border, 1));
        p.drawPath(path);
    }
}
