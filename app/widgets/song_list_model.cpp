/*
 * Turns a list of songs into painted rows: a model serves each song's fields by role, and a
 * delegate draws them and maps clicks to row parts. Painting drives cover loading: the delegate
 * reads the cover address from the model and asks the thumbnail store for it, which answers at
 * once with what it has and starts a load on a miss. When the load ends, a signal repaints the
 * view and the next paint finds the result. The row geometry lives in static helpers used by both
 * painting and hit testing, so the two stay aligned.
 */
#include "widgets/song_list_model.h"
#include "widgets/list_keys.h"
#include "widgets/plain_text.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "servicios/settings_notifier.h"
#include "services/artwork_cache.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"

#include <QAbstractItemView>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

QString songArtistsText(const Song& song) {
    QStringList names;
    if (song.artist_es)
        for (const QString& a : *song.artist_es)
            if (!a.trimmed().isEmpty()) names << a.trimmed();
    if (!names.isEmpty()) return names.join(QStringLiteral(", "));
    const QString artist = song.artist.value_or(QString()).trimmed();
    return artist.isEmpty() ? QStringLiteral("Artista desconocido") : artist;
}

// The file check lets a song whose downloaded cover was deleted fall back to the remote address.
// It touches the disk on every read of CoverRole, hence on every row paint. An empty result means
// no cover at all.
QString songCoverSource(const Song& song) {
    if (song.thumbOffline && !song.thumbOffline->trimmed().isEmpty() && QFile::exists(*song.thumbOffline))
        return *song.thumbOffline;
    return song.thumb.value_or(QString()).trimmed();
}

// ---- model -----------------------------------------------------------------

SongListModel::SongListModel(QObject* parent) : QAbstractListModel(parent) {}

void SongListModel::setSongs(SongList songs) {
    // The swap must sit between the two reset calls, so that views drop their old indexes. The
    // current and favourite ids are left alone and apply to the new list at once.
    beginResetModel();
    m_songs = std::move(songs);
    endResetModel();
}

// Null for a row out of range, which includes the -1 of an invalid index.
SongPtr SongListModel::songAt(int row) const {
    return row >= 0 && row < m_songs.size() ? m_songs.at(row) : nullptr;
}

void SongListModel::setCurrentSongId(const QString& id) {
    if (id == m_currentId) return;
    const QString old = m_currentId;
    // Stored before the signals go out, because views answer dataChanged by reading CurrentRole
    // again.
    m_currentId = id;
    for (int row = 0; row < m_songs.size(); ++row) {
        const QString& sid = m_songs.at(row)->id;
        // Both the row losing the mark and the row gaining it are announced. The loop runs to the
        // end since one id may occur in several rows, and the empty checks keep "no current song"
        // from matching songs without an id.
        if ((!old.isEmpty() && sid == old) || (!id.isEmpty() && sid == id))
            Q_EMIT dataChanged(index(row), index(row), {CurrentRole});
    }
}

void SongListModel::setFavoriteIds(QSet<QString> ids) {
    if (ids == m_favoriteIds) return;
    m_favoriteIds = std::move(ids);
    // One signal covers the whole range instead of comparing the sets row by row. An empty list
    // has no last row to name, hence the check.
    if (!m_songs.isEmpty()) Q_EMIT dataChanged(index(0), index(int(m_songs.size()) - 1), {FavoriteRole});
}

int SongListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_songs.size()); }

QVariant SongListModel::data(const QModelIndex& index, int role) const {
    const SongPtr song = songAt(index.row());
    if (!song || index.parent().isValid()) return {};
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return song->title;
    case IdRole: return song->id;
    case ArtistsRole: return songArtistsText(*song);
    case CoverRole: return songCoverSource(*song);
    case DurationRole: return song->duration.value_or(0);
    case SongRole: return QVariant::fromValue(song);
    // Without the empty check, songs with an empty id would show as playing whenever nothing is.
    case CurrentRole: return !m_currentId.isEmpty() && song->id == m_currentId;
    case FavoriteRole: return m_favoriteIds.contains(song->id);
    case Qt::ToolTipRole: return plain_text::toolTip(song->title + QStringLiteral(" · ") + songArtistsText(*song));
    default: return {};
    }
}

QHash<int, QByteArray> SongListModel::roleNames() const {
    return {{IdRole, "id"},           {TitleRole, "title"},       {ArtistsRole, "artists"},
            {CoverRole, "cover"},     {DurationRole, "duration"}, {SongRole, "song"},
            {CurrentRole, "current"}, {FavoriteRole, "favorite"}};
}

