#pragma once
#include "platform/json.h"

#include <QAbstractListModel>
#include <QTimeZone>
#include <QWidget>
#include <optional>

class QLabel;
class QListView;
class QPushButton;

// The user's reports of songs, with their state and the staff's answer.
namespace my_reports {
struct Status {
    QString label;
    QColor color;
};
// The label and colour of a report's state ("Estado" in blue-grey for an
// unknown one).
Status statusOf(const QString& status);
// A date of the form of a web answer's Date header ("Tue, 02 Jan 2024
// 18:05:00 GMT", English names, UTC) as a Spanish date in `zone`:
// "2 de enero de 2024, 12:05 p.m."; any other text is returned unchanged,
// no value gives "".
QString formatServerDate(const std::optional<QString>& value, const QTimeZone& zone = QTimeZone::systemTimeZone());
}  // namespace my_reports

// The reports as a list of cards; a card expands on a click or Enter.
class MyReportsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { ReportRole = Qt::UserRole + 1, ExpandedRole };
    explicit MyReportsModel(Json reports, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void toggle(int row);
    bool isExpanded(int row) const;
    const Json& report(int row) const { return m_reports.at(size_t(row)); }
    // The lines an expanded card shows below its title, in order.
    static QStringList expandedLines(const Json& report);

private:
    Json m_reports;
    QList<bool> m_expanded;
};

// The tall sheet over the window: loading, then the error, the empty state
// or the list of cards. Its handle drags it between half and nearly all of
// the window's height.
class MyReportsSheet : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Failed, Loaded };
    static constexpr double kInitialFraction = 0.85;
    static constexpr double kMinFraction = 0.5;
    static constexpr double kMaxFraction = 0.95;
    explicit MyReportsSheet(QWidget* parent = nullptr);
    State state() const { return m_state; }
    QListView* list() const { return m_list; }
    MyReportsModel* model() const { return m_model; }
    QString countText() const;
    QString messageText() const;
    double fraction() const { return m_fraction; }
    void setFraction(double fraction);
    // The answer of the reports call (an array, or anything else: failed).
    void _showAnswer(const Json& answer, const QString& error = QString());
    // Asks the server for the list (at the first show, and from "Reintentar").
    void load();
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutBox();
    QRect boxRect() const;
    State m_state = State::Loading;
    double m_fraction = kInitialFraction;
    std::optional<int> m_dragY;
    double m_dragFraction = 0;
    QWidget* m_box;
    QLabel* m_title;
    QLabel* m_count;
    QLabel* m_message;
    QLabel* m_detail;
    QLabel* m_icon;
    QListView* m_list;
    QPushButton* m_retry;
    QPushButton* m_close;
    MyReportsModel* m_model = nullptr;
    int m_loads = 0;
};

// Opens the sheet over the window of `context` and starts the one load of
// the user's reports; returns at once.
void showMyReports(QWidget* context);
