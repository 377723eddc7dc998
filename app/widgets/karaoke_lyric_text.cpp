/*
 * Draws synchronised lyrics and the indicator for passages without them. A lyric line goes through
 * three static steps: spans() cuts it into styled pieces by the playing position, layout() wraps
 * these into lines, and paint() draws the result. Size queries and painting both run spans() and
 * layout() on the same fields, so they agree without a stored layout. The indicator combines a
 * looping animation, which moves its bars and runs only while shown, with a short fade between its
 * active and inactive opacity.
 */
#include "widgets/karaoke_lyric_text.h"
#include "servicios/settings_notifier.h"
#include "services/window_layout_mode_controller.h"
#include "platform/preferences_store.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {
const QColor kBlack = QColor(0, 0, 0);

// A shadow drawn without an offscreen blur: a glow is faint copies of the
// text set around it in two rings; a small blur becomes one offset copy.
void paintShadow(QPainter& p, const TextShadow& s, const QFont&, QPointF at, const QString& text) {
    if (s.blur >= 8) {
        static const QPointF ring[] = {{1, 0}, {0.71, 0.71}, {0, 1}, {-0.71, 0.71}, {-1, 0}, {-0.71, -0.71}, {0, -1}, {0.71, -0.71}};
        // The copies overlap near the letters and thin out away from them. For a blur of 13 and a
        // colour alpha of 0.9, eight copies lie about 5.9 pixels out at alpha 0.063 and eight
        // about 2.9 pixels out at 0.108.
        for (const auto& [radius, alpha] : {std::pair{0.45, 0.07}, std::pair{0.22, 0.12}}) {
            QColor c = s.color;
            c.setAlphaF(float(s.color.alphaF() * alpha));
            p.setPen(c);
            for (const QPointF& d : ring)
                p.drawText(at + s.offset + d * (s.blur * radius), text);
        }
        return;
    }
    QColor c = s.color;
    // The lower alpha stands in for the softness of a blur, whose radius is not used here.
    c.setAlphaF(float(s.color.alphaF() * 0.55));
    p.setPen(c);
    p.drawText(at + s.offset, text);
}
}  // namespace

KaraokeLyricText::KaraokeLyricText(QWidget* parent) : KaraokeLyricText(Fields(), parent) {}

// The policy announces height-for-width, without which a layout would not ask heightForWidth() and
// wrapped lines could be cut off.
KaraokeLyricText::KaraokeLyricText(Fields fields, QWidget* parent) : QWidget(parent), m_fields(std::move(fields)) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void KaraokeLyricText::setFields(Fields fields) {
    m_fields = std::move(fields);
    // Not only new text changes the size: the sung word is set heavier, so a mere change of
    // position can alter the wrapping.
    updateGeometry();
    update();
}

QList<KaraokeSpan> KaraokeLyricText::spans(const Fields& f) {
    if (!f.isActive || !f.lineStart || f.text.trimmed().isEmpty())
        return {KaraokeSpan{f.text, f.style.withColor(f.inactiveColor), KaraokeSpan::Kind::plain}};
    if (f.words.isEmpty())
        return {KaraokeSpan{f.text, f.style.withColor(f.activeColor).withWeight(900), KaraokeSpan::Kind::plain}};
    const double t = double(f.positionMs) / 1000.0;
    int sung = -1;
    for (int i = 0; i < f.words.size(); ++i) {
        // The end is exclusive, so words that touch are never both sung: with 1.0 to 1.5 and 1.5
        // to 2.0, at 1.5 the first is done and the second sung. In a gap between words sung stays
        // -1 and each word is either done or ahead.
        if (f.words[i].start <= t && t < f.words[i].end) {
            sung = i;
            break;
        }
    }
    QList<KaraokeSpan> out;
    out.reserve(f.words.size());
    for (int i = 0; i < f.words.size(); ++i) {
        const LyricWord& w = f.words[i];
        KaraokeSpan s;
        // The space belongs to the word before it, so layout() can drop it at the end of a line.
        s.text = i + 1 < f.words.size() ? w.text + QLatin1Char(' ') : w.text;
        if (i == sung) {
            s.kind = KaraokeSpan::Kind::sung;
            s.style = f.style.withColor(f.activeColor).withWeight(900).withShadows(
                {TextShadow{withAlpha(f.activeColor, 0.9), {0, 0}, 13}, TextShadow{kBlack, {1, 1}, 5}});
        } else if (w.end <= t) {
            s.kind = KaraokeSpan::Kind::done;
            s.style = f.style.withColor(withAlpha(f.activeColor, 0.78));
        } else {
            s.kind = KaraokeSpan::Kind::ahead;
            s.style = f.style.withColor(withAlpha(f.activeColor, 0.42));
        }
        out.push_back(std::move(s));
    }
    return out;
}

