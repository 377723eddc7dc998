#pragma once
#include <QList>
#include <QString>
#include <QWidget>

class DesktopGlassPanel;
class GlassBackdrop;
class QLabel;
class QScrollArea;

// The frame of a desktop page: a dark diagonal gradient, a header with an
// icon box, the title, the subtitle and the actions, an optional top panel
// and the body. Compact below a told width of 1160 (smaller header, no
// subtitle); the actions scroll sideways below 1040, and at any width
// where they would cut the title.
class DesktopPageScaffold : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QString title;
        QString subtitle;
        QString icon;  // bundled icon name
        QWidget* body = nullptr;
        QList<QWidget*> actions;
        DesktopGlassPanel* topPanel = nullptr;
    };
    static constexpr int kCompactBelow = 1160;
    static constexpr int kNarrowActionsBelow = 1040;

    explicit DesktopPageScaffold(Config config, QWidget* parent = nullptr);

    bool isCompact() const;
    bool hasNarrowActions() const;
    int headerHeight() const { return isCompact() ? 62 : 78; }
    bool subtitleShown() const;
    // The most the top panel may take: 190, or 150 on a told height below 760.
    int topPanelMaxHeight() const;
    QRect headerGeometry() const;
    QRect topPanelGeometry() const;
    QRect bodyGeometry() const;
    QScrollArea* actionsStrip() const { return m_actionsStrip; }
    QWidget* body() const { return m_config.body; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    Config m_config;
    QWidget* m_header;
    QLabel* m_title;
    QLabel* m_subtitle;
    QWidget* m_iconBox;
    QWidget* m_actions;
    QScrollArea* m_actionsStrip;
    QScrollArea* m_topScroll = nullptr;
};
