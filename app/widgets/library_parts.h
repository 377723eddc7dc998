#pragma once
// Small building blocks of the library's dialogs and sheets: the rounded
// surface they sit on, a busy ring, plain-text labels and the app's buttons.
#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

// A rounded surface in the dialog or sheet colour of the theme. A sheet
// rounds only its top corners.
class SurfacePanel : public QWidget {
    Q_OBJECT
public:
    enum class Shape { Dialog, Sheet };
    explicit SurfacePanel(Shape shape, QWidget* parent = nullptr);
    void setRadius(int radius) { m_radius = radius; update(); }
    void setColor(const QColor& color) { m_color = color; update(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape m_shape;
    int m_radius;
    QColor m_color;
};

// A small turning arc for work in progress.
class BusyRing : public QWidget {
    Q_OBJECT
public:
    explicit BusyRing(int size = 28, QWidget* parent = nullptr);
    void setColor(const QColor& color) { m_color = color; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_size;
    int m_angle = 0;
    QColor m_color = QColor(0xFF, 0xFF, 0xFF, 0xD0);
    QTimer m_timer;
};

#include <QCheckBox>

// An on/off switch: a rounded track with a knob, then the label.
class SwitchBox : public QCheckBox {
    Q_OBJECT
public:
    explicit SwitchBox(const QString& text, const QColor& accent, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    QColor m_accent;
};

namespace library_parts {
// A label that shows its text as plain text, in the bundled font.
QLabel* label(const QString& text, int pixelSize, int weight, const QColor& color, QWidget* parent = nullptr);
// Buttons in the app's look: filled (accent background), outlined, or text.
enum class ButtonKind { Filled, Outlined, Text };
QPushButton* button(const QString& text, ButtonKind kind, const QColor& accent, QWidget* parent = nullptr);
// Gives a button of `kind` its look on `accent` again (after an accent change).
void styleButton(QPushButton* b, ButtonKind kind, const QColor& accent);
// A round icon button with a tooltip.
QPushButton* iconButton(const QString& icon, const QString& tooltip, const QColor& color, int size,
                        QWidget* parent = nullptr);
// The short grey handle at the top of a sheet.
QWidget* dragHandle(QWidget* parent = nullptr);
// A thin dark-themed text field style sheet (line and plain-text edits).
QString fieldStyle();
}  // namespace library_parts

class QPlainTextEdit;
namespace library_parts {
// A plain-text edit has no maximum of its own: text typed or pasted beyond
// `maxChars` characters is cut off there, the cursor kept at the edit.
void limitLength(QPlainTextEdit* edit, int maxChars);
}  // namespace library_parts

class QPainter;
namespace library_parts {
// Paints a cover into `rect` (cropped to fill it, rounded corners); without
// an image, the fallback: `background` (when valid) with `icon` centred at
// `iconSize`.
void drawCover(QPainter* painter, const QRectF& rect, const QImage& image, qreal radius, const QString& icon,
               int iconSize, const QColor& background);
// Paints a title line above a subtitle line, centred on `rect`, each elided.
void drawTitleLines(QPainter* painter, const QRect& rect, const QString& title, const QFont& titleFont,
                    const QString& subtitle, const QFont& subtitleFont, const QColor& subtitleColor);
}  // namespace library_parts
