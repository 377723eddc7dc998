#pragma once
#include "widgets/song.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <functional>

class CachedImage;
class DesktopGlassPanel;

// One song of a desktop grid: cover with a shade and a play badge, title
// and artist line. A tap plays the song at its index in the card's queue; a
// secondary click or a long press opens the song menu at the pointer.
class DesktopSongCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;
    DesktopSongCard(SongPtr song, SongList queue, int index, QString userId, std::function<void()> onChanged = {},
                    QWidget* parent = nullptr);

    SongPtr song() const { return m_song; }
    const SongList& queue() const { return m_queue; }
    int index() const { return m_index; }
    QString userId() const { return m_userId; }
    // The artist line: the artist names joined, else the artist text, else
    // "Artista desconocido".
    static QString artistLine(const Song& song);
    bool isCurrent() const;
    // What the cover shows: a local cover file, a cover URL, or the fallback
    // tile (empty).
    QString coverSource() const;
    // The one place that opens the song menu (right click and long press);
    // `onChanged` runs when it closes.
    void openSongMenu(const QPoint& localPos);

Q_SIGNALS:
    void songMenuRequested(const QPoint& globalPos);
    void playRequested(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    int textHeight() const;
    SongPtr m_song;
    SongList m_queue;
    int m_index;
    QString m_userId;
    std::function<void()> m_onChanged;
    CachedImage* m_cover = nullptr;
    QWidget* m_shade;
    QTimer m_longPress;
    QPoint m_pressPos;
    bool m_pressed = false;
};

// A titled grid of songs on a glass panel: the first `maxItems` songs as
// cards, the count of all of them in a pill. The grid never scrolls by
// itself and is as high as its rows.
class DesktopSongGridSection : public QWidget {
    Q_OBJECT
public:
    DesktopSongGridSection(QString title, QString subtitle, SongList songs, QString userId, int maxItems = 12,
                           std::function<void()> onChanged = {}, QWidget* parent = nullptr);
    QList<DesktopSongCard*> cards() const { return m_cards; }
    QString countText() const;
    int columns() const { return m_columns; }
    int rowHeight() const;
    int maxTileWidth() const;
    bool isEmptyBox() const { return m_panel == nullptr; }
    DesktopGlassPanel* panel() const { return m_panel; }
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutCards();
    int gridHeightFor(int width) const;
    SongList m_songs;
    QList<DesktopSongCard*> m_cards;
    DesktopGlassPanel* m_panel = nullptr;
    QWidget* m_grid = nullptr;
    QLabel* m_count = nullptr;
    int m_columns = 1;
};
