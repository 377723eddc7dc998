/*
 * Shows the community page, with conversations and a people search on one tab and social activity
 * on the other. Every load goes through one coroutine that asks the server for both lists, stores
 * the answers in the screen's own vectors and then resets the list models, which only point into
 * those vectors. A custom delegate paints the rows, and an event filter turns taps into opening a
 * profile or a conversation; coming back from either page loads again. Typing filters the loaded
 * rows at once and starts a delayed server search. Loads may overlap, and a generation number lets
 * just the newest one change the page.
 */
#include "screens/messaging_screen.h"
#include "widgets/one_line_text.h"
#include "core/navigator.h"
#include "platform/detach.h"
#include "presentation/messaging_rules.h"
#include "screens/conversation_screen.h"
#include "screens/messaging_parts.h"
#include "screens/page_back_button.h"
#include "screens/social_profile_screen.h"
#include "services/social_sharing_service.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "utils/user_error_message.h"
#include "widgets/horizontal_strip.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/song_list_model.h"
#include "widgets/viewport_input.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace messaging;

// The rows of one community list: conversations (filtered at once by the
// field's text, before the server's filtered answer arrives) or activity.
class CommunityListModel : public QAbstractListModel {
public:
    enum class Kind { Conversations, Activity };
    CommunityListModel(Kind kind, QObject* parent) : QAbstractListModel(parent), m_kind(kind) {}
    // The list is flat: a valid parent, meaning a row, has no children. The count is that of the
    // rows left by the filter, not of all loaded entries.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_visible.size()); }
    // Gives a row as one line of text, the same for display and for assistive technology. The
    // delegate paints from the entry itself and does not use this text, so a change to what a row
    // shows has to be made in both places.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
        const Json& e = at(index.row());
        const Json user = mapOf(e, "usuario");
        if (m_kind == Kind::Activity)
            return one_line::isolated(displayName(user, QStringLiteral("Alguien"))) + QLatin1Char(' ') +
                   activityAction(json::text(e.value("tipo", Json())));
        QString text = one_line::isolated(displayName(user, QStringLiteral("Usuario"))) + QStringLiteral(": ") +
                       conversationPreview(e).text;
        const QString badge = badgeText(intOf(e, "noLeidos"));
        if (!badge.isEmpty()) text += QStringLiteral(" (%1 sin leer)").arg(badge);
        return text;
    }
    // Keeps the pointer and copies nothing: the vector must outlive its use here, and has to be
    // set again after its contents change, because the visible rows are positions in it. The
    // filter in force is applied again.
    void setEntries(const std::vector<Json>* entries) {
        m_entries = entries;
        refilter(m_filter);
    }
    // Keeps the entries whose name or user name holds `filter`.
    void refilter(const QString& filter) {
        // The reset brackets the whole change, so the view drops its old indexes and never reads a
        // half-built list.
        beginResetModel();
        m_filter = filter.trimmed();
        m_visible.clear();
        // Case folding on both sides makes the match ignore case: " ANA " is trimmed and folded to
        // "ana", which is found in "ana ruiz anita". An empty needle keeps every row, and activity
        // rows are kept whatever the filter says.
        const QString needle = m_filter.toCaseFolded();
        if (m_entries) {
            if (m_haystack.size() != m_entries->size() || m_haystackOf != m_entries->data()) rebuildHaystack();
            for (int i = 0; i < int(m_entries->size()); ++i)
                if (needle.isEmpty() || m_kind == Kind::Activity || m_haystack[size_t(i)].contains(needle)) m_visible.push_back(i);
        }
        endResetModel();
    }
    // Goes from the visible row to the position in the full vector: with visible positions {0, 3},
    // row 1 is entry 3. Nothing is checked here, so callers must stay below `rowCount()`. The
    // reference is into the screen's vector and ends with the next load, which is why code that
    // waits takes a copy.
    const Json& at(int row) const { return (*m_entries)[size_t(m_visible[size_t(row)])]; }

private:
    // Builds one folded search text per entry, in the order of the entries, so that position i in
    // both vectors is the same person and a keystroke need not read the JSON again.
    void rebuildHaystack() {
        m_haystack.clear();
        m_haystackOf = m_entries->data();
        for (const Json& e : *m_entries) {
            const Json user = mapOf(e, "usuario");
            // What the server's filter reads too: the person's names.
            m_haystack.push_back(
                (json::text(user.value("nombre", Json())) + QLatin1Char(' ') + json::text(user.value("username", Json()))).toCaseFolded());
        }
    }
    Kind m_kind;
    const std::vector<Json>* m_entries = nullptr;
    const Json* m_haystackOf = nullptr;
    std::vector<QString> m_haystack;
    // Positions in `*m_entries` that pass the filter, in ascending order, so filtering keeps the
    // server's order.
    std::vector<int> m_visible;
    QString m_filter;
};

