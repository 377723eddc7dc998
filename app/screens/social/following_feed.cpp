/*
 * Shows what followed people have shared as a row of cards turned sideways a page at a time, with
 * likes, profile links and a comments sheet. A reload fetches the posts, builds one card for each
 * and then picks which of four stacked views is on top. Posts and cards are parallel lists reached
 * by the same index, so both are replaced in one go with no wait between. The page position lives
 * in the pager's hidden horizontal scroll bar, which wheel, drag and arrow keys move. Requests run
 * as detached coroutines that check after each wait whether their widget still exists.
 */
#include "screens/social/following_feed.h"
#include "core/navigator.h"
#include "platform/detach.h"
#include "screens/social/profile_image.h"
#include "screens/social_profile_screen.h"
#include "services/social_sharing_service.h"
#include "theme/app_colors.h"
#include "screens/social/social_ui.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/cached_image.h"
#include "widgets/plain_text.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/shared_content_dialog.h"
#include "widgets/song_preview_card.h"

#include <QAbstractItemDelegate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

// Tries "nombre" first, then "username", and skips a value whose text is empty, so {"nombre": "",
// "username": "ana"} gives "ana". The fixed fallback means callers always get something to show,
// even for an empty object.
QString social_people::displayName(const Json& person) {
    for (const char* key : {"nombre", "username"})
        if (const Json* v = json::present(person, key)) {
            const QString t = json::text(*v);
            if (!t.isEmpty()) return t;
        }
    return QStringLiteral("Usuario");
}

QString social_people::personId(const Json& person) {
    for (const char* key : {"userId", "username"})
        if (const Json* v = json::present(person, key)) {
            const QString t = json::text(*v);
            if (!t.isEmpty()) return t;
        }
    return QString();
}

namespace {
using namespace social_ui;

// The radius of 20 is half the fixed size of 40, which makes the button a circle; change both
// together. As it shows just an icon, the name serves as tooltip and as the text for screen
// readers.
QToolButton* tonal(const QString& icon, const QString& name, QWidget* parent, const QColor& color = Qt::white) {
    auto* b = new QToolButton(parent);
    b->setIcon(AppIcons::icon(icon, color, 20));
    b->setIconSize(QSize(20, 20));
    b->setFixedSize(40, 40);
    b->setToolTip(name);
    b->setAccessibleName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton{background:rgba(255,255,255,0.10);border:none;border-radius:20px;}"
                                    "QToolButton:hover,QToolButton:focus{background:rgba(255,255,255,0.22);}"));
    return b;
}

// A missing key and a value that does not convert to a number both count as 0, so the counters can
// be drawn and adjusted without further checks.
qint64 countOf(const Json& map, const char* key) {
    const Json* v = json::present(map, key);
    return v ? json::toInt(*v).value_or(0) : 0;
}



// Comment rows: the commenter's name in bold over the comment.
class CommentDelegate : public QAbstractItemDelegate {
public:
    using QAbstractItemDelegate::QAbstractItemDelegate;
    // Expects the name under Qt::UserRole and the comment under Qt::UserRole + 1, as
    // FeedCommentsSheet::fill stores them. The row is inset by 8 and 6 pixels, the name takes 20,
    // and the comment starts 22 below the inset top. sizeHint depends on these figures.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        if (option.state & QStyle::State_HasFocus) p->fillRect(option.rect, QColor(255, 255, 255, 20));
        const QRect r = option.rect.adjusted(8, 6, -8, -6);
        p->setPen(Qt::white);
        p->setFont(AppFonts::font(14, 700));
        const QString name = index.data(Qt::UserRole).toString();
        p->drawText(QRect(r.left(), r.top(), r.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(p->font()).elidedText(name, Qt::ElideRight, r.width()));
        p->setPen(QColor(255, 255, 255, 200));
        p->setFont(AppFonts::font(14));
        p->drawText(QRect(r.left(), r.top() + 22, r.width(), r.height() - 22), Qt::TextWordWrap,
                    index.data(Qt::UserRole + 1).toString());
        p->restore();
    }
    // The 34 is paint's fixed part: 6 above, 22 for the name and its gap, 6 below. A comment
    // measuring 40 pixels gives a row of 74; paint insets that to 62, takes off 22 and has exactly
    // 40 left for the text.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The 16 is the left and right inset used by paint, so the text wraps here at the width it
        // is drawn with. The floor of 120 covers an option whose rectangle has little or no width.
        const int w = std::max(120, option.rect.width() - 16);
        const QFontMetrics fm(AppFonts::font(14));
        const QRect b = fm.boundingRect(QRect(0, 0, w, 10000), Qt::TextWordWrap, index.data(Qt::UserRole + 1).toString());
        return QSize(w, 34 + b.height());
    }
};
}  // namespace

