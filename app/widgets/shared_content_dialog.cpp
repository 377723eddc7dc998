/*
 * Builds the dialog that shows a song, playlist or yearly review someone shared, and lets the
 * listener try it without losing their own queue. The constructor lays everything out from the
 * link's JSON; loadUser then brings the user id, which switches on the row menus and fills the
 * song card's slot. _play records the queue before the first try-out replaces it, and
 * _restoreQueue puts it back, so closing has to go through _close, which restores first. Two flags
 * steer the buttons through refresh: m_busy for try-out, restore and close, m_playlistBusy for the
 * playlist's copy, favourite and download. Coroutines hold a QPointer to the dialog and check it
 * after a wait, because the dialog may be gone by then.
 */
#include "widgets/shared_content_dialog.h"
#include "services/media_address.h"
#include "core/navigator.h"
#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "services/app_api_config.h"
#include "services/cola_reproduccion_service.h"
#include "services/download_service.h"
#include "services/remote_playback_service.h"
#include "services/social_sharing_service.h"
#include "services/song_preview_player.h"
#include "servicios/vexa_services.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/url_launcher.h"
#include "utils/user_error_message.h"
#include "widgets/cached_image.h"
#include "widgets/plain_text.h"
#include "widgets/snack_bar_host.h"
#include "widgets/song_context_menu.h"
#include "widgets/song_list_model.h"
#include "widgets/song_preview_card.h"
#include "widgets/song_swipe_actions.h"
#include "widgets/wrap_row.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

namespace {
// Lower bound for the room the scroll area may take, not for its height: content that needs only
// 300 px still gets 300.
constexpr int kScrollMinHeight = 420;
constexpr int kContentWidth = 392;  // the dialog card's width less its margins
// Passed to makeButton as a plain int; TextStyle has no case of its own there and is handled by
// the default branch.
enum ButtonStyle { TextStyle, FilledStyle, OutlinedStyle, TonalStyle };

// The text of a present, non-null key ("" otherwise).
QString textAt(const Json& map, const char* key) {
    if (!map.is_object()) return QString();
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return QString();
    return json::text(*it);
}
bool hasValue(const Json& map, const char* key) {
    // Unlike a test on textAt, this counts an empty string as present; only a missing key, a null
    // or a non-object map gives false.
    if (!map.is_object()) return false;
    const auto it = map.find(key);
    return it != map.end() && !it->is_null();
}
// A value's text read as an integer: digits with an optional sign only.
std::optional<qint64> integerText(const Json& value) {
    // The whole text must be a number that fits 64 bits: "48" gives 48, while "48a", "4.5", an
    // empty text or an overflowing number gives nullopt.
    bool ok = false;
    const qint64 n = json::text(value).toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}
Json objectAt(const Json& map, const char* key) {
    // A missing key or a value of another type becomes an empty object, so lookups can be chained:
    // textAt(objectAt(link, "remitente"), "nombre") yields an empty string when there is no
    // sender.
    if (!map.is_object()) return Json::object();
    const auto it = map.find(key);
    return it != map.end() && it->is_object() ? *it : Json::object();
}
Json arrayAt(const Json& map, const char* key) {
    // Anything that is not an array comes back as an empty one, so callers can loop over the
    // result directly but must check empty() before taking the first element.
    if (!map.is_object()) return Json::array();
    const auto it = map.find(key);
    return it != map.end() && it->is_array() ? *it : Json::array();
}
// Covers are only ever fetched over the web.
QString absoluteCover(const QString& cover) { return media_address::fromOutside(cover); }

QWidget* metricTile(const QString& value, const QString& label, const QColor& accent, QWidget* parent) {
    auto* tile = new QWidget(parent);
    tile->setObjectName(QStringLiteral("sharedMetric"));
    tile->setAttribute(Qt::WA_StyledBackground);
    QColor fill = accent;
    // The style sheet takes alpha as 0 to 255, so 0.13 is written out as 33.
    fill.setAlphaF(0.13);
    tile->setStyleSheet(QStringLiteral("#sharedMetric { background: rgba(%1,%2,%3,%4); border-radius: 14px; }")
                            .arg(fill.red())
                            .arg(fill.green())
                            .arg(fill.blue())
                            .arg(fill.alpha()));
    auto* col = new QVBoxLayout(tile);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(2);
    auto* v = new QLabel(value, tile);
    v->setTextFormat(Qt::PlainText);
    v->setFont(AppFonts::font(20, 900));
    v->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    auto* l = new QLabel(label, tile);
    l->setTextFormat(Qt::PlainText);
    l->setFont(AppFonts::font(11, 500));
    l->setStyleSheet(QStringLiteral("color: rgba(255,255,255,160); background: transparent;"));
    col->addWidget(v);
    col->addWidget(l);
    // Joins label and number in one accessible name, for example "minutos: 120", so a screen
    // reader gets both from the tile itself.
    tile->setAccessibleName(label + QStringLiteral(": ") + value);
    return tile;
}
}  // namespace

