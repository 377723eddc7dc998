/*
 * Paints a list of songs as rows in one of four looks and lets a row be dragged to a new place.
 * During a drag the view keeps the pressed row and the gap under the pointer, draws a line in that
 * gap, and on release emits both numbers. The model's move functions take the same kind of pair, a
 * row and a gap, and build the reordered list from it. Painting goes through the delegate, which
 * reads the song through the model's roles and keeps its icons and laid-out texts between paints,
 * so its const methods fill caches as they run.
 */
#include "widgets/queue_list_model.h"
#include "widgets/song_swipe_actions.h"
#include "core/service_registry.h"
#include "theme/app_color_notifier.h"
#include "theme/app_colors.h"
#include "widgets/glass_backdrop.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

// Works on its own copy of the list. `to` is a gap, not a row, so it may equal the size (after the
// last song); other out-of-range values give the list back unchanged.
SongList QueueListModel::moved(SongList songs, int from, int to) {
    if (from < 0 || from >= songs.size() || to < 0 || to > songs.size()) return songs;
    const int target = dropTarget(from, to);
    SongPtr song = songs.takeAt(from);
    // The clamp uses the size after the removal: with five songs, four remain here, so 4 is the
    // highest valid place and appends.
    songs.insert(std::clamp(target, 0, int(songs.size())), song);
    return songs;
}

// True means the two positions were valid, even if the song ends up where it was. The whole list
// is handed to setSongs, not a single row move.
bool QueueListModel::moveSong(int from, int to) {
    if (from < 0 || from >= rowCount() || to < 0 || to > rowCount()) return false;
    setSongs(moved(songs(), from, to));
    return true;
}

// ---------------------------------------------------------------------------

QueueRowDelegate::QueueRowDelegate(QWidget* view, Look look, QColor accent)
    : QStyledItemDelegate(view), m_view(view), m_look(look), m_accent(std::move(accent)),
      m_covers(new SongCoverThumbnails(view)) {}

// The service is looked up on the first call rather than in the constructor. The flag is set
// before the lookup, so the search runs once whatever it finds. The notifier is held weakly: once
// it is gone, lock() yields nothing and the given accent is used again.
QColor QueueRowDelegate::currentAccent() const {
    if (!m_colorsLooked && m_view) {
        m_colorsLooked = true;
        m_colors = ServiceRegistry::of(m_view).get<AppColorNotifier>();
    }
    // A view outside any window with the app's services keeps the colour it
    // was given.
    if (const auto colors = m_colors.lock()) return colors->color();
    return m_accent;
}

const QueueRowDelegate::Pieces& QueueRowDelegate::pieces(const QColor& accent, qreal dpr) const {
    // One set is kept, for the last accent and pixel ratio. A change of either overwrites it in
    // place, so a reference from an earlier call then shows the new set. The counter test covers
    // the first call, when nothing has been made yet.
    if (m_piecesMade > 0 && m_pieces.accent == accent.rgba() && m_pieces.dpr == dpr) return m_pieces;
    ++m_piecesMade;
    const QColor soft(255, 255, 255, 178);
    Pieces& made = m_pieces;
    made.accent = accent.rgba();
    made.dpr = dpr;
    made.onAccent = AppColors::_getContrastingTextColor(accent);
    made.note = AppIcons::pixmap(QStringLiteral("music-note"), soft, m_look == Look::Compact ? 14 : 20, dpr);
    made.heart = AppIcons::pixmap(QStringLiteral("heart"), QColor(0xFFE53935), 16, dpr);
    made.equalizer = AppIcons::pixmap(QStringLiteral("equalizer"), accent, 16, dpr);
    made.dots = AppIcons::pixmap(QStringLiteral("dots-vertical"), soft, 18, dpr);
    made.dotsOnAccent = AppIcons::pixmap(QStringLiteral("dots-vertical"), made.onAccent, 18, dpr);
    return made;
}

