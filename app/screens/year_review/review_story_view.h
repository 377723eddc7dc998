#pragma once
#include "screens/year_review/review_stories.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;
class QPushButton;

// The review's pages in one painted widget: the rising sparks, the page's
// drifting gradient with its particles, the visual flying in and the texts
// fading in. Frames are repainted, never rebuilt: one timer drives every
// animation from Clock::nowMs() (tests fix and advance the clock and call
// tick()); with reduced effects every animation stands at its end and the
// timer does not run.
//
// A frame repaints only what moves. The page's gradient drifts by less than
// a colour step per frame, so it is painted into a page-sized image at most
// every kBackdropRefreshMs of drift (every third frame), and the whole widget
// is repainted only then, during a slide or after a change; the frames in
// between repaint the rectangle around the particles and, while they fly in
// or load, the visual and the texts, over that same image.
class ReviewStoryView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEntryMs = 1900;
    static constexpr int kAmbientMs = 11000;
    static constexpr int kSceneMs = 1300;
    static constexpr int kPageMs = 520;
    static constexpr int kFrameMs = 16;
    // The gradient image is painted again once it is this much behind the drift.
    static constexpr int kBackdropRefreshMs = 40;

    explicit ReviewStoryView(QWidget* parent = nullptr);

    // New pages (a year change); the current page is kept when it still exists.
    void setStories(QList<ReviewStory> stories);
    const QList<ReviewStory>& stories() const { return m_stories; }
    // Makes `index` the current page: the pager slides to it (520 ms, ease-out
    // cubic), its fly-in starts again and the page it leaves keeps its last
    // frame. No change for the current page.
    void showPage(int index);
    int currentIndex() const { return m_index; }
    // The screen's scene animation (the sparks) starts again.
    void restartScene();
    void setReducedEffects(bool reduced);
    bool reducedEffects() const { return m_reduced; }
    // Room kept clear at the top for the controls and at the bottom for the hint.
    void setInsets(int top, int bottom);

    // Animation values now, 0..1.
    double entryValue() const;
    double ambientValue() const;
    double sceneValue() const;
    double slideValue() const;
    // True while the frame timer runs.
    bool animating() const { return m_timer.isActive(); }
    // One frame: read the clock, repaint, stop the timer when nothing moves.
    void tick();

    // The final page's "Compartir mi año" button (shown on that page only).
    QPushButton* finalButton() const { return m_finalButton; }
    // The rectangle of the current page's visual, for tests.
    QRectF visualRect() const;
    // Counts painted frames (benchmark and tests).
    int framesPainted() const { return m_frames; }
    // Counts the still layers painted (once per page and size, again after a
    // cover arrives), for tests.
    int layersPainted() const { return m_layersPainted; }
    // Repaints of the whole widget and of a part of it, and the last part
    // (tests and the benchmark).
    int fullRepaints() const { return m_fullRepaints; }
    int partialRepaints() const { return m_partialRepaints; }
    QRect lastPartialRect() const { return m_lastPartialRect; }
    // The benchmark reads how long each paint took.
    void setRecordPaintTimes(bool on) { m_recordPaintTimes = on; }
    const QList<double>& paintTimesMs() const { return m_paintTimesMs; }

    // A frame of a page at given animation values into `p` over `size`.
    void paintPage(QPainter& p, const ReviewStory& story, QSizeF size, double entry, double ambient) const;

