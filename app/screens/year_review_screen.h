#pragma once
#include "platform/json.h"
#include "screens/screen_placeholder.h"

#include <QList>
#include <optional>

class QToolButton;

// The full-screen yearly review of a user's listening, pushed as a page; its
// back button closes it.
class YearReviewScreen : public ScreenPlaceholder {
    Q_OBJECT
public:
    YearReviewScreen(QString userId, Json summary, QList<int> availableYears, std::optional<Json> previousSummary,
                     QWidget* parent = nullptr);
    QString userId() const { return m_userId; }
    const Json& summary() const { return m_summary; }
    const QList<int>& availableYears() const { return m_years; }
    const std::optional<Json>& previousSummary() const { return m_previous; }
    QToolButton* backButton() const { return m_back; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_userId;
    Json m_summary;
    QList<int> m_years;
    std::optional<Json> m_previous;
    QToolButton* m_back;
};
