/*
 * Paints a welcome card whose parts fade in, grow and rise into place one after another over a
 * drifting background. Time drives it: elapsedMs chooses between a fixed time, the finished state
 * and a running clock, entrance and ambient turn that into fractions, and stage gives paintEvent
 * the progress of a single part. A 16 ms timer merely asks for repaints; the show, hide and setter
 * methods decide whether it runs. paintEvent computes the layout anew each frame and draws from
 * back to front, so no positions are stored.
 */
#include "auth/onboarding_welcome.h"

#include "auth/onboarding_rules.h"
#include "theme/app_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;

struct Feature {
    const char* icon;
    const char* label;
    double begin, end;
};
// Begin and end are fractions of the 2400 ms entrance, staggered by 0.1: the first pill appears
// from 1008 to 1776 ms. An end above 1 would never be reached, as entrance() stops at 1.
const Feature kFeatures[3] = {{"radio", "Mi radio", 0.42, 0.74},
                              {"compass", "Descubre música", 0.52, 0.84},
                              {"heart", "Crece contigo", 0.62, 0.94}};
const char* kFloatIcons[4] = {"music-note", "equalizer", "star", "heart"};

// Height of `text` wrapped to `width` in `font`, at most `maxLines` lines.
double wrappedHeight(const QFont& font, const QString& text, double width, int maxLines) {
    const QFontMetricsF fm(font);
    const QRectF r = fm.boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, text);
    return std::min(r.height(), fm.lineSpacing() * maxLines);
}
}  // namespace

