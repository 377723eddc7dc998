/*
 * Turns server maps of publications, songs and playlists into prepared row views and shows them in
 * a list as tall as its content. The model derives one view per item when items are set; painting,
 * hit testing, keys and accessible texts work from those views. A model reset makes the page refit
 * its height, schedule the song cards laid over song rows and, once placeholders are off, load
 * covers for the other rows. Taps and keys end in partActivated with a row number into the model's
 * items, except that a song row with a card plays through that card. While placeholders are on,
 * row numbers stand for no item, so views must not be read.
 */
#include "screens/profile_content_list.h"
#include "services/song_preview_player.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "services/artwork_cache.h"
#include "servicios/settings_notifier.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/live_song_cards.h"
#include "widgets/song_preview_card.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>

using profile_content::ItemView;
using profile_content::Page;

namespace {
// The painted tile is 4 pixels shorter than this, here and in partRect, so a tile row takes 76 + 8
// = 84 pixels, of which 72 are tile and 12 are blank.
constexpr int kTileHeight = 76;
constexpr int kGap = 8;
constexpr int kTextLine = 22;
constexpr int kCommentsRow = 36;
constexpr int kPlaceholderHeight = 128;

// An absent key gives an empty string, which the callers use as the sign to fall back or to leave
// a text out.
QString textAt(const Json& map, const char* key) {
    const Json* v = json::present(map, key);
    return v ? json::text(*v) : QString();
}
QString countAt(const Json& map, const char* key) {
    const Json* v = json::present(map, key);
    return v ? json::text(*v) : QStringLiteral("0");
}
// The first key found decides, even when its value is no number: that counts as 0 and `likes` is
// not tried after it. likesText walks the keys in the same order, so the count shown comes from
// the field that was sorted on.
double likesOf(const Json& map) {
    for (const char* key : {"pulgares_arriba", "likes"})
        if (const Json* v = json::present(map, key)) return json::toReal(*v).value_or(0.0);
    return 0.0;
}
// `artista`, else the names of `artistas`.
QString artistOf(const Json& song) {
    QString artist = textAt(song, "artista");
    if (!artist.isEmpty()) return artist;
    const Json* many = json::present(song, "artistas");
    // An `artistas` that is not an array is shown as its own text.
    if (!many || !many->is_array()) return many ? json::text(*many) : QString();
    QStringList names;
    for (const Json& a : *many) names << (a.is_object() ? textAt(a, "nombre") : json::text(a));
    // Entries without a name are dropped before joining, so names "A", none and "B" give "A, B"
    // and not "A, , B".
    names.removeAll(QString());
    return names.join(QStringLiteral(", "));
}

QString likesText(const Json& map) {
    for (const char* key : {"pulgares_arriba", "likes"})
        if (const Json* v = json::present(map, key)) return json::text(*v);
    return QStringLiteral("0");
}

// A song is the song card the feed shows (laid over the row by
// LiveSongCards), with the sender's words above it and the comments row
// below it on the publications page.
int rowHeight(const ItemView& v, Page page) {
    // These sums must match what partRect and paint lay out. On the publications page a song with
    // words takes the card height + 22 + 36 + 8, one without words the card height + 36 + 8; on
    // the favourites page it is the card height + 8.
    if (!v.songForm) return kTileHeight + kGap;
    int h = LiveSongCards::cardHeight(false);
    if (page == Page::posts && !v.text.isEmpty()) h += kTextLine;
    if (page == Page::posts) h += kCommentsRow;
    return h + kGap;
}
}  // namespace

