/*
 * Shows search results as painted lists: a songs tab whose rows are headers, songs or a footer,
 * and grids of artist, album or playlist cards. The models turn a row number into an entry or a
 * card on request; the delegates paint it and answer clicks with signals that carry an index or a
 * name. Rows hold no child widgets, so the songs delegate uses the same rectangle helpers for
 * drawing a button or link and for hit-testing it. Covers load in the background and cause a
 * repaint when they arrive. The grid view derives one cell size from its width and passes it to
 * its delegate, which paints and reports that size.
 */
#include "screens/search_result_views.h"
#include "widgets/list_keys.h"
#include "utils/count_text.h"
#include "widgets/plain_text.h"

#include "theme/app_icons.h"
#include "widgets/album_context_menu.h"
#include "widgets/audio_quality_badge.h"
#include "widgets/library_parts.h"
#include "widgets/song_list_model.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSet>
#include <QToolTip>
#include <cmath>

namespace {
QColor white(int alpha) { return QColor(255, 255, 255, alpha); }
const QColor kRed = QColor::fromRgb(0xFF585D);
const QString kHeaderNote = QStringLiteral("selección inteligente");

// Sizes are in pixels, not points, because the text goes into boxes of fixed pixel height. Code
// that measures a text must ask for the same size and weight as the code that draws it.
QFont pxFont(int px, int weight, bool underline = false) {
    QFont f;
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    f.setUnderline(underline);
    return f;
}

// Text cut to at most `lines` lines of `rect`, the last one with an ellipsis.
void drawLines(QPainter* p, const QRect& rect, const QString& text, int lines, int flags = Qt::AlignLeft) {
    // Measures with the font now on the painter, so callers set the font first and size `rect`
    // from that same font.
    const QFontMetrics fm(p->font());
    QStringList out;
    // Line breaks and runs of blanks in the text become single spaces, which leaves the breaks
    // made below as the sole ones.
    QString rest = text.simplified();
    for (int i = 0; i < lines && !rest.isEmpty(); ++i) {
        // The last permitted line takes all the text that is left and lets elidedText shorten it;
        // a text that fits comes back unchanged.
        if (i == lines - 1 || fm.horizontalAdvance(rest) <= rect.width()) {
            out << fm.elidedText(rest, Qt::ElideRight, rect.width());
            break;
        }
        // Starts from the whole rest and steps back a word at a time until it fits. For "Noche de
        // luna" in a width that holds eight letters, cut goes from 13 to the space at 8, "Noche
        // de" is taken and "luna" is left for the next line. A single word too wide for the line
        // has no space to step back to and loses one character at a time.
        int cut = rest.size();
        while (cut > 0 && fm.horizontalAdvance(rest.left(cut)) > rect.width()) {
            const int space = rest.lastIndexOf(QLatin1Char(' '), cut - 1);
            cut = space > 0 ? space : cut - 1;
        }
        // Reached when not even one character fits. Taking one anyway makes the rest shorter; with
        // 0 the line would be empty and the same text would come round again.
        if (cut <= 0) cut = 1;
        out << rest.left(cut);
        rest = rest.mid(cut).trimmed();
    }
    int y = rect.top();
    for (const QString& l : out) {
        p->drawText(QRect(rect.left(), y, rect.width(), fm.height()), flags | Qt::AlignVCenter, l);
        y += fm.height();
    }
}

QString sourceOf(const SongPtr& s) { return s ? songCoverSource(*s) : QString(); }
}  // namespace

// ---------------------------------------------------------------- songs tab

SearchSongsModel::SearchSongsModel(QObject* parent) : QAbstractListModel(parent) {}

// Headers, songs and footer share one row numbering, so a change in one can shift the others, and
// the whole model is reset instead of inserting rows. The header positions are computed from
// m_songs after the move; `songs` must not be read from there on.
void SearchSongsModel::setSongs(SongList songs, bool hasFavorites, Footer footer, QString currentId) {
    beginResetModel();
    m_songs = std::move(songs);
    m_headers = search_results::songHeaders(int(m_songs.size()), hasFavorites);
    // With no songs there is nothing for a header to stand above, whatever songHeaders gives for a
    // size of zero.
    if (m_songs.isEmpty()) m_headers.clear();
    m_footer = footer;
    m_currentId = std::move(currentId);
    endResetModel();
}

// A row is not a song index: headers above a song push it down. Code that starts from a view index
// goes through here and uses songIndex from the result. The three list arguments have to match
// those in rowCount, or rows would be counted by one layout and read by another.
search_results::SongsTabEntry SearchSongsModel::entryAt(int row) const {
    return search_results::songsTabEntryAt(m_headers, int(m_songs.size()), m_footer != Footer::none, row);
}

int SearchSongsModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent has no children; Qt asks for the top level with an
    // invalid one.
    if (parent.isValid()) return 0;
    return search_results::songsTabEntryCount(m_headers, int(m_songs.size()), m_footer != Footer::none);
}

QVariant SearchSongsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const auto e = entryAt(index.row());
    switch (role) {
    case KindRole: return int(e.kind);
    case SongIndexRole: return e.songIndex;
    case HeaderRole: return e.header;
    case SongRole:
        if (e.kind == search_results::SongsTabEntry::Song) return QVariant::fromValue(m_songs.at(e.songIndex));
        return {};
    // The delegate does not paint from this role. It gives a text to whatever asks the model for
    // one, such as Qt's keyboard search or accessibility.
    case Qt::DisplayRole:
        if (e.kind == search_results::SongsTabEntry::Song) return m_songs.at(e.songIndex)->title;
        return e.header;
    default: return {};
    }
}

namespace {
// A cover that arrives repaints the list it is drawn in: nothing else would
// until the pointer moves over the row.
void repaintOnArrival(SongCoverThumbnails* covers, QWidget* view) {
    // An item view draws its rows on its viewport, and update() on the view itself would not
    // repaint them.
    auto* list = qobject_cast<QAbstractItemView*>(view);
    QWidget* target = list ? list->viewport() : view;
    if (!target) return;
    // The overload without arguments drops whatever the signal carries, so the whole target is
    // repainted and not just the row the cover belongs to. Qt removes the connection when either
    // object is destroyed.
    QObject::connect(covers, &SongCoverThumbnails::thumbnailReady, target, qOverload<>(&QWidget::update));
}
}  // namespace

SearchSongDelegate::SearchSongDelegate(QWidget* view, QColor accent)
    : QStyledItemDelegate(view), m_view(view), m_accent(accent), m_covers(new SongCoverThumbnails(view)) {
    repaintOnArrival(m_covers, view);
    // The arrows move the current row (ringed while the list has the
    // focus); Enter plays its song as a click on it does.
    if (auto* list = qobject_cast<QAbstractItemView*>(view))
        enableListKeys(list, [this](const QModelIndex& index) {
            // The cast gives null for an index from a proxy model, and the key then does nothing:
            // entryAt understands this model's own row numbers and no others.
            const auto* model = qobject_cast<const SearchSongsModel*>(index.model());
            if (!model) return;
            const auto entry = model->entryAt(index.row());
            if (entry.kind == search_results::SongsTabEntry::Song) Q_EMIT songActivated(entry.songIndex);
        });
}

QSize SearchSongDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int kind = index.data(SearchSongsModel::KindRole).toInt();
    const int h = kind == search_results::SongsTabEntry::Header   ? kHeaderHeight
                  : kind == search_results::SongsTabEntry::Footer ? kFooterHeight
                                                                  : kRowHeight;
    // An option without a laid-out rectangle has no width; 300 keeps the hint from being empty in
    // that case.
    return {option.rect.width() > 0 ? option.rect.width() : 300, h};
}

// Splits a header bar between title and note, measuring with the fonts that paint() uses for them;
// change both together. The 38 px at the left hold the icon (12 margin, 18 icon, 8 gap).
SearchSongDelegate::HeaderBoxes SearchSongDelegate::headerBoxes(const QRect& bar, const QString& header) {
    const int noteW = QFontMetrics(pxFont(11, 500)).horizontalAdvance(kHeaderNote);
    const int titleW = QFontMetrics(pxFont(14, 700)).horizontalAdvance(header);
    HeaderBoxes b;
    // The note is shown only if the full title fits beside it. With a title of 150 and a note of
    // 120 the sum is 332: a bar of 400 starting at 0 puts the note at 268 and ends the title box
    // at 256, 12 px before it. A bar of 300 drops the note, and the title gets 250.
    if (38 + titleW + 12 + noteW + 12 <= bar.width()) {
        // QRect::right() is left + width - 1, hence the + 1 to reach the true edge before the
        // margin is taken off.
        b.note = QRect(bar.right() + 1 - 12 - noteW, bar.top(), noteW, bar.height());
        b.title = QRect(bar.left() + 38, bar.top(), bar.width() - 62 - noteW, bar.height());
    } else {
        b.title = QRect(bar.left() + 38, bar.top(), std::max(0, bar.width() - 50), bar.height());
    }
    return b;
}

// Used for drawing the dots and for the click test, so the target is 36 px wide around a 22 px
// icon. textColumn stops 48 px from the right edge to leave this square free.
QRect SearchSongDelegate::menuRect(const QRect& row) {
    return QRect(row.right() - 4 - 36, row.center().y() - 18, 36, 36);
}

