#pragma once
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>
#include <functional>

class QLabel;

// The body of a dialog route: the theme's dialog surface with a title (and
// an optional icon before it), a content column and a row of actions. Each
// action closes the dialog's route with its value.
class AppDialogCard : public QWidget {
    Q_OBJECT
public:
    explicit AppDialogCard(const QString& title, const QString& icon = QString(), QWidget* parent = nullptr);
    QVBoxLayout* content() const { return m_content; }
    QLabel* titleLabel() const { return m_title; }
    // A text action, or a filled one in the accent colour.
    QPushButton* addAction(const QString& label, const QVariant& result, bool filled = false,
                           const QString& icon = QString());
    // The same, with the value read when the action is taken.
    QPushButton* addAction(const QString& label, std::function<QVariant()> result, bool filled = false,
                           const QString& icon = QString());
    // A label of plain text in the content column.
    QLabel* addText(const QString& text, int pixelSize = 14, int weight = 400);
    // Closes the dialog's route with `result`.
    void close(const QVariant& result);

    // A row of buttons of the content column that follows the actions' rule:
    // side by side when they fit, else one above the other.
    void keepRowWhole(QBoxLayout* row) { m_wholeRows << row; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The actions side by side when they fit `width`, else one above the
    // other (a narrow window never cuts their labels).
    void fitActions(int width) const;
    static void fitRow(QBoxLayout* row, int width);
    QLabel* m_title;
    QVBoxLayout* m_content;
    QHBoxLayout* m_actions;
    QList<QBoxLayout*> m_wholeRows;
};