// ---------------------------------------------------------------- the feed

FollowingMusicFeed::FollowingMusicFeed(QString userId, QWidget* parent) : QWidget(parent), m_userId(std::move(userId)) {
    setObjectName(QStringLiteral("followingFeed"));
    setAccessibleName(QStringLiteral("Seguidos"));
    setFocusPolicy(Qt::StrongFocus);
    m_stack = new QStackedLayout(this);

    m_loading = text(QStringLiteral("Cargando publicaciones…"), 14, 500, 160, this);
    static_cast<QLabel*>(m_loading)->setAlignment(Qt::AlignCenter);
    m_loading->setObjectName(QStringLiteral("feedLoading"));
    m_stack->addWidget(m_loading);

    m_error = new QWidget(this);
    m_error->setObjectName(QStringLiteral("feedError"));
    {
        auto* col = new QVBoxLayout(m_error);
        col->addStretch(1);
        auto* icon = new QLabel(m_error);
        icon->setPixmap(AppIcons::pixmap(QStringLiteral("cloud-off-outline"), QColor(255, 255, 255, 170), 40));
        icon->setAlignment(Qt::AlignCenter);
        col->addWidget(icon);
        auto* msg = text(QStringLiteral("No pudimos cargar las publicaciones de quienes sigues."), 14, 500, 200, m_error);
        msg->setAlignment(Qt::AlignCenter);
        msg->setWordWrap(true);
        col->addWidget(msg);
        auto* retry = new QPushButton(AppIcons::icon(QStringLiteral("refresh"), Qt::white, 18), QStringLiteral("Reintentar"), m_error);
        retry->setObjectName(QStringLiteral("feedRetry"));
        retry->setAccessibleName(QStringLiteral("Reintentar"));
        retry->setCursor(Qt::PointingHandCursor);
        connect(retry, &QPushButton::clicked, this, &FollowingMusicFeed::reload);
        col->addWidget(retry, 0, Qt::AlignHCenter);
        col->addStretch(1);
    }
    m_stack->addWidget(m_error);

    m_empty = new QScrollArea(this);
    m_empty->setObjectName(QStringLiteral("feedEmpty"));
    m_empty->setFrameShape(QFrame::NoFrame);
    m_empty->setWidgetResizable(true);
    m_empty->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    {
        auto* body = new QWidget(m_empty);
        auto* col = new QVBoxLayout(body);
        col->addStretch(1);
        auto* icon = new QLabel(body);
        icon->setPixmap(AppIcons::pixmap(QStringLiteral("account-group"), QColor(255, 255, 255, 170), 44));
        icon->setAlignment(Qt::AlignCenter);
        col->addWidget(icon);
        auto* msg = text(QStringLiteral("Sigue perfiles para descubrir lo que comparten."), 15, 600, 210, body);
        msg->setAlignment(Qt::AlignCenter);
        msg->setWordWrap(true);
        col->addWidget(msg);
        col->addStretch(1);
        m_empty->setWidget(body);
    }
    new PullToRefresh(m_empty, [this] { reload(); });
    m_stack->addWidget(m_empty);

    m_pager = new QScrollArea(this);
    m_pager->setObjectName(QStringLiteral("feedPager"));
    m_pager->setAccessibleName(QStringLiteral("Publicaciones de quienes sigues"));
    m_pager->setFrameShape(QFrame::NoFrame);
    // The row keeps the size layoutPages gives it. With a resizable widget the scroll area would
    // set the row's size itself and the page arithmetic would no longer match.
    m_pager->setWidgetResizable(false);
    // The bars are hidden, yet the horizontal one still holds the scroll position that currentPage
    // reads and showPage writes.
    m_pager->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pager->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pager->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_stack->addWidget(m_pager);
    // Pages follow the pager's own size: the stack sizes a page only when it
    // shows, after the feed's resize.
    m_pagerViewport = m_pager->viewport();
    m_pagerViewport->installEventFilter(this);

    // The first spinner has to be set here, since reload switches to the loading view just when
    // the error view is showing.
    showView(View::Loading);
    reload();
}

