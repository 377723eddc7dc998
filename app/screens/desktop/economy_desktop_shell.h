#pragma once
#include <QWidget>

// The shell of the economy display mode (a plain stand-in until the economy
// shell itself lands).
class EconomyDesktopShell : public QWidget {
    Q_OBJECT
public:
    explicit EconomyDesktopShell(QWidget* parent = nullptr);
};
