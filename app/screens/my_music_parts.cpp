/*
 * Paints the rows and tiles of the favourites lists, maps clicks on them to signals, and supplies
 * the grid, search field, tab strip, batch progress bar and download sheet around them. Each
 * delegate reads the song from the model's SongRole, takes the accent, current song and downloaded
 * ids from its RowContext, and repaints its view when a cover thumbnail is ready. Painting and hit
 * testing share the same rectangle helpers, so a change there moves both the drawing and its click
 * area. Rounded faces and placeholders come from static image caches, which rely on painting in
 * one thread. The sheet hands its chosen number back through the navigator route that the
 * coroutine at the end awaits.
 */
#include "screens/my_music_parts.h"
#include "widgets/list_keys.h"
#include "utils/count_text.h"

#include "core/navigator.h"
#include "presentation/my_music_library.h"
#include "services/download_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/glass_backdrop.h"
#include "widgets/library_parts.h"
#include "widgets/song_list_model.h"
#include "widgets/song_swipe_actions.h"

#include <QAbstractItemView>
#include <QHash>
#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace my_music {
// A non-blank offline value wins over the remote one, and it is returned untrimmed. A remote thumb
// counts only when it starts with "http"; anything else gives an empty string, which coverImage
// turns into a null image and so into the placeholder.
QString coverSourceFor(const Song& song) {
    if (song.thumbOffline && !song.thumbOffline->trimmed().isEmpty()) return *song.thumbOffline;
    if (song.thumb && song.thumb->startsWith(QLatin1String("http"))) return *song.thumb;
    return {};
}