KaraokeLayout KaraokeLyricText::layout(const QList<KaraokeSpan>& spans, double width, Qt::Alignment align) {
    // The span index leads back to the style. The token's w includes its trailing spaces, and
    // trail is the width of those spaces alone.
    struct Token { int span; QString text; double w; double trail; };
    struct Line { QList<Token> tokens; double width = 0; double height = 0; double ascent = 0; };
    QList<Line> lines(1);
    for (int si = 0; si < spans.size(); ++si) {
        const KaraokeSpan& s = spans[si];
        const QFont font = s.style.font();
        const QFontMetricsF fm(font);
        // A line is never lower than its font, even with a small lineHeight factor.
        const double lh = std::max(s.style.size * s.style.lineHeight, fm.height());
        const QStringList parts = s.text.split(QLatin1Char('\n'));
        for (int pi = 0; pi < parts.size(); ++pi) {
            if (pi > 0)
                lines.push_back(Line{});
            const QString& part = parts[pi];
            int i = 0;
            while (i < part.size()) {
                // Takes a word up to j and the spaces after it up to k. Leading spaces give an
                // empty word with a width of zero, and since i moves on to k, the loop ends.
                int j = i;
                while (j < part.size() && part[j] != QLatin1Char(' '))
                    ++j;
                int k = j;
                while (k < part.size() && part[k] == QLatin1Char(' '))
                    ++k;
                const QString word = part.mid(i, j - i);
                const QString all = part.mid(i, k - i);
                const double ww = fm.horizontalAdvance(word);
                const double wa = fm.horizontalAdvance(all);
                Line* line = &lines.last();
                // Trailing spaces do not count towards the fit: at a width of 100, a line of 70
                // still takes a word of 30 whose space would bring it to 104. The check for an
                // empty line keeps an overlong word from leaving a blank line before it.
                if (!line->tokens.isEmpty() && line->width + ww > width) {
                    lines.push_back(Line{});
                    line = &lines.last();
                }
                line->tokens.push_back(Token{si, all, wa, wa - ww});
                line->width += wa;
                line->height = std::max(line->height, lh);
                // Extra line height is split evenly above and below the font: an ascent of 16 and
                // a height of 20 in a line of 30 put the baseline at 21.
                line->ascent = std::max(line->ascent, fm.ascent() + (lh - fm.height()) / 2);
                i = k;
            }
            Line& line = lines.last();
            // An empty line has no token to give it a height, so it takes that of the current font
            // and blank lines keep their room.
            if (line.tokens.isEmpty()) {
                line.height = std::max(line.height, lh);
                line.ascent = std::max(line.ascent, fm.ascent() + (lh - fm.height()) / 2);
            }
        }
    }
    KaraokeLayout out;
    double y = 0;
    double maxW = 0;
    for (const Line& line : lines) {
        const double trail = line.tokens.isEmpty() ? 0 : line.tokens.last().trail;
        // Without the trailing spaces, centred and right-aligned lines are placed by what can be
        // seen of them.
        const double visible = line.width - trail;
        maxW = std::max(maxW, visible);
        double x = 0;
        if (align & Qt::AlignHCenter)
            x = (width - visible) / 2;
        else if (align & Qt::AlignRight)
            x = width - visible;
        for (const Token& t : line.tokens) {
            // The point is the start of the baseline, as drawText() expects. The pieces of a line
            // share its largest ascent, so mixed weights stand on one baseline.
            out.pieces.push_back(KaraokeLayout::Piece{t.span, t.text, QPointF(x, y + line.ascent)});
            x += t.w;
        }
        y += line.height;
    }
    // An overlong word is still painted in full, beyond the size reported here.
    out.size = QSizeF(std::min(maxW, width), y);
    return out;
}

// The spans must be the list the layout was made from, since its pieces refer to them by index.
void KaraokeLyricText::paint(QPainter& p, const QList<KaraokeSpan>& spans, const KaraokeLayout& layout, QPointF origin) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const auto& piece : layout.pieces) {
        const TextStyle& st = spans[piece.span].style;
        const QFont font = st.font();
        p.setFont(font);
        const QPointF at = origin + piece.at;
        for (const TextShadow& sh : st.shadows)
            paintShadow(p, sh, font, at, piece.text);
        p.setPen(st.color);
        p.drawText(at, piece.text);
    }
    p.restore();
}

int KaraokeLyricText::heightForWidth(int w) const {
    return int(std::ceil(layout(spans(m_fields), w, m_fields.textAlign).size.height()));
}

QSize KaraokeLyricText::sizeHint() const {
    // At this width practically only newlines break the text, so the hint is that of the unwrapped
    // line.
    const KaraokeLayout l = layout(spans(m_fields), 1e6, m_fields.textAlign);
    return QSize(int(std::ceil(l.size.width())), int(std::ceil(l.size.height())));
}

void KaraokeLyricText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QList<KaraokeSpan> s = spans(m_fields);
    const KaraokeLayout l = layout(s, width(), m_fields.textAlign);
    double top = 0;
    if (m_fields.textAlign & Qt::AlignVCenter)
        top = (height() - l.size.height()) / 2;
    paint(p, s, l, QPointF(0, top));
}

// ---- InstrumentalLyricIndicator ----------------------------------------