// Needs nothing but the link: whatever depends on the signed-in user is prepared here in a
// switched-off state and completed by loadUser. Parts that belong to one kind of content stay null
// for the others, which is why refresh tests those pointers.
SharedContentDialog::SharedContentDialog(const Json& link, QWidget* parent)
    : AppDialogCard(QString(), QString(), parent) {
    setObjectName(QStringLiteral("SharedContentDialog"));
    // A link that is not an object is treated as an empty one: the dialog still opens, with
    // "Alguien" as sender and "Contenido compartido" as title.
    const Json enlace = link.is_object() ? link : Json::object();
    m_kind = textAt(enlace, "tipo");
    m_content = objectAt(enlace, "contenido");
    m_url = textAt(enlace, "url").trimmed();
    // With an unknown kind all three flags are false, leaving the common parts: cover, title,
    // artist, message and the closing buttons.
    const bool isSong = m_kind == QLatin1String("cancion");
    const bool isPlaylist = m_kind == QLatin1String("playlist");
    const bool isReview = m_kind == QLatin1String("resumen_anual");

    QString sender = textAt(objectAt(enlace, "remitente"), "nombre").trimmed();
    if (sender.isEmpty()) sender = QStringLiteral("Alguien");
    titleLabel()->setText(sender + QStringLiteral(" te compartió"));
    titleLabel()->setObjectName(QStringLiteral("sharedSender"));
    setAccessibleName(titleLabel()->text());

    // A review without a cover of its own borrows the one of its first song; other kinds go
    // without.
    QString cover = textAt(m_content, "portada_url");
    if (cover.trimmed().isEmpty() && isReview) {
        const Json songs = arrayAt(m_content, "canciones");
        if (!songs.empty()) cover = textAt(songs[0], "portada_url");
    }
    // A blank title is replaced by kind: a review for the year 2024 becomes "Mi 2024 en Vexa
    // Rodiz", anything else "Contenido compartido".
    m_title = textAt(m_content, "titulo").trimmed();
    if (m_title.isEmpty())
        m_title = isReview ? QStringLiteral("Mi ") + textAt(m_content, "anio") + QStringLiteral(" en Vexa Rodiz")
                           : QStringLiteral("Contenido compartido");
    m_artist = hasValue(m_content, "artista") ? textAt(m_content, "artista") : QString();
    if (isSong) m_song = Song::fromJson(m_content);
    if (isPlaylist) m_songs = arrayAt(m_content, "canciones");

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,60); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    // Also the upper limit that fitScrollToContent reads back, so a taller body scrolls however
    // large the window is.
    scroll->setMaximumHeight(560);
    auto* body = new QWidget(scroll);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    // The body already has its layout at this point; QScrollArea requires that order, or the
    // content would not become visible.
    scroll->setWidget(body);
    content()->addWidget(scroll);

    m_cover = new CachedImage(body);
    m_cover->setFixedSize(210, 210);
    m_cover->setCornerRadius(16);
    m_cover->setPlaceholderIcon(isSong ? QStringLiteral("music-note") : QStringLiteral("playlist-music"));
    // The source is set only when an address results, while visibility below follows the raw text:
    // a cover that yields no address keeps its frame, and blank text hides it.
    const QString coverUrl = absoluteCover(cover);
    if (!coverUrl.isEmpty()) m_cover->setSource(coverUrl);
    m_cover->setVisible(!cover.trimmed().isEmpty());
    col->addWidget(m_cover, 0, Qt::AlignHCenter);

    // Centred lines of outside text, shown as typed.
    auto line = [body, col](const QString& text, const char* name, int size, int weight, const char* color) {
        auto* label = new QLabel(text, body);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter);
        label->setFont(AppFonts::font(size, weight));
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QLatin1String(color)));
        col->addWidget(label);
    };
    line(m_title, "sharedTitle", 22, 900, "white");
    if (hasValue(m_content, "artista")) line(m_artist, "sharedArtist", 14, 500, "rgba(255,255,255,170)");
    if (hasValue(enlace, "mensaje"))
        line(QStringLiteral("“") + textAt(enlace, "mensaje") + QStringLiteral("”"), "sharedMessage", 14, 400,
             "rgba(255,255,255,220)");
    // A shared song can also be heard here without touching the queue: its
    // card comes once the user's id (for its song menu) is known.
    if (isSong && SongPreviewPlayer::songIdOf(m_content)) {
        // The empty slot reserves the card's place in the column, so loadUser can add the card
        // later without working out a position.
        m_cardSlot = new QWidget(body);
        m_cardSlot->setObjectName(QStringLiteral("sharedSongCardSlot"));
        auto* slot = new QVBoxLayout(m_cardSlot);
        slot->setContentsMargins(0, 6, 0, 0);
        col->addWidget(m_cardSlot);
    }

    const QColor accent = AppTheme::of(this).primary;
    if (isPlaylist) {
        auto* row = new WrapRow(8, 8, body);
        m_copy = makeButton(QStringLiteral("Agregar a mi biblioteca"), QStringLiteral("playlist-plus"), TonalStyle);
        m_favorite = makeButton(QStringLiteral("Favorita"), QStringLiteral("heart-outline"), OutlinedStyle);
        m_download = makeButton(QStringLiteral("Descargar"), QStringLiteral("download"), OutlinedStyle);
        for (QPushButton* b : {m_copy, m_favorite, m_download}) row->add(b);
        col->addWidget(row);
        connect(m_copy, &QPushButton::clicked, this, [this] { detach(_copyPlaylist()); });
        connect(m_favorite, &QPushButton::clicked, this, [this] { detach(_favoritePlaylist()); });
        connect(m_download, &QPushButton::clicked, this, [this] { detach(_downloadPlaylist()); });

        // One row is made for each entry, in the same order, because the activation handlers below
        // use the row number as an index into m_songs.
        SongList rows;
        for (const Json& entry : m_songs) {
            // The cover is filled in on a copy; m_songs keeps the entries as received, and those
            // are what _play, _copyPlaylist and _downloadPlaylist read.
            Json shown = entry;
            // Rows show the song's own cover, else its thumbnail.
            if (textAt(shown, "portada_url").trimmed().isEmpty() && hasValue(shown, "thumb"))
                shown["portada_url"] = shown["thumb"];
            SongPtr s = Song::fromJson(shown);
            // An entry that Song::fromJson cannot read still gets a row with its id and title.
            // Skipping it would shift the rows after it, and a click on the third row would play
            // the fourth entry.
            if (!s) {
                Song::Init init;
                init.id = textAt(entry, "id");
                init.title = textAt(entry, "titulo");
                s = Song::make(init);
            }
            rows << s;
        }
        m_model = new SongListModel(this);
        m_model->setSongs(rows);
        m_list = new QListView(body);
        m_list->setObjectName(QStringLiteral("sharedSongs"));
        m_list->setAccessibleName(QStringLiteral("Canciones de la playlist"));
        m_list->setModel(m_model);
        auto* delegate = new SongRowDelegate(m_list, accent);
        m_list->setItemDelegate(delegate);
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        // The list is given the height of all its rows and has no scroll bar of its own; the
        // surrounding scroll area moves it together with the rest of the content.
        m_list->setFixedHeight(int(rows.size()) * SongRowDelegate::kRowHeight + 2);
        col->addWidget(m_list);
        // Until the signed-in user is known the rows carry no menu.
        m_menus = new SongListMenus(
            m_list, [this](const QModelIndex& i) { return m_userId.isEmpty() ? SongPtr() : m_model->songAt(i); },
            QString());
        connect(delegate, &SongRowDelegate::menuClicked, m_menus, [this](const QModelIndex& index, QPoint global) {
            if (!m_userId.isEmpty()) detach(m_menus->openAt(index, global));
        });
        // The row's heart is the favourite toggle of the swipe actions.
        connect(delegate, &SongRowDelegate::favoriteClicked, this, [this](const QModelIndex& index) {
            // songAt may give no song, and the toggle needs a user, so a click before loadUser has
            // finished does nothing.
            SongPtr song = m_model->songAt(index);
            if (m_userId.isEmpty() || !song) return;
            SongSlidableWrapper::Options o;
            o.song = song;
            o.userId = m_userId;
            detach(SongSlidableWrapper::run(QStringLiteral("favorito"), o, QPointer<QWidget>(this)));
        });
        // _play sets m_busy before its first wait, so a second activation that arrives while a
        // try-out is starting is dropped here.
        connect(delegate, &SongRowDelegate::rowActivated, this, [this](const QModelIndex& index) {
            if (m_busy || !index.isValid() || index.row() >= int(m_songs.size())) return;
            detach(_play(m_songs[size_t(index.row())]));
        });
        // The view's own signal, which Qt emits for the Enter key among others, leads to the same
        // try-out under the same checks as a click on the row.
        connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) {
            if (m_busy || !index.isValid() || index.row() >= int(m_songs.size())) return;
            detach(_play(m_songs[size_t(index.row())]));
        });
    }
    if (isReview) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        auto number = [this](const char* key) {
            // A missing or null count, or one that does not convert to an integer, is shown as 0.
            const std::optional<qint64> n = hasValue(m_content, key) ? json::toInt(m_content[key]) : std::nullopt;
            return QString::number(n.value_or(0));
        };
        row->addWidget(metricTile(number("minutos"), QStringLiteral("minutos"), accent, body), 1);
        row->addWidget(metricTile(number("cancionesDistintas"), QStringLiteral("canciones"), accent, body), 1);
        row->addWidget(metricTile(number("reproducciones"), QStringLiteral("escuchas"), accent, body), 1);
        col->addLayout(row);
    }

    // Has to be set before the first fit, which reads it, and before the event filter goes in,
    // which compares the watched widget with its content.
    m_scroll = scroll;
    fitScrollToContent();
    // The song's card comes later, and its own parts after it: each change
    // of the content's height sizes the scroll area again.
    body->installEventFilter(this);

    auto* actions = new QBoxLayout(QBoxLayout::LeftToRight);
    actions->setSpacing(8);
    if (!m_url.isEmpty()) {
        m_page = new QToolButton(this);
        m_page->setObjectName(QStringLiteral("sharedPage"));
        m_page->setIcon(AppIcons::icon(QStringLiteral("link-variant"), Qt::white, 20));
        m_page->setToolTip(QStringLiteral("Abrir página compartida"));
        m_page->setAccessibleName(QStringLiteral("Abrir página compartida"));
        m_page->setCursor(Qt::PointingHandCursor);
        m_page->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 6px; }"
                                             "QToolButton:hover { background: rgba(255,255,255,20); border-radius: 16px; }"));
        connect(m_page, &QToolButton::clicked, this, &SharedContentDialog::openSharedPage);
        actions->addWidget(m_page);
    }
    actions->addStretch(1);
    m_closeButton = makeButton(QStringLiteral("Cerrar"), QString(), TextStyle);
    connect(m_closeButton, &QPushButton::clicked, this, [this] { detach(_close()); });
    actions->addWidget(m_closeButton);
    // Created for each kind but kept hidden by refresh until m_tried is set, that is, until a
    // try-out has started.
    m_restore = makeButton(QStringLiteral("Volver a mi musica"), QStringLiteral("history"), OutlinedStyle);
    connect(m_restore, &QPushButton::clicked, this, [this]() -> void {
        QPointer<SharedContentDialog> self(this);
        // The lambda captures nothing and takes the pointer as a parameter: parameters are copied
        // into the coroutine's frame, whereas captures live in the lambda object, which is gone
        // once this statement ends, while the coroutine may still be waiting.
        detach([](QPointer<SharedContentDialog> self) -> QCoro::Task<void> {
            const Result<Unit> r = co_await self->_restoreQueue();
            if (self && !r) self->tell(userErrorMessage(r.error()));
        }(self));
    });
    actions->addWidget(m_restore);
    if (isSong) {
        m_play = makeButton(QStringLiteral("Probar"), QStringLiteral("play"), FilledStyle);
        m_play->setDefault(true);
        connect(m_play, &QPushButton::clicked, this, [this] { detach(_play(m_content)); });
        actions->addWidget(m_play);
    }
    content()->addLayout(actions);
    // Three buttons do not fit a phone's width side by side: they stack.
    keepRowWhole(actions);
    // Needs the close and restore buttons to exist, as it uses both without a null check.
    refresh();
    // Comes last because the coroutine starts running at once: should the user id be ready without
    // a wait, it already uses m_menus, m_cardSlot and m_scroll.
    detach(loadUser());
}

