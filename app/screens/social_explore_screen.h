#pragma once
#include <QWidget>

class QLabel;

// The social place: followed people, explore and people, switched by a
// segmented control. The explore page fills the place under the control;
// the place itself paints nothing behind it.
class SocialExploreScreen : public QWidget {
    Q_OBJECT
public:
    explicit SocialExploreScreen(QString userId, QWidget* parent = nullptr);
    QString userId() const { return m_userId; }

private:
    QString m_userId;
};
