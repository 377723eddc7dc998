#pragma once
#include "services/remote_playback_records.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

// "Dónde reproducir": this computer, the device that controls it (if any)
// and the user's other devices, moving playback to one of them or back
// here. It follows the remote-playback service's notifiers while open and
// starts no timer of its own; every row closes the sheet before its call.
class OutputPickerSheet : public QWidget {
    Q_OBJECT
public:
    explicit OutputPickerSheet(QWidget* parent = nullptr);
    // Refreshes the device list, then shows the sheet over `context`'s
    // window (nothing when `context` is gone by then).
    static QCoro::Task<void> open(QPointer<QWidget> context);
    // "monitor" for computers (type holds "pc" or platform "windows", in any
    // case), "cellphone" otherwise.
    static QString deviceIcon(const RemoteDiscoveredDevice& device);

    QLabel* emptyText() const { return m_empty; }
    QList<QWidget*> deviceRows() const { return m_rows; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    QWidget* makeRow(const QString& icon, const QColor& iconColour, const QString& title, const QString& subtitle,
                     const QString& action, std::function<void()> onPressed, bool rowTap);
    void closeThen(std::function<QCoro::Task<void>()> call);
    QVBoxLayout* m_top;
    QVBoxLayout* m_list;
    QScrollArea* m_scroll;
    QLabel* m_empty;
    QList<QWidget*> m_rows;
    QList<QWidget*> m_fixed;
};
