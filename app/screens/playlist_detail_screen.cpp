/*
 * Shows one playlist as a scrolling page with a picture header, an about card, owner settings and
 * the song list, and runs the actions started from it. PlaylistPageData holds the state: taps call
 * its methods, its changed signal leads to refresh(), and refresh() copies the state back into the
 * widgets. Dialogs, sheets and the picture picker run as coroutines that check after an await
 * whether the page still exists before using it. Playback and download notifiers also feed the
 * list, to mark the playing song and repaint rows. Leaving goes through goBack(), which uses the
 * host's callback or the navigator.
 */
#include "screens/playlist_detail_screen.h"
#include "utils/checked_upload.h"
#include "widgets/wrap_row.h"

#include "core/navigator.h"
#include "platform/detach.h"
#include "presentation/playlist_page_data.h"
#include "reproductores/playback_controller.h"
#include "screens/artist_detail_screen.h"
#include "screens/playlist_collaboration_sheet.h"
#include "screens/playlist_metadata_editor.h"
#include "screens/social_profile_screen.h"
#include "services/download_service.h"
#include "services/social_sharing_service.h"
#include "servicios/vexa_services.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/app_dialog_card.h"
#include "widgets/cached_image.h"
#include "widgets/glass_backdrop.h"
#include "widgets/library_parts.h"
#include "widgets/playlist_card_grid.h"
#include "widgets/playlist_dialogs.h"
#include "widgets/playlist_song_delegate.h"
#include "widgets/row_drag_reorder.h"
#include "widgets/snack_bar_host.h"
#include "widgets/song_context_menu.h"
#include "widgets/song_list_model.h"
#include "widgets/song_menu_sheets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Both the header's fixed height and the positions worked out in layoutHeader() rest on this
// value, so they change together.
constexpr int kHeaderHeight = 280;
const QColor kGreen(0x2E, 0x9D, 0x4F);
const QColor kChipGrey(0x3A, 0x3A, 0x3A);

// Makes an icon-only button without a parent; the caller gives it one or adds it to a layout. The
// tooltip is also the accessible name and one of the texts button() matches. The radius of 20 is
// half the fixed size of 40, which makes a circle.
QPushButton* roundButton(const QString& icon, const QString& tooltip) {
    auto* b = new QPushButton;
    b->setIcon(AppIcons::icon(icon, Qt::white, 20));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(40, 40);
    b->setStyleSheet(QStringLiteral("QPushButton{background:rgba(0,0,0,150);border:2px solid transparent;border-radius:20px;}"
                                    "QPushButton:hover{background:rgba(0,0,0,210);}"
                                    "QPushButton:pressed{background:rgba(255,255,255,40);}"
                                    "QPushButton:focus{border-color:rgba(255,255,255,0.6);}"));
    return b;
}

QPushButton* actionChip(const QString& icon, const QString& label, const QColor& color = kChipGrey) {
    auto* b = new QPushButton(label);
    b->setIcon(AppIcons::icon(icon, Qt::white, 18));
    b->setIconSize(QSize(18, 18));
    b->setFont(AppFonts::font(13, 600));
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(34);
    // The transparent border reserves its two pixels from the start, so gaining focus changes a
    // colour and not the size. Hover uses the given colour made 25 percent lighter.
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:2px solid transparent;border-radius:17px;padding:0 12px;}"
                                    "QPushButton:hover{background:%2;}"
                                    "QPushButton:focus{border-color:rgba(255,255,255,0.6);}")
                         .arg(color.name(), color.lighter(125).name()));
    return b;
}

QPushButton* reactionButton() {
    auto* b = new QPushButton;
    b->setFont(AppFonts::font(13, 600));
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(18, 18));
    b->setFixedHeight(32);
    b->setStyleSheet(QStringLiteral("QPushButton{background:rgba(0,0,0,60);color:white;border:1px solid rgba(255,255,255,0.45);"
                                    "border-radius:16px;padding:0 12px;}"
                                    "QPushButton:hover{background:rgba(255,255,255,30);}"));
    return b;
}

// The gradient over the header picture.
class HeaderShade : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Darkens the picture from about 15 percent black at the top (38 of 255) to about 85 percent
    // at the bottom (217 of 255), so that the white title and chips stay readable over a bright
    // cover.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0, 0, 0, 38));
        g.setColorAt(1, QColor(0, 0, 0, 217));
        p.fillRect(rect(), g);
    }
};

