/*
 * Builds the explore page: a strip of popular artists, a hero banner and a strip of trending
 * songs, filled from an ExploreData object that loads in the background. rebuild() makes the outer
 * frame for a narrow or wide window and two empty host layouts, then refresh() fills those hosts
 * and runs again on each change signal of the data or of a downloader. refresh() compares a text
 * key of the shown state with the last one, so a change that leaves the key alone keeps the strips
 * and updates just the hearts. Accent changes skip both paths and recolour registered widgets
 * through m_followers. Taps go from a strip's view or delegate to playAt() or _openArtist().
 */
#include "screens/explorar_screen.h"
#include "widgets/pull_to_refresh.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "presentation/explore_data.h"
#include "reproductores/playback_controller.h"
#include "screens/artist_detail_screen.h"
#include "screens/desktop/desktop_adaptive_layout.h"
#include "screens/desktop/desktop_glass_panel.h"
#include "screens/desktop/desktop_page_scaffold.h"
#include "screens/home_strips.h"
#include "services/download_service.h"
#include "theme/app_color_notifier.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/accent_followers.h"
#include "widgets/library_parts.h"
#include "widgets/song_context_menu.h"
#include "widgets/song_list_model.h"
#include "widgets/told_size.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace explore_rules;

namespace {
// Sizes are in logical pixels. The device pixel ratio enters where a thumbnail or icon is
// requested, not in the layout arithmetic.
constexpr int kArtistTile = 150;
constexpr int kArtistPicture = 112;
constexpr int kTrendCover = 158;

QColor white(int alpha) { return QColor(255, 255, 255, alpha); }

QLabel* plainLabel(const QString& text, int px, int weight, const QColor& color) {
    return library_parts::label(text, px, weight, color);
}

// Takes the first key whose text is more than blanks, so a blank cover_url still falls through to
// imagen_url. An empty result makes the delegate draw the person icon.
QString artistPicture(const Json& a) {
    for (const char* k : {"cover_url", "imagen_url"})
        if (a.contains(k) && !a[k].is_null() && !json::text(a[k]).trimmed().isEmpty()) return json::text(a[k]).trimmed();
    return {};
}

// A missing, null or empty name shows as "Desconocido". This is display text alone: opening an
// artist reads "nombre" directly, so the placeholder is not passed on as a name.
QString artistName(const Json& a) {
    const QString name = a.contains("nombre") && !a["nombre"].is_null() ? json::text(a["nombre"]) : QString();
    return name.isEmpty() ? QStringLiteral("Desconocido") : name;
}

// The first key that is present and not null wins, in the order listed. A stored 0 counts as
// present and stops the search; with totalReproducciones null and total_reproducciones 50, the 50
// is shown.
QString artistPlays(const Json& a) {
    for (const char* k : {"totalReproducciones", "total_reproducciones", "canciones"})
        if (a.contains(k) && !a[k].is_null()) return formatNumber(a[k]) + QStringLiteral(" reproducciones");
    return formatNumber(Json(0)) + QStringLiteral(" reproducciones");
}

class ArtistListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // The whole list is swapped inside a model reset, so attached views drop their old indexes
    // before reading the new rows.
    void setArtists(QList<Json> artists) {
        beginResetModel();
        m_artists = std::move(artists);
        endResetModel();
    }
    const QList<Json>& artists() const { return m_artists; }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_artists.size()); }
    // Gives out just the name, for display and for screen readers. The delegate needs the full
    // record for picture and plays, and reads it through artists() instead of a role.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= m_artists.size()) return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return artistName(m_artists[index.row()]);
        return {};
    }

private:
    QList<Json> m_artists;
};