// The radius applies to real covers and placeholders alike, so both have the same outline in a
// list.
void drawCoverOrPlaceholder(QPainter* p, const QRectF& rect, const QImage& image, qreal radius) {
    if (!image.isNull()) {
        library_parts::drawCover(p, rect, image, radius, QString(), 0, QColor());
        return;
    }
    // The same few placeholders are drawn on every frame: they are kept as
    // images, which paint as a plain copy.
    const qreal dpr = p->device()->devicePixelRatioF();
    // The key holds everything that changes the pixels: width, height, radius and device pixel
    // ratio. A new input to the drawing below must be added to it, or an image made for other
    // values would be reused.
    static QHash<QString, QImage> kept;
    const QString key = QString::number(rect.width()) + QLatin1Char('x') + QString::number(rect.height()) +
                        QLatin1Char('r') + QString::number(radius) + QLatin1Char('d') + QString::number(dpr);
    auto it = kept.constFind(key);
    if (it == kept.constEnd()) {
        // The cache is emptied before an insert once it holds 33 images, so resizing through many
        // cover sizes cannot make it grow without limit.
        if (kept.size() > 32) kept.clear();
        // The image is allocated in device pixels and then tagged with the ratio, so the drawing
        // below stays in logical units. A 48 px cover at ratio 1.5 gets a 72 px image.
        QImage img((rect.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        QPainter ip(&img);
        ip.setRenderHint(QPainter::Antialiasing);
        const QRectF local(QPointF(0, 0), rect.size());
        QPainterPath clip;
        clip.addRoundedRect(local, radius, radius);
        ip.fillPath(clip, QColor(0xFF303030));
        // The note takes 52% of the width, cut to whole pixels and capped at 32: a 48 px cover
        // gets 24 px, and from 62 px on it stays at 32.
        const int icon = std::min(32, int(rect.width() * 0.52));
        ip.drawPixmap(QPointF(local.center().x() - icon / 2.0, local.center().y() - icon / 2.0),
                      AppIcons::pixmap(QStringLiteral("music-note"), QColor(255, 255, 255, 97), icon, dpr));
        // Painting ends before the image goes into the hash, because copying a QImage with an
        // active painter forces a deep copy.
        ip.end();
        it = kept.insert(key, img);
    }
    p->drawImage(rect.topLeft(), *it);
}

// Picks the first source that has text: the non-blank names of artist_es, then artist, then a
// fixed Spanish fallback. A list of "A", a blank and "B" gives "A, B"; a list of blanks alone
// falls through to artist.
QString embeddedArtistText(const Song& song) {
    QStringList names;
    if (song.artist_es)
        for (const QString& n : *song.artist_es)
            if (!n.trimmed().isEmpty()) names << n;
    if (!names.isEmpty()) return names.join(QStringLiteral(", "));
    if (song.artist && !song.artist->trimmed().isEmpty()) return *song.artist;
    return QStringLiteral("Artista desconocido");
}
}  // namespace my_music

namespace {
// The size is in device pixels, so callers multiply by the pixel ratio first. Paint calls this
// again after thumbnailReady, which is how a cover that arrives later replaces the placeholder.
QImage coverImage(SongCoverThumbnails* covers, const Song& song, int pixels) {
    const QString source = my_music::coverSourceFor(song);
    if (source.isEmpty()) return {};
    return covers->thumbnail(source, pixels);
}

void drawDots(QPainter* p, const QRect& r, qreal dpr) {
    p->drawPixmap(r.center().x() - 10, r.center().y() - 10,
                  AppIcons::pixmap(QStringLiteral("dots-vertical"), QColor(255, 255, 255, 170), 20, dpr));
}

// An item view draws its rows in the viewport, so updating the view widget itself would not redraw
// them. A null view is ignored.
void repaintView(QWidget* view) {
    if (auto* v = qobject_cast<QAbstractItemView*>(view)) v->viewport()->update();
    else if (view) view->update();
}

// The delegates act on the release only; press, move and double-click events are passed back with
// false, so the view goes on handling them.
bool isRelease(QEvent* e) { return e->type() == QEvent::MouseButtonRelease; }

// A card or tile face (rounded fill and 1 px outline) drawn once into an
// image: filling the antialiased shape again for every row on every frame
// is most of a scroll frame, copying the kept image is cheap.
const QImage& roundedFace(QSize size, qreal radius, const QColor& fill, const QColor& line, qreal dpr) {
    // The returned reference points into this hash and holds only until a later call inserts or
    // clears. Callers pass it straight to drawImage and must not keep it.
    static QHash<QString, QImage> kept;
    // Both colours enter the key with their alpha, so normal, hovered and current faces are kept
    // as separate images.
    const QString key = QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height()) +
                        QLatin1Char('r') + QString::number(radius) + QLatin1Char('f') +
                        QString::number(fill.rgba(), 16) + QLatin1Char('l') + QString::number(line.rgba(), 16) +
                        QLatin1Char('d') + QString::number(dpr);
    auto it = kept.constFind(key);
    if (it != kept.constEnd()) return *it;
    // Clearing comes before the insert, so the entry returned below is never the one removed.
    if (kept.size() > 64) kept.clear();
    QImage img(size * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the 1 px pen on pixel centres and keeps it inside the image.
    // For a width of 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to 100; without
    // the inset its outer half would be cut off.
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(shape, fill);
    p.setPen(QPen(line, 1));
    p.drawPath(shape);
    p.end();
    return *kept.insert(key, img);
}
}  // namespace

// ---- phone card ---------------------------------------------------------------

FavoriteCardDelegate::FavoriteCardDelegate(QWidget* view, my_music::RowContext context)
    : QStyledItemDelegate(view), m_view(view), m_context(std::move(context)), m_covers(new SongCoverThumbnails(view)) {
    // With this as the receiver, the connection ends when the delegate is destroyed, so the lambda
    // cannot run on a dead object.
    connect(m_covers, &SongCoverThumbnails::thumbnailReady, this, [this] { repaintView(m_view); });
}

// All other card geometry starts from this rectangle. The 4 px above and below leave an 8 px gap
// between neighbouring cards, and hitAt treats a click in that gap as no hit.
QRect FavoriteCardDelegate::cardRect(const QRect& row) { return row.adjusted(12, 4, -12, -4); }
// QRect::right() is the last pixel inside, so starting at right - 47 with width 48 ends exactly on
// the card's edge. The full card height is clickable, not just the dots.
QRect FavoriteCardDelegate::menuRect(const QRect& row) {
    const QRect c = cardRect(row);
    return QRect(c.right() - 47, c.top(), 48, c.height());
}
// Ends on the pixel just before the menu area, so the two targets touch without overlapping.
QRect FavoriteCardDelegate::downloadRect(const QRect& row) {
    const QRect m = menuRect(row);
    return QRect(m.left() - 40, m.center().y() - 20, 40, 40);
}
// The 40 px on the left are the column in which paintCard centres the row number; both values must
// change together.
QRect FavoriteCardDelegate::coverRect(const QRect& row) {
    const QRect c = cardRect(row);
    return QRect(c.left() + 40, c.center().y() - kCover / 2, kCover, kCover);
}

// Lays the artist names out on one line, one rectangle per name, for both paintCard and hitAt.
// Names that would start at or beyond the space before the download area are dropped, and the last
// one kept may be narrowed.
QList<QPair<QRect, QString>> FavoriteCardDelegate::artistRects(const QRect& row, const Song& song) {
    QList<QPair<QRect, QString>> out;
    const QRect cover = coverRect(row);
    const int left = cover.right() + 13;
    const int right = downloadRect(row).left() - 6;
    const QFontMetrics fm(AppFonts::font(12, 600));
    int x = left;
    const int y = cover.top() + 44;
    for (const QString& name : getArtistsSafe(song)) {
        // The 2 px of slack keep rounding from eliding a name that does fit.
        const int w = fm.horizontalAdvance(name) + 2;
        if (x >= right) break;
        out << qMakePair(QRect(x, y, std::min(w, right - x), 18), name);
        // x moves by the full width, not the narrowed one. With 30 px left and a name needing 50,
        // the rectangle is 30 px wide, x passes the right edge and the loop ends at the next name.
        // The separator width must match the one paintCard uses for the dot.
        x += w + fm.horizontalAdvance(QStringLiteral(" · "));
    }
    return out;
}

// Must stay the same test as the one before the download icon in paintCard, or an undrawn button
// would take clicks or a drawn one would ignore them.
bool FavoriteCardDelegate::showsDownloadButton(const Song& song) const {
    const DownloadProgress& progress = DownloadService::getDownloader(song.id);
    return !progress.isDownloading() && !m_context.downloadedIds().contains(song.id);
}

// Tests from the most specific area to the widest, since menu, download and artist areas all lie
// within the card. When the download button is not shown, its area falls through and counts as the
// card. A point outside the card returns a default Hit.
FavoriteCardDelegate::Hit FavoriteCardDelegate::hitAt(const QRect& row, const Song& song, bool showsDownload,
                                                      QPoint point) {
    if (!cardRect(row).contains(point)) return {};
    if (menuRect(row).contains(point)) return {Part::Menu, {}};
    if (showsDownload && downloadRect(row).contains(point)) return {Part::Download, {}};
    // The 18 px high name is enlarged to 26 px for clicking. Where two enlarged areas overlap, the
    // first name wins.
    for (const auto& [rect, name] : artistRects(row, song))
        if (rect.adjusted(-2, -4, 2, 4).contains(point)) return {Part::Artist, name};
    return {Part::Card, {}};
}

// Runs on every paint of a card, so the set of ids ensures one connection per song instead of one
// more per frame. The view is the receiver, which ends the connection when the view is destroyed.
void FavoriteCardDelegate::watchProgress(const QString& songId) const {
    if (m_watched.contains(songId) || !m_view) return;
    m_watched.insert(songId);
    QPointer<QWidget> view = m_view;
    connect(&DownloadService::getDownloader(songId), &NotifierBase::changed, m_view.data(),
            [view] { repaintView(view); });
}

// The swipe panes are painted at the card's resting place first; the translation then slides the
// card over them. The focus mark comes after restore() and therefore stays at the resting place.
void FavoriteCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const SongPtr song = index.data(SongListModel::SongRole).value<SongPtr>();
    if (!song) return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const int offset = m_swipe ? m_swipe->offsetFor(index) : 0;
    if (offset != 0) {
        m_swipe->paintPanes(p, cardRect(option.rect), *song, offset);
        p->translate(offset, 0);
    }
    paintCard(p, option.rect, *song, index.row() + 1);
    p->restore();
    paintRowFocus(p, option, QRectF(cardRect(option.rect)), m_context.accent(), 14);
}

