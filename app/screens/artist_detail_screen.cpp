/*
 * Draws an artist's page: a banner that shrinks as the user scrolls, a tab bar, and three tabs for
 * the top songs, the albums and the full song list. The data, the loading and the selected tab
 * live in ArtistPageData; user actions go to it or to the play callback, and its changed signal
 * leads back to refresh, which copies the state into the widgets. build makes the widgets once,
 * before the first refresh, and relayout places them by hand from the collapse amount. Wheel
 * events are caught by an event filter so that the banner collapses before a list scrolls. Two
 * delegates paint the song rows and cards, and share their icon and click areas with the mouse
 * handling.
 */
#include "screens/artist_detail_screen.h"
#include "utils/count_text.h"
#include "widgets/wrap_row.h"
#include "widgets/plain_text.h"

#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "screens/search_result_views.h"
#include "servicios/vexa_services.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "utils/user_error_message.h"
#include "widgets/cached_image.h"
#include "widgets/glass_backdrop.h"
#include "widgets/library_parts.h"
#include "widgets/list_keys.h"
#include "widgets/media_sheet.h"
#include "widgets/snack_bar_host.h"
#include "widgets/song_context_menu.h"
#include "widgets/song_list_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

namespace {
QColor white(int alpha) { return QColor(255, 255, 255, alpha); }
const QColor kPage = QColor::fromRgb(0x07, 0x0A, 0x12);

// Sizes in pixels and not points, because the painting code below places text in rectangles with
// fixed pixel heights.
QFont pxFont(int px, int weight) {
    QFont f;
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QString listStyle() {
    return QStringLiteral(
        "QListView, QScrollArea { background: transparent; border: none; }"
        "QScrollBar:vertical { background: transparent; width: 8px; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,40); border-radius: 4px; min-height: 30px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar:horizontal { height: 0; }");
}

// Uniform item sizes let the view measure one row and reuse the result. That holds while
// ArtistSongDelegate gives kRowHeight for each row; rows of differing height would need this
// turned off.
QListView* songListView(QWidget* parent) {
    auto* v = new QListView(parent);
    v->setUniformItemSizes(true);
    v->setMouseTracking(true);
    v->setFrameShape(QFrame::NoFrame);
    v->setSelectionMode(QAbstractItemView::NoSelection);
    v->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    v->verticalScrollBar()->setSingleStep(24);
    v->setStyleSheet(listStyle());
    return v;
}

// Whether the banner image address can be shown at all.
bool usableBanner(const std::optional<QString>& url) {
    // The prefix test passes both http and https addresses. A missing, empty or relative one
    // fails, and setCover then clears the image so that its placeholder can show.
    return url && !url->isEmpty() && *url != QStringLiteral("nop") && url->startsWith(QStringLiteral("http"));
}

// The count badge of a section title, tinted with the accent.
void styleCount(QLabel* count, const QColor& accent) {
    // Kept apart from sectionTitle so that applyAccent can tint existing badges again.
    count->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1,%2,%3,70); border-radius: 10px; padding: 2px 10px; }")
                             .arg(accent.red())
                             .arg(accent.green())
                             .arg(accent.blue()));
}

// A title with a subtitle on the left and a count badge on the right.
QWidget* sectionTitle(const QString& title, const QString& subtitle, QLabel** count, const QColor& accent,
                      QWidget* parent, QLabel** titleOut = nullptr, QLabel** subtitleOut = nullptr) {
    // Hands the badge back through count, which must not be null; the title and subtitle outputs
    // are optional. The badge reads "0" until a refresh writes the real number.
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(2, 8, 2, 8);
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    auto* t = library_parts::label(title, 19, 800, Qt::white, w);
    auto* s = library_parts::label(subtitle, 12, 500, white(140), w);
    col->addWidget(t);
    col->addWidget(s);
    row->addLayout(col, 1);
    auto* c = library_parts::label(QStringLiteral("0"), 13, 800, Qt::white, w);
    c->setAlignment(Qt::AlignCenter);
    c->setMinimumWidth(34);
    styleCount(c, accent);
    row->addWidget(c, 0, Qt::AlignVCenter);
    *count = c;
    if (titleOut) *titleOut = t;
    if (subtitleOut) *subtitleOut = s;
    return w;
}

// The most played song as a large card. The cover is a child widget, and a
// parent paints under its children, so the shade, the badge, the title, the
// plays and the play mark are painted by a second child raised above it.
class TopHeroCard : public QAbstractButton {
    // The layer that carries the card's drawing. It has no state of its own and calls back into
    // the card, so a change to the card must be followed by an update of this widget.
    class Face : public QWidget {
    public:
        explicit Face(TopHeroCard* card) : QWidget(card), m_card(card) {
            // Lets presses and hovering through to the card below; otherwise this layer, which
            // covers the whole card, would take the clicks.
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void paintEvent(QPaintEvent*) override { m_card->paintFace(this); }

    private:
        TopHeroCard* m_card;
    };

public:
    // The fixed height matters to paintFace, which places the title from the top and the plays and
    // the play mark from the bottom; a much lower card would make them overlap.
    TopHeroCard(QColor accent, QWidget* parent) : QAbstractButton(parent), m_accent(accent) {
        setFixedHeight(210);
        setCursor(Qt::PointingHandCursor);
        m_cover = new CachedImage(this);
        m_cover->setCornerRadius(20);
        m_cover->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_face = new Face(this);
        m_face->raise();
    }
    // A null song clears the cover and the accessible name, and paintFace then stops after the
    // badge. The face is updated and not the card, whose own paint event draws nothing.
    void setSong(SongPtr song) {
        m_song = std::move(song);
        m_cover->setSource(m_song ? songCoverSource(*m_song) : QString());
        setAccessibleName(m_song ? m_song->title : QString());
        m_face->update();
    }
    SongPtr song() const { return m_song; }
    void setAccent(const QColor& accent) {
        if (accent == m_accent) return;
        m_accent = accent;
        m_face->update();
    }

protected:
    // Both children fill the card, so paintFace can use the card's rect() as the coordinates of
    // the face.
    void resizeEvent(QResizeEvent*) override {
        m_cover->setGeometry(rect());
        m_face->setGeometry(rect());
    }
    void enterEvent(QEnterEvent* e) override {
        QAbstractButton::enterEvent(e);
        // paintFace reads underMouse() for its highlight, so entering and leaving must each ask
        // for a repaint of the face.
        m_face->update();
    }
    void leaveEvent(QEvent* e) override {
        QAbstractButton::leaveEvent(e);
        m_face->update();
    }
    // QAbstractButton leaves this pure virtual, so an override is required even though the
    // children do the drawing.
    void paintEvent(QPaintEvent*) override {}

private:
    void paintFace(QWidget* face) {
        QPainter p(face);
        p.setRenderHint(QPainter::Antialiasing);
        // The same radius of 20 as the cover, so the shade does not spill over its rounded
        // corners.
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 20, 20);
        p.setClipPath(clip);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, QColor(0, 0, 0, 225));
        g.setColorAt(0.65, QColor(0, 0, 0, 120));
        g.setColorAt(1, QColor(0, 0, 0, 30));
        p.fillRect(rect(), g);
        if (underMouse()) p.fillRect(rect(), white(12));
        const QColor onAccent = AppColors::_getContrastingTextColor(m_accent);
        p.setFont(pxFont(11, 800));
        const QString badge = QStringLiteral("#1 MÁS ESCUCHADA");
        // The text width plus 10 px at each side; the font has to be set on the painter before it
        // is measured.
        const int bw = QFontMetrics(p.font()).horizontalAdvance(badge) + 20;
        p.setPen(Qt::NoPen);
        p.setBrush(m_accent);
        p.drawRoundedRect(QRectF(16, 16, bw, 24), 12, 12);
        p.setPen(onAccent);
        p.drawText(QRectF(16, 16, bw, 24), Qt::AlignCenter, badge);
        if (!m_song) return;
        p.setPen(Qt::white);
        p.setFont(pxFont(26, 800));
        const QFontMetrics fm(p.font());
        const int textW = width() - 120;
        // The title may wrap onto two lines, so it is shortened to nearly twice the line width. On
        // a card 620 wide, textW is 500 and the limit 980; the 20 px held back allow for the space
        // lost where the first line breaks.
        const QString title = fm.elidedText(m_song->title, Qt::ElideRight, textW * 2 - 20);
        p.drawText(QRect(18, 56, textW, fm.height() * 2 + 4), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title);
        p.setFont(pxFont(13, 600));
        p.setPen(white(200));
        p.drawText(QRect(18, height() - 40, textW, 22), Qt::AlignVCenter,
                   QString::number(m_song->playCount.value_or(0)) + QStringLiteral(" reproducciones"));
        p.setPen(Qt::NoPen);
        p.setBrush(m_accent);
        // A 54 px circle that ends 20 px from the right and bottom edges (74 - 54). The text
        // column ends at 18 + width - 120, which is width - 102, so 28 px stay free before the
        // circle.
        const QRectF mark(width() - 74, height() - 74, 54, 54);
        p.drawEllipse(mark);
        p.drawPixmap(QRect(int(mark.center().x()) - 14, int(mark.center().y()) - 14, 28, 28),
                     AppIcons::pixmap(QStringLiteral("play"), onAccent, 28, devicePixelRatioF()));
    }

    QColor m_accent;
    SongPtr m_song;
    CachedImage* m_cover;
    Face* m_face;
};

