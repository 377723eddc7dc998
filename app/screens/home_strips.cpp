/*
 * Draws and drives the sideways rows of song cards and radio tiles, their loading placeholder and
 * the vertical page scroller around such content. A view asks its delegate for a size and a
 * painting of each item, and the delegate reads what it shows through the model's roles. Covers
 * and pictures come from a thumbnail helper: a null image is drawn as a fallback icon, and the
 * helper's ready signal repaints the viewport so that the picture can replace it. Clicks on a song
 * card leave through the delegate's signals, while Enter and Space leave through the view's own
 * signal, so an owner has to handle both. Card size, compact mode and accent are plain stored
 * values that the next layout or paint picks up.
 */
#include "screens/home_strips.h"
#include "widgets/horizontal_strip.h"
#include "core/window_shortcuts.h"
#include "screens/desktop/desktop_adaptive_layout.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/song_list_model.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>

namespace {
// Written as alpha, red, green, blue; the leading FF keeps both tiles opaque when they pass
// through QColor::fromRgba.
constexpr QRgb kSkeleton = 0xFF262B36;
constexpr QRgb kFallbackTile = 0xFF1E222C;

QColor white(int alpha) { return QColor(255, 255, 255, alpha); }

// The zero-sized add-line and sub-line remove the arrow buttons, which leaves a 6 px bar with a
// handle at least 40 px wide.
const char* kStripStyle =
    "QListView{background:transparent;border:none;outline:none;}"
    "QScrollBar:horizontal{background:transparent;height:6px;margin:0 4px;}"
    "QScrollBar::handle:horizontal{background:rgba(255,255,255,0.16);border-radius:3px;min-width:40px;}"
    "QScrollBar::handle:horizontal:hover{background:rgba(255,255,255,0.3);}"
    "QScrollBar::add-line,QScrollBar::sub-line{width:0;height:0;}"
    "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}";
}  // namespace

// Measures and wraps with the painter's current font and draws with its current pen, so both must
// be set before the call. The layout is used only to find the line breaks; the lines are then
// drawn one by one at a fixed font height.
void drawWrappedText(QPainter* p, const QRect& rect, const QString& text, int lines, Qt::Alignment align) {
    const QFontMetrics fm(p->font());
    QTextLayout layout(text, p->font());
    layout.beginLayout();
    QStringList out;
    int start = 0;
    while (out.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(rect.width());
        start = line.textStart();
        // The last permitted line takes the whole remaining text, not just what the layout put on
        // it, so the ellipsis appears when something is left over. With two lines and a title that
        // would wrap into three, the first is drawn as wrapped and the second holds the rest, cut
        // to the width.
        if (out.size() == lines - 1) {
            out << fm.elidedText(text.mid(start).simplified(), Qt::ElideRight, rect.width());
            break;
        }
        out << text.mid(start, line.textLength()).trimmed();
    }
    layout.endLayout();
    const int lineHeight = fm.height();
    int y = rect.top();
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. For a rectangle from 0
    // with height 140 and two lines of 18 px, y starts at 139 + 1 - 36 = 104 and the text ends
    // exactly at the lower edge.
    if (align & Qt::AlignBottom) y = rect.bottom() + 1 - lineHeight * int(out.size());
    for (const QString& l : out) {
        p->drawText(QRect(rect.left(), y, rect.width(), lineHeight), int(align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, l);
        y += lineHeight;
    }
}

// ---- strip view ----------------------------------------------------------------

HorizontalStripView::HorizontalStripView(int rows, QWidget* parent) : QListView(parent) {
    // With several rows the items fill a column from the top and wrap into the next column, so the
    // list still grows sideways. The number itself is not kept: how many items a column holds
    // follows from the view's height and the delegate's item height.
    setFlow(rows > 1 ? QListView::TopToBottom : QListView::LeftToRight);
    setWrapping(rows > 1);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    // Lets the view measure one item and use that size for all, so a delegate used here must give
    // the same size for every index.
    setUniformItemSizes(true);
    // The current index still works without a selection, and it alone carries the keyboard
    // position.
    setSelectionMode(QAbstractItemView::NoSelection);
    // Tab only: a tap on a card keeps the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setProperty("ownFocusMark", true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    // Delivers pointer moves without a pressed button, which the hover background of the radio
    // tiles relies on.
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QString::fromLatin1(kStripStyle));
    horizontalScrollBar()->setSingleStep(40);
    // A vertical wheel (until the strip's end) and a drag move it sideways,
    // as the search page's strips do; a mouse without a sideways wheel
    // reaches every card.
    HorizontalStrip::install(this);
}