OnboardingWelcome::OnboardingWelcome(const QString& name, bool compact, QWidget* parent)
    : QWidget(parent), m_name(greetingName(name)), m_compact(compact) {
    setAccessibleName(QStringLiteral("Bienvenida"));
    setAccessibleDescription(title());
    setMinimumHeight(200);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

QString OnboardingWelcome::greetingName(const QString& name) {
    const QString t = name.trimmed();
    return t.isEmpty() ? QStringLiteral("a Vexa Rodiz") : t;
}

QString OnboardingWelcome::title() const { return QStringLiteral("¡Bienvenido, ") + m_name + QStringLiteral("!"); }

void OnboardingWelcome::setCompact(bool compact) {
    m_compact = compact;
    update();
}

void OnboardingWelcome::setAnimated(bool on) {
    m_animated = on;
    // A hidden card doesn't start the timer here; showEvent does that once it appears. A fixed
    // test time keeps it off in both places.
    if (!on) m_timer.stop();
    else if (isVisible() && !m_fixedMs) m_timer.start();
    update();
}

void OnboardingWelcome::setFrameTimeForTests(std::optional<int> ms) {
    m_fixedMs = ms;
    if (ms) m_timer.stop();
    update();
}

void OnboardingWelcome::showEvent(QShowEvent*) {
    // Started on the first show and not restarted, so the clock runs on while the card is hidden,
    // and showing it again after 2.4 s doesn't replay the entrance.
    if (!m_clock.isValid()) m_clock.start();
    if (m_animated && !m_fixedMs) m_timer.start();
}

void OnboardingWelcome::hideEvent(QHideEvent*) { m_timer.stop(); }

qint64 OnboardingWelcome::elapsedMs() const {
    // The order matters: a fixed time wins even with animation off, and animation off reports the
    // end of the entrance, so the parts are drawn complete.
    if (m_fixedMs) return *m_fixedMs;
    if (!m_animated) return kEntranceMs;
    return m_clock.isValid() ? m_clock.elapsed() : 0;
}

double OnboardingWelcome::entrance() const { return std::min(1.0, elapsedMs() / double(kEntranceMs)); }
double OnboardingWelcome::ambient() const {
    if (!m_animated && !m_fixedMs) return 0;
    // The remainder makes a fraction that starts over every 8 s: 10000 ms gives 2000 / 8000 =
    // 0.25, while the entrance has long been at 1.
    return double(elapsedMs() % kAmbientMs) / kAmbientMs;
}
double OnboardingWelcome::stage(double begin, double end) const {
    return onboarding::revealStage(entrance(), begin, end);
}

void OnboardingWelcome::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double W = width(), H = height();
    // One full turn per ambient loop, so sines and cosines of t join up when the fraction falls
    // back to 0. The pulse uses 2t and thus beats twice per loop, between 0 and 1.
    const double t = 2 * kPi * ambient();
    const double pulse = 0.5 + 0.5 * std::sin(2 * t);
    const double radius = m_compact ? 20 : 26;
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), radius, radius);
    p.setClipPath(card);
    const qreal dpr = devicePixelRatioF();

    // Background: the gradient's ends sway with the ambient loop.
    auto at = [&](double ax, double ay) { return QPointF((ax + 1) / 2 * W, (ay + 1) / 2 * H); };
    QLinearGradient bg(at(0.18 * std::sin(t) - 1, -1), at(1, 1 - 0.18 * std::cos(t)));
    bg.setColorAt(0, QColor::fromRgba(0xFF071C20));
    bg.setColorAt(0.34, QColor::fromRgba(0xFF124E3B));
    bg.setColorAt(0.7, QColor::fromRgba(0xFF122C56));
    bg.setColorAt(1, QColor::fromRgba(0xFF2D1748));
    p.fillRect(rect(), bg);

    // Eighteen floating icons.
    for (int i = 0; i < 18; ++i) {
        // Size, place and opacity follow from i through remainders instead of random numbers, so
        // an icon keeps its spot from frame to frame. For i = 3 the size is 33 % 21 + 7 = 19 and
        // the icon's centre lies at 40/101 of W.
        const int s = (11 * i) % 21 + 7;
        const QColor c = QColor::fromRgba(i % 2 ? 0xFFFFA8DF : 0xFF8FFFD2);
        const double left = double((47 * i) % 101) / 101 * W - s / 2.0;
        const double top = double((73 * i + 13) % 103) / 103 * H + std::sin(0.83 * i + t) * ((i % 4) + 10);
        p.save();
        p.setOpacity(0.08 + 0.025 * (i % 5));
        p.translate(left + s / 2.0, top + s / 2.0);
        p.rotate(t * (i % 2 ? -0.09 : 0.12) * 180 / kPi);
        p.drawPixmap(QPointF(-s / 2.0, -s / 2.0), AppIcons::pixmap(QString::fromLatin1(kFloatIcons[i % 4]), c, s, dpr));
        p.restore();
    }

    // Two soft glows.
    auto glow = [&](QRectF r, QRgb rgb, double opacity) {
        QRadialGradient g(r.center(), r.width() / 2);
        QColor c = QColor::fromRgba(rgb);
        g.setColorAt(0, c);
        c.setAlpha(0);
        g.setColorAt(1, c);
        p.save();
        p.setOpacity(opacity);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(r);
        p.restore();
    };
    glow(QRectF(18 * std::sin(t) - 90, 16 * std::cos(t) - 100, 250, 250), 0xFF56F2B2, 0.08 + 0.04 * pulse);
    glow(QRectF(W - (25 * std::cos(t) - 120) - 310, H - (20 * std::sin(t) - 130) - 310, 310, 310), 0xFFE87BC9,
         0.08 + 0.04 * (1 - pulse));

    // The content column.
    const double colW = std::min(W - 40, 560.0);
    const double medal = m_compact ? 118 : 148;
    QFont titleFont = font();
    titleFont.setPixelSize(m_compact ? 25 : 34);
    titleFont.setWeight(QFont::Black);
    QFont textFont = font();
    textFont.setPixelSize(m_compact ? 14 : 16);
    QFont pillFont = font();
    pillFont.setPixelSize(13);
    pillFont.setWeight(QFont::Bold);
    QFont footFont = font();
    footFont.setPixelSize(m_compact ? 12 : 13);
    const QString text = QStringLiteral("Este es el comienzo de una experiencia musical creada alrededor de ti.");
    const QString footer = QStringLiteral("Vamos a conocer tu universo musical");
    const double titleH = wrappedHeight(titleFont, title(), colW, 2);
    const double textH = wrappedHeight(textFont, text, colW, 4);
    // Feature pills, wrapped into rows.
    const QFontMetricsF pfm(pillFont);
    QList<QRectF> pills;
    double rowW = 0, rowsH = 34;
    QList<QList<int>> rows{{}};
    QList<double> rowWidths{0};
    for (int i = 0; i < 3; ++i) {
        const double w = pfm.horizontalAdvance(QString::fromUtf8(kFeatures[i].label)) + 18 + 8 + 28;
        // A pill moves to a new row when it and the 9 px gap no longer fit; the first pill of a
        // row is exempt, so an overly wide one leaves no empty row behind. Widths 150, 180 and 160
        // in a 400 px column give 339 for two and 508 for three, hence two rows and rowsH = 77.
        if (!rows.last().isEmpty() && rowWidths.last() + 9 + w > colW) {
            rows.push_back({});
            rowWidths.push_back(0);
            rowsH += 34 + 9;
        }
        rowWidths.last() += (rows.last().isEmpty() ? 0 : 9) + w;
        rows.last().push_back(i);
        pills.push_back(QRectF(0, 0, w, 34));
        rowW = std::max(rowW, rowWidths.last());
    }
    const double gap = m_compact ? 14 : 20;
    // These terms mirror the steps by which y advances below, so a changed gap or height has to be
    // changed in both. When the content is taller than the card, the column starts at 24 and not
    // above the top edge.
    const double total = medal + gap + titleH + gap * 0.6 + textH + gap + rowsH + gap + 20;
    double y = std::max(24.0, (H - total) / 2);
    const double cx = W / 2;

    auto reveal = [&](double begin, double end, double rise, QRectF box, const std::function<void()>& draw) {
        const double v = stage(begin, end);
        if (v <= 0) return;
        p.save();
        // The draw callbacks set translucency through colour alpha, since another setOpacity would
        // replace this fade.
        p.setOpacity(std::clamp(v, 0.0, 1.0));
        const double s = 0.9 + 0.1 * v;
        // Moving the origin to the box's centre before scaling, and back after it, makes the part
        // grow around its own middle. At v = 0.5 and a rise of 52 it stands 26 px low at scale
        // 0.95.
        p.translate(box.center().x(), box.center().y() + rise * (1 - v));
        p.scale(s, s);
        p.translate(-box.center().x(), -box.center().y());
        draw();
        p.restore();
    };

    // Logo medallion.
    const QRectF medalBox(cx - medal / 2, y, medal, medal);
    reveal(0, 0.42, 52, medalBox, [&] {
        const double ring = m_compact ? 116 : 146;
        p.save();
        p.translate(medalBox.center());
        p.rotate(t * 180 / kPi);
        QColor rc = QColor::fromRgba(0xFF9CFFD9);
        rc.setAlphaF(0.45);
        p.setPen(QPen(rc, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(0, 0), ring / 2 - 1, ring / 2 - 1);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFFFF8ED5));
        // The dot's centre lies ring / 2 - 1 from the middle, on the ring's own radius, and makes
        // one turn per ambient loop. The restore that follows drops the rotation, so the logo
        // stays upright.
        p.drawEllipse(QPointF(0, -ring / 2 + 1), 6, 6);
        p.restore();
        const double disc = (m_compact ? 86 : 106) * (0.96 + 0.06 * pulse);
        QColor g = QColor::fromRgba(0xFF72FFD0);
        g.setAlphaF(0.28 + 0.2 * pulse);
        QRadialGradient halo(medalBox.center(), disc / 2 + 24);
        halo.setColorAt(0.6, g);
        g.setAlpha(0);
        halo.setColorAt(1, g);
        p.setBrush(halo);
        p.drawEllipse(medalBox.center(), disc / 2 + 24, disc / 2 + 24);
        p.setBrush(Qt::white);
        p.drawEllipse(medalBox.center(), disc / 2, disc / 2);
        const QPixmap& logo = AppIcons::logo();
        // The margin scales with the beating disc, so the logo keeps its share of it: at a disc of
        // 106 px the margin is 22 and the logo's box 62.
        const double margin = (m_compact ? 18 : 22) * disc / (m_compact ? 86 : 106);
        const double inner = disc - 2 * margin;
        if (!logo.isNull()) {
            const QSizeF ls = QSizeF(logo.size()).scaled(inner, inner, Qt::KeepAspectRatio);
            p.drawPixmap(QRectF(medalBox.center() - QPointF(ls.width() / 2, ls.height() / 2), ls), logo,
                         QRectF(logo.rect()));
        }
    });
    y += medal + gap;

    const QRectF titleBox(cx - colW / 2, y, colW, titleH);
    reveal(0.14, 0.58, 28, titleBox, [&] {
        QLinearGradient tg(titleBox.topLeft(), titleBox.topRight());
        tg.setColorAt(0, Qt::white);
        tg.setColorAt(0.5, QColor::fromRgba(0xFF9CFFD9));
        tg.setColorAt(1, QColor::fromRgba(0xFFFFA8DF));
        p.setFont(titleFont);
        p.setPen(QPen(QBrush(tg), 1));
        p.drawText(titleBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, title());
    });
    y += titleH + gap * 0.6;

    const QRectF textBox(cx - colW / 2, y, colW, textH);
    reveal(0.28, 0.68, 28, textBox, [&] {
        p.setFont(textFont);
        p.setPen(QColor(255, 255, 255, 219));
        p.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
    });
    y += textH + gap;

    double rowY = y;
    for (int r = 0; r < rows.size(); ++r) {
        double x = cx - rowWidths[r] / 2;
        for (int i : rows[r]) {
            const QRectF pill(x, rowY, pills[i].width(), 34);
            reveal(kFeatures[i].begin, kFeatures[i].end, 18, pill, [&] {
                p.setPen(QPen(QColor(255, 255, 255, 61), 1));
                p.setBrush(QColor(255, 255, 255, 26));
                p.drawRoundedRect(pill, 17, 17);
                p.drawPixmap(QPointF(pill.left() + 14, pill.center().y() - 9),
                             AppIcons::pixmap(QString::fromLatin1(kFeatures[i].icon), QColor::fromRgba(0xFF9CFFD9),
                                              18, dpr));
                p.setFont(pillFont);
                p.setPen(Qt::white);
                // The insets repeat the sums in the pill's width: 14 padding, 18 icon and 8 gap on
                // the left, 14 padding on the right, which leaves the label's own width.
                p.drawText(pill.adjusted(14 + 18 + 8, 0, -14, 0), Qt::AlignVCenter | Qt::AlignLeft,
                           QString::fromUtf8(kFeatures[i].label));
            });
            x += pills[i].width() + 9;
        }
        rowY += 34 + 9;
    }
    y += rowsH + gap;

    const QFontMetricsF ffm(footFont);
    const double footW = ffm.horizontalAdvance(footer) + 22;
    const QRectF footBox(cx - footW / 2, y, footW, 20);
    // This window ends at exactly 1, so the footer is the last part to settle, at 2400 ms.
    reveal(0.72, 1.0, 12, footBox, [&] {
        QColor pink = QColor::fromRgba(0xFFFFA8DF);
        pink.setAlphaF(0.95);
        p.drawPixmap(QPointF(footBox.left(), footBox.center().y() - 8),
                     AppIcons::pixmap(QStringLiteral("creation"), pink, 16, dpr));
        p.setFont(footFont);
        p.setPen(QColor(255, 255, 255, 184));
        p.drawText(footBox.adjusted(22, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, footer);
    });
}