// A small card of a liked song: square cover and the title.
class MiniSongDelegate : public QStyledItemDelegate {
public:
    // Paints the cards of the liked songs and reports a tap or Enter by row number through onTap.
    // The callback is set after construction, so both callers test it first.
    explicit MiniSongDelegate(QAbstractItemView* view)
        : QStyledItemDelegate(view), m_covers(new SongCoverThumbnails(view)) {
        // Left and Right move the ringed card, Enter plays it as a tap does.
        enableListKeys(view, [this](const QModelIndex& index) {
            if (onTap) onTap(index.row());
        });
    }
    // 142 px of cover plus a 12 px gap make the width. In height the cover, 6 px of space and 36
    // px of title take 184 of the 190.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {154, 190}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const SongPtr s = index.data(SongListModel::SongRole).value<SongPtr>();
        if (!s) return;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF cover(option.rect.left(), option.rect.top(), 142, 142);
        const QString src = songCoverSource(*s);
        // Asks for the thumbnail in device pixels so it stays sharp: 142 at a ratio of 1.5 becomes
        // 213. The result may be an empty image, which drawCover is given together with the
        // fallback icon.
        const QImage img = src.isEmpty() ? QImage() : m_covers->thumbnail(src, int(142 * p->device()->devicePixelRatioF()));
        library_parts::drawCover(p, cover, img, 14, QStringLiteral("music-note"), 40, QColor(0x22, 0x25, 0x2E));
        p->setFont(pxFont(13, 700));
        p->setPen(Qt::white);
        // Two lines of 142 px hold 284; eliding at 270 leaves 14 px for the loss at the line
        // break.
        p->drawText(QRect(option.rect.left(), int(cover.bottom()) + 6, 142, 36), Qt::AlignLeft | Qt::TextWordWrap,
                    QFontMetrics(p->font()).elidedText(s->title, Qt::ElideRight, 270));
        paintRowFocus(p, option, cover.adjusted(-3, -3, 3, 3), QColor(Qt::white), 16);
        p->restore();
    }
    // Acts on the release of the left button and returns true to mark the event as handled; other
    // events are left to the view.
    bool editorEvent(QEvent* e, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex& index) override {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            if (onTap) onTap(index.row());
            return true;
        }
        return false;
    }
    std::function<void(int)> onTap;

private:
    SongCoverThumbnails* m_covers;
};

// The look of a banner button on `accent` (filled, or the light outline).
void stylePill(QPushButton* b, const QString& icon, bool filled, const QColor& accent) {
    // The ink follows the fill: a contrasting colour on the accent, white on the outline look. The
    // icon is drawn in that ink too, so it must be made again whenever the accent changes, not
    // only the style sheet.
    const QColor ink = filled ? AppColors::_getContrastingTextColor(accent) : QColor(Qt::white);
    b->setIcon(AppIcons::icon(icon, ink, 18));
    b->setMinimumHeight(40);
    const QString fill = filled ? accent.name() : QStringLiteral("rgba(255,255,255,16)");
    const QString border = filled ? accent.name() : QStringLiteral("rgba(255,255,255,110)");
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %5; border: 1px solid %2; border-radius: "
                                    "20px; padding: 0 18px; font-size: 14px; font-weight: 700; }"
                                    "QPushButton:hover { background: %3; }"
                                    "QPushButton:pressed { background: %4; }"
                                    "QPushButton:disabled { color: rgba(255,255,255,140); }")
                         .arg(fill, border, filled ? accent.lighter(115).name() : QStringLiteral("rgba(255,255,255,32)"),
                              filled ? accent.darker(115).name() : QStringLiteral("rgba(255,255,255,48)"),
                              ink.name()));
}

QPushButton* pillButton(const QString& text, const QString& icon, bool filled, const QColor& accent, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    stylePill(b, icon, filled, accent);
    return b;
}
}  // namespace

// The banner: image, the darkening gradient and, at its bottom, the label,
// the name, the figures and the actions. It shrinks as the page collapses.
class ArtistBanner : public QWidget {
public:
    // Makes the three layers: image, shade and content. The gradient is missing until installShade
    // has been called, so the two belong together.
    ArtistBanner(QColor accent, QWidget* parent) : QWidget(parent), m_accent(accent) {
        m_image = new CachedImage(this);
        m_image->setCornerRadius(0);
        m_image->setPlaceholderIcon(QStringLiteral("account"));
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_shade = new QWidget(this);
        m_shade->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_content = new QWidget(this);
        auto* col = new QVBoxLayout(m_content);
        col->setContentsMargins(22, 0, 22, 18);
        col->setSpacing(8);
        col->addWidget(library_parts::label(QStringLiteral("ARTISTA"), 12, 800, white(200), m_content));
        m_name = library_parts::label(QString(), 40, 900, Qt::white, m_content);
        m_name->setWordWrap(true);
        col->addWidget(m_name);
        auto* pills = new QHBoxLayout;
        pills->setSpacing(8);
        // The order is fixed to songs, albums, plays: setPills fills the labels by position and
        // refresh passes its texts in that order.
        for (const char* icon : {"music-note", "album", "equalizer"}) {
            auto* pill = plain_text::label(new QLabel(m_content));
            pill->setStyleSheet(QStringLiteral("QLabel { background: rgba(255,255,255,30); color: white; border: 1px solid "
                                               "rgba(255,255,255,40); border-radius: 11px; padding: 4px 12px; "
                                               "font-size: 12px; font-weight: 600; }"));
            pill->setProperty("icon", QString::fromUtf8(icon));
            pills->addWidget(pill);
            m_pills << pill;
        }
        pills->addStretch();
        col->addLayout(pills);
        // Each button keeps the width of its text; a narrow banner wraps
        // them onto a second row instead of cutting their labels.
        auto* buttons = new WrapRow(10, 8, m_content);
        m_play = pillButton(QStringLiteral("Reproducir"), QStringLiteral("play"), true, accent, m_content);
        m_shuffle = pillButton(QStringLiteral("Aleatorio"), QStringLiteral("shuffle"), false, accent, m_content);
        m_favorite = pillButton(QStringLiteral("Mi favorito"), QStringLiteral("heart-outline"), false, accent, m_content);
        buttons->add(m_play);
        buttons->add(m_shuffle);
        buttons->add(m_favorite);
        col->addWidget(buttons);
    }
    QPushButton* m_play;
    QPushButton* m_shuffle;
    QPushButton* m_favorite;
    QList<QLabel*> m_pills;
    QLabel* m_name;
    CachedImage* m_image;
    QWidget* m_content;

