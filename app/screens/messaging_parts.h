#pragma once
// Small views shared by the community and conversation screens: the round
// avatar, the empty or failed state of a list, a bottom-sheet frame, and a
// button that starts a refresh or retry.
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

// A circle in the accent colour at 22 %, with the picture at `avatarUrl`
// (through the artwork cache) or the name's first letter, "♪" without one.
class ChatAvatar : public QWidget {
    Q_OBJECT
public:
    ChatAvatar(int radius, QWidget* parent = nullptr);
    void set(const QString& avatarUrl, const QString& name);
    QString initial() const { return m_initial; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_radius;
    QString m_url;
    QString m_initial;
    QImage m_image;
    int m_generation = 0;
};

// The centred icon, title and subtitle of an empty or failed list; the
// button shows only when given a text.
class ChatEmptyState : public QWidget {
    Q_OBJECT
public:
    explicit ChatEmptyState(QWidget* parent = nullptr);
    void set(const QString& icon, const QString& title, const QString& subtitle, const QString& action = {});
    QString title() const;
    QString subtitle() const;
    QPushButton* actionButton() const { return m_action; }

Q_SIGNALS:
    void actionClicked();

private:
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_subtitle;
    QPushButton* m_action;
};

// The frame of a chat bottom sheet: a drag handle on `background` and a
// column for the content.
class ChatSheet : public QWidget {
    Q_OBJECT
public:
    ChatSheet(const QColor& background, QWidget* parent = nullptr);
    QVBoxLayout* body() const { return m_body; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_background;
    QVBoxLayout* m_body;
};

// A label that shows outside text as typed.
QLabel* plainLabel(const QString& text, int pixelSize, bool bold = false, QWidget* parent = nullptr);
// A flat button with an icon and a tooltip (its accessible name).
QPushButton* chatIconButton(const QString& icon, const QString& toolTip, QWidget* parent = nullptr);