// A popular artist: a round picture (a person icon without one), the name
// and the play count.
class ArtistDelegate : public QStyledItemDelegate {
public:
    // A picture that arrives after a paint triggers a repaint of the whole viewport. The view is
    // the context object of the connection, so the lambda cannot run once the view is destroyed.
    explicit ArtistDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), m_view(view), m_images(new SongCoverThumbnails(view)) {
        connect(m_images, &SongCoverThumbnails::thumbnailReady, view, [view] { view->viewport()->update(); });
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(kArtistTile, 178); }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The cast holds only while the view's model is an ArtistListModel itself. Putting a proxy
        // model between them would make this cast invalid.
        const auto* model = static_cast<const ArtistListModel*>(index.model());
        const Json& a = model->artists()[index.row()];
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect tile = option.rect;
        if (option.state & QStyle::State_MouseOver) {
            p->setPen(Qt::NoPen);
            p->setBrush(white(14));
            p->drawRoundedRect(tile.adjusted(4, 0, -4, 0), 16, 16);
        }
        // QRect::center() and bottom() refer to pixels inside the rectangle. For a tile at 0,0 the
        // centre x is 74, so the picture covers x 18 to 129 and y 8 to 119; the name then takes y
        // 127 to 146 and the plays 147 to 166, within the 178 px tile.
        const QRect pic(tile.center().x() - kArtistPicture / 2, tile.top() + 8, kArtistPicture, kArtistPicture);
        const qreal dpr = m_view->devicePixelRatioF();
        const QString url = artistPicture(a);
        const QImage image = url.isEmpty() ? QImage() : m_images->thumbnail(url, int(180 * dpr));
        QPainterPath circle;
        circle.addEllipse(QRectF(pic));
        // The dark disc is painted first in both cases, as the background of the icon and of
        // pictures with transparent parts.
        p->fillPath(circle, QColor(0x1A, 0x1D, 0x25));
        if (!image.isNull()) {
            p->setClipPath(circle);
            p->drawImage(pic, image);
            // Clipping ends here because the name and plays are drawn below the circle and would
            // otherwise be cut away.
            p->setClipping(false);
        } else {
            p->drawPixmap(QRect(pic.center().x() - 24, pic.center().y() - 24, 48, 48),
                          AppIcons::pixmap(QStringLiteral("account"), white(120), 48, dpr));
        }
        p->setPen(white(235));
        p->setFont(AppFonts::font(14, 800));
        const QRect nameRect(tile.left() + 6, pic.bottom() + 8, tile.width() - 12, 20);
        p->drawText(nameRect, Qt::AlignCenter, p->fontMetrics().elidedText(artistName(a), Qt::ElideRight, nameRect.width()));
        p->setPen(white(140));
        p->setFont(AppFonts::font(12, 500));
        p->drawText(nameRect.translated(0, 20), Qt::AlignCenter,
                    p->fontMetrics().elidedText(artistPlays(a), Qt::ElideRight, nameRect.width()));
        p->restore();
    }

private:
    QAbstractItemView* m_view;
    SongCoverThumbnails* m_images;
};

