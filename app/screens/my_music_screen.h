#pragma once
#include "screens/screen_placeholder.h"


// The favourites library; embedded in the desktop shell's centre panel, or a full page.
class MyMusicScreen : public ScreenPlaceholder {
    Q_OBJECT
public:
    MyMusicScreen(QString userId, bool embedded, QWidget* parent = nullptr);
    QString userId() const { return m_userId; }
    bool embedded() const { return m_embedded; }

private:
    QString m_userId;
    bool m_embedded;
};