void QueueRowDelegate::drawText(QPainter* p, const QRect& box, int flags, const QFont& font, const QString& text,
                                bool elide) const {
    // The key holds the box's size but not its position, so a scrolled row finds its text again.
    // Colour is not part of it either; callers set the pen before calling. The high bit keeps the
    // elided and the unelided layout of one text apart.
    TextKey key{text, font.key(), box.size(), flags | (elide ? int(0x40000000) : 0)};
    auto found = m_texts.constFind(key);
    if (found == m_texts.constEnd()) {
        // Rows come and go with the queue: a bound keeps a long session's
        // cache small (the rows in view fill it again at once).
        if (m_texts.size() >= 512) m_texts.clear();
        ++m_textsLaidOut;
        // A row is one line: line breaks in a title show as spaces.
        found = m_texts.insert(key, KeptText(text, font, p->device(), box.size(), flags, elide));
    }
    found->draw(p, box);
}

int QueueRowDelegate::rowHeight(Look look) {
    switch (look) {
    case Look::Queue: return 60;
    case Look::Order: return 64;
    case Look::History: return 66;
    case Look::Compact: return 36;
    }
    return 60;
}

// Expects the full item rectangle, not the inset row. For a 400 wide, 60 high item at 0,0, right()
// is 399, so the menu starts at x 361, is 32 wide, and runs 52 high from y 4.
QRect QueueRowDelegate::menuRect(const QRect& row) { return QRect(row.right() - 38, row.top() + 4, 32, row.height() - 8); }

QSize QueueRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), rowHeight(m_look));
}

