/*
 * Shows the user's song reports as expandable cards in a bottom sheet that can be dragged to
 * another height. showMyReports pushes the sheet and starts load, which waits for the service and
 * passes the outcome to _showAnswer; that one switches between failure, empty list and cards, and
 * builds a new model for each loaded answer. The model holds the reports and which of them are
 * expanded, and the delegate draws them from the model's roles. Measuring and painting a card are
 * separate passes over the same expandedLines, so their widths and gaps have to change together.
 */
#include "screens/settings/my_reports_sheet.h"
#include "utils/count_text.h"
#include "core/navigator.h"
#include "platform/detach.h"
#include "servicios/vexa_services.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/user_error_message.h"
#include "widgets/glass_backdrop.h"
#include "widgets/library_parts.h"
#include "widgets/text_style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace my_reports {

// Maps the server's status to the label and colour shown, by exact match: "Cerrado" becomes a
// green "Resuelto". Another spelling, an unknown status or an empty one gets the neutral grey
// "Estado".
Status statusOf(const QString& status) {
    if (status == QLatin1String("Pendiente")) return {QStringLiteral("Pendiente"), QColor(0xFF, 0x98, 0x00)};
    if (status == QLatin1String("En curso")) return {QStringLiteral("En revision"), QColor(0x21, 0x96, 0xF3)};
    if (status == QLatin1String("Cerrado")) return {QStringLiteral("Resuelto"), QColor(0x4C, 0xAF, 0x50)};
    if (status == QLatin1String("Rechazado")) return {QStringLiteral("Rechazado"), QColor(0xF4, 0x43, 0x36)};
    return {QStringLiteral("Estado"), QColor(0x60, 0x7D, 0x8B)};
}

// Tries the HTTP date form first, then ISO forms, and shows the result in `zone`. "Tue, 02 Jan
// 2024 18:05:00 GMT" in a zone six hours behind UTC becomes 2 de enero de 2024, 12:05, with the
// locale's mark for the half of the day.
QString formatServerDate(const std::optional<QString>& value, const QTimeZone& zone) {
    if (!value) return QString();
    // A fixed locale keeps month names in Spanish whatever the system's language is.
    const QLocale spanish(QStringLiteral("es_MX"));
    const QString raw = value->trimmed();
    // Day and month names arrive in English, so they are parsed with an English locale and not
    // with the Spanish one used for the output.
    QDateTime t = QLocale(QLocale::English, QLocale::UnitedStates)
                      .toDateTime(raw, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (t.isValid()) {
        // The quoted 'GMT' in the pattern is only matched as text, so the parsed value counts as
        // local time. The same date and clock time are declared UTC here; without this the result
        // would be off by the machine's own offset.
        t = QDateTime(t.date(), t.time(), QTimeZone::utc());
    } else {
        // Servers also write ISO 8601 ("2024-01-02T18:05:00Z"); a time
        // without an offset is the server's, in UTC. A bare day stays a day.
        if (const QDate day = QDate::fromString(raw, Qt::ISODate); day.isValid() && raw.size() == 10)
            return spanish.toString(day, QStringLiteral("d 'de' MMMM 'de' yyyy"));
        t = QDateTime::fromString(raw, Qt::ISODateWithMs);
        // Unrecognised text is shown just as it came, so a new server format still displays
        // something.
        if (!t.isValid()) return *value;
        // A text with "Z" or an offset is not LocalTime and is left alone: "18:05:00-06:00" stays
        // 00:05 UTC of the next day, while a plain "18:05:00" is taken as 18:05 UTC.
        if (t.timeSpec() == Qt::LocalTime) t = QDateTime(t.date(), t.time(), QTimeZone::utc());
    }
    return spanish.toString(t.toTimeZone(zone), QStringLiteral("d 'de' MMMM 'de' yyyy, hh:mm Ap"));
}

}  // namespace my_reports