namespace {
constexpr int kConversationRow = 78;
constexpr int kActivityRow = 66;

// Paints a conversation or activity row; the avatar and name area of a
// conversation opens the profile.
class CommunityRowDelegate : public QStyledItemDelegate {
public:
    // The view owns both the delegate and the thumbnail loader. A thumbnail that arrives later
    // repaints the whole viewport, since the signal handler does not look up which row asked for
    // it.
    CommunityRowDelegate(QListView* view, CommunityListModel* model, CommunityListModel::Kind kind)
        : QStyledItemDelegate(view), m_view(view), m_model(model), m_kind(kind), m_avatars(new SongCoverThumbnails(view)) {
        QObject::connect(m_avatars, &SongCoverThumbnails::thumbnailReady, this, [this] {
            if (m_view) m_view->viewport()->update();
        });
    }
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex&) const override {
        // One height for all rows of a list. `makeList` turns on uniform item sizes, so the view
        // measures one row and trusts it for the rest; a height that depended on the entry would
        // misplace rows.
        return QSize(o.rect.width(), m_kind == CommunityListModel::Kind::Conversations ? kConversationRow : kActivityRow);
    }
    // The part of a conversation row that opens the profile: the left half, but at most 260
    // pixels. A row 400 wide gives 200, one 800 wide gives 260. `RowTaps` tests its taps against
    // the same rectangle.
    static QRect profileArea(const QRect& row) { return QRect(row.left(), row.top(), std::min(row.width() / 2, 260), row.height()); }

