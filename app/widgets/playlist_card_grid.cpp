/*
 * Shows playlists as a grid of picture cards that can be opened and, if allowed, starred. The grid
 * keeps the playlist array and makes one card per entry in the same order, so an index means the
 * same playlist in both lists and in the signals it emits. A card reads its title, likes, song
 * count and picture once, when built; a picture widget draws the cover and an overlay above it
 * paints the texts from the card's fields. Mouse handlers change the card's hover and press flags
 * and then repaint just the overlay. geometryFor() is the one source of sizes, used both for the
 * height told to layouts and for placing the cards.
 */
#include "widgets/playlist_card_grid.h"
#include "services/media_address.h"

#include "services/app_api_config.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "core/window_shortcuts.h"
#include "utils/count_text.h"
#include "utils/playlist_map.h"
#include "widgets/cached_image.h"
#include "widgets/song.h"
#include "widgets/told_size.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <cmath>

namespace {
constexpr int kRadius = 16;

// The first key that holds an array decides, even when that array is empty: an empty "canciones"
// gives null and "songs" is not looked at. The answer points into `playlist` and is valid only as
// long as that object is alive and unchanged.
const Json* firstSong(const Json& playlist) {
    if (!playlist.is_object()) return nullptr;
    for (const char* key : {"canciones", "songs"})
        if (playlist.contains(key) && playlist[key].is_array()) {
            const Json& list = playlist[key];
            return list.empty() ? nullptr : &list.front();
        }
    return nullptr;
}
}  // namespace

// The upper bounds are exclusive: a width of 429 takes the first set, 430 the second, and 980 or
// more the last.
PlaylistGridMetrics PlaylistGridMetrics::forWidth(int w) {
    if (w < 430) return {158, 0.92, 10, 22, 4};
    if (w < 700) return {178, 1.05, 10, 26, 6};
    if (w < 980) return {200, 1.05, 16, 30, 6};
    return {230, 1.05, 16, 30, 6};
}

// Tries the playlist's own cover, then the first song's downloaded cover, then that song's remote
// one. Empty when none of them exists, or when the first song is no object or cannot be read.
QString playlistCardPicture(const Json& playlist) {
    const QString cover = playlist_map::coverUrl(playlist, true);
    if (!cover.isEmpty()) return cover;
    const Json* first = firstSong(playlist);
    if (!first || !first->is_object()) return {};
    // The song's map may be the server's: its downloaded cover, if any, is
    // the one our downloads index names, which the song record takes.
    const SongPtr song = Song::fromJson(*first);
    if (!song) return {};
    if (song->thumbOffline && !song->thumbOffline->isEmpty()) return *song->thumbOffline;
    return song->thumb.value_or(QString()).trimmed();
}

// Only an address that is not one of our own files goes through fromOutside(); an own path is kept
// as it is.
QString playlistPictureSource(const QString& source) {
    if (source.isEmpty() || media_address::isOwnFile(source)) return source;
    return media_address::fromOutside(source);
}

int playlistCardLikes(const Json& playlist) {
    // The first key found settles it: a value there that does not convert to a number counts as 0,
    // and the other key is not tried.
    for (const char* key : {"pulgares_arriba", "likes"})
        if (const Json* v = json::present(playlist, key)) return int(json::toInt(*v).value_or(0));
    return 0;
}

// The layer above the picture: gradient, title, likes and the count badge.
class PlaylistCardOverlay : public QWidget {
public:
    explicit PlaylistCardOverlay(PlaylistCard* card) : QWidget(card), m_card(card) {
        // Mouse events pass to the card underneath, which holds the hover and press flags and
        // decides what is a click.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        p.setClipPath(clip);
        // Runs from the bottom edge, black at alpha 217, up to fully clear at the top, so the
        // white title and likes stand out on a bright cover.
        QLinearGradient g(0, height(), 0, 0);
        g.setColorAt(0, QColor(0, 0, 0, 217));
        g.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(rect(), g);
        if (m_card->m_hovered) p.fillRect(rect(), QColor(255, 255, 255, m_card->m_pressed ? 40 : 18));

        // Count badge at the top right.
        const QString count = QString::number(m_card->m_count);
        const QFont badgeFont = AppFonts::font(12, 700);
        // The 16 extra pixels leave 8 on each side of the number, so the badge grows leftwards
        // with more digits while its right edge stays 8 from the card's.
        const int bw = QFontMetrics(badgeFont).horizontalAdvance(count) + 16;
        const QRect badge(width() - bw - 8, 8, bw, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 160));
        p.drawRoundedRect(badge, 11, 11);
        p.setPen(Qt::white);
        p.setFont(badgeFont);
        p.drawText(badge, Qt::AlignCenter, count);

