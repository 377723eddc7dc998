#pragma once
#include "platform/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractItemView;
class QModelIndex;
class QTimer;

// Wraps an album or playlist card: a secondary click or a long press opens
// the one-entry menu "Añadir canciones a playlist", which leads to the song
// picker; the picker's confirmation adds the chosen songs one after another.
class AlbumContextMenuWrapper : public QObject {
    Q_OBJECT
public:
    // What the song picker hands back: the chosen song ids, the chosen
    // playlist (none: it created a new one holding the songs already).
    struct Choice {
        QStringList songIds;
        std::optional<QString> playlistId;
    };
    // Shows the picker for the card's songs and the user; none when it was
    // dismissed. The album picker screen installs itself here.
    using Picker = std::function<QCoro::Task<std::optional<Choice>>(QPointer<QWidget> context, Json songs, QString userId)>;
    static void setPicker(Picker picker);

    static constexpr int kLongPressMs = 500;
    AlbumContextMenuWrapper(QWidget* card, Json songs);
    // One wrapper for every card of a painted grid: the menu offers the songs
    // of the card under the pointer (none: no menu there). Right click, the
    // menu key and a long press all open it.
    using SongsAt = std::function<Json(const QModelIndex& index)>;
    AlbumContextMenuWrapper(QAbstractItemView* view, SongsAt songsAt);

    std::optional<QPoint> lastPosition() const { return m_position; }
    QCoro::Task<void> _mostrarMenu();
    QCoro::Task<void> _mostrarModalSeleccion();

    // Adds the songs to the playlist one request after another; answers the
    // message for the user: every song added, how many of how many when some
    // were refused, or the failure when none was.
    using AddCall = std::function<QCoro::Task<bool>(QString playlistId, QString songId, QString userId)>;
    static QCoro::Task<QString> addSongs(QStringList songIds, QString playlistId, QString userId, AddCall add);
    static QString summaryFor(int added, int total);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Takes the songs of the card at the viewport point; false when none.
    bool aimAt(const QPoint& local, const QPoint& global);
    QPointer<QAbstractItemView> m_view;
    SongsAt m_songsAt;
    QPoint m_pressed;
    bool m_longPressFired = false;
    QPointer<QWidget> m_card;
    Json m_songs;
    std::optional<QPoint> m_position;
    QTimer* m_longPress;
};