namespace {
QString text(const Json& report, const char* key) {
    const auto it = report.find(key);
    return it == report.end() ? QString() : json::text(*it);
}
// Unlike text, tells a missing or null value from a present one, which lets expandedLines leave
// out the date line.
std::optional<QString> optionalText(const Json& report, const char* key) {
    const auto it = report.find(key);
    if (it == report.end() || it->is_null()) return std::nullopt;
    return json::text(*it);
}

// The height of the folded card, and also the offset at which paint starts the expanded lines.
constexpr int kCollapsed = 74;
constexpr int kPad = 14;

// A report card: status-tinted flag square, title and reason; expanded,
// the state, details, the staff's answer and the date below.
class ReportDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Has to mirror the steps of paint. A plain line takes its wrapped height plus 8; the answer
    // takes 40 more, which is 32 for its box and 8 for the gap. The answer also wraps 24 narrower,
    // for the 12 of margin on both sides: at width 400 a plain line wraps at 372 and the answer at
    // 348.
    static int linesHeight(const Json& report, int width) {
        int h = 0;
        const QFontMetrics fm(AppFonts::font(13));
        for (const QString& line : MyReportsModel::expandedLines(report)) {
            const bool answer = line.startsWith(QLatin1String("\x01"));
            const QString shown = answer ? line.mid(1) : line;
            const int w = width - 2 * kPad - (answer ? 24 : 0);
            // The floor of 40 keeps the wrapping width positive in a very narrow list. The 10000
            // is merely room for the text to grow downwards.
            h += fm.boundingRect(QRect(0, 0, std::max(40, w), 10000), Qt::TextWordWrap, shown).height() + (answer ? 40 : 8);
        }
        return h;
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The report travels through the role as JSON bytes. If they do not parse, an empty object
        // stands in, and the card is drawn with its fallback texts.
        const Json report = json::parse(index.data(MyReportsModel::ReportRole).toByteArray()).value_or(Json::object());
        // The extra 10 is the gap between cards, which paint takes off the bottom of the rectangle
        // again. An expanded card whose lines need 24 is 74 + 10 + 24 + 8 = 116 high.
        int h = kCollapsed + 10;
        if (index.data(MyReportsModel::ExpandedRole).toBool()) h += linesHeight(report, option.rect.width()) + 8;
        return {option.rect.width(), h};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const Json report = json::parse(index.data(MyReportsModel::ReportRole).toByteArray()).value_or(Json::object());
        const bool expanded = index.data(MyReportsModel::ExpandedRole).toBool();
        const my_reports::Status status = my_reports::statusOf(text(report, "status"));
        const QColor accent = UiLook::accent(option.widget);
        // The painter is shared with the other cards, so its pen, font and hints are put back at
        // the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(option.rect).adjusted(0, 0, 0, -10);
        p->setPen(QPen((option.state & QStyle::State_HasFocus) ? withAlpha(Qt::white, 0.6) : withAlpha(accent, 0.22), 1));
        p->setBrush(withAlpha(accent, 0.08));
        p->drawRoundedRect(card, 18, 18);
        // The square covers 16 to 58 of the folded 74, which leaves 16 above and below.
        const QRectF square(card.left() + kPad, card.top() + 16, 42, 42);
        p->setPen(Qt::NoPen);
        p->setBrush(withAlpha(status.color, 0.18));
        p->drawRoundedRect(square, 12, 12);
        p->drawPixmap(square.adjusted(10, 10, -10, -10).toRect(), AppIcons::pixmap(QStringLiteral("flag"), status.color, 22));
        const QString title = text(report, "song_title").isEmpty() ? QStringLiteral("Cancion desconocida") : text(report, "song_title");
        const qreal tx = square.right() + 12;
        // Keeps 36 free on the right for the chevron. Longer titles and reasons are cut with an
        // ellipsis to this width, so the folded card has a constant height.
        const qreal tw = card.right() - tx - 36;
        p->setPen(Qt::white);
        p->setFont(AppFonts::font(15, 800));
        p->drawText(QRectF(tx, card.top() + 16, tw, 22), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(p->font()).elidedText(title, Qt::ElideRight, int(tw)));
        p->setPen(withAlpha(Qt::white, 0.62));
        p->setFont(AppFonts::font(12));
        const QString reason = QStringLiteral("Motivo: ") + text(report, "reason");
        p->drawText(QRectF(tx, card.top() + 38, tw, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(p->font()).elidedText(reason, Qt::ElideRight, int(tw)));
        p->drawPixmap(QPointF(card.right() - 30, card.top() + 26),
                      AppIcons::pixmap(expanded ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"),
                                       withAlpha(Qt::white, 0.7), 20));
        if (expanded) {
            qreal y = card.top() + kCollapsed;
            p->setFont(AppFonts::font(13));
            const QFontMetrics fm(p->font());
            for (const QString& line : MyReportsModel::expandedLines(report)) {
                const bool answer = line.startsWith(QLatin1String("\x01"));
                const QString shown = answer ? line.mid(1) : line;
                // The state line is drawn in two pieces so that the label alone gets the status
                // colour. The other lines begin with their own prefix or with the mark, so only
                // the first line matches.
                if (line.startsWith(QLatin1String("Estado: "))) {
                    p->setPen(withAlpha(Qt::white, 0.8));
                    const QString head = QStringLiteral("Estado: ");
                    p->drawText(QPointF(card.left() + kPad, y + fm.ascent()), head);
                    p->setPen(status.color);
                    QFont bold = AppFonts::font(13, 800);
                    p->setFont(bold);
                    p->drawText(QPointF(card.left() + kPad + fm.horizontalAdvance(head), y + fm.ascent()), status.label);
                    p->setFont(AppFonts::font(13));
                    // Advances as linesHeight does for a line that does not wrap.
                    y += fm.height() + 8;
                    continue;
                }
                const qreal w = card.width() - 2 * kPad - (answer ? 24 : 0);
                // Measured with the same font, floor and flags as in linesHeight; a difference
                // here would let text run past the card's end.
                const QRect bounds = fm.boundingRect(QRect(0, 0, int(std::max<qreal>(40, w)), 10000), Qt::TextWordWrap, shown);
                if (answer) {
                    // The 32 beyond the text is 24 above it, where the heading sits, and 8 below
                    // it.
                    const QRectF box(card.left() + kPad, y, card.width() - 2 * kPad, bounds.height() + 32);
                    p->setPen(Qt::NoPen);
                    p->setBrush(QColor(255, 255, 255, 14));
                    p->drawRoundedRect(box, 12, 12);
                    p->setPen(accent);
                    p->setFont(AppFonts::font(12, 800));
                    p->drawText(QRectF(box.left() + 12, box.top() + 6, box.width() - 24, 16), Qt::AlignLeft,
                                QStringLiteral("Respuesta del equipo"));
                    p->setFont(AppFonts::font(13));
                    p->setPen(Qt::white);
                    p->drawText(QRectF(box.left() + 12, box.top() + 24, w, bounds.height()), Qt::TextWordWrap, shown);
                    y += box.height() + 8;
                } else {
                    p->setPen(withAlpha(Qt::white, 0.8));
                    p->drawText(QRectF(card.left() + kPad, y, w, bounds.height()), Qt::TextWordWrap, shown);
                    y += bounds.height() + 8;
                }
            }
        }
        p->restore();
    }
};
}  // namespace