// Chips that wrap onto further lines.
class ChipFlow : public QWidget {
public:
    explicit ChipFlow(const QStringList& chips, const QColor& accent) {
        for (const QString& c : chips) {
            QLabel* chip = library_parts::label(QStringLiteral("#") + c, 13, 600, Qt::white, this);
            // The alpha of 90 lets the card show through. HexArgb is needed because the plain
            // name() of a colour leaves the alpha out.
            chip->setStyleSheet(QStringLiteral("background:%1;border-radius:13px;padding:4px 12px;")
                                    .arg(QColor(accent.red(), accent.green(), accent.blue(), 90).name(QColor::HexArgb)));
            m_chips << chip;
        }
        // The height depends on the width here, so the policy and hasHeightForWidth() both say so;
        // otherwise the parent layout would keep the size hint's height after the chips wrap.
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    int place(int w, bool move) const {
        int x = 0, y = 0, lineH = 0;
        for (QLabel* c : m_chips) {
            const QSize s = c->sizeHint();
            // The test on x keeps a chip wider than the whole line at the start of its line
            // instead of leaving an empty line above it.
            if (x > 0 && x + s.width() > w) {
                x = 0;
                y += lineH + 8;
                lineH = 0;
            }
            if (move) c->setGeometry(x, y, s.width(), s.height());
            x += s.width() + 8;
            lineH = std::max(lineH, s.height());
        }
        return y + lineH;
    }
    QList<QLabel*> m_chips;
};

// Stands in for a missing playlist cover. The offline picture wins over the online one, and an
// empty list or a null first song gives an empty string.
QString firstSongPicture(const SongList& songs) {
    if (songs.isEmpty() || !songs.first()) return {};
    const Song& s = *songs.first();
    if (s.thumbOffline && !s.thumbOffline->isEmpty()) return *s.thumbOffline;
    return s.thumb.value_or(QString()).trimmed();
}
}  // namespace

