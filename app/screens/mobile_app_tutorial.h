#pragma once
#include <QColor>
#include <QList>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;

// A six-page introduction to the phone-style app (welcome, home, explore,
// search, mini player, song identification), each page a drawn card with a
// large icon, a title and a short text. Skip and done both run onFinished;
// pages change with the next button or a horizontal swipe. Stores nothing.
class MobileAppTutorial : public QWidget {
    Q_OBJECT
public:
    struct Page {
        QString title;
        QString body;
        QString icon;
        QString label;
        std::optional<QColor> accent;  // none: the app's primary colour
    };
    static const QList<Page>& pages();

    explicit MobileAppTutorial(std::function<void()> onFinished, QWidget* parent = nullptr);
    int currentPage() const { return m_page; }
    // The page position while swiping (page index plus the swiped fraction).
    double position() const { return m_position; }
    void goToPage(int index);
    QPushButton* skipButton() const { return m_skip; }
    QPushButton* nextButton() const { return m_next; }
    // The look of dot i at the current position: 0 a plain dot, 1 the pill.
    double dotBlend(int i) const;
    QColor cardAccent(int page) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateControls();
    void _page(QPainter& p, int index, double offsetX);
    // The card of a page: icon, label and bar in the accent colour.
    void _mockup(QPainter& p, const QRectF& card, const QString& icon, const QString& label, const QColor& accent);
    std::function<void()> m_onFinished;
    int m_page = 0;
    double m_position = 0;
    QPushButton* m_skip;
    QPushButton* m_next;
    QVariantAnimation m_anim;
    std::optional<double> m_dragStartX;
    double m_dragStartPos = 0;
};
