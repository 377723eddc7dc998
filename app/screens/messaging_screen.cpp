#include "screens/messaging_screen.h"
#include "screens/page_back_button.h"

#include <QToolButton>

MessagingScreen::MessagingScreen(QString userId, QWidget* parent)
    : ScreenPlaceholder(QStringLiteral("chat"), QStringLiteral("Mensajes"),
                        QStringLiteral("Tus conversaciones y la actividad de tu comunidad."), parent),
      m_userId(std::move(userId)),
      m_back(makePageBackButton(this)) {
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("MessagingScreen{background:#0b0d12;}"));
}

void MessagingScreen::resizeEvent(QResizeEvent*) { m_back->move(14, 14); }