// Builds the widgets first, connects the data's signals next, then calls refresh() and only then
// open(). That order matters: refresh() touches nearly all the widgets, and changes made while
// opening need their connections in place.
PlaylistDetailScreen::PlaylistDetailScreen(std::shared_ptr<Json> playlist, QString userId,
                                           std::function<void()> onChanged, bool embedded,
                                           std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), m_onChanged(std::move(onChanged)), m_embedded(embedded), m_onBack(std::move(onBack)) {
    m_data = new PlaylistPageData(std::move(playlist), std::move(userId), this);
    // The row of the song playing now stays marked while the page is open.
    if (const SongPtr current = PlaybackController::instance().currentSongNotifier.value())
        m_data->setHighlightId(current->id);
    const QColor accent = UiLook::accent(this);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 16);
    m_column->setSpacing(0);

    m_progressRow = new QWidget;
    auto* pl = new QVBoxLayout(m_progressRow);
    pl->setContentsMargins(16, 8, 16, 8);
    m_progress = new QProgressBar;
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    // A fixed scale of 1000 steps; refresh() turns the share of finished downloads into it, so the
    // range needn't follow the number of songs.
    m_progress->setRange(0, 1000);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar{background:rgba(255,255,255,30);border:none;border-radius:3px;}"
                                             "QProgressBar::chunk{background:%1;border-radius:3px;}")
                                  .arg(accent.name()));
    m_progressLabel = library_parts::label(QString(), 13, 500, QColor(0xDD, 0xDD, 0xDD));
    pl->addWidget(m_progress);
    pl->addWidget(m_progressLabel);
    m_progressRow->hide();
    m_column->addWidget(m_progressRow);

    m_header = new QWidget;
    m_header->setFixedHeight(kHeaderHeight);
    buildHeader(m_header);
    m_column->addWidget(m_header);

    m_cardHolder = new QWidget;
    new QVBoxLayout(m_cardHolder);
    m_cardHolder->layout()->setContentsMargins(16, 14, 16, 4);
    m_column->addWidget(m_cardHolder);

    m_visibilityRow = new QWidget;
    auto* vl = new QHBoxLayout(m_visibilityRow);
    vl->setContentsMargins(20, 8, 20, 4);
    auto* vtext = new QVBoxLayout;
    vtext->setSpacing(0);
    vtext->addWidget(library_parts::label(QStringLiteral("Visibilidad"), 15, 600, Qt::white));
    m_visibilitySubtitle = library_parts::label(QString(), 12, 400, QColor(0xA8, 0xA8, 0xA8));
    vtext->addWidget(m_visibilitySubtitle);
    vl->addLayout(vtext);
    vl->addStretch();
    m_visibility = new SwitchBox(QString(), accent);
    m_visibility->setAccessibleName(QStringLiteral("Visibilidad"));
    // Only a user's toggle should arrive here; refresh() blocks the switch's signals while it
    // writes the stored value.
    connect(m_visibility, &SwitchBox::toggled, this, [this](bool on) { detach(m_data->onVisibilityChanged(on)); });
    vl->addWidget(m_visibility);
    m_column->addWidget(m_visibilityRow);

    auto* collab = new QPushButton;
    collab->setCursor(Qt::PointingHandCursor);
    collab->setAccessibleName(QStringLiteral("Colaboracion"));
    // A QPushButton takes its size hint from its own text and icon, not from a layout placed
    // inside it, so the height for two lines of text has to be set by hand.
    collab->setMinimumHeight(58);
    collab->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;text-align:left;}"
                                         "QPushButton:hover{background:rgba(255,255,255,0.05);}"));
    auto* cl = new QHBoxLayout(collab);
    cl->setContentsMargins(20, 6, 20, 6);
    auto* ctext = new QVBoxLayout;
    ctext->setSpacing(0);
    QLabel* ctitle = library_parts::label(QStringLiteral("Colaboracion"), 15, 600, Qt::white);
    // Lets clicks and hovering over the label reach the button beneath; without it the text would
    // be a dead area of the tile. The other label and the icon need the same.
    ctitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    ctext->addWidget(ctitle);
    m_collabSubtitle = library_parts::label(QString(), 12, 400, QColor(0xA8, 0xA8, 0xA8));
    m_collabSubtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    ctext->addWidget(m_collabSubtitle);
    cl->addLayout(ctext);
    cl->addStretch();
    auto* chev = new QLabel;
    chev->setPixmap(AppIcons::pixmap(QStringLiteral("account-multiple-plus"), QColor(0xC0, 0xC0, 0xC0), 22, devicePixelRatioF()));
    chev->setAttribute(Qt::WA_TransparentForMouseEvents);
    cl->addWidget(chev);
    connect(collab, &QPushButton::clicked, this, [this] { detach(_configureCollaboration()); });
    m_collabTile = collab;
    m_column->addWidget(m_collabTile);

    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.12);"));
    auto* dividerBox = new QWidget;
    auto* dl = new QVBoxLayout(dividerBox);
    dl->setContentsMargins(16, 8, 16, 6);
    dl->addWidget(divider);
    m_column->addWidget(dividerBox);

    // The pages are chosen by index in refresh(), so the order in which they are added counts: 0
    // is the busy ring, 1 the list, 2 the text for an empty playlist.
    m_songsStack = new QStackedWidget;
    auto* busy = new QWidget;
    auto* bl = new QVBoxLayout(busy);
    auto* ring = new BusyRing(32);
    ring->setColor(accent);
    bl->addWidget(ring, 0, Qt::AlignCenter);
    busy->setMinimumHeight(140);
    m_songsStack->addWidget(busy);

    m_model = new SongListModel(this);
    // The data already got the playing song's id at the top of the constructor, so the mark is
    // right from the first paint.
    m_model->setCurrentSongId(m_data->highlightId());
    m_list = new QListView;
    m_list->setAccessibleName(QStringLiteral("Canciones de la playlist"));
    m_list->setModel(m_model);
    m_delegate = new PlaylistSongDelegate(m_list, accent);
    m_list->setItemDelegate(m_delegate);
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // The list never scrolls by itself: refresh() makes it as tall as its rows and m_scroll moves
    // the whole page.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    m_drag = new RowDragReorder(m_list, 8 + PlaylistSongDelegate::kHandleWidth);
    // The drag helper reports only positions. The order belongs to m_data, and refresh() hands the
    // data's list to the model when the two differ.
    connect(m_drag, &RowDragReorder::moved, this, [this](int from, int to) { detach(m_data->reorder(from, to)); });
    connect(m_delegate, &PlaylistSongDelegate::rowActivated, this, [this](const QModelIndex& index) {
        const SongList songs = m_data->songs();
        // The row comes from the model while the songs come from the data, so a row past the end
        // of the data's list is ignored. Otherwise the whole playlist becomes the queue, starting
        // at the tapped row.
        if (index.row() >= songs.size()) return;
        detach(PlaybackController::instance().playSong(songs[index.row()], index.row(), songs));
    });
    connect(m_delegate, &PlaylistSongDelegate::artistClicked, this, &PlaylistDetailScreen::openArtist);
    connect(m_delegate, &PlaylistSongDelegate::downloadClicked, this, [this](const QModelIndex& index) {
        if (const SongPtr s = m_model->songAt(index)) detach(m_data->downloadSong(s));
    });
    // The menus ask for the song through a callback, so they get what the model holds at that
    // moment and not a copy from when the page was built. The second callback guards the list with
    // a QPointer, as it may run after the list is gone.
    m_menus = new SongListMenus(
        m_list, [this](const QModelIndex& i) { return m_model->songAt(i); }, m_data->userId(),
        [list = QPointer<QListView>(m_list)] {
            if (list) list->viewport()->update();
        });
    connect(m_delegate, &PlaylistSongDelegate::menuClicked, this,
            [this](const QModelIndex& index, QPoint global) { detach(m_menus->openAt(index, global)); });
    m_songsStack->addWidget(m_list);
    QLabel* empty = library_parts::label(QStringLiteral("Esta playlist no tiene canciones."), 14, 500,
                                         QColor(0xB0, 0xB0, 0xB0));
    empty->setAlignment(Qt::AlignCenter);
    empty->setMinimumHeight(120);
    m_songsStack->addWidget(empty);
    m_column->addWidget(m_songsStack);
    m_column->addStretch();
    m_scroll->setWidget(content);

    connect(m_data, &PlaylistPageData::changed, this, &PlaylistDetailScreen::refresh);
    // The mark moves with the song that plays, not only the one playing
    // when the page opened.
    connect(&PlaybackController::instance().currentSongNotifier, &NotifierBase::changed, this, [this] {
        const SongPtr current = PlaybackController::instance().currentSongNotifier.value();
        // With nothing playing, the empty id takes the mark off. The id goes through m_data first
        // so that the data and the model agree.
        m_data->setHighlightId(current ? current->id : QString());
        m_model->setCurrentSongId(m_data->highlightId());
    });
    connect(m_data, &PlaylistPageData::playlistChanged, this, [this] {
        if (m_onChanged) m_onChanged();
    });
    connect(m_data, &PlaylistPageData::message, this, [this](const QString& text) { showSnackBar(this, text); });
    connect(m_data, &PlaylistPageData::reactionStored, this, &PlaylistDetailScreen::reacted);
    // Leaving hangs on the data's signal, not on the delete button, so the page goes only when the
    // data reports the playlist as deleted.
    connect(m_data, &PlaylistPageData::deleted, this, &PlaylistDetailScreen::goBack);
    refresh();
    m_data->open();
}