namespace profile_content {
std::optional<qint64> integerOf(const Json& map, const char* key) {
    const Json* v = json::present(map, key);
    if (!v) return std::nullopt;
    bool ok = false;
    // The whole text has to be an integer that fits 64 bits: "12" gives 12, while "12.5", "abc" or
    // a number out of range gives none.
    const qint64 n = json::text(*v).toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// A publication wraps the shared thing in `contenido` and keeps its own words and counts beside
// it; on the other pages the item is the content itself. Content that is not an object becomes an
// empty one, so the lookups below find nothing and the default texts appear.
ItemView viewOf(const Json& item, Page page, bool ownProfile) {
    ItemView v;
    if (page == Page::posts) {
        const Json* c = json::present(item, "contenido");
        v.content = c && c->is_object() ? *c : Json::object();
        const Json* t = json::present(item, "tipo");
        // A publication without `tipo` counts as a song.
        v.kind = t ? json::text(*t) : QStringLiteral("cancion");
    } else {
        v.content = item.is_object() ? item : Json::object();
        v.kind = page == Page::playlists ? QStringLiteral("playlist") : QStringLiteral("cancion");
    }
    // A song without an id cannot take the card form and falls through to the plain tile below.
    v.songForm = v.kind == QLatin1String("cancion") && json::present(v.content, "id");
    v.cover = textAt(v.content, "portada_url");
    v.title = textAt(v.content, "titulo");
    if (v.songForm) {
        if (v.title.isEmpty()) v.title = QStringLiteral("Canción");
        v.subtitle = artistOf(v.content);
        if (page == Page::posts) {
            v.text = textAt(item, "texto");
            v.comments = countAt(item, "comentarios") + QStringLiteral(" comentarios");
            v.commentsButton = true;
            const Json* mine = json::present(item, "esMia");
            const Json* canDelete = json::present(item, "puedeEliminar");
            // Either flag from the server is enough, and on the user's own profile each song
            // publication can be deleted. The type is checked before get<bool>, which throws on a
            // value of another type.
            v.deleteButton = (mine && mine->is_boolean() && mine->get<bool>()) ||
                             (canDelete && canDelete->is_boolean() && canDelete->get<bool>()) || ownProfile;
        }
        // The comments and delete buttons are set only above this return, so plain tiles have
        // neither, also on the publications page.
        return v;
    }
    if (v.title.isEmpty()) v.title = QStringLiteral("Musica compartida");
    // On the publications page this comes before the playlist case, so a shared playlist shows the
    // publication's counts and no likes line of its own.
    if (page == Page::posts) {
        v.subtitle = QStringLiteral("♥ ") + countAt(item, "meGusta") + QStringLiteral("   💬 ") +
                     countAt(item, "comentarios") + QStringLiteral("   ★ ") + countAt(item, "agregadosFavoritos");
    } else if (v.kind == QLatin1String("playlist")) {
        // The first of the three count keys found wins. With a count of 12, a description and two
        // tags the subtitle reads "12 canciones · Para viajar · #rock #pop"; a blank description
        // or a missing tag list leaves its part and its dot out.
        QString songs = QStringLiteral("0");
        for (const char* key : {"totalCanciones", "canciones_count", "total_canciones"})
            if (const Json* n = json::present(v.content, key)) {
                songs = json::text(*n);
                break;
            }
        QStringList parts{songs + QStringLiteral(" canciones")};
        const QString description = textAt(v.content, "descripcion").trimmed();
        if (!description.isEmpty()) parts << description;
        QStringList tags;
        if (const Json* h = json::present(v.content, "hashtags"); h && h->is_array())
            for (const Json& tag : *h) tags << QStringLiteral("#") + json::text(tag);
        if (!tags.isEmpty()) parts << tags.join(QLatin1Char(' '));
        v.subtitle = parts.join(QStringLiteral(" · "));
        v.playlistLikes = true;
        v.likes = likesText(v.content);
    } else {
        v.subtitle = artistOf(v.content);
        if (v.subtitle.isEmpty()) v.subtitle = textAt(v.content, "descripcion");
    }
    return v;
}

// Works on its own copy, so the caller's list keeps its order.
QList<Json> sortedByLikes(QList<Json> list) {
    std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) { return likesOf(a) > likesOf(b); });
    return list;
}

// The favourites text is also the fallback after the switch, so a value outside the enum still
// gets a text.
QString emptyText(Page page) {
    switch (page) {
    case Page::posts: return QStringLiteral("Todavia no ha compartido musica.");
    case Page::playlists: return QStringLiteral("No hay playlists publicas.");
    case Page::favorites: break;
    }
    return QStringLiteral("Los favoritos son privados o estan vacios.");
}

