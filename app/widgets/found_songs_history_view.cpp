/*
 * Shows the found songs as a painted list with a text filter, and plays from them. _load fetches
 * the history, keeps the wanted origins in m_entries, and refreshShown hands the entries that pass
 * the filter to the model; the delegate paints them and an event filter on the viewport turns
 * releases on a play button into playEntry. Two numberings are in use: rows of the model, and
 * positions in m_entries. The model keeps the position of each row, because playing works on the
 * loaded list and not on the filtered one.
 */
#include "widgets/found_songs_history_view.h"

#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/library_parts.h"
#include "widgets/song_list_model.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {
constexpr int kTileHeight = 72;
constexpr int kAvatar = 56;  // radius 28
constexpr int kPlaySize = 40;
constexpr int kGap = 12;  // between tiles

// The gap is part of the row, below the tile: a row 84 high holds a tile of 72. Painting and hit
// testing both go through here.
QRect tileIn(const QRect& row) { return row.adjusted(0, 0, 0, -kGap); }

QString songArtist(const SongPtr& song) { return song && song->artist ? song->artist->trimmed() : QString(); }

// The play button's place inside a tile.
QRect playRect(const QRect& tile) {
    // QRect::right() is the last pixel inside, so in a tile 400 wide at x 0 the button starts at
    // 399 - 12 - 40 = 347. The + 1 evens out the integer centre: in a tile from y 0 to 71 the
    // button covers 16 to 55, with 16 free above and below.
    return QRect(tile.right() - 12 - kPlaySize, tile.center().y() - kPlaySize / 2 + 1, kPlaySize, kPlaySize);
}
}  // namespace

// The shown entries, as rows of the painted list.
class FoundSongsListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // Both lists must have the same length and order, since a row indexes the two of them. The
    // reset makes the view drop the indexes it held for the old rows.
    void set(QList<FoundSongHistoryEntry> entries, QList<int> positions) {
        beginResetModel();
        m_entries = std::move(entries);
        m_positions = std::move(positions);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_entries.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= m_entries.size()) return {};
        if (role == Qt::DisplayRole) {
            const auto& e = m_entries[index.row()];
            return e.song ? e.song->title : QStringLiteral("Sin canción vinculada");
        }
        return {};
    }
    // The row is not checked: it has to come from a valid index of this model.
    const FoundSongHistoryEntry& entry(int row) const { return m_entries[row]; }
    int position(int row) const { return m_positions.value(row, -1); }

private:
    QList<FoundSongHistoryEntry> m_entries;
    QList<int> m_positions;  // each row's place in the loaded list
};

namespace {
// Paints straight from the model's entries instead of through data(), because a tile needs the
// whole song and the reason, not just the title.
class FoundSongDelegate : public QStyledItemDelegate {
public:
    FoundSongDelegate(FoundSongsListModel* model, QWidget* owner)
        : QStyledItemDelegate(owner), m_model(model), m_covers(new SongCoverThumbnails(owner)) {
        // Repaints the whole viewport when a cover arrives, so whichever visible rows use it pick
        // it up in their next paint.
        QObject::connect(m_covers, &SongCoverThumbnails::thumbnailReady, owner, [owner] {
            if (auto* view = qobject_cast<QListView*>(owner)) view->viewport()->update();
        });
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), kTileHeight + kGap};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto& e = m_model->entry(index.row());
        const QRect tile = tileIn(option.rect);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const bool hover = option.state & QStyle::State_MouseOver;
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(255, 255, 255, hover ? 26 : 16));
        p->drawRoundedRect(QRectF(tile), 16, 16);

        const QRectF avatar(tile.left() + 12, tile.center().y() - kAvatar / 2.0 + 1, kAvatar, kAvatar);
        const QString cover = e.song ? songCoverSource(*e.song) : QString();
        const QImage image = cover.isEmpty() ? QImage() : m_covers->thumbnail(cover, kAvatar);
        library_parts::drawCover(p, avatar, image, kAvatar / 2.0, QStringLiteral("music-note"), 26,
                                 QColor(255, 255, 255, 30));

        const int textLeft = int(avatar.right()) + 14;
        // Without a song there is no button, so the text may run further. In a tile 400 wide it
        // starts at 82 and ends at 337 before the button, or at 385 without one.
        const int textRight = e.song ? playRect(tile).left() - 10 : tile.right() - 14;
        const QRect text(textLeft, tile.top(), qMax(0, textRight - textLeft), tile.height());
        const QString title = e.song ? e.song->title : QStringLiteral("Sin canción vinculada");
        const QString artist = songArtist(e.song);
        // The reason for the find stands in when the artist is missing or blank.
        const QString subtitle = artist.isEmpty() ? e.reason : artist;
        p->setPen(Qt::white);
        library_parts::drawTitleLines(p, text, title, AppFonts::font(15, 600), subtitle, AppFonts::font(13),
                                      QColor(255, 255, 255, 170));

        if (e.song) {
            const QRect play = playRect(tile);
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(255, 255, 255, hover ? 46 : 30));
            p->drawEllipse(play);
            // Rendered for the painter's device pixel ratio and drawn into 22 logical pixels,
            // which keeps the icon sharp on scaled screens.
            const QPixmap icon = AppIcons::pixmap(QStringLiteral("play"), Qt::white, 22, p->device()->devicePixelRatioF());
            p->drawPixmap(play.center().x() - 11, play.center().y() - 11, 22, 22, icon);
        }
        p->restore();
    }