void HorizontalStripView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    // Only a turn that is strictly more sideways than vertical, or one with Shift held, goes to
    // the list. A delta of (30, 120) without Shift is ignored and so passes on to the parent
    // widget; equal amounts count as vertical.
    if (std::abs(delta.x()) > std::abs(delta.y()) || (event->modifiers() & Qt::ShiftModifier)) {
        QListView::wheelEvent(event);
        return;
    }
    event->ignore();  // the page scrolls
}

// A claimed event stops here. Everything else must reach QListView, or the focus and key handlers
// below would no longer be called.
bool HorizontalStripView::event(QEvent* event) {
    // Space and Enter belong to the focused strip, not to play/pause.
    if (claimActivationKeys(event)) return true;
    return QListView::event(event);
}

void HorizontalStripView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    // A strip without a model counts as empty, and the rows > 0 test below then skips std::clamp,
    // whose upper bound would otherwise be -1 and lie under the lower one. The kept row may be
    // stale after the list has shrunk: row 7 in a list that now has 5 items becomes row 4.
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    if (!currentIndex().isValid() && rows > 0)
        setCurrentIndex(model()->index(std::clamp(m_keptRow, 0, rows - 1), 0, rootIndex()));
    viewport()->update();
}

void HorizontalStripView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    // The row has to be read before the current index is cleared, because afterwards there is
    // nothing left to remember for the next focus.
    if (currentIndex().isValid()) m_keptRow = currentIndex().row();
    if (selectionModel()) selectionModel()->clearCurrentIndex();
    viewport()->update();
}

void HorizontalStripView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Without a current item the key falls through to the base class and no signal is sent.
        if (currentIndex().isValid()) {
            Q_EMIT keyActivated(currentIndex());
            event->accept();
            return;
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Tab leaves the strip; the arrows move inside it.
        event->ignore();
        return;
    default: break;
    }
    QListView::keyPressEvent(event);
    // The base class moves the current item, so scrolling to it comes after that call. The ring is
    // painted by the view and not by the delegate, so the whole viewport is repainted to erase the
    // old one.
    if (currentIndex().isValid()) scrollTo(currentIndex());
    viewport()->update();
}

void HorizontalStripView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    // The ring comes after the base painting so that it lies over the items.
    if (!hasFocus() || !currentIndex().isValid()) return;
    // The keyboard's ring on the current item.
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 230), 2));
    p.setBrush(Qt::NoBrush);
    // A 2 px pen straddles its path by 1 px on each side; moving the path in by 1 px keeps the
    // whole ring inside the item's rectangle.
    p.drawRoundedRect(QRectF(visualRect(currentIndex())).adjusted(1, 1, -1, -1), 14, 14);
}

// ---- skeleton --------------------------------------------------------------------

StripSkeleton::StripSkeleton(int count, QSize item, int radius, bool circular, int height, QString title,
                             QWidget* parent)
    : QWidget(parent), m_count(count), m_item(item), m_radius(radius), m_circular(circular), m_title(std::move(title)) {
    setObjectName(QStringLiteral("stripSkeleton"));
    // Reads m_title because the parameter has already been moved from. The extra 30 px match the
    // offset paintEvent gives the placeholders under a title, so a height of 150 becomes 180 with
    // one.
    setFixedHeight(height + (m_title.isEmpty() ? 0 : 30));
}

void StripSkeleton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    int top = 0;
    if (!m_title.isEmpty()) {
        p.setPen(white(200));
        p.setFont(AppFonts::font(17, 800));
        p.drawText(QRect(0, 0, width(), 24), Qt::AlignLeft | Qt::AlignVCenter, m_title);
        top = 30;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kSkeleton));
    const int gap = 12;
    for (int i = 0; i < m_count; ++i) {
        const QRect r(i * (m_item.width() + gap), top + 6, m_item.width(), m_item.height());
        // The count is an upper limit, as placeholders that start beyond the right edge are
        // skipped. With 140 px items the step is 152, so a 400 px wide row draws those at 0, 152
        // and 304 and stops at 456.
        if (r.left() > width()) break;
        if (m_circular) {
            p.drawEllipse(r);
            // The bar under a circle stands for the name line; the corner radius passed to the
            // constructor is not used in this form.
            p.drawRoundedRect(QRect(r.left() + 10, r.bottom() + 12, r.width() - 20, 10), 5, 5);
        } else {
            p.drawRoundedRect(r, m_radius, m_radius);
        }
    }
}