PlaylistDetailScreen::~PlaylistDetailScreen() {
    // QObject drops connections to this page too, but only in its base destructor, after this
    // class's own members are gone. Cutting them here keeps a download's progress from calling
    // into a half-destroyed page.
    for (const auto& c : m_downloadWatches) disconnect(c);
}

void PlaylistDetailScreen::setPlaylist(std::shared_ptr<Json> playlist) { m_data->setPlaylist(std::move(playlist)); }

// Creates the header's parts without placing them: the cover, shade, buttons and bottom block sit
// in no common layout, and layoutHeader() sets their geometry. Texts, icons of the reactions and
// owner-only visibility are filled in by refresh().
void PlaylistDetailScreen::buildHeader(QWidget* header) {
    m_cover = new CachedImage(header);
    m_cover->setCornerRadius(0);
    m_cover->setPlaceholderIcon(QString());
    m_shade = new HeaderShade(header);
    // The shade covers the whole picture and is only for show, so mouse events pass through it.
    m_shade->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_back = roundButton(QStringLiteral("arrow-left"), QStringLiteral("Volver"));
    m_back->setParent(header);
    connect(m_back, &QPushButton::clicked, this, &PlaylistDetailScreen::goBack);

    m_rightButtons = new QWidget(header);
    auto* rl = new QVBoxLayout(m_rightButtons);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(8);
    m_delete = roundButton(QStringLiteral("delete"), QStringLiteral("Eliminar playlist"));
    m_changeCover = roundButton(QStringLiteral("image-edit"), QStringLiteral("Cambiar portada"));
    m_share = roundButton(QStringLiteral("share-variant"), QStringLiteral("Compartir playlist"));
    for (QPushButton* b : {m_delete, m_changeCover, m_share}) rl->addWidget(b);
    connect(m_delete, &QPushButton::clicked, this, [this] { detach(_confirmDelete()); });
    connect(m_changeCover, &QPushButton::clicked, this, [this] { detach(_changePlaylistCover()); });
    connect(m_share, &QPushButton::clicked, this, &PlaylistDetailScreen::share);

    m_bottom = new QWidget(header);
    auto* bl = new QVBoxLayout(m_bottom);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(6);
    m_title = library_parts::label(QString(), 28, 800, Qt::white);
    // A label normally asks for the width of its whole text; the small minimum lets the title
    // shrink with the header, where layoutHeader() shortens it.
    m_title->setMinimumWidth(1);
    bl->addWidget(m_title);
    m_ownerLine = new QPushButton;
    QFont ownerFont = AppFonts::font(14, 500);
    ownerFont.setUnderline(true);
    m_ownerLine->setFont(ownerFont);
    m_ownerLine->setCursor(Qt::PointingHandCursor);
    m_ownerLine->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;color:#E0E0E0;text-align:left;padding:0;}"
                                              "QPushButton:hover{color:white;}"));
    connect(m_ownerLine, &QPushButton::clicked, this, [this] { detach(_showOwnerProfile()); });
    bl->addWidget(m_ownerLine, 0, Qt::AlignLeft);
    auto* reactions = new QHBoxLayout;
    reactions->setSpacing(8);
    m_up = reactionButton();
    m_down = reactionButton();
    m_up->setToolTip(QStringLiteral("Me gusta"));
    m_down->setToolTip(QStringLiteral("No me gusta"));
    // Both buttons call the same method with 1 or -1. What comes of a tap is decided in the data,
    // which answers through reactionStored and reacted().
    connect(m_up, &QPushButton::clicked, this, [this] { detach(m_data->reactToPlaylist(1)); });
    connect(m_down, &QPushButton::clicked, this, [this] { detach(m_data->reactToPlaylist(-1)); });
    reactions->addWidget(m_up);
    reactions->addWidget(m_down);
    reactions->addStretch();
    bl->addLayout(reactions);
    // Each chip keeps the width of its text; a narrow header wraps them.
    auto* chips = new WrapRow(8, 8, m_bottom);
    m_play = actionChip(QStringLiteral("play"), QStringLiteral("Reproducir"), kGreen);
    m_shuffle = actionChip(QStringLiteral("shuffle"), QStringLiteral("Aleatorio"));
    m_downloadAll = actionChip(QStringLiteral("download"), QStringLiteral("Descargar todo"));
    connect(m_play, &QPushButton::clicked, this, &PlaylistDetailScreen::play);
    connect(m_shuffle, &QPushButton::clicked, this, &PlaylistDetailScreen::shuffle);
    connect(m_downloadAll, &QPushButton::clicked, this, [this] { detach(m_data->downloadAll()); });
    chips->add(m_play);
    chips->add(m_shuffle);
    chips->add(m_downloadAll);
    bl->addWidget(chips);
}