// A trending song: the cover with a fire badge, the favourite heart and the
// menu button, then the title and the artist on one line each.
class TrendCardDelegate : public HomeSongCardDelegate {
public:
    // The base class gets the cover size as well, so it must stay the same kTrendCover that
    // paint() uses for the card rectangle.
    explicit TrendCardDelegate(QAbstractItemView* view)
        : HomeSongCardDelegate(view, kTrendCover), m_view(view), m_covers(new SongCoverThumbnails(view)) {
        connect(m_covers, &SongCoverThumbnails::thumbnailReady, view, [view] { view->viewport()->update(); });
    }
    // Public so that the screen can recolour the strip in place. A delegate is not a widget, so
    // whoever sets this must also update the viewport.
    QColor accent{0xE5, 0x39, 0x35};
    // The extra 14 px of width are the gap to the next card, since paint() draws the cover at the
    // left edge. Of the 208 px height the cover takes 158, and the two text lines end at y 203.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(kTrendCover + 14, kTrendCover + 50);
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const SongPtr song = index.data(SongListModel::SongRole).value<SongPtr>();
        // Returns before save(), so the painter's save and restore stay paired when a row has no
        // song.
        if (!song) return;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const qreal dpr = m_view->devicePixelRatioF();
        const QRect card(option.rect.left(), option.rect.top(), kTrendCover, kTrendCover);
        const QImage cover = m_covers->thumbnail(songCoverSource(*song), int(221 * dpr));
        library_parts::drawCover(p, QRectF(card), cover, 16, QStringLiteral("music-note"), 44, QColor(0x1E, 0x22, 0x2C));
        if (option.state & QStyle::State_MouseOver) {
            QPainterPath path;
            path.addRoundedRect(QRectF(card), 16, 16);
            p->fillPath(path, white(22));
        }
        const QRect fire(card.left() + 8, card.top() + 8, 26, 26);
        p->setPen(Qt::NoPen);
        p->setBrush(accent);
        p->drawEllipse(fire);
        p->drawPixmap(fire.adjusted(5, 5, -5, -5), AppIcons::pixmap(QStringLiteral("fire"), Qt::white, 16, dpr));
        const QRect menu = menuRect(card);
        if (index.data(SongListModel::FavoriteRole).toBool()) {
            // The heart hangs off the menu button's rectangle: 24 px wide starting 26 px to its
            // left, which leaves a 2 px gap. Moving the menu moves the heart with it.
            const QRect heart(menu.left() - 26, menu.top() + 1, 24, 24);
            p->setBrush(QColor(0, 0, 0, 120));
            p->drawEllipse(heart);
            p->drawPixmap(heart.adjusted(4, 4, -4, -4), AppIcons::pixmap(QStringLiteral("heart"), accent, 16, dpr));
        }
        // The pen is still Qt::NoPen from the fire badge, so this disc has no outline. Setting a
        // pen further up would put a ring around it.
        p->setBrush(QColor(0, 0, 0, 120));
        p->drawEllipse(menu.adjusted(2, 2, -2, -2));
        p->drawPixmap(menu.adjusted(4, 4, -4, -4), AppIcons::pixmap(QStringLiteral("dots-vertical"), Qt::white, 18, dpr));
        const QRect title(card.left() + 2, card.bottom() + 8, kTrendCover - 4, 20);
        p->setPen(white(240));
        p->setFont(AppFonts::font(14, 800));
        p->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(song->title, Qt::ElideRight, title.width()));
        // An artist that is absent and one that is an empty string are treated alike: both give
        // way to the album. With neither, the second line stays blank.
        QString second = song->artist.value_or(QString());
        if (second.isEmpty()) second = song->album.value_or(QString());
        p->setPen(white(150));
        p->setFont(AppFonts::font(12, 500));
        p->drawText(title.translated(0, 19), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(second, Qt::ElideRight, title.width()));
        p->restore();
    }

private:
    QAbstractItemView* m_view;
    SongCoverThumbnails* m_covers;
};