// ---- song cards --------------------------------------------------------------------

HomeSongCardDelegate::HomeSongCardDelegate(QWidget* view, int cardSize)
    : QStyledItemDelegate(view), m_view(view), m_size(cardSize), m_accent(0xE5, 0x39, 0x35),
      m_covers(new SongCoverThumbnails(view)) {
    // An item view paints its items on the viewport, so updating the view alone would not redraw
    // the cards. A view that is not an item view gets just the first update.
    connect(m_covers, &SongCoverThumbnails::thumbnailReady, this, [this] {
        if (m_view) m_view->update();
        if (auto* list = qobject_cast<QAbstractItemView*>(m_view.data())) list->viewport()->update();
    });
}

// The rectangle serves both painting and hit testing, so the two stay together. The clickable area
// is 26 px and paint() draws the 22 px disc inside it. For a card from 0 with width 140, right()
// is 139 and the left edge is 139 - 8 - 26 + 1 = 106, which leaves 8 px free on the right.
QRect HomeSongCardDelegate::menuRect(const QRect& card) {
    // 22 px button, 4 px from the top and 8 px from the right.
    return QRect(card.right() - 8 - 26 + 1, card.top() + 4, 26, 26);
}

QString HomeSongCardDelegate::playCountText(const Song& song) {
    // A missing, zero or negative count gives an empty text, which makes paint() leave out the
    // pill.
    const qint64 plays = song.playCount.value_or(0);
    return plays > 0 ? QString::number(plays) : QString();
}

QSize HomeSongCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // The extra 12 px are the gap to the next card. The card is drawn at the left of the item, and
    // editorEvent() rejects clicks in the gap.
    return QSize(m_size + 12, m_size);
}

void HomeSongCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const SongPtr song = index.data(SongListModel::SongRole).value<SongPtr>();
    // Returns before save(), so the painter's saved states stay balanced when the index carries no
    // song.
    if (!song) return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card(option.rect.left(), option.rect.top(), m_size, m_size);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), 18, 18);
    // All later drawing in this method is cut to the rounded card, until restore() brings back the
    // earlier clip.
    p->setClipPath(shape);
    const qreal dpr = m_view ? m_view->devicePixelRatioF() : 1.0;
    const QString source = songCoverSource(*song);
    // The size is asked for in device pixels: a 150 px card on a screen with ratio 2 needs a 300
    // px image to look sharp.
    const QImage cover = m_covers->thumbnail(source, int(m_size * dpr));
    if (!cover.isNull()) {
        p->drawImage(card, cover);
    } else {
        p->fillRect(card, QColor::fromRgba(kFallbackTile));
        const int icon = m_size / 3;
        p->drawPixmap(QRect(card.center().x() - icon / 2, card.top() + m_size / 3 - icon / 2, icon, icon),
                      AppIcons::pixmap(QStringLiteral("music-note"), white(90), icon, dpr));
    }
    // The gradient runs upwards: position 0 is the bottom edge, where the title needs the darkest
    // ground, and position 1 is the top edge, where nothing is darkened.
    QLinearGradient shade(card.bottomLeft(), card.topLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 215));
    shade.setColorAt(0.55, QColor(0, 0, 0, 60));
    shade.setColorAt(1, Qt::transparent);
    p->fillRect(card, shade);

    const bool current = index.data(SongListModel::CurrentRole).toBool();
    // The veil goes over the cover and the shade but under the pill, the heart, the menu and the
    // title, which therefore keep their full colours.
    if (current) {
        QColor veil = m_accent;
        veil.setAlphaF(0.25f);
        p->fillRect(card, veil);
        const int icon = m_size / 3;
        p->drawPixmap(QRect(card.center().x() - icon / 2, card.center().y() - icon / 2 - 12, icon, icon),
                      AppIcons::pixmap(QStringLiteral("play-circle"), Qt::white, icon, dpr));
    }
    const QString plays = playCountText(*song);
    if (!plays.isEmpty()) {
        p->setFont(AppFonts::font(11, 800));
        const int textWidth = p->fontMetrics().horizontalAdvance(plays);
        // The width is left padding, icon, gap, text and a small reserve. For a text 20 px wide
        // the pill is 52 px: the icon covers 7 to 21, the text box 24 to 46, and 6 px remain on
        // the right.
        const QRect pill(card.left() + 8, card.top() + 8, 12 + 14 + 4 + textWidth + 2, 22);
        p->setPen(Qt::NoPen);
        p->setBrush(m_accent);
        p->drawRoundedRect(pill, 11, 11);
        p->drawPixmap(QRect(pill.left() + 7, pill.top() + 4, 14, 14),
                      AppIcons::pixmap(QStringLiteral("play"), Qt::white, 14, dpr));
        p->setPen(Qt::white);
        p->drawText(QRect(pill.left() + 24, pill.top(), textWidth + 2, pill.height()), Qt::AlignVCenter, plays);
    }
    const QRect menu = menuRect(card);
    if (index.data(SongListModel::FavoriteRole).toBool())
        p->drawPixmap(QRect(menu.left() - 22, menu.top() + 4, 18, 18),
                      AppIcons::pixmap(QStringLiteral("heart"), m_accent, 18, dpr));
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0, 0, 0, 110));
    p->drawEllipse(menu.adjusted(2, 2, -2, -2));
    p->drawPixmap(menu.adjusted(4, 4, -4, -4), AppIcons::pixmap(QStringLiteral("dots-vertical"), Qt::white, 18, dpr));

    p->setPen(Qt::white);
    p->setFont(AppFonts::font(m_size < 160 ? 13 : 14, 800));
    // The box ends 10 px above the card's lower edge and the text is bottom aligned, so a second
    // line pushes the first one up and does not run out of the card.
    drawWrappedText(p, QRect(card.left() + 10, card.top(), card.width() - 20, card.height() - 10), song->title, 2,
                    Qt::AlignHCenter | Qt::AlignBottom);
    p->restore();
}

