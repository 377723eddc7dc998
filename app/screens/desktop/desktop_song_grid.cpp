/*
 * Paints song cards and lays them out as a titled grid whose height follows its width. The section
 * makes one card for each of the first songs in its list and hands each card the whole list as
 * queue, so playing a card can go on past the last one shown. A card stacks a cover and a shade
 * over its own painting, and both let the mouse through, so the card handles input itself. Press,
 * release, long press and context menu share m_pressed and m_pressPos, which decide whether a
 * press ends in playing or in the menu.
 */
#include "screens/desktop/desktop_song_grid.h"
#include "core/window_shortcuts.h"
#include "widgets/song_context_menu.h"
#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/cached_image.h"
#include "screens/desktop/desktop_adaptive_layout.h"
#include "screens/desktop/desktop_glass_panel.h"
#include "widgets/glass_backdrop.h"

#include <QKeyEvent>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace {
constexpr QRgb kFallbackTile = 0xFF151922;

// Takes opacity from 0 to 1, not a percentage: white(0.48) gives an alpha of 122, since 0.48 * 255
// is 122.4. A value outside that range would give QColor an invalid alpha.
QColor white(double opacity) { return QColor(255, 255, 255, int(std::lround(opacity * 255))); }

// The shade and the play badge over the cover; it takes no input.
class CardShade : public QWidget {
public:
    explicit CardShade(DesktopSongCard* card) : QWidget(card), m_card(card) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_card->coverSource().isEmpty()) {
            p.fillRect(rect(), QColor::fromRgba(kFallbackTile));
            p.drawPixmap(QRect((width() - 42) / 2, (height() - 42) / 2, 42, 42),
                         AppIcons::pixmap(QStringLiteral("music-note"), white(0.38), 42, devicePixelRatioF()));
        }
        // The gradient runs from the bottom edge up to the top, so stop 0 is the bottom: dark
        // there, behind the badge, and clear at the top.
        QLinearGradient shade(0, height(), 0, 0);
        shade.setColorAt(0, QColor(0, 0, 0, int(0.66 * 255)));
        shade.setColorAt(1, Qt::transparent);
        p.fillRect(rect(), shade);
        const QRectF badge(width() - 10 - 36, height() - 10 - 36, 36, 36);
        p.setPen(QPen(white(0.35), 1));
        p.setBrush(m_card->isCurrent() ? UiLook::accent(this) : QColor(0, 0, 0, int(0.66 * 255)));
        p.drawEllipse(badge);
        p.drawPixmap(badge.adjusted(8, 8, -8, -8).toRect(),
                     AppIcons::pixmap(QStringLiteral("play"), Qt::white, 20, devicePixelRatioF()));
    }

private:
    DesktopSongCard* m_card;
};
}  // namespace

DesktopSongCard::DesktopSongCard(SongPtr song, SongList queue, int index, QString userId,
                                 std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent),
      m_song(std::move(song)),
      m_queue(std::move(queue)),
      m_index(index),
      m_userId(std::move(userId)),
      m_onChanged(std::move(onChanged)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    const QString source = coverSource();
    // The cover widget exists only if there is a source at construction, so m_cover can stay null
    // for the life of the card and resizeEvent checks it.
    if (!source.isEmpty()) {
        m_cover = new CachedImage(this);
        m_cover->setCornerRadius(0);
        m_cover->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_cover->setSource(source);
    }
    // Created after the cover, because a later sibling is stacked on top. In the other order the
    // cover would hide the shade and the badge.
    m_shade = new CardShade(this);
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(kLongPressMs);
    // Clearing m_pressed first turns the release that follows the long press into a no-op, so the
    // song does not start playing behind its menu.
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        m_pressed = false;
        openSongMenu(m_pressPos);
    });
    UiLook::follow(this, [this] { update(); });
    // A reader hears the song and its artists; Tab reaches the card and
    // Enter or Space plays it.
    if (m_song) setAccessibleName(m_song->title + QStringLiteral(", ") + artistLine(*m_song));
    setFocusPolicy(Qt::TabFocus);
}

bool DesktopSongCard::event(QEvent* event) {
    // Space plays this card rather than toggling the window's playback.
    if (claimActivationKeys(event)) return true;
    return QWidget::event(event);
}

void DesktopSongCard::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Return is the key of the main block and Enter that of the keypad, so both are checked. Other
    // keys go to the base class, which leaves them unaccepted and so lets the parent have them.
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space) return QWidget::keyPressEvent(event);
    event->accept();
    Q_EMIT playRequested(m_index);
    if (m_song) detach(PlaybackController::instance().playSong(m_song, m_index, m_queue));
}