// ---- model -------------------------------------------------------------------

MyReportsModel::MyReportsModel(Json reports, QObject* parent) : QAbstractListModel(parent), m_reports(std::move(reports)) {
    // Anything but an array becomes an empty list, so rowCount counts reports and not the members
    // of some object.
    if (!m_reports.is_array()) m_reports = Json::array();
    // One flag per report at the same index. The reports do not change after this; a new answer
    // gets a new model, with its cards folded.
    for (size_t i = 0; i < m_reports.size(); ++i) m_expanded << false;
}

// A flat list: rows have no children, so a valid parent has none.
int MyReportsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_reports.size()); }

QVariant MyReportsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Json& r = report(index.row());
    switch (role) {
    // Serialised so that the report fits into a QVariant; the delegate parses it again.
    case ReportRole: return QByteArray::fromStdString(r.dump());
    case ExpandedRole: return m_expanded[index.row()];
    case Qt::AccessibleTextRole:
    // The delegate paints its own texts, so this sentence serves for reading a card aloud, with
    // the same fallback title as the painted one.
    case Qt::DisplayRole: {
        const QString title = text(r, "song_title").isEmpty() ? QStringLiteral("Cancion desconocida") : text(r, "song_title");
        return title + QStringLiteral(", Motivo: ") + text(r, "reason");
    }
    default: return {};
    }
}