// Acts on the release of the left button only. Returning false leaves the event to the view, and
// returning true marks it as handled.
bool HomeSongCardDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton) return false;
    const QRect card(option.rect.left(), option.rect.top(), m_size, m_size);
    const QPoint pos = me->position().toPoint();
    if (!card.contains(pos)) return false;
    // The menu button lies inside the card, so it is tested first; otherwise every click on it
    // would activate the song.
    if (menuRect(card).contains(pos)) {
        Q_EMIT menuClicked(index, me->globalPosition().toPoint());
        return true;
    }
    Q_EMIT cardActivated(index);
    return true;
}

// ---- radio seeds --------------------------------------------------------------------

RadioSeedModel::RadioSeedModel(QString kind, QObject* parent) : QAbstractListModel(parent), m_kind(std::move(kind)) {}

// Replaces the whole list as a model reset, so attached views drop their indexes, the current one
// included. The list may change only between the begin and end calls.
void RadioSeedModel::setSeeds(QList<Json> seeds) {
    beginResetModel();
    m_seeds = std::move(seeds);
    endResetModel();
}

QString RadioSeedModel::tileName(const Json& seed) {
    // The tests run from left to right, so the key is read only when the seed is an object that
    // has it. A seed of any other shape, or with a null name, gets the fallback name.
    if (!seed.is_object() || !seed.contains("nombre") || seed["nombre"].is_null()) return QStringLiteral("Desconocido");
    return json::text(seed["nombre"]);
}

// The list is flat, so an item has no children and a valid parent gives 0.
int RadioSeedModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_seeds.size()); }

QVariant RadioSeedModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_seeds.size()) return {};
    const Json& seed = m_seeds[index.row()];
    switch (role) {
    case Qt::DisplayRole: return tileName(seed);
    case Qt::AccessibleTextRole: return QStringLiteral("Iniciar radio de ") + tileName(seed);
    case ImageRole:
        // Only artist seeds give a picture address. Other kinds, and artists without the key,
        // return an empty string, which the delegate takes as the sign to draw an icon.
        if (m_kind == QLatin1String("artista") && seed.contains("imagen_url"))
            return json::text(seed["imagen_url"]).trimmed();
        return QString();
    default: return {};
    }
}

RadioSeedDelegate::RadioSeedDelegate(QWidget* view, bool compact)
    : QStyledItemDelegate(view), m_view(view), m_compact(compact), m_accent(0xE5, 0x39, 0x35),
      m_images(new SongCoverThumbnails(view)) {
    connect(m_images, &SongCoverThumbnails::thumbnailReady, this, [this] {
        if (auto* list = qobject_cast<QAbstractItemView*>(m_view.data())) list->viewport()->update();
    });
}