void FavoriteCardDelegate::paintCard(QPainter* p, const QRect& row, const Song& song, int number) const {
    const qreal dpr = p->device()->devicePixelRatioF();
    const QColor accent = m_context.accent();
    // The check for an empty id keeps songs without one from being marked as current when nothing
    // is playing and currentId is empty.
    const bool current = !song.id.isEmpty() && song.id == m_context.currentId();
    const QRect card = cardRect(row);
    QColor fill = current ? accent : QColor(255, 255, 255);
    // Alpha is set apart from the colour: the current card gets a light accent fill with a strong
    // border, the others a barely visible white.
    fill.setAlpha(current ? 38 : 10);
    QColor border = current ? accent : QColor(255, 255, 255);
    border.setAlpha(current ? 200 : 18);
    p->drawImage(card.topLeft(), roundedFace(card.size(), 16, fill, border, dpr));

    p->setFont(AppFonts::font(12, 700));
    p->setPen(accent);
    p->drawText(QRect(card.left(), card.top(), 40, card.height()), Qt::AlignCenter, QString::number(number));

    const QRect cover = coverRect(row);
    my_music::drawCoverOrPlaceholder(p, cover, coverImage(m_covers, song, qRound(kCover * dpr)), 10);
    // Subscribing from paint limits the connections to songs that have been drawn.
    watchProgress(song.id);
    const DownloadProgress& progress = DownloadService::getDownloader(song.id);
    const bool downloaded = m_context.downloadedIds().contains(song.id);
    // A running download takes precedence over the downloaded badge, so a song that is both shows
    // the ring.
    if (progress.isDownloading()) {
        QPainterPath veil;
        veil.addRoundedRect(cover, 10, 10);
        p->fillPath(veil, QColor(0, 0, 0, 140));
        const QRectF ring(cover.center().x() - 14 + 0.5, cover.center().y() - 14 + 0.5, 28, 28);
        p->setPen(QPen(QColor(255, 255, 255, 50), 3));
        // The inset of half the 3 px pen keeps the stroke within the 28 px box; the track and the
        // progress arc must use the same one to lie on top of each other.
        p->drawEllipse(ring.adjusted(1.5, 1.5, -1.5, -1.5));
        p->setPen(QPen(accent, 3, Qt::SolidLine, Qt::RoundCap));
        // drawArc counts in sixteenths of a degree: 90 * 16 starts at the top and a negative span
        // runs clockwise. A progress of 0.25 gives -1440, a quarter turn. The clamp holds values
        // outside 0 to 1 to an empty or full ring.
        p->drawArc(ring.adjusted(1.5, 1.5, -1.5, -1.5), 90 * 16,
                   -int(std::clamp(progress.progress(), 0.0, 1.0) * 360 * 16));
    } else if (downloaded) {
        // Starting 17 px before the inclusive right and bottom pixels places the 18 px badge flush
        // with the cover's corner.
        const QRectF badge(cover.right() - 17, cover.bottom() - 17, 18, 18);
        p->setPen(QPen(QColor(0xFF121212), 2));
        p->setBrush(QColor(0xFF33C46B));
        p->drawEllipse(badge);
        p->setBrush(Qt::NoBrush);
        p->drawPixmap(QPointF(badge.center().x() - 6, badge.center().y() - 6),
                      AppIcons::pixmap(QStringLiteral("check"), Qt::white, 12, dpr));
    }

    const int left = cover.right() + 13;
    const int right = downloadRect(row).left() - 6;
    // In a very narrow row the download area can lie left of the text start; the limit stops the
    // width from becoming negative.
    const int width = std::max(0, right - left);
    const QFont titleFont = AppFonts::font(15, 800);
    const QFont albumFont = AppFonts::font(12);
    p->setFont(titleFont);
    p->setPen(Qt::white);
    p->drawText(QRect(left, cover.top() + 2, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(titleFont).elidedText(song.title, Qt::ElideRight, width));
    p->setFont(albumFont);
    p->setPen(QColor(255, 255, 255, 150));
    const QString album = song.album && !song.album->trimmed().isEmpty() ? *song.album : QStringLiteral("Album desconocido");
    p->drawText(QRect(left, cover.top() + 23, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(albumFont).elidedText(album, Qt::ElideRight, width));
    const QFont artistFont = AppFonts::font(12, 600);
    p->setFont(artistFont);
    const QFontMetrics afm(artistFont);
    // These are the rectangles hitAt tests, so each drawn name is clickable where it appears.
    const auto artists = artistRects(row, song);
    for (int i = 0; i < artists.size(); ++i) {
        const auto& [rect, name] = artists[i];
        p->setPen(accent);
        p->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, afm.elidedText(name, Qt::ElideRight, rect.width()));
        // The dot is drawn only between two names that both got a rectangle, never after the last
        // one.
        if (i + 1 < artists.size()) {
            p->setPen(QColor(255, 255, 255, 90));
            p->drawText(QRect(rect.right() + 1, rect.top(), afm.horizontalAdvance(QStringLiteral(" · ")), rect.height()),
                        Qt::AlignCenter, QStringLiteral("·"));
        }
    }

    if (!progress.isDownloading() && !downloaded) {
        const QRect d = downloadRect(row);
        p->drawPixmap(d.center().x() - 11, d.center().y() - 11,
                      AppIcons::pixmap(QStringLiteral("download-circle-outline"), accent, 22, dpr));
    }
    drawDots(p, menuRect(row), dpr);
}

// The row takes the width offered by the view; 360 only serves while the option carries no width.
// The height is fixed, so it does not depend on the song.
QSize FavoriteCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width() > 0 ? option.rect.width() : 360, kRowHeight};
}

