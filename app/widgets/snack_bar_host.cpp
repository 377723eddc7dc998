/*
 * Shows short text messages one at a time over a layer stack, in the order they were asked for. A
 * message goes into a queue, and showNext makes it current and starts a single-shot timer;
 * hideCurrent ends it and moves on to the next. The current message also drives the size hint and
 * the background colour. A separate placement wrapper moves the bar away from widgets it must not
 * cover.
 */
#include "widgets/snack_bar_host.h"
#include "core/layer_stack.h"
#include "core/navigator.h"
#include "theme/app_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

SnackBarHost::SnackBarHost(QWidget* parent) : QWidget(parent) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SnackBarHost::hideCurrent);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    m_label = new QLabel(this);
    // Plain text keeps any markup inside a message from being rendered.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setFont(AppFonts::font(14, 500));
    m_label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    layout->addWidget(m_label);
    setAttribute(Qt::WA_TranslucentBackground);
    QWidget::hide();
}

QSize SnackBarHost::sizeHint() const {
    if (!m_current) return QSize(0, 0);
    const int w = width() > 0 ? width() : 400;
    // 32 and 28 are the layout's side and top-plus-bottom margins: a 400 px bar wraps its text at
    // 368 px.
    return QSize(w, m_label->heightForWidth(w - 32) + 28);
}

void SnackBarHost::show(const QString& text, int durationMs, const QColor& background) {
    m_queue.push_back({text, durationMs, background});
    if (!m_current) showNext();
}

void SnackBarHost::showNext() {
    if (m_queue.empty()) return;
    // Set before the relayout below, since sizeHint gives 0 by 0 while nothing is current.
    m_current = m_queue.front();
    m_queue.pop_front();
    m_label->setText(m_current->text);
    QWidget::show();
    raise();
    if (auto* stack = LayerStack::of(this)) stack->relayout();
    m_timer.start(m_current->durationMs);
    Q_EMIT shown(m_current->text);
}

void SnackBarHost::hideCurrent() {
    if (!m_current) return;
    // Copied first because the reset destroys the text that the signal still has to carry.
    const QString text = m_current->text;
    m_current.reset();
    m_timer.stop();
    QWidget::hide();
    Q_EMIT hidden(text);
    showNext();
}

void SnackBarHost::clear() {
    // Emptied before hiding; otherwise hideCurrent would bring up the next waiting message.
    m_queue.clear();
    hideCurrent();
}

void SnackBarHost::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const QColor own = QColor::fromRgba(0xF2303440);
    p.fillPath(path, m_current && m_current->background.isValid() ? m_current->background : own);
}

void SnackBarHost::keepClearOf(const QList<QWidget*>& widgets) {
    m_keepClear.clear();
    for (QWidget* w : widgets) {
        if (w) m_keepClear.append(w);
    }
    if (auto* stack = LayerStack::of(this)) stack->relayout();
}

std::function<QRect(const QSize&, QWidget*)> SnackBarHost::placement(std::function<QRect(const QSize&, QWidget*)> usual) {
    // The returned function may outlive this host; once the host is gone it just gives the usual
    // place.
    QPointer<SnackBarHost> self(this);
    return [self, usual = std::move(usual)](const QSize& area, QWidget* w) {
        const QRect place = usual(area, w);
        return self ? self->clearPlace(area, place) : place;
    };
}

QRect SnackBarHost::clearPlace(const QSize& area, const QRect& usual) const {
    LayerStack* stack = LayerStack::of(this);
    if (!stack || usual.isEmpty()) return usual;
    QList<QRect> avoid;
    for (const QPointer<QWidget>& w : m_keepClear) {
        // mapTo needs the stack to be an ancestor, so deleted, hidden or outside widgets are
        // skipped.
        if (!w || !w->isVisible() || !stack->isAncestorOf(w)) continue;
        avoid.append(QRect(w->mapTo(stack, QPoint(0, 0)), w->size()));
    }
    constexpr int kGap = 8;
    constexpr int kTopReserve = 40;  // the title bar stays uncovered
    auto clear = [&](const QRect& r) {
        if (r.top() < kTopReserve || r.bottom() >= area.height()) return false;
        for (const QRect& a : avoid) {
            if (a.intersects(r)) return false;
        }
        return true;
    };
    if (clear(usual)) return usual;
    // Just below or just above one of them, the lowest place first.
    QList<int> tops;
    for (const QRect& a : avoid) {
        // With a widget at top 500, height 60, and a bar 48 high, the candidates are 568 (below)
        // and 444 (above).
        tops << a.bottom() + 1 + kGap << a.top() - kGap - usual.height();
    }
    std::sort(tops.begin(), tops.end(), std::greater<int>());
    for (int top : tops) {
        QRect r = usual;
        // The bar never goes lower than its usual place: with a usual top of 540, candidate 568
        // becomes 540, fails again, and 444 is tried.
        r.moveTop(std::min(top, usual.top()));
        if (clear(r)) return r;
    }
    // Nothing fits, so overlapping a widget is accepted.
    return usual;
}

SnackBarHost* SnackBarHost::of(const QWidget* context) {
    LayerStack* stack = LayerStack::of(context);
    if (!stack && rootNavigatorKey()) stack = LayerStack::of(rootNavigatorKey());
    if (!stack) return nullptr;
    return stack->findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly);
}

void showSnackBar(const QWidget* context, const QString& text, int durationMs, const QColor& background) {
    // Without a host the message is dropped silently.
    if (auto* host = SnackBarHost::of(context)) host->show(text, durationMs, background);
}