// Keeps m_view in step with the stack. reload and keyPressEvent decide by m_view, so switch views
// through this method and not on the stack directly.
void FollowingMusicFeed::showView(View view) {
    m_view = view;
    switch (view) {
    case View::Loading: m_stack->setCurrentWidget(m_loading); break;
    case View::Error: m_stack->setCurrentWidget(m_error); break;
    case View::Empty: m_stack->setCurrentWidget(m_empty); break;
    case View::Pager: m_stack->setCurrentWidget(m_pager); break;
    }
}

void FollowingMusicFeed::reload() {
    // Each call takes a new number and its answer counts only while that number is still the
    // latest. If a second reload starts before the first has answered, the first returns without
    // touching the cards or emitting loadFinished, whatever order the answers come in.
    const int generation = ++m_loadGeneration;
    // A retry after a failed first load shows the spinner again; a pull on
    // the empty view keeps the view as it is until the answer.
    if (m_view == View::Error) showView(View::Loading);
    QPointer<FollowingMusicFeed> self(this);
    // The values go in as parameters and not as captures: a coroutine copies its parameters into
    // its own frame, while captures live in the lambda object, which is gone once this statement
    // ends and before the answer arrives.
    detach([](QPointer<FollowingMusicFeed> self, QString userId, int generation) -> QCoro::Task<void> {
        SocialSharingService service;
        const Result<Json> answer = co_await service.socialFeed(userId);
        // The pointer is tested first because the feed may have been destroyed during the wait,
        // and the generation can be read only from a living object.
        if (!self || generation != self->m_loadGeneration) co_return;
        if (answer) {
            self->m_publications = answer.value();
            self->m_loadedOnce = true;
            // Runs for an empty answer too, which clears out the cards of an earlier load before
            // the empty view comes up.
            self->buildCards();
            self->showView(self->m_publications.empty() ? View::Empty : View::Pager);
        } else if (!self->m_loadedOnce) {
            // Nothing was ever shown: say so, with a way to try again,
            // rather than suggesting to follow people.
            self->showView(View::Error);
        }
        // Emitted after a failure as well as a success. When a later reload fails after one has
        // worked, the posts, cards and view stay as they were.
        Q_EMIT self->loadFinished();
    }(self, m_userId, generation));
}

