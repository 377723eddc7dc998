#pragma once
#include "widgets/song.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QMargins>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <functional>

class QAbstractItemView;
class QInputEvent;
class QModelIndex;

// Where the menu opens, measured inside the overlay (the navigator): the
// distances of its origin from the overlay's four edges.
struct SongMenuPosition {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const SongMenuPosition&) const = default;
};

// The origin rule shared by every way of opening the menu: the point moves
// left/up so that the menu, at its own size (the popup's size hint unless
// given), starting there fits in the overlay, and never past its top-left
// corner (an overlay smaller than the menu shows the menu's top-left part).
SongMenuPosition songMenuPositionFor(QSize overlay, QPoint point, QSize menu = {});

// The menu's entry values, in order (dividers not included).
QStringList songMenuValues(bool isFavorite);

// The popup itself: nine painted entries in four groups. Each entry is a
// button named after its value; choosing one pops the route with the value.
class SongContextMenu : public QWidget {
    Q_OBJECT
public:
    explicit SongContextMenu(bool isFavorite, QWidget* parent = nullptr);
    // The popup's size: its width and the height of its entries, dividers
    // and padding (the same for both favourite states).
    static QSize menuSize();
    QSize sizeHint() const override;
    QAbstractButton* entry(const QString& value) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Shows the menu at `position` from `context`, runs the chosen action to its
// end, then reports the value to `onSelected` (never on a dismissal).
QCoro::Task<void> showSongContextMenu(QWidget* context, std::function<void(const QString&)> onSelected,
                                      SongMenuPosition position, SongPtr song, QString userId);

// Opens the menu for `song` at a global point with the origin rule; true
// when the menu (and its action) ended normally, false when it could not be
// opened (logged).
QCoro::Task<bool> openSongMenuAt(QWidget* context, QPoint globalPoint, SongPtr song, QString userId);

// Wraps any song view: right click, long press, the three-dot button and,
// optionally, a plain tap open the song menu. The child keeps its own input.
class SongContextMenuWrapper : public QWidget {
    Q_OBJECT
public:
    struct Options {
        SongPtr song;
        QString userId;
        std::function<void()> onMenuClosed;
        bool showMenuButton = false;
        Qt::Alignment buttonAlignment = Qt::AlignRight | Qt::AlignVCenter;
        QMargins buttonPadding;
        bool openOnTap = false;
    };
    static constexpr int kLongPressMs = 500;

    SongContextMenuWrapper(QWidget* child, Options options, QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }
    QToolButton* menuButton() const { return m_button; }
    const Options& options() const { return m_options; }
    QSize sizeHint() const override;

    QCoro::Task<void> _showMenu(QPoint globalPoint);
    // An outer gesture (a swipe) took the press: no long press follows it.
    void cancelLongPress() { m_longPress.stop(); }
    bool longPressPending() const { return m_longPress.isActive(); }

Q_SIGNALS:
    // After every finished opening (menu closed, its action done).
    void menuFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void watch(QWidget* widget);
    void placeButton();
    QPointer<QWidget> m_child;
    QToolButton* m_button;
    Options m_options;
    QTimer m_longPress;
    QPoint m_pressGlobal;
    bool m_longPressFired = false;
    QEvent::Type m_lastEventType = QEvent::None;
    quint64 m_lastTimestamp = 0;
};

// The same gestures for the rows of a list view: `songAt` answers the song
// of a row (null: no menu). The helper lives as long as the view.
class SongListMenus : public QObject {
    Q_OBJECT
public:
    SongListMenus(QAbstractItemView* view, std::function<SongPtr(const QModelIndex&)> songAt, QString userId,
                  std::function<void()> onMenuClosed = {});
    void setUserId(const QString& userId) { m_userId = userId; }
    const QString& userId() const { return m_userId; }
    QCoro::Task<void> openAt(const QModelIndex& index, QPoint globalPoint);

Q_SIGNALS:
    void menuFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QAbstractItemView> m_view;
    // Taken when the filter is installed: a view whose destruction has begun
    // is no scroll area any more and cannot be asked for its viewport.
    QPointer<QWidget> m_viewport;
    std::function<SongPtr(const QModelIndex&)> m_songAt;
    QString m_userId;
    std::function<void()> m_onMenuClosed;
    QTimer m_longPress;
    QPoint m_pressPos;
};