// The 250 px banner over the trends: the first trend's cover (a dark
// gradient without one), the label, the line and three pills.
class HeroBanner : public QWidget {
public:
    HeroBanner(QString cover, QColor accent, QStringList pills, QWidget* parent = nullptr)
        : QWidget(parent), m_cover(std::move(cover)), m_accent(accent), m_pills(std::move(pills)),
          m_images(new SongCoverThumbnails(this)) {
        setObjectName(QStringLiteral("exploreHero"));
        setFixedHeight(250);
        connect(m_images, &SongCoverThumbnails::thumbnailReady, this, [this] { update(); });
    }
    QStringList pills() const { return m_pills; }
    // Changes the colour without touching the cover or pills, which is what lets an accent change
    // leave the banner in place.
    void setAccent(const QColor& accent) {
        m_accent = accent;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 22, 22);
        p.setClipPath(shape);
        const QImage image = m_cover.isEmpty() ? QImage() : m_images->thumbnail(m_cover, int(700 * devicePixelRatioF()));
        if (!image.isNull()) {
            // Scales the cover to fill the banner and centres it, with the overflow cut by the
            // rounded clip. A 600x600 cover on an 800x250 banner becomes 800x800 drawn at y -275,
            // so its middle band shows.
            const QSize scaled = image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
            p.drawImage(target, image);
        } else {
            QLinearGradient g(rect().topLeft(), rect().bottomRight());
            g.setColorAt(0, QColor(0x26, 0x1A, 0x2E));
            g.setColorAt(1, QColor(0x0C, 0x0E, 0x14));
            p.fillRect(rect(), g);
        }
        // The shade runs from left to right, darkest on the left where the text starts, and lies
        // over the cover and the fallback gradient alike.
        QLinearGradient shade(rect().topLeft(), rect().topRight());
        shade.setColorAt(0, QColor(0, 0, 0, 215));
        shade.setColorAt(1, QColor(0, 0, 0, 90));
        p.fillRect(rect(), shade);
        p.setPen(m_accent);
        p.setFont(AppFonts::font(13, 900));
        p.drawText(QRect(24, 28, width() - 48, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("EXPLORAR"));
        p.setPen(Qt::white);
        // The font has to be set before the next call, because the height of the text box is two
        // lines measured with this font.
        p.setFont(AppFonts::font(width() < 420 ? 24 : 30, 900));
        drawWrappedText(&p, QRect(24, 56, width() - 48, 2 * p.fontMetrics().height()),
                        QStringLiteral("Descubre música para hoy"), 2, Qt::AlignLeft | Qt::AlignTop);
        p.setFont(AppFonts::font(12, 700));
        // Pills are first placed in rows from y 0, since the number of rows is known only after
        // each width has been measured in the font set above. The drawing loop then shifts all of
        // them down together.
        int x = 24;
        int y = 0;
        QList<QRect> rects;
        for (const QString& pill : m_pills) {
            const int w = p.fontMetrics().horizontalAdvance(pill) + 28;
            // The x > 24 test lets a pill wider than the banner stay at the start of its row.
            // Without it such a first pill would wrap and leave an empty row. A new row is 38 px
            // lower: 30 for the pill and 8 for the gap.
            if (x + w > width() - 24 && x > 24) {
                x = 24;
                y += 38;
            }
            rects << QRect(x, y, w, 30);
            x += w + 8;
        }
        // The rows end 24 px above the bottom edge.
        const int lift = rects.isEmpty() ? 0 : (height() - 24) - (rects.last().bottom() + 1);
        // In the 250 px banner, one row ends at 30, so the lift is 226 - 30 = 196 and it covers y
        // 196 to 225. Two rows end at 68, so the lift is 158 and the block grows upwards.
        for (int i = 0; i < rects.size(); ++i) {
            const QRect r = rects[i].translated(0, lift);
            p.setPen(Qt::NoPen);
            p.setBrush(white(34));
            p.drawRoundedRect(r, 15, 15);
            p.setPen(Qt::white);
            p.drawText(r, Qt::AlignCenter, m_pills[i]);
        }
    }

private:
    QString m_cover;
    QColor m_accent;
    QStringList m_pills;
    SongCoverThumbnails* m_images;
};

// Returns a box without a parent; adding it to a host layout gives it one. The heading is
// registered with the followers because it is drawn in the accent, while the subtitle is a fixed
// white.
QWidget* sectionShell(const QString& title, const QString& subtitle, const QColor& accent, QWidget* content,
                      AccentFollowers& followers) {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    QLabel* heading = plainLabel(title, 20, 900, accent);
    followers.addLabel(heading);
    v->addWidget(heading);
    v->addWidget(plainLabel(subtitle, 13, 500, white(150)));
    v->addSpacing(8);
    v->addWidget(content);
    return box;
}

// The retry handler is tied to the box, so it goes away with it. A retry can lead to a refresh()
// that removes this very box while its button is still handling the click.
QWidget* inlineError(const QString& title, const QString& message, const QColor& accent, std::function<void()> retry) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("exploreInlineError"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(6);
    box->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the background and rounded corners to the box; a bare rule would also
    // reach the labels and the button inside it.
    box->setStyleSheet(QStringLiteral("#exploreInlineError{background:rgba(255,255,255,0.05);border-radius:16px;}"));
    v->addWidget(plainLabel(title, 16, 800, Qt::white));
    QLabel* text = plainLabel(message, 13, 500, white(170));
    text->setWordWrap(true);
    v->addWidget(text);
    QPushButton* again = library_parts::button(QStringLiteral("Reintentar"), library_parts::ButtonKind::Outlined, accent);
    QObject::connect(again, &QPushButton::clicked, box, std::move(retry));
    auto* row = new QHBoxLayout;
    row->addWidget(again);
    row->addStretch(1);
    v->addLayout(row);
    return box;
}