InstrumentalLyricIndicator::InstrumentalLyricIndicator(bool active, QColor color, QString label, QWidget* parent)
    : QWidget(parent), m_active(active), m_color(std::move(color)), m_label(std::move(label)),
      m_fade(active ? 1.0 : kInactiveOpacity), m_fadeAnim(this, "fade") {
    m_anim.setStartValue(0.0);
    m_anim.setEndValue(1.0);
    m_anim.setDuration(kPeriodMs);
    m_anim.setLoopCount(-1);
    // The switch is asked at each tick, so a change takes effect while the animation runs; the
    // still dots need no repaint from it.
    connect(&m_anim, &QVariantAnimation::valueChanged, this, [this] {
        if (!reducedEffects())
            update();
    });
    // Started when shown: a hidden indicator (the "loading" one once the
    // lyrics are in) would otherwise tick at the animation rate for ever.
    m_fadeAnim.setDuration(kFadeMs);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void InstrumentalLyricIndicator::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A paused animation goes on from the phase at which it was hidden; only a stopped one, as at
    // the first showing, is started.
    if (m_anim.state() == QAbstractAnimation::Paused) m_anim.resume();
    else if (m_anim.state() == QAbstractAnimation::Stopped) m_anim.start();
}

void InstrumentalLyricIndicator::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (m_anim.state() == QAbstractAnimation::Running) m_anim.pause();
}

// A repeated call with the same state returns early and so does not restart a fade under way.
void InstrumentalLyricIndicator::setActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    m_fadeAnim.stop();
    // Starts from the opacity reached so far, so turning back in mid-fade does not jump: switched
    // on again at 0.7, it goes from 0.7 to 1.
    m_fadeAnim.setStartValue(m_fade);
    m_fadeAnim.setEndValue(active ? 1.0 : kInactiveOpacity);
    m_fadeAnim.start();
    // Bar strength and label colour follow m_active at once; only the opacity fades.
    update();
}

// A triangle wave between 8 and 27, each bar 0.16 of a period ahead of the one before. Bar 0 is 8
// high at v = 0 and 27 at v = 0.5, where bar 4 has phase 0.14 and is about 13.3 high. Both ends of
// the period give 8, so the loop shows no jump.
double InstrumentalLyricIndicator::barHeight(int i, double v) {
    const double phase = std::fmod(v + 0.16 * i, 1.0);
    const double x = std::abs(phase * 2 - 1);
    return (1 - x) * 19 + 8;
}

bool InstrumentalLyricIndicator::reducedEffects() {
    const bool stored =
        PreferencesStore::instance().getBool(QLatin1String(SettingsNotifier::kReduceVisualEffects)).value_or(false);
    return stored || WindowLayoutModeController::isEconomyMode();
}

void InstrumentalLyricIndicator::paint(QPainter& p, const QRectF& r, bool active, const QColor& color,
                                       const QString& label, double v, double opacity, bool reduced) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Multiplied, so an opacity already set on the painter still holds.
    p.setOpacity(p.opacity() * opacity);
    // 27 is the height of the tallest bar, so the label stays in place while the bars move.
    const double barsH = reduced ? 6 : 27;
    const TextStyle ls{12, 800, 1.0, active ? color : withAlpha(Qt::white, 0.6), {}, 0.35};
    const QFont lf = ls.font();
    const QFontMetricsF fm(lf);
    const double total = barsH + 8 + fm.height();
    const double top = r.top() + (r.height() - total) / 2;
    const double cx = r.center().x();
    p.setPen(Qt::NoPen);
    if (reduced) {
        p.setBrush(withAlpha(color, 0.7));
        const double w = 3 * (6 + 6);
        // Cells of 12 pixels with the dot in the middle: the dots begin at cx - 15, cx - 3 and cx
        // + 9, which is even around cx.
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QRectF(cx - w / 2 + i * 12 + 3, top, 6, 6));
    } else {
        p.setBrush(withAlpha(color, active ? 0.95 : 0.45));
        const double w = 5 * (4 + 4);
        for (int i = 0; i < 5; ++i) {
            const double h = barHeight(i, v);
            // Bars stand on a common bottom edge and grow upwards. In cells of 8 pixels the middle
            // one spans cx - 2 to cx + 2.
            p.drawRoundedRect(QRectF(cx - w / 2 + i * 8 + 2, top + barsH - h, 4, h), 2, 2);
        }
    }
    p.setFont(lf);
    // The shapes were drawn with no pen, so one must be set again or the label would not appear.
    p.setPen(ls.color);
    p.drawText(QRectF(r.left(), top + barsH + 8, r.width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop, label);
    p.restore();
}

QSize InstrumentalLyricIndicator::sizeHint() const {
    // The font values must match those in paint(), or the label may not fit the hint. The height
    // counts 27 for the bars even with reduced effects, so that switch does not change the size.
    const QFontMetricsF fm(TextStyle{12, 800, 1.0, Qt::white, {}, 0.35}.font());
    return QSize(std::max(60, int(fm.horizontalAdvance(m_label)) + 8), int(std::ceil(27 + 8 + fm.height())));
}

void InstrumentalLyricIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, rect(), m_active, m_color, m_label, animationValue(), m_fade, reducedEffects());
}