    // A new accent: the filled button takes it now; the favourite button on
    // its next state (refresh sets it right after).
    void setAccent(const QColor& accent) {
        if (accent == m_accent) return;
        m_accent = accent;
        // The shuffle button has the outline look, which uses no accent, so it needs no new style
        // here.
        stylePill(m_play, QStringLiteral("play"), true, accent);
    }
    void setCover(const std::optional<QString>& url) {
        // refresh calls this on each change of the page data, so the source is set only when it
        // differs; this avoids setting the same cover again and again.
        const QString src = usableBanner(url) ? *url : QString();
        if (src != m_image->source()) m_image->setSource(src);
    }
    void setPills(const QStringList& texts) {
        // Stops at the shorter of the two lists; extra texts are ignored and labels without a text
        // keep theirs.
        for (int i = 0; i < m_pills.size() && i < texts.size(); ++i) {
            m_pills[i]->setText(texts[i]);
        }
    }
    // While a request runs the button is disabled, with a neutral text and a waiting icon, but its
    // fill keeps showing the state passed in favorite.
    void setFavorite(bool busy, bool favorite) {
        m_favorite->setEnabled(!busy);
        m_favorite->setText(busy ? QStringLiteral("Mi favorito")
                                 : favorite ? QStringLiteral("En tus favoritos") : QStringLiteral("Mi favorito"));
        m_favorite->setIcon(AppIcons::icon(busy ? QStringLiteral("timer-sand")
                                                : favorite ? QStringLiteral("heart") : QStringLiteral("heart-outline"),
                                           favorite ? AppColors::_getContrastingTextColor(m_accent) : QColor(Qt::white), 18));
        // Setting a style sheet makes Qt restyle the widget, so it is done only when the state or
        // the accent differs from the last one used. The first call passes because m_favAccent
        // starts as an invalid colour.
        if (favorite != m_favStyle || m_accent != m_favAccent) {
            m_favStyle = favorite;
            m_favAccent = m_accent;
            const QString fill = favorite ? m_accent.name() : QStringLiteral("rgba(255,255,255,16)");
            m_favorite->setStyleSheet(
                QStringLiteral("QPushButton { background: %1; color: %4; border: 1px solid %2; border-radius: 20px; "
                               "padding: 0 18px; font-size: 14px; font-weight: 700; }"
                               "QPushButton:hover { background: %3; }"
                               "QPushButton:disabled { color: rgba(255,255,255,140); }")
                    .arg(fill, favorite ? m_accent.name() : QStringLiteral("rgba(255,255,255,110)"),
                         favorite ? m_accent.lighter(115).name() : QStringLiteral("rgba(255,255,255,32)"),
                         favorite ? AppColors::_getContrastingTextColor(m_accent).name() : QStringLiteral("white")));
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The image keeps the full banner height and is clipped as it shrinks.
        m_image->setGeometry(0, height() - ArtistDetailScreen::kBannerHeight, width(), ArtistDetailScreen::kBannerHeight);
        m_shade->setGeometry(rect());
        QLayout* l = m_content->layout();
        // The name and the buttons wrap, so the height the content needs depends on the width; the
        // plain size hint serves only when the layout has no such dependence.
        const int h = l->hasHeightForWidth() ? l->totalHeightForWidth(width()) : l->sizeHint().height();
        m_content->setGeometry(0, height() - h, width(), h);
        // The content hides as a whole once fewer than 40 px are left above it: with 220 px of
        // content it shows from a banner height of 260. This keeps it from being cut at the top
        // while the page collapses.
        m_content->setVisible(height() >= h + 40);
    }

public:
    // Paints the gradient over the image (the shade widget is only a layer).
    void installShade() {
        // Call once after construction. Sets the stacking to image, shade, content; with the shade
        // on top the gradient would dull the name and the buttons.
        m_shade->installEventFilter(this);
        m_shade->raise();
        m_content->raise();
    }
    // Paints on the shade from inside its own paint event, the only time Qt allows painting on a
    // widget, and returns true so that the shade's own handler does not run after it.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == m_shade && e->type() == QEvent::Paint) {
            QPainter p(m_shade);
            QLinearGradient g(0, 0, 0, m_shade->height());
            g.setColorAt(0, QColor(0, 0, 0, 70));
            g.setColorAt(0.45, QColor(kPage.red(), kPage.green(), kPage.blue(), 90));
            // Ends in the opaque page colour, so the banner's lower edge runs into the page
            // without a visible line.
            g.setColorAt(1, kPage);
            p.fillRect(m_shade->rect(), g);
            return true;
        }
        return QWidget::eventFilter(o, e);
    }

private:
    QColor m_accent;
    // The accent and, in m_favStyle, the state that the favourite button was last styled with;
    // setFavorite compares against both.
    QColor m_favAccent;
    QWidget* m_shade;
    bool m_favStyle = false;
};

// ---------------------------------------------------------------- rows

ArtistSongDelegate::ArtistSongDelegate(QWidget* view, QColor accent, bool ranked)
    : QStyledItemDelegate(view), m_view(view), m_accent(accent), m_ranked(ranked), m_covers(new SongCoverThumbnails(view)) {
    // The arrows move the ringed row, Enter plays it as a click does.
    if (auto* list = qobject_cast<QAbstractItemView*>(view))
        enableListKeys(list, [this](const QModelIndex& index) { Q_EMIT rowActivated(index.row()); });
}

// Follows the width the view offers, with a floor of 200, while the height is the constant that
// refreshTop also uses to size the top list.
QSize ArtistSongDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {std::max(200, option.rect.width()), kRowHeight};
}

// Shared by paint and editorEvent, so the icon and its click area cannot drift apart. For a row
// 600 wide starting at 0, right() is 599 and the area covers x from 555 to 590.
QRect ArtistSongDelegate::menuRect(const QRect& row) { return QRect(row.right() - 44, row.center().y() - 18, 36, 36); }

// Lays the row out from both ends: x advances from the left past the rank and the cover, the menu
// and the play count are taken off the right, and the texts get what remains.
void ArtistSongDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const SongPtr s = index.data(SongListModel::SongRole).value<SongPtr>();
    if (!s) return;
    const bool current = index.data(SongListModel::CurrentRole).toBool();
    const bool hover = option.state & QStyle::State_MouseOver;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Drawn 3 px inside the row at top and bottom, which leaves 6 px between neighbouring cards
    // without any spacing in the view.
    const QRectF card = QRectF(option.rect.adjusted(0, 3, 0, -3));
    // The current song's tint takes precedence over the hover shade.
    QColor fill = current ? QColor(m_accent.red(), m_accent.green(), m_accent.blue(), 46) : white(hover ? 14 : 6);
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawRoundedRect(card, 14, 14);
    int x = int(card.left()) + 10;
    const qreal dpr = p->device()->devicePixelRatioF();
    if (m_ranked) {
        p->setFont(pxFont(16, 800));
        p->setPen(m_accent.lighter(125));
        // The rank is simply the position in the model, so a ranked list must be filled in ranking
        // order.
        p->drawText(QRect(x, int(card.top()), 30, int(card.height())), Qt::AlignCenter, QString::number(index.row() + 1));
        x += 36;
    }
    const QRectF cover(x, card.center().y() - kCover / 2.0, kCover, kCover);
    const QString src = songCoverSource(*s);
    const QImage img = src.isEmpty() ? QImage() : m_covers->thumbnail(src, int(kCover * dpr));
    library_parts::drawCover(p, cover, img, 10, QStringLiteral("music-note"), 24, QColor(0x22, 0x25, 0x2E));
    x += kCover + 12;
    // A missing count and a count of zero both show nothing, and the title then gets the room.
    const QString plays = s->playCount && *s->playCount > 0 ? QString::number(*s->playCount) : QString();
    p->setFont(pxFont(12, 600));
    // Measured with the font the count is later drawn in, which is why the font is set first; the
    // 14 px are padding.
    const int playsW = plays.isEmpty() ? 0 : QFontMetrics(p->font()).horizontalAdvance(plays) + 14;
    // 48 px are kept for the menu icon. On a card ending at x = 600 with a count 40 px wide,
    // playsW is 54 and the texts must end at 498.
    const int right = int(card.right()) - 48 - playsW;
    // On a very narrow row the difference could turn negative; the floor of 20 keeps the rectangle
    // and the eliding width valid.
    const QRect text(x, int(card.top()) + 12, std::max(20, right - x), int(card.height()) - 24);
    p->setFont(pxFont(14, 700));
    p->setPen(Qt::white);
    p->drawText(QRect(text.left(), text.top(), text.width(), 22), Qt::AlignVCenter,
                QFontMetrics(p->font()).elidedText(s->title, Qt::ElideRight, text.width()));
    // The album comes first, then the artist, then a fixed text; an empty string counts as
    // missing.
    const QString second = !s->album.value_or(QString()).isEmpty()    ? *s->album
                           : !s->artist.value_or(QString()).isEmpty() ? *s->artist
                                                                      : QStringLiteral("Artista desconocido");
    p->setFont(pxFont(12, 500));
    p->setPen(white(150));
    p->drawText(QRect(text.left(), text.bottom() - 18, text.width(), 18), Qt::AlignVCenter,
                QFontMetrics(p->font()).elidedText(second, Qt::ElideRight, text.width()));
    if (!plays.isEmpty()) {
        p->setFont(pxFont(12, 600));
        p->setPen(white(150));
        p->drawText(QRect(right + 6, int(card.top()), playsW, int(card.height())), Qt::AlignVCenter | Qt::AlignRight, plays);
    }
    const QRect menu = menuRect(option.rect);
    // The playing row shows the equalizer where the others show dots, but the area stays the menu
    // button: editorEvent does not look at which song is current.
    p->drawPixmap(QRect(menu.center().x() - 11, menu.center().y() - 11, 22, 22),
                  current ? AppIcons::pixmap(QStringLiteral("equalizer"), m_accent, 22, dpr)
                          : AppIcons::pixmap(QStringLiteral("dots-vertical"), white(hover ? 210 : 110), 22, dpr));
    // Drawn last so that the keyboard ring lies over the card and its contents.
    paintRowFocus(p, option, card, m_accent, 14);
    p->restore();
}

