#pragma once
#include <QString>
#include <QWidget>

// The common face of the screens that later work replaces: the place's icon,
// its title and a line of text, centred on a transparent page, so the shells
// around them can be built, tested and looked at now.
class ScreenPlaceholder : public QWidget {
    Q_OBJECT
public:
    ScreenPlaceholder(QString icon, QString title, QString note, QWidget* parent = nullptr);
    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    QString m_title;
    QString m_note;
};