// takeAt() hands the layout item to the caller, and deleting an item does not delete its widget,
// so the two are released separately. The loop ends when takeAt() returns null on an empty layout.
void clearLayout(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden at once; deleted later, since the press that asked
            // for this may come from one of its buttons.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}
}  // namespace

// The signals are connected before the first load is started, so its changes reach refresh().
// rebuild() runs before the load too, which gives those changes hosts to fill.
ExplorarScreen::ExplorarScreen(QString userId, QWidget* parent)
    : QWidget(parent), m_userId(std::move(userId)), m_data(new ExploreData(m_userId, this)) {
    setObjectName(QStringLiteral("explorarScreen"));
    for (DownloadProgress* progress : DownloadService::allDownloaders())
        connect(progress, &NotifierBase::changed, this, [this] { refresh(); });
    connect(m_data, &ExploreData::changed, this, [this] { refresh(); });
    // The accent follows the cover of each new song: what is drawn in it is
    // recoloured in place, so the page keeps its scroll, focus and sheets.
    if (auto colours = ServiceRegistry::of(this).get<AppColorNotifier>())
        connect(colours.get(), &NotifierBase::changed, this, [this] { m_followers.apply(accent()); });
    rebuild();
    detach(m_data->_bootstrap(false));
}

// m_data is a child object and would be deleted by the QObject base destructor, after this class's
// members are gone. Disposing of it here happens while the screen is still whole.
ExplorarScreen::~ExplorarScreen() { m_data->dispose(); }

// Falls back to the default colour when no notifier is registered, so callers always get a colour
// to draw with.
QColor ExplorarScreen::accent() const {
    if (auto colours = ServiceRegistry::of(this).get<AppColorNotifier>()) return colours->color();
    return AppColorNotifier::defaultColor();
}

// Handles two thresholds: the window width that switches between the plain and the scaffolded
// page, and the body width that puts the panels side by side. Between them a resize just stretches
// the existing root, which keeps scroll and focus.
void ExplorarScreen::resizeEvent(QResizeEvent*) {
    const int width = ToldSize::of(this).width();
    const bool wide = DesktopAdaptiveLayout::isLargeWidth(width);
    if (!m_built || wide != m_wide) rebuild();
    if (m_root) m_root->setGeometry(rect());
    if (m_wide && m_root) {
        // The cast relies on rebuild() making m_root a DesktopPageScaffold whenever m_wide is
        // true. The body width is read after setGeometry(), so that it belongs to the new size.
        auto* scaffold = static_cast<DesktopPageScaffold*>(m_root);
        const int side = scaffold->bodyGeometry().width() >= kSideBySideFrom ? 1 : 0;
        if (side != m_sideBySide) rebuild();
    }
}

// Built from the current data on each call, with the same cut of twelve as the strip. It can
// therefore differ from m_stripSongs, which dates from the last time the strip was filled.
SongList ExplorarScreen::trendsQueue() const { return songsFromMaps(m_data->trendingMaps().mid(0, 12)); }

QScrollArea* ExplorarScreen::pullToRefresh(QScrollArea* scroll) {
    // A pull past the top (or F5) refreshes the page, like the header's button.
    new PullToRefresh(scroll, [this] { detach(m_data->_refresh()); });
    return scroll;
}