// An empty icon name gives a button with text only. Each style also settles the icon's colour, so
// the icon is made after the switch, once that colour is final.
QPushButton* SharedContentDialog::makeButton(const QString& text, const QString& icon, int style) {
    auto* button = new QPushButton(text, this);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(AppFonts::font(14, 600));
    const QColor accent = AppTheme::of(this).primary;
    // Holds for the text and outlined styles; the filled and tonal ones replace it to suit their
    // backgrounds.
    QColor iconColor = accent.lighter(130);
    switch (style) {
    case FilledStyle:
        // The accent comes from the theme and may be light or dark, so text and icon take a colour
        // computed to contrast with it.
        iconColor = AppColors::_getContrastingTextColor(accent);
        button->setStyleSheet(QStringLiteral("QPushButton { color: %3; background: %1; border: none;"
                                             " padding: 9px 18px; border-radius: 18px; }"
                                             "QPushButton:hover { background: %2; }"
                                             "QPushButton:disabled { background: rgba(255,255,255,40); color: rgba(255,255,255,120); }")
                                  .arg(accent.name(), accent.lighter(115).name(), iconColor.name()));
        break;
    case OutlinedStyle:
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                             " padding: 8px 14px; border-radius: 18px; }"
                                             "QPushButton:hover { background: rgba(255,255,255,20); }"
                                             "QPushButton:disabled { color: rgba(255,255,255,90); border-color: rgba(255,255,255,40); }")
                                  .arg(accent.lighter(130).name(), accent.name()));
        break;
    case TonalStyle: {
        // An alpha of 0.25 is written into the style sheet as 64; hovering raises it to 120 on the
        // same colour.
        QColor fill = accent;
        fill.setAlphaF(0.25);
        iconColor = Qt::white;
        button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(%1,%2,%3,%4); border: none;"
                                             " padding: 9px 14px; border-radius: 18px; }"
                                             "QPushButton:hover { background: rgba(%1,%2,%3,120); }"
                                             "QPushButton:disabled { color: rgba(255,255,255,90); }")
                                  .arg(fill.red())
                                  .arg(fill.green())
                                  .arg(fill.blue())
                                  .arg(fill.alpha()));
        break;
    }
    default:
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                             " padding: 9px 14px; border-radius: 18px; }"
                                             "QPushButton:hover { background: rgba(255,255,255,20); }"
                                             "QPushButton:disabled { color: rgba(255,255,255,90); }")
                                  .arg(accent.lighter(130).name()));
    }
    if (!icon.isEmpty()) button->setIcon(AppIcons::icon(icon, iconColor, 18));
    return button;
}

