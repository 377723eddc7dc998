/*
 * Searches the song catalogue from a bottom sheet and hands back the song chosen.
 * showChatSongPicker pushes the widget on the navigator and waits; a keystroke goes through
 * _onSearch and the debounce timer to _search, which fills m_songs and the list, and _show then
 * picks the message, the spinner or the list. Covers arrive later through _loadCover. Two checks
 * keep late answers out: a search compares its query with the field, and a cover compares its
 * generation with m_listGeneration. Row i of the list stands for m_songs[i], so both are cleared
 * and filled together.
 */
#include "screens/chat_song_picker.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "services/artwork_cache.h"
#include "servicios/settings_notifier.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "presentation/messaging_rules.h"
#include "screens/messaging_parts.h"
#include "servicios/vexa_services.h"
#include "theme/app_icons.h"
#include "utils/user_error_message.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

using namespace messaging;

namespace {
// A QPointer, so it falls back to null by itself once the sheet is destroyed.
QPointer<ChatSongPicker> g_current;
const QString kHint = QStringLiteral("Escribe al menos dos letras para encontrar música.");
const QString kFailed = QStringLiteral("No se pudo completar la búsqueda.");
}  // namespace

ChatSongPicker* currentChatSongPicker() { return g_current.data(); }

ChatSongPicker::ChatSongPicker(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chatSongPicker"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 22, 18, 14);
    col->setSpacing(10);
    auto* header = new QHBoxLayout();
    auto* title = plainLabel(QStringLiteral("Enviar una canción"), 20, true, this);
    title->setStyleSheet(QStringLiteral("color:white;font-weight:900;"));
    auto* close = chatIconButton(QStringLiteral("close"), QStringLiteral("Cerrar"), this);
    connect(close, &QPushButton::clicked, this, [this] {
        if (AppNavigator* nav = AppNavigator::of(this)) nav->pop();
    });
    header->addWidget(title, 1);
    header->addWidget(close);
    col->addLayout(header);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("chatSongSearch"));
    m_search->setPlaceholderText(QStringLiteral("Busca canción, artista o álbum"));
    m_search->setAccessibleName(QStringLiteral("Busca canción, artista o álbum"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(AppIcons::icon(QStringLiteral("magnify"), QColor(255, 255, 255, 160), 18), QLineEdit::LeadingPosition);
    m_search->setStyleSheet(QStringLiteral("QLineEdit{background:rgba(255,255,255,0.07);color:white;border:1px solid transparent;border-radius:14px;"
                                           "padding:9px;font-size:15px;}QLineEdit:focus{border:1px solid rgba(255,255,255,0.5);}"));
    connect(m_search, &QLineEdit::textChanged, this, &ChatSongPicker::_onSearch);
    col->addWidget(m_search);
    m_stack = new QStackedWidget(this);
    m_message = plainLabel(kHint, 14, false, m_stack);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.55);"));
    m_spinner = plainLabel(QStringLiteral("Buscando…"), 14, false, m_stack);
    m_spinner->setAlignment(Qt::AlignCenter);
    m_spinner->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.7);"));
    m_list = new QListWidget(m_stack);
    m_list->setObjectName(QStringLiteral("chatSongResults"));
    m_list->setAccessibleName(QStringLiteral("Canciones"));
    m_list->setSpacing(2);
    m_list->setIconSize(QSize(50, 50));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListWidget{background:transparent;color:white;font-size:14px;}"
                                         "QListWidget::item{background:rgba(255,255,255,0.05);border-radius:12px;padding:6px;}"
                                         "QListWidget::item:focus,QListWidget::item:selected{background:rgba(255,255,255,0.14);}"));
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int row = m_list->row(item);
        if (row < 0 || size_t(row) >= m_songs.size()) return;
        // Copied before the signal: the receiver closes the sheet, and a reference into m_songs
        // would depend on the picker still being there with the same list.
        const Json song = m_songs[size_t(row)];
        Q_EMIT chosen(song);
    });
    // Lets one click choose a song where the platform asks for a double click to activate; Enter
    // arrives through itemActivated directly.
    connect(m_list, &QListWidget::itemClicked, m_list, &QListWidget::itemActivated);
    m_stack->addWidget(m_message);
    m_stack->addWidget(m_spinner);
    m_stack->addWidget(m_list);
    col->addWidget(m_stack, 1);
    _show();
}