// ---- thumbnails --------------------------------------------------------------

SongCoverThumbnails::SongCoverThumbnails(QWidget* owner) : QObject(owner), m_owner(owner) {
    m_cache.setMaxCost(kMaxThumbnails);
}

QImage SongCoverThumbnails::thumbnail(const QString& source, int pixelSize) {
    // Failures are kept by source alone, so a cover that failed at one size is not requested again
    // at another.
    if (source.isEmpty() || m_failed.contains(source)) return {};
    // The size is part of the key: a 44-pixel cover at a pixel ratio of 1.5 is stored as
    // "source@66", apart from the one at 44.
    const QString key = source + QLatin1Char('@') + QString::number(pixelSize);
    if (QImage* hit = m_cache.object(key)) return *hit;
    // Repaints during a load land here, so each key has one load running at a time.
    if (m_pending.contains(key) || !m_owner) return {};
    m_pending.insert(key);
    auto settings = ServiceRegistry::of(m_owner).get<SettingsNotifier>();
    ArtworkCacheProfile* profile =
        &ArtworkCacheManager::fromPreference(settings ? settings->cacheAggressiveness : CacheAggressiveness::balanced);
    QPointer<SongCoverThumbnails> self(this);
    // The coroutine gets its data as parameters, not captures: parameters are copied into its
    // frame, while captures would die with the temporary lambda at the first suspension.
    detach([](QPointer<SongCoverThumbnails> self, ArtworkCacheProfile* profile, QString source, QString key,
              int pixelSize) -> QCoro::Task<void> {
        const QImage image = co_await profile->loadImage(source);
        // The store may have been destroyed along with its view during the wait.
        if (!self) co_return;
        self->m_pending.remove(key);
        if (image.isNull()) {
            self->m_failed.insert(source);
        } else {
            // Cover fit: fill the square, cut what overflows.
            const QImage scaled =
                image.scaled(pixelSize, pixelSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            // Centred crop: a 600x400 image for a 44-pixel square scales to 66x44, then loses (66
            // - 44) / 2 = 11 pixels on each side.
            const QImage square = scaled.copy((scaled.width() - pixelSize) / 2, (scaled.height() - pixelSize) / 2,
                                              pixelSize, pixelSize);
            // The cache owns the new image. At cost 1 each, the maximum cost is a plain count of
            // thumbnails.
            self->m_cache.insert(key, new QImage(square), 1);
        }
        // Sent only after the result or the failure is recorded; otherwise the repaint it triggers
        // would miss and start the same load again.
        Q_EMIT self->thumbnailReady(source);
    }(self, profile, source, key, pixelSize));
    return {};
}

// ---- delegate ----------------------------------------------------------------

SongRowDelegate::SongRowDelegate(QWidget* view, QColor accent)
    : QStyledItemDelegate(view), m_view(view), m_accent(std::move(accent)), m_covers(new SongCoverThumbnails(view)) {
    // Enter on the current row plays it, as a click on its text does.
    if (auto* list = qobject_cast<QAbstractItemView*>(view))
        enableListKeys(list, [this](const QModelIndex& index) { Q_EMIT rowActivated(index); });
    // An item view paints its rows on the viewport, so that is the widget to update. All of it is
    // refreshed, as several rows may share the source.
    connect(m_covers, &SongCoverThumbnails::thumbnailReady, this, [this] {
        if (auto* v = qobject_cast<QAbstractItemView*>(m_view.data()))
            v->viewport()->update();
        else if (m_view)
            m_view->update();
    });
}

QRect SongRowDelegate::menuRect(const QRect& row) {
    // QRect::right() is the last pixel inside, hence the + 1: a row of width 400 at x = 0 gives
    // 364 to 399, and the heart beside it 328 to 363.
    return QRect(row.right() + 1 - kButtonWidth, row.top(), kButtonWidth, row.height());
}

QRect SongRowDelegate::favoriteRect(const QRect& row) { return menuRect(row).translated(-kButtonWidth, 0); }

SongRowDelegate::Part SongRowDelegate::partAt(const QRect& row, QPoint point, bool withButtons) {
    if (!row.contains(point)) return Part::None;
    // The buttons are tested before the text because the text zone has no right limit. With
    // buttons hidden, their area counts as text.
    if (withButtons && menuRect(row).contains(point)) return Part::Menu;
    if (withButtons && favoriteRect(row).contains(point)) return Part::Favorite;
    // For a row at x = 0 the text zone starts at 34 + 44 + 4 = 82; clicks on the number or the
    // cover give None.
    if (point.x() >= row.left() + kIndexWidth + kCoverSize + 4) return Part::Text;
    return Part::None;
}

QSize SongRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight};
}

void SongRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const bool current = index.data(SongListModel::CurrentRole).toBool();
    if (option.state & QStyle::State_MouseOver) p->fillRect(row, QColor(255, 255, 255, 10));
    // Divider between rows.
    if (index.row() > 0) p->fillRect(QRect(row.left(), row.top(), row.width(), 1), QColor(255, 255, 255, 14));

    const qreal dpr = p->device()->devicePixelRatioF();
    const QRect indexCell(row.left(), row.top(), kIndexWidth, row.height());
    if (current) {
        p->drawPixmap(indexCell.center().x() - 9, indexCell.center().y() - 9,
                      AppIcons::pixmap(QStringLiteral("equalizer"), m_accent, 19, dpr));
    } else {
        p->setFont(AppFonts::font(11));
        p->setPen(QColor(255, 255, 255, 97));
        p->drawText(indexCell, Qt::AlignCenter, QString::number(index.row() + 1));
    }

    const QRect cover(indexCell.right() + 1, row.top() + (row.height() - kCoverSize) / 2, kCoverSize, kCoverSize);
    QPainterPath clip;
    clip.addRoundedRect(cover, 6, 6);
    // This inner save confines the rounded clip to the cover; the text and buttons below must be
    // drawn without it.
    p->save();
    p->setClipPath(clip);
    p->fillRect(cover, QColor(0xFF1A1B20));
    const QString source = index.data(SongListModel::CoverRole).toString();
    const QImage thumb = m_covers->thumbnail(source, qRound(kCoverSize * dpr));
    if (!thumb.isNull()) {
        // While a load is pending neither branch draws, leaving the dark square; the note icon is
        // for a missing or failed cover.
        p->drawImage(cover, thumb);
    } else if (source.isEmpty() || m_covers->hasFailed(source)) {
        p->drawPixmap(cover.center().x() - 10, cover.center().y() - 10,
                      AppIcons::pixmap(QStringLiteral("music-note"), QColor(255, 255, 255, 77), 20, dpr));
    }
    p->restore();

    const int textLeft = cover.right() + 1 + 4 + 8;
    const int textRight = (m_showButtons ? favoriteRect(row).left() : row.right()) - 8;
    // In a very narrow row the right edge can fall left of the text start, so the width is held at
    // zero.
    const int textWidth = std::max(0, textRight - textLeft);
    const QFont titleFont = AppFonts::font(14, 800);
    const QFont artistFont = AppFonts::font(11);
    p->setFont(titleFont);
    p->setPen(current ? m_accent : QColor(Qt::white));
    const QRect titleRect(textLeft, row.top() + 12, textWidth, 20);
    p->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(titleFont).elidedText(index.data(SongListModel::TitleRole).toString(), Qt::ElideRight,
                                                   textWidth));
    p->setFont(artistFont);
    p->setPen(QColor(255, 255, 255, 97));
    const QRect artistRect(textLeft, row.top() + 32, textWidth, 16);
    p->drawText(artistRect, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(artistFont).elidedText(index.data(SongListModel::ArtistsRole).toString(),
                                                    Qt::ElideRight, textWidth));
    paintRowFocus(p, option, QRectF(row), m_accent, 8);

    if (m_showButtons) {
        const bool favourite = index.data(SongListModel::FavoriteRole).toBool();
        const QRect fav = favoriteRect(row);
        p->drawPixmap(fav.center().x() - 10, fav.center().y() - 10,
                      AppIcons::pixmap(favourite ? QStringLiteral("heart") : QStringLiteral("heart-outline"),
                                       favourite ? m_accent : QColor(255, 255, 255, 200), 20, dpr));
        const QRect menu = menuRect(row);
        p->drawPixmap(menu.center().x() - 10, menu.center().y() - 10,
                      AppIcons::pixmap(QStringLiteral("dots-vertical"), QColor(255, 255, 255, 179), 20, dpr));
    }
    p->restore();
}

bool SongRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    // Acts on the left button's release only. Returning true marks the event as handled; false
    // leaves it to the view.
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton) return false;
    switch (partAt(option.rect, me->position().toPoint(), m_showButtons)) {
    case Part::Text: Q_EMIT rowActivated(index); return true;
    case Part::Favorite: Q_EMIT favoriteClicked(index); return true;
    case Part::Menu: Q_EMIT menuClicked(index, me->globalPosition().toPoint()); return true;
    case Part::None: return false;
    }
    return false;
}
