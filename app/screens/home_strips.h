#pragma once
#include "platform/json.h"
#include "widgets/song.h"

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class SongCoverThumbnails;
class SongListModel;

// A list view that lays its items out sideways and scrolls only sideways:
// one row, or (with `rows` > 1) columns of that many items. Horizontal wheel
// turns scroll it; vertical ones are left to the page around it. Tab
// reaches it; the arrows move between its items (the current one ringed)
// and Enter or Space activates the current item.
class HorizontalStripView : public QListView {
    Q_OBJECT
public:
    explicit HorizontalStripView(int rows = 1, QWidget* parent = nullptr);

Q_SIGNALS:
    // Enter or Space on the current item.
    void keyActivated(const QModelIndex& index);

protected:
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The current item while the focus is elsewhere: a list without the
    // focus has none, so a reader hears no focused item in it.
    int m_keptRow = 0;
};

// The loading row: `count` dark placeholders of `item` size (circles or
// rounded squares), optionally under a title, in a row `height` high.
class StripSkeleton : public QWidget {
    Q_OBJECT
public:
    StripSkeleton(int count, QSize item, int radius, bool circular, int height, QString title = {},
                  QWidget* parent = nullptr);
    int count() const { return m_count; }
    QSize itemSize() const { return m_item; }
    bool circular() const { return m_circular; }
    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_count;
    QSize m_item;
    int m_radius;
    bool m_circular;
    QString m_title;
};

// A square song card of the home carousels: the cover (or the note tile),
// a dark shade rising from the bottom, a heart for favourites, a pill with
// the play count, the title in at most two centred lines, an accent veil on
// the playing song and the three-dot menu button.
class HomeSongCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    HomeSongCardDelegate(QWidget* view, int cardSize);
    void setCardSize(int size) { m_size = size; }
    int cardSize() const { return m_size; }
    void setAccent(const QColor& accent) { m_accent = accent; }
    static QRect menuRect(const QRect& card);
    // The text of the play-count pill; empty when there is none.
    static QString playCountText(const Song& song);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    void cardActivated(const QModelIndex& index);
    void menuClicked(const QModelIndex& index, QPoint globalPoint);

private:
    QPointer<QWidget> m_view;
    int m_size;
    QColor m_accent;
    SongCoverThumbnails* m_covers;
};

// The radio seeds of one kind ("artista" or "genero") as the server sent them.
class RadioSeedModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ImageRole = Qt::UserRole + 1 };
    explicit RadioSeedModel(QString kind, QObject* parent = nullptr);
    void setSeeds(QList<Json> seeds);
    const QList<Json>& seeds() const { return m_seeds; }
    QString kind() const { return m_kind; }
    // The name a tile shows: the seed's "nombre", else "Desconocido".
    static QString tileName(const Json& seed);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QString m_kind;
    QList<Json> m_seeds;
};

// A radio tile: a round avatar on the accent (the artist's picture, a
// person icon, or an equaliser for genres) over the name in two lines.
class RadioSeedDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    RadioSeedDelegate(QWidget* view, bool compact);
    void setCompact(bool compact) { m_compact = compact; }
    void setAccent(const QColor& accent) { m_accent = accent; }
    int tileWidth() const { return m_compact ? 112 : 124; }
    int avatarSize() const { return m_compact ? 68 : 74; }
    int gridHeight() const { return m_compact ? 238 : 252; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QPointer<QWidget> m_view;
    bool m_compact;
    QColor m_accent;
    SongCoverThumbnails* m_images;
};

// Paints `text` centred in `rect` in at most `lines` lines, the last one cut
// with an ellipsis.
void drawWrappedText(QPainter* painter, const QRect& rect, const QString& text, int lines, Qt::Alignment align);

class QScrollArea;
// The pages' vertical scroller: transparent, with the thin themed scroll bar
// and the shared drag scrolling; it takes `content` as its widget.
QScrollArea* verticalScroller(QWidget* content);