QString SharedContentDialog::coverUrl() const { return m_cover->source(); }

// The scroll area shows as much of the content as the window has room for:
// all of it when it fits, else at least kScrollMinHeight.
void SharedContentDialog::fitScrollToContent() {
    QWidget* body = m_scroll->widget();
    QLayout* col = body->layout();
    // Brings a pending layout up to date first, otherwise the heights below could still be those
    // from before a widget was added.
    col->activate();
    // Before the first layout the viewport has only a small default width. Wrapping the text to
    // that would give far too tall a result, so the card's planned content width is used until a
    // real one exists.
    const int width = m_scroll->viewport()->width() > 100 ? m_scroll->viewport()->width() : kContentWidth;
    // Word-wrapped labels make the height depend on the width; the plain size hint serves only
    // when nothing in the column does so.
    const int needed = col->hasHeightForWidth() ? col->heightForWidth(width) : body->sizeHint().height();
    int room = kScrollMinHeight;
    // Once placed, the route's area less what the card needs besides the
    // scroll area (its title, margins and buttons).
    if (QWidget* host = parentWidget(); host && height() > 0 && m_scroll->height() > 0)
        room = std::max(room, host->height() - 48 - (height() - m_scroll->height()));
    // With a host 800 high, a card 700 high and a scroll area of 450, the rest of the card takes
    // 250 and the room is 800 - 48 - 250 = 502. Content needing 600 then gets 502, and content
    // needing 300 gets 300.
    const int wanted = std::min({needed, room, m_scroll->maximumHeight()});
    // A new minimum height causes another layout and may lead back here through resizeEvent;
    // leaving an unchanged value alone lets that cycle end.
    if (m_scroll->minimumHeight() != wanted) m_scroll->setMinimumHeight(wanted);
}

