#pragma once
#include "screens/screen_placeholder.h"

class QToolButton;

// The community screen with the user's messages and activity, pushed as a
// page; its back button closes it.
class MessagingScreen : public ScreenPlaceholder {
    Q_OBJECT
public:
    explicit MessagingScreen(QString userId, QWidget* parent = nullptr);
    QString userId() const { return m_userId; }
    QToolButton* backButton() const { return m_back; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_userId;
    QToolButton* m_back;
};