        // Title (two lines at most) and likes, centred at the bottom.
        const QFont likesFont = AppFonts::font(12, 500);
        const int likesH = 18;
        // The texts are stacked upwards from the bottom edge. On a card 200 high the likes start
        // at 200 - 18 - 10 = 172, and the title box ends 2 above, at 170.
        const QRect likes(8, height() - likesH - 10, width() - 16, likesH);
        const QFont titleFont = AppFonts::font(width() < 170 ? 14 : 15, 700);
        const QFontMetrics tm(titleFont);
        const int titleH = tm.lineSpacing() * 2;
        const QRect titleBox(10, likes.top() - titleH - 2, width() - 20, titleH);
        QString title = m_card->m_title;
        // Two lines: wrap, then elide what does not fit on the second line.
        const QStringList words = title.split(QLatin1Char(' '));
        QString line1, rest;
        for (const QString& w : words) {
            const QString tryLine = line1.isEmpty() ? w : line1 + QLatin1Char(' ') + w;
            // Once one word has gone to `rest`, the later ones follow even if they would still fit
            // on the first line; otherwise the words would change order.
            if (rest.isEmpty() && tm.horizontalAdvance(tryLine) <= titleBox.width()) line1 = tryLine;
            else rest += (rest.isEmpty() ? QString() : QStringLiteral(" ")) + w;
        }
        if (line1.isEmpty()) {
            line1 = tm.elidedText(title, Qt::ElideRight, titleBox.width());
            rest.clear();
        }
        p.setFont(titleFont);
        p.setPen(Qt::white);
        // A one-line title takes the lower of the two lines, next to the likes, and leaves the gap
        // above it.
        if (rest.isEmpty()) {
            p.drawText(titleBox.adjusted(0, tm.lineSpacing(), 0, 0), Qt::AlignHCenter | Qt::AlignTop, line1);
        } else {
            p.drawText(QRect(titleBox.left(), titleBox.top(), titleBox.width(), tm.lineSpacing()),
                       Qt::AlignHCenter | Qt::AlignTop, line1);
            p.drawText(QRect(titleBox.left(), titleBox.top() + tm.lineSpacing(), titleBox.width(), tm.lineSpacing()),
                       Qt::AlignHCenter | Qt::AlignTop, tm.elidedText(rest, Qt::ElideRight, titleBox.width()));
        }
        const QString likesText = QString::number(m_card->m_likes);
        // Icon, gap and number are centred as one group. A number 14 wide gives 16 + 4 + 14 = 34,
        // so on a card 178 wide the icon starts at 72 and the number at 92.
        const int lw = 16 + 4 + QFontMetrics(likesFont).horizontalAdvance(likesText);
        const int lx = (width() - lw) / 2;
        p.drawPixmap(lx, likes.top() + 1, AppIcons::pixmap(QStringLiteral("thumb-up"), QColor(0xDD, 0xDD, 0xDD), 16,
                                                             devicePixelRatioF()));
        p.setFont(likesFont);
        p.setPen(QColor(0xDD, 0xDD, 0xDD));
        p.drawText(QRect(lx + 20, likes.top(), lw, likesH), Qt::AlignLeft | Qt::AlignVCenter, likesText);
    }

private:
    // The card is also the overlay's parent, so it is there for as long as the overlay paints.
    PlaylistCard* m_card;
};