// Turns a left-button release into exactly one signal and returns true to mark it as handled.
// Artist hits send the name, the others the index.
bool FavoriteCardDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    if (!isRelease(event)) return false;
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton) return false;
    // While any row is swiped open, or this one is displaced, a release must not play or open
    // anything. It also means the hit test below can use the resting rectangles, as the card is
    // not shifted.
    if (m_swipe && (m_swipe->openRow().isValid() || m_swipe->offsetFor(index) != 0)) return false;
    const SongPtr song = index.data(SongListModel::SongRole).value<SongPtr>();
    if (!song) return false;
    const Hit hit = hitAt(option.rect, *song, showsDownloadButton(*song), me->position().toPoint());
    switch (hit.part) {
    // The menu gets the global position, because a popup is placed in screen coordinates while the
    // hit test works in those of the view.
    case Part::Menu: Q_EMIT menuRequested(index, me->globalPosition().toPoint()); return true;
    case Part::Download: Q_EMIT downloadRequested(index); return true;
    case Part::Artist: Q_EMIT artistRequested(hit.artist); return true;
    case Part::Card: Q_EMIT playRequested(index); return true;
    case Part::None: return false;
    }
    return false;
}

// ---- desktop tile -------------------------------------------------------------

FavoriteTileDelegate::FavoriteTileDelegate(QWidget* view, my_music::RowContext context)
    : QStyledItemDelegate(view), m_view(view), m_context(std::move(context)), m_covers(new SongCoverThumbnails(view)) {
    connect(m_covers, &SongCoverThumbnails::thumbnailReady, this, [this] { repaintView(m_view); });
}

void FavoriteTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const SongPtr song = index.data(SongListModel::SongRole).value<SongPtr>();
    if (!song) return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const qreal dpr = p->device()->devicePixelRatioF();
    const QColor accent = m_context.accent();
    const bool current = song->id == m_context.currentId();
    const bool hover = option.state & QStyle::State_MouseOver;
    // The tile keeps its set size at the left of the cell and shrinks only in width when the cell
    // is narrower.
    const QRect tile(option.rect.topLeft(), QSize(std::min(m_tile.width(), option.rect.width()), m_tile.height()));
    QColor fill(255, 255, 255, hover ? 22 : 12);
    // The current song's tint replaces the hover fill, so hovering over it does not change its
    // face.
    if (current) fill = QColor(accent.red(), accent.green(), accent.blue(), 46);
    p->drawImage(tile.topLeft(), roundedFace(tile.size(), 16, fill, current ? accent : QColor(255, 255, 255, hover ? 40 : 20), dpr));

    // The cover is a square with an 8 px margin. A tile 180 px wide gives a 164 px cover,
    // requested at 328 px when the ratio is 2.
    const int side = tile.width() - 16;
    const QRect cover(tile.left() + 8, tile.top() + 8, side, side);
    my_music::drawCoverOrPlaceholder(p, cover, coverImage(m_covers, *song, qRound(side * dpr)), 12);
    // The badge stays on the current tile without hover, showing the equalizer; on other tiles it
    // appears as a play symbol under the mouse.
    if (hover || current) {
        const QRectF badge(cover.right() - 37, cover.bottom() - 37, 32, 32);
        p->setPen(Qt::NoPen);
        p->setBrush(accent);
        p->drawEllipse(badge);
        p->drawPixmap(QPointF(badge.center().x() - 10, badge.center().y() - 10),
                      AppIcons::pixmap(current ? QStringLiteral("equalizer") : QStringLiteral("play"), Qt::white, 20, dpr));
        p->setBrush(Qt::NoBrush);
    }
    if (m_context.downloadedIds().contains(song->id)) {
        const QRectF mark(cover.left() + 6, cover.top() + 6, 18, 18);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0xFF33C46B));
        p->drawEllipse(mark);
        p->setBrush(Qt::NoBrush);
        p->drawPixmap(QPointF(mark.center().x() - 6, mark.center().y() - 6),
                      AppIcons::pixmap(QStringLiteral("check"), Qt::white, 12, dpr));
    }
    const int w = side;
    const QFont titleFont = AppFonts::font(13, 800);
    const QFont artistFont = AppFonts::font(11);
    p->setFont(titleFont);
    p->setPen(Qt::white);
    // The text hangs below the cover and ends 34 px beyond the tile's width, measured from its
    // top: at 180 px wide it needs a height of 214. A lower tile height would let the artist line
    // run out of the face.
    p->drawText(QRect(cover.left(), cover.bottom() + 8, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(titleFont).elidedText(song->title, Qt::ElideRight, w));
    p->setFont(artistFont);
    p->setPen(QColor(255, 255, 255, 150));
    p->drawText(QRect(cover.left(), cover.bottom() + 27, w, 16), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(artistFont).elidedText(songArtistsText(*song), Qt::ElideRight, w));
    p->restore();
    // Drawn after restore(), so the pen, brush and font set above do not carry over into the focus
    // mark.
    paintRowFocus(p, option, QRectF(tile), accent, 16);
}

QSize FavoriteTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return m_tile; }

// The release has to fall within the cell, so dragging off a tile before letting go does not play
// it. The cell is tested, not the narrower tile, so free space beside the tile plays too.
bool FavoriteTileDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    if (!isRelease(event)) return false;
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton || !option.rect.contains(me->position().toPoint())) return false;
    Q_EMIT playRequested(index);
    return true;
}

// ---- embedded row -------------------------------------------------------------

EmbeddedFavoriteRowDelegate::EmbeddedFavoriteRowDelegate(QWidget* view, my_music::RowContext context)
    : QStyledItemDelegate(view), m_view(view), m_context(std::move(context)), m_covers(new SongCoverThumbnails(view)) {
    connect(m_covers, &SongCoverThumbnails::thumbnailReady, this, [this] { repaintView(m_view); });
}

// Used for the dots, for the right limit of the text and for the click test, so the row stays
// consistent if it moves.
QRect EmbeddedFavoriteRowDelegate::menuRect(const QRect& row) {
    // Top right, 4 px from the top and 8 px from the right.
    return QRect(row.right() - 8 - 35, row.top() + 4, 36, 36);
}

void EmbeddedFavoriteRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    const SongPtr song = index.data(SongListModel::SongRole).value<SongPtr>();
    if (!song) return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const qreal dpr = p->device()->devicePixelRatioF();
    const QColor accent = m_context.accent();
    const bool current = song->id == m_context.currentId();
    const QRect row = option.rect;
    // The line separates a row from the one above, so the first row has none. The box below starts
    // 3 px down to stay clear of it.
    if (index.row() > 0) p->fillRect(QRect(row.left() + 8, row.top(), row.width() - 16, 1), QColor(255, 255, 255, 16));
    const QRect box = row.adjusted(2, 3, -2, -2);
    if (current) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p->fillPath(shape, QColor(accent.red(), accent.green(), accent.blue(), 40));
        p->setPen(QPen(accent, 1));
        p->drawPath(shape);
    } else if (option.state & QStyle::State_MouseOver) {
        QPainterPath shape;
        shape.addRoundedRect(box, 12, 12);
        p->fillPath(shape, QColor(255, 255, 255, 10));
    }
    p->setFont(AppFonts::font(12, 600));
    p->setPen(current ? accent : QColor(255, 255, 255, 110));
    p->drawText(QRect(box.left(), box.top(), 36, box.height()), Qt::AlignCenter, QString::number(index.row() + 1));
    const QRect cover(box.left() + 38, box.center().y() - 24, 48, 48);
    my_music::drawCoverOrPlaceholder(p, cover, coverImage(m_covers, *song, qRound(48 * dpr)), 8);
    const int left = cover.right() + 13;
    // The current row gives up 34 px instead of 8 for the equalizer. That 20 px icon starts 28 px
    // before the menu, which leaves 6 px after the text and 8 px before the menu.
    const int right = menuRect(row).left() - (current ? 34 : 8);
    const int width = std::max(0, right - left);
    const QFont titleFont = AppFonts::font(14, 800);
    const QFont artistFont = AppFonts::font(12);
    p->setFont(titleFont);
    p->setPen(Qt::white);
    p->drawText(QRect(left, cover.top() + 4, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(titleFont).elidedText(song->title, Qt::ElideRight, width));
    p->setFont(artistFont);
    p->setPen(QColor(255, 255, 255, 140));
    p->drawText(QRect(left, cover.top() + 25, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(artistFont).elidedText(my_music::embeddedArtistText(*song), Qt::ElideRight, width));
    if (current)
        p->drawPixmap(menuRect(row).left() - 28, box.center().y() - 10,
                      AppIcons::pixmap(QStringLiteral("equalizer"), accent, 20, dpr));
    drawDots(p, menuRect(row), dpr);
    p->restore();
    paintRowFocus(p, option, QRectF(option.rect).adjusted(4, 1, -4, -1), m_context.accent(), 10);
}

QSize EmbeddedFavoriteRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width() > 0 ? option.rect.width() : 360, kRowHeight};
}

// Only the menu area is told apart here; a left release elsewhere in the row plays the song,
// artist names included.
bool EmbeddedFavoriteRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) {
    if (!isRelease(event)) return false;
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton) return false;
    if (menuRect(option.rect).contains(me->position().toPoint())) {
        Q_EMIT menuRequested(index, me->globalPosition().toPoint());
        return true;
    }
    Q_EMIT playRequested(index);
    return true;
}

// ---- desktop grid ---------------------------------------------------------------

FavoritesGridView::FavoritesGridView(QWidget* parent) : QListView(parent) {
    // Qt no longer clears the viewport before painting, so paintEvent has to lay the backdrop over
    // the exposed area before the tiles. Without that, old tiles would remain visible.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Drops the kept backdrop through the callback, since an image rendered with the former look
    // no longer matches the widgets behind the grid.
    UiLook::follow(this, [this] { invalidateBackdrop(); });
}

// A null image is the signal for paintEvent to render the backdrop again.
void FavoritesGridView::invalidateBackdrop() {
    m_backdrop = QImage();
    viewport()->update();
}

void FavoritesGridView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    // The backdrop stays where it is while the tiles move: a moved copy of
    // the old frame would carry it along.
    viewport()->update();
}

