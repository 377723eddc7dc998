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
class ReviewStoryView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEntryMs = 1900;
    static constexpr int kAmbientMs = 11000;
    static constexpr int kSceneMs = 1300;
    static constexpr int kPageMs = 520;
    static constexpr int kFrameMs = 16;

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
    void paintFrame();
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
        QList<Layer> rows;
        Layer texts;
    };
    Layer renderLayer(QRectF bounds, const std::function<void(QPainter&)>& paint) const;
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
    mutable QImage m_background;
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