PlaylistCard::PlaylistCard(const Json& playlist, bool withStar, bool starred, const PlaylistGridMetrics& metrics,
                           QWidget* parent)
    : QWidget(parent), m_metrics(metrics) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    m_title = playlist_map::displayTitle(playlist);
    m_likes = playlistCardLikes(playlist);
    m_count = playlist_map::songCount(playlist, true);
    // A reader hears what the card shows (and whether it is a favourite);
    // Tab reaches the card, Enter or Space opens it. A click leaves the
    // focus where it was.
    setFocusPolicy(Qt::TabFocus);
    m_picture = new CachedImage(this);
    m_picture->setCornerRadius(kRadius);
    m_picture->setPlaceholderIcon(QStringLiteral("playlist-music"));
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_picture->setSource(playlistPictureSource(playlistCardPicture(playlist)));
    // Made after the picture, because later siblings are stacked on top.
    m_overlay = new PlaylistCardOverlay(this);
    if (withStar) {
        m_star = new QToolButton(this);
        m_star->setCursor(Qt::PointingHandCursor);
        m_star->setCheckable(false);
        // The padding counts on both sides, and half of the side as corner radius makes the button
        // a circle: a star of 30 with padding 6 gives a side of 42 and a radius of 21.
        const int side = metrics.star + 2 * metrics.starPadding;
        m_star->setIconSize(QSize(metrics.star - 6, metrics.star - 6));
        m_star->setFixedSize(side, side);
        m_star->setStyleSheet(QStringLiteral("QToolButton{background:rgba(0,0,0,150);border:none;border-radius:%1px;}"
                                             "QToolButton:hover{background:rgba(0,0,0,200);}")
                                  .arg(side / 2));
        connect(m_star, &QToolButton::clicked, this, &PlaylistCard::starClicked);
    }
    m_starred = !(withStar && starred);  // so the first call applies
    setStarred(withStar && starred);
}

void PlaylistCard::setStarred(bool starred) {
    // A card without the star button does not count as a favourite, whatever the caller passes.
    if (!m_star) starred = false;
    if (starred == m_starred) return;
    m_starred = starred;
    // Set before the return below, so that a card without a star gets its spoken name too.
    setAccessibleName(accessibleText(m_title, m_count, m_likes, starred));
    if (!m_star) return;
    m_star->setToolTip(starred ? QStringLiteral("Quitar de favoritas") : QStringLiteral("Agregar a favoritas"));
    m_star->setIcon(starred ? AppIcons::icon(QStringLiteral("star"), QColor(0xFF, 0xC1, 0x07), m_metrics.star)
                            : AppIcons::icon(QStringLiteral("star-outline"), Qt::white, m_metrics.star));
    m_star->setProperty("starred", starred);
}

// The phrase for likes is the same in singular and plural, hence the repeated argument.
QString PlaylistCard::accessibleText(const QString& title, int songs, int likes, bool favourite) {
    QString text = title + QStringLiteral(", ") + countText(songs, QStringLiteral("canción"), QStringLiteral("canciones")) +
                   QStringLiteral(", ") + countText(likes, QStringLiteral("me gusta"), QStringLiteral("me gusta"));
    if (favourite) text += QStringLiteral(", en favoritas");
    return text;
}

bool PlaylistCard::event(QEvent* event) {
    // Space opens this card rather than toggling the window's playback.
    if (claimActivationKeys(event)) return true;
    return QWidget::event(event);
}

void PlaylistCard::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Other keys go to the base class, which leaves them unaccepted so that a parent can still
    // handle them.
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space) return QWidget::keyPressEvent(event);
    event->accept();
    Q_EMIT clicked();
}

// The star sits at the top left, opposite the count badge, and has to stay above the overlay,
// which covers the whole card.
void PlaylistCard::resizeEvent(QResizeEvent*) {
    m_picture->setGeometry(rect());
    m_overlay->setGeometry(rect());
    if (m_star) {
        m_star->move(8, 8);
        m_star->raise();
    }
}

void PlaylistCard::paintEvent(QPaintEvent*) {
    // The soft shadow under the card.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 3, -1, 0), kRadius, kRadius);
}

void PlaylistCard::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        m_pressed = true;
        m_overlay->update();
    }
}

void PlaylistCard::mouseReleaseEvent(QMouseEvent* e) {
    const bool was = m_pressed;
    m_pressed = false;
    m_overlay->update();
    // A click needs both the press and the release of the left button on this card; dragging off
    // before letting go cancels it. The signal comes last, after the flag is reset, so a slot
    // finds the card no longer pressed.
    if (was && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) Q_EMIT clicked();
}

void PlaylistCard::enterEvent(QEnterEvent*) {
    m_hovered = true;
    m_overlay->update();
}

void PlaylistCard::leaveEvent(QEvent*) {
    m_hovered = false;
    m_pressed = false;
    m_overlay->update();
}

