#pragma once
#include "platform/json.h"

#include <QTimer>
#include <QWidget>
#include <optional>

// The small painted parts of the yearly review around its pages. Each one
// animates from Clock::nowMs() on its own frame timer, which runs only while
// something moves.

// One segment per page: those up to the current one solid, the current one
// taller with a glow; a change eases over 360 ms.
class ReviewProgressSegments : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChangeMs = 360;
    explicit ReviewProgressSegments(QWidget* parent = nullptr);
    void setState(int count, int current);
    int count() const { return m_count; }
    int current() const { return m_current; }
    QSize sizeHint() const override { return {200, 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_count = 0;
    int m_current = 0;
    int m_from = 0;
    qint64 m_changedAt = 0;
    QTimer m_timer;
};

// The song the snippets play: a dark pill with an equaliser badge, the title
// and the artist; a new song cross-fades in over 380 ms.
class ReviewNowPlayingPill : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 380;
    static constexpr int kMaxWidth = 430;
    explicit ReviewNowPlayingPill(QWidget* parent = nullptr);
    void setSong(const std::optional<Json>& song);
    QString title() const { return titleOf(m_song); }
    QString artist() const { return artistOf(m_song); }
    static QString titleOf(const Json& song);
    static QString artistOf(const Json& song);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintSong(QPainter& p, const Json& song, double opacity);
    Json m_song;
    Json m_old;
    qint64 m_changedAt = 0;
    QTimer m_timer;
};

// The opening card: a black layer with the sparkle and "TU AÑO EN VEXA
// MUSIC" that springs in and fades out over 2100 ms; it catches the pointer
// until 72 % of the way and hides itself at the end.
class ReviewIntroOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIntroMs = 2100;
    explicit ReviewIntroOverlay(QWidget* parent = nullptr);
    double value() const;
    void setReducedEffects(bool reduced);
    void tick();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 m_start;
    bool m_reduced = false;
    QTimer m_timer;
};
