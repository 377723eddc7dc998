/*
 * Lays out, paints and hit-tests the rows of a playlist page. The small rect functions are the
 * shared geometry: paint draws by them and hitAt tests points against them, so a change there
 * moves both a part and its click area. editorEvent turns a left-button release into one signal
 * chosen by hitAt, and the list keys emit the same rowActivated as a click on the row. Download
 * state is read from the song and DownloadService at each paint or click, not stored here.
 */
#include "widgets/playlist_song_delegate.h"

#include "services/download_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/library_parts.h"
#include "widgets/list_keys.h"
#include "widgets/song_list_model.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kGreen(0x43, 0xA0, 0x47);
QFont titleFont() { return AppFonts::font(15, 600); }
QFont artistFont() { return AppFonts::font(13, 400); }
}  // namespace

// Both paint and hitAt take their names from here, so the name clicked is the name drawn. A filled
// artist_es gives one entry per artist; the plain artist text stays a single entry even if it
// names several people.
QStringList playlistRowArtists(const Song& song) {
    if (song.artist_es && !song.artist_es->isEmpty()) return *song.artist_es;
    if (song.artist && !song.artist->trimmed().isEmpty()) return {*song.artist};
    return {};
}

PlaylistSongDelegate::PlaylistSongDelegate(QWidget* view, QColor accent)
    : QStyledItemDelegate(view), m_view(view), m_accent(std::move(accent)), m_covers(new SongCoverThumbnails(view)) {
    // The arrows move the ringed row, Enter plays it as a click on it does.
    if (auto* list = qobject_cast<QAbstractItemView*>(view))
        enableListKeys(list, [this](const QModelIndex& index) { Q_EMIT rowActivated(index); });
    // The view is held in a QPointer, which turns null when the widget is destroyed, so a
    // thumbnail that arrives late does not touch a dead view.
    connect(m_covers, &SongCoverThumbnails::thumbnailReady, this, [this] {
        if (m_view) m_view->update();
    });
}

// paint and hitAt both ask this, so the button stops taking clicks under the same condition that
// hides it.
bool PlaylistSongDelegate::offersDownload(const Song& song) {
    const bool downloaded = song.mediaKeyOffline && !song.mediaKeyOffline->isEmpty();
    return !downloaded && !DownloadService::getDownloader(song.id).isDownloading();
}

// Must add up the same widths that paint steps through with x. Without a handle the text starts at
// 8 + 32 + 56 + 12 = 108, for the owner at 144.
int PlaylistSongDelegate::textLeft(const QRect& row) const {
    return row.left() + 8 + (m_owner ? kHandleWidth : 0) + kIndexWidth + kCoverSize + 12;
}

// QRect::right() is left + width - 1: in a row 400 wide starting at 0 it is 399, so the menu spans
// 355 to 390.
QRect PlaylistSongDelegate::menuRect(const QRect& row) const {
    return QRect(row.right() - 8 - 36, row.top() + 4, 36, 36);
}

QRect PlaylistSongDelegate::downloadRect(const QRect& row) const {
    return QRect(menuRect(row).left() - kButtonWidth, row.center().y() - kButtonWidth / 2, kButtonWidth, kButtonWidth);
}

// Ends 6 pixels before the download button's place, whether or not the button is offered. In the
// 400-wide row that place starts at 315, which leaves 315 - 108 - 6 = 201 pixels.
QRect PlaylistSongDelegate::artistLine(const QRect& row) const {
    const int left = textLeft(row);
    return QRect(left, row.top() + 38, downloadRect(row).left() - left - 6, 18);
}

