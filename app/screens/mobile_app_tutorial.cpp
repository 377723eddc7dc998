/*
 * Paints a swipeable introduction of full-width pages with dots and two child buttons, and calls a
 * callback when the user skips it or confirms the last page. Two values drive it: m_position is
 * the fractional scroll place that painting reads, and m_page is the settled target that the
 * buttons read. Dragging writes m_position directly; releasing the mouse or pressing the next
 * button goes through goToPage, which sets m_page at once and animates m_position towards it. The
 * pages are drawn by paintEvent from the static list, so moving between them creates no widgets.
 */
#include "screens/mobile_app_tutorial.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <cmath>

namespace {
constexpr QRgb kBackground = 0xFF070B16;
QColor white(double opacity) { return QColor(255, 255, 255, int(std::lround(opacity * 255))); }
// Mixes each channel, alpha included, linearly. t has to stay within 0 to 1, which dotBlend
// guarantees, because fromRgbF rejects channels outside its range.
QColor blend(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
}  // namespace

// Built once on first use. The order here is the order on screen, and paging limits and dots
// follow the list's size. An entry with std::nullopt as accent gets the primary colour through
// cardAccent.
const QList<MobileAppTutorial::Page>& MobileAppTutorial::pages() {
    static const QList<Page> list{
        {QStringLiteral("Bienvenido a Vexa Rodiz"),
         QStringLiteral("Tu música, tus descubrimientos y tus controles en un solo lugar."), QStringLiteral("music-note"),
         QStringLiteral("Tu biblioteca musical"), std::nullopt},
        {QStringLiteral("Inicio"), QStringLiteral("Accede a tus favoritos, recientes y radios personalizadas."),
         QStringLiteral("home"), QStringLiteral("Inicio"), QColor::fromRgba(0xFF22C55E)},
        {QStringLiteral("Explorar"), QStringLiteral("Descubre artistas, géneros, personas y nuevas radios."),
         QStringLiteral("compass"), QStringLiteral("Explorar"), QColor::fromRgba(0xFF8B5CF6)},
        {QStringLiteral("Buscar"),
         QStringLiteral("Busca canciones, artistas, álbumes o playlists. Desliza para ver más resultados."),
         QStringLiteral("magnify"), QStringLiteral("Buscar"), QColor::fromRgba(0xFF38BDF8)},
        {QStringLiteral("Mini reproductor"),
         QStringLiteral("Controla pausa, siguiente, favorito y conexión remota sin perder tu pantalla."),
         QStringLiteral("play-circle"), QStringLiteral("Controles siempre a mano"), QColor::fromRgba(0xFFFF4F9A)},
        {QStringLiteral("Micrófono"), QStringLiteral("Identifica una canción cuando no recuerdes su nombre."),
         QStringLiteral("microphone"), QStringLiteral("Reconocer canción"), QColor::fromRgba(0xFFF97316)},
    };
    return list;
}

MobileAppTutorial::MobileAppTutorial(std::function<void()> onFinished, QWidget* parent)
    : QWidget(parent), m_onFinished(std::move(onFinished)) {
    // Qt then skips clearing the background, so paintEvent has to cover the whole widget with an
    // opaque fill first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_skip = new QPushButton(QStringLiteral("Omitir"), this);
    m_skip->setFont(AppFonts::font(15, 600));
    m_skip->setCursor(Qt::PointingHandCursor);
    m_skip->setStyleSheet(QStringLiteral("QPushButton { color: rgba(255,255,255,179); background: transparent; border: none; }"));
    m_next = new QPushButton(this);
    m_next->setCursor(Qt::PointingHandCursor);
    // Finishing only runs the callback, if one was given; the widget doesn't hide or delete itself
    // here.
    connect(m_skip, &QPushButton::clicked, this, [this] {
        if (m_onFinished) m_onFinished();
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_page == int(pages().size()) - 1) {
            if (m_onFinished) m_onFinished();
            return;
        }
        goToPage(m_page + 1);
    });
    m_anim.setDuration(280);
    m_anim.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_position = v.toDouble();
        update();
    });
    updateControls();
}

QColor MobileAppTutorial::cardAccent(int page) const {
    const auto& list = pages();
    if (page < 0 || page >= list.size()) return AppColors::primary;
    return list[page].accent.value_or(AppColors::primary);
}

// Out-of-range indexes are clamped to the nearest page. The buttons switch to the target's state
// immediately, while the picture takes 280 ms to arrive.
void MobileAppTutorial::goToPage(int index) {
    index = std::clamp(index, 0, int(pages().size()) - 1);
    m_page = index;
    // start() does nothing on a running animation, so it is stopped first. Starting from
    // m_position lets the movement continue from wherever a drag or an interrupted animation left
    // it.
    m_anim.stop();
    m_anim.setStartValue(m_position);
    // The end value is cast to double because QVariantAnimation interpolates only between values
    // of the same type.
    m_anim.setEndValue(double(index));
    m_anim.start();
    updateControls();
}

// The next button changes between an arrow and a text label, so each branch clears what the other
// one set.
void MobileAppTutorial::updateControls() {
    const bool last = m_page == int(pages().size()) - 1;
    m_skip->setVisible(!last);
    if (last) {
        m_next->setText(QStringLiteral("Listo"));
        m_next->setIcon(QIcon());
        m_next->setFont(AppFonts::font(16, 900));
        m_next->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none; }"));
    } else {
        m_next->setText(QString());
        m_next->setIcon(AppIcons::icon(QStringLiteral("arrow-right"), Qt::white, 26));
        m_next->setIconSize(QSize(26, 26));
        m_next->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    }
    update();
}