Json shareOf(const Json& item, Page page, const Json& profile) {
    // Only the kind and the content are used from the view, and neither depends on whose profile
    // it is, so false will do here.
    const ItemView v = viewOf(item, page, false);
    Json share = Json::object();
    share["tipo"] = v.kind.toStdString();
    share["remitente"] = profile;
    share["contenido"] = v.content;
    // Read from the item and not from the view, whose text is filled only for songs with an id;
    // the words sent with a playlist would be lost otherwise.
    if (page == Page::posts) share["mensaje"] = textAt(item, "texto").toStdString();
    return share;
}
}  // namespace profile_content

// ---- model

void ProfileContentModel::setItems(const QList<Json>& items, Page page, bool ownProfile) {
    beginResetModel();
    m_page = page;
    // Playlists are reordered here, so a row number belongs to items() and not to the list that
    // was passed in. Items and views are filled in the same order and must stay the same length.
    m_items = page == Page::playlists ? profile_content::sortedByLikes(items) : items;
    m_views.clear();
    for (const Json& item : m_items) m_views << profile_content::viewOf(item, page, ownProfile);
    endResetModel();
}

// Items set while placeholders are on stay hidden until this is called with false, since setItems
// leaves the flag alone. An unchanged value returns early and spares the view a reset, which would
// drop its selection.
void ProfileContentModel::setPlaceholders(bool on) {
    if (on == m_placeholders) return;
    beginResetModel();
    m_placeholders = on;
    endResetModel();
}

int ProfileContentModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // The 5 must agree with the placeholder height in contentHeight.
    return m_placeholders ? 5 : int(m_items.size());
}

QVariant ProfileContentModel::data(const QModelIndex& index, int role) const {
    // Placeholder rows are valid indexes without a view behind them, so this return has to come
    // before the lookup in m_views.
    if (!index.isValid() || m_placeholders) {
        if (role == Qt::AccessibleTextRole) return QStringLiteral("Cargando");
        return {};
    }
    const ItemView& v = m_views.at(index.row());
    switch (role) {
    // The delegate draws from the view directly; the title is given here for what Qt itself reads,
    // such as the list's type-to-find search.
    case Qt::DisplayRole: return v.title;
    case Qt::AccessibleTextRole: return v.title + QStringLiteral(", ") + v.subtitle;
    case Qt::ToolTipRole: return {};
    default: return {};
    }
}

// ---- delegate

namespace {
class ContentDelegate : public QStyledItemDelegate {
public:
    ContentDelegate(ProfileContentPage* page) : QStyledItemDelegate(page), m_page(page) {}