// Places the header's parts by hand. It runs on each resize and at the end of refresh(), since
// both the width and the contents can change the height of the bottom block.
void PlaylistDetailScreen::layoutHeader() {
    const int w = m_header->width();
    m_cover->setGeometry(0, 0, w, kHeaderHeight);
    m_shade->setGeometry(0, 0, w, kHeaderHeight);
    m_back->move(14, 14);
    // refresh() hides two of the three buttons for someone who isn't the owner, so the column has
    // to shrink to what is left: 136 pixels high with three buttons (3 x 40 plus two gaps of 8),
    // 40 with one.
    m_rightButtons->adjustSize();
    m_rightButtons->move(w - 14 - m_rightButtons->width(), 14);
    const int bw = w - 40;
    // The action chips wrap on a narrow header, so the height is asked for the real width. The
    // block is then anchored to the bottom: with a height of 150 it starts at 280 - 150 - 16 = 114
    // and ends 16 above the edge.
    const int bh = m_bottom->hasHeightForWidth() ? m_bottom->heightForWidth(bw) : m_bottom->sizeHint().height();
    m_bottom->setGeometry(20, kHeaderHeight - bh - 16, bw, bh);
    // Shortened from the full name each time and not from the label's text, so letters come back
    // when the page gets wider.
    m_title->setText(QFontMetrics(m_title->font()).elidedText(m_data->displayName(), Qt::ElideRight, w - 40));
    // On a narrow header the bottom block can grow up into the corners; raising the buttons keeps
    // them visible and clickable above it.
    m_rightButtons->raise();
    m_back->raise();
}

void PlaylistDetailScreen::resizeEvent(QResizeEvent*) {
    m_scroll->setGeometry(rect());
    layoutHeader();
}

void PlaylistDetailScreen::paintEvent(QPaintEvent*) {
    // An embedded page paints no background and leaves its host's visible; otherwise the scaffold
    // colour fills it.
    if (m_embedded) return;
    QPainter p(this);
    p.fillRect(rect(), AppTheme::of(this).scaffold);
}

// Searches all nested buttons for one whose tooltip, text or accessible name matches exactly:
// "Volver" is found by tooltip, "Reproducir" by text, "Colaboracion" by accessible name. Returns
// the first match, or null.
QPushButton* PlaylistDetailScreen::button(const QString& s) const {
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->toolTip() == s || b->text() == s || b->accessibleName() == s) return b;
    return nullptr;
}

// The tags are stored without the "#"; it is put on here, as the chips do when drawn.
QStringList PlaylistDetailScreen::hashtagChips() const {
    QStringList out;
    for (const QString& c : m_chips) out << QStringLiteral("#") + c;
    return out;
}

QString PlaylistDetailScreen::collaborationTileSubtitle() const { return m_collabSubtitle->text(); }
// isHidden() looks at the row's own flag, so the answer is right even while the page itself isn't
// on screen.
QString PlaylistDetailScreen::progressText() const { return m_progressRow->isHidden() ? QString() : m_progressLabel->text(); }
// Gives the full name from the data, because the label may hold a shortened one.
QString PlaylistDetailScreen::titleText() const { return m_data->displayName(); }
QString PlaylistDetailScreen::ownerLineText() const { return m_ownerLine->text(); }
QString PlaylistDetailScreen::thumbsUpText() const { return m_up->text(); }
QString PlaylistDetailScreen::thumbsDownText() const { return m_down->text(); }

// Copies the data's present state into the widgets and may run any number of times. The costly
// parts, which are the cover, the card and the song model, are replaced only when their input
// differs.
void PlaylistDetailScreen::refresh() {
    const bool owner = m_data->isOwner();
    m_progressRow->setVisible(m_data->downloadingAll());
    const int total = m_data->downloadTotal();
    // With 3 of 8 downloads done this gives 375 of 1000. A total below 1 gives 0 and avoids
    // dividing by zero.
    m_progress->setValue(total < 1 ? 0 : int(1000.0 * m_data->downloadDone() / total));
    m_progressLabel->setText(m_data->downloadText());

    m_ownerLine->setText(m_data->ownerLine());
    m_up->setText(QString::number(m_data->thumbsUp()));
    m_down->setText(QString::number(m_data->thumbsDown()));
    // The filled thumb marks the user's own reaction, 1 for up and -1 for down; any other value
    // leaves both as outlines.
    m_up->setIcon(AppIcons::icon(m_data->ownReaction() == 1 ? QStringLiteral("thumb-up") : QStringLiteral("thumb-up-outline"),
                                 Qt::white, 18));
    m_down->setIcon(AppIcons::icon(
        m_data->ownReaction() == -1 ? QStringLiteral("thumb-down") : QStringLiteral("thumb-down-outline"), Qt::white, 18));
    // These four controls are for the owner. The song rows learn about ownership separately,
    // through the delegate and the drag helper below.
    m_delete->setVisible(owner);
    m_changeCover->setVisible(owner);
    m_visibilityRow->setVisible(owner);
    m_collabTile->setVisible(owner);
    {
        // Without the blocker, writing the stored value could come back as a toggle and start
        // onVisibilityChanged() again.
        const QSignalBlocker block(m_visibility);
        m_visibility->setChecked(m_data->isPublic());
    }
    m_visibilitySubtitle->setText(m_data->isPublic() ? QStringLiteral("Pública") : QStringLiteral("Privada"));
    m_collabSubtitle->setText(PlaylistPageData::collaborationSubtitle(m_data->collaborationMode()));

    // The playlist's own cover comes first and the first song's picture fills in. This has to be
    // worked out on each run, because songs that arrive later can supply a picture.
    QString picture = m_data->coverUrl();
    if (picture.isEmpty()) picture = firstSongPicture(m_data->songs());
    picture = playlistPictureSource(picture);
    // refresh() runs on each change of the data, so the image is set again only if the wanted
    // source differs from the last one or from what the widget holds.
    if (picture != m_coverSource || m_cover->source() != picture) {
        m_coverSource = picture;
        m_cover->setSource(picture);
    }
    rebuildCard();

    const SongList& songs = m_data->songs();
    m_delegate->setOwner(owner);
    m_delegate->setCollaborative(m_data->isCollaborative());
    m_drag->setEnabled(owner);
    // Changes such as a reaction leave the songs alone; skipping the model then also spares the
    // download connections from being rebuilt.
    if (m_model->songs() != songs) {
        m_model->setSongs(songs);
        watchDownloads();
    }
    // Full height for all the rows, as the page does the scrolling. This relies on rows of equal
    // height, which setUniformItemSizes() also promises the view.
    m_list->setFixedHeight(int(songs.size()) * PlaylistSongDelegate::kRowHeight + 2);
    // Loading comes before the emptiness test, so a playlist whose songs are still on their way
    // shows the ring and not the text for an empty one.
    m_songsStack->setCurrentIndex(m_data->loadingSongs() ? 0 : songs.isEmpty() ? 2 : 1);
    m_list->viewport()->update();
    // The owner line or the name may have changed, which can alter the bottom block's size and the
    // shortened title.
    layoutHeader();
    Q_EMIT refreshed();
}

