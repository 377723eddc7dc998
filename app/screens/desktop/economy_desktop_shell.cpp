#include "screens/desktop/economy_desktop_shell.h"
#include "screens/screen_placeholder.h"

#include <QVBoxLayout>

EconomyDesktopShell::EconomyDesktopShell(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(0xFF0B0D12));
    setPalette(pal);
    auto* col = new QVBoxLayout(this);
    col->addWidget(new ScreenPlaceholder(QStringLiteral("leaf"), QStringLiteral("Modo económico"),
                                         QStringLiteral("Tus favoritos con el menor consumo."), this));
}