// Splits a left click into the menu or the row itself. Other events return false and stay with the
// view.
bool ArtistSongDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton) return false;
    // The event position and option.rect are both in viewport coordinates, so they compare
    // directly. The global position travels with the signal, for the menu to open at the pointer.
    if (menuRect(option.rect).contains(me->position().toPoint())) Q_EMIT menuClicked(index.row(), me->globalPosition().toPoint());
    else Q_EMIT rowActivated(index.row());
    return true;
}

// ---------------------------------------------------------------- page

ArtistDetailScreen::ArtistDetailScreen(QString nombre, std::function<void()> onClose, double headerOffset, QWidget* parent)
    : ArtistDetailScreen(nombre, std::move(onClose), headerOffset, ArtistPageCalls::forService(VexaService::create()),
                         parent) {}

ArtistDetailScreen::ArtistDetailScreen(QString nombre, std::function<void()> onClose, double headerOffset,
                                       ArtistPageCalls calls, QWidget* parent)
    : QWidget(parent),
      m_nombre(nombre),
      m_onClose(std::move(onClose)),
      m_headerOffset(headerOffset),
      m_calls(calls) {
    // m_calls was copied from the parameter in the initialiser list, so moving the parameter here
    // leaves the page with its own set, which it needs for playing and for album sheets.
    m_data = new ArtistPageData(nombre, std::move(calls), this);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kPage);
    setPalette(pal);
    // The order of the next steps matters: the widgets must exist before refresh touches them, and
    // the signals must be connected before start() so that no change is missed. The refresh in
    // between gives the page a valid look before any data arrives.
    build();
    connect(m_data, &ArtistPageData::changed, this, [this] { refresh(); });
    connect(m_data, &ArtistPageData::message, this, [this](const QString& text) { showSnackBar(this, text); });
    refresh();
    detach(m_data->start());
}

// m_data is a child object and is deleted later, by the QObject base destructor, so it is still
// valid here.
ArtistDetailScreen::~ArtistDetailScreen() { m_data->close(); }

// The callback is optional; without it build also disables the back and close buttons.
void ArtistDetailScreen::closePage() {
    if (m_onClose) m_onClose();
}

QColor ArtistDetailScreen::accent() const { return UiLook::accent(this); }

// Makes the shared view for a tab that has no content to show and stores its parts in m_tab[tab],
// where applyState later fills them. It has no parent at first; the stack it is added to takes
// ownership.
QWidget* ArtistDetailScreen::buildStatePage(int tab) {
    TabViews& t = m_tab[tab];
    t.stateView = new QWidget;
    auto* col = new QVBoxLayout(t.stateView);
    col->setContentsMargins(24, 12, 24, 16);
    col->setSpacing(6);
    col->addStretch();
    t.ring = new BusyRing(34, t.stateView);
    t.ring->setColor(accent());
    col->addWidget(t.ring, 0, Qt::AlignHCenter);
    t.icon = new QLabel(t.stateView);
    t.icon->setAlignment(Qt::AlignHCenter);
    col->addWidget(t.icon);
    t.title = library_parts::label(QString(), 17, 800, Qt::white, t.stateView);
    t.title->setAlignment(Qt::AlignHCenter);
    t.title->setWordWrap(true);
    col->addWidget(t.title);
    t.message = library_parts::label(QString(), 13, 500, white(160), t.stateView);
    t.message->setAlignment(Qt::AlignHCenter);
    t.message->setWordWrap(true);
    col->addWidget(t.message);
    t.button = library_parts::button(QString(), library_parts::ButtonKind::Filled, accent(), t.stateView);
    col->addWidget(t.button, 0, Qt::AlignHCenter);
    // One part of stretch above and two below put the message at about a third of the free height.
    col->addStretch(2);
    // Looks the action up at the time of the click, because the refresh methods replace it along
    // with the state.
    connect(t.button, &QPushButton::clicked, this, [this, tab] {
        if (m_tab[tab].action) m_tab[tab].action();
    });
    return t.stateView;
}

