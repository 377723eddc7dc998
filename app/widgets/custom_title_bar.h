#pragma once
#include "domain/app_preference_enums.h"

#include <QAbstractButton>
#include <QWidget>

class DesktopWindowManager;

// A button of the title bar: a text label (display modes) or an icon
// (window buttons), with the bar's gradient background and a separator line
// on its left edge.
class TitleBarButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { ModeLabel, Window, Close };
    TitleBarButton(Kind kind, const QString& labelOrIcon, const QString& tooltip, QWidget* parent = nullptr);
    void setActive(bool active);
    bool isActive() const { return m_active; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Kind m_kind;
    QString m_content;
    bool m_active = false;
    bool m_hover = false;
};

// The app's own title bar over the frameless main window: drag area with the
// note icon and the title, the display-mode buttons "PC", "CEL" and "ECO",
// and minimise, maximise and close.
class CustomTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;
    static constexpr int kWindowButtonWidth = 44;
    static constexpr int kModeButtonWidth = 48;
    explicit CustomTitleBar(QWidget* parent = nullptr);

    TitleBarButton* modeButton(AppDisplayMode mode) const;
    TitleBarButton* minimizeButton() const { return m_minimize; }
    TitleBarButton* maximizeButton() const { return m_maximize; }
    TitleBarButton* closeButton() const { return m_close; }
    QWidget* dragArea() const { return m_dragArea; }

    // Maximises, or restores a maximised window.
    void toggleMaximize();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Sets (and stores) the display mode; the root rebuilds below the bar.
    void _setMode(AppDisplayMode mode);
    DesktopWindowManager* windowManager() const;
    void syncModeButtons();
    QWidget* m_dragArea;
    TitleBarButton* m_modes[3];
    TitleBarButton* m_minimize;
    TitleBarButton* m_maximize;
    TitleBarButton* m_close;
};
