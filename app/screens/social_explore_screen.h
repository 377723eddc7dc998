#pragma once
#include "screens/screen_placeholder.h"


// The social place: followed people, explore and people, switched by a segmented control.
class SocialExploreScreen : public ScreenPlaceholder {
    Q_OBJECT
public:
    explicit SocialExploreScreen(QString userId, QWidget* parent = nullptr);
    QString userId() const { return m_userId; }

private:
    QString m_userId;
};
