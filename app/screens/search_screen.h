#pragma once
#include "screens/screen_placeholder.h"


// The search page.
class SearchScreen : public ScreenPlaceholder {
    Q_OBJECT
public:
    explicit SearchScreen(QString userId, QWidget* parent = nullptr);
    QString userId() const { return m_userId; }
    // Not given by the shells.
    QString initialQuery;

private:
    QString m_userId;
};