    // Paints from left to right: tile, avatar, then the texts, whose widths are worked out from
    // the right edge inwards so that the badge or arrow keeps its place. Painter state is saved at
    // the start and restored at the end because the view uses the same painter for the other rows.
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index) const override {
        const Json& e = m_model->at(index.row());
        const Json user = mapOf(e, "usuario");
        const bool conv = m_kind == CommunityListModel::Kind::Conversations;
        const qint64 unread = conv ? intOf(e, "noLeidos") : 0;
        // A conversation stands out while it has unread messages. An activity entry stands out
        // unless `leida` is really the boolean true, so a missing field or one of another type
        // counts as unread.
        const bool highlighted = conv ? unread > 0 : !(e.contains("leida") && e["leida"].is_boolean() && e["leida"].get<bool>());
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect tile = o.rect.adjusted(12, conv ? 3 : 3, -12, conv ? -3 : -4);
        QColor bg = AppColors::primary;
        bg.setAlphaF(0.12);
        // With selection turned off in `makeList`, this outline is what shows which row the
        // keyboard is on.
        p->setPen(o.state & QStyle::State_HasFocus ? QPen(QColor(255, 255, 255, 160), 1) : Qt::NoPen);
        p->setBrush(highlighted ? bg : QColor(255, 255, 255, 9));
        p->drawRoundedRect(tile, 16, 16);
        const int radius = conv ? 27 : 23;
        const QRect avatar(tile.left() + 10, tile.center().y() - radius, 2 * radius, 2 * radius);
        QColor fill = AppColors::primary;
        fill.setAlphaF(0.22);
        QPainterPath circle;
        circle.addEllipse(QRectF(avatar));
        p->fillPath(circle, fill);
        const QString url = json::text(user.value("avatarUrl", Json()));
        const qreal dpr = m_view ? m_view->devicePixelRatioF() : 1.0;
        // The size is asked for in device pixels, so a conversation avatar of 54 at a scale of 1.5
        // requests 81 and stays sharp. While the image is null the initial is painted instead, and
        // the loader's signal brings the row back here once a picture is ready.
        const QImage img = isLoadableImageUrl(url) ? m_avatars->thumbnail(url, int(2 * radius * dpr)) : QImage();
        if (!img.isNull()) {
            // An inner save and restore keeps the circular clip to the picture; without it the
            // texts to the right would be clipped away.
            p->save();
            p->setClipPath(circle);
            p->drawImage(avatar, img);
            p->restore();
        } else {
            QFont f = o.font;
            f.setPixelSize(radius);
            f.setBold(true);
            p->setFont(f);
            p->setPen(Qt::white);
            const QString nameForInitial = conv ? displayName(user, QStringLiteral("Usuario")) : json::text(user.value("nombre", Json()));
            p->drawText(avatar, Qt::AlignCenter, conv ? initialOf(nameForInitial) : initialOf(nameForInitial.isEmpty() ? QStringLiteral("U") : nameForInitial));
        }
        const int tx = avatar.right() + 12;
        const int right = tile.right() - 14;
        QFont bold = o.font;
        bold.setPixelSize(15);
        bold.setBold(true);
        QFont normal = o.font;
        normal.setPixelSize(14);
        if (conv) {
            const QString name = displayName(user, QStringLiteral("Usuario"));
            const QString mark = rowStreakMark(mapOf(e, "racha"));
            const QString badge = badgeText(unread);
            QFontMetrics fmb(bold);
            // Room for the badge with 8 pixels on each side, or 20 for the arrow drawn when
            // nothing is unread. The name and the preview both stop 10 pixels before it.
            const int badgeWidth = badge.isEmpty() ? 20 : fmb.horizontalAdvance(badge) + 16;
            const int markWidth = mark.isEmpty() ? 0 : fmb.horizontalAdvance(mark) + 8;
            // In a list 400 wide the text starts at 87 and the right limit is 373; with no badge
            // and no streak mark that leaves 373 - 20 - 10 - 87 = 256 for the name. The lower
            // bound of 20 keeps the width positive in a very narrow list or beside a long mark.
            const int nameWidth = std::max(20, right - badgeWidth - 10 - tx - markWidth);
            const QString shownName = fmb.elidedText(name, Qt::ElideRight, nameWidth);
            p->setFont(bold);
            p->setPen(Qt::white);
            // The rectangle is as wide as the shortened name, not as the space it was given, so
            // the streak mark follows right after the last letter.
            const QRect nameRect(tx, tile.top() + 14, fmb.horizontalAdvance(shownName), fmb.height());
            p->drawText(nameRect, Qt::AlignLeft, shownName);
            if (!mark.isEmpty()) {
                p->setPen(QColor::fromRgba(0xFFFFB45A));
                p->drawText(QRect(nameRect.right() + 8, nameRect.top(), markWidth, fmb.height()), Qt::AlignLeft, mark);
            }
            const Preview preview = conversationPreview(e);
            p->drawPixmap(QRect(tx, tile.top() + 42, 16, 16),
                          AppIcons::pixmap(preview.playlist ? QStringLiteral("playlist-music") : QStringLiteral("music-note"),
                                           QColor(255, 255, 255, 150), 16, dpr));
            QFont pf = unread > 0 ? bold : normal;
            pf.setPixelSize(13);
            p->setFont(pf);
            p->setPen(unread > 0 ? QColor(Qt::white) : QColor(255, 255, 255, 150));
            QFontMetrics fmp(pf);
            // The preview begins 22 pixels further in than the name, past its 16 pixel icon: in
            // the same 400 wide list it gets 373 - 20 - 10 - 109 = 234.
            const int pw = right - badgeWidth - 10 - (tx + 22);
            p->drawText(QRect(tx + 22, tile.top() + 41, pw, fmp.height()), Qt::AlignLeft, fmp.elidedText(preview.text, Qt::ElideRight, pw));
            if (!badge.isEmpty()) {
                const QRect b(right - badgeWidth, tile.center().y() - 12, badgeWidth, 24);
                p->setPen(Qt::NoPen);
                p->setBrush(AppColors::primary);
                p->drawRoundedRect(b, 12, 12);
                p->setPen(AppColors::textColor);
                QFont bf = bold;
                bf.setPixelSize(12);
                p->setFont(bf);
                p->drawText(b, Qt::AlignCenter, badge);
            } else {
                p->drawPixmap(QRect(right - 20, tile.center().y() - 10, 20, 20),
                              AppIcons::pixmap(QStringLiteral("chevron-right"), QColor(255, 255, 255, 120), 20, dpr));
            }
        } else {
            const QString who = one_line::isolated(displayName(user, QStringLiteral("Alguien"))) + QLatin1Char(' ');
            const QString action = activityAction(json::text(e.value("tipo", Json())));
            QFontMetrics fmb(bold);
            const int w = right - tx;
            // The name may take two thirds of the line and the action gets what the name really
            // leaves. In a list 400 wide the line is 294, so a long name stops at 196 and the
            // action still has 98 or more.
            const QString shownWho = fmb.elidedText(who, Qt::ElideRight, w * 2 / 3);
            p->setFont(bold);
            p->setPen(Qt::white);
            const int ww = fmb.horizontalAdvance(shownWho);
            p->drawText(QRect(tx, tile.top(), ww, tile.height()), Qt::AlignLeft | Qt::AlignVCenter, shownWho);
            normal.setPixelSize(14);
            p->setFont(normal);
            QFontMetrics fmn(normal);
            p->drawText(QRect(tx + ww, tile.top(), w - ww, tile.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        fmn.elidedText(action, Qt::ElideRight, w - ww));
        }
        p->restore();
    }

private:
    QPointer<QListView> m_view;
    CommunityListModel* m_model;
    CommunityListModel::Kind m_kind;
    SongCoverThumbnails* m_avatars;
};