QSize RadioSeedDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // Half the grid height makes two tiles fill one column: 238 gives 119 px in the compact form
    // and 252 gives 126 px otherwise. A compact tile uses 6 px above the avatar, 68 px for it, 6
    // px of gap and 36 px for the name, 116 in all.
    return QSize(tileWidth(), gridHeight() / 2);
}

void RadioSeedDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect tile = option.rect;
    const int size = avatarSize();
    const QRect avatar(tile.center().x() - size / 2, tile.top() + 6, size, size);
    const qreal dpr = m_view ? m_view->devicePixelRatioF() : 1.0;
    if (option.state & QStyle::State_MouseOver) {
        p->setPen(Qt::NoPen);
        p->setBrush(white(14));
        p->drawRoundedRect(tile.adjusted(3, 1, -3, -1), 14, 14);
    }
    QColor fill = m_accent;
    fill.setAlphaF(0.88f);
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawEllipse(avatar);
    // The cast is unchecked, so this delegate must be used with a RadioSeedModel directly; a proxy
    // model in between would make it invalid.
    const QString kind = static_cast<const RadioSeedModel*>(index.model())->kind();
    const QString url = index.data(RadioSeedModel::ImageRole).toString();
    const QImage picture = url.isEmpty() ? QImage() : m_images->thumbnail(url, int(size * dpr));
    if (!picture.isNull()) {
        QPainterPath circle;
        circle.addEllipse(QRectF(avatar));
        p->setClipPath(circle);
        p->drawImage(avatar, picture);
        // The circular clip has to end here, or the name below the avatar would be cut away.
        p->setClipping(false);
    } else {
        const int icon = size / 2;
        const QString name = kind == QLatin1String("genero") ? QStringLiteral("equalizer") : QStringLiteral("account");
        // QRect::center() rounds down for an even size, which the + 1 makes up for. With a 68 px
        // avatar and a 34 px icon the offset is 33 - 17 + 1 = 17, leaving 17 px on both sides.
        p->drawPixmap(QRect(avatar.center().x() - icon / 2 + 1, avatar.center().y() - icon / 2 + 1, icon, icon),
                      AppIcons::pixmap(name, Qt::white, icon, dpr));
    }
    p->setPen(white(235));
    p->setFont(AppFonts::font(m_compact ? 12 : 13, 700));
    drawWrappedText(p, QRect(tile.left() + 6, avatar.bottom() + 7, tile.width() - 12, 36),
                    index.data(Qt::DisplayRole).toString(), 2, Qt::AlignHCenter | Qt::AlignTop);
    p->restore();
}

namespace {
// Keeps a scroller's content as wide as its viewport: a vertical page never
// grows sideways past what shows (the phone frame's home kept a width from
// an earlier, wider layout and put its header outside the frame).
class WidthFollowsViewport : public QObject {
public:
    // Being a child of the viewport, the filter is destroyed together with it, so the caller need
    // not keep a pointer.
    WidthFollowsViewport(QWidget* viewport, QWidget* content) : QObject(viewport), m_viewport(viewport), m_content(content) {
        viewport->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The cap is renewed at each resize of the viewport, and at least 1 px is kept while the
        // viewport has no width. The content may already be gone, which its QPointer shows as
        // null.
        if (watched == m_viewport.data() && event->type() == QEvent::Resize && m_content)
            m_content->setMaximumWidth(std::max(1, m_viewport->width()));
        // The event is only observed; returning true would keep the viewport from handling its own
        // resize.
        return false;
    }

private:
    QPointer<QWidget> m_viewport;
    QPointer<QWidget> m_content;
};
}  // namespace

// The scroller is created without a parent, so the caller has to place it in a layout or give it
// an owner. The content must not be null, and it belongs to the scroller from setWidget() on.
QScrollArea* verticalScroller(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no horizontal bar, content wider than the viewport would be cut off, which is why the
    // width cap below goes with it.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea{background:transparent;}QScrollArea > QWidget > QWidget{background:transparent;}"
        "QScrollBar:vertical{background:transparent;width:8px;}"
        "QScrollBar::handle:vertical{background:rgba(255,255,255,0.18);border-radius:4px;min-height:40px;}"
        "QScrollBar::add-line,QScrollBar::sub-line{height:0;}"
        "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}"));
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    new WidthFollowsViewport(scroll->viewport(), content);
    CustomScrollBehavior::apply(scroll);
    return scroll;
}