// Runs once, from the constructor. Everything that refresh, applyAccent and relayout use is made
// here, so a new widget they touch has to be created before this method ends.
void ArtistDetailScreen::build() {
    const QColor a = accent();
    // The transparent top bar over everything. Made first (and the banner
    // and the tab bar before the tab pages) so that Tab follows reading
    // order: back and close, the banner, the tabs, then the page.
    m_topBar = new QWidget(this);
    auto* bar = new QHBoxLayout(m_topBar);
    bar->setContentsMargins(12, 8, 12, 8);
    auto makeNav = [&](const QString& icon, const QString& name) {
        auto* b = new QPushButton(m_topBar);
        b->setObjectName(name);
        b->setAccessibleName(name == QStringLiteral("artistBack") ? QStringLiteral("Atrás") : QStringLiteral("Cerrar"));
        b->setIcon(AppIcons::icon(icon, Qt::white, 22));
        b->setIconSize(QSize(22, 22));
        b->setFixedSize(40, 40);
        b->setCursor(Qt::PointingHandCursor);
        b->setEnabled(bool(m_onClose));
        b->setStyleSheet(QStringLiteral("QPushButton { background: rgba(0,0,0,90); border: 1px solid rgba(255,255,255,30); "
                                        "border-radius: 20px; } QPushButton:hover { background: rgba(255,255,255,40); }"
                                        "QPushButton:disabled { background: rgba(0,0,0,40); }"));
        connect(b, &QPushButton::clicked, this, [this] { closePage(); });
        return b;
    };
    m_back = makeNav(QStringLiteral("arrow-left"), QStringLiteral("artistBack"));
    m_close = makeNav(QStringLiteral("close"), QStringLiteral("artistClose"));
    bar->addWidget(m_back);
    m_pinnedTitle = library_parts::label(QString(), 17, 800, Qt::white, m_topBar);
    m_pinnedTitle->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_pinnedTitle, 1);
    bar->addWidget(m_close);
    m_topBar->raise();
    // Created after the top bar and thus stacked above it at first; relayout raises the bar again.
    m_bodyStack = new QStackedWidget(this);

    // Start-up loading and error views.
    m_loadingView = new QWidget(m_bodyStack);
    {
        auto* col = new QVBoxLayout(m_loadingView);
        col->addStretch();
        m_loadingRing = new BusyRing(40, m_loadingView);
        m_loadingRing->setColor(a);
        col->addWidget(m_loadingRing, 0, Qt::AlignHCenter);
        auto* msg = library_parts::label(QStringLiteral("Cargando artista..."), 14, 600, white(190), m_loadingView);
        msg->setAlignment(Qt::AlignHCenter);
        col->addWidget(msg);
        col->addStretch();
    }
    m_bodyStack->addWidget(m_loadingView);
    m_errorView = new QWidget(m_bodyStack);
    {
        auto* col = new QVBoxLayout(m_errorView);
        col->setContentsMargins(30, 30, 30, 30);
        col->addStretch();
        auto* icon = new QLabel(m_errorView);
        icon->setPixmap(AppIcons::pixmap(QStringLiteral("alert-circle"), white(180), 54, devicePixelRatioF()));
        icon->setAlignment(Qt::AlignHCenter);
        col->addWidget(icon);
        auto* title = library_parts::label(QStringLiteral("Error al cargar el artista"), 19, 800, Qt::white, m_errorView);
        title->setAlignment(Qt::AlignHCenter);
        col->addWidget(title);
        m_errorMessage = library_parts::label(QString(), 13, 500, white(170), m_errorView);
        m_errorMessage->setAlignment(Qt::AlignHCenter);
        m_errorMessage->setWordWrap(true);
        // Room for four lines of the 13 px font and a little slack, so a long error text cannot
        // push the retry button away.
        m_errorMessage->setMaximumHeight(QFontMetrics(pxFont(13, 500)).height() * 4 + 4);
        col->addWidget(m_errorMessage);
        m_startRetry = library_parts::button(QStringLiteral("Reintentar"), library_parts::ButtonKind::Filled, a, m_errorView);
        m_startRetry->setIcon(AppIcons::icon(QStringLiteral("refresh"), Qt::white, 18));
        col->addWidget(m_startRetry, 0, Qt::AlignHCenter);
        col->addStretch();
        connect(m_startRetry, &QPushButton::clicked, this, [this] { detach(m_data->retryStart()); });
    }
    m_bodyStack->addWidget(m_errorView);

    // The scrolling page: tab pages under the banner and the tab bar.
    m_page = new QWidget(m_bodyStack);
    m_tabStack = new QStackedWidget(m_page);

    m_banner = new ArtistBanner(a, m_page);
    m_banner->installShade();
    connect(m_banner->m_play, &QPushButton::clicked, this, [this] { detach(m_data->playAllSongs()); });
    connect(m_banner->m_shuffle, &QPushButton::clicked, this, [this] { detach(m_data->playShuffled()); });
    connect(m_banner->m_favorite, &QPushButton::clicked, this, [this] { detach(m_data->_toggleArtistFavorite()); });

    m_tabBar = new QWidget(m_page);
    m_tabBar->setObjectName(QStringLiteral("artistTabBar"));
    m_tabBar->setAttribute(Qt::WA_StyledBackground);
    m_tabBar->setStyleSheet(QStringLiteral("#artistTabBar { background: rgb(7,10,18); }"));
    auto* tabs = new QHBoxLayout(m_tabBar);
    tabs->setContentsMargins(18, 12, 18, 12);
    tabs->setSpacing(8);
    const QStringList names = {QStringLiteral("Top 10"), QStringLiteral("Álbumes"), QStringLiteral("Canciones")};
    // The number i is the tab's identity throughout: it indexes m_tab, m_tabButtons and
    // m_tabStack, so the pages below must be added in the order of these names.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(names[i], m_tabBar);
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(42);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tabs->addWidget(b, 1);
        m_tabButtons << b;
        connect(b, &QPushButton::clicked, this, [this, i] { selectTab(i); });
    }


    // Top 10.
    {
        // Holds two pages, the state view and the content; refreshTop picks one by widget.
        auto* stack = new QStackedWidget;
        m_tab[0].stack = stack;
        stack->addWidget(buildStatePage(0));
        m_topScroll = new QScrollArea;
        m_topScroll->setWidgetResizable(true);
        m_topScroll->setStyleSheet(listStyle());
        m_topScroll->viewport()->setAutoFillBackground(false);
        m_topColumn = new QWidget;
        auto* col = new QVBoxLayout(m_topColumn);
        col->setContentsMargins(18, 12, 18, 120);
        col->setSpacing(10);
        col->addWidget(sectionTitle(QStringLiteral("Top 10 canciones"), QStringLiteral("Ordenado por reproducciones"),
                                    &m_topCount, a, m_topColumn));
        auto* hero = new TopHeroCard(a, m_topColumn);
        // applyAccent and refreshTop cast m_hero back to TopHeroCard without a check, so nothing
        // else may be stored in it.
        m_hero = hero;
        col->addWidget(hero);
        connect(hero, &QAbstractButton::clicked, this, [this] {
            // Read at the time of the click, as the list may have changed since the card was
            // drawn; the whole list goes along with the song and its index.
            const SongList top = m_data->topSongs();
            if (!top.isEmpty()) detach(m_calls.play(top.first(), 0, top));
        });
        m_topModel = new SongListModel(this);
        m_topList = songListView(m_topColumn);
        m_topList->setAccessibleName(QStringLiteral("Top 10"));
        m_topList->setModel(m_topModel);
        // The list never scrolls itself: refreshTop gives it the height of all its rows, and the
        // surrounding scroll area moves it together with the hero card and the liked songs.
        m_topList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* topDelegate = m_topDelegate = new ArtistSongDelegate(m_topList, a, true);
        m_topList->setItemDelegate(topDelegate);
        col->addWidget(m_topList);
        connect(topDelegate, &ArtistSongDelegate::rowActivated, this, [this](int row) {
            // Takes the songs from the model and not from m_data, so the row number refers to the
            // list on screen. The range test covers a row that has since disappeared.
            const SongList top = m_topModel->songs();
            if (row >= 0 && row < top.size()) detach(m_calls.play(top.at(row), row, top));
        });
        QPointer<ArtistDetailScreen> guard(this);
        connect(topDelegate, &ArtistSongDelegate::menuClicked, this, [guard](int row, QPoint global) {
            if (!guard) return;
            SongPtr s = guard->m_topModel->songAt(row);
            if (!s) return;
            // The coroutine lambda captures nothing and gets its values as parameters. Parameters
            // are copied into the coroutine's frame, while captures would live in the temporary
            // lambda, which is destroyed before the menu closes.
            detach([](QPointer<ArtistDetailScreen> page, QPoint g, SongPtr song, QString user) -> QCoro::Task<void> {
                if (!page) co_return;
                co_await openSongMenuAt(page, g, song, user);
                // The page may have been closed while the menu was open. If it is still there, a
                // refresh picks up what the menu changed; refreshTop, for one, reads the liked
                // songs again.
                if (page) page->refresh();
            }(guard, global, s, guard->m_data->userId()));
        });
        m_likedSection = new QWidget(m_topColumn);
        auto* lc = new QVBoxLayout(m_likedSection);
        lc->setContentsMargins(0, 10, 0, 0);
        lc->addWidget(sectionTitle(QStringLiteral("Tus favoritas"), QStringLiteral("Guardadas localmente"), &m_likedCount,
                                   a, m_likedSection));
        m_likedModel = new SongListModel(this);
        m_likedList = new QListView(m_likedSection);
        m_likedList->setAccessibleName(QStringLiteral("Tus favoritas"));
        m_likedList->setModel(m_likedModel);
        m_likedList->setFlow(QListView::LeftToRight);
        m_likedList->setWrapping(false);
        m_likedList->setUniformItemSizes(true);
        m_likedList->setFrameShape(QFrame::NoFrame);
        m_likedList->setSelectionMode(QAbstractItemView::NoSelection);
        m_likedList->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        // The cards are 190 high, which leaves 6 px over, so the row needs no vertical scrolling.
        m_likedList->setFixedHeight(196);
        m_likedList->setStyleSheet(listStyle());
        auto* mini = new MiniSongDelegate(m_likedList);
        mini->onTap = [this](int row) {
            const SongList liked = m_likedModel->songs();
            if (row >= 0 && row < liked.size()) detach(m_calls.play(liked.at(row), row, liked));
        };
        m_likedList->setItemDelegate(mini);
        lc->addWidget(m_likedList);
        col->addWidget(m_likedSection);
        col->addStretch();
        m_topScroll->setWidget(m_topColumn);
        m_topColumn->setAutoFillBackground(false);
        stack->addWidget(m_topScroll);
        m_tabStack->addWidget(stack);
    }
    // Albums.
    {
        auto* stack = new QStackedWidget;
        m_tab[1].stack = stack;
        stack->addWidget(buildStatePage(1));
        m_albumModel = new SearchGridModel(SearchGridModel::Kind::artistAlbums, this);
        // The delegate is needed to construct the grid, so it starts without a parent and is given
        // to the grid right after, which then deletes it.
        auto* delegate = new SearchGridDelegate(nullptr, SearchGridModel::Kind::artistAlbums, a);
        m_albumGrid = new SearchGridView(m_albumModel, delegate, 230, 0.78, QString(), stack, 18);
        delegate->setParent(m_albumGrid);
        m_albumGrid->setContentsMargins(18, 12, 0, 0);
        connect(delegate, &SearchGridDelegate::activated, this, [this](int row) {
            // Row numbers match positions in albums() because refreshAlbums adds one card per
            // album in the same order.
            const auto& albums = m_data->albums();
            if (row >= 0 && row < albums.size()) _showAlbumModal(albums.at(row).first, albums.at(row).second);
        });
        m_albumGrid->offerAlbumMenu([this](int row) {
            const auto& albums = m_data->albums();
            // A row out of range gives an empty array instead of reading past the end.
            return row >= 0 && row < albums.size() ? Song::listToJson(albums.at(row).second) : Json::array();
        });
        stack->addWidget(m_albumGrid);
        m_tabStack->addWidget(stack);
    }
    // Songs with the in-page search.
    {
        // This tab nests a second stack: the outer one switches between the state view and the
        // songs page, the inner one between the list and the "no results" view. The search field
        // sits above the inner stack and so stays usable when nothing matches.
        auto* stack = new QStackedWidget;
        m_tab[2].stack = stack;
        stack->addWidget(buildStatePage(2));
        m_songsPage = new QWidget;
        auto* col = new QVBoxLayout(m_songsPage);
        col->setContentsMargins(18, 12, 18, 0);
        col->setSpacing(6);
        m_search = new QLineEdit(m_songsPage);
        m_search->setObjectName(QStringLiteral("artistSongSearch"));
        m_search->setPlaceholderText(QStringLiteral("Buscar canción, álbum o artista..."));
        m_search->setMinimumHeight(44);
        m_search->setClearButtonEnabled(true);
        // The action is kept so that applyAccent can colour the icon anew.
        m_searchIcon = m_search->addAction(AppIcons::icon(QStringLiteral("magnify"), a, 20), QLineEdit::LeadingPosition);
        styleSearch(a);
        col->addWidget(m_search);
        // The query is kept in m_data; refreshSongs reads the filtered list back from there
        // instead of filtering by itself.
        connect(m_search, &QLineEdit::textChanged, this, [this](const QString& t) { m_data->setQuery(t); });
        m_songsStack = new QStackedWidget(m_songsPage);
        auto* listPage = new QWidget;
        auto* lc = new QVBoxLayout(listPage);
        lc->setContentsMargins(0, 0, 0, 0);
        m_songsHeader = sectionTitle(QStringLiteral("Todas las canciones"), QStringLiteral("Lista completa del artista"),
                                     &m_songsCount, a, listPage, &m_songsTitle, &m_songsSubtitle);
        lc->addWidget(m_songsHeader);
        m_songModel = new SongListModel(this);
        m_songList = songListView(listPage);
        m_songList->setAccessibleName(QStringLiteral("Todas las canciones"));
        m_songList->setModel(m_songModel);
        auto* songDelegate = m_songDelegate = new ArtistSongDelegate(m_songList, a, false);
        m_songList->setItemDelegate(songDelegate);
        connect(songDelegate, &ArtistSongDelegate::rowActivated, this, [this](int row) {
            const SongList list = m_songModel->songs();
            if (row >= 0 && row < list.size()) detach(m_calls.play(list.at(row), row, list));
        });
        QPointer<ArtistDetailScreen> self(this);
        auto openMenu = [self](SongListModel* model, int row, QPoint global) {
            if (!self) return;
            SongPtr s = model->songAt(row);
            if (!s) return;
            // Again a lambda without captures: the page pointer, the position, the song and the
            // user id have to outlast this call.
            detach([](QPointer<ArtistDetailScreen> page, QPoint g, SongPtr song, QString user) -> QCoro::Task<void> {
                if (!page) co_return;
                co_await openSongMenuAt(page, g, song, user);
                if (page) page->refresh();
            }(self, global, s, self->m_data->userId()));
        };
        connect(songDelegate, &ArtistSongDelegate::menuClicked, this,
                [this, openMenu](int row, QPoint g) { openMenu(m_songModel, row, g); });
        new SongListMenus(m_songList, [this](const QModelIndex& i) { return m_songModel->songAt(i); }, QString());
        new SongListMenus(m_topList, [this](const QModelIndex& i) { return m_topModel->songAt(i); }, QString());
        downMovesIntoList(m_search, m_songList);
        lc->addWidget(m_songList, 1);
        m_songsStack->addWidget(listPage);
        m_songsEmpty = new QWidget;
        auto* ec = new QVBoxLayout(m_songsEmpty);
        ec->setContentsMargins(20, 30, 20, 120);
        ec->addStretch();
        auto* icon = new QLabel(m_songsEmpty);
        icon->setPixmap(AppIcons::pixmap(QStringLiteral("magnify-close"), white(160), 46, devicePixelRatioF()));
        icon->setAlignment(Qt::AlignHCenter);
        ec->addWidget(icon);
        m_songsEmptyTitle = library_parts::label(QString(), 17, 800, Qt::white, m_songsEmpty);
        m_songsEmptyTitle->setAlignment(Qt::AlignHCenter);
        ec->addWidget(m_songsEmptyTitle);
        m_songsEmptyMessage = library_parts::label(QString(), 13, 500, white(160), m_songsEmpty);
        m_songsEmptyMessage->setAlignment(Qt::AlignHCenter);
        m_songsEmptyMessage->setWordWrap(true);
        ec->addWidget(m_songsEmptyMessage);
        ec->addStretch(2);
        m_songsStack->addWidget(m_songsEmpty);
        col->addWidget(m_songsStack, 1);
        stack->addWidget(m_songsPage);
        m_tabStack->addWidget(stack);
    }

    // Each tab view collapses the banner before it scrolls itself.
    for (QWidget* v : {static_cast<QWidget*>(m_topScroll->viewport()), m_albumGrid->viewport(), m_songList->viewport(),
                       m_tab[0].stateView, m_tab[1].stateView, m_tab[2].stateView, m_songsEmpty})
        v->installEventFilter(this);
    m_bodyStack->addWidget(m_page);

    // Needs all the widgets above, so it stays the last step.
    relayout();
}

