#pragma once
#include "platform/json.h"
#include "widgets/app_dialog_card.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>

class AppNavigator;
class CachedImage;

// What someone shared with the user: the cover, the title, the artist and
// who shared it, and for a song an action that plays it. Built from the
// server's "enlace" map.
class SharedContentDialog : public AppDialogCard {
    Q_OBJECT
public:
    explicit SharedContentDialog(const Json& link, QWidget* parent = nullptr);
    QString itemTitle() const { return m_title; }
    QString itemArtist() const { return m_artist; }
    QString coverUrl() const;
    // The shared song, when the link is a song that can be played.
    SongPtr song() const { return m_song; }
    QPushButton* playButton() const { return m_play; }

private:
    QString m_title, m_artist;
    SongPtr m_song;
    CachedImage* m_cover;
    QPushButton* m_play = nullptr;
};

// Opens the dialog on `navigator` (not dismissed by a tap outside it) and
// completes when it closes; the play action starts the song first.
QCoro::Task<void> showSharedContentDialog(AppNavigator* navigator, Json link);