// Taps on a conversation row: the avatar and name open the profile, the rest the conversation.
class RowTaps : public QObject {
public:
    // Listens on the viewport, because that is the widget of a scroll area that receives the
    // mouse. The object belongs to the view and needs no other owner.
    RowTaps(QListView* view, std::function<void(int, bool)> onTap)
        : QObject(view), m_view(view), m_viewport(view->viewport()), m_onTap(std::move(onTap)) {
        m_viewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!isViewportInput(m_viewport, watched, event, {QEvent::MouseButtonRelease})) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Other buttons, and releases below the last row, are left to the view.
        if (mouse->button() != Qt::LeftButton) return false;
        const QModelIndex index = m_view->indexAt(mouse->position().toPoint());
        if (!index.isValid()) return false;
        // Decided now, while the position still belongs to this layout; by the time the callback
        // runs the list may have scrolled or been loaded again.
        const bool profile = CommunityRowDelegate::profileArea(m_view->visualRect(index)).contains(mouse->position().toPoint());
        const int row = index.row();
        // The callback is copied into the timer, and the timer is bound to this object, so a tap
        // still waiting is dropped when the list is destroyed.
        auto tap = m_onTap;
        // After this event: the tap may push a page over the list.
        QTimer::singleShot(0, this, [tap, row, profile] { tap(row, profile); });
        // The release ends here, so the view does not also handle it as a click of its own.
        return true;
    }

private:
    QListView* m_view;
    // Held weakly because the viewport is destroyed along with the view and may go before this
    // object does.
    QPointer<QWidget> m_viewport;
    std::function<void(int, bool)> m_onTap;
};

QListView* makeList(QWidget* parent, const QString& name, const QString& accessible) {
    auto* list = new QListView(parent);
    list->setObjectName(name);
    list->setAccessibleName(accessible);
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    list->viewport()->setAutoFillBackground(false);
    return list;
}

QLabel* loadingLabel(QWidget* parent) {
    auto* l = plainLabel(QStringLiteral("Cargando…"), 14, false, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.6);"));
    return l;
}
}  // namespace

