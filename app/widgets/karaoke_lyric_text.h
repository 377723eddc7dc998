#pragma once
#include "widgets/lyric_line.h"
#include "widgets/text_style.h"

#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

// One piece of a drawn lyric line in its own style.
struct KaraokeSpan {
    enum class Kind { plain, sung, done, ahead };
    QString text;
    TextStyle style;
    Kind kind = Kind::plain;
};

// Text of spans broken into lines inside a width, ready to paint. Words
// are never split; a word wider than the width gets a line of its own.
struct KaraokeLayout {
    struct Piece { int span; QString text; QPointF at; };
    QList<Piece> pieces;
    QSizeF size;
};

// One line of synchronised lyrics. While it is the line being sung and its
// words carry times, each word is coloured by whether it is being sung,
// already sung or still to come; otherwise the line is drawn plainly.
class KaraokeLyricText : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString text;
        qint64 positionMs = 0;
        std::optional<double> lineStart;  // seconds
        bool isActive = false;
        TextStyle style;
        QColor activeColor;
        QColor inactiveColor;
        Qt::Alignment textAlign = Qt::AlignHCenter;
        QList<LyricWord> words;
    };

    explicit KaraokeLyricText(QWidget* parent = nullptr);
    explicit KaraokeLyricText(Fields fields, QWidget* parent = nullptr);
    void setFields(Fields fields);
    const Fields& fields() const { return m_fields; }

    // The spans the line is drawn with at its position.
    static QList<KaraokeSpan> spans(const Fields& fields);
    static KaraokeLayout layout(const QList<KaraokeSpan>& spans, double width, Qt::Alignment align);
    // Paints a layout with its top-left corner at `origin`.
    static void paint(QPainter& p, const QList<KaraokeSpan>& spans, const KaraokeLayout& layout, QPointF origin);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Fields m_fields;
};

// The animated bars of an instrumental passage (or of a panel waiting for
// its lyrics) over a short label. With reduced effects: three still dots.
class InstrumentalLyricIndicator : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double fade READ fade WRITE setFade)
public:
    InstrumentalLyricIndicator(bool active, QColor color, QString label, QWidget* parent = nullptr);

    void setActive(bool active);
    bool active() const { return m_active; }
    double fade() const { return m_fade; }
    void setFade(double v) { m_fade = v; update(); }
    double animationValue() const { return m_anim.currentValue().toDouble(); }
    // The bars move only while the indicator is shown.
    bool moving() const { return m_anim.state() == QAbstractAnimation::Running; }

    // Height in logical pixels of bar i (0..4) at animation value v (0..1).
    static double barHeight(int i, double v);
    static bool reducedEffects();
    // Paints the column centred in `r` at animation value `v`, faded to `opacity`.
    static void paint(QPainter& p, const QRectF& r, bool active, const QColor& color, const QString& label, double v,
                      double opacity, bool reduced);
    static constexpr int kPeriodMs = 1100;
    static constexpr int kFadeMs = 260;
    static constexpr double kInactiveOpacity = 0.48;
    static constexpr double kHeight = 27 + 8 + 18;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    bool m_active;
    QColor m_color;
    QString m_label;
    double m_fade;
    QVariantAnimation m_anim;
    QPropertyAnimation m_fadeAnim;
};