bool SharedContentDialog::eventFilter(QObject* watched, QEvent* event) {
    // Layout requests come in bursts while the body changes. m_fitLater folds them into one fit on
    // the next turn of the event loop, after the pending changes are in; the timer is bound to the
    // dialog and does not fire once it is destroyed.
    if (m_scroll && watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest && !m_fitLater) {
        m_fitLater = true;
        QTimer::singleShot(0, this, [this] {
            m_fitLater = false;
            fitScrollToContent();
        });
    }
    return AppDialogCard::eventFilter(watched, event);
}

void SharedContentDialog::resizeEvent(QResizeEvent* event) {
    // The base class goes first, so that the fit measures against the new size.
    AppDialogCard::resizeEvent(event);
    // The text wraps to the real width: the content's height follows it.
    fitScrollToContent();
}

// Copies the state flags into the widgets, so it must be called after each change of m_busy,
// m_tried or m_playlistBusy. The two busy flags are independent: a running playlist action leaves
// closing and trying songs available.
void SharedContentDialog::refresh() {
    m_closeButton->setEnabled(!m_busy);
    m_restore->setVisible(m_tried);
    m_restore->setEnabled(!m_busy);
    if (m_play) {
        m_play->setEnabled(!m_busy);
        m_play->setText(m_tried ? QStringLiteral("Probar otra vez") : QStringLiteral("Probar"));
        m_play->setAccessibleName(m_play->text());
        // The play icon gives way to a busy mark while the try-out starts.
        m_play->setIcon(AppIcons::icon(m_busy ? QStringLiteral("timer-sand") : QStringLiteral("play"),
                                       AppColors::_getContrastingTextColor(AppTheme::of(this).primary), 18));
    }
    for (QPushButton* b : {m_copy, m_favorite, m_download})
        if (b) b->setEnabled(!m_playlistBusy);
    if (m_list) m_list->setEnabled(!m_busy);
    // A button shown or renamed: the route places the card again, and its
    // buttons stack when they no longer fit side by side.
    updateGeometry();
}