    // Uses the same numbers as contentHeight. If the two differed, the fixed height of the list
    // would cut rows off or leave a blank end, as there is no scroll bar to reach them.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const ProfileContentModel* m = m_page->model();
        if (m->placeholders()) return QSize(option.rect.width(), kPlaceholderHeight + kGap);
        return QSize(option.rect.width(), rowHeight(m->view(index.row()), m->page()));
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const ProfileContentModel* m = m_page->model();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The gap belongs to the row's rectangle but is left unpainted, which separates the rows.
        const QRect r = option.rect.adjusted(0, 0, 0, -kGap);
        const bool focused = option.state & QStyle::State_HasFocus || option.state & QStyle::State_Selected;
        if (m->placeholders()) {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(255, 255, 255, 12));
            p->drawRoundedRect(r, 16, 16);
            const QRect bar(r.left() + r.width() / 4, r.center().y() - 1, r.width() / 2, 3);
            p->setBrush(QColor(255, 255, 255, 25));
            p->drawRoundedRect(bar, 1.5, 1.5);
            p->setBrush(AppColors::primary);
            p->drawRoundedRect(QRect(bar.left(), bar.top(), bar.width() / 3, bar.height()), 1.5, 1.5);
            p->restore();
            return;
        }
        const ItemView& v = m->view(index.row());
        int y = r.top();
        // The condition is the one by which partRect moves the card down a line and rowHeight adds
        // that line; change all three together.
        if (v.songForm && m->page() == Page::posts && !v.text.isEmpty()) {
            p->setFont(AppFonts::font(13, 400));
            p->setPen(QColor(255, 255, 255, 150));
            p->drawText(QRect(r.left() + 4, y, r.width() - 8, kTextLine), Qt::AlignLeft | Qt::AlignVCenter,
                        p->fontMetrics().elidedText(v.text, Qt::ElideRight, r.width() - 8));
            y += kTextLine;
        }
        // The card is a widget of its own over this area, so only the words above it and the
        // actions below it are painted. Each early return needs its own restore to balance the
        // save at the top.
        if (v.songForm) {
            paintPostActions(p, index.row(), v);
            p->restore();
            return;
        }
        const QRect tile(r.left(), y, r.width(), kTileHeight - 4);
        p->setPen(focused ? QPen(AppColors::primary, 1.5) : QPen(QColor(255, 255, 255, 18), 1));
        p->setBrush(v.songForm ? QColor(255, 255, 255, 18) : QColor(255, 255, 255, 12));
        p->drawRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        const QRect cover(tile.left() + 10, tile.top() + (tile.height() - 52) / 2, 52, 52);
        const QImage image = m_page->covers().value(v.cover);
        QPainterPath clip;
        clip.addRoundedRect(cover, 10, 10);
        if (!image.isNull()) {
            p->save();
            p->setClipPath(clip);
            // Scales the cover to fill the square and lets the clip cut off the excess: a 300 by
            // 200 image becomes 78 by 52, and 13 pixels go on either side.
            const QSizeF s = QSizeF(image.size()).scaled(cover.size(), Qt::KeepAspectRatioByExpanding);
            p->drawImage(QRectF(cover.center().x() - s.width() / 2 + 0.5, cover.center().y() - s.height() / 2 + 0.5,
                                s.width(), s.height()),
                         image);
            // Ends the rounded clip; without it the texts and icons drawn next would be cut to the
            // cover's square.
            p->restore();
        } else {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(255, 255, 255, 20));
            p->drawPath(clip);
            p->drawPixmap(cover.center().x() - 12, cover.center().y() - 12,
                          AppIcons::pixmap(QStringLiteral("music-note"), QColor(255, 255, 255, 150), 24));
        }
        const int textX = cover.right() + 12;
        // Keeps the text clear of the icon at the right. In a tile 320 wide starting at 0, the
        // text begins at 73 and is 202 wide, so it ends at 275, and the icon starts at 285.
        const int textW = tile.right() - 44 - textX;
        p->setPen(Qt::white);
        p->setFont(AppFonts::font(14, 700));
        const QFontMetrics tm(p->font());
        const bool twoLines = v.playlistLikes;
        // Playlists with a likes line start 8 pixels higher so that the third line still fits: it
        // ends 65 pixels down in a tile of 72.
        const int titleY = tile.top() + (twoLines ? 8 : 16);
        p->drawText(QRect(textX, titleY, textW, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    tm.elidedText(v.title, Qt::ElideRight, textW));
        p->setFont(AppFonts::font(12, 400));
        p->setPen(QColor(255, 255, 255, 150));
        const QFontMetrics sm(p->font());
        p->drawText(QRect(textX, titleY + 21, textW, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    sm.elidedText(v.subtitle, Qt::ElideRight, textW));
        if (v.playlistLikes) {
            p->drawPixmap(textX, titleY + 41, AppIcons::pixmap(QStringLiteral("thumb-up"), QColor(0x4C, 0xD9, 0x64), 14));
            p->drawText(QRect(textX + 18, titleY + 39, textW - 18, 18), Qt::AlignLeft | Qt::AlignVCenter, v.likes);
        }
        p->drawPixmap(tile.right() - 34, tile.center().y() - 12,
                      AppIcons::pixmap(v.kind == QLatin1String("playlist") ? QStringLiteral("chevron-right")
                                                                            : QStringLiteral("play-circle-outline"),
                                       QColor(255, 255, 255, 200), 24));
        paintPostActions(p, index.row(), v);
        p->restore();
    }

private:
    // The comments button and the delete icon under a publication.
    void paintPostActions(QPainter* p, int row, const ItemView& v) const {
        if (v.commentsButton) {
            const QRect comments = m_page->partRect(row, ProfileContentPage::Part::comments);
            p->drawPixmap(comments.left() + 6, comments.center().y() - 9,
                          AppIcons::pixmap(QStringLiteral("comment-outline"), QColor(255, 255, 255, 200), 18));
            p->setFont(AppFonts::font(12, 600));
            p->setPen(QColor(255, 255, 255, 210));
            p->drawText(comments.adjusted(30, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, v.comments);
        }
        if (v.deleteButton) {
            const QRect remove = m_page->partRect(row, ProfileContentPage::Part::remove);
            p->drawPixmap(remove.center().x() - 10, remove.center().y() - 10,
                          AppIcons::pixmap(QStringLiteral("delete"), QColor(255, 255, 255, 190), 20));
        }
    }

    ProfileContentPage* m_page;
};
}  // namespace