// Builds the whole row anew from m_publications. The buttons capture the position i, so a card's
// place in m_cards must stay equal to its post's place in m_publications; inserting or removing a
// post without a rebuild would send likes and comments to the wrong one.
void FollowingMusicFeed::buildCards() {
    // The old row goes after the current event (setWidget would delete it at once).
    if (m_row) m_pager->takeWidget()->deleteLater();
    m_cards.clear();
    m_row = new QWidget;
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(8, 8, 8, 8);
    // This gap of 12 is also written into currentPage, showPage, layoutPages and the drag handling
    // as part of the page step. Changing it here alone would leave pages off centre.
    row->setSpacing(12);
    for (int i = 0; i < int(m_publications.size()); ++i) {
        const Json& pub = m_publications[size_t(i)];
        auto* card = new QWidget(m_row);
        card->setObjectName(QStringLiteral("feedCard"));
        card->setAttribute(Qt::WA_StyledBackground);
        card->setStyleSheet(QStringLiteral("#feedCard{background:rgba(18,20,32,0.92);border-radius:22px;}"));
        auto* col = new QVBoxLayout(card);
        col->setContentsMargins(16, 14, 16, 12);
        col->setSpacing(10);

        // A missing or malformed author becomes an empty object, so the lookups below need no
        // checks: the name falls back to "Usuario" and the picture address to an empty string.
        const Json author = pub.contains("usuario") && pub["usuario"].is_object() ? pub["usuario"] : Json::object();
        auto* authorRow = new QPushButton(card);
        authorRow->setObjectName(QStringLiteral("feedAuthor"));
        authorRow->setAccessibleName(QStringLiteral("Abrir perfil de ") + social_people::displayName(author));
        authorRow->setCursor(Qt::PointingHandCursor);
        authorRow->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;text-align:left;}"
                                                "QPushButton:focus{background:rgba(255,255,255,0.08);border-radius:10px;}"));
        // A push button works out its size from its own text and icon, not from a layout placed
        // inside it. Without this minimum the row could be too low for the 40 pixel avatar and its
        // margins of 2 above and below.
        authorRow->setMinimumHeight(48);
        {
            auto* h = new QHBoxLayout(authorRow);
            h->setContentsMargins(4, 2, 4, 2);
            auto* avatar = new ProfileImageView(true, authorRow);
            avatar->setFixedSize(40, 40);
            avatar->setAddress(json::textOf(author, "avatarUrl").value_or(QString()));
            h->addWidget(avatar);
            auto* name = text(social_people::displayName(author), 15, 700, 255, authorRow);
            // Lets clicks on the name go through to the button underneath.
            name->setAttribute(Qt::WA_TransparentForMouseEvents);
            h->addWidget(name, 1);
            auto* chevron = new QLabel(authorRow);
            chevron->setPixmap(AppIcons::pixmap(QStringLiteral("chevron-right"), QColor(255, 255, 255, 160), 20));
            h->addWidget(chevron);
        }
        const QString target = social_people::personId(author);
        connect(authorRow, &QPushButton::clicked, this, [this, target] {
            if (AppNavigator* nav = navigatorFor(this)) nav->push(new SocialProfileScreen(m_userId, target));
        });
        col->addWidget(authorRow);

        const QString said = json::textOf(pub, "texto").value_or(QString());
        if (!said.isEmpty()) {
            auto* t = text(said, 14, 400, 230, card);
            t->setObjectName(QStringLiteral("feedText"));
            t->setWordWrap(true);
            // Caps the text at four lines and 2 spare pixels, so a long post cannot push the
            // shared content and buttons out of the fixed-height card. With a line spacing of 17
            // the limit is 70 pixels.
            t->setMaximumHeight(QFontMetrics(t->font()).lineSpacing() * 4 + 2);
            col->addWidget(t);
        }
        const Json content = pub.contains("contenido") && pub["contenido"].is_object() ? pub["contenido"] : Json::object();
        // A post without a "tipo" is treated as a song; a kind other than "cancion" takes the
        // playlist branch below.
        const QString kind = json::textOf(pub, "tipo").value_or(QStringLiteral("cancion"));
        auto* tile = new QWidget(card);
        tile->setAttribute(Qt::WA_StyledBackground);
        tile->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.06);border-radius:16px;"));
        auto* th = new QHBoxLayout(tile);
        th->setContentsMargins(10, 10, 10, 10);
        if (kind == QLatin1String("cancion")) {
            // The shared song is heard where it shows: the song card with
            // the one preview player, its seek bar, "Siguiente" and "Cola".
            tile->setObjectName(QStringLiteral("feedSong"));
            tile->setStyleSheet(QString());
            th->setContentsMargins(0, 0, 0, 0);
            th->addWidget(new SongPreviewCard(m_userId, content, std::nullopt, true, tile), 1);
        } else {
            tile->setObjectName(QStringLiteral("feedPlaylist"));
            auto* icon = new QLabel(tile);
            icon->setPixmap(AppIcons::pixmap(QStringLiteral("playlist-music"), Qt::white, 32));
            th->addWidget(icon);
            auto* tc = new QVBoxLayout;
            QString title = json::textOf(content, "titulo").value_or(QString());
            if (title.isEmpty()) title = QStringLiteral("Playlist compartida");
            auto* tl = text(title, 15, 700, 255, tile);
            tl->setObjectName(QStringLiteral("feedPlaylistTitle"));
            tl->setWordWrap(true);
            tc->addWidget(tl);
            auto* sub = text(json::textOf(content, "descripcion").value_or(QString()), 13, 400, 170, tile);
            sub->setWordWrap(true);
            tc->addWidget(sub);
            th->addLayout(tc, 1);
            auto* open = tonal(QStringLiteral("arrow-right"), QStringLiteral("Abrir playlist"), tile);
            // Repacks the post under the keys handed to the shared content dialog: the author as
            // "remitente", the post's text as "mensaje". "tipo" is copied only if the post has it.
            // The click handler keeps its own copy, so it does not depend on m_publications
            // staying unchanged.
            Json link = Json::object();
            if (pub.contains("tipo")) link["tipo"] = pub["tipo"];
            link["remitente"] = author;
            link["contenido"] = content;
            link["mensaje"] = said.toStdString();
            connect(open, &QToolButton::clicked, this, [this, link] {
                if (AppNavigator* nav = navigatorFor(this)) detach(showSharedContentDialog(nav, link));
            });
            th->addWidget(open);
        }
        col->addWidget(tile);
        // Takes up the spare height, which keeps the buttons at the bottom of the card however
        // short the post is.
        col->addStretch(1);

        auto* actions = new QHBoxLayout;
        auto* likeButton = tonal(QStringLiteral("heart-outline"), QStringLiteral("Me gusta"), card);
        likeButton->setObjectName(QStringLiteral("feedLike"));
        connect(likeButton, &QToolButton::clicked, this, [this, i] { like(i); });
        actions->addWidget(likeButton);
        // Starts out empty; refreshLikes finds this label and the heart button by their object
        // names and fills them in, so the names must match the ones it searches for.
        auto* likes = text(QString(), 14, 600, 230, card);
        likes->setObjectName(QStringLiteral("feedLikes"));
        actions->addWidget(likes);
        actions->addSpacing(8);
        auto* commentButton = tonal(QStringLiteral("chat"), QStringLiteral("Comentarios"), card);
        commentButton->setObjectName(QStringLiteral("feedComment"));
        connect(commentButton, &QToolButton::clicked, this, [this, i] { openComments(i); });
        actions->addWidget(commentButton);
        actions->addWidget(text(QString::number(countOf(pub, "comentarios")), 14, 600, 230, card));
        actions->addStretch(1);
        auto* star = new QLabel(card);
        star->setPixmap(AppIcons::pixmap(QStringLiteral("star"), QColor::fromRgba(0xFFFFD166), 18));
        actions->addWidget(star);
        actions->addWidget(
            text(QString::number(countOf(pub, "agregadosFavoritos")) + QStringLiteral(" en favoritos"), 13, 500, 210, card));
        col->addLayout(actions);
        auto* hint = text(QStringLiteral("Desliza a los lados para seguir descubriendo"), 11, 400, 120, card);
        hint->setAlignment(Qt::AlignCenter);
        col->addWidget(hint);
        row->addWidget(card);
        // Must come before refreshLikes, which ignores an index that is not yet in m_cards and
        // would leave the count blank.
        m_cards << card;
        refreshLikes(i);
    }
    // The scroll area owns the row from here on. It does not resize the row, so layoutPages has to
    // follow to give row and cards their sizes.
    m_pager->setWidget(m_row);
    layoutPages();
}