QRect SearchSongDelegate::footerButtonRect(const QRect& row) {
    return QRect(row.center().x() - 150, row.top() + 10, 300, row.height() - 20);
}

QRect SearchSongDelegate::textColumn(const QRect& row) const {
    const QRect card = row.adjusted(0, 4, 0, -4);
    const int left = card.left() + 10 + kThumb + 12;
    // The floor of 40 keeps the width positive in a very narrow row, where the subtraction could
    // go below zero.
    return QRect(left, card.top() + 6, std::max(40, card.right() - 48 - left), card.height() - 12);
}

// Lays the artist names side by side on the bottom line of the text column. paint() draws in these
// rectangles and editorEvent() tests clicks against them, both passing the full row rectangle, so
// what is underlined is what can be clicked.
QList<QPair<QString, QRect>> SearchSongDelegate::artistRects(const QRect& row, const Song& song) const {
    QList<QPair<QString, QRect>> out;
    const QStringList names = search_results::clickableArtistNames(song);
    const QRect col = textColumn(row);
    const QFontMetrics fm(pxFont(12, 500, true));
    int x = col.left();
    const int y = col.bottom() - fm.height();
    for (const QString& raw : names) {
        const QString name = raw;
        // A name gets its own width or what is left of the line, and the loop ends once 8 px or
        // less remain. In a column of 100 px with a 3 px comma, a 60 px name takes 61 and the next
        // starts at 68; a 50 px name there is cut to 31, and a third one is left out.
        const int w = std::min(fm.horizontalAdvance(name) + 1, col.right() - x);
        if (w <= 8) break;
        out.append({name, QRect(x, y, w, fm.height())});
        x += w + 4 + fm.horizontalAdvance(QStringLiteral(","));
    }
    return out;
}

void SearchSongDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const SearchSongsModel*>(index.model());
    if (!model) return;
    const auto entry = model->entryAt(index.row());
    // Each way out below has to restore: the view paints its rows with one painter, and a leftover
    // font, pen or opacity would carry over to the next row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (entry.kind == search_results::SongsTabEntry::Header) {
        const QRectF bar = QRectF(r.adjusted(0, 6, 0, -4));
        p->setPen(Qt::NoPen);
        p->setBrush(white(14));
        p->drawRoundedRect(bar, 12, 12);
        p->drawPixmap(QRect(int(bar.left()) + 12, int(bar.center().y()) - 9, 18, 18),
                      AppIcons::pixmap(QStringLiteral("creation"), m_accent, 18, p->device()->devicePixelRatioF()));
        const HeaderBoxes boxes = headerBoxes(bar.toRect(), entry.header);
        if (!boxes.note.isEmpty()) {
            p->setFont(pxFont(11, 500));
            p->setPen(white(110));
            p->drawText(boxes.note, Qt::AlignVCenter, kHeaderNote);
        }
        p->setFont(pxFont(14, 700));
        p->setPen(Qt::white);
        p->drawText(boxes.title, Qt::AlignVCenter,
                    QFontMetrics(p->font()).elidedText(entry.header, Qt::ElideRight, boxes.title.width()));
        p->restore();
        return;
    }
    if (entry.kind == search_results::SongsTabEntry::Footer) {
        p->setFont(pxFont(13, 600));
        switch (model->footer()) {
        case SearchSongsModel::Footer::loading:
            p->setPen(white(180));
            p->drawText(r, Qt::AlignCenter, QStringLiteral("Cargando más canciones..."));
            break;
        case SearchSongsModel::Footer::failed: {
            const QRect b = footerButtonRect(r);
            p->setPen(QPen(white(40), 1));
            p->setBrush(white(option.state & QStyle::State_MouseOver ? 22 : 10));
            p->drawRoundedRect(QRectF(b), b.height() / 2.0, b.height() / 2.0);
            p->drawPixmap(QRect(b.left() + 14, b.center().y() - 9, 18, 18),
                          AppIcons::pixmap(QStringLiteral("refresh"), m_accent, 18, p->device()->devicePixelRatioF()));
            p->setPen(m_accent);
            p->drawText(b.adjusted(36, 0, -8, 0), Qt::AlignCenter, QStringLiteral("No se pudo cargar más. Reintentar"));
            break;
        }
        default:
            p->setPen(white(120));
            // Counts songs and not rows, so headers and the footer itself are left out of the
            // number.
            p->drawText(r, Qt::AlignCenter, QString::number(model->songs().size()) + QStringLiteral(" canciones cargadas"));
        }
        p->restore();
        return;
    }
    // value() gives a null pointer for an index out of range, where at() would assert; the check
    // below then leaves the row blank.
    const SongPtr song = model->songs().value(entry.songIndex);
    if (!song) {
        p->restore();
        return;
    }
    // Without the first test a song with an empty id would be outlined as the current one whenever
    // no song is current.
    const bool current = !model->currentId().isEmpty() && song->id == model->currentId();
    const bool hover = option.state & QStyle::State_MouseOver;
    const QRectF card = QRectF(r.adjusted(0, 4, 0, -4));
    p->setBrush(white(hover ? 16 : 8));
    p->setPen(QPen(current ? QColor(kRed.red(), kRed.green(), kRed.blue(), 140) : white(18), current ? 1.6 : 1));
    // A pen is centred on the outline it follows. Moving that outline in by half a pixel keeps a 1
    // px border inside the card and on whole pixels.
    p->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    paintRowFocus(p, option, card, m_accent, 14);

    const QRectF thumb(card.left() + 10, card.center().y() - kThumb / 2.0, kThumb, kThumb);
    const QString src = sourceOf(song);
    // The size asked for is in device pixels: at a ratio of 2 the image is twice kThumb wide,
    // though it is drawn into the same square, which keeps it sharp. When a cover arrives later,
    // the repaint connected in the constructor brings this line round again.
    const QImage img = src.isEmpty() ? QImage() : m_covers->thumbnail(src, int(kThumb * p->device()->devicePixelRatioF()));
    library_parts::drawCover(p, thumb, img, 10, QStringLiteral("music-note"), 26, QColor(0x2A, 0x2D, 0x36));

    const QRect col = textColumn(r);
    const bool lossless = search_results::isLosslessSong(*song);
    // The badge spans from 2 px above the column to 14 px below its top, so a title that starts at
    // 16 clears it.
    int y = col.top() + (lossless ? 16 : 0);
    if (lossless) {
        const AudioQualityChip chip = audioQualityChip(std::nullopt, *song);
        const QString text = chip.text.isEmpty() ? QStringLiteral("Lossless") : chip.text;
        p->setFont(pxFont(10, 700));
        const int w = QFontMetrics(p->font()).horizontalAdvance(text) + 14;
        const QRectF badge(col.right() - w, col.top() - 2, w, 16);
        p->setOpacity(0.92);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0x1E, 0xC8, 0x8C, 60));
        p->drawRoundedRect(badge, 8, 8);
        p->setPen(QColor(0x7D, 0xF0, 0xC2));
        p->drawText(badge, Qt::AlignCenter, text);
        p->setOpacity(1);
    }
    p->setFont(pxFont(14, 700));
    p->setPen(Qt::white);
    // The row height is fixed, so a badge or chip takes the place of the second title line. With
    // an 18 px line the album text begins 37 px down after a two-line title, 35 px down with the
    // badge and 37 px down with the chip.
    const int titleLines = lossless || song->isRecommendedVersion ? 1 : 2;
    const int lh = QFontMetrics(p->font()).height();
    drawLines(p, QRect(col.left(), y, col.width(), lh * titleLines), song->title, titleLines);
    y += lh * titleLines + 1;
    if (song->isRecommendedVersion) {
        const QString label = song->recommendedVersionLabel.value_or(QStringLiteral("Version preferida"));
        p->setFont(pxFont(10, 700));
        // The 28 px are 20 kept free for the crown, 4 at the right end and 4 to spare. A long
        // label is held to the column width, so the chip does not run under the menu dots.
        const int w = QFontMetrics(p->font()).horizontalAdvance(label) + 28;
        const QRectF chip(col.left(), y, std::min(w, col.width()), 16);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(m_accent.red(), m_accent.green(), m_accent.blue(), 60));
        p->drawRoundedRect(chip, 8, 8);
        p->drawPixmap(QRect(int(chip.left()) + 5, int(chip.top()) + 2, 12, 12),
                      AppIcons::pixmap(QStringLiteral("crown"), Qt::white, 12, p->device()->devicePixelRatioF()));
        p->setPen(Qt::white);
        p->drawText(chip.adjusted(20, 0, -4, 0), Qt::AlignVCenter, label);
        y += 18;
    }
    p->setFont(pxFont(12, 500));
    p->setPen(white(150));
    const QString album = song->album.value_or(QStringLiteral("Album desconocido"));
    p->drawText(QRect(col.left(), y, col.width(), 16), Qt::AlignVCenter,
                QFontMetrics(p->font()).elidedText(album, Qt::ElideRight, col.width()));
    const auto artists = artistRects(r, *song);
    if (artists.isEmpty()) {
        p->setFont(pxFont(12, 500));
        p->setPen(white(110));
        const QFontMetrics fm(p->font());
        p->drawText(QRect(col.left(), col.bottom() - fm.height(), col.width(), fm.height()), Qt::AlignVCenter,
                    QStringLiteral("Artista desconocido"));
    } else {
        p->setFont(pxFont(12, 500, true));
        p->setPen(white(230));
        for (int i = 0; i < artists.size(); ++i) {
            const auto& [name, rect] = artists.at(i);
            p->drawText(rect, Qt::AlignVCenter,
                        QFontMetrics(p->font()).elidedText(name, Qt::ElideRight, rect.width()));
            // Compares with the names that got a rectangle, not with all names of the song, so no
            // comma trails after the last one shown. The comma is no part of a link: it is drawn
            // without underline, in the gap that artistRects leaves.
            if (i + 1 < artists.size()) {
                p->setFont(pxFont(12, 500));
                p->drawText(QRect(rect.right() + 1, rect.top(), 8, rect.height()), Qt::AlignVCenter, QStringLiteral(","));
                p->setFont(pxFont(12, 500, true));
            }
        }
    }
    const QRect menu = menuRect(r);
    p->drawPixmap(QRect(menu.center().x() - 11, menu.center().y() - 11, 22, 22),
                  AppIcons::pixmap(QStringLiteral("dots-vertical"), white(hover ? 220 : 130), 22,
                                   p->device()->devicePixelRatioF()));
    p->restore();
}

