#pragma once
#include <QWidget>
#include <functional>

// The stand-in the session gate shows for a signed-in user when no
// signed-in shell was wired in (the gate's own tests).
class SignedInPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit SignedInPlaceholder(const QString& userId, QWidget* parent = nullptr);
    QString userId() const { return m_userId; }

private:
    QString m_userId;
};