// Only the two start-up states have views of their own; any other state counts as the page, whose
// tabs then show their loading and errors themselves.
ArtistDetailScreen::Body ArtistDetailScreen::body() const {
    switch (m_data->startState()) {
    case ArtistPageData::StartState::starting: return Body::loading;
    case ArtistPageData::StartState::failed: return Body::error;
    default: return Body::page;
    }
}

// The height without the header offset, which relayout adds. It runs from kBannerHeight at
// collapse 0 down to kPinnedHeight.
int ArtistDetailScreen::bannerHeight() const { return std::max(kPinnedHeight, kBannerHeight - m_collapse); }

// Clamps first and compares after, so wheel turns beyond either end cause no new layout.
void ArtistDetailScreen::setCollapse(int px) {
    const int next = std::clamp(px, 0, kBannerHeight - kPinnedHeight);
    if (next == m_collapse) return;
    m_collapse = next;
    relayout();
}

// Only tells m_data about the choice; the visible tab follows from selectedTab() in refresh, so
// the two cannot disagree for long. Numbers outside 0 to 2 are ignored.
void ArtistDetailScreen::selectTab(int tab) {
    if (tab < 0 || tab > 2) return;
    m_data->_onTabChanged(tab);
}

int ArtistDetailScreen::currentTab() const { return m_data->selectedTab(); }

QString ArtistDetailScreen::tabState(int tab) const { return tab >= 0 && tab < 3 ? m_tab[tab].state : QString(); }
QPushButton* ArtistDetailScreen::playButton() const { return m_banner->m_play; }
QPushButton* ArtistDetailScreen::shuffleButton() const { return m_banner->m_shuffle; }
QPushButton* ArtistDetailScreen::favoriteButton() const { return m_banner->m_favorite; }
// Unlike tabState, this and the next two accessors index the array unchecked, so the tab must be
// 0, 1 or 2.
QLabel* ArtistDetailScreen::tabTitle(int tab) const { return m_tab[tab].title; }
QLabel* ArtistDetailScreen::tabMessage(int tab) const { return m_tab[tab].message; }
QPushButton* ArtistDetailScreen::tabButton(int tab) const { return m_tab[tab].button; }
// value() gives a null pointer for a tab that does not exist.
QPushButton* ArtistDetailScreen::tabBarButton(int tab) const { return m_tabButtons.value(tab); }

QStringList ArtistDetailScreen::pillTexts() const {
    QStringList out;
    for (QLabel* l : m_banner->m_pills) out << l->text();
    return out;
}

// Places the parts from the current collapse. With a header offset of 30 and a banner height of
// 200, the banner covers y from 0 to 230, the tab bar starts at 230, and the tab pages fill the
// rest. Called after each change of size or collapse.
void ArtistDetailScreen::relayout() {
    m_bodyStack->setGeometry(rect());
    m_topBar->setGeometry(0, int(m_headerOffset), width(), kPinnedHeight);
    const int bh = bannerHeight();
    const int top = int(m_headerOffset);
    // Starts at 0 and not at the offset, so the image reaches up behind the header, while the bar
    // with the buttons is moved down by it.
    m_banner->setGeometry(0, 0, m_page->width(), top + bh);
    m_tabBar->setGeometry(0, top + bh, m_page->width(), kTabBarHeight);
    const int below = top + bh + kTabBarHeight;
    // In a low window the banner and the tab bar may use up all the height; the pages then get 0
    // instead of a negative size.
    m_tabStack->setGeometry(0, below, m_page->width(), std::max(0, m_page->height() - below));
    // The name moves into the top bar when the banner is under 150 px. refresh uses the same
    // limit, so the two numbers must change together.
    m_pinnedTitle->setText(bh < 150 ? m_data->artistName() : QString());
    // The banner and the tab bar go above the tab pages, and the top bar above the whole body
    // stack.
    m_banner->raise();
    m_tabBar->raise();
    m_topBar->raise();
}

void ArtistDetailScreen::resizeEvent(QResizeEvent*) {
    m_bodyStack->setGeometry(rect());
    // Set by hand because a stacked widget sizes only its current page. While the loading view is
    // shown m_page would keep an old size, and relayout computes from its width and height.
    m_page->setGeometry(m_bodyStack->rect());
    relayout();
}

void ArtistDetailScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kPage);
}

void ArtistDetailScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    relayout();
    // A page can be shown many times; the flag makes it follow the look changes once, so one
    // change does not run refresh several times.
    if (!m_followed) {
        m_followed = true;
        UiLook::follow(this, [this] { refresh(); });
    }
}

// Gets the wheel events of the list viewports and the state views. While the banner can still move
// in the wheel's direction the event is used up here; otherwise it goes on to the view, which
// scrolls as usual.
bool ArtistDetailScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel) return QWidget::eventFilter(watched, event);
    auto* we = static_cast<QWheelEvent*>(event);
    // Touchpads that report pixels are followed exactly. An ordinary wheel reports 120 per notch,
    // which makes 60 px.
    const int dy = we->pixelDelta().y() != 0 ? we->pixelDelta().y() : we->angleDelta().y() / 2;
    // The scroll position of the view the wheel turns (0 for state views).
    int value = 0;
    for (QAbstractScrollArea* area : {static_cast<QAbstractScrollArea*>(m_topScroll),
                                      static_cast<QAbstractScrollArea*>(m_albumGrid),
                                      static_cast<QAbstractScrollArea*>(m_songList)})
        if (watched == area->viewport()) value = area->verticalScrollBar()->value();
    const int max = kBannerHeight - kPinnedHeight;
    // Scrolling down has a negative dy, so subtracting it adds to the collapse: -60 takes it from
    // 0 to 60. The list stays still until the banner is at its smallest.
    if (dy < 0 && m_collapse < max) {
        setCollapse(m_collapse - dy);
        return true;
    }
    // Scrolling up opens the banner only when the list is at its top; before that the list itself
    // scrolls back. State views count as being at the top because value stays 0.
    if (dy > 0 && value == 0 && m_collapse > 0) {
        setCollapse(m_collapse - dy);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The focus border carries the accent, so the whole sheet is written again for a new colour.
void ArtistDetailScreen::styleSearch(const QColor& a) {
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(255,255,255,18); color: white; border: 1px "
                                           "solid rgba(255,255,255,30); border-radius: 14px; padding: 0 8px; "
                                           "font-size: 14px; } QLineEdit:focus { border: 1px solid %1; }")
                                .arg(a.name()));
}

void ArtistDetailScreen::applyAccent(const QColor& a) {
    // refresh comes through here on each change of the data; without this test all the styles
    // would be rebuilt each time.
    if (a == m_shownAccent) return;
    m_shownAccent = a;
    m_albumGrid->setAccent(a);
    m_banner->setAccent(a);
    static_cast<TopHeroCard*>(m_hero)->setAccent(a);
    for (ArtistSongDelegate* d : {m_topDelegate, m_songDelegate}) d->setAccent(a);
    // A delegate is not a widget and cannot repaint itself, so the lists are asked to draw their
    // rows again in the new colour.
    m_topList->viewport()->update();
    m_songList->viewport()->update();
    for (QLabel* count : {m_topCount, m_likedCount, m_songsCount}) styleCount(count, a);
    m_loadingRing->setColor(a);
    library_parts::styleButton(m_startRetry, library_parts::ButtonKind::Filled, a);
    // The tab bar buttons are absent here because refresh styles them on each run, as their look
    // also depends on the selected tab.
    for (TabViews& t : m_tab) {
        t.ring->setColor(a);
        library_parts::styleButton(t.button, library_parts::ButtonKind::Filled, a);
    }
    m_searchIcon->setIcon(AppIcons::icon(QStringLiteral("magnify"), a, 20));
    styleSearch(a);
}

// The one place where the data reaches the widgets. It runs after each changed signal, on a new
// look and after a song menu, so it must be harmless to repeat: the costly steps compare with what
// is shown before they replace it.
void ArtistDetailScreen::refresh() {
    const QColor a = accent();
    applyAccent(a);
    switch (body()) {
    case Body::loading: m_bodyStack->setCurrentWidget(m_loadingView); break;
    case Body::error:
        m_errorMessage->setText(userErrorMessage(m_data->startError(), QStringLiteral("Inténtalo de nuevo en unos momentos.")));
        m_bodyStack->setCurrentWidget(m_errorView);
        break;
    case Body::page: m_bodyStack->setCurrentWidget(m_page); break;
    }
    // Only sets the title for a small banner; emptying it again as the banner grows is left to
    // relayout.
    if (bannerHeight() < 150) m_pinnedTitle->setText(m_data->artistName());
    m_banner->m_name->setText(m_data->artistName());
    m_banner->setCover(m_data->coverUrl());
    // Once the songs are loaded their real number counts, before that the reported total: with a
    // total of 40 and 38 songs loaded, the pill changes from 40 to 38.
    const qint64 n = m_data->songsLoaded() ? m_data->allSongs().size() : m_data->totalSongs();
    const qint64 plays = m_data->totalPlays();
    // The order must match the pills made in the banner. A number below 1 is replaced by a plain
    // word, so no "0" is shown while the data is still on its way.
    m_banner->setPills({n < 1 ? QStringLiteral("Canciones") : countText(n, QStringLiteral("canción"), QStringLiteral("canciones")),
                        m_data->albums().isEmpty() ? QStringLiteral("Álbumes")
                                                   : countText(m_data->albums().size(), QStringLiteral("álbum"), QStringLiteral("álbumes")),
                        plays < 1 ? QStringLiteral("Sin reproducciones por el momento")
                                  : countText(plays, QStringLiteral("reproducción"), QStringLiteral("reproducciones"))});
    m_banner->setFavorite(m_data->favoriteBusy(), m_data->isFavorite());
    const int tab = std::clamp(m_data->selectedTab(), 0, 2);
    for (int i = 0; i < m_tabButtons.size(); ++i) {
        // A click on a checkable button flips its mark by itself; this sets it back to what m_data
        // says.
        m_tabButtons[i]->setChecked(i == tab);
        m_tabButtons[i]->setStyleSheet(
            i == tab ? QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 21px; "
                                      "font-size: 14px; font-weight: 800; }")
                           .arg(a.name(), AppColors::_getContrastingTextColor(a).name())
                     : QStringLiteral("QPushButton { background: rgba(255,255,255,12); color: rgba(255,255,255,200); "
                                      "border: 1px solid rgba(255,255,255,24); border-radius: 21px; font-size: 14px; "
                                      "font-weight: 700; } QPushButton:hover { background: rgba(255,255,255,26); }"));
    }
    m_tabStack->setCurrentIndex(tab);
    // All three tabs are brought up to date, the hidden ones too, so a switch shows current
    // content and tabState answers correctly for each.
    refreshTop();
    refreshAlbums();
    refreshSongs();
}

// Fills one state view. An empty text hides its part, so a caller leaves out what it does not need
// by passing an empty value.
static void applyState(const QString& state, const QString& icon, const QString& title, const QString& message,
                       const QString& button, QLabel* iconLabel, BusyRing* ring, QLabel* titleLabel, QLabel* messageLabel,
                       QPushButton* buttonWidget) {
    ring->setVisible(state == QStringLiteral("loading"));
    iconLabel->setVisible(!icon.isEmpty());
    if (!icon.isEmpty()) iconLabel->setPixmap(AppIcons::pixmap(icon, QColor(255, 255, 255, 170), 48, iconLabel->devicePixelRatioF()));
    titleLabel->setText(title);
    titleLabel->setVisible(!title.isEmpty());
    messageLabel->setText(message);
    messageLabel->setVisible(!message.isEmpty());
    buttonWidget->setText(button);
    buttonWidget->setVisible(!button.isEmpty());
    // The refresh icon depends on the button's text: if the label changes in a caller it must
    // change here too, or the icon disappears.
    buttonWidget->setIcon(button == QStringLiteral("Reintentar") ? AppIcons::icon(QStringLiteral("refresh"), Qt::white, 18)
                                                                 : QIcon());
}

