#pragma once
#include "widgets/text_style.h"

#include <QLabel>
#include <QPixmap>
#include <QStringList>

class QTextDocument;

// The artists as links. In one line it is cut with an ellipsis when wider
// than its box: the rich text of a plain QLabel would be clipped mid-letter
// with no sign that more follows. The cut is made again at each width, and
// the full list stays the line's accessible name.
//
// Skins that animate while paused repaint what lies over their moving
// layers many times a second, and a rich-text label lays its text out and
// draws it afresh at every paint. The line draws its look once per text,
// width, font, colour and pixel ratio and copies it after; with the
// keyboard focus on it (where a link shows its highlight) it paints live.
class ArtistLinksLine : public QLabel {
public:
    ArtistLinksLine(const QStringList& artists, const TextStyle& style, bool underlineSeparators, int maxLines);
    ~ArtistLinksLine() override;
    // What the whole list needs, whatever width it was cut to.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // How many times the line laid its text out and drew its look.
    int looksMade() const { return m_looksMade; }
    // The links line of the full player: links that open each artist's page,
    // a pointing cursor, at most `maxLines` lines high.
    static ArtistLinksLine* build(const QStringList& artists, const TextStyle& style, bool underlineSeparators,
                                  int maxLines);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QString fitted(int width) const;
    double laidWidth(const QString& html) const;
    QString cutTo(int room) const;
    // The look drawn as the label lays rich text out (its contents box, the
    // text's horizontal alignment, centred or pushed down as asked).
    void drawLook(QPainter& p);
    QStringList m_artists;
    TextStyle m_style;
    bool m_underline;
    int m_maxLines;
    QSize m_full;
    QPixmap m_look;
    QString m_lookKey;
    int m_looksMade = 0;
};