// Tests the buttons first, then the artist names, and lets everything else inside the row count as
// the row itself. A point outside the row gives Part::None.
PlaylistSongDelegate::Hit PlaylistSongDelegate::hitAt(const QRect& row, QPoint point, const Song& song) const {
    Hit hit;
    if (!row.contains(point)) return hit;
    if (menuRect(row).contains(point)) return {Part::Menu, {}};
    // When no download is offered, this area falls through to the tests below.
    if (offersDownload(song) && downloadRect(row).contains(point)) return {Part::Download, {}};
    const QRect line = artistLine(row);
    const QStringList names = playlistRowArtists(song);
    if (line.contains(point) && !names.isEmpty()) {
        const QFontMetrics fm(artistFont());
        int x = line.left();
        for (int i = 0; i < names.size(); ++i) {
            // The comma and the space after it must be measured as paint draws them, or clicks
            // would drift to the wrong name. For two names the steps are "A,", a space, then "B";
            // the comma belongs to the first name, and the space between them counts as the row.
            const QString shown = names[i] + (i + 1 < names.size() ? QStringLiteral(",") : QString());
            const int w = fm.horizontalAdvance(shown);
            if (point.x() >= x && point.x() < x + w) return {Part::Artist, names[i]};
            x += w + fm.horizontalAdvance(QLatin1Char(' '));
        }
    }
    return {Part::Row, {}};
}

QSize PlaylistSongDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight};
}

void PlaylistSongDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const SongPtr song = index.data(SongListModel::SongRole).value<SongPtr>();
    if (!song) return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const qreal dpr = p->device()->devicePixelRatioF();
    const bool highlighted = index.data(SongListModel::CurrentRole).toBool();
    const bool hover = option.state & QStyle::State_MouseOver;
    // The current row's accent wins over the hover tint, so the two are never blended.
    if (highlighted) {
        QColor c = m_accent;
        c.setAlphaF(0.4);
        p->fillRect(row, c);
    } else if (hover) {
        p->fillRect(row, QColor(255, 255, 255, 14));
    }
    int x = row.left() + 8;
    if (m_owner) {
        p->drawPixmap(x + 6, row.center().y() - 11, AppIcons::pixmap(QStringLiteral("drag"), QColor(0x9E, 0x9E, 0x9E), 22, dpr));
        x += kHandleWidth;
    }
    p->setPen(QColor(0xB0, 0xB0, 0xB0));
    p->setFont(AppFonts::font(14, 500));
    p->drawText(QRect(x, row.top(), kIndexWidth, row.height()), Qt::AlignCenter, QString::number(index.row() + 1));
    x += kIndexWidth;

    const QRect cover(x, row.center().y() - kCoverSize / 2, kCoverSize, kCoverSize);
    const QString source = songCoverSource(*song);
    // Asked for in device pixels, so the cover stays sharp: at a ratio of 2 this is 112 rather
    // than 56.
    const QImage image = source.isEmpty() ? QImage() : m_covers->thumbnail(source, int(kCoverSize * dpr));
    library_parts::drawCover(p, cover, image, 8, QStringLiteral("music-note"), 26, QColor(0x33, 0x33, 0x33));
    const DownloadProgress& progress = DownloadService::getDownloader(song->id);
    const bool downloaded = song->mediaKeyOffline && !song->mediaKeyOffline->isEmpty();
    // A running download takes precedence over the check mark, even if the song already has an
    // offline key.
    if (progress.isDownloading()) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(cover), 8, 8);
        p->fillPath(clip, QColor(0, 0, 0, 150));
        const QRectF ring = QRectF(cover).adjusted(14, 14, -14, -14);
        p->setPen(QPen(QColor(255, 255, 255, 70), 3));
        p->drawEllipse(ring);
        p->setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc therefore starts at the top and runs clockwise through the minus sign; progress 0.25
        // gives -1440, a quarter turn.
        p->drawArc(ring, 90 * 16, -int(360 * 16 * std::clamp(progress.progress(), 0.0, 1.0)));
    } else if (downloaded) {
        const QRectF badge(cover.right() - 17, cover.top() + 1, 16, 16);
        p->setPen(Qt::NoPen);
        p->setBrush(kGreen);
        p->drawEllipse(badge);
        p->drawPixmap(badge.adjusted(2, 2, -2, -2).toRect(), AppIcons::pixmap(QStringLiteral("check"), Qt::white, 12, dpr));
    }

    const int left = textLeft(row);
    const bool offer = offersDownload(*song);
    // Without a download button the text may run on to the menu: in the 400-wide row of a
    // non-owner it ends at 349 instead of 309.
    const int right = (offer ? downloadRect(row).left() : menuRect(row).left()) - 6;
    const QFontMetrics tm(titleFont());
    p->setFont(titleFont());
    p->setPen(Qt::white);
    p->drawText(QRect(left, row.top() + 14, right - left, 22), Qt::AlignLeft | Qt::AlignVCenter,
                tm.elidedText(song->title, Qt::ElideRight, right - left));
    // Moves the right edge of the artist line to the same limit as the title.
    const QRect line = artistLine(row).adjusted(0, 0, right - artistLine(row).right(), 0);
    const QStringList names = playlistRowArtists(*song);
    QFont af = artistFont();
    p->setPen(QColor(0xC8, 0xC8, 0xC8));
    if (names.isEmpty()) {
        p->setFont(af);
        p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Artista desconocido"));
    } else {
        af.setUnderline(true);
        p->setFont(af);
        const QFontMetrics fm(af);
        int ax = line.left();
        // Stops once a name would start at or past the right edge; the last one that starts before
        // it is elided to the space left.
        for (int i = 0; i < names.size() && ax < line.right(); ++i) {
            const QString shown = names[i] + (i + 1 < names.size() ? QStringLiteral(",") : QString());
            const QString fitted = fm.elidedText(shown, Qt::ElideRight, line.right() - ax);
            p->drawText(QRect(ax, line.top(), line.right() - ax, line.height()), Qt::AlignLeft | Qt::AlignVCenter, fitted);
            ax += fm.horizontalAdvance(shown) + fm.horizontalAdvance(QLatin1Char(' '));
        }
    }
    if (!m_owner && m_collaborative && song->addedBy && !song->addedBy->isEmpty()) {
        p->setFont(AppFonts::font(11, 400));
        p->setPen(QColor(0x9A, 0x9A, 0x9A));
        p->drawText(QRect(left, row.top() + 56, right - left, 16), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(AppFonts::font(11, 400))
                        .elidedText(QStringLiteral("Añadida por ") + *song->addedBy, Qt::ElideRight, right - left));
    }
    if (offer) {
        const QRect d = downloadRect(row);
        p->drawPixmap(d.center().x() - 11, d.center().y() - 11,
                      AppIcons::pixmap(QStringLiteral("download"), QColor(0xE0, 0xE0, 0xE0), 22, dpr));
    }
    const QRect m = menuRect(row);
    p->drawPixmap(m.center().x() - 10, m.center().y() - 10,
                  AppIcons::pixmap(QStringLiteral("dots-vertical"), QColor(0xE0, 0xE0, 0xE0), 20, dpr));
    // Drawn last so that the focus ring lies over the row's background and contents.
    paintRowFocus(p, option, QRectF(row), m_accent, 8);
    p->restore();
}

bool PlaylistSongDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    // Acts on release, so a press is left to the view. Returning true marks the event as handled.
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* e = static_cast<QMouseEvent*>(event);
    if (e->button() != Qt::LeftButton) return false;
    const SongPtr song = index.data(SongListModel::SongRole).value<SongPtr>();
    if (!song) return false;
    const Hit hit = hitAt(option.rect, e->position().toPoint(), *song);
    switch (hit.part) {
    case Part::Menu: Q_EMIT menuClicked(index, e->globalPosition().toPoint()); return true;
    case Part::Download: Q_EMIT downloadClicked(index); return true;
    case Part::Artist: Q_EMIT artistClicked(hit.artist); return true;
    case Part::Row: Q_EMIT rowActivated(index); return true;
    case Part::None: return false;
    }
    return false;
}
