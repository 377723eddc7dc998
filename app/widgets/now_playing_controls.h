#pragma once
#include "widgets/repeat_mode.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <functional>

// What a piece of screen built from the playback state receives.
struct PlaybackSnapshot {
    SongPtr currentSong;
    bool isPlaying = false;
    bool isLoading = false;  // the current song's source is still loading
    qint64 position = 0;  // ms
    qint64 duration = 0;  // ms
    RepeatMode repeatMode = RepeatMode::none;
    bool isShuffle = false;
    SongList queue;
};

// Calls `builder` with the controller's state now and on every change of the
// current song, the playing flag, the duration, the repeat mode and the
// queue, and of the position only when `listenPosition` is on. Without it
// the position is the one read at the last song or playing-flag change.
class PlaybackBuilder : public QObject {
    Q_OBJECT
public:
    using Builder = std::function<void(const PlaybackSnapshot&)>;
    PlaybackBuilder(QObject* context, bool listenPosition, Builder builder);
    const PlaybackSnapshot& snapshot() const { return m_snapshot; }
    int buildCount() const { return m_builds; }

private:
    void build(bool capturePosition);
    bool m_listenPosition;
    Builder m_builder;
    PlaybackSnapshot m_snapshot;
    qint64 m_capturedPosition = 0;
    int m_builds = 0;
};

// A song's cover: the local file (fitted inside the box) or the remote one
// through the artwork cache (cover fit), a spinner while loading, and the
// fallback (a music note, or the given view) when there is none.
class SongArtwork : public QWidget {
    Q_OBJECT
public:
    enum class State { Placeholder, Image, Fallback };
    SongArtwork(SongPtr song, int width, int height, int borderRadius = 12, QWidget* parent = nullptr);
    void setSong(SongPtr song);
    void setFallback(QWidget* fallback);  // owned; shown instead of the default fallback
    // A plain placeholder, also while loading: the music note of `iconSize`
    // in `iconColor` on the dark square (no spinner).
    void setPlaceholderLook(int iconSize, QColor iconColor);
    State state() const { return m_state; }
    QString source() const { return m_source; }
    // The loaded picture (null while loading or without one).
    QImage image() const { return m_image; }
    QSize sizeHint() const override { return m_size; }
    // How often the picture was scaled into its rounded box: once per
    // picture and size (a repaint for what lies over it copies the result).
    int scaledCopies() const { return m_scaledCopies; }

Q_SIGNALS:
    void settled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void resolve();
    void showState(State state);
    SongPtr m_song;
    QSize m_size;
    int m_radius;
    State m_state = State::Fallback;
    QString m_source;
    bool m_local = false;
    QImage m_image;
    QImage m_shown;  // m_image scaled and rounded for the current box
    quint64 m_shownFor = 0;
    int m_scaledCopies = 0;
    int m_generation = 0;
    QPointer<QWidget> m_fallback;
    QTimer m_spin;
    int m_placeholderIcon = 0;
    QColor m_placeholderColor;
    int m_spinAngle = 0;
};

// Thumbs up and down for the current song while radio mode is on.
class RadioFeedbackButtons : public QWidget {
    Q_OBJECT
public:
    static const QColor kLikedColour;
    static const QColor kDislikedColour;
    explicit RadioFeedbackButtons(bool compact = false, QWidget* parent = nullptr);
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }
    QSize sizeHint() const override;
    QCoro::Task<void> rate(bool liked);

Q_SIGNALS:
    void rated(bool liked, bool ok);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    bool m_compact;
    QToolButton* m_up;
    QToolButton* m_down;
};

// Keeps room for the mini player bar under a page: reservedHeight times the
// interface scale of the width it is given (0.92 below 600, 1.0 from 1400,
// else 0.96).
class MiniPlayerAware : public QWidget {
    Q_OBJECT
public:
    MiniPlayerAware(QWidget* child, double reservedHeight, QWidget* parent = nullptr);
    static double uiScaleForWidth(int width);
    double reservedSpace() const;
    QWidget* child() const { return m_child; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> m_child;
    double m_reserved;
};