// Rows out of range are ignored. dataChanged alone would repaint the card at its old height, so a
// layout change follows, which makes the view ask for sizes again.
void MyReportsModel::toggle(int row) {
    if (row < 0 || row >= rowCount()) return;
    m_expanded[row] = !m_expanded[row];
    const QModelIndex i = index(row);
    Q_EMIT dataChanged(i, i);
    // The card's height changes with it.
    Q_EMIT layoutChanged();
}

bool MyReportsModel::isExpanded(int row) const { return row >= 0 && row < m_expanded.size() && m_expanded[row]; }

// The one source of the expanded content, for measuring and for painting. The state always comes
// first and empty fields are left out: a "Cerrado" report with no details or date and the answer
// "Listo" gives "Estado: Resuelto" and the marked "Listo".
QStringList MyReportsModel::expandedLines(const Json& report) {
    QStringList lines;
    lines << QStringLiteral("Estado: ") + my_reports::statusOf(text(report, "status")).label;
    if (const QString details = text(report, "details"); !details.isEmpty()) lines << QStringLiteral("Detalles: ") + details;
    // The staff's answer is drawn in a box of its own (marked with \x01).
    if (const QString answer = text(report, "admin_response"); !answer.isEmpty()) lines << QStringLiteral("\x01") + answer;
    if (const std::optional<QString> at = optionalText(report, "reported_at"))
        lines << QStringLiteral("Reportado: ") + my_reports::formatServerDate(at);
    return lines;
}

// ---- sheet -------------------------------------------------------------------