// Replaces the about card when its contents changed. Someone who isn't the owner sees no card if
// there is neither description nor tag; the owner gets one anyway, as it holds the edit button.
void PlaylistDetailScreen::rebuildCard() {
    const QString description = m_data->description();
    const QStringList tags = m_data->hashtags();
    const bool owner = m_data->isOwner();
    // The key joins everything the card shows: for an owner with description "Rock" and tags a and
    // b it is "1", "Rock", "a" and "b" on separate lines. Anything new drawn on the card must be
    // added here, or a change to it won't show.
    const QString key = QString::number(owner) + QLatin1Char('\n') + description + QLatin1Char('\n') + tags.join('\n');
    if (m_card && m_card->property("key").toString() == key) return;
    delete m_card;
    m_card = nullptr;
    // Set before the early return, so hashtagChips() is also right when the card is hidden.
    m_chips = tags;
    if (description.isEmpty() && tags.isEmpty() && !owner) {
        m_cardHolder->hide();
        return;
    }
    m_cardHolder->show();
    const QColor accent = UiLook::accent(this);
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("playlistMetadataCard"));
    card->setProperty("key", key);
    // The selector names the object because QLabel is a QFrame too; a rule for plain QFrame would
    // paint this background behind each label in the card.
    card->setStyleSheet(QStringLiteral("QFrame#playlistMetadataCard{background:rgba(255,255,255,0.06);border-radius:16px;}"));
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(16, 12, 12, 14);
    l->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(library_parts::label(QStringLiteral("Acerca de esta playlist"), 16, 700, Qt::white));
    titleRow->addStretch();
    if (owner) {
        QPushButton* edit = library_parts::iconButton(QStringLiteral("pencil"),
                                                      QStringLiteral("Editar nombre, descripción y hashtags"),
                                                      QColor(0xE0, 0xE0, 0xE0), 20);
        connect(edit, &QPushButton::clicked, this, [this] { detach(_editPlaylistMetadata()); });
        titleRow->addWidget(edit);
    }
    l->addLayout(titleRow);
    if (!description.isEmpty()) {
        QLabel* d = library_parts::label(description, 14, 400, QColor(0xDD, 0xDD, 0xDD));
        d->setWordWrap(true);
        l->addWidget(d);
    }
    if (!tags.isEmpty()) l->addWidget(new ChipFlow(tags, accent));
    if (description.isEmpty() && tags.isEmpty()) {
        QLabel* hint = library_parts::label(QStringLiteral("Añade una descripción y etiquetas para encontrarla más rápido."),
                                            13, 400, QColor(0xA8, 0xA8, 0xA8));
        hint->setWordWrap(true);
        l->addWidget(hint);
    }
    m_card = card;
    m_cardHolder->layout()->addWidget(card);
}

// Ties the rows to the downloaders of their songs. It runs when the model gets a new list, and
// drops the old connections first so that no song is watched twice over and removed songs aren't
// watched any more.
void PlaylistDetailScreen::watchDownloads() {
    for (const auto& c : m_downloadWatches) disconnect(c);
    m_downloadWatches.clear();
    // Each row redraws on its own song's progress, not the whole page.
    for (const SongPtr& s : m_data->songs()) {
        if (!s) continue;
        const QString id = s->id;
        m_downloadWatches << connect(&DownloadService::getDownloader(id), &NotifierBase::changed, this, [this, id] {
            const SongList& songs = m_model->songs();
            // The rows are searched when the signal comes, not remembered from before, and the
            // loop doesn't stop at the first hit, so a song listed twice is repainted in both
            // places.
            for (int row = 0; row < songs.size(); ++row)
                if (songs[row] && songs[row]->id == id) m_list->update(m_model->index(row));
        });
    }
}