ProfileContentPage::ProfileContentPage(Page page, QWidget* parent)
    : QListView(parent), m_page(page), m_model(new ProfileContentModel(this)) {
    setModel(m_model);
    setItemDelegate(new ContentDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both scroll bars are off because the list is always fitted to its content and the page
    // around it scrolls.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    setStyleSheet(QStringLiteral("QListView{background:transparent;border:none;outline:none;}"));
    viewport()->setAutoFillBackground(false);
    // The card layer asks this for each row's place and song; an empty slot means no card there.
    // The placeholder and range checks must stay ahead of the view lookup, which needs an existing
    // row.
    m_cards = new LiveSongCards(this, QString(), AppColors::primary, false, [this](int row, const QRect&) {
        std::optional<LiveSongCards::Slot> slot;
        if (m_model->placeholders() || row >= m_model->rowCount() || !m_model->view(row).songForm) return slot;
        slot = LiveSongCards::Slot{partRect(row, Part::row), m_model->view(row).content};
        return slot;
    });
    // The order follows the values of Page, which index this array.
    static const char* names[] = {"Compartidos", "Favoritos", "Playlists"};
    setAccessibleName(QString::fromUtf8(names[int(page)]));
    // Connected after setModel, so the view has handled the reset itself before this runs. The
    // refit comes before the card sync because the cards take their places from the new row
    // layout.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        refit();
        m_cards->scheduleSync();
        // Covers of the rows, loaded once each through the artwork cache.
        auto settings = ServiceRegistry::of(this).get<SettingsNotifier>();
        ArtworkCacheProfile* profile = &ArtworkCacheManager::fromPreference(
            settings ? settings->cacheAggressiveness : CacheAggressiveness::balanced);
        // The reset sent when placeholders are turned off comes through here again and loads the
        // covers then.
        if (m_model->placeholders()) return;
        for (int i = 0; i < m_model->rowCount(); ++i) {
            // A song's card loads its own cover.
            if (m_model->view(i).songForm) continue;
            const QString url = m_model->view(i).cover;
            if (url.isEmpty() || m_covers.contains(url)) continue;
            QPointer<ProfileContentPage> self(this);
            // The lambda captures nothing and takes its values as parameters: a coroutine keeps
            // copies of its parameters, while captures would be gone with the lambda once it first
            // suspends.
            detach([](QPointer<ProfileContentPage> self, ArtworkCacheProfile* profile, QString url) -> QCoro::Task<void> {
                const QImage image = co_await profile->loadImage(url);
                // The page may have been destroyed during the wait, hence the guarded pointer. A
                // failed load is not stored, so the next reset tries that address again.
                if (!self || image.isNull()) co_return;
                self->m_covers.insert(url, image);
                self->viewport()->update();
            }(self, profile, url));
        }
    });
}

int ProfileContentPage::contentHeight() const {
    if (m_model->placeholders()) return 5 * (kPlaceholderHeight + kGap);
    // Leaves room for the message that paintEvent draws when there are no rows.
    if (m_model->rowCount() == 0) return 120;
    int h = 0;
    for (int i = 0; i < m_model->rowCount(); ++i) h += rowHeight(m_model->view(i), m_page);
    return h;
}