void SharedContentDialog::tell(const QString& text) { showSnackBar(this, text, kSnackMs); }

// The preview heard on this dialog's card does not outlive it: nothing
// would be left on screen to pause it.
SharedContentDialog::~SharedContentDialog() {
    // The card is a child widget and is deleted only after this body has run, so it can still be
    // asked here. The stop runs detached on the shared player and does not need the dialog any
    // more.
    if (m_card && m_card->isActive()) detach(SongPreviewPlayer::instance().stop(false));
}

QCoro::Task<void> SharedContentDialog::loadUser() {
    QPointer<SharedContentDialog> self(this);
    auto api = VexaService::create();
    const QString userId = co_await api->getSavedSelectedUser();
    if (!self) co_return;
    // A non-empty id is what lets the row menus, the hearts and the playlist's copy and favourite
    // actions work; until then they turn the click away.
    m_userId = userId;
    if (m_menus) m_menus->setUserId(userId);
    if (m_cardSlot && !m_card) {
        m_card = new SongPreviewCard(userId, m_content, std::nullopt, false, m_cardSlot);
        m_cardSlot->layout()->addWidget(m_card);
        // Shown now, not after the event: the layout counts only what shows.
        m_card->show();
        // The card came after the scroll area was sized: size it again, so
        // the card is not left below the fold.
        fitScrollToContent();
    }
    Q_EMIT userIdLoaded();
}

// Takes the song by value because the coroutine outlives the call that started it. The service
// first turns the map into a playable one; then the song either sounds beside a remote session or
// replaces the queue, and in both cases m_tried is set so that closing undoes it.
QCoro::Task<void> SharedContentDialog::_play(Json songMap) {
    QPointer<SharedContentDialog> self(this);
    m_busy = true;
    refresh();
    SocialSharingService service;
    const Result<Json> playable = co_await service.playableSong(std::move(songMap));
    if (!self) co_return;
    QString failure;
    // Failures are gathered in one text: the service's error, the reason given by Song::fromJson,
    // or the general message when that left none. m_tried stays as it was, so an earlier try-out
    // is still owed its undoing.
    if (!playable) {
        failure = playable.error();
    } else if (SongPtr song = Song::fromJson(playable.value(), &failure)) {
        PlaybackController& pc = PlaybackController::instance();
        if (RemotePlaybackService::instance().hasActiveSession()) {
            // The controller mirrors the other device; the try-out sounds here
            // only, so nothing is saved and undoing it pauses this device.
            m_triedBesideRemote = true;
            co_await pc.applyQueueLocally(SongList{song}, 0, 0, std::nullopt, true, pc.volume(), pc.isShuffle);
        } else {
            // Only the first try-out records the queue, before playSong replaces it. From song 5
            // of 12 the listener may try A and then B: the saved index stays 4, whereas saving
            // again would bring back A instead of their music.
            if (!m_savedQueue) {
                m_savedQueue = pc.queue;
                m_savedIndex = pc.currentIndex;
                m_savedPositionMs = pc.positionNotifier.value();
                m_savedPlaying = pc.isPlayingNotifier.value();
                m_savedShuffle = pc.isShuffle;
                m_savedRepeatMode = pc.repeatMode();
                m_savedVolume = pc.volume();
            }
            co_await pc.playSong(song, 0, SongList{song});
        }
        if (!self) co_return;
        m_tried = true;
    } else if (failure.isEmpty()) {
        failure = QStringLiteral("No se pudo reproducir la canción compartida.");
    }
    if (!failure.isEmpty()) tell(userErrorMessage(failure));
    m_busy = false;
    refresh();
    Q_EMIT actionFinished();
}