// Pieces are placed from left to right, with `x` carrying the next free column. The outer save and
// restore keep the swipe shift, fonts and pens of one row from reaching the next.
void QueueRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const qreal dpr = p->device()->devicePixelRatioF();
    const bool current = index.data(SongListModel::CurrentRole).toBool();
    // The accent of the moment, read at each paint with the text drawn on
    // it: a row painted with an older accent under the new text colour
    // can leave white on cyan.
    const QColor accent = currentAccent();
    const Pieces& icons = pieces(accent, dpr);
    const QColor soft(255, 255, 255, 178);
    QRect row = option.rect;
    // The insets leave gaps between the filled boxes: a 64 high Order row and a 60 high Queue row
    // both get a box 56 high. Compact rows fill their whole height.
    if (m_look == Look::Order) row = row.adjusted(12, 4, -12, -4);
    else if (m_look != Look::Compact) row = row.adjusted(4, 2, -4, -2);
    if (const int offset = m_swipe ? m_swipe->offsetFor(index) : 0; offset != 0) {
        // The panes are painted before the translate, so they stay in place while everything drawn
        // afterwards slides by the offset.
        if (const SongPtr song = index.data(SongListModel::SongRole).value<SongPtr>())
            m_swipe->paintPanes(p, row, *song, offset);
        p->translate(offset, 0);
    }

    // Background of the row.
    QColor fill;
    // A row matching no case leaves `fill` invalid, which is what lets the hover tint below show.
    // Order rows always get a fill, so they show no hover.
    if (m_look == Look::Queue && current) fill = accent;
    else if (m_look == Look::Order) fill = current ? QColor(accent.red(), accent.green(), accent.blue(), 77)
                                                   : QColor(255, 255, 255, 31);
    else if (m_look == Look::History && current) fill = QColor(accent.red(), accent.green(), accent.blue(), 102);
    else if (m_look == Look::Compact && current) fill = QColor(accent.red(), accent.green(), accent.blue(), 26);
    if (fill.isValid()) {
        QPainterPath box;
        box.addRoundedRect(QRectF(row), 8, 8);
        p->fillPath(box, fill);
    } else if (option.state & QStyle::State_MouseOver) {
        QPainterPath box;
        box.addRoundedRect(QRectF(row), 8, 8);
        p->fillPath(box, QColor(255, 255, 255, 12));
    }
    const QColor& onAccent = icons.onAccent;

    int x = row.left() + (m_look == Look::Order ? 8 : 6);
    // Position number.
    if (m_look == Look::Queue || m_look == Look::Compact) {
        const int w = m_look == Look::Compact ? 22 : 30;
        p->setFont(AppFonts::font(m_look == Look::Compact ? 11 : 16, 700));
        QColor c = m_look == Look::Queue ? (current ? onAccent : soft) : (current ? accent : QColor(255, 255, 255, 138));
        p->setPen(c);
        drawText(p, QRect(x, row.top(), w, row.height()), Qt::AlignCenter, p->font(), QString::number(index.row() + 1), false);
        x += w + 4;
    }
    // Cover.
    const int side = m_look == Look::History ? 50 : m_look == Look::Compact ? 28 : 40;
    const QRect cover(x, row.top() + (row.height() - side) / 2, side, side);
    const QString source = index.data(SongListModel::CoverRole).toString();
    // The thumbnail is asked for in device pixels: a 40 pixel cover at ratio 1.5 requests 60. A
    // null image, from an empty source or from the loader, leads to the grey placeholder.
    const QImage thumb = source.isEmpty() ? QImage() : m_covers->thumbnail(source, qRound(side * dpr));
    const qreal radius = m_look == Look::History ? 8 : m_look == Look::Compact ? 5 : 6;
    {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(cover), radius, radius);
        // This inner save limits the rounded clip to the cover; without its restore, the heart and
        // the texts would be clipped too.
        p->save();
        p->setClipPath(clip);
        if (!thumb.isNull()) {
            p->drawImage(cover, thumb);
        } else {
            p->fillRect(cover, QColor(0xFF424242));
            const int icon = m_look == Look::Compact ? 14 : 20;
            // The + 1 makes up for QRect::center() rounding down: in a 40 wide cover the centre is
            // 19, so a 20 wide icon starts at 19 - 10 + 1 = 10, with equal margins.
            p->drawPixmap(cover.center().x() - icon / 2 + 1, cover.center().y() - icon / 2 + 1, icons.note);
        }
        p->restore();
    }
    if (m_look == Look::History && index.data(SongListModel::FavoriteRole).toBool())
        p->drawPixmap(cover.right() - 15, cover.top() + 1, icons.heart);
    // right() is the last pixel inside the cover, hence the + 1 before the gap of 10. In a Queue
    // row at 0 the number starts at 10, the cover at 44 and the text at 94.
    x = cover.right() + 1 + 10;

    // Title over artists.
    int right = row.right() - 8;
    // Uses the same menu rectangle as the dots below, so the text ends short of them; change both
    // together.
    if (m_look == Look::Queue || m_look == Look::History) right = menuRect(option.rect).left() - 4;
    if (m_look == Look::Compact && current) right -= 22;
    // In a very narrow row `right` can fall left of `x`; the text box then has zero width instead
    // of a negative one.
    const int width = std::max(0, right - x);
    const int titleSize = m_look == Look::Compact ? 11 : 14;
    const QFont titleFont = AppFonts::font(titleSize, current && m_look != Look::History ? 800 : 500);
    const QFont artistFont = AppFonts::font(m_look == Look::Compact ? 10 : 13, 500);
    QColor titleColour = Qt::white;
    QColor artistColour = soft;
    // Queue paints on the solid accent, so both lines take the contrasting colour. The other looks
    // have a translucent fill: Compact tints the title, History the artists, and Order both.
    if (current) {
        if (m_look == Look::Queue) titleColour = artistColour = onAccent;
        else if (m_look == Look::Compact) titleColour = accent;
        else {
            if (m_look == Look::Order) titleColour = accent;
            artistColour = QColor(accent.red(), accent.green(), accent.blue(), 230);
        }
    }
    const int lineH = m_look == Look::Compact ? 14 : 20;
    // Centres the two lines as one block: in a 56 high Queue row, (56 - 20 - 17) / 2 = 9, so the
    // title starts 9 below the top and the artists at 29.
    const int top = row.top() + (row.height() - lineH - (m_look == Look::Compact ? 12 : 17)) / 2;
    p->setFont(titleFont);
    p->setPen(titleColour);
    drawText(p, QRect(x, top, width, lineH), Qt::AlignLeft | Qt::AlignVCenter, titleFont,
             index.data(SongListModel::TitleRole).toString(), true);
    const SongPtr song = index.data(SongListModel::SongRole).value<SongPtr>();
    // Also guards against a null song. Without names, History and Compact fall back to the single
    // artist field, possibly empty, while Queue and Order show a fixed text.
    const bool hasNames = song && song->artist_es && !song->artist_es->isEmpty();
    QString artists;
    if (hasNames) artists = song->artist_es->join(QStringLiteral(", "));
    else if (m_look == Look::History || m_look == Look::Compact) artists = song ? song->artist.value_or(QString()) : QString();
    else artists = QStringLiteral("Artista Desconocido");
    QFont underlined = artistFont;
    underlined.setUnderline(m_look != Look::Compact && hasNames);
    p->setFont(underlined);
    p->setPen(artistColour);
    drawText(p, QRect(x, top + lineH, width, m_look == Look::Compact ? 12 : 17), Qt::AlignLeft | Qt::AlignVCenter,
             underlined, artists, true);

    if (m_look == Look::Compact && current)
        p->drawPixmap(row.right() - 22, row.center().y() - 8, icons.equalizer);
    if (m_look == Look::Queue || m_look == Look::History) {
        const QRect menu = menuRect(option.rect);
        p->drawPixmap(menu.center().x() - 9, menu.center().y() - 9,
                      current && m_look == Look::Queue ? icons.dotsOnAccent : icons.dots);
    }
    p->restore();
}