// Brings the heart, its accessible name and the count into line with the post's data. It changes
// no data itself, so both like and its undo edit the post first and then call this.
void FollowingMusicFeed::refreshLikes(int index) {
    if (index < 0 || index >= m_cards.size()) return;
    const Json& pub = m_publications[size_t(index)];
    const bool mine = isTrue(pub, "meGustaMio");
    if (auto* b = m_cards[index]->findChild<QToolButton*>(QStringLiteral("feedLike"))) {
        b->setIcon(mine ? AppIcons::icon(QStringLiteral("heart"), QColor(0xFF, 0x4F, 0x8B), 20)
                        : AppIcons::icon(QStringLiteral("heart-outline"), Qt::white, 20));
        b->setProperty("liked", mine);
        b->setAccessibleName(mine ? QStringLiteral("Quitar me gusta") : QStringLiteral("Me gusta"));
    }
    if (auto* l = m_cards[index]->findChild<QLabel*>(QStringLiteral("feedLikes")))
        l->setText(QString::number(countOf(pub, "meGusta")));
}

// Shows the tap at once and sends the request afterwards. A post with 7 likes and none from the
// user goes to 8 with a filled heart; if the service refuses, it returns to 7 with the outline.
void FollowingMusicFeed::like(int index) {
    if (index < 0 || index >= int(m_publications.size())) return;
    Json& pub = m_publications[size_t(index)];
    // Taken before the flip because the count's direction and the state sent to the service both
    // follow from the old value.
    const bool mine = isTrue(pub, "meGustaMio");
    pub["meGustaMio"] = !mine;
    pub["meGusta"] = countOf(pub, "meGusta") + (mine ? -1 : 1);
    refreshLikes(index);
    const qint64 id = json::toInt(pub.value("id", Json())).value_or(0);
    const int generation = m_loadGeneration;
    QPointer<FollowingMusicFeed> self(this);
    detach([](QPointer<FollowingMusicFeed> self, QString userId, qint64 id, bool like, int index,
              int generation) -> QCoro::Task<void> {
        SocialSharingService service;
        const Result<bool> answer = co_await service.likePublication(userId, id, like);
        if (!self) co_return;
        // Refused: undo this tap from whatever the card shows now.
        if (!answer && generation == self->m_loadGeneration && index < int(self->m_publications.size())) {
            // Reached only if no reload has begun since the tap, as afterwards the same index
            // could belong to a different post. The reference is fetched afresh, not kept across
            // the wait.
            Json& pub = self->m_publications[size_t(index)];
            pub["meGustaMio"] = !like;
            pub["meGusta"] = countOf(pub, "meGusta") + (like ? -1 : 1);
            self->refreshLikes(index);
        }
        // Emitted for accepted, refused and outdated answers alike, as long as the feed still
        // exists.
        Q_EMIT self->likeFinished(index);
    }(self, m_userId, id, !mine, index, generation));
}