// Undoes whichever try-outs took place: the one beside a remote session by pausing this device,
// the one that replaced the queue by applying the saved state. Returns an error only when saving
// the restored queue fails; if the dialog disappears during a pause or the restore, it ends
// quietly.
QCoro::Task<Result<Unit>> SharedContentDialog::_restoreQueue() {
    QPointer<SharedContentDialog> self(this);
    PlaybackController& pc = PlaybackController::instance();
    if (m_triedBesideRemote) {
        m_busy = true;
        refresh();
        co_await pc.pauseLocalPlayback();
        if (!self) co_return Unit{};
        m_triedBesideRemote = false;
    }
    // Without a saved queue, or with an empty one, there is nothing to put back and the other
    // branch merely pauses the try-out.
    if (m_savedQueue && !m_savedQueue->isEmpty()) {
        m_busy = true;
        refresh();
        co_await pc.applyQueueLocally(*m_savedQueue, m_savedIndex, m_savedPositionMs, m_savedRepeatMode,
                                      m_savedPlaying, m_savedVolume, m_savedShuffle);
        if (!self) co_return Unit{};
        // The restored queue is saved as well as applied, so the stored queue follows what the
        // controller now holds.
        const Result<Unit> saved = co_await QueueService::instance().saveQueue(false);
        if (!self) co_return saved;
        m_busy = false;
        // On failure m_savedQueue and m_tried are kept: the restore button stays visible and
        // another attempt still has the original queue to work from.
        if (!saved) {
            refresh();
            Q_EMIT actionFinished();
            co_return saved;
        }
        // Dropped only after the save succeeded; the next try-out then records the queue afresh,
        // with whatever the listener has played since.
        m_savedQueue.reset();
        m_tried = false;
    } else {
        // m_busy is still set when the remote try-out was paused above, which keeps this device
        // from being paused a second time.
        if (m_tried && !m_busy) {
            m_busy = true;
            refresh();
            co_await pc.pauseLocalPlayback();
            if (!self) co_return Unit{};
        }
        m_tried = false;
        m_busy = false;
    }
    refresh();
    Q_EMIT actionFinished();
    co_return Unit{};
}

// The way out for the close button, Escape and the back action. It gives the queue back first and
// stays open with a message if that fails, since the saved queue exists only in this dialog.
QCoro::Task<void> SharedContentDialog::_close() {
    QPointer<SharedContentDialog> self(this);
    // A try-out or restore in progress must finish first; leaving halfway would lose track of what
    // has to be undone.
    if (m_busy) co_return;
    if (m_tried) {
        const Result<Unit> r = co_await _restoreQueue();
        if (!self) co_return;
        if (!r) {
            tell(userErrorMessage(r.error()));
            co_return;
        }
    }
    close(QVariant());
}

void SharedContentDialog::keyPressEvent(QKeyEvent* event) {
    // The key is accepted even while busy, so it never reaches the base class, whose handling
    // would not pass through the restore.
    if (event->key() == Qt::Key_Escape) {
        if (!m_busy) detach(_close());
        event->accept();
        return;
    }
    AppDialogCard::keyPressEvent(event);
}