private:
    FoundSongsListModel* m_model;
    SongCoverThumbnails* m_covers;
};

// Plays an entry when its play button is released on; the tile itself does
// nothing.
class PlayButtonClicks : public QObject {
public:
    // Has to be installed on the list's viewport: the event positions are then in the same
    // coordinates as indexAt and visualRect.
    PlayButtonClicks(QListView* list, FoundSongsListModel* model, std::function<void(int position)> onPlay)
        : QObject(list), m_list(list), m_model(model), m_onPlay(std::move(onPlay)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonRelease) return false;
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton) return false;
        const QModelIndex index = m_list->indexAt(me->position().toPoint());
        if (!index.isValid()) return false;
        const auto& e = m_model->entry(index.row());
        // Uses the rectangles the delegate paints with, so the hit area stays on the drawn button;
        // changing the geometry in one place moves both.
        if (e.song && playRect(tileIn(m_list->visualRect(index))).contains(me->position().toPoint())) {
            m_onPlay(m_model->position(index.row()));
            // Consumes the release, so the list does not handle it as well.
            return true;
        }
        return false;
    }

private:
    QListView* m_list;
    FoundSongsListModel* m_model;
    std::function<void(int)> m_onPlay;
};
}  // namespace

FoundSongsHistoryView::Hooks FoundSongsHistoryView::Hooks::defaults() {
    Hooks h;
    h.load = []() -> QCoro::Task<QList<FoundSongHistoryEntry>> {
        // A local of the coroutine, so the service object lives until the call has finished.
        auto api = VexaService::create();
        auto call = api->getFoundSongsHistory();
        co_return co_await std::move(call);
    };
    h.play = [](SongPtr song, int index, SongList queue) -> QCoro::Task<void> {
        auto call = PlaybackController::instance().playSong(song, index, queue);
        co_await std::move(call);
    };
    return h;
}

