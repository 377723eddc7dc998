#include "screens/artist_detail_screen.h"
#include "theme/app_icons.h"

#include <QPushButton>

ArtistDetailScreen::ArtistDetailScreen(QString nombre, std::function<void()> onClose, double headerOffset,
                                       QWidget* parent)
    : ScreenPlaceholder(QStringLiteral("account"), nombre, QStringLiteral("Artista"), parent),
      m_nombre(std::move(nombre)),
      m_onClose(std::move(onClose)),
      m_headerOffset(headerOffset) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(0xFF070A12));
    setPalette(pal);
    auto* back = new QPushButton(this);
    back->setObjectName(QStringLiteral("artistClose"));
    back->setAccessibleName(QStringLiteral("Cerrar"));
    back->setIcon(AppIcons::icon(QStringLiteral("chevron-left"), Qt::white, 24));
    back->setIconSize(QSize(24, 24));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,20); border: none; border-radius: 18px; }"));
    back->setGeometry(16, int(headerOffset) + 8, 36, 36);
    connect(back, &QPushButton::clicked, this, [this] { closePage(); });
}

void ArtistDetailScreen::closePage() {
    if (m_onClose) m_onClose();
}
