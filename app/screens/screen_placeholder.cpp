/*
 * Paints an icon, a title and a wrapped note around the vertical middle of a widget, working out
 * their places from its current size at paint time.
 */
#include "screens/screen_placeholder.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/glass_backdrop.h"

#include <QPainter>

ScreenPlaceholder::ScreenPlaceholder(QString icon, QString title, QString note, QWidget* parent)
    : QWidget(parent), m_icon(std::move(icon)), m_title(std::move(title)), m_note(std::move(note)) {
    setObjectName(m_title);
}

void ScreenPlaceholder::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = UiLook::accent(this);
    const int cy = height() / 2;
    const int s = 56;
    // In a widget 400 px high cy is 200: the icon spans 120 to 176, the title starts at 186 and
    // the note at 220.
    p.drawPixmap(QRect((width() - s) / 2, cy - s - 24, s, s), AppIcons::pixmap(m_icon, accent, s, devicePixelRatioF()));
    p.setPen(Qt::white);
    p.setFont(AppFonts::font(22, 800));
    p.drawText(QRect(12, cy - 14, width() - 24, 30), Qt::AlignCenter, m_title);
    p.setPen(QColor(255, 255, 255, 140));
    p.setFont(AppFonts::font(13, 500));
    p.drawText(QRect(24, cy + 20, width() - 48, 44), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_note);
}