SongPreviewCard* ProfileContentPage::songCard(int row) const { return m_cards->cardAt(row); }

void ProfileContentPage::setUserId(const QString& userId) { m_cards->setUserId(userId); }

QSize ProfileContentPage::sizeHint() const { return QSize(320, contentHeight()); }

// Has to run after whatever changes a row's height. The layout is redone at once, so partRect
// gives the new positions straight afterwards.
void ProfileContentPage::refit() {
    setFixedHeight(contentHeight());
    updateGeometry();
    doItemsLayout();
}

// An empty rectangle contains no point, so a part that a row lacks can never be hit. The row part
// is the card or tile alone, without the line of words above it.
QRect ProfileContentPage::partRect(int row, Part part) const {
    if (m_model->placeholders() || row < 0 || row >= m_model->rowCount()) return {};
    const QRect r = visualRect(m_model->index(row)).adjusted(0, 0, 0, -kGap);
    const ItemView& v = m_model->view(row);
    if (part == Part::row) {
        int top = r.top();
        if (v.songForm && m_page == Page::posts && !v.text.isEmpty()) top += kTextLine;
        return QRect(r.left(), top, r.width(), v.songForm ? LiveSongCards::cardHeight(false) : kTileHeight - 4);
    }
    // QRect's bottom is the last pixel inside, hence the + 1: in a row spanning 0 to 299 the strip
    // runs from 264 to 299, which is 36 pixels.
    const QRect strip(r.left(), r.bottom() - kCommentsRow + 1, r.width(), kCommentsRow);
    if (part == Part::comments) return v.commentsButton ? QRect(strip.left(), strip.top(), 170, strip.height()) : QRect();
    return v.deleteButton ? QRect(strip.right() - 40, strip.top(), 40, strip.height()) : QRect();
}

void ProfileContentPage::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || m_model->placeholders()) return;
    const QPoint at = event->position().toPoint();
    // A tap on the words, the gap or the space between the two buttons matches no part and does
    // nothing more.
    for (Part part : {Part::remove, Part::comments, Part::row})
        if (partRect(index.row(), part).contains(at)) {
            if (part == Part::row) activateRow(index.row());
            else Q_EMIT partActivated(index.row(), part);
            // Leaves at once after reporting, since a receiver may reset the model and make this
            // row number stale.
            return;
        }
}

// The row must exist and placeholders must be off; both callers check this first. A song row whose
// card is not there is reported like any other row.
void ProfileContentPage::activateRow(int row) {
    // A song's row is its card: a tap on the card's face (handed on by the
    // card layer) and Enter play it in place, as the card's play button does.
    SongPreviewCard* card = m_model->view(row).songForm ? m_cards->cardAt(row) : nullptr;
    if (card) card->playButton()->click();
    else Q_EMIT partActivated(row, Part::row);
}

void ProfileContentPage::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    if (current.isValid() && !m_model->placeholders()) {
        const ItemView& v = m_model->view(current.row());
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            activateRow(current.row());
            return;
        }
        // On a row without the comments button the key goes on to QListView, as do the arrow keys,
        // which move the current row.
        if (event->key() == Qt::Key_C && v.commentsButton) {
            Q_EMIT partActivated(current.row(), Part::comments);
            return;
        }
        if (event->key() == Qt::Key_Delete && v.deleteButton) {
            Q_EMIT partActivated(current.row(), Part::remove);
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void ProfileContentPage::paintEvent(QPaintEvent* event) {
    // Placeholders count as rows, so the message shows only for a list that is really empty. The
    // page's own kind picks the text, because the model's stays at posts until items are set.
    if (m_model->rowCount() == 0) {
        // Paint events of a scroll area are meant for its viewport, so the painter must be opened
        // on that and not on the list itself.
        QPainter p(viewport());
        p.setFont(AppFonts::font(13, 500));
        p.setPen(QColor(255, 255, 255, 140));
        p.drawText(viewport()->rect(), Qt::AlignCenter, profile_content::emptyText(m_page));
        return;
    }
    QListView::paintEvent(event);
}
