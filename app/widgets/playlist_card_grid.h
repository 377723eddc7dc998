#pragma once
// The grid of playlist cards of the playlists section: a cover filling each
// card under a dark gradient, the title and likes at the bottom, the song
// count at the top right and, when allowed, the favourite star at the top
// left. Tiles follow the width the screen was told.
#include "platform/json.h"

#include <QWidget>
#include <functional>

class CachedImage;
class QToolButton;

struct PlaylistGridMetrics {
    int maxTile = 230;
    double aspect = 1.05;  // width / height
    int gap = 16;
    int star = 30;
    int starPadding = 6;
    static PlaylistGridMetrics forWidth(int windowWidth);
};

// The picture a card shows: the playlist's cover address, else its first
// song's downloaded cover, else that song's cover address; empty for none.
QString playlistCardPicture(const Json& playlist);
// A server cover address made absolute on the service base; local files and
// full addresses stay as they are.
QString playlistPictureSource(const QString& source);
// The likes of a card: `pulgares_arriba`, else `likes`, else 0.
int playlistCardLikes(const Json& playlist);

class PlaylistCard : public QWidget {
    Q_OBJECT
public:
    PlaylistCard(const Json& playlist, bool withStar, bool starred, const PlaylistGridMetrics& metrics,
                 QWidget* parent = nullptr);
    QToolButton* starButton() const { return m_star; }
    // Shows the card as a favourite or not (its star, tooltip and name).
    void setStarred(bool starred);
    CachedImage* picture() const { return m_picture; }
    const QString& title() const { return m_title; }
    // What a screen reader hears for a card.
    static QString accessibleText(const QString& title, int songs, int likes, bool favourite);

Q_SIGNALS:
    void clicked();
    void starClicked();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    friend class PlaylistCardOverlay;
    CachedImage* m_picture;
    QWidget* m_overlay;
    QToolButton* m_star = nullptr;
    QString m_title;
    bool m_starred = false;
    int m_likes = 0;
    int m_count = 0;
    PlaylistGridMetrics m_metrics;
    bool m_pressed = false;
    bool m_hovered = false;
};

class PlaylistCardGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 16;
    PlaylistCardGrid(Json playlists, bool allowFavoriteTap, std::function<bool(const Json&)> isFavorite,
                     QWidget* parent = nullptr);
    const Json& playlists() const { return m_playlists; }
    int columns() const { return m_columns; }
    QSize tileSize() const { return m_tile; }
    PlaylistGridMetrics metrics() const { return m_metrics; }
    QList<PlaylistCard*> cards() const { return m_cards; }
    // Reads each card's favourite mark again (the same cards, focus kept).
    void refreshMarks();
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void opened(int index);
    void favoriteTapped(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void relayout();
    struct Geometry {
        int columns = 1;
        QSize tile;
        int height = 0;
    };
    Geometry geometryFor(int width) const;
    Json m_playlists;
    bool m_allowFavoriteTap;
    std::function<bool(const Json&)> m_isFavorite;
    QList<PlaylistCard*> m_cards;
    PlaylistGridMetrics m_metrics;
    int m_columns = 1;
    QSize m_tile;
};