// `tapped` is the thumb that was pressed and `sent` the value stored. Tapping up with 0 sent says
// the rating was withdrawn, still with the up thumb and its green.
void PlaylistDetailScreen::reacted(int tapped, int sent) {
    const QString text = sent != 0 ? QStringLiteral("¡Valoración guardada!") : QStringLiteral("Valoración retirada");
    showSnackBar(this, (tapped == 1 ? QStringLiteral("👍 ") : QStringLiteral("👎 ")) + text, 1200,
                 tapped == 1 ? QColor(0x2E, 0x7D, 0x32) : QColor(0xC6, 0x28, 0x28));
}

// Starts at the first song with the whole list as the queue; an empty playlist does nothing, since
// first() needs an element.
void PlaylistDetailScreen::play() {
    const SongList songs = m_data->songs();
    if (songs.isEmpty()) return;
    detach(PlaybackController::instance().playSong(songs.first(), 0, songs));
}

void PlaylistDetailScreen::shuffle() {
    const SongList songs = m_data->songs();
    if (songs.isEmpty()) return;
    // The shuffled list is a separate queue, so the playlist's own order stays as it is. It is
    // checked for emptiness again before first() is used on it.
    const SongList shuffled = VexaService::shuffleQueue(songs);
    if (shuffled.isEmpty()) return;
    detach(PlaybackController::instance().playSong(shuffled.first(), 0, shuffled));
}

void PlaylistDetailScreen::share() {
    const Json* id = json::present(*m_data->playlist(), "id");
    const QString idText = id ? json::text(*id) : QString();
    // `share` is tested like a pointer or a std::function before it is called, so with nothing
    // assigned to it the button does nothing.
    if (SongMenuSheets::share)
        detach(SongMenuSheets::share(this, idText, m_data->displayName(), QStringLiteral("playlist"), m_data->userId(),
                                     std::nullopt));
}

QCoro::Task<void> PlaylistDetailScreen::_changePlaylistCover() {
    QPointer<PlaylistDetailScreen> self(this);
    // A playlist without a whole-number id ends here, before the picker opens.
    if (!PlaylistPageData::integerId(*m_data->playlist())) co_return;
    auto picker = imageFilePickerFor(this);
    const QString path = co_await picker->pickImage(this);
    // The page can be closed while the picker is open, so `self` is tested before anything else.
    // An empty path means there is no picture to use and ends quietly.
    if (!self || path.isEmpty()) co_return;
    // Checked once, here; its bytes, without the file's metadata, go up.
    const Result<checked_upload::Picture> picture = checked_upload::fromFile(path);
    if (!picture) {
        showSnackBar(this, QStringLiteral("No se pudo actualizar la portada"));
        co_return;
    }
    // `picture` is a local in the coroutine's frame, so the bytes stay valid until the upload has
    // finished.
    co_await m_data->changeCover(picture->bytes, picture->fileName);
}

// Asks first and deletes only after a clear yes. On success the data's deleted signal closes the
// page through goBack(), so nothing needs closing here.
QCoro::Task<void> PlaylistDetailScreen::_confirmDelete() {
    QPointer<PlaylistDetailScreen> self(this);
    AppNavigator* nav = AppNavigator::of(this);
    // Checked before the card is created, because without a navigator nobody would take the card
    // over.
    if (!nav) co_return;
    auto* card = new AppDialogCard(QStringLiteral("Eliminar playlist"), QStringLiteral("delete"));
    card->addText(QStringLiteral("¿Eliminar \"%1\"?").arg(m_data->displayName()));
    card->addAction(QStringLiteral("Cancelar"), QVariant(false));
    card->addAction(QStringLiteral("Eliminar"), QVariant(true), true);
    RouteOptions options;
    options.name = QStringLiteral("delete_playlist");
    const QVariant answer = co_await nav->pushForResult(card, RouteKind::Dialog, options);
    // An invalid answer, one that carries no value, counts as a no, just like "Cancelar".
    if (!self || !(answer.isValid() && answer.toBool())) co_return;
    // A refused deletion keeps the page; the data says so and stays.
    co_await m_data->deletePlaylist();
}

QCoro::Task<void> PlaylistDetailScreen::_editPlaylistMetadata() {
    QPointer<PlaylistDetailScreen> self(this);
    // This reference points into the data's own map, so it is read only before the first co_await;
    // the map may have changed by the time the editor closes.
    const Json& map = *m_data->playlist();
    const Json* idValue = json::present(map, "id");
    bool ok = false;
    (idValue ? json::text(*idValue) : QString()).trimmed().toLongLong(&ok);
    // The id may be stored as text or as a number, so it is turned to text and parsed; a missing
    // or non-numeric one opens no editor.
    if (!ok) co_return;
    PlaylistMetadataTexts texts;
    // `titulo` wins over `nombre` when both are present, and the loop stops at the first one
    // found.
    for (const char* k : {"titulo", "nombre"})
        if (const Json* v = json::present(map, k)) {
            texts.name = json::text(*v);
            break;
        }
    if (const Json* v = json::present(map, "descripcion")) texts.description = json::text(*v);
    // The tags go into the editor as one line, so "rock" and "jazz" become "#rock #jazz";
    // tidyHashtags() turns the edited line back before it is saved.
    QStringList tags;
    for (const QString& t : m_data->hashtags()) tags << QStringLiteral("#") + t;
    texts.hashtags = tags.join(QLatin1Char(' '));
    // The editor gets a pointer to `texts`, which stays valid because the local lives in the
    // coroutine's frame until the editor has closed.
    const std::optional<bool> saved = co_await showPlaylistMetadataEditor(this, &texts);
    // Nothing is saved unless the editor answered with true; no answer at all counts the same as
    // false.
    if (!self || !saved || !*saved) co_return;
    co_await m_data->saveMetadata(texts.name.trimmed(), texts.description.trimmed(),
                                  playlist_metadata::tidyHashtags(texts.hashtags));
}