// Fetches the comments first and opens the sheet only once they are there. On a failed request, or
// with no navigator to push on, no sheet is made and commentsOpened carries a null pointer.
void FollowingMusicFeed::openComments(int index) {
    if (index < 0 || index >= int(m_publications.size())) return;
    const qint64 id = json::toInt(m_publications[size_t(index)].value("id", Json())).value_or(0);
    QPointer<FollowingMusicFeed> self(this);
    detach([](QPointer<FollowingMusicFeed> self, QString userId, qint64 id) -> QCoro::Task<void> {
        SocialSharingService service;
        const Result<Json> comments = co_await service.publicationComments(userId, QString::number(id));
        if (!self) co_return;
        AppNavigator* nav = navigatorFor(self);
        if (!comments || !nav) {
            Q_EMIT self->commentsOpened(nullptr);
            co_return;
        }
        auto* sheet = new FeedCommentsSheet(userId, id, comments.value());
        RouteOptions options;
        options.name = QStringLiteral("feed-comments");
        options.placement = [](const QSize& area) {
            // The sheet takes 62 percent of the height, rests on the bottom edge and leaves 16
            // pixels on either side. An area of 400 by 800 gives a height of 496, a top at 304 and
            // a width of 368.
            const int h = int(std::round(area.height() * 0.62));
            return QRect(16, area.height() - h, std::max(200, area.width() - 32), h);
        };
        nav->push(sheet, RouteKind::BottomSheet, options);
        sheet->field()->setFocus();
        Q_EMIT self->commentsOpened(sheet);
    }(self, m_userId, id));
}

// Rounds the scroll position to the nearest page by adding half a step before dividing. With pages
// 300 wide the step is 312: position 150 gives 306 / 312 = 0, position 160 gives 316 / 312 = 1.
// layoutPages keeps the page width at 200 or more, so the step is not zero once cards are laid
// out.
int FollowingMusicFeed::currentPage() const {
    if (m_cards.isEmpty()) return 0;
    const int step = m_pageWidth + 12;
    return std::clamp((m_pager->horizontalScrollBar()->value() + step / 2) / step, 0, int(m_cards.size()) - 1);
}

// Clamps the index, so callers may ask for one page before the first or after the last and simply
// stay at the end they are on.
void FollowingMusicFeed::showPage(int index) {
    if (m_cards.isEmpty()) return;
    index = std::clamp(index, 0, int(m_cards.size()) - 1);
    m_shownPage = index;
    // Computed from the page sizes: the row's layout may not have run yet.
    m_pager->horizontalScrollBar()->setValue(index * (m_pageWidth + 12));
}

void FollowingMusicFeed::layoutPages() {
    if (!m_row) return;
    const QSize view = m_pager->viewport()->size();
    // The page width is a share of the viewport less the 12 pixel gap, with a floor of 200 for
    // narrow windows. The 16 taken off the height below is the row's margin of 8 above and 8
    // below.
    m_pageWidth = std::max(200, int(view.width() * kPageWidthFactor) - 12);
    const int height = std::max(320, view.height() - 16);
    for (QWidget* card : m_cards) card->setFixedSize(m_pageWidth, height);
    // Room before the first and after the last page, so that every page
    // can sit in the middle with its neighbours' edges showing.
    const int side = std::max(8, (view.width() - m_pageWidth) / 2);
    m_row->layout()->setContentsMargins(side, 8, side, 8);
    const int n = int(m_cards.size());
    // The width is margins, pages and the gaps between them. With a viewport of 400, pages of 340
    // and three cards, side is 30 and the width 60 + 1020 + 24 = 1104. The largest scroll position
    // is then 704, exactly two steps of 352, so the last page can be centred as well.
    m_row->resize(2 * side + n * m_pageWidth + std::max(0, n - 1) * 12, height + 16);
}