Q_SIGNALS:
    void finalButtonClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void startTimer();
    void paintFrame(QPainter& p, qint64 now, bool whole);
    double entryAt(qint64 now) const;
    double ambientAt(qint64 now) const;
    double slideAt(qint64 now) const;
    bool slidingAt(qint64 now) const;
    // The page's gradient at an ambient value, one device pixel per pixel.
    QImage gradientImage(const ReviewStory& s, QSizeF size, double ambient, double dpr) const;
    // The current page's gradient image, painted again when `refresh` and it
    // is more than kBackdropRefreshMs behind `ambient` (or of another page or size).
    const QImage& backdropFor(int index, QSizeF size, double ambient, bool refresh) const;
    bool backdropStale(double ambient) const;
    void paintPageOver(QPainter& p, const ReviewStory& s, QSizeF size, double entry, double ambient, const QImage& gradient) const;
    // What a frame at `now` paints differently from the page at rest: the
    // particles, and the visual and the texts while they fly in (or the
    // visual while its cover loads). Empty during a slide.
    QRectF movingBounds(qint64 now, bool content) const;
    // One backdrop shape: its box (for the repaint rectangle) and how it is drawn.
    struct BackdropShape {
        QRectF box;
        QPointF centre;
        double size = 0;
        QColor colour;
    };
    QList<BackdropShape> backdropShapes(const ReviewStory& s, QSizeF size, double entry, double ambient) const;
    void placeFinalButton();
    void paintSparks(QPainter& p, QSizeF size) const;
    void paintBackdrop(QPainter& p, const ReviewStory& s, QSizeF size, double entry, double ambient) const;
    void paintVisual(QPainter& p, const ReviewStory& s, QRectF area, QSizeF screen, double entry) const;
    void paintRanking(QPainter& p, const ReviewStory& s, QRectF panel, double entry) const;
    void paintRankRow(QPainter& p, const ReviewRankItem& item, int i, QRectF row) const;
    // What stands still on a page is painted once per page and size into
    // transparent layers; a frame only moves them and fades them (the
    // visual, every ranking row, the text block). The drift, the particles
    // and the slide are the only per-frame painting.
    struct Layer {
        QImage image;
        QPointF origin;  // page position of the image's top-left corner
    };
    struct PageLayers {
        std::optional<Layer> visual;  // empty while a cover is loading (the spinner turns)
        std::optional<Layer> panel;   // a ranking's panel under its rows
        QList<Layer> rows;
        Layer texts;
    };
    Layer renderLayer(QRectF bounds, const std::function<void(QPainter&)>& paint) const;
    // Draws a layer at its place (moved by `shift`) under the painter's
    // transform; a turned or scaled layer in bands of rows, so Qt keeps the
    // fill on this thread (it hands a fill of many rows to its thread pool,
    // whose wake-ups cost more than the fill on a frame timer).
    static void drawLayer(QPainter& p, const Layer& layer, QPointF shift = {});
    const PageLayers* layersFor(const ReviewStory& s, QSizeF size) const;
    int indexOf(const ReviewStory& s) const;
    bool visualIsStill(const ReviewStory& s) const;
    void paintContent(QPainter& p, const ReviewStory& s, QSizeF size, double entry) const;
    void paintTexts(QPainter& p, const ReviewStory& s, QRectF area, QSizeF screen, double entry) const;
    // Layout of a page's content: the visual's box and the text block's box.
    struct Layout {
        QRectF visual;
        QRectF text;
    };
    Layout layoutFor(const ReviewStory& s, QSizeF size) const;
    Layout measure(const ReviewStory& s, QSizeF size) const;
    const QImage* image(const QString& url) const;

    QList<ReviewStory> m_stories;
    int m_index = 0;
    int m_previous = -1;
    qint64 m_entryStart = 0;
    qint64 m_ambientStart = 0;
    qint64 m_sceneStart = 0;
    qint64 m_slideStart = 0;
    double m_previousAmbient = 0;
    bool m_reduced = false;
    int m_topInset = 118;
    int m_bottomInset = 70;
    int m_frames = 0;
    bool m_recordPaintTimes = false;
    QList<double> m_paintTimesMs;
    // Layouts by page for the current size (text measuring is not per frame).
    mutable QHash<int, Layout> m_layouts;
    mutable QSize m_layoutSize;
    struct Backdrop {
        int page = -1;
        double ambient = 0;
        QImage image;
    };
    mutable Backdrop m_backdrop;          // the current page's
    mutable Backdrop m_previousBackdrop;  // the page a slide leaves
    // The moment of the frame on screen (or requested): a partial repaint
    // paints that moment, so it matches the rectangle it was asked for.
    qint64 m_frameAt = 0;
    QRectF m_paintedMoving;  // movingBounds of the frame on screen
    double m_paintedEntry = 0;
    bool m_paintedSliding = false;
    bool m_wholeRequested = false;
    bool m_nextWhole = false;
    int m_fullRepaints = 0;
    int m_partialRepaints = 0;
    QRect m_lastPartialRect;
    mutable QHash<int, PageLayers> m_pageLayers;
    mutable QSize m_pageLayersSize;
    mutable double m_pageLayersDpr = 0;
    mutable int m_layersPainted = 0;
    QTimer m_timer;
    QPushButton* m_finalButton;
    mutable QHash<QString, QImage> m_images;
    mutable QSet<QString> m_failed;
    mutable QSet<QString> m_loading;
};