// Loads the current collaboration settings, opens the sheet with them and takes the chosen mode
// into the page's data once the sheet reports success. The sheet does the saving itself; this
// method only follows up on it.
QCoro::Task<void> PlaylistDetailScreen::_configureCollaboration() {
    QPointer<PlaylistDetailScreen> self(this);
    const auto id = PlaylistPageData::integerId(*m_data->playlist());
    if (!id) co_return;
    const QString idText = QString::number(*id);
    // Id and user are copied before the first await, so the values used afterwards don't depend on
    // the data staying the same.
    const QString userId = m_data->userId();
    QString mode = m_data->collaborationMode();
    QStringList users;
    {
        SocialSharingService social;
        const Result<Json> loaded = co_await social.playlistCollaboration(userId, idText);
        // A failed load opens the sheet with the page's mode and no users.
        if (loaded && loaded->is_object()) {
            if (const Json* m = json::present(*loaded, "modo")) mode = json::text(*m);
            users = PlaylistCollaborationSheet::usersFromAnswer(*loaded);
        }
    }
    // The page may have gone while the settings loaded, and the navigator lookup below uses
    // `this`.
    if (!self) co_return;
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) co_return;
    auto* sheet = new PlaylistCollaborationSheet(mode, users, idText, userId);
    // The route's result says only yes or no, so the mode travels through the saved signal into
    // this string. It is shared because the connection's lambda holds it as well as this
    // coroutine.
    auto chosen = std::make_shared<QString>();
    connect(sheet, &PlaylistCollaborationSheet::saved, this, [chosen](const QString& m) { *chosen = m; });
    RouteOptions options;
    options.name = QStringLiteral("playlist_collaboration");
    // Centres the sheet at the bottom, at most 720 wide and 640 high, with at least 24 pixels free
    // above. An area of 1000 by 800 gives x 140, y 160 and a size of 720 by 640; one of 400 by 600
    // gives y 24 and 400 by 576.
    options.placement = [](const QSize& area) {
        const int w = std::min(area.width(), 720);
        const int h = std::min(area.height() - 24, 640);
        return QRect((area.width() - w) / 2, area.height() - h, w, h);
    };
    const QVariant answer = co_await nav->pushForResult(sheet, RouteKind::BottomSheet, options);
    if (!self || !(answer.isValid() && answer.toBool()) || chosen->isEmpty()) co_return;
    // The server has accepted the mode by now, so the page only brings its own copy into line and
    // doesn't need to load again.
    m_data->applyCollaboration(*chosen);
}

QCoro::Task<void> PlaylistDetailScreen::_showOwnerProfile() {
    const QString key = m_data->ownerKey().trimmed();
    // Without an owner key there is no profile to open, so a tap on the owner line does nothing.
    if (key.isEmpty()) co_return;
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) co_return;
    co_await nav->pushForResult(new SocialProfileScreen(m_data->userId(), key), RouteKind::Page);
}

void PlaylistDetailScreen::openArtist(const QString& name) {
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav || name.trimmed().isEmpty()) return;
    // The page needs its callback when it is built, but its route exists only after push()
    // returns. The shared pointer bridges that: the callback holds it now and the route is filled
    // in afterwards.
    auto route = std::make_shared<QPointer<Route>>();
    // The callback can run much later, so it holds the navigator and the route through QPointers
    // and does nothing if either is gone.
    QPointer<AppNavigator> guard(nav);
    auto* page = new ArtistDetailScreen(name, [route, guard] {
        if (guard && *route) guard->removeRoute(*route);
    }, 0);
    *route = nav->push(page, RouteKind::Page, RouteOptions{QStringLiteral("/artist")});
}

void PlaylistDetailScreen::keyPressEvent(QKeyEvent* event) {
    // Shown inside a section (the desktop's playlists), Escape leaves the
    // page as its back button does; pushed on a navigator, the navigator
    // takes Escape itself.
    if (event->key() == Qt::Key_Escape && m_onBack) {
        event->accept();
        goBack();
        return;
    }
    // Other keys, and Escape without m_onBack, go to QWidget, which ignores them so that they
    // travel on to the parent.
    QWidget::keyPressEvent(event);
}

// Emits left() first, while the page is still in place. A host's callback then takes over alone;
// without one, the page's own route is removed, and if there is no navigator or route nothing more
// happens.
void PlaylistDetailScreen::goBack() {
    Q_EMIT left();
    if (m_onBack) {
        m_onBack();
        return;
    }
    if (AppNavigator* nav = AppNavigator::of(this))
        if (Route* r = nav->routeOf(this)) nav->removeRoute(r);
}