QString DesktopSongCard::artistLine(const Song& song) {
    if (song.artist_es && !song.artist_es->isEmpty()) return song.artist_es->join(QStringLiteral(", "));
    if (song.artist && !song.artist->isEmpty()) return *song.artist;
    return QStringLiteral("Artista desconocido");
}

bool DesktopSongCard::isCurrent() const {
    const SongPtr current = PlaybackController::instance().currentSongNotifier.value();
    // Compares ids rather than pointers, so the same song loaded twice as separate objects still
    // counts as the current one.
    return current && m_song && current->id == m_song->id;
}

QString DesktopSongCard::coverSource() const {
    if (!m_song) return {};
    // The offline thumb wins over the online one. A thumb made only of spaces counts as none and
    // leads to the empty result that CardShade reads as "paint the tile".
    if (m_song->thumbOffline && !m_song->thumbOffline->isEmpty()) return *m_song->thumbOffline;
    if (m_song->thumb && !m_song->thumb->trimmed().isEmpty()) return m_song->thumb->trimmed();
    return {};
}

void DesktopSongCard::openSongMenu(const QPoint& localPos) {
    const QPoint globalPos = mapToGlobal(localPos);
    Q_EMIT songMenuRequested(globalPos);
    if (m_song) detach(openSongMenuAt(this, globalPos, m_song, m_userId));
}

// The strip under the cover, 56 in all: 9 above the title, 18 for the title, 4 between, 15 for the
// artists and 10 below. paintEvent places its text with the same numbers, so change both together.
// In a card 208 high the cover takes 152, the title starts at 161 and the artists at 183.
int DesktopSongCard::textHeight() const { return 9 + 18 + 4 + 15 + 10; }

void DesktopSongCard::resizeEvent(QResizeEvent*) {
    const QRect coverArea(0, 0, width(), std::max(0, height() - textHeight()));
    if (m_cover) m_cover->setGeometry(coverArea);
    m_shade->setGeometry(coverArea);
}

void DesktopSongCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool current = isCurrent();
    QPainterPath shape;
    // The half pixel inset puts the centre of the 1 pixel pen on pixel centres and keeps the
    // outline inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    p.fillPath(shape, white(current ? 0.105 : 0.052));
    QColor outline = UiLook::accent(this);
    outline.setAlphaF(0.7f);
    p.setPen(QPen(current ? outline : white(0.075), 1));
    p.drawPath(shape);
    const int top = height() - textHeight() + 9;
    const QRect textRect(10, top, width() - 20, 18);
    p.setFont(AppFonts::font(14, 900));
    p.setPen(Qt::white);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(m_song ? m_song->title : QString(), Qt::ElideRight, textRect.width()));
    const QRect artistRect(10, top + 18 + 4, width() - 20, 15);
    p.setFont(AppFonts::font(12, 600));
    p.setPen(white(0.48));
    p.drawText(artistRect, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(m_song ? artistLine(*m_song) : QString(), Qt::ElideRight,
                                          artistRect.width()));
}

void DesktopSongCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_pressPos = event->position().toPoint();
    m_longPress.start();
}

void DesktopSongCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    m_longPress.stop();
    // The press flag is gone if the long press fired or a context menu opened meanwhile, and a
    // release outside the card lets the user back out of a click. Neither plays the song.
    if (!m_pressed || !rect().contains(event->position().toPoint())) return;
    m_pressed = false;
    Q_EMIT playRequested(m_index);
    if (m_song) detach(PlaybackController::instance().playSong(m_song, m_index, m_queue));
}

void DesktopSongCard::contextMenuEvent(QContextMenuEvent* event) {
    // Stops a left press still in progress, so that neither its timer opens a second menu nor its
    // release plays the song.
    m_longPress.stop();
    m_pressed = false;
    openSongMenu(event->pos());
}

// ---------------------------------------------------------------------------

