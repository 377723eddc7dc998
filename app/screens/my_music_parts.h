#pragma once
// The painted rows and tiles of the favourites library and its small
// controls: the phone card, the desktop tile, the embedded row, the search
// bar, the one-tab strip, the batch progress and the download choice sheet.
#include "widgets/song.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <optional>

class SongCoverThumbnails;
class SlidableSongRows;
class QLabel;

namespace my_music {
// What a list row is asked for while it paints: the accent, the playing
// song, the downloaded ids, the open swipe pane.
struct RowContext {
    std::function<QColor()> accent;
    std::function<QString()> currentId;
    std::function<const QSet<QString>&()> downloadedIds;
};

// The cover a row shows: the downloaded cover file when the song names one,
// else an http(s) address, else none (the placeholder).
QString coverSourceFor(const Song& song);
// The placeholder: a 0xFF303030 box with a white music note at 38 %.
void drawCoverOrPlaceholder(QPainter* painter, const QRectF& rect, const QImage& image, qreal radius);
// The embedded row's artist text: the names joined with ", ", else the
// artist text, else "Artista desconocido".
QString embeddedArtistText(const Song& song);
}  // namespace my_music

// The phone-style card: number, 62 px cover with the download mark, title,
// album and the artist names, the download button, the menu button.
class FavoriteCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 94;
    static constexpr int kCover = 62;
    enum class Part { None, Card, Download, Menu, Artist };
    struct Hit {
        Part part = Part::None;
        QString artist;
    };

    FavoriteCardDelegate(QWidget* view, my_music::RowContext context);
    void setSwipe(SlidableSongRows* swipe) { m_swipe = swipe; }
    // The card inside a row, and its parts.
    static QRect cardRect(const QRect& row);
    static QRect downloadRect(const QRect& row);
    static QRect menuRect(const QRect& row);
    static QRect coverRect(const QRect& row);
    // Where each artist name is drawn (one line, names side by side).
    static QList<QPair<QRect, QString>> artistRects(const QRect& row, const Song& song);
    static Hit hitAt(const QRect& row, const Song& song, bool showsDownload, QPoint point);
    bool showsDownloadButton(const Song& song) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    void playRequested(const QModelIndex& index);
    void downloadRequested(const QModelIndex& index);
    void menuRequested(const QModelIndex& index, QPoint globalPoint);
    void artistRequested(const QString& name);

private:
    void paintCard(QPainter* painter, const QRect& row, const Song& song, int number) const;
    void watchProgress(const QString& songId) const;
    QPointer<QWidget> m_view;
    my_music::RowContext m_context;
    SongCoverThumbnails* m_covers;
    QPointer<SlidableSongRows> m_swipe;
    mutable QSet<QString> m_watched;
};

// The desktop page's tile: square cover with a play badge on hover, title
// and artist line. Its size comes from the grid it sits in.
class FavoriteTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    FavoriteTileDelegate(QWidget* view, my_music::RowContext context);
    void setTileSize(QSize size) { m_tile = size; }
    QSize tileSize() const { return m_tile; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    void playRequested(const QModelIndex& index);

private:
    QPointer<QWidget> m_view;
    my_music::RowContext m_context;
    SongCoverThumbnails* m_covers;
    QSize m_tile{156, 208};
};

// The embedded list's row: 66 px, number, 48 px cover, title over the
// artist text, the equaliser when playing, the menu button top right.
class EmbeddedFavoriteRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 66;
    EmbeddedFavoriteRowDelegate(QWidget* view, my_music::RowContext context);
    static QRect menuRect(const QRect& row);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    void playRequested(const QModelIndex& index);
    void menuRequested(const QModelIndex& index, QPoint globalPoint);

private:
    QPointer<QWidget> m_view;
    my_music::RowContext m_context;
    SongCoverThumbnails* m_covers;
};

// The desktop page's grid. Its viewport is opaque and paints a kept copy of
// what lies behind it (the page background and the translucent panel it
// sits in) under the tiles, so a scroll frame repaints the tiles only, not
// the panel and the page behind them. The copy is made again when the
// grid's size, its place in the window or the window's size change, or
// after invalidateBackdrop() (the look or the accent changed).
class FavoritesGridView : public QListView {
public:
    explicit FavoritesGridView(QWidget* parent = nullptr);
    void invalidateBackdrop();
    // How many times the copy was made (tests and benchmarks).
    int backdropRenders() const { return m_renders; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void renderBackdrop();
    QImage m_backdrop;
    QPoint m_offset;
    QSize m_windowSize;
    int m_renders = 0;
};

// The rounded dark search field "Buscar en favoritos..." with its red
// search icon.
class FavoritesSearchBar : public QLineEdit {
    Q_OBJECT
public:
    explicit FavoritesSearchBar(QWidget* parent = nullptr);
};

// The library's tab strip: one tab, "Favoritos", always selected.
class LibraryTabStrip : public QWidget {
    Q_OBJECT
public:
    explicit LibraryTabStrip(QColor accent, QWidget* parent = nullptr);
    void setAccent(const QColor& accent);
    QSize sizeHint() const override { return {200, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_accent;
};

// The batch progress: a thin bar and the counts, in the phone form
// ("3 / 10 descargadas") or the desktop form ("3 / 10 (30%)").
class FavoritesBatchProgress : public QWidget {
    Q_OBJECT
public:
    enum class Form { Phone, Desktop };
    FavoritesBatchProgress(Form form, QColor accent, QWidget* parent = nullptr);
    // Reads the shared batch counters again.
    void refresh();
    QString text() const;
    double fraction() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Form m_form;
    QColor m_accent;
};

// The sheet "Descargar favoritos": the count line and one button per
// choice; the route ends with the chosen value (-1, 100, 200, 500).
QWidget* buildDownloadChoiceSheet(int count, const QColor& accent);
// Shows it on the navigator of `context` and waits for the choice.
QCoro::Task<std::optional<int>> showDownloadChoiceSheet(QPointer<QWidget> context, int count, QColor accent);
