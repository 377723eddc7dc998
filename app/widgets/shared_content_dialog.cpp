#include "widgets/shared_content_dialog.h"
#include "core/navigator.h"
#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "services/app_api_config.h"
#include "theme/app_theme.h"
#include "widgets/cached_image.h"

#include <QLabel>
#include <QPointer>

namespace {
QString textOf(const Json& map, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (map.is_object() && map.contains(key) && !map[key].is_null()) {
            const QString t = json::text(map[key]).trimmed();
            if (!t.isEmpty()) return t;
        }
    }
    return QString();
}

QString kindLabel(const QString& kind) {
    if (kind == QLatin1String("cancion")) return QStringLiteral("Canción");
    if (kind == QLatin1String("playlist")) return QStringLiteral("Playlist");
    if (kind == QLatin1String("album")) return QStringLiteral("Álbum");
    if (kind == QLatin1String("artista")) return QStringLiteral("Artista");
    return QStringLiteral("Contenido");
}
}  // namespace

SharedContentDialog::SharedContentDialog(const Json& link, QWidget* parent)
    : AppDialogCard(QStringLiteral("Te compartieron"), QStringLiteral("share-variant"), parent) {
    setObjectName(QStringLiteral("SharedContentDialog"));
    const QString kind = textOf(link, {"tipo"});
    const Json songMap = link.is_object() && link.contains("cancion") && link["cancion"].is_object()
                             ? link["cancion"]
                             : Json::object();
    m_title = textOf(link, {"titulo", "title", "nombre"});
    if (m_title.isEmpty()) m_title = textOf(songMap, {"titulo"});
    m_artist = textOf(link, {"artista", "artist", "subtitulo"});
    if (kind == QLatin1String("cancion") && !songMap.empty()) m_song = Song::fromJson(songMap);
    if (m_artist.isEmpty() && m_song && m_song->artist) m_artist = *m_song->artist;
    if (m_title.isEmpty()) m_title = m_song ? m_song->title : QStringLiteral("Sin título");

    auto* row = new QHBoxLayout();
    row->setSpacing(16);
    m_cover = new CachedImage(this);
    m_cover->setFixedSize(96, 96);
    m_cover->setCornerRadius(12);
    m_cover->setPlaceholderIcon(kind == QLatin1String("cancion") ? QStringLiteral("music-note")
                                                                 : QStringLiteral("playlist-music"));
    QString cover = textOf(link, {"portada", "portada_url", "cover", "imagen"});
    if (cover.isEmpty()) cover = textOf(songMap, {"portada_url", "portada"});
    if (!cover.isEmpty()) {
        const std::optional<QString> absolute = AppApiConfig::absoluteUrl(cover);
        // Covers are only ever fetched over the web.
        if (absolute && (absolute->startsWith(QLatin1String("https://")) ||
                         absolute->startsWith(QLatin1String("http://"))))
            m_cover->setSource(*absolute);
    }
    row->addWidget(m_cover, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* kindText = new QLabel(kindLabel(kind).toUpper(), this);
    kindText->setFont(AppFonts::font(11, 700));
    kindText->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150); background: transparent;"));
    auto* title = new QLabel(m_title, this);
    title->setObjectName(QStringLiteral("sharedTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setFont(AppFonts::font(18, 700));
    title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    auto* artist = new QLabel(m_artist, this);
    artist->setObjectName(QStringLiteral("sharedArtist"));
    artist->setTextFormat(Qt::PlainText);
    artist->setWordWrap(true);
    artist->setFont(AppFonts::font(14, 500));
    artist->setStyleSheet(QStringLiteral("color: rgba(255,255,255,200); background: transparent;"));
    texts->addWidget(kindText);
    texts->addWidget(title);
    texts->addWidget(artist);
    const QString by = textOf(link, {"compartidoPor", "compartido_por", "username"});
    if (!by.isEmpty()) {
        auto* byLabel = new QLabel(QStringLiteral("Compartido por ") + by, this);
        byLabel->setTextFormat(Qt::PlainText);
        byLabel->setFont(AppFonts::font(12, 400));
        byLabel->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150); background: transparent;"));
        texts->addWidget(byLabel);
    }
    texts->addStretch(1);
    row->addLayout(texts, 1);
    content()->addLayout(row);

    addAction(QStringLiteral("Cerrar"), false);
    if (m_song) m_play = addAction(QStringLiteral("Reproducir"), true, true, QStringLiteral("play"));
}

QString SharedContentDialog::coverUrl() const { return m_cover->source(); }

QCoro::Task<void> showSharedContentDialog(AppNavigator* navigator, Json link) {
    if (!navigator) co_return;
    auto* dialog = new SharedContentDialog(link);
    SongPtr song = dialog->song();
    RouteOptions options;
    options.name = QStringLiteral("shared-content");
    options.barrierDismissible = false;
    const QVariant result = co_await navigator->pushForResult(dialog, RouteKind::Dialog, options);
    // Playback starts after the dialog has closed and is not waited for.
    if (result.toBool() && song) detach(PlaybackController::instance().playSong(song, 0, SongList{song}));
}