MyReportsSheet::MyReportsSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("myReportsSheet"));
    setAccessibleName(QStringLiteral("Mis Reportes"));
    // The sheet is no stop of Tab (its cards list and buttons are); a
    // click on it still gives it the keys.
    setFocusPolicy(Qt::ClickFocus);
    // The sheet's own widget keeps its full height; this inner box is what moves when the sheet is
    // dragged.
    m_box = new QWidget(this);
    auto* l = new QVBoxLayout(m_box);
    // The top margin of 26 keeps the header clear of the drag strip, which mousePressEvent takes
    // to be 26 high.
    l->setContentsMargins(20, 26, 20, 16);
    l->setSpacing(12);
    auto* header = new QHBoxLayout;
    m_title = new QLabel(QStringLiteral("Mis Reportes"), m_box);
    m_title->setFont(AppFonts::font(20, 900));
    m_title->setStyleSheet(QStringLiteral("color:white;"));
    m_count = new QLabel(m_box);
    m_count->setObjectName(QStringLiteral("reportsCount"));
    m_count->setFont(AppFonts::font(12, 800));
    // A way out that Tab reaches and a reader names, in every state (an
    // empty list has no other control).
    m_close = library_parts::iconButton(QStringLiteral("close"), QStringLiteral("Cerrar"), Qt::white, 22, m_box);
    m_close->setObjectName(QStringLiteral("reportsClose"));
    m_close->setAccessibleName(QStringLiteral("Cerrar"));
    connect(m_close, &QPushButton::clicked, this, [this] {
        // Pops only while this sheet is the top route; otherwise the call would close whatever
        // lies above it.
        if (AppNavigator* nav = AppNavigator::of(this); nav && nav->routeOf(this) == nav->top()) nav->pop();
    });
    header->addWidget(m_title, 1);
    header->addWidget(m_count);
    header->addWidget(m_close);
    l->addLayout(header);
    m_icon = new QLabel(m_box);
    m_icon->setAlignment(Qt::AlignCenter);
    m_message = new QLabel(m_box);
    m_message->setObjectName(QStringLiteral("reportsMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setFont(AppFonts::font(15, 700));
    m_message->setStyleSheet(QStringLiteral("color:white;"));
    m_detail = new QLabel(m_box);
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setWordWrap(true);
    // Plain text, so an error message with angle brackets is shown literally and not read as
    // markup.
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setFont(AppFonts::font(12));
    m_detail->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.62);"));
    m_list = new QListView(m_box);
    m_list->setObjectName(QStringLiteral("reportsList"));
    m_list->setAccessibleName(QStringLiteral("Reportes"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Cards differ in height once expanded; uniform sizes would give them all the height of one.
    m_list->setUniformItemSizes(false);
    m_list->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    m_list->viewport()->setAutoFillBackground(false);
    // A view does not own its delegate, so the list is given as its parent to delete it.
    m_list->setItemDelegate(new ReportDelegate(m_list));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& i) {
        // Reads m_model at the time of the click, because _showAnswer replaces the model on each
        // successful load.
        if (m_model) m_model->toggle(i.row());
    });
    // The focused list receives keys before the sheet does, so Enter has to be caught on its way
    // there.
    m_list->installEventFilter(this);
    m_retry = new QPushButton(QStringLiteral("Reintentar"), m_box);
    m_retry->setObjectName(QStringLiteral("reportsRetry"));
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setStyleSheet(QStringLiteral("QPushButton{color:white;background:rgba(255,255,255,0.14);border:2px solid transparent;"
                                          "border-radius:14px;padding:8px 18px;font-weight:700;}"
                                          "QPushButton:focus{border-color:white;}"));
    m_retry->hide();
    connect(m_retry, &QPushButton::clicked, this, [this] { load(); });
    // With the list hidden, the two equal stretches centre the message. With it shown, its factor
    // of 100 against 1 and 1 gives it nearly the whole height.
    l->addStretch(1);
    l->addWidget(m_icon);
    l->addWidget(m_message);
    l->addWidget(m_detail);
    l->addWidget(m_retry, 0, Qt::AlignHCenter);
    l->addWidget(m_list, 100);
    l->addStretch(1);
    // A null answer runs the failure branch, so the loading state and its hidden widgets have to
    // be set after this call. The spinner does not exist yet, which _showAnswer allows for.
    _showAnswer(Json(), QString());
    m_state = State::Loading;
    m_title->hide();
    m_count->hide();
    m_list->hide();
    m_detail->hide();
    m_retry->hide();
    auto* spinner = new QProgressBar(m_box);
    spinner->setObjectName(QStringLiteral("reportsSpinner"));
    // An empty range makes the bar a moving busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedHeight(4);
    m_icon->hide();
    // Index 2 lies after the header and the first stretch, which puts the spinner right above the
    // icon and the message.
    l->insertWidget(2, spinner);
    m_message->setText(QStringLiteral("Cargando tus reportes..."));
}

// Also serves the retry button, so it first clears what an earlier outcome left on screen.
void MyReportsSheet::load() {
    m_state = State::Loading;
    m_retry->hide();
    m_detail->hide();
    m_icon->hide();
    m_list->hide();
    if (auto* spinner = findChild<QProgressBar*>(QStringLiteral("reportsSpinner"))) spinner->show();
    m_message->setText(QStringLiteral("Cargando tus reportes..."));
    m_message->show();
    // Numbers the request. If load 1 is still waiting when a retry makes m_loads 2, the late
    // answer finds 1 != 2 and is dropped.
    const int load = ++m_loads;
    // The lambda captures nothing on purpose: it is a temporary, and its captures would be gone
    // after the first wait, while parameters live in the coroutine's own frame. The QPointer turns
    // null if the sheet is destroyed meanwhile.
    detach([](QPointer<MyReportsSheet> sheet, int load) -> QCoro::Task<void> {
        auto service = VexaService::create();
        const Result<Json> answer = co_await service->loadMyReports();
        // A retry that started later owns the sheet.
        if (!sheet || sheet->m_loads != load) co_return;
        // A successful answer that is not an array still ends in the failed state, since
        // _showAnswer checks the type itself.
        if (answer.ok())
            sheet->_showAnswer(answer.value());
        else
            sheet->_showAnswer(Json(), answer.error());
    }(QPointer<MyReportsSheet>(this), load));
}

