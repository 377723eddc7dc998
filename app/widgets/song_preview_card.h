#pragma once
#include "platform/json.h"
#include "widgets/song.h"

#include <QColor>
#include <QWidget>
#include <optional>

class CachedImage;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;
class QVariantAnimation;
class QPainter;
class SlidableSongCard;
class SongContextMenuWrapper;

// A song that reached the listener through someone else, heard in place
// through the one song preview player (never the play queue): cover, title,
// artist, a thin seek bar over the preview, "Siguiente" and "Cola" to move
// the song into the main player, and the play button. The card of the loaded
// preview lights up in the accent colour and follows the player; every
// other card shows the song's own length and cannot be dragged. The song
// menu opens from the three dots, a secondary click or a long press; a
// swipe from the end side uncovers the favourite toggle, "Siguiente" and
// "Radio".
class SongPreviewCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSnackMs = 4000;
    static constexpr int kAnimationMs = 260;

    SongPreviewCard(QString userId, Json content, std::optional<QColor> accent = std::nullopt, bool compact = false,
                    QWidget* parent = nullptr);

    // "m:ss" below an hour, "h:mm:ss" from an hour on, at most 99:59:59.
    static QString timeText(qint64 ms);

    std::optional<qint64> songId() const { return m_id; }
    SongPtr song() const { return m_song; }
    // The loaded preview is this card's song.
    bool isActive() const;
    QPushButton* playButton() const { return m_play; }
    QToolButton* nextButton() const { return m_next; }
    QToolButton* queueButton() const { return m_queue; }
    QSlider* seekBar() const { return m_seek; }
    QLabel* positionLabel() const { return m_position; }
    QLabel* durationLabel() const { return m_duration; }
    SongContextMenuWrapper* menuWrapper() const { return m_wrapper; }
    SlidableSongCard* swipe() const { return m_swipe; }

Q_SIGNALS:
    // A press of the play button has been answered.
    void toggleFinished();

private:
    void refresh();
    void paintFace(QPainter& p, const QRect& rect);
    QColor accent() const;

    QString m_userId;
    Json m_content;
    std::optional<QColor> m_accent;
    std::optional<qint64> m_id;
    SongPtr m_song;
    CachedImage* m_cover = nullptr;
    QPushButton* m_play = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_queue = nullptr;
    QSlider* m_seek = nullptr;
    QLabel* m_position = nullptr;
    QLabel* m_duration = nullptr;
    SongContextMenuWrapper* m_wrapper = nullptr;
    SlidableSongCard* m_swipe = nullptr;
    QVariantAnimation* m_glow = nullptr;
    qreal m_lit = 0;
    bool m_dragging = false;
};