// Replaces the whole widget tree. m_wide must be set first because buildColumns() reads it, and
// refresh() must come last because the new hosts start empty.
void ExplorarScreen::rebuild() {
    m_wide = DesktopAdaptiveLayout::isLargeWidth(ToldSize::of(this).width());
    m_built = true;
    delete m_root;
    m_root = nullptr;
    QWidget* columns = buildColumns();
    if (!m_wide) {
        m_sideBySide = 0;
        m_root = pullToRefresh(verticalScroller(columns));
    } else {
        auto* reload = library_parts::iconButton(QStringLiteral("refresh"), QStringLiteral("Actualizar explorar"), accent(), 40);
        reload->setObjectName(QStringLiteral("exploreRefresh"));
        m_followers.addIcon(reload, QStringLiteral("refresh"), 40);
        connect(reload, &QPushButton::clicked, this, [this] { detach(m_data->_refresh()); });
        DesktopPageScaffold::Config config;
        config.title = QStringLiteral("Explorar");
        config.subtitle = QStringLiteral("Artistas, tendencias, radios y épocas");
        config.icon = QStringLiteral("compass");
        config.actions = {reload};
        config.body = pullToRefresh(verticalScroller(columns));
        m_root = new DesktopPageScaffold(config);
    }
    m_root->setParent(this);
    m_root->setGeometry(rect());
    // A widget given a parent that is already visible stays hidden until it is shown explicitly.
    m_root->show();
    refresh();
}

// Makes the two host layouts that refresh() fills and arranges their boxes: stacked when narrow,
// in glass panels when wide. It stores the hosts in members and returns the content widget for the
// caller to place in a scroller.
QWidget* ExplorarScreen::buildColumns() {
    auto* content = new QWidget;
    auto* artistsBox = new QWidget;
    auto* exploreBox = new QWidget;
    m_artistsHost = new QVBoxLayout(artistsBox);
    m_exploreHost = new QVBoxLayout(exploreBox);
    for (QVBoxLayout* l : {m_artistsHost.data(), m_exploreHost.data()}) {
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(18);
    }
    if (!m_wide) {
        auto* v = new QVBoxLayout(content);
        v->setContentsMargins(16, 16, 16, 0);
        v->setSpacing(24);
        v->addWidget(artistsBox);
        v->addWidget(exploreBox);
        v->addSpacing(50);
        // The stretch takes up spare height, so short content stays at the top instead of being
        // spread over the page.
        v->addStretch(1);
        return content;
    }
    // The scaffold's body width decides the arrangement; before the first
    // layout assume the window's told width minus the page padding.
    const int told = ToldSize::of(this).width();
    const int bodyWidth = told - 2 * DesktopAdaptiveLayout::pagePaddingFor(told);
    m_sideBySide = bodyWidth >= kSideBySideFrom ? 1 : 0;
    auto* artistsPanel = new DesktopGlassPanel(artistsBox, QMargins(16, 16, 16, 16), 20);
    auto* explorePanel = new DesktopGlassPanel(exploreBox, QMargins(16, 16, 16, 16), 20);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(DesktopAdaptiveLayout::panelGapFor(told));
    if (m_sideBySide) {
        auto* row = new QHBoxLayout;
        row->setSpacing(DesktopAdaptiveLayout::panelGapFor(told));
        // The factors 5 and 7 share the width: 1200 px without the gap gives about 500 and 700.
        // Top alignment lets the shorter panel keep its own height.
        row->addWidget(artistsPanel, 5, Qt::AlignTop);
        row->addWidget(explorePanel, 7, Qt::AlignTop);
        v->addLayout(row);
    } else {
        v->addWidget(artistsPanel);
        v->addWidget(explorePanel);
    }
    v->addSpacing(80);
    v->addStretch(1);
    return content;
}

// Joins load flags, errors and the first twelve entries of both lists into one comparable text.
// Favourite ids are not part of it, so a change of favourites alone takes the short path in
// refresh(). The separator keeps part boundaries distinct: "1" then "2" does not equal "12" then
// an empty part.
QString ExplorarScreen::shownKey() const {
    const ExploreData& d = *m_data;
    QStringList parts;
    parts << QString::number(d.artistsLoading()) << d.artistsError().value_or(QStringLiteral("-"))
          << QString::number(d.exploreLoading()) << d.exploreError().value_or(QStringLiteral("-"))
          << QString::number(d.exploreData().empty()) << QString::number(d.topArtists().size());
    for (const Json& artist : d.topArtists().mid(0, 12)) parts << QString::fromStdString(artist.dump());
    for (const Json& trend : d.trendingMaps().mid(0, 12)) parts << QString::fromStdString(trend.dump());
    return parts.join(QChar(0x1F));
}

