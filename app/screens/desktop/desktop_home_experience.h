#pragma once
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

// The desktop frame of the full desktop mode: the sidebar with the seven
// sections and the search box, the centre panel (its own start content for
// section 0 without a body, else the title, subtitle and body it is given)
// and the player panel. The desktop shell hands it everything with
// setConfig; a new body replaces the old one.
class DesktopHomeExperience : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QString userId;
        QColor accentColor;
        int sectionIndex = 0;
        std::function<void(int)> onOpenSection;
        std::function<void(QString)> onOpenArtist;
        std::optional<QString> title;
        std::optional<QString> subtitle;
        QWidget* embeddedBody = nullptr;  // taken over
    };
    explicit DesktopHomeExperience(Config config, QWidget* parent = nullptr);
    void setConfig(Config config);
    const Config& config() const { return m_config; }
    QWidget* embeddedBody() const { return m_body; }
    QAbstractButton* sectionButton(int index) const { return m_buttons.value(index); }
    QAbstractButton* searchBox() const { return m_search; }
    QString shownTitle() const;
    QString shownSubtitle() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    Config m_config;
    QList<QAbstractButton*> m_buttons;
    QAbstractButton* m_search;
    QWidget* m_center;
    QLabel* m_title;
    QLabel* m_subtitle;
    QPointer<QWidget> m_body;
    QWidget* m_start;
};
