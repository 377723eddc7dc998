#pragma once
#include "screens/screen_placeholder.h"


// The start page (home) of a signed-in user; it takes its desktop layout on a told width of at least 980.
class HomeScreen : public ScreenPlaceholder {
    Q_OBJECT
public:
    explicit HomeScreen(QString userId, QWidget* parent = nullptr);
    QString userId() const { return m_userId; }

private:
    QString m_userId;
};