// Handles resize, wheel and left-button drags for the pager's viewport alone. Returning true keeps
// an event from the scroll area's own handling; a resize is passed on after the pages have been
// laid out.
bool FollowingMusicFeed::eventFilter(QObject* watched, QEvent* event) {
    if (!m_pagerViewport || watched != m_pagerViewport.data()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize: {
        // Read before layoutPages changes the page width, since the scroll position is still
        // measured in old steps. At position 624 with a step of 312 this is page 2; worked out
        // with a new step of 512 it would come out as page 1.
        const int page = currentPage();
        layoutPages();
        showPage(page);
        break;
    }
    case QEvent::Wheel: {
        // Either wheel direction turns the pages, one page per notch (or per
        // notch's worth of a touchpad's movement), always landing on a page.
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint d = wheel->angleDelta();
        // The axis with the larger movement wins, so a slightly slanted touchpad swipe is not
        // counted twice.
        const int delta = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
        // Small movements add up until they make a notch of 120. Three deltas of 50 reach 150,
        // which turns one page and leaves 30 for later. Division rounds towards zero, so negative
        // movement builds up in the same way.
        m_wheelRest += delta;
        const int notches = m_wheelRest / 120;
        if (notches != 0) {
            m_wheelRest -= notches * 120;
            // Subtracted because a positive delta, wheel up or left, means going back a page.
            showPage(currentPage() - notches);
        }
        event->accept();
        return true;
    }
    case QEvent::MouseButtonPress: {
        // Presses the cards' own controls leave alone land here: a drag of
        // the page, which snaps to a page when let go.
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || m_cards.isEmpty()) break;
        // Global coordinates and the scroll position at the press form the fixed start of the
        // drag; moves and the release are both measured from them.
        m_dragFromX = mouse->globalPosition().x();
        m_dragFromValue = m_pager->horizontalScrollBar()->value();
        m_dragging = true;
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_dragging) break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Worked out from the start of the drag, not from the previous move, so rounding errors do
        // not add up. Moving the pointer left raises the position and brings in the next page.
        m_pager->horizontalScrollBar()->setValue(m_dragFromValue - int(std::lround(mouse->globalPosition().x() - m_dragFromX)));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_dragging) break;
        m_dragging = false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const double moved = mouse->globalPosition().x() - m_dragFromX;
        const int step = m_pageWidth + 12;
        // The page the drag began on, taken from the position at the press and not from where the
        // drag has scrolled to. The release therefore turns at most one page, however far the
        // pointer went.
        const int from = std::clamp((m_dragFromValue + step / 2) / step, 0, int(m_cards.size()) - 1);
        // A sixth of a page is enough to turn it; less falls back.
        int page = from;
        // With a step of 312 the threshold is 52 pixels: letting go 60 to the left shows the next
        // page, 40 to the left slides back to the starting one. showPage holds the result within
        // the first and last page.
        if (std::abs(moved) >= step / 6.0) page = from + (moved < 0 ? 1 : -1);
        showPage(page);
        return true;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

