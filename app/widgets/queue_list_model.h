#pragma once
#include "widgets/kept_text.h"
#include "widgets/song_list_model.h"

#include <QFont>
#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <memory>

// The play queue (or any list of songs a player panel shows) as a model:
// the songs of SongListModel plus the move of one row, with the drop rule of
// the order view (the target counts positions before the row was lifted).
class QueueListModel : public SongListModel {
    Q_OBJECT
public:
    using SongListModel::SongListModel;
    // Where a row lifted at `from` and dropped before position `to` (0 to the
    // row count, counted before the lift) lands once it is taken out.
    static int dropTarget(int from, int to) { return from < to ? to - 1 : to; }
    // The list after that move; out-of-range rows leave it as it is.
    static SongList moved(SongList songs, int from, int to);
    // Moves the row in place (the views keep their other rows).
    bool moveSong(int from, int to);
};

// Painted rows of the player panels: position number, rounded cover, title
// over artists, the current song highlighted. `Order` is the order view's
// boxed row; `History` has the larger cover with the favourite heart;
// `Compact` is the small window's row (28 px cover, equaliser on the current
// one). Nothing in a row is a widget.
class SlidableSongRows;
class AppColorNotifier;

class QueueRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Look { Queue, Order, History, Compact };
    QueueRowDelegate(QWidget* view, Look look, QColor accent);
    void setAccent(const QColor& accent) { m_accent = accent; }
    // The app's accent now, else the one given.
    QColor currentAccent() const;
    // The swipe gesture of the list: a shifted row shows its actions beside it.
    void setSwipe(SlidableSongRows* swipe) { m_swipe = swipe; }
    Look look() const { return m_look; }
    static int rowHeight(Look look);
    // The three-dot button of a row (normal and history rows).
    static QRect menuRect(const QRect& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // How often the row's colours and icons were made afresh: once, then
    // only when the accent or the screen's pixel ratio changes.
    int piecesMade() const { return m_piecesMade; }
    // How many row texts were elided and shaped afresh: once per text,
    // font and box; a repaint with nothing changed lays out none.
    int textsLaidOut() const { return m_textsLaidOut; }

private:
    // What every row of one accent and pixel ratio draws with: the colours
    // derived from the accent and the icons in each state's colour.
    struct Pieces {
        QRgb accent = 0;
        qreal dpr = 0;
        QColor onAccent;
        QPixmap note, heart, equalizer, dots, dotsOnAccent;
    };
    const Pieces& pieces(const QColor& accent, qreal dpr) const;

    QPointer<QWidget> m_view;
    Look m_look;
    QColor m_accent;
    // The window's accent notifier, found on the first paint (the view is
    // in its window by then): walking the parents for it at every row paint
    // showed in the profile of skins that repaint while paused.
    mutable std::weak_ptr<AppColorNotifier> m_colors;
    mutable bool m_colorsLooked = false;
    mutable Pieces m_pieces;
    mutable int m_piecesMade = 0;
    // A row text elided to its box and shaped once, drawn as drawText would
    // (the same layout, offsets and clip): skins that animate behind the
    // list repaint its rows many times a second, and shaping the same
    // titles every time was a tenth of such a skin's paused cost.
    struct TextKey {
        QString text;
        QString font;
        QSize box;
        int flags = 0;
        bool operator==(const TextKey&) const = default;
    };
    friend size_t qHash(const TextKey& k, size_t seed) { return qHashMulti(seed, k.text, k.font, k.box.width(), k.box.height(), k.flags); }
    void drawText(QPainter* p, const QRect& box, int flags, const QFont& font, const QString& text, bool elide) const;
    mutable QHash<TextKey, KeptText> m_texts;
    mutable int m_textsLaidOut = 0;
    SongCoverThumbnails* m_covers;
    SlidableSongRows* m_swipe = nullptr;  // a child of the same view
};

// A list whose rows the user drags to a new place: a press, a move of a few
// pixels, the drop line follows the pointer, and the release reports the
// row and the drop position counted before the lift. Rows take no taps.
class ReorderableSongListView : public QListView {
    Q_OBJECT
public:
    explicit ReorderableSongListView(QWidget* parent = nullptr);
    // The drop position (0 to the row count) for a point in the viewport.
    int dropPositionAt(QPoint viewportPoint) const;

Q_SIGNALS:
    void rowDropped(int from, int to);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_from = -1;
    int m_drop = -1;
    QPoint m_pressAt;
    bool m_dragging = false;
};