// Each section picks between skeleton, error and content. Old entries win over both loading and
// error, so a reload or a failed one leaves the artists already loaded on screen.
void ExplorarScreen::refresh() {
    if (!m_artistsHost || !m_exploreHost) return;
    const ExploreData& d = *m_data;
    // Nothing on screen changes its shape (a download's progress, the
    // favourites read again after a menu): the strips stay, with their
    // scroll and focus, and only their marks are brought up to date.
    const QString key = shownKey();
    // The hosts are compared along with the key because a rebuild makes new, empty ones while the
    // data stays the same.
    if (key == m_shownKey && m_builtHosts == std::pair(m_artistsHost.data(), m_exploreHost.data())) {
        if (m_trendsModel) m_trendsModel->setFavoriteIds(d.favoriteSongIds());
        return;
    }
    // Recorded before the early returns below, so that a skeleton or an error also counts as shown
    // and is not rebuilt on each signal.
    m_shownKey = key;
    m_builtHosts = {m_artistsHost.data(), m_exploreHost.data()};
    const QColor a = accent();
    clearLayout(m_artistsHost);
    clearLayout(m_exploreHost);
    // The cleared widgets live on until their deferred deletion, so these pointers are reset by
    // hand. A state without strips then leaves them null, which the short path above tests for.
    m_artistsView = nullptr;
    m_trendsView = nullptr;
    m_trendsModel = nullptr;

    // Popular artists.
    if (d.artistsLoading() && d.topArtists().isEmpty()) {
        m_artistsHost->addWidget(new StripSkeleton(4, QSize(kArtistPicture, kArtistPicture), 0, true, 150,
                                                   QStringLiteral("Artistas populares")));
    } else if (d.artistsError() && d.topArtists().isEmpty()) {
        m_artistsHost->addWidget(inlineError(QStringLiteral("No se pudieron cargar artistas"), *d.artistsError(), a,
                                             [this] { detach(m_data->_loadTopArtists(true)); }));
    } else if (!d.topArtists().isEmpty()) {
        auto* view = new HorizontalStripView(1);
        view->setObjectName(QStringLiteral("exploreArtists"));
        auto* model = new ArtistListModel(view);
        model->setArtists(d.topArtists().mid(0, 12));
        view->setModel(model);
        view->setItemDelegate(new ArtistDelegate(view));
        view->setFixedHeight(190);
        // Shared by mouse and keyboard. An artist without a "nombre" key gives an empty name,
        // which _openArtist() ignores.
        auto open = [this, model](const QModelIndex& i) {
            if (i.row() < model->artists().size()) {
                const Json& artist = model->artists()[i.row()];
                _openArtist(artist.contains("nombre") ? json::text(artist["nombre"]) : QString());
            }
        };
        connect(view, &QAbstractItemView::clicked, this, open);
        connect(view, &HorizontalStripView::keyActivated, this, open);
        m_artistsView = view;
        m_artistsHost->addWidget(sectionShell(QStringLiteral("Artistas populares"),
                                              QStringLiteral("Los más escuchados de la biblioteca"), a, view,
                                              m_followers));
    }

    // Hero and trends.
    const QList<Json> trends = d.trendingMaps();
    // Shown only while there is nothing at all to display. The return skips just the trends, as
    // the artists section has already been added.
    if (d.exploreLoading() && trends.isEmpty() && d.exploreData().empty()) {
        auto* hero = new HeroBanner(QString(), a,
                                    {QStringLiteral("0 tendencias"),
                                     QString::number(d.topArtists().size()) + QStringLiteral(" artistas destacados"),
                                     QStringLiteral("Encuentra nuevos artistas")});
        m_followers.add(hero, [hero](const QColor& c) { hero->setAccent(c); });
        m_exploreHost->addWidget(hero);
        m_exploreHost->addWidget(new StripSkeleton(5, QSize(kTrendCover, kTrendCover), 16, false, 170,
                                                   QStringLiteral("Tendencias")));
        return;
    }
    if (d.exploreError() && d.exploreData().empty()) {
        m_exploreHost->addWidget(inlineError(QStringLiteral("No se pudo cargar Explorar"), *d.exploreError(), a,
                                             [this] { detach(m_data->_loadExplore(true)); }));
        return;
    }
    QString cover;
    // With no trends, an entry that gives no song, or a song without a thumb, the cover stays
    // empty and the banner paints its gradient.
    if (!trends.isEmpty())
        if (SongPtr first = Song::fromJson(trends.first())) cover = first->thumb.value_or(QString());
    auto* hero = new HeroBanner(cover, a,
                                {QString::number(trends.size()) + QStringLiteral(" tendencias"),
                                 QString::number(d.topArtists().size()) + QStringLiteral(" artistas destacados"),
                                 QStringLiteral("Encuentra nuevos artistas")});
    m_followers.add(hero, [hero](const QColor& c) { hero->setAccent(c); });
    m_exploreHost->addWidget(hero);
    if (trends.isEmpty()) return;
    // Row i of the strip is m_stripSongs[i], and playAt() depends on that. Entries that give no
    // song are left out, so rows can run ahead of the data: if the third map fails, row 2 holds
    // the fourth.
    m_stripSongs.clear();
    for (const Json& map : trends.mid(0, 12))
        if (SongPtr s = Song::fromJson(map)) m_stripSongs << s;
    auto* view = new HorizontalStripView(1);
    view->setObjectName(QStringLiteral("exploreTrends"));
    auto* model = new SongListModel(view);
    model->setSongs(m_stripSongs);
    model->setFavoriteIds(d.favoriteSongIds());
    auto* delegate = new TrendCardDelegate(view);
    delegate->accent = a;
    // The delegate has no repaint of its own, so the new colour is followed by an update of the
    // view that draws with it.
    m_followers.add(view, [view, delegate](const QColor& c) {
        delegate->accent = c;
        view->viewport()->update();
    });
    view->setModel(model);
    view->setItemDelegate(delegate);
    view->setFixedHeight(kTrendCover + 62);
    // The callback reloads the favourites. The refresh that follows finds the same key and changes
    // the hearts without rebuilding the strip.
    auto* menus = new SongListMenus(
        view, [model](const QModelIndex& i) { return model->songAt(i); }, m_userId,
        [this] { detach(m_data->_loadFavorites()); });
    // Mouse presses on a card arrive through the delegate, which reports the menu button as a
    // separate signal; keys arrive through the view. Card and key both end in playAt().
    connect(delegate, &HomeSongCardDelegate::cardActivated, this, [this](const QModelIndex& i) { playAt(i.row()); });
    connect(view, &HorizontalStripView::keyActivated, this, [this](const QModelIndex& i) { playAt(i.row()); });
    connect(delegate, &HomeSongCardDelegate::menuClicked, this,
            [menus](const QModelIndex& i, QPoint global) { detach(menus->openAt(i, global)); });
    m_trendsView = view;
    m_trendsModel = model;
    m_exploreHost->addWidget(
        sectionShell(QStringLiteral("Tendencias"), QStringLiteral("Lo más escuchado recientemente"), a, view, m_followers));
}

// Finds the tapped song in a fresh queue by id instead of by row, because the data may have
// changed since the strip was filled. If the song has left the list or has an empty id, nothing
// plays. With duplicate ids the last match is used, as the loop does not stop early.
void ExplorarScreen::playAt(int row) {
    if (row < 0 || row >= m_stripSongs.size()) return;
    const SongPtr tapped = m_stripSongs[row];
    const SongList queue = trendsQueue();
    int index = -1;
    for (int i = 0; i < queue.size(); ++i)
        if (queue[i]->id == tapped->id && !tapped->id.isEmpty()) index = i;
    if (index < 0) return;
    detach(PlaybackController::instance().playSong(queue[index], index, queue));
}

void ExplorarScreen::_openArtist(const QString& name) {
    if (name.trimmed().isEmpty()) return;
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) return;
    // The close callback may run long after this call, so it holds a QPointer, which turns null if
    // the navigator is destroyed first.
    QPointer<AppNavigator> guard(nav);
    nav->push(new ArtistDetailScreen(name, [guard] {
        if (guard) guard->maybePop();
    }, 0));
}