FoundSongsHistoryView::FoundSongsHistoryView(QMargins contentInsets, std::optional<QStringList> origins, Hooks hooks,
                                             QWidget* parent)
    : QWidget(parent), m_insets(contentInsets), m_origins(std::move(origins)), m_hooks(std::move(hooks)) {
    // A caller may replace just one hook; the ones left empty get the real call.
    const Hooks real = Hooks::defaults();
    if (!m_hooks.load) m_hooks.load = real.load;
    if (!m_hooks.play) m_hooks.play = real.play;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    // 0: loading.
    auto* loading = new QWidget;
    auto* ll = new QVBoxLayout(loading);
    auto* ring = new BusyRing(40, loading);
    ll->addStretch();
    ll->addWidget(ring, 0, Qt::AlignHCenter);
    ll->addStretch();
    // The order in which the pages are added gives the numbers showState uses.
    m_pages->addWidget(loading);

    // 1: empty.
    auto* empty = new QWidget;
    auto* el = new QVBoxLayout(empty);
    el->addStretch();
    auto* icon = new QLabel(empty);
    icon->setPixmap(AppIcons::pixmap(QStringLiteral("history"), QColor(255, 255, 255, 150), 56, devicePixelRatioF()));
    el->addWidget(icon, 0, Qt::AlignHCenter);
    auto* text = library_parts::label(emptyText(), 15, 500, QColor(255, 255, 255, 190), empty);
    text->setObjectName(QStringLiteral("foundSongsEmpty"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    el->addSpacing(12);
    el->addWidget(text);
    el->addStretch();
    m_pages->addWidget(empty);

    // 2: filter box and list.
    auto* content = new QWidget;
    auto* cl = new QVBoxLayout(content);
    // Just this page takes the insets; the loading and empty pages centre their content in the
    // full view.
    cl->setContentsMargins(m_insets.left(), m_insets.top(), m_insets.right(), m_insets.bottom());
    cl->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_filterBox = new QLineEdit(content);
    m_filterBox->setObjectName(QStringLiteral("foundSongsFilter"));
    m_filterBox->setPlaceholderText(QStringLiteral("Buscar canción o artista"));
    m_filterBox->setFont(AppFonts::font(14));
    m_filterBox->setStyleSheet(library_parts::fieldStyle());
    m_filterBox->addAction(AppIcons::icon(QStringLiteral("magnify"), QColor(255, 255, 255, 170), 18),
                           QLineEdit::LeadingPosition);
    m_clear = library_parts::iconButton(QStringLiteral("close"), QStringLiteral("Limpiar"), Qt::white, 36, content);
    m_clear->setObjectName(QStringLiteral("foundSongsClear"));
    m_clear->hide();
    auto* refresh =
        library_parts::iconButton(QStringLiteral("refresh"), QStringLiteral("Actualizar"), Qt::white, 36, content);
    refresh->setObjectName(QStringLiteral("foundSongsRefresh"));
    row->addWidget(m_filterBox, 1);
    row->addWidget(m_clear);
    row->addWidget(refresh);
    cl->addLayout(row);

    m_list = new QListView(content);
    m_list->setObjectName(QStringLiteral("foundSongsList"));
    m_model = new FoundSongsListModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new FoundSongDelegate(m_model, m_list));
    // Holds because sizeHint gives each row the same height; rows of different heights would need
    // this off.
    m_list->setUniformItemSizes(true);
    m_list->setSpacing(0);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Without tracking, moves with no button pressed would not reach the list, and the hover fill
    // could not follow the pointer.
    m_list->setMouseTracking(true);
    m_list->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    m_list->viewport()->setAutoFillBackground(false);
    // The filter belongs to the list and the list to this view, so the captured this outlives the
    // callback.
    auto* clicks = new PlayButtonClicks(m_list, m_model, [this](int position) { detach(playEntry(position)); });
    m_list->viewport()->installEventFilter(clicks);
    cl->addWidget(m_list, 1);
    m_pages->addWidget(content);

    connect(m_filterBox, &QLineEdit::textChanged, this, [this](const QString& t) {
        // matchesFilter expects the text in this form: "  Luna " becomes "luna". Blanks alone
        // count as no filter and leave the clear button hidden.
        m_filter = t.trimmed().toLower();
        m_clear->setVisible(!m_filter.isEmpty());
        refreshShown();
    });
    // Clearing the box emits textChanged, and that handler resets the filter and the rows.
    connect(m_clear, &QPushButton::clicked, this, [this] { m_filterBox->clear(); });
    connect(refresh, &QPushButton::clicked, this, [this] { detach(_load()); });

    showState();
    // Comes last because _load calls showState and refreshShown, which need the pages and the
    // model in place.
    detach(_load());
}

FoundSongsHistoryView::~FoundSongsHistoryView() = default;

// Compares without regard to case or outer blanks and keeps the order: origins " Radio " and ""
// leave the one tag "radio", which keeps an entry whose source is "RADIO".
QList<FoundSongHistoryEntry> FoundSongsHistoryView::keepOrigins(const QList<FoundSongHistoryEntry>& entries,
                                                                const std::optional<QStringList>& origins) {
    if (!origins) return entries;
    QSet<QString> wanted;
    for (const QString& o : *origins) {
        const QString tag = o.trimmed().toLower();
        if (!tag.isEmpty()) wanted.insert(tag);
    }
    if (wanted.isEmpty()) return entries;
    QList<FoundSongHistoryEntry> kept;
    for (const auto& e : entries)
        if (wanted.contains(e.source.trimmed().toLower())) kept.append(e);
    return kept;
}

bool FoundSongsHistoryView::matchesFilter(const FoundSongHistoryEntry& entry, const QString& filter) {
    if (filter.isEmpty()) return true;
    const QString title = entry.song ? entry.song->title : QString();
    const QString artist = entry.song && entry.song->artist ? *entry.song->artist : QString();
    // One string for the three fields, so a filter can run across them: title "Luna" and artist
    // "Sol" match "luna sol" but not "sol luna". An entry without a song can still match by its
    // reason.
    const QString haystack = (title + QLatin1Char(' ') + artist + QLatin1Char(' ') + entry.reason).toLower();
    return haystack.contains(filter);
}

QCoro::Task<void> FoundSongsHistoryView::_load() {
    QPointer<FoundSongsHistoryView> self(this);
    // Numbers this load, so that the latest one wins. If a refresh starts load 2 while load 1 is
    // waiting, load 1 finds 1 != 2 when it returns and leaves the entries and the loading page
    // alone.
    const int generation = ++m_loadGeneration;
    m_loading = true;
    showState();
    auto call = m_hooks.load();
    const QList<FoundSongHistoryEntry> all = co_await std::move(call);
    // The view may have been deleted during the wait, so self is tested before any member is read.
    if (!self || generation != m_loadGeneration) co_return;
    m_entries = keepOrigins(all, m_origins);
    m_loading = false;
    refreshShown();
    showState();
    // Emitted after entries, rows and page are up to date, so a listener can read them right away.
    emit loaded();
}

QList<int> FoundSongsHistoryView::shownIndexes() const {
    QList<int> out;
    for (int i = 0; i < m_entries.size(); ++i)
        if (matchesFilter(m_entries[i], m_filter)) out.append(i);
    return out;
}

// Goes through the box, so typed and set text share the textChanged handler; setting the text it
// already has changes nothing.
void FoundSongsHistoryView::setFilterText(const QString& text) { m_filterBox->setText(text); }

// Ignores the filter: the queue also holds later songs the list is hiding. With entries A, none,
// C, D, index 1 gives C, D. A negative index, such as the model's -1 for an unknown row, or one
// past the end gives an empty queue.
SongList FoundSongsHistoryView::_playableQueueFrom(int index) const {
    SongList queue;
    if (index < 0) return queue;
    for (int i = index; i < m_entries.size(); ++i)
        if (m_entries[i].song) queue.append(m_entries[i].song);
    return queue;
}

QCoro::Task<void> FoundSongsHistoryView::playEntry(int index) {
    const SongList queue = _playableQueueFrom(index);
    if (queue.isEmpty()) co_return;
    // The queue begins with the song to play, so its index there is 0 whatever the entry's
    // position was.
    auto play = m_hooks.play(queue.first(), 0, queue);
    co_await std::move(play);
}

// Has to run after each change of m_entries or m_filter. Rows and positions come from the same
// shownIndexes result, which keeps them in step.
void FoundSongsHistoryView::refreshShown() {
    QList<FoundSongHistoryEntry> shown;
    const QList<int> positions = shownIndexes();
    for (int i : positions) shown.append(m_entries[i]);
    m_model->set(std::move(shown), positions);
}

void FoundSongsHistoryView::showState() {
    // Loading goes first, even when older entries exist. The empty page depends on the loaded
    // entries, not the shown ones: a filter that matches nothing leaves the box on screen to be
    // changed.
    if (m_loading) m_pages->setCurrentIndex(0);
    else if (m_entries.isEmpty()) m_pages->setCurrentIndex(1);
    else m_pages->setCurrentIndex(2);
}