// Builds an image of what lies behind the viewport, so that scrolling can copy it instead of
// painting every ancestor on each frame. It stores the position and window size it was made for,
// which paintEvent compares later.
void FavoritesGridView::renderBackdrop() {
    QWidget* port = viewport();
    const qreal dpr = port->devicePixelRatioF();
    QImage img((QSizeF(port->size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        // Each widget on the way from the window down to the grid paints its
        // own part behind the viewport; nothing else overlaps the grid.
        QList<QWidget*> behind;
        // Prepending puts the window first and the direct parent last, so inner widgets paint over
        // outer ones as they do on screen. The walk stops at the window, even if that has a parent
        // of its own.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            behind.prepend(w);
            if (w->isWindow()) break;
        }
        // The region is the viewport's area in the coordinates of w, drawn at the image's origin:
        // a viewport at (220, 96) in the window takes its pixels from there. Leaving out
        // DrawChildren keeps each call to the widget itself, so the grid is not rendered into its
        // own backdrop.
        for (QWidget* w : std::as_const(behind))
            w->render(&p, QPoint(0, 0), QRegion(QRect(port->mapTo(w, QPoint(0, 0)), port->size())),
                      w->isWindow() ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
    }
    m_backdrop = img;
    m_offset = port->mapTo(window(), QPoint(0, 0));
    m_windowSize = window()->size();
    ++m_renders;
}

void FavoritesGridView::paintEvent(QPaintEvent* event) {
    QWidget* port = viewport();
    // Must round just as renderBackdrop does; otherwise the sizes could differ for good and the
    // backdrop would be rendered on every paint. Comparing device pixels also catches a changed
    // pixel ratio.
    const QSize pixels = (QSizeF(port->size()) * port->devicePixelRatioF()).toSize();
    if (m_backdrop.isNull() || m_backdrop.size() != pixels || m_offset != port->mapTo(window(), QPoint(0, 0)) ||
        m_windowSize != window()->size())
        renderBackdrop();
    {
        // This painter lives in its own block because it must end before QListView::paintEvent
        // opens another one on the same viewport.
        QPainter p(port);
        const QRect r = event->rect();
        const qreal dpr = m_backdrop.devicePixelRatio();
        // The source rectangle counts in image pixels, the target in logical ones. At ratio 2, an
        // exposed area starting at (10, 20) is read from (20, 40).
        p.drawImage(r, m_backdrop, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
    }
    QListView::paintEvent(event);
}

// ---- search bar, tab strip, progress -------------------------------------------

FavoritesSearchBar::FavoritesSearchBar(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("favoritesSearch"));
    setPlaceholderText(QStringLiteral("Buscar en favoritos..."));
    addAction(AppIcons::icon(QStringLiteral("magnify"), QColor(0xFFFF585D), 20), QLineEdit::LeadingPosition);
    setClearButtonEnabled(false);
    // Matches the minimum height of LibraryTabStrip.
    setMinimumHeight(44);
    setFont(AppFonts::font(14));
    setStyleSheet(QStringLiteral("QLineEdit{background:#1c1d22;color:white;border:1px solid rgba(255,255,255,0.08);"
                                 "border-radius:14px;padding:0 12px 0 4px;}"
                                 "QLineEdit:focus{border:1px solid rgba(255,255,255,0.22);}"));
}

LibraryTabStrip::LibraryTabStrip(QColor accent, QWidget* parent) : QWidget(parent), m_accent(accent) {
    setObjectName(QStringLiteral("libraryTabs"));
    setMinimumHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Read as the strip of tabs with the one shown, not as a second
    // "Favoritos" beside the side rail's button of that name.
    setAccessibleName(QStringLiteral("Pestañas de la biblioteca: Favoritos"));
}

void LibraryTabStrip::setAccent(const QColor& accent) {
    m_accent = accent;
    update();
}

void LibraryTabStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tab = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(tab, 14, 14);
    p.fillPath(shape, QColor(m_accent.red(), m_accent.green(), m_accent.blue(), 46));
    p.setPen(QPen(QColor(m_accent.red(), m_accent.green(), m_accent.blue(), 150), 1));
    p.drawPath(shape);
    const QFont font = AppFonts::font(14, 800);
    const int textWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("Favoritos"));
    // Icon, gap and text are centred as one block. With text 70 px wide the total is 98, so in a
    // strip 300 px wide the icon starts at 101 and the text at 129, which is the x + 28 below.
    const int total = 20 + 8 + textWidth;
    const int x = int(tab.center().x()) - total / 2;
    p.drawPixmap(x, height() / 2 - 10, AppIcons::pixmap(QStringLiteral("heart"), m_accent, 20, devicePixelRatioF()));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(x + 28, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Favoritos"));
}

FavoritesBatchProgress::FavoritesBatchProgress(Form form, QColor accent, QWidget* parent)
    : QWidget(parent), m_form(form), m_accent(accent) {
    setObjectName(QStringLiteral("batchProgress"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The counters are read from DownloadService during painting, so a repaint is enough to show new
// values. Nothing here listens for changes: whoever changes the counters has to have this called.
void FavoritesBatchProgress::refresh() { update(); }

double FavoritesBatchProgress::fraction() const {
    return MyMusicLibrary::progressFraction(DownloadService::completedDownloads, DownloadService::totalDownloads);
}

QString FavoritesBatchProgress::text() const {
    return m_form == Form::Phone
               ? MyMusicLibrary::phoneProgressText(DownloadService::completedDownloads, DownloadService::totalDownloads)
               : MyMusicLibrary::desktopProgressText(DownloadService::completedDownloads, DownloadService::totalDownloads);
}

// The heights follow from the bar: the text starts at bar + 4, which leaves 18 px for it on the
// phone (26 - 8) and 20 px on the desktop (30 - 10).
QSize FavoritesBatchProgress::sizeHint() const { return {200, m_form == Form::Phone ? 26 : 30}; }

void FavoritesBatchProgress::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int bar = m_form == Form::Phone ? 4 : 6;
    const QRectF track(0, 1, width(), bar);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 30));
    p.drawRoundedRect(track, bar / 2.0, bar / 2.0);
    p.setBrush(m_accent);
    // The fraction is used without a clamp, so the fill stays inside the track only while
    // progressFraction returns 0 to 1.
    p.drawRoundedRect(QRectF(0, 1, width() * fraction(), bar), bar / 2.0, bar / 2.0);
    p.setFont(AppFonts::font(12, 600));
    p.setPen(m_form == Form::Phone ? QColor(255, 255, 255, 170) : m_accent);
    p.drawText(QRect(0, bar + 4, width(), height() - bar - 4), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- download choice sheet -----------------------------------------------------

QWidget* buildDownloadChoiceSheet(int count, const QColor& accent) {
    // The sheet is created without a parent and handed to the caller, which passes it to the
    // navigator. The count appears only in the subtitle and does not hide or disable a choice.
    auto* sheet = new SurfacePanel(SurfacePanel::Shape::Sheet);
    sheet->setObjectName(QStringLiteral("downloadChoiceSheet"));
    sheet->setColor(QColor(0xFF17181C));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(8);
    column->addWidget(library_parts::dragHandle(sheet), 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(library_parts::label(QStringLiteral("Descargar favoritos"), 18, 800, Qt::white, sheet));
    column->addWidget(library_parts::label(countText(count, QStringLiteral("canción disponible"), QStringLiteral("canciones disponibles")), 13, 400,
                                           QColor(255, 255, 255, 160), sheet));
    column->addSpacing(6);
    struct Choice {
        int value;
        const char* label;
        const char* icon;
    };
    // Each value is both the button's result and the end of its object name, so values have to
    // stay distinct.
    static const Choice choices[] = {{MyMusicLibrary::kDownloadAll, "Descargar todo", "download"},
                                     {100, "Descargar 100 aleatorias", "shuffle"},
                                     {200, "Descargar 200 aleatorias", "shuffle"},
                                     {500, "Descargar 500 aleatorias", "shuffle"}};
    for (const Choice& c : choices) {
        auto* b = new QPushButton(QString::fromUtf8(c.label), sheet);
        b->setObjectName(QStringLiteral("downloadChoice_") + QString::number(c.value));
        b->setIcon(AppIcons::icon(QString::fromUtf8(c.icon), accent, 20));
        b->setIconSize(QSize(20, 20));
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(46);
        b->setFont(AppFonts::font(14, 600));
        b->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:0 14px;color:white;border:none;"
                                        "border-radius:12px;background:rgba(255,255,255,0.06);}"
                                        "QPushButton:hover{background:rgba(255,255,255,0.11);}"
                                        "QPushButton:pressed{background:rgba(255,255,255,0.16);}"));
        const int value = c.value;
        // The navigator and route are looked up at the click, because the sheet belongs to no
        // route while it is being built. Removing the route with the value is what delivers the
        // result to showDownloadChoiceSheet.
        QObject::connect(b, &QPushButton::clicked, sheet, [sheet, value] {
            if (AppNavigator* nav = AppNavigator::of(sheet)) {
                if (Route* route = nav->routeOf(sheet)) nav->removeRoute(route, value);
            }
        });
        column->addWidget(b);
    }
    return sheet;
}

// Uses the navigator around the context widget, or the root one when the widget is gone or has
// none. With no navigator at all it returns no value and builds no sheet.
QCoro::Task<std::optional<int>> showDownloadChoiceSheet(QPointer<QWidget> context, int count, QColor accent) {
    AppNavigator* nav = context ? AppNavigator::of(context) : nullptr;
    if (!nav) nav = rootNavigatorKey();
    if (!nav) co_return std::nullopt;
    RouteOptions options;
    options.name = QStringLiteral("descargar_favoritos");
    // Places the sheet at the bottom centre, limited to 520 by 330. An area of 800 by 600 gives x
    // 140 and y 270; one of 360 by 300 is filled completely.
    options.placement = [](const QSize& area) {
        const int w = std::min(area.width(), 520);
        const int h = std::min(area.height(), 330);
        return QRect((area.width() - w) / 2, area.height() - h, w, h);
    };
    auto task = nav->pushForResult(buildDownloadChoiceSheet(count, accent), RouteKind::BottomSheet, options);
    const QVariant value = co_await std::move(task);
    // An invalid result means that no button supplied a number. It is checked before toInt(),
    // which would turn it into 0 and make it look like a choice.
    if (!value.isValid()) co_return std::nullopt;
    co_return value.toInt();
}