// Builds both tabs first, then connects the input, and starts the first load last, since `_load`
// at once switches views that must already exist. The order in which pages are added to `m_pages`
// has to match the tab order, because `_onTab` uses the tab's index as the page's index.
MessagingScreen::MessagingScreen(QString userId, QWidget* parent) : QWidget(parent), m_userId(std::move(userId)) {
    setObjectName(QStringLiteral("messagingScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#messagingScreen{background:#08090E;}"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(12, 12, 12, 4);
    m_back = makePageBackButton(this);
    m_back->setAccessibleName(QStringLiteral("Volver"));
    bar->addWidget(m_back);
    auto* title = plainLabel(QStringLiteral("Tu comunidad"), 22, true, this);
    title->setStyleSheet(QStringLiteral("color:white;font-weight:900;"));
    bar->addWidget(title, 1);
    m_refresh = chatIconButton(QStringLiteral("refresh"), QStringLiteral("Actualizar"), this);
    m_refresh->setObjectName(QStringLiteral("communityRefresh"));
    bar->addWidget(m_refresh);
    col->addLayout(bar);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("communityTabs"));
    m_tabs->setAccessibleName(QStringLiteral("Secciones"));
    m_tabs->addTab(QStringLiteral("Mensajes"));
    m_tabs->addTab(QStringLiteral("Actividad"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    m_tabs->setStyleSheet(QStringLiteral("QTabBar::tab{background:transparent;color:rgba(255,255,255,0.65);padding:10px 18px;"
                                         "font-size:15px;font-weight:700;border-bottom:2px solid transparent;}"
                                         "QTabBar::tab:selected{color:white;border-bottom:3px solid %1;}"
                                         "QTabBar:focus{outline:none;}").arg(AppColors::primary.name()));
    col->addWidget(m_tabs);

    m_pages = new QStackedWidget(this);
    col->addWidget(m_pages, 1);

    // Messages tab.
    auto* messages = new QWidget(m_pages);
    auto* mcol = new QVBoxLayout(messages);
    mcol->setContentsMargins(0, 10, 0, 0);
    mcol->setSpacing(8);
    m_search = new QLineEdit(messages);
    m_search->setObjectName(QStringLiteral("communitySearch"));
    m_search->setPlaceholderText(QStringLiteral("Buscar personas o conversaciones"));
    m_search->setAccessibleName(QStringLiteral("Buscar personas o conversaciones"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(AppIcons::icon(QStringLiteral("magnify"), QColor(255, 255, 255, 160), 18), QLineEdit::LeadingPosition);
    m_search->setStyleSheet(QStringLiteral("QLineEdit{background:rgba(255,255,255,0.07);color:white;border:1px solid transparent;border-radius:16px;"
                                           "padding:10px;font-size:15px;}"
                                           "QLineEdit:focus{border:1px solid rgba(255,255,255,0.5);}"));
    auto* searchRow = new QHBoxLayout();
    searchRow->setContentsMargins(12, 0, 12, 0);
    searchRow->addWidget(m_search);
    mcol->addLayout(searchRow);
    m_peopleBox = new QWidget(messages);
    m_peopleBox->setObjectName(QStringLiteral("communityPeople"));
    auto* pcol = new QVBoxLayout(m_peopleBox);
    pcol->setContentsMargins(12, 0, 0, 0);
    auto* peopleTitle = plainLabel(QStringLiteral("Personas"), 15, true, m_peopleBox);
    peopleTitle->setStyleSheet(QStringLiteral("color:white;font-weight:900;"));
    pcol->addWidget(peopleTitle);
    m_peopleArea = new QScrollArea(m_peopleBox);
    m_peopleArea->setFixedHeight(94);
    m_peopleArea->setFrameShape(QFrame::NoFrame);
    m_peopleArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_peopleArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_peopleArea->setWidgetResizable(true);
    m_peopleArea->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto* strip = new QWidget();
    strip->setStyleSheet(QStringLiteral("background:transparent;"));
    m_peopleRow = new QHBoxLayout(strip);
    m_peopleRow->setContentsMargins(0, 0, 12, 0);
    m_peopleRow->setSpacing(9);
    m_peopleRow->addStretch(1);
    m_peopleArea->setWidget(strip);
    HorizontalStrip::install(m_peopleArea);
    pcol->addWidget(m_peopleArea);
    // Stays hidden until a search finds people; `_rebuildPeople` decides that after each
    // successful load.
    m_peopleBox->hide();
    mcol->addWidget(m_peopleBox);
    m_messagesStack = new QStackedWidget(messages);
    m_messagesLoading = loadingLabel(m_messagesStack);
    m_messagesEmpty = new ChatEmptyState(m_messagesStack);
    m_conversationList = makeList(m_messagesStack, QStringLiteral("communityConversations"), QStringLiteral("Conversaciones"));
    m_conversationModel = new CommunityListModel(CommunityListModel::Kind::Conversations, m_conversationList);
    // The model reads the screen's own vector through this pointer. `_load` refills the vector and
    // sets it again to have the rows rebuilt.
    m_conversationModel->setEntries(&m_conversations);
    m_conversationList->setModel(m_conversationModel);
    m_conversationList->setItemDelegate(
        new CommunityRowDelegate(m_conversationList, m_conversationModel, CommunityListModel::Kind::Conversations));
    m_messagesStack->addWidget(m_messagesLoading);
    m_messagesStack->addWidget(m_messagesEmpty);
    m_messagesStack->addWidget(m_conversationList);
    mcol->addWidget(m_messagesStack, 1);
    m_pages->addWidget(messages);

    // Activity tab.
    m_activityStack = new QStackedWidget(m_pages);
    m_activityLoading = loadingLabel(m_activityStack);
    m_activityEmpty = new ChatEmptyState(m_activityStack);
    m_activityEmpty->set(QStringLiteral("information-outline"), QStringLiteral("Aun no hay actividad"),
                         QStringLiteral("Aqui veras seguidores, comentarios y Me gusta."));
    m_activityList = makeList(m_activityStack, QStringLiteral("communityActivity"), QStringLiteral("Actividad"));
    m_activityModel = new CommunityListModel(CommunityListModel::Kind::Activity, m_activityList);
    m_activityModel->setEntries(&m_activity);
    m_activityList->setModel(m_activityModel);
    m_activityList->setItemDelegate(new CommunityRowDelegate(m_activityList, m_activityModel, CommunityListModel::Kind::Activity));
    m_activityStack->addWidget(m_activityLoading);
    m_activityStack->addWidget(m_activityEmpty);
    m_activityStack->addWidget(m_activityList);
    m_pages->addWidget(m_activityStack);

    // The pull and tap callbacks are plain functions rather than connections that end with the
    // screen, so each checks this weak pointer before it touches anything.
    QPointer<MessagingScreen> self(this);
    m_conversationPull = new PullToRefresh(m_conversationList, [self] {
        if (self) detach(self->_load(self->m_search->text().trimmed()));
    });
    m_activityPull = new PullToRefresh(m_activityList, [self] {
        if (self) detach(self->_load(QString()));
    });
    new RowTaps(m_conversationList, [self](int row, bool profile) {
        // A tap is delivered after its event, and a load may have shortened the list in between.
        // `at` does not check its row, so this test has to come first.
        if (!self || row >= self->m_conversationModel->rowCount()) return;
        // Copied, because the vector behind the model may be refilled while the opened page is
        // showing.
        const Json entry = self->m_conversationModel->at(row);
        if (profile) detach(self->_openProfile(mapOf(entry, "usuario")));
        else detach(self->_openConversation(entry));
    });
    // The second argument is ignored here: a tap anywhere on an activity row opens that person's
    // profile.
    new RowTaps(m_activityList, [self](int row, bool) {
        if (!self || row >= self->m_activityModel->rowCount()) return;
        detach(self->_openProfile(mapOf(self->m_activityModel->at(row), "usuario")));
    });
    // Covers opening a row without a tap, such as pressing Enter on the current one. It leads to
    // the conversation, never to the profile.
    connect(m_conversationList, &QListView::activated, this, [this](const QModelIndex& i) {
        if (i.isValid()) detach(_openConversation(m_conversationModel->at(i.row())));
    });
    connect(m_activityList, &QListView::activated, this, [this](const QModelIndex& i) {
        if (i.isValid()) detach(_openProfile(mapOf(m_activityModel->at(i.row()), "usuario")));
    });
    connect(m_refresh, &QPushButton::clicked, this, [this] { detach(_load(m_search->text().trimmed())); });
    connect(m_messagesEmpty, &ChatEmptyState::actionClicked, this, [this] { detach(_load(m_search->text().trimmed())); });
    connect(m_search, &QLineEdit::textChanged, this, &MessagingScreen::_onSearch);
    connect(m_tabs, &QTabBar::currentChanged, this, &MessagingScreen::_onTab);

    _showMessagesState();
    _showActivityState();
    detach(_load(QString()));
}

// A search still waiting for its delay is called off, so it does not fire for a screen that is
// going away.
MessagingScreen::~MessagingScreen() { m_debounce->cancel(); }

// The counts come from the server's totals, not from the rows loaded, so a filtered list does not
// change them. Tab 0 is messages and any other index is activity.
QString MessagingScreen::tabBadge(int tab) const { return badgeText(tab == 0 ? m_unreadMessages : m_unreadActivity); }

void MessagingScreen::_updateTabs() {
    const QString mb = tabBadge(0), ab = tabBadge(1);
    m_tabs->setTabText(0, mb.isEmpty() ? QStringLiteral("Mensajes") : QStringLiteral("Mensajes  ") + mb);
    m_tabs->setTabText(1, ab.isEmpty() ? QStringLiteral("Actividad") : QStringLiteral("Actividad  ") + ab);
}

int MessagingScreen::visibleConversations() const { return m_conversationModel->rowCount(); }
const Json& MessagingScreen::conversationAt(int row) const { return m_conversationModel->at(row); }
QWidget* MessagingScreen::messagesView() const { return m_messagesStack->currentWidget(); }
QWidget* MessagingScreen::activityView() const { return m_activityStack->currentWidget(); }

// Cards replaced by `_rebuildPeople` remain children until the event loop deletes them, so right
// after a rebuild this list can still hold hidden old ones.
QList<QPushButton*> MessagingScreen::personCards() const {
    return m_peopleArea->widget()->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
}

// Picks one view in a fixed order: loading, then error, then empty, then the list. An error
// therefore covers rows that are still held from an earlier load.
void MessagingScreen::_showMessagesState() {
    m_refresh->setEnabled(!m_loading);
    if (m_loading) {
        m_messagesStack->setCurrentWidget(m_messagesLoading);
    } else if (!m_error.isEmpty()) {
        m_messagesEmpty->set(QStringLiteral("cloud-off-outline"), QStringLiteral("No pudimos cargar tus mensajes"), m_error,
                             QStringLiteral("Reintentar"));
        m_messagesStack->setCurrentWidget(m_messagesEmpty);
    } else if (m_conversationModel->rowCount() == 0 && m_people.empty()) {
        m_messagesEmpty->set(QStringLiteral("chat"), QStringLiteral("Aun no hay conversaciones"),
                             QStringLiteral("Comparte una cancion o playlist con alguien para comenzar."));
        m_messagesStack->setCurrentWidget(m_messagesEmpty);
    } else {
        m_messagesStack->setCurrentWidget(m_conversationList);
    }
}

void MessagingScreen::_showActivityState() {
    if (m_loading) m_activityStack->setCurrentWidget(m_activityLoading);
    else if (m_activity.empty()) m_activityStack->setCurrentWidget(m_activityEmpty);
    else m_activityStack->setCurrentWidget(m_activityList);
}

void MessagingScreen::_rebuildPeople() {
    QWidget* strip = m_peopleArea->widget();
    // Hiding takes the old cards out of the layout at once, while deleting later keeps a card
    // alive through any event it may still be handling.
    for (QPushButton* old : personCards()) {
        old->hide();
        old->deleteLater();
    }
    // New cards go in from the front, ahead of the hidden old ones and of the stretch added in the
    // constructor, which therefore stays last and pushes the cards to the left.
    int position = 0;
    QPointer<MessagingScreen> self(this);
    for (const Json& person : m_people) {
        const QString name = displayName(person, QStringLiteral("Usuario"));
        auto* card = new QPushButton(strip);
        card->setObjectName(QStringLiteral("personCard"));
        card->setAccessibleName(QStringLiteral("Escribir a ") + name);
        card->setFixedSize(178, 86);
        card->setCursor(Qt::PointingHandCursor);
        card->setStyleSheet(QStringLiteral("QPushButton{background:rgba(255,255,255,0.06);border:1px solid transparent;border-radius:16px;}"
                                           "QPushButton:focus{border:1px solid white;}"));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(10, 6, 10, 6);
        auto* avatar = new ChatAvatar(22, card);
        const QString initialName = json::text(person.value("nombre", Json()));
        avatar->set(json::text(person.value("avatarUrl", Json())), initialName.isEmpty() ? QStringLiteral("Usuario") : initialName);
        // The avatar, the label and the icon let the mouse through, so a click on any of them
        // reaches the button beneath.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* label = plainLabel(name, 13, true, card);
        label->setWordWrap(true);
        label->setMaximumHeight(36);
        label->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* icon = new QLabel(card);
        icon->setPixmap(AppIcons::pixmap(QStringLiteral("send"), QColor(255, 255, 255, 170), 18, devicePixelRatioF()));
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(avatar);
        row->addWidget(label, 1);
        row->addWidget(icon);
        // Wrapped in the shape of a conversation entry, so that a card can use `_openConversation`
        // just as a row does.
        const Json entry = Json{{"usuario", person}};
        connect(card, &QPushButton::clicked, this, [self, entry] {
            if (self) detach(self->_openConversation(entry));
        });
        m_peopleRow->insertWidget(position++, card);
    }
    m_peopleBox->setVisible(!m_people.empty());
}

// Loads both lists, and people too for a long enough query, then applies all of it or nothing. It
// may be called while another load runs, from a pull, a search or a page that closed; the refresh
// button alone is disabled meanwhile. `query` is taken by value because the caller's string may be
// gone after the first wait.
QCoro::Task<void> MessagingScreen::_load(QString query) {
    QPointer<MessagingScreen> self(this);
    // The newest call holds the highest number. If load 1 is slower than load 2, it comes back to
    // find 2 and leaves the lists, the error and the loading flag to load 2.
    const int generation = ++m_generation;
    m_loading = true;
    m_error.clear();
    _showMessagesState();
    _showActivityState();
    const QString trimmed = query.trimmed();
    SocialSharingService service;
    // The three requests run at once.
    auto conversations = service.conversations(m_userId, trimmed);
    auto activity = service.socialActivity(m_userId);
    std::optional<QCoro::Task<Result<Json>>> people;
    // People are searched from two characters on: "a" only filters conversations, "an" also asks
    // for users.
    if (trimmed.size() >= 2) people.emplace(service.searchUsers(m_userId, trimmed));
    // Waiting in turn costs no more than the slowest answer, as the requests are already under
    // way. The screen may be destroyed during any of these waits, so until `self` is checked only
    // locals are used; they live in the coroutine's frame, `service` included.
    const Result<Json> c = co_await std::move(conversations);
    const Result<Json> a = co_await std::move(activity);
    std::optional<Result<Json>> found;
    if (people) found.emplace(co_await std::move(*people));
    if (!self) co_return;
    // An older load that ends after a newer one started changes nothing.
    if (generation != m_generation) {
        Q_EMIT loadDropped();
        co_return;
    }
    m_loading = false;
    QString failure;
    // One failed request is enough to reject the whole load, and the first in this order gives the
    // message. The lists, counts and people from the last good load are then left as they were.
    if (!c) failure = c.error();
    else if (!a) failure = a.error();
    else if (found && !*found) failure = found->error();
    if (!failure.isEmpty()) {
        m_error = userErrorMessage(failure);
    } else {
        m_conversations.clear();
        for (const Json& e : listOf(*c, "conversaciones"))
            if (e.is_object()) m_conversations.push_back(e);
        m_activity.clear();
        for (const Json& e : listOf(*a, "actividad"))
            if (e.is_object()) m_activity.push_back(e);
        m_unreadMessages = int(intOf(*c, "noLeidos"));
        m_unreadActivity = int(intOf(*a, "noLeidas"));
        m_people.clear();
        if (found) {
            // Accepts either a bare array or an object that holds the array under "usuarios".
            // Here, as in the lists above, elements that are not objects are skipped, because the
            // row and card code reads fields from them.
            const Json& list = (*found)->is_array() ? **found : listOf(**found, "usuarios");
            for (const Json& p : list)
                if (p.is_object()) m_people.push_back(p);
        }
        m_conversationModel->setEntries(&m_conversations);
        // The field may have changed while the request was running, so the rows are filtered by
        // its present text rather than by `query`.
        m_conversationModel->refilter(m_search->text());
        m_activityModel->setEntries(&m_activity);
        _rebuildPeople();
        _updateTabs();
    }
    // Runs after success and failure alike, since both have to leave the loading view; the flag
    // and the error set above decide what replaces it.
    _showMessagesState();
    _showActivityState();
    Q_EMIT loadFinished();
}

void MessagingScreen::_onSearch(const QString& text) {
    // The rows already loaded follow the field at once; the server's answer
    // for the settled text follows.
    m_conversationModel->refilter(text);
    // During a load the loading view stays; otherwise the filter may have emptied the list or
    // filled it again, and the view has to follow.
    if (!m_loading) _showMessagesState();
    // Comes before both branches, so clearing the field also drops the search that was waiting and
    // an old query cannot start after the unfiltered load.
    m_debounce->cancel();
    QPointer<MessagingScreen> self(this);
    const QString query = text.trimmed();
    // Tests the raw text: a field holding only spaces is not cleared, so it takes the delayed path
    // and then loads with an empty query.
    if (text.isEmpty()) {
        // The clear button loads at once.
        detach(_load(QString()));
        return;
    }
    m_debounce->start(kDebounceMs, [self, query] {
        if (self) detach(self->_load(query));
    });
}

void MessagingScreen::_onTab(int index) {
    m_pages->setCurrentIndex(index);
    // Nothing is sent when the first tab is chosen or when no activity is unread.
    if (index != 1 || m_unreadActivity <= 0) return;
    // The badge goes away at once, without waiting for the server. The rows keep their highlight
    // until a later load brings fresh entries.
    m_unreadActivity = 0;
    _updateTabs();
    // The user id is passed by value and the screen is not touched, so the request can finish even
    // if the page is closed meanwhile.
    detach([](QString user) -> QCoro::Task<void> {
        SocialSharingService service;
        auto call = service.markSocialActivityRead(user);
        co_await std::move(call);  // a failure is not reported
    }(m_userId));
}

// Opens the conversation with the person in `entry` and waits until that page closes. The entry is
// a copy, since the list may be refilled in the meantime. Without an id or a navigator nothing
// happens.
QCoro::Task<void> MessagingScreen::_openConversation(Json entry) {
    const Json other = mapOf(entry, "usuario");
    const QString id = personId(other);
    if (id.isEmpty()) co_return;
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) co_return;
    QPointer<MessagingScreen> self(this);
    auto shown = nav->pushForResult(new ConversationScreen(m_userId, id, other));
    co_await std::move(shown);
    // Loads again with the text now in the field, so that previews and unread counts reflect what
    // happened in the conversation. The check is needed because this screen may have been removed
    // while the other was on top.
    if (self) co_await self->_load(self->m_search->text().trimmed());
}

// Works like `_openConversation` but takes the person directly, not an entry around it. It also
// loads again on return, so changes made from the profile show in both lists.
QCoro::Task<void> MessagingScreen::_openProfile(Json person) {
    const QString id = personId(person);
    if (id.isEmpty()) co_return;
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) co_return;
    QPointer<MessagingScreen> self(this);
    auto shown = nav->pushForResult(new SocialProfileScreen(m_userId, id));
    co_await std::move(shown);
    if (self) co_await self->_load(self->m_search->text().trimmed());
}