DesktopSongGridSection::DesktopSongGridSection(QString title, QString subtitle, SongList songs, QString userId,
                                               int maxItems, std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent), m_songs(std::move(songs)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The layout asks heightForWidth only if the size policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // An empty list leaves m_panel, m_grid and m_count null. isEmptyBox reports this state,
    // heightForWidth answers 0 and layoutCards returns at once.
    if (m_songs.isEmpty()) return;

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* header = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleLabel = new QLabel(title);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(AppFonts::font(19, 900));
    titleLabel->setStyleSheet(QStringLiteral("color: white;"));
    auto* subtitleLabel = new QLabel(subtitle);
    subtitleLabel->setTextFormat(Qt::PlainText);
    subtitleLabel->setFont(AppFonts::font(13, 600));
    subtitleLabel->setStyleSheet(QStringLiteral("color: rgba(255,255,255,122);"));
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    header->addLayout(texts, 1);
    m_count = new QLabel(countText());
    m_count->setTextFormat(Qt::PlainText);
    m_count->setFont(AppFonts::font(12, 900));
    // Needs m_count, so it is defined after the label and run once by hand before it is registered
    // for later changes.
    auto paintPill = [this] {
        const QColor accent = UiLook::accent(this);
        m_count->setStyleSheet(QStringLiteral("color: %1; background: rgba(%2,%3,%4,33);"
                                              " border: 1px solid rgba(%2,%3,%4,56); border-radius: 12px; padding: 4px 10px;")
                                   .arg(accent.name())
                                   .arg(accent.red())
                                   .arg(accent.green())
                                   .arg(accent.blue()));
    };
    paintPill();
    UiLook::follow(this, paintPill);
    header->addWidget(m_count, 0, Qt::AlignRight | Qt::AlignVCenter);
    col->addLayout(header);
    col->addSpacing(14);
    m_grid = new QWidget;
    col->addWidget(m_grid);
    // With 40 songs and a maximum of 12 this makes 12 cards, each with the queue of 40, while the
    // pill shows 40. The cards are the first songs of the list, so i is also the index in the
    // queue.
    const int shown = std::min<int>(maxItems, int(m_songs.size()));
    for (int i = 0; i < shown; ++i)
        m_cards.append(new DesktopSongCard(m_songs[i], m_songs, i, userId, onChanged, m_grid));
    m_panel = new DesktopGlassPanel(content, QMargins(16, 16, 16, 18), 20);
    outer->addWidget(m_panel);
}

QString DesktopSongGridSection::countText() const { return QString::number(m_songs.size()); }

int DesktopSongGridSection::maxTileWidth() const { return DesktopAdaptiveLayout::isXL(this) ? 172 : 156; }
int DesktopSongGridSection::rowHeight() const { return DesktopAdaptiveLayout::isXL(this) ? 226 : 208; }

int DesktopSongGridSection::gridHeightFor(int gridWidth) const {
    if (m_cards.isEmpty()) return 0;
    // Must stay the same formula as in layoutCards, or the height reserved would not fit the rows
    // placed. With a maximum tile of 156, a width of 568 gives 568 / 168 = 3.38, so 4 columns; 12
    // cards make 3 rows, and with a row height of 208 the grid is 3 * 208 + 2 * 12 = 648 high.
    const int cols = std::max(1, int(std::ceil(gridWidth / (maxTileWidth() + 12.0))));
    const int rows = int((m_cards.size() + cols - 1) / cols);
    return rows * rowHeight() + (rows - 1) * 12;
}

int DesktopSongGridSection::heightForWidth(int width) const {
    if (!m_panel) return 0;
    // The 32 is the left and right margin of 16 given to the glass panel; the sum below starts
    // with its top margin of 16 and adds the bottom one of 18 after the grid. A width of 600 with
    // 648 of grid height gives 743.
    const int gridWidth = width - 32;
    return 16 + 18 + 4 + 17 + 14 + gridHeightFor(gridWidth) + 18 + 8;
}

QSize DesktopSongGridSection::sizeHint() const { return {600, heightForWidth(600)}; }

void DesktopSongGridSection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCards();
}

void DesktopSongGridSection::layoutCards() {
    if (!m_grid || m_cards.isEmpty()) return;
    const int gridWidth = std::max(1, width() - 32);
    // As many columns as fit with tiles no wider than the maximum.
    m_columns = std::max(1, int(std::ceil(gridWidth / (maxTileWidth() + 12.0))));
    const double tile = (gridWidth - 12.0 * (m_columns - 1)) / m_columns;
    const int rh = rowHeight();
    m_grid->setFixedHeight(gridHeightFor(gridWidth));
    for (int i = 0; i < m_cards.size(); ++i) {
        const int r = i / m_columns, c = i % m_columns;
        // The left edge is rounded and the width rounded down, so the fractions never add up to a
        // card past the right edge. A width of 610 in 4 columns gives tiles of 143.5: the cards
        // start at 0, 156, 311 and 467, are 143 wide, and the last one ends at 610.
        m_cards[i]->setGeometry(int(std::lround(c * (tile + 12))), r * (rh + 12), int(std::floor(tile)), rh);
    }
}