// Without a navigator there is no height to take a share of, so a fixed 430 by 600 stands in. The
// width stops at 640, as in the placement set by showChatSongPicker.
QSize ChatSongPicker::sizeHint() const {
    const AppNavigator* nav = AppNavigator::of(this);
    const int h = nav ? int(nav->height() * kHeightFraction) : 600;
    return QSize(nav ? std::min(nav->width(), 640) : 430, h);
}

void ChatSongPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFF11131B));
    // The rectangle runs 24 px past the bottom edge, where the widget clips it, so the top corners
    // are round and the bottom ones square.
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 24), 24, 24);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawRoundedRect(QRectF(width() / 2.0 - 20, 8, 40, 4), 2, 2);
}

QString ChatSongPicker::bodyText() const {
    if (m_loading || !m_songs.empty()) return QString();
    return m_message->text();
}

// The order of the tests matters: loading hides an older result, and the error comes before the
// song count because a failed search leaves the previous m_songs in place.
void ChatSongPicker::_show() {
    if (m_loading) {
        m_stack->setCurrentWidget(m_spinner);
    } else if (m_error) {
        m_message->setText(kFailed);
        m_stack->setCurrentWidget(m_message);
    } else if (m_songs.empty()) {
        m_message->setText(kHint);
        m_stack->setCurrentWidget(m_message);
    } else {
        m_stack->setCurrentWidget(m_list);
    }
}

void ChatSongPicker::_onSearch(const QString& text) {
    // Dropped first, so that a query still waiting from an earlier keystroke can't start after the
    // text has changed, even when the new text is too short to search.
    m_debounce->cancel();
    const QString query = text.trimmed();
    // Counted after trimming: "a " is one letter and goes back to the hint. Clearing m_loading
    // here also ends the spinner of a search still under way, whose answer will be dropped.
    if (query.size() < 2) {
        m_songs.clear();
        m_list->clear();
        m_loading = false;
        m_error = false;
        _show();
        return;
    }
    QPointer<ChatSongPicker> self(this);
    // The query is captured as it was typed; _search later compares it with the field to see
    // whether it is still wanted.
    m_debounce->start(kDebounceMs, [self, query] {
        if (self) detach(self->_search(query));
    });
}

QCoro::Task<void> ChatSongPicker::_search(QString query) {
    QPointer<ChatSongPicker> self(this);
    m_loading = true;
    m_error = false;
    _show();
    auto api = VexaService::create();
    auto call = api->buscarCancionesPagina(kLimit, query, 0);
    const Result<Json> page = co_await std::move(call);
    // The sheet may have been closed during the wait, so no member is touched before this check.
    if (!self) co_return;
    const bool current = m_search->text().trimmed() == query;
    if (!current) {
        // A newer query owns the body now.
        Q_EMIT searchDropped();
        // m_loading stays as it is: the search for the newer text, or the reset for a short one,
        // settles it.
        co_return;
    }
    if (page) {
        m_songs.clear();
        m_list->clear();
        // Covers still loading for the previous list carry the old number and are discarded on
        // arrival.
        const int generation = ++m_listGeneration;
        for (const Json& s : listOf(*page, "canciones")) {
            // Skipped entries get neither a song nor a row, which keeps both indexes in step. The
            // limit also holds if the answer carries more songs than asked for.
            if (!s.is_object() || m_songs.size() >= size_t(kLimit)) continue;
            m_songs.push_back(s);
            // The note stands in until the song's cover arrives.
            auto* item = new QListWidgetItem(AppIcons::icon(QStringLiteral("music-note"), QColor(255, 255, 255, 140), 50),
                                             songTitle(s) + QLatin1Char('\n') + songArtist(s));
            item->setData(Qt::AccessibleTextRole, songTitle(s) + QStringLiteral(", ") + songArtist(s));
            m_list->addItem(item);
            // Started after addItem, so count() - 1 is the row of this very song. The loads run
            // side by side, and the list is usable before they end.
            if (const QString cover = songCover(s); !cover.isEmpty()) detach(_loadCover(m_list->count() - 1, cover, generation));
        }
    } else {
        m_error = true;
        VLOG << "❌ Búsqueda del chat:" << userErrorMessage(page.error());
    }
    m_loading = false;
    _show();
    Q_EMIT searchFinished();
}