bool SearchSongDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    // Qt passes an item's mouse events here before any editing. False leaves the event to the
    // view's own handling; true marks it as dealt with, which is also the answer for headers and
    // for footer clicks beside the button.
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton) return false;
    const auto* m = qobject_cast<const SearchSongsModel*>(model);
    if (!m) return false;
    const auto entry = m->entryAt(index.row());
    const QPoint pos = me->position().toPoint();
    if (entry.kind == search_results::SongsTabEntry::Footer) {
        if (m->footer() == SearchSongsModel::Footer::failed && footerButtonRect(option.rect).contains(pos))
            Q_EMIT retryClicked();
        return true;
    }
    if (entry.kind != search_results::SongsTabEntry::Song) return true;
    const SongPtr song = m->songs().value(entry.songIndex);
    if (!song) return true;
    // The order of the tests decides what a click means: the menu, then an artist name, and the
    // rest of the row plays the song. Each match returns at once, so opening the menu does not
    // start playback as well.
    if (menuRect(option.rect).contains(pos)) {
        // Sends the song index, not the row, and a screen position, since a popup is placed in
        // global coordinates.
        Q_EMIT menuClicked(entry.songIndex, me->globalPosition().toPoint());
        return true;
    }
    for (const auto& [name, rect] : artistRects(option.rect, *song)) {
        if (rect.contains(pos)) {
            Q_EMIT artistClicked(name);
            return true;
        }
    }
    Q_EMIT songActivated(entry.songIndex);
    return true;
}

// ---------------------------------------------------------------- grids

SearchGridModel::SearchGridModel(Kind kind, QObject* parent) : QAbstractListModel(parent), m_kind(kind) {}

void SearchGridModel::setItems(Json items) {
    beginResetModel();
    // Whatever is not an array becomes an empty list. A JSON object would report its number of
    // keys as rows, and cardAt would then throw on asking it for an element by position.
    m_items = items.is_array() ? std::move(items) : Json::array();
    endResetModel();
}

int SearchGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_items.size()); }

QVariant SearchGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::DisplayRole) return cardAt(index.row()).title;
    if (role == Qt::ToolTipRole) return plain_text::toolTip(cardAt(index.row()).title);
    return {};
}

