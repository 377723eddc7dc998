/*
 * Shows a list of artist names as rich-text links and, on a single line, keeps them inside the
 * label's width. Names become HTML whose link targets are positions in the artist list, and the
 * click handler set in build() turns a position back into a name. On resize, fitted() tries
 * shorter and shorter cuts from cutTo(), measured by laidWidth(), and sets the first that fits.
 * Painting compares a key of what shapes the look with the last one, and has drawLook() run again
 * when they differ.
 */
#include "reproductores/artist_links_line.h"
#include "reproductores/full_player.h"
#include "widgets/kept_look.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QTextDocument>
#include <cmath>

namespace {
// The link target is the index, not the name, so names need no URL encoding and the i-th entry
// here must be the i-th artist of the full list.
QString artistLinksHtml(const QStringList& artists, const TextStyle& style, bool underlineSeparators) {
    const QString colour = style.color.name(QColor::HexArgb);
    QString html;
    for (int i = 0; i < artists.size(); ++i) {
        if (i > 0)
            html += QStringLiteral("<span style=\"color:%1;%2\">, </span>")
                        .arg(colour, underlineSeparators ? QStringLiteral("text-decoration:underline;") : QString());
        // The three values go into one arg() call, which replaces them in a single pass: a "%1"
        // inside an artist's name stays as text.
        html += QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:underline;\">%3</a>")
                    .arg(QString::number(i), colour, artists[i].toHtmlEscaped());
    }
    return html;
}
}  // namespace

ArtistLinksLine::ArtistLinksLine(const QStringList& artists, const TextStyle& style, bool underlineSeparators, int maxLines)
    : m_artists(artists), m_style(style), m_underline(underlineSeparators), m_maxLines(maxLines) {
    setTextFormat(Qt::RichText);
    setText(artistLinksHtml(artists, style, underlineSeparators));
    setFont(style.font());
    setWordWrap(maxLines > 1);
    // Taken after the text and font are set and before the first cut, so it holds the size of the
    // uncut list.
    m_full = QLabel::sizeHint();
    setAccessibleName(artists.join(QStringLiteral(", ")));
}

ArtistLinksLine::~ArtistLinksLine() = default;

ArtistLinksLine* ArtistLinksLine::build(const QStringList& artists, const TextStyle& style, bool underlineSeparators,
                                        int maxLines) {
    auto* label = new ArtistLinksLine(artists, style, underlineSeparators, maxLines);
    label->setCursor(Qt::PointingHandCursor);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // With a line height of 18.4 and two lines: 36.8 rounds up to 37, plus 4 makes 41 pixels.
    label->setMaximumHeight(int(std::ceil(QFontMetricsF(style.font()).height() * maxLines)) + 4);
    QObject::connect(label, &QLabel::linkActivated, label, [label, artists](const QString& link) {
        bool ok = false;
        const int i = link.toInt(&ok);
        // A target that is not a number or lies outside the list is ignored.
        if (ok && i >= 0 && i < artists.size()) FullPlayer::openArtistPage(label, artists[i]);
    });
    return label;
}

// One line reports its uncut size; reporting the cut text's size would stop a layout from ever
// giving the room back.
QSize ArtistLinksLine::sizeHint() const { return m_maxLines > 1 ? QLabel::sizeHint() : m_full; }

QSize ArtistLinksLine::minimumSizeHint() const {
    QSize s = QLabel::minimumSizeHint();
    // One line may shrink to about an ellipsis; the min() keeps a shorter text from asking for
    // more than it needs.
    if (m_maxLines == 1) s.setWidth(std::min(s.width(), QFontMetrics(font()).horizontalAdvance(QChar(0x2026)) + 4));
    return s;
}

void ArtistLinksLine::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    if (m_maxLines != 1) return;
    const QString html = fitted(contentsRect().width());
    // Setting equal text again would drop the layout and repaint for nothing.
    if (html != text()) setText(html);
}