// The one place where an outcome becomes visible. Each branch sets the visibility of the widgets
// it depends on, because the previous state may have been any other.
void MyReportsSheet::_showAnswer(const Json& answer, const QString& error) {
    if (auto* spinner = findChild<QProgressBar*>(QStringLiteral("reportsSpinner"))) spinner->hide();
    const QColor accent = UiLook::accent(this);
    m_retry->hide();
    if (!answer.is_array()) {
        m_state = State::Failed;
        m_title->hide();
        m_count->hide();
        m_list->hide();
        m_icon->setPixmap(AppIcons::pixmap(QStringLiteral("alert-circle"), QColor(0xF4, 0x43, 0x36), 48, devicePixelRatioF()));
        m_icon->show();
        m_message->setText(QStringLiteral("No pudimos cargar tus reportes"));
        m_message->show();
        m_detail->setText(userErrorMessage(error, QStringLiteral("Intenta de nuevo más tarde.")));
        m_detail->show();
        m_retry->show();
        return;
    }
    m_state = State::Loaded;
    m_title->show();
    // The leading :: picks the free function; without it the member countText would hide it.
    m_count->setText(::countText(answer.size(), QStringLiteral("reporte"), QStringLiteral("reportes")));
    m_count->setStyleSheet(QStringLiteral("color:white;background:rgba(%1,%2,%3,0.25);border-radius:11px;padding:4px 12px;")
                               .arg(accent.red())
                               .arg(accent.green())
                               .arg(accent.blue()));
    m_count->show();
    m_detail->hide();
    // The old model goes first, and the view lets go of a model that is destroyed. On the first
    // load the pointer is null and the delete does nothing.
    delete m_model;
    m_model = new MyReportsModel(answer, this);
    m_list->setModel(m_model);
    // No reports is a success with its own message, and without the retry button.
    if (answer.empty()) {
        m_list->hide();
        m_icon->setPixmap(AppIcons::pixmap(QStringLiteral("flag-outline"), withAlpha(Qt::white, 0.3), 72, devicePixelRatioF()));
        m_icon->show();
        m_message->setText(QStringLiteral("Aun no has reportado ninguna cancion"));
        m_message->show();
    } else {
        m_icon->hide();
        m_message->hide();
        m_list->show();
        // Arrow keys and Enter work at once, without a click or Tab first.
        m_list->setFocus();
    }
}

// isHidden reports an explicit hide only, so the text is also returned while the sheet itself is
// not on screen yet.
QString MyReportsSheet::countText() const { return m_count->isHidden() ? QString() : m_count->text(); }
QString MyReportsSheet::messageText() const { return m_message->isHidden() ? QString() : m_message->text(); }

// The clamp lets a drag pass any value; the box stops at the smallest or largest fraction.
void MyReportsSheet::setFraction(double fraction) {
    m_fraction = std::clamp(fraction, kMinFraction, kMaxFraction);
    layoutBox();
}

// Turns the fraction of the whole area into a top edge inside this widget: at kMaxFraction the top
// is 0, and at half of it a sheet 900 high starts its box at 450.
QRect MyReportsSheet::boxRect() const {
    // The sheet's widget spans the largest height; the box shows the part
    // of it the drag has opened.
    const int top = int(std::round(height() * (1.0 - m_fraction / kMaxFraction)));
    return QRect(0, top, width(), height() - top);
}