// Songs already in hand win over the flags: loading and error show only while the list is empty,
// so a failed reload does not take away a visible Top 10.
void ArtistDetailScreen::refreshTop() {
    TabViews& t = m_tab[0];
    const SongList& top = m_data->topSongs();
    QPointer<ArtistDetailScreen> self(this);
    if (m_data->loadingTop() && top.isEmpty()) {
        t.state = QStringLiteral("loading");
        // Leaves t.action as it was, which does no harm because the button is hidden while the
        // label is empty.
        applyState(t.state, {}, {}, QStringLiteral("Cargando Top 10..."), {}, t.icon, t.ring, t.title, t.message, t.button);
    } else if (m_data->error() && top.isEmpty()) {
        t.state = QStringLiteral("error");
        applyState(t.state, QStringLiteral("alert-circle"), QStringLiteral("No se pudo cargar el Top 10"), *m_data->error(),
                   QStringLiteral("Reintentar"), t.icon, t.ring, t.title, t.message, t.button);
        t.action = [self] {
            if (self) detach(self->m_data->_loadTop10());
        };
    } else if (top.isEmpty()) {
        t.state = QStringLiteral("empty");
        applyState(t.state, QStringLiteral("trending-up"), QStringLiteral("Sin datos de reproducciones"),
                   QStringLiteral("Cuando haya reproducciones, aparecerán aquí."), QStringLiteral("Cargar canciones"),
                   t.icon, t.ring, t.title, t.message, t.button);
        t.action = [self] {
            if (self) detach(self->m_data->_loadTop10());
        };
    } else {
        t.state = QStringLiteral("content");
    }
    // Everything below relies on a list with at least one song, as top.first() does.
    if (t.state != QStringLiteral("content")) {
        t.stack->setCurrentWidget(t.stateView);
        return;
    }
    t.stack->setCurrentWidget(m_topScroll);
    const SongPtr current = PlaybackController::instance().currentSongNotifier.value();
    m_topCount->setText(QString::number(top.size()));
    static_cast<TopHeroCard*>(m_hero)->setSong(top.first());
    // The rows are replaced only when the songs differ, since refresh also runs for changes that
    // have nothing to do with this list.
    if (songIdsKey(m_topModel->songs()) != songIdsKey(top)) m_topModel->setSongs(top);
    // Set on each run, outside the test above, because the playing song changes without the list
    // changing. With nothing playing the id is empty.
    m_topModel->setCurrentSongId(current ? current->id : QString());
    // As high as all the rows together, ten songs giving 10 * kRowHeight + 4, because the outer
    // scroll area does the scrolling.
    m_topList->setFixedHeight(int(top.size()) * ArtistSongDelegate::kRowHeight + 4);
    // The liked songs are read again at every build of this tab.
    const Result<SongList> liked = m_data->_getLikedSongsByArtist(m_data->artistName());
    // A failed read hides the section just as an empty list does; the rest of the tab is not
    // affected.
    const bool showLiked = liked.ok() && !liked->isEmpty();
    m_likedSection->setVisible(showLiked);
    if (showLiked) {
        if (songIdsKey(m_likedModel->songs()) != songIdsKey(*liked)) m_likedModel->setSongs(*liked);
        m_likedCount->setText(QString::number(liked->size()));
    }
}

void ArtistDetailScreen::refreshAlbums() {
    TabViews& t = m_tab[1];
    QPointer<ArtistDetailScreen> self(this);
    // Set before the branches because the error and the empty state share it. The albums come with
    // the songs, so trying again means loading the songs.
    t.action = [self] {
        if (self) detach(self->m_data->_loadSongs());
    };
    // Shown only before the first successful load; a later reload keeps the present grid on
    // screen.
    if (m_data->loadingSongs() && !m_data->songsLoaded()) {
        t.state = QStringLiteral("loading");
        applyState(t.state, {}, {}, QStringLiteral("Cargando canciones..."), {}, t.icon, t.ring, t.title, t.message, t.button);
    } else if (m_data->error() && !m_data->songsLoaded()) {
        t.state = QStringLiteral("error");
        applyState(t.state, QStringLiteral("alert-circle"), QStringLiteral("No se pudieron cargar los álbumes"),
                   *m_data->error(), QStringLiteral("Reintentar"), t.icon, t.ring, t.title, t.message, t.button);
    } else if (m_data->albums().isEmpty()) {
        t.state = QStringLiteral("empty");
        applyState(t.state, QStringLiteral("album"), QStringLiteral("Sin álbumes"),
                   QStringLiteral("No se encontraron álbumes para este artista."), QStringLiteral("Reintentar"), t.icon,
                   t.ring, t.title, t.message, t.button);
    } else {
        t.state = QStringLiteral("content");
    }
    if (t.state != QStringLiteral("content")) {
        t.stack->setCurrentWidget(t.stateView);
        // Drops old cards, so none of them is still there when the grid is next shown.
        if (m_albumModel->rowCount() > 0) m_albumModel->setItems(Json::array());
        return;
    }
    const auto& albums = m_data->albums();
    // The order of the tests protects cardAt(0): it is reached only when the model has as many
    // cards as there are albums and that number is not zero.
    if (m_albumModel->rowCount() != albums.size() || albums.size() == 0 ||
        m_albumModel->cardAt(0).title != albums.first().first ||
        m_albumModel->cardAt(0).songCount != int(albums.first().second.size())) {
        // One card per album, in the order of albums(), which the click and menu handlers rely on
        // when they turn a row into an album. An album without songs gets a null thumb.
        Json items = Json::array();
        for (const auto& [title, songs] : albums) {
            Json item = Json::object();
            item["nombre"] = toStd(title);
            item["count"] = songs.size();
            item["thumb"] = songs.isEmpty() ? Json() : Json(toStd(songs.first()->thumb.value_or(QString())));
            items.push_back(std::move(item));
        }
        m_albumModel->setItems(std::move(items));
    }
    t.stack->setCurrentWidget(m_albumGrid);
}

// Differs from the other tabs in its empty state, which is shown inside the songs page and not in
// the state view, so that the search field remains and the query can be corrected.
void ArtistDetailScreen::refreshSongs() {
    TabViews& t = m_tab[2];
    QPointer<ArtistDetailScreen> self(this);
    t.action = [self] {
        if (self) detach(self->m_data->_loadSongs());
    };
    if (m_data->loadingSongs() && !m_data->songsLoaded()) {
        t.state = QStringLiteral("loading");
        applyState(t.state, {}, {}, QStringLiteral("Cargando canciones..."), {}, t.icon, t.ring, t.title, t.message, t.button);
        t.stack->setCurrentWidget(t.stateView);
        return;
    }
    if (m_data->error() && !m_data->songsLoaded()) {
        t.state = QStringLiteral("error");
        applyState(t.state, QStringLiteral("alert-circle"), QStringLiteral("No se pudieron cargar las canciones"),
                   *m_data->error(), QStringLiteral("Reintentar"), t.icon, t.ring, t.title, t.message, t.button);
        t.stack->setCurrentWidget(t.stateView);
        return;
    }
    t.stack->setCurrentWidget(m_songsPage);
    const SongList filtered = m_data->filteredSongs();
    const QString q = m_data->query();
    if (filtered.isEmpty()) {
        t.state = QStringLiteral("empty");
        // An empty list has two causes, told apart by the query: without one the artist has no
        // songs, with one nothing matched, and the message then repeats the text searched for.
        m_songsEmptyTitle->setText(q.isEmpty() ? QStringLiteral("Sin canciones") : QStringLiteral("Sin resultados"));
        m_songsEmptyMessage->setText(q.isEmpty() ? QStringLiteral("No se encontraron canciones.")
                                                 : QStringLiteral("No se encontraron canciones para \"") + q +
                                                       QStringLiteral("\"."));
        m_songsStack->setCurrentWidget(m_songsEmpty);
        return;
    }
    t.state = QStringLiteral("content");
    m_songsTitle->setText(q.isEmpty() ? QStringLiteral("Todas las canciones") : QStringLiteral("Resultados"));
    m_songsSubtitle->setText(q.isEmpty() ? QStringLiteral("Lista completa del artista")
                                         : QStringLiteral("Coincidencias dentro del artista"));
    m_songsCount->setText(QString::number(filtered.size()));
    // Compares sizes first, as that is cheaper than building the keys. Typing a letter that leaves
    // the same songs does not reset the rows. m_shownFiltered mirrors what the model holds and is
    // not touched by an empty result, so going back to the previous list needs no reset either.
    if (filtered.size() != m_shownFiltered.size() || songIdsKey(filtered) != songIdsKey(m_shownFiltered)) {
        m_shownFiltered = filtered;
        m_songModel->setSongs(filtered);
    }
    const SongPtr current = PlaybackController::instance().currentSongNotifier.value();
    m_songModel->setCurrentSongId(current ? current->id : QString());
    // Page 0 is the list; it was added to this stack before the empty view.
    m_songsStack->setCurrentIndex(0);
}

// Opens the album's songs in a sheet that starts at 0.82, between its limits of 0.48 and 0.95. It
// gets the page's own play callback, user id and accent, so playing from the sheet works as it
// does from the lists.
MediaSheet* ArtistDetailScreen::_showAlbumModal(const QString& title, const SongList& songs) {
    MediaSheetOptions o;
    o.openFraction = 0.82;
    o.minFraction = 0.48;
    o.maxFraction = 0.95;
    o.userId = m_data->userId();
    o.accent = accent();
    o.play = m_calls.play;
    o.content = MediaSheetContent{title, int(songs.size()), songs};
    return showMediaSheet(this, std::move(o));
}