QCoro::Task<void> SharedContentDialog::_favoritePlaylist() {
    QPointer<SharedContentDialog> self(this);
    std::optional<qint64> id;
    // "id" is tried first, and "playlistId" only when that is absent or not an integer: "abc" and
    // "48" give 48.
    if (hasValue(m_content, "id")) id = integerText(m_content["id"]);
    if (!id && hasValue(m_content, "playlistId")) id = integerText(m_content["playlistId"]);
    // Checked before the busy flag, so the listener is told about a missing id or user even while
    // another playlist action is running.
    if (!id || m_userId.isEmpty()) {
        tell(kNoPlaylistId);
        co_return;
    }
    if (m_playlistBusy) co_return;
    m_playlistBusy = true;
    refresh();
    auto api = VexaService::create();
    const Result<bool> r = co_await api->updateFavoritePlaylist(m_userId, QString::number(*id), QStringLiteral("agregar"));
    if (!self) co_return;
    if (r)
        tell(r.value() ? QStringLiteral("Playlist guardada en favoritos") : QStringLiteral("No se pudo guardar en favoritos"));
    m_playlistBusy = false;
    refresh();
    Q_EMIT actionFinished();
}

QCoro::Task<void> SharedContentDialog::_copyPlaylist() {
    QPointer<SharedContentDialog> self(this);
    if (m_playlistBusy || m_userId.isEmpty()) co_return;
    m_playlistBusy = true;
    refresh();
    // Entries without an integer id are left out, while order and repeats are kept: ids 7, "x", 9,
    // 7 become 7, 9, 7.
    Json ids = Json::array();
    for (const Json& entry : m_songs)
        if (hasValue(entry, "id"))
            if (const std::optional<qint64> n = integerText(entry["id"])) ids.push_back(*n);
    // Reads the link's title instead of m_title, whose fallback is worded for any kind of content;
    // an untitled playlist is created as "Playlist compartida".
    QString title = textAt(m_content, "titulo");
    if (title.isEmpty()) title = QStringLiteral("Playlist compartida");
    auto api = VexaService::create();
    const Result<bool> r = co_await api->crearPlaylistPropiaDesdeExplorar(
        ids, QStringLiteral("Guardada desde una playlist compartida en Vexa Rodiz"), false, title, m_userId);
    if (!self) co_return;
    if (r) tell(r.value() ? QStringLiteral("Playlist agregada a tu biblioteca") : QStringLiteral("No se pudo agregar la playlist"));
    m_playlistBusy = false;
    refresh();
    Q_EMIT actionFinished();
}

// Holds m_playlistBusy until the last song is done, so the copy and favourite buttons stay
// disabled as well, though the dialog can still be closed.
QCoro::Task<void> SharedContentDialog::_downloadPlaylist() {
    QPointer<SharedContentDialog> self(this);
    if (m_playlistBusy || m_songs.empty()) co_return;
    m_playlistBusy = true;
    refresh();
    // Said before the wait, because the closing message appears only if the dialog is still open
    // when the downloads end.
    tell(QStringLiteral("La descarga continuará en segundo plano"));
    // Entries that Song::fromJson cannot read are skipped here, unlike in the list, where they
    // keep their row.
    SongList songs;
    for (const Json& entry : m_songs)
        if (SongPtr s = Song::fromJson(entry)) songs << s;
    // Not tied to the dialog: the download goes on after it closes.
    co_await DownloadService::downloadAllSongs(songs);
    if (!self) co_return;
    tell(QStringLiteral("Playlist descargada"));
    m_playlistBusy = false;
    refresh();
    Q_EMIT actionFinished();
}

void SharedContentDialog::openSharedPage() {
    // The address comes with the link, so it is parsed strictly and must be https with a host
    // before it is opened. A plain http address, like one the launcher fails to open, ends in the
    // kPageFailed message.
    const QUrl url(m_url, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !UrlLauncher::open(url))
        tell(kPageFailed);
}

QCoro::Task<void> showSharedContentDialog(AppNavigator* navigator, Json link) {
    if (!navigator) co_return;
    // Held through a QPointer because the back handler below may be called after the dialog has
    // been deleted.
    QPointer<SharedContentDialog> dialog = new SharedContentDialog(link);
    RouteOptions options;
    options.name = QStringLiteral("shared-content");
    // A click beside the dialog must not dismiss it: that would bypass _close and leave the
    // try-out in place of the listener's queue.
    options.barrierDismissible = false;
    // The back action closes through the dialog, which first gives the
    // listener's queue back when a try-out is owed.
    options.onBack = [dialog] {
        if (dialog && !dialog->isBusy()) detach(dialog->_close());
    };
    co_await navigator->pushForResult(dialog, RouteKind::Dialog, options);
}