// Builds the card from the JSON afresh at each call, so paint, display text and tooltip read the
// same data and no copy can go stale. It runs for each card painted and should stay cheap. The row
// must be in range, because at() throws otherwise; data() checks that before calling.
SearchGridModel::Card SearchGridModel::cardAt(int row) const {
    using namespace search_results;
    Card c;
    const Json& item = m_items.at(size_t(row));
    if (m_kind == Kind::artists) {
        c.title = firstText(item, {"nombre"});
        if (c.title.isEmpty()) c.title = QStringLiteral("Artista");
        c.songCount = artistTileCount(item);
        c.subtitle = songCountText(c.songCount);
        const QString local = firstText(item, {"thumbOffline"});
        c.cover = !local.isEmpty() ? local : firstText(item, {"thumb", "cover", "cover_url"});
        return c;
    }
    if (m_kind == Kind::artistAlbums) {
        c.title = firstText(item, {"nombre"});
        // A missing or unreadable count becomes 0. No subtitle is set for this kind, as the
        // delegate puts the count in the badge and gives the text area to the title.
        c.songCount = int(json::toInt(item.value("count", Json(0))).value_or(0));
        c.cover = firstText(item, {"thumb"});
        return c;
    }
    const Json songs = cardSongs(item);
    c.songCount = int(songs.size());
    // Parses the first song alone: it lends an album its artist names and, for albums and
    // playlists without a cover of their own, its thumbnail.
    SongPtr first = songs.empty() ? nullptr : Song::fromJson(songs.at(0));
    QString prefix;
    if (m_kind == Kind::albums) {
        c.title = firstText(item, {"nombre"});
        if (c.title.isEmpty()) c.title = QStringLiteral("Álbum");
        // The list of artists wins over the single name: "Ana" and "Luis" become "Ana, Luis",
        // followed by a dot and the song count. A list that is present but empty still wins and
        // leaves the count by itself.
        if (first && first->artist_es) prefix = first->artist_es->join(QStringLiteral(", "));
        else if (first && first->artist) prefix = *first->artist;
    } else {
        c.title = firstText(item, {"nombre", "title", "titulo"});
        if (c.title.isEmpty()) c.title = QStringLiteral("Playlist");
        prefix = firstText(item, {"usuario", "owner"}).trimmed();
    }
    const QString count = countText(c.songCount, QStringLiteral("canción"), QStringLiteral("canciones"));
    c.subtitle = prefix.isEmpty() ? count : prefix + QStringLiteral(" · ") + count;
    c.cover = firstText(item, {"cover", "cover_url", "portada_url", "thumb"});
    if (c.cover.isEmpty() && first) c.cover = first->thumb.value_or(QString());
    return c;
}

SearchGridDelegate::SearchGridDelegate(QWidget* view, SearchGridModel::Kind kind, QColor accent)
    : QStyledItemDelegate(view), m_kind(kind), m_accent(accent) {
    setView(view);
}

void SearchGridDelegate::setView(QWidget* view) {
    // The grid view calls this from its constructor, possibly for the view the delegate already
    // has. The loader is then kept and no second repaint connection is made.
    if (view == m_view && m_covers) return;
    // The covers load through the services of the view's window and belong
    // to it; a delegate made before its view gets them here.
    delete m_covers;
    // Cleared before the early return below, so that a delegate without a view has a null loader,
    // which paint() tests for, and not a deleted one.
    m_covers = nullptr;
    m_view = view;
    if (!view) return;
    m_covers = new SongCoverThumbnails(view);
    repaintOnArrival(m_covers, view);
}

QSize SearchGridDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return m_cell; }

void SearchGridDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const SearchGridModel*>(index.model());
    if (!model) return;
    const SearchGridModel::Card c = model->cardAt(index.row());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The card takes its size from m_cell, which leaves out the gap that fit() adds to the grid
    // step; the space between cards stays unpainted.
    const QRectF cell(option.rect.left(), option.rect.top(), m_cell.width(), m_cell.height());
    const bool hover = option.state & QStyle::State_MouseOver;
    const qreal dpr = p->device()->devicePixelRatioF();
    if (m_kind == SearchGridModel::Kind::artists) {
        p->setPen(QPen(white(hover ? 40 : 18), 1));
        p->setBrush(white(hover ? 16 : 8));
        p->drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        const qreal inner = cell.width() - 24;
        // The portrait takes 54% of the inner width within limits: a cell of 160 gives about 73,
        // one of 140 is raised to 72 and one of 240 is held at 100.
        const qreal d = std::clamp(inner * 0.54, 72.0, 100.0);
        const QRectF circle(cell.center().x() - d / 2, cell.top() + 18, d, d);
        QColor glow = m_accent;
        glow.setAlpha(70);
        p->setPen(Qt::NoPen);
        p->setBrush(glow);
        p->drawEllipse(circle.adjusted(-6, -6, 6, 6));
        const QImage img = c.cover.isEmpty() || !m_covers ? QImage() : m_covers->thumbnail(c.cover, int(d * dpr));
        QPainterPath clip;
        clip.addEllipse(circle);
        // This inner save limits the circular clip to the cover. Without the restore that follows,
        // the outer half of the ring and the name below it would be cut away.
        p->save();
        p->setClipPath(clip);
        // The cover's own clip replaces the one above: its corner radius makes
        // it the same circle.
        library_parts::drawCover(p, circle, img, d / 2, QStringLiteral("account"), int(d * 0.5), QColor(0x2A, 0x2D, 0x36));
        p->restore();
        p->setPen(QPen(m_accent, 2));
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(circle);
        const int len = int(c.title.size());
        // Longer names get smaller type to fit the three lines: up to 24 characters 14 px, up to
        // 38 characters 12 px, beyond that 11 px. The line height is measured after this choice.
        p->setFont(pxFont(len <= 24 ? 14 : len <= 38 ? 12 : 11, 700));
        p->setPen(Qt::white);
        const int lh = QFontMetrics(p->font()).height();
        const QRect nameRect(int(cell.left()) + 10, int(circle.bottom()) + 12, int(cell.width()) - 20, lh * 3);
        drawLines(p, nameRect, c.title, 3, Qt::AlignHCenter);
        p->setFont(pxFont(12, 600));
        p->setPen(m_accent.lighter(130));
        p->drawText(QRect(int(cell.left()) + 6, int(cell.bottom()) - 30, int(cell.width()) - 12, 20), Qt::AlignCenter,
                    c.subtitle);
        p->restore();
        return;
    }
    // Artists have returned above, so this is true for both album kinds, which share the icon. The
    // artistAlbum flag further down tells them apart for the badge and the text.
    const bool albums = m_kind != SearchGridModel::Kind::playlists;
    const QString icon = albums ? QStringLiteral("album") : QStringLiteral("playlist-music");
    QPainterPath clip;
    clip.addRoundedRect(cell, 16, 16);
    // fillRect paints square corners, so the shade and the hover tint need this clip to follow the
    // rounded card.
    p->setClipPath(clip);
    const QImage img = c.cover.isEmpty() || !m_covers ? QImage() : m_covers->thumbnail(c.cover, int(cell.width() * dpr));
    library_parts::drawCover(p, cell, img, 16, icon, 42, QColor(0x22, 0x25, 0x2E));
    QLinearGradient shade(cell.topLeft(), cell.bottomLeft());
    // The top 35% of the cover stays clear and the dark grows towards the bottom, where the white
    // text sits. On a card 200 px high it begins at 70 px.
    shade.setColorAt(0.35, QColor(0, 0, 0, 0));
    shade.setColorAt(1.0, QColor(0, 0, 0, 215));
    p->fillRect(cell, shade);
    if (hover) p->fillRect(cell, white(14));
    const bool artistAlbum = m_kind == SearchGridModel::Kind::artistAlbums;
    const QString badge = artistAlbum ? countText(c.songCount, QStringLiteral("canción"), QStringLiteral("canciones"))
                          : albums    ? QStringLiteral("Álbum")
                                      : QStringLiteral("Playlist");
    p->setFont(pxFont(11, 700));
    const int bw = QFontMetrics(p->font()).horizontalAdvance(badge) + 34;
    const QRectF pill(cell.left() + 10, cell.top() + 10, bw, 24);
    p->setPen(Qt::NoPen);
    p->setBrush(m_accent);
    p->drawRoundedRect(pill, 12, 12);
    p->drawPixmap(QRect(int(pill.left()) + 8, int(pill.top()) + 4, 16, 16), AppIcons::pixmap(icon, Qt::white, 16, dpr));
    p->setPen(Qt::white);
    p->drawText(pill.adjusted(26, 0, -6, 0), Qt::AlignVCenter, badge);
    p->drawPixmap(QRect(int(cell.right()) - 30, int(cell.top()) + 12, 20, 20),
                  AppIcons::pixmap(QStringLiteral("chevron-right"), white(220), 20, dpr));
    p->setFont(pxFont(12, 500));
    // Both line heights are needed before anything is placed, because the text is stacked from the
    // bottom up. The painter is left with the title font, which the width tests and title drawing
    // below rely on.
    const int sh = QFontMetrics(p->font()).height();
    p->setFont(pxFont(14, 700));
    const int th = QFontMetrics(p->font()).height();
    if (artistAlbum) {
        // Up to three lines of title, bottom-aligned, no subtitle.
        const QFontMetrics fm(p->font());
        const int w = int(cell.width()) - 24;
        // Estimates the lines from the total width: 350 px of title in 160 px gives 3, and an
        // empty title still counts as 1. Breaking at words can need more room than the estimate,
        // and drawLines then shortens the last line.
        const int lines = std::clamp(int(std::ceil(double(fm.horizontalAdvance(c.title)) / std::max(1, w))), 1, 3);
        drawLines(p, QRect(int(cell.left()) + 12, int(cell.bottom()) - 12 - th * lines, w, th * lines), c.title, lines);
        p->restore();
        return;
    }
    // With the card's bottom at 200, subtitle lines of 15 and title lines of 18, the subtitle
    // starts at 158 and the title box at 120. A title that fits on one line starts at 138 instead.
    const QRect sub(int(cell.left()) + 12, int(cell.bottom()) - 12 - sh * 2, int(cell.width()) - 24, sh * 2);
    const QRect title(sub.left(), sub.top() - 2 - th * 2, sub.width(), th * 2);
    // Bottom-aligned: a one-line title sits right above the subtitle.
    const bool oneLine = QFontMetrics(p->font()).horizontalAdvance(c.title) <= title.width();
    drawLines(p, oneLine ? title.adjusted(0, th, 0, 0) : title, c.title, oneLine ? 1 : 2);
    p->setFont(pxFont(12, 500));
    p->setPen(white(190));
    drawLines(p, sub, c.subtitle, 2);
    p->restore();
}

