#pragma once
#include "platform/json.h"
#include "presentation/search_results.h"
#include "widgets/song.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

class SongCoverThumbnails;

// The songs tab of the search page as one list: section headers by position,
// the song rows and the paging footer.
class SearchSongsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, SongRole, SongIndexRole, HeaderRole };
    enum class Footer { none, loading, failed, count };

    explicit SearchSongsModel(QObject* parent = nullptr);
    // Replaces the list; `songs` are the records made from the song maps.
    void setSongs(SongList songs, bool hasFavorites, Footer footer, QString currentId);
    const SongList& songs() const { return m_songs; }
    Footer footer() const { return m_footer; }
    const QString& currentId() const { return m_currentId; }
    search_results::SongsTabEntry entryAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    SongList m_songs;
    QMap<int, QString> m_headers;
    Footer m_footer = Footer::none;
    QString m_currentId;
};

// Paints the entries of SearchSongsModel; nothing in a row is a widget.
class SearchSongDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 46;
    static constexpr int kRowHeight = 92;
    static constexpr int kFooterHeight = 58;
    static constexpr int kThumb = 62;

    SearchSongDelegate(QWidget* view, QColor accent);
    void setAccent(const QColor& accent) { m_accent = accent; }

    // The parts of a song row that take their own clicks.
    static QRect menuRect(const QRect& row);
    // Artist names of the row with the rectangle each takes.
    QList<QPair<QString, QRect>> artistRects(const QRect& row, const Song& song) const;
    static QRect footerButtonRect(const QRect& row);
    // A header bar's title and note boxes; the note is left out (an empty
    // box) when both do not fit, so the title keeps its whole text.
    struct HeaderBoxes {
        QRect title;
        QRect note;
    };
    static HeaderBoxes headerBoxes(const QRect& bar, const QString& header);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    void songActivated(int songIndex);
    void artistClicked(const QString& name);
    void menuClicked(int songIndex, QPoint globalPoint);
    void retryClicked();

private:
    QRect textColumn(const QRect& row) const;
    QPointer<QWidget> m_view;
    QColor m_accent;
    SongCoverThumbnails* m_covers;
};

// The artists, albums and playlists tabs: one grid of painted cards.
class SearchGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { artists, albums, playlists, artistAlbums };
    enum Role { ItemRole = Qt::UserRole + 1 };
    explicit SearchGridModel(Kind kind, QObject* parent = nullptr);
    Kind kind() const { return m_kind; }
    void setItems(Json items);
    const Json& items() const { return m_items; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // What a card shows.
    struct Card {
        QString title;
        QString subtitle;
        QString cover;
        int songCount = 0;
    };
    Card cardAt(int row) const;

private:
    Kind m_kind;
    Json m_items = Json::array();
};

class SearchGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    SearchGridDelegate(QWidget* view, SearchGridModel::Kind kind, QColor accent);
    // The view it paints: its covers load through that view's services and
    // repaint it on arrival (the grid view calls this).
    void setView(QWidget* view);
    SongCoverThumbnails* covers() const { return m_covers; }
    void setAccent(const QColor& accent) { m_accent = accent; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    void setCellSize(QSize size) { m_cell = size; }

Q_SIGNALS:
    void activated(int row);

private:
    QPointer<QWidget> m_view;
    SearchGridModel::Kind m_kind;
    QColor m_accent;
    QSize m_cell{185, 243};
    SongCoverThumbnails* m_covers = nullptr;
};

// A grid view of cards at most `maxCell` wide, `gap` apart, with a width to
// height ratio; the empty text stands centred when there are no items.
class SearchGridView : public QListView {
    Q_OBJECT
public:
    SearchGridView(SearchGridModel* model, SearchGridDelegate* delegate, int maxCell, double ratio, QString emptyText,
                   QWidget* parent = nullptr, int gap = 12);
    QSize cellSize() const { return m_cell; }
    const QString& emptyText() const { return m_emptyText; }
    bool showsEmptyText() const;
    // Gives every card the album menu (secondary click, menu key, long
    // press) over the songs `songsOf` answers for its row; rows with no
    // songs get no menu.
    void offerAlbumMenu(std::function<Json(int row)> songsOf);
    // The cards' badges, rings and glows take `accent` from the next frame.
    void setAccent(const QColor& accent);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fit();
    SearchGridModel* m_model;
    SearchGridDelegate* m_delegate;
    int m_maxCell;
    double m_ratio;
    int m_gap;
    QString m_emptyText;
    QSize m_cell;
};
