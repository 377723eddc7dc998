#pragma once
#include "domain/app_preference_enums.h"

#include <QAbstractButton>
#include <QWidget>
#include <memory>

#include "core/desktop_window_manager.h"


// A button of the title bar: a text label (display modes) or an icon
// (window buttons), with the bar's gradient background and a separator line
// on its left edge.
class TitleBarButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { ModeLabel, Window, Close };
    TitleBarButton(Kind kind, const QString& labelOrIcon, const QString& tooltip, QWidget* parent = nullptr);
    void setActive(bool active);
    // The icon's name (window buttons) or the label (display modes).
    QString content() const { return m_content; }
    void setContent(const QString& content);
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
class CustomTitleBar : public QWidget, public WindowListener {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;
    static constexpr int kWindowButtonWidth = 44;
    static constexpr int kModeButtonWidth = 48;
    // The drag area's margins and note icon, and every button at full width.
    static constexpr int kMinimumWidth = 12 + 18 + 8 + 8 + 3 * kModeButtonWidth + 3 * kWindowButtonWidth;
    explicit CustomTitleBar(QWidget* parent = nullptr);
    ~CustomTitleBar() override;

    TitleBarButton* modeButton(AppDisplayMode mode) const;
    TitleBarButton* minimizeButton() const { return m_minimize; }
    TitleBarButton* maximizeButton() const { return m_maximize; }
    TitleBarButton* closeButton() const { return m_close; }
    QWidget* dragArea() const { return m_dragArea; }

    // Maximises, or restores a maximised window.
    void toggleMaximize();

    void onWindowMaximize() override { syncMaximizeButton(); }
    void onWindowUnmaximize() override { syncMaximizeButton(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The maximise button shows the restore icon while the window is
    // maximised.
    void syncMaximizeButton();
    void followWindow();
    std::weak_ptr<DesktopWindowManager> m_followed;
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