// ---------------------------------------------------------------------------

ReorderableSongListView::ReorderableSongListView(QWidget* parent) : QListView(parent) {
    setSelectionMode(QAbstractItemView::NoSelection);
    // Lets the view assume one height for all rows, which holds as long as the delegate gives
    // every row the same size hint.
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
}

// Returns a gap from 0 to the row count. With 60 high rows from y 0, the first centre is 29: y 28
// gives gap 0, y 29 gives gap 1. Below the last centre it is the row count, and without a model 0.
int ReorderableSongListView::dropPositionAt(QPoint point) const {
    const int rows = model() ? model()->rowCount() : 0;
    for (int r = 0; r < rows; ++r) {
        const QRect rect = visualRect(model()->index(r, 0));
        if (point.y() < rect.center().y()) return r;
    }
    return rows;
}

void ReorderableSongListView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    // -1 marks a press that cannot start a drag: another button, or no row under the pointer.
    m_from = at.isValid() && event->button() == Qt::LeftButton ? at.row() : -1;
    m_pressAt = event->position().toPoint();
    m_dragging = false;
    m_drop = -1;
    event->accept();
}

void ReorderableSongListView::mouseMoveEvent(QMouseEvent* event) {
    if (m_from < 0 || !(event->buttons() & Qt::LeftButton)) return QListView::mouseMoveEvent(event);
    // Small movements stay a click: the drag starts once the horizontal and vertical distances add
    // up to 6, such as 3 and 3. After that, moving back to the start does not cancel it.
    if (!m_dragging && (event->position().toPoint() - m_pressAt).manhattanLength() < 6) return;
    m_dragging = true;
    m_drop = dropPositionAt(event->position().toPoint());
    viewport()->update();
}

void ReorderableSongListView::mouseReleaseEvent(QMouseEvent* event) {
    // The state is copied and reset before the signal goes out, so a slot that changes the model
    // or repaints the view finds no drag under way.
    const int from = m_from;
    const bool dragging = m_dragging;
    const int to = dragging ? dropPositionAt(event->position().toPoint()) : -1;
    m_from = m_drop = -1;
    m_dragging = false;
    viewport()->update();
    event->accept();
    if (dragging && from >= 0 && to >= 0) Q_EMIT rowDropped(from, to);
}

void ReorderableSongListView::paintEvent(QPaintEvent* event) {
    // The rows are painted first so that the drop line lies over them.
    QListView::paintEvent(event);
    if (!m_dragging || m_drop < 0 || !model()) return;
    QPainter p(viewport());
    const int rows = model()->rowCount();
    int y = 0;
    // The line sits at the top edge of the row after the gap. The last gap has no such row, so it
    // uses the pixel just below the final one.
    if (m_drop < rows) y = visualRect(model()->index(m_drop, 0)).top();
    else if (rows > 0) y = visualRect(model()->index(rows - 1, 0)).bottom() + 1;
    p.fillRect(QRect(12, y - 1, viewport()->width() - 24, 3), QColor(255, 255, 255, 200));
}