// Anything but an array is replaced by an empty one, which leaves the grid without cards and makes
// it show its message.
PlaylistCardGrid::PlaylistCardGrid(Json playlists, bool allowFavoriteTap, std::function<bool(const Json&)> isFavorite,
                                   QWidget* parent)
    : QWidget(parent),
      m_playlists(playlists.is_array() ? std::move(playlists) : Json::array()),
      m_allowFavoriteTap(allowFavoriteTap),
      m_isFavorite(std::move(isFavorite)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The parent is asked because the grid itself has not been laid out yet while it is being
    // constructed.
    m_metrics = PlaylistGridMetrics::forWidth(ToldSize::of(parent ? parent : this).width());
    for (int i = 0; i < int(m_playlists.size()); ++i) {
        const Json& p = m_playlists[size_t(i)];
        // The callback may be empty, so it is tested before it is called; without favourites it is
        // not asked at all.
        const bool starred = allowFavoriteTap && m_isFavorite && m_isFavorite(p);
        auto* card = new PlaylistCard(p, allowFavoriteTap, starred, m_metrics, this);
        connect(card, &PlaylistCard::clicked, this, [this, i] { Q_EMIT opened(i); });
        connect(card, &PlaylistCard::starClicked, this, [this, i] { Q_EMIT favoriteTapped(i); });
        m_cards << card;
    }
}

// Asks the callback again about each stored playlist. setStarred() returns early when nothing
// changed, so calling this often costs little.
void PlaylistCardGrid::refreshMarks() {
    for (int i = 0; i < int(m_cards.size()); ++i)
        m_cards[i]->setStarred(m_allowFavoriteTap && m_isFavorite && m_isFavorite(m_playlists[size_t(i)]));
}

PlaylistCardGrid::Geometry PlaylistCardGrid::geometryFor(int width) const {
    Geometry g;
    // The floors of 1 here and below keep a very narrow width from giving zero columns, by which
    // the next steps divide, or tiles of no width.
    const int usable = std::max(1, width - 2 * kPadding);
    // Rounds up, preferring one more column to wider tiles. With 500 usable, maxTile 178 and gap
    // 10, 500 / 188 = 2.66 gives 3 columns, and each tile is (500 - 20) / 3 = 160 wide; an aspect
    // of 1.05 makes it 152 high.
    g.columns = std::max(1, int(std::ceil(double(usable) / double(m_metrics.maxTile + m_metrics.gap))));
    const int tileW = std::max(1, (usable - m_metrics.gap * (g.columns - 1)) / g.columns);
    g.tile = QSize(tileW, int(tileW / m_metrics.aspect));
    // Rounds up so that a partly filled last row counts: 7 cards in 3 columns need (7 + 2) / 3 = 3
    // rows. Without cards the height is a fixed 120, room for the message in paintEvent().
    const int rows = (int(m_cards.size()) + g.columns - 1) / g.columns;
    g.height = m_cards.isEmpty() ? 120 : 2 * kPadding + rows * g.tile.height() + std::max(0, rows - 1) * m_metrics.gap;
    return g;
}

int PlaylistCardGrid::heightForWidth(int width) const { return geometryFor(width).height; }

QSize PlaylistCardGrid::sizeHint() const {
    // Before the first layout the grid's own width says little, so the hint assumes at least 400.
    const int w = std::max(width(), 400);
    return {w, heightForWidth(w)};
}

void PlaylistCardGrid::showEvent(QShowEvent*) {
    // The width may have changed since construction, so the metrics are chosen again on showing.
    // maxTile stands for the whole set in the comparison.
    const PlaylistGridMetrics now = PlaylistGridMetrics::forWidth(ToldSize::of(this).width());
    if (now.maxTile != m_metrics.maxTile) {
        m_metrics = now;
        updateGeometry();
    }
    relayout();
}

void PlaylistCardGrid::resizeEvent(QResizeEvent*) { relayout(); }

void PlaylistCardGrid::relayout() {
    const Geometry g = geometryFor(width());
    m_columns = g.columns;
    m_tile = g.tile;
    for (int i = 0; i < m_cards.size(); ++i) {
        // Fills row by row: with 3 columns, card 4 lands in row 1, column 1, both counted from 0.
        const int row = i / g.columns, col = i % g.columns;
        m_cards[i]->setGeometry(kPadding + col * (g.tile.width() + m_metrics.gap),
                                kPadding + row * (g.tile.height() + m_metrics.gap), g.tile.width(), g.tile.height());
    }
    // A new minimum can resize the grid and so lead back here; setting it only when it differs
    // lets that settle.
    if (minimumHeight() != g.height) setMinimumHeight(g.height);
}

void PlaylistCardGrid::paintEvent(QPaintEvent*) {
    if (!m_cards.isEmpty()) return;
    QPainter p(this);
    p.setFont(AppFonts::font(15, 500));
    p.setPen(QColor(0xBD, 0xBD, 0xBD));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("No hay playlists disponibles."));
}