bool SearchGridDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem&,
                                     const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The whole card is one target, and there are no headers in a grid, so the row is also the
        // position in the items.
        Q_EMIT activated(index.row());
        return true;
    }
    return false;
}

bool SearchGridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
    // The base class shows the ToolTipRole text from data(), which is made from the full title and
    // so covers one that is cut short on the card.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

SearchGridView::SearchGridView(SearchGridModel* model, SearchGridDelegate* delegate, int maxCell, double ratio,
                               QString emptyText, QWidget* parent, int gap)
    : QListView(parent),
      m_model(model),
      m_delegate(delegate),
      m_maxCell(maxCell),
      m_ratio(ratio),
      m_gap(gap),
      m_emptyText(std::move(emptyText)) {
    setModel(model);
    setItemDelegate(delegate);
    // Gives a delegate made without a view its cover loader, and has to come before the first
    // paint for covers to show.
    delegate->setView(this);
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setWrapping(true);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A bar that came and went would change the viewport width, with it the column count and cell
    // height, and so whether the bar is needed at all. Keeping it shown breaks that circle.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"
                                 "QScrollBar:vertical { background: transparent; width: 8px; }"
                                 "QScrollBar::handle:vertical { background: rgba(255,255,255,40); border-radius: 4px; "
                                 "min-height: 30px; }"
                                 "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"));
    verticalScrollBar()->setSingleStep(24);
    connect(model, &QAbstractItemModel::modelReset, this, [this] { viewport()->update(); });
    // Sets a first cell size, so that the delegate and the grid have one even before a resize
    // event.
    fit();
}

bool SearchGridView::showsEmptyText() const { return m_model->rowCount() == 0; }

void SearchGridView::setAccent(const QColor& accent) {
    m_delegate->setAccent(accent);
    viewport()->update();
}

void SearchGridView::offerAlbumMenu(std::function<Json(int row)> songsOf) {
    // One wrapper on the viewport serves every painted card. A merged album
    // can list a song twice (from the album and from the matching songs);
    // the picker offers it once so it is not added twice.
    new AlbumContextMenuWrapper(this, [songsOf = std::move(songsOf)](const QModelIndex& index) {
        // An empty std::function throws when called, so a view without a source offers an empty
        // list instead.
        const Json songs = songsOf ? songsOf(index.row()) : Json::array();
        Json distinct = Json::array();
        QSet<QString> seen;
        for (const Json& song : songs) {
            const Json* id = song.is_object() ? json::present(song, "id") : nullptr;
            const QString key = id ? json::text(*id).trimmed() : QString();
            // The first copy of an id stays and the order is kept. Songs without an id cannot be
            // compared, so they all pass: ids 7, 7, none, none leave 7, none, none.
            if (!key.isEmpty() && seen.contains(key)) continue;
            seen.insert(key);
            distinct.push_back(song);
        }
        return distinct;
    });
}

void SearchGridView::fit() {
    const int gap = m_gap;
    const int w = std::max(100, viewport()->width());
    // Rounding the columns up keeps cells at or under the maximum width. With a maximum of 180, a
    // gap of 12 and 800 px, 4.17 becomes 5 columns and the cell is (800 - 60 - 4) / 5 = 147. Five
    // steps of 159 make 795, and the spare pixels keep the last column from wrapping to the next
    // line.
    const int columns = std::max(1, int(std::ceil(double(w) / double(m_maxCell + gap))));
    const int cellW = std::max(60, (w - gap * columns - 4) / columns);
    // The ratio is width over height: 147 with a ratio of 0.75 gives a height of 196. The
    // delegate's cell and the grid step are set together, since a card painted at another size
    // would overlap its neighbours or leave holes.
    m_cell = QSize(cellW, int(cellW / m_ratio));
    m_delegate->setCellSize(m_cell);
    setGridSize(m_cell + QSize(gap, gap));
}

void SearchGridView::resizeEvent(QResizeEvent* event) {
    // Comes first so that the base class lays the items out with the step for the new width.
    fit();
    QListView::resizeEvent(event);
}

void SearchGridView::paintEvent(QPaintEvent* event) {
    if (showsEmptyText()) {
        // An item view's paint events are for its viewport, so the painter has to open on that and
        // not on the view. The base class is skipped, as there are no rows to draw.
        QPainter p(viewport());
        p.setFont(pxFont(15, 600));
        p.setPen(white(150));
        p.drawText(viewport()->rect(), Qt::AlignCenter, m_emptyText);
        return;
    }
    QListView::paintEvent(event);
}