// Loads one cover and puts it on its row, cropped to a rounded square. A failed load leaves the
// note icon.
QCoro::Task<void> ChatSongPicker::_loadCover(int row, QString source, int generation) {
    QPointer<ChatSongPicker> self(this);
    auto settings = ServiceRegistry::of(this).get<SettingsNotifier>();
    ArtworkCacheProfile& cache =
        ArtworkCacheManager::fromPreference(settings ? settings->cacheAggressiveness : CacheAggressiveness::balanced);
    // The cache makes server addresses absolute; web addresses only, never
    // one of our own files.
    ImageLoadLimits limits;
    limits.webOnly = true;
    const QImage image = co_await cache.loadImage(source, limits);
    // A newer list owns the rows.
    if (!self || generation != m_listGeneration || image.isNull()) co_return;
    QListWidgetItem* item = m_list->item(row);
    // Text shortened below two letters empties the list without a new generation, so the row can
    // be gone although the numbers match.
    if (!item) co_return;
    const int side = 50;
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels to stay sharp: at a ratio of 2 the pixmap is 100 by 100 pixels and is
    // still drawn as 50 by 50.
    QPixmap pixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), 8, 8);
    p.setClipPath(clip);
    // Scaled to cover the square, then cropped around the middle: at a ratio of 1, a 300 by 200
    // image becomes 75 by 50, and the crop starts 12.5 px from the left.
    const QImage scaled = image.scaled(QSize(side, side) * dpr, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    p.drawImage(QRectF(0, 0, side, side), scaled,
                QRectF((scaled.width() - side * dpr) / 2, (scaled.height() - side * dpr) / 2, side * dpr, side * dpr));
    p.end();
    item->setIcon(QIcon(pixmap));
    item->setData(Qt::UserRole + 1, true);
    Q_EMIT coverShown(row);
}

QCoro::Task<std::optional<Json>> showChatSongPicker(QWidget* context) {
    AppNavigator* nav = AppNavigator::of(context);
    if (!nav) co_return std::nullopt;
    auto* picker = new ChatSongPicker();
    g_current = picker;
    // Shared by the slot and this coroutine. It stays empty unless a song is chosen, so closing
    // the sheet in another way answers none.
    auto result = std::make_shared<std::optional<Json>>();
    QPointer<AppNavigator> guard(nav);
    QObject::connect(picker, &ChatSongPicker::chosen, picker, [guard, result](const Json& song) {
        *result = song;
        // The popped value just closes the route; the song itself travels through the shared
        // result.
        if (guard) guard->pop(true);
    });
    RouteOptions options;
    options.name = QStringLiteral("chat-song-picker");
    // The sheet takes 76 % of the height (the default sheet stops at 9/16).
    options.placement = [](const QSize& area) {
        // Centred and resting on the bottom edge: an area of 1000 by 700 gives a sheet 640 wide
        // and 532 high at x 180, y 168.
        const int h = int(std::round(area.height() * ChatSongPicker::kHeightFraction));
        const int w = std::min(area.width(), 640);
        return QRect((area.width() - w) / 2, area.height() - h, w, h);
    };
    auto shown = nav->pushForResult(picker, RouteKind::BottomSheet, options);
    // Between the push and the wait, since the code after co_await runs once the sheet has closed.
    picker->field()->setFocus();
    co_await std::move(shown);
    co_return *result;
}