// The background is painted by the sheet and not by the box, so moving the box needs a repaint as
// well.
void MyReportsSheet::layoutBox() {
    m_box->setGeometry(boxRect());
    update();
}

void MyReportsSheet::resizeEvent(QResizeEvent*) { layoutBox(); }

void MyReportsSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    const QColor accent = UiLook::accent(this);
    QPainterPath shape;
    // The shape reaches 40 below the box, so its lower round corners fall outside the clip and the
    // sheet meets the bottom edge squarely.
    shape.addRoundedRect(box.adjusted(0, 0, 0, 40), 28, 28);
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, QColor(0x10, 0x16, 0x24).lighter(100));
    g.setColorAt(0, withAlpha(accent, 0.22));
    g.setColorAt(0.35, QColor(0x0C, 0x11, 0x1D));
    g.setColorAt(1, QColor(0x06, 0x09, 0x12));
    // An opaque base, needed because the gradient starts out translucent.
    p.fillRect(box, QColor(0x08, 0x0C, 0x16));
    p.setClipRect(rect());
    p.fillPath(shape, g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawRoundedRect(QRectF(box.center().x() - 25, box.top() + 10, 50, 5), 2.5, 2.5);
}

// A drag starts only in the top 26 of the box, where the handle is drawn. Both the pointer and the
// fraction at that moment are kept as the reference for the moves.
void MyReportsSheet::mousePressEvent(QMouseEvent* event) {
    const QRect handle(boxRect().left(), boxRect().top(), width(), 26);
    if (handle.contains(event->position().toPoint())) {
        m_dragY = int(event->globalPosition().y());
        m_dragFraction = m_fraction;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void MyReportsSheet::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragY || height() <= 0) return QWidget::mouseMoveEvent(event);
    // The widget is kMaxFraction of the area it was placed in, so the division gives that area's
    // height back. With an area of 1000, pulling up by 100 adds 0.1 and the box's edge follows the
    // pointer.
    const double area = height() / kMaxFraction;
    // Reckoned from the press and not from the last move, so rounding does not add up, and
    // returning to the start restores the old height.
    setFraction(m_dragFraction - (event->globalPosition().y() - *m_dragY) / area);
}

void MyReportsSheet::mouseReleaseEvent(QMouseEvent* event) {
    // An empty m_dragY means no drag, and mouseMoveEvent then leaves moves to the base class.
    m_dragY.reset();
    QWidget::mouseReleaseEvent(event);
}

bool MyReportsSheet::eventFilter(QObject* watched, QEvent* event) {
    // Enter on the focused card expands or folds it.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_model && m_list->currentIndex().isValid()) {
            m_model->toggle(m_list->currentIndex().row());
            // Consumes the key. If it travelled on to the list and from there to keyPressEvent,
            // the card could be toggled a second time and fold again.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Covers Enter while the sheet itself has the focus, as after a click on its background; the card
// toggled is still the list's current one.
void MyReportsSheet::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_model && m_list->currentIndex().isValid()) {
        m_model->toggle(m_list->currentIndex().row());
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Uses the navigator around `context` and falls back to the root one, also for a null context.
// Without any navigator nothing is created.
void showMyReports(QWidget* context) {
    AppNavigator* nav = context ? AppNavigator::of(context) : nullptr;
    if (!nav) nav = rootNavigatorKey();
    if (!nav) return;
    auto* sheet = new MyReportsSheet;
    RouteOptions options;
    options.name = QStringLiteral("my-reports");
    // Anchors the widget to the bottom at its largest height. mouseMoveEvent relies on this same
    // factor to work out the area, so the two have to match.
    options.placement = [](const QSize& area) {
        const int h = int(std::round(area.height() * MyReportsSheet::kMaxFraction));
        return QRect(0, area.height() - h, area.width(), h);
    };
    nav->push(sheet, RouteKind::BottomSheet, options);
    // Loading is a step of its own: the constructor only prepares the loading look and requests
    // nothing.
    sheet->load();
}