// Arrow keys turn pages only while the cards are showing. In the other views, and for other keys,
// the event goes to the base class, which leaves it for a parent to handle.
void FollowingMusicFeed::keyPressEvent(QKeyEvent* event) {
    if (m_view == View::Pager && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        showPage(currentPage() + (event->key() == Qt::Key_Right ? 1 : -1));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- comments

FeedCommentsSheet::FeedCommentsSheet(QString userId, qint64 publicationId, Json comments, QWidget* parent)
    : QWidget(parent), m_userId(std::move(userId)), m_id(publicationId) {
    setObjectName(QStringLiteral("feedComments"));
    setAccessibleName(QStringLiteral("La conversacion"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#feedComments{background:#11131d;border-top-left-radius:22px;border-top-right-radius:22px;}"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->addWidget(text(QStringLiteral("La conversacion"), 18, 800, 255, this));
    // The order matters: fill picks index 0 for the list and index 1 for the "no comments" text,
    // and it finds this layout as the second item of the column, right after the heading.
    auto* holder = new QStackedLayout;
    auto* list = new QListView(this);
    list->setObjectName(QStringLiteral("feedCommentList"));
    list->setAccessibleName(QStringLiteral("Comentarios"));
    list->setModel(new QStandardItemModel(list));
    list->setItemDelegate(new CommentDelegate(list));
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(QStringLiteral("background:transparent;"));
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setWordWrap(true);
    auto* none = text(QStringLiteral("Se la primera persona en comentar."), 14, 500, 180, this);
    none->setObjectName(QStringLiteral("feedNoComments"));
    none->setAlignment(Qt::AlignCenter);
    holder->addWidget(list);
    holder->addWidget(none);
    col->addLayout(holder, 1);
    m_list = list;
    auto* row = new QHBoxLayout;
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Escribe algo..."));
    m_field->setAccessibleName(QStringLiteral("Escribe algo..."));
    m_field->setMinimumHeight(40);
    m_field->setStyleSheet(QStringLiteral("QLineEdit{background:rgba(255,255,255,0.08);color:white;border:none;"
                                          "border-radius:12px;padding:0 12px;}"));
    row->addWidget(m_field, 1);
    m_send = tonal(QStringLiteral("send"), QStringLiteral("Enviar comentario"), this);
    m_send->setObjectName(QStringLiteral("feedSend"));
    row->addWidget(m_send);
    col->addLayout(row);
    connect(m_send, &QToolButton::clicked, this, &FeedCommentsSheet::send);
    connect(m_field, &QLineEdit::returnPressed, this, &FeedCommentsSheet::send);
    // Comes last because fill reaches for m_list and for the finished column layout.
    fill(comments);
}

// Replaces the whole list and is used both on opening and after a comment is sent. Entries that
// are not objects are skipped, and input that is not an array leaves the list empty and brings up
// the "no comments" text.
void FeedCommentsSheet::fill(const Json& comments) {
    auto* list = static_cast<QListView*>(m_list);
    auto* model = static_cast<QStandardItemModel*>(list->model());
    model->clear();
    m_shown.clear();
    if (comments.is_array())
        for (const Json& c : comments) {
            if (!c.is_object()) continue;
            const Json who = c.contains("usuario") && c["usuario"].is_object() ? c["usuario"] : Json::object();
            const QString name = social_people::displayName(who);
            const QString said = json::textOf(c, "comentario").value_or(QString());
            auto* item = new QStandardItem;
            item->setData(name, Qt::UserRole);
            item->setData(said, Qt::UserRole + 1);
            // The delegate paints from custom roles and no display text is set, so this role gives
            // assistive tools the name and comment to read.
            item->setData(name + QStringLiteral(": ") + said, Qt::AccessibleTextRole);
            item->setEditable(false);
            model->appendRow(item);
            m_shown << name + QStringLiteral(": ") + said;
        }
    static_cast<QStackedLayout*>(layout()->itemAt(1)->layout())->setCurrentIndex(m_shown.isEmpty() ? 1 : 0);
}

QStringList FeedCommentsSheet::shownComments() const { return m_shown; }

// Serves both the button and the Enter key. Text made only of spaces is ignored; other text is
// sent exactly as typed, with its outer spaces.
void FeedCommentsSheet::send() {
    const QString typed = m_field->text();
    if (typed.trimmed().isEmpty()) return;
    QPointer<FeedCommentsSheet> self(this);
    detach([](QPointer<FeedCommentsSheet> self, QString userId, qint64 id, QString typed) -> QCoro::Task<void> {
        SocialSharingService service;
        const Result<Unit> sent = co_await service.commentPublication(userId, QString::number(id), typed);
        if (!self) co_return;
        if (!sent) {
            // The field is left alone on a refusal, so the user still has the text and can send it
            // again.
            Q_EMIT self->sendFinished(false);
            co_return;
        }
        self->m_field->clear();
        // The list is fetched again after the comment is accepted, rather than adding a row
        // locally, so it shows what the service holds, including comments others have posted
        // meanwhile.
        const Result<Json> comments = co_await service.publicationComments(userId, QString::number(id));
        // A second wait needs a second check, as the sheet may have been closed while the list was
        // being fetched.
        if (!self) co_return;
        if (comments) self->fill(comments.value());
        // True means the comment was accepted and the list refreshed. If only the refresh fails,
        // the value is false, the field is already cleared and the earlier list stays in place.
        Q_EMIT self->sendFinished(bool(comments));
    }(self, m_userId, m_id, typed));
}
