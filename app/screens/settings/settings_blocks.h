#pragma once
#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QStringList>
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class GlassBackdrop;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The pieces every settings page is made of, so the hub and its pages share
// one look. Each follows the window's accent colour, glass switch and
// reduced-effects setting by itself (UiLook).
namespace settings_ui {
// White or black, whichever reads on `color`: black when the colour's
// relative luminance L gives (L + 0.05)^2 > 0.15.
QColor contrastOn(const QColor& color);
// A wrapping plain-text label in the bundled font.
QLabel* textLabel(const QString& text, int px, int weight, const QColor& color, QWidget* parent = nullptr);
// Runs `fn` once, when `widget` is first shown: a page is made before it is
// pushed, so the window's services (its registry) are found only then.
void onFirstShow(QWidget* widget, std::function<void()> fn);
// UiLook::follow bound at the first show, and `fn` run then.
void followLook(QWidget* widget, std::function<void()> fn);
}  // namespace settings_ui

// A rounded panel: an accent-tinted diagonal gradient over dark tones, a
// thin accent border and a soft shadow. With the glass look on (and
// effects not reduced) it also blurs what lies behind it inside its outline.
class SettingsSurface : public QWidget {
    Q_OBJECT
public:
    static constexpr double kBlurSigma = 18;
    static constexpr int kRadius = 28;
    explicit SettingsSurface(QWidget* child, int spacing = 16, QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }
    bool blurring() const;
    const GlassBackdrop* backdrop() const { return m_backdrop; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyLook();
    QWidget* m_child;
    GlassBackdrop* m_backdrop;
};

// A heading in bold white over a dimmed line.
class SettingsSectionTitle : public QWidget {
    Q_OBJECT
public:
    SettingsSectionTitle(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }

private:
    QLabel* m_title;
    QLabel* m_subtitle;
};

// The painted on/off switch of the settings rows.
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {46, 26}; }
    // Shows what the setting holds. Any other change of the state (a click,
    // a key, a screen reader's Toggle) is a request to change the setting.
    void showValue(bool on);
    bool showingValue() const { return m_showing; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_showing = false;
};

// A row: a rounded icon box, the title over the subtitle, then an optional
// trailing control. With a tap action the whole row takes focus and reacts
// to clicks, Enter and Space; without one a tap does nothing.
class SettingsOptionTile : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString icon;
        QString title;
        QString subtitle;
        QWidget* trailing = nullptr;
        std::function<void()> onTap;
        std::optional<QColor> iconColor;
        std::optional<QColor> titleColor;
    };
    explicit SettingsOptionTile(Options options, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    void setIcon(const QString& icon, std::optional<QColor> color = std::nullopt);
    void setTrailing(QWidget* trailing);
    QString title() const;
    QString subtitle() const;
    QString icon() const { return m_icon; }
    QWidget* trailing() const { return m_trailing; }
    bool hasTapAction() const { return bool(m_onTap); }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshIcon();
    QString m_icon;
    std::optional<QColor> m_iconColor;
    QLabel* m_iconBox;
    QLabel* m_title;
    QLabel* m_subtitle;
    QWidget* m_trailing = nullptr;
    std::function<void()> m_onTap;
};

// A switch row: the tile with a SettingsSwitch that calls `onChange` with
// the new value (the value shown stays what setChecked last gave it, so it
// always mirrors the setting it stands for).
SettingsOptionTile* settingsSwitchRow(const QString& icon, const QString& title, const QString& subtitle,
                                      std::function<void(bool)> onChange, QWidget* parent = nullptr);
SettingsSwitch* switchOf(SettingsOptionTile* row);

// A 1-pixel accent line between the rows of a panel.
class SettingsDivider : public QWidget {
    Q_OBJECT
public:
    explicit SettingsDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A pill with an icon, an optional coloured dot and a label.
class SettingsChip : public QWidget {
    Q_OBJECT
public:
    SettingsChip(const QString& icon, const QString& label, std::optional<QColor> dot = std::nullopt,
                 QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const;
    void setDot(std::optional<QColor> dot);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    std::optional<QColor> m_dot;
    QLabel* m_label;
    QLabel* m_iconLabel;
};

// A settings page: the accent-tinted dark background, a title bar (with a
// back button when the page was pushed) and one scrolling column. Escape
// goes back through the navigator.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(const QString& title, bool withBack, QWidget* parent = nullptr);
    QVBoxLayout* column() const { return m_column; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QLabel* titleLabel() const { return m_title; }
    QAbstractButton* backButton() const { return m_back; }
    // A panel holding `rows` with dividers between them, added to the column.
    SettingsSurface* addPanel(const QList<QWidget*>& rows);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_title;
    QAbstractButton* m_back = nullptr;
    QScrollArea* m_scroll;
    QVBoxLayout* m_column;
};

// A small menu of choices under `anchor`, pushed as an anchored dialog of
// the anchor's navigator: one button per label, the current one marked.
// Answers the chosen index, or none when dismissed (Escape, a tap outside).
QCoro::Task<std::optional<int>> chooseFromSettingsMenu(QWidget* anchor, QStringList labels, int current,
                                                       QString accessibleName);
