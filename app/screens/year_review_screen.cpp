#include "screens/year_review_screen.h"
#include "screens/page_back_button.h"

#include <QToolButton>

namespace {
QString reviewNote(const Json& summary) {
    const QString year = json::text(summary.contains("anio") ? summary["anio"] : Json());
    return year.isEmpty() ? QStringLiteral("Tu año en música.") : QStringLiteral("Tu ") + year + QStringLiteral(" en música.");
}
}  // namespace

YearReviewScreen::YearReviewScreen(QString userId, Json summary, QList<int> availableYears,
                                   std::optional<Json> previousSummary, QWidget* parent)
    : ScreenPlaceholder(QStringLiteral("creation"), QStringLiteral("Mi año en Vexa Rodiz"), reviewNote(summary), parent),
      m_userId(std::move(userId)),
      m_summary(std::move(summary)),
      m_years(std::move(availableYears)),
      m_previous(std::move(previousSummary)),
      m_back(makePageBackButton(this)) {
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("YearReviewScreen{background:#0b0d12;}"));
}

void YearReviewScreen::resizeEvent(QResizeEvent*) { m_back->move(14, 14); }