// Gives 1 for a dot exactly at the current position, falling to 0 one page away. At position 1.25,
// dot 1 gets 0.75, dot 2 gets 0.25 and the others 0.
double MobileAppTutorial::dotBlend(int i) const { return std::max(0.0, 1.0 - std::abs(m_position - i)); }

void MobileAppTutorial::resizeEvent(QResizeEvent*) {
    // Both buttons are 44 high and start 64 above the bottom, so their centre lies 42 above it,
    // level with the dots in paintEvent.
    m_skip->setGeometry(12, height() - 64, 100, 44);
    m_next->setGeometry(width() - 112, height() - 64, 100, 44);
}

void MobileAppTutorial::_mockup(QPainter& p, const QRectF& card, const QString& icon, const QString& label,
                                const QColor& accent) {
    // The glow, then the card.
    for (int i = 14; i >= 1; --i) {
        QColor glow = accent;
        glow.setAlphaF(float(0.22 / 14));
        QPainterPath g;
        g.addRoundedRect(card.adjusted(-i, -i, i, i), 30 + i, 30 + i);
        p.fillPath(g, glow);
    }
    QPainterPath shape;
    shape.addRoundedRect(card, 30, 30);
    p.fillPath(shape, QColor::fromRgba(0xFF111827));
    QColor border = accent;
    border.setAlphaF(0.65f);
    p.setPen(QPen(border, 2));
    p.drawPath(shape);
    const QFont labelFont = AppFonts::font(18, 900);
    const int labelH = QFontMetrics(labelFont).height();
    // Icon, gap, label, gap and bar. This sum has to match the steps added to y below, or the
    // group is no longer vertically centred.
    const double contentH = 72 + 18 + labelH + 12 + 8;
    double y = card.top() + (card.height() - contentH) / 2;
    p.drawPixmap(QRectF(card.center().x() - 36, y, 72, 72).toRect(),
                 AppIcons::pixmap(icon, accent, 72, devicePixelRatioF()));
    y += 72 + 18;
    p.setFont(labelFont);
    p.setPen(Qt::white);
    p.drawText(QRectF(card.left() + 22, y, card.width() - 44, labelH), Qt::AlignCenter, label);
    y += labelH + 12;
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRoundedRect(QRectF(card.center().x() - 75, y, 150, 8), 4, 4);
}

void MobileAppTutorial::_page(QPainter& p, int index, double offsetX) {
    const Page& page = pages()[index];
    const QColor accent = cardAccent(index);
    p.save();
    p.translate(offsetX, 0);
    // The card ends at mid-height unless the window is short: a height of 800 puts its top at 170,
    // while 500 would give 20 and is raised to 40.
    const int cardTop = std::max(40, height() / 2 - 230);
    const QRectF card(22, cardTop, width() - 44, 230);
    _mockup(p, card, page.icon, page.label, accent);
    // Title and text.
    double ty = card.bottom() + 36;
    p.setPen(Qt::white);
    p.setFont(AppFonts::font(28, 900));
    const QRectF titleRect(24, ty, width() - 48, 80);
    QRectF used;
    // The rectangle actually used by the title is returned, so the body text sits 14 below it
    // whether the title wraps or not.
    p.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, page.title, &used);
    ty = used.bottom() + 14;
    p.setPen(white(0.7));
    QFont body = AppFonts::font(16, 400);
    p.setFont(body);
    p.drawText(QRectF(28, ty, width() - 56, 120), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, page.body);
    p.restore();
}

void MobileAppTutorial::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor::fromRgba(kBackground));
    // At most two neighbouring pages are drawn. At position 1.25, page 1 is shifted left by a
    // quarter of the width and page 2 right by three quarters.
    const int first = int(std::floor(m_position));
    for (int i = std::max(0, first); i <= std::min(int(pages().size()) - 1, first + 1); ++i)
        _page(p, i, (i - m_position) * width());
    // Page dots: plain dots and the current page's pill, blended while swiping.
    const int n = int(pages().size());
    double total = 0;
    // The blends add up to 1 at any position, so the total width is constant (141 for six pages)
    // and the row stays still while the pill moves.
    for (int i = 0; i < n; ++i) total += 9 + 15 * dotBlend(i) + 12;
    double x = (width() - total) / 2;
    const double cy = height() - 42;
    for (int i = 0; i < n; ++i) {
        const double t = dotBlend(i);
        const double w = 9 + 15 * t, h = 9 + 1 * t;
        p.setPen(Qt::NoPen);
        p.setBrush(blend(white(0.24), AppColors::primary, t));
        p.drawRoundedRect(QRectF(x + 6, cy - h / 2, w, h), h / 2, h / 2);
        x += w + 12;
    }
}

void MobileAppTutorial::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Catching a page in mid-animation freezes it, and the drag continues from that place.
    m_anim.stop();
    m_dragStartX = event->position().x();
    m_dragStartPos = m_position;
}

void MobileAppTutorial::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragStartX || width() <= 0) return;
    const double delta = (*m_dragStartX - event->position().x()) / width();
    // Dragging left moves forward, one page per widget width, and the clamp stops the drag at the
    // first and last pages.
    m_position = std::clamp(m_dragStartPos + delta, 0.0, double(pages().size() - 1));
    update();
}

void MobileAppTutorial::mouseReleaseEvent(QMouseEvent*) {
    if (!m_dragStartX) return;
    m_dragStartX.reset();
    // Rounding picks the nearest page, but a drag of more than 0.2 pages moves on in its
    // direction. From page 2 at a width of 400, dragging 100 left reaches 2.25 and goes to 3;
    // dragging 60 reaches 2.15 and returns to 2.
    int target = int(std::lround(m_position));
    if (m_position - m_dragStartPos > 0.2) target = int(std::ceil(m_position));
    else if (m_dragStartPos - m_position > 0.2) target = int(std::floor(m_position));
    goToPage(target);
}