void ArtistLinksLine::paintEvent(QPaintEvent* e) {
    if (hasFocus()) {
        QLabel::paintEvent(e);
        return;
    }
    const QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole());
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(text(), font().key(), ink.name(QColor::HexArgb), QString::number(int(alignment())),
                                 QString::number(contentsRect().x()) + QLatin1Char(',') + QString::number(contentsRect().width()),
                                 QString::number(devicePixelRatioF()));
    // Compared before the key is overwritten, or the look would never count as stale.
    const bool stale = key != m_lookKey;
    m_lookKey = key;
    if (kept_look::paintFromLook(this, e->region(), m_look, stale, [this](QPainter& p) { drawLook(p); })) ++m_looksMade;
}

void ArtistLinksLine::drawLook(QPainter& p) {
    QRect box = contentsRect();
    const int m = margin();
    box.adjust(m, m, -m, -m);
    QTextDocument doc;
    doc.setDefaultFont(font());
    doc.setDocumentMargin(0);
    QTextOption option = doc.defaultTextOption();
    option.setAlignment(alignment());
    option.setWrapMode(wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
    doc.setDefaultTextOption(option);
    doc.setHtml(text());
    doc.setTextWidth(box.width());
    const double height = doc.documentLayout()->documentSize().height();
    double y = 0;
    // Text taller than the box starts at its top instead of above it: box 20, text 16 gives y = 2;
    // text 30 gives 0.
    if (alignment() & Qt::AlignVCenter) y = std::max((box.height() - height) / 2, 0.0);
    else if (alignment() & Qt::AlignBottom) y = std::max(box.height() - height, 0.0);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
    p.translate(QPointF(box.x(), box.y() + y));
    p.setClipRect(QRectF(0, 0, box.width(), box.height()));
    doc.documentLayout()->draw(&p, context);
}

// The names that fit in `width` whole, the next one cut with an
// ellipsis; measured as the label lays its rich text out.
QString ArtistLinksLine::fitted(int width) const {
    if (width >= m_full.width()) return artistLinksHtml(m_artists, m_style, m_underline);
    // Plain font metrics and the rich-text layout can differ by a few pixels, so the room shrinks
    // in steps of 3 (100, 97, 94…) until the laid-out width fits.
    for (int room = width; room > 0; room -= 3) {
        const QString html = cutTo(room);
        if (laidWidth(html) <= width) return html;
    }
    return cutTo(0);
}

double ArtistLinksLine::laidWidth(const QString& html) const {
    QTextDocument doc;
    doc.setDefaultFont(font());
    doc.setDocumentMargin(0);
    doc.setHtml(html);
    return doc.idealWidth();
}

// Adds whole names while they fit and cuts the first that does not; later names are left out. With
// room 100, a first name of 60 and a separator of 8, the second gets 32. The names in `shown` are
// a prefix of the list, so their indices still match.
QString ArtistLinksLine::cutTo(int room) const {
    const QFontMetrics fm(font());
    const QString sep = QStringLiteral(", ");
    const QString colour = m_style.color.name(QColor::HexArgb);
    QStringList shown;
    int used = 0;
    for (int i = 0; i < m_artists.size(); ++i) {
        const int sepWidth = i > 0 ? fm.horizontalAdvance(sep) : 0;
        const QString cut = fm.elidedText(m_artists[i], Qt::ElideRight, std::max(0, room - used - sepWidth));
        if (cut == m_artists[i]) {
            shown << cut;
            used += sepWidth + fm.horizontalAdvance(cut);
            continue;
        }
        QString html = artistLinksHtml(shown, m_style, m_underline);
        if (cut.isEmpty() || cut == QString(QChar(0x2026))) {
            // Not a letter of the next name fits: the ellipsis alone.
            html += QStringLiteral("<span style=\"color:%1;\">%2</span>")
                        .arg(colour, (shown.isEmpty() ? QString() : sep) + QChar(0x2026));
        } else {
            if (!shown.isEmpty()) html += QStringLiteral("<span style=\"color:%1;\">, </span>").arg(colour);
            // The cut name keeps its own index, so clicking it opens the whole name's page.
            html += QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:underline;\">%3</a>")
                        .arg(QString::number(i), colour, cut.toHtmlEscaped());
        }
        return html;
    }
    return artistLinksHtml(m_artists, m_style, m_underline);
}
