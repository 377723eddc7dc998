#pragma once
#include <QColor>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>


class QToolButton;

// The waveform drawn as a seek slider's track: 84 bars whose heights come
// from a seed, so one seed always gives one picture. The samples of a seed
// are computed once and kept in a process-wide cache of at most 128 seeds
// (the first one inserted leaves first).
class WaveformSliderTrackShape {
public:
    explicit WaveformSliderTrackShape(qint64 seed) : m_seed(seed) {}
    qint64 seed() const { return m_seed; }
    const QList<double>& samples() const { return samplesOf(m_seed); }

    static const QList<double>& samplesOf(qint64 seed);
    static QList<double> computeSamples(qint64 seed);
    static bool cacheHolds(qint64 seed);
    static int cacheSize();
    static void clearCacheForTests();
    // Paints the bars in `track`: played (left of or at `thumbX`) in `active`.
    void paint(QPainter& p, const QRectF& track, const QColor& active, const QColor& inactive, double thumbX) const;

    static constexpr int kSampleCount = 84;
    static constexpr int kCacheLimit = 128;

private:
    qint64 m_seed;
};

// The slider of the seek bar: a track (plain, or the waveform) and a round
// thumb with a halo while pressed. Every press and every drag step seeks.
class SeekSlider : public QWidget {
    Q_OBJECT
public:
    explicit SeekSlider(QWidget* parent = nullptr);
    void setValue(double v);  // 0..1
    double value() const { return m_value; }
    void setLook(bool hideThumb, bool waveform, qint64 seed);
    bool thumbHidden() const { return m_hideThumb; }
    bool waveform() const { return m_waveform; }
    qint64 seed() const { return m_seed; }
    // The track rectangle: the track height, centred, inset by the larger of
    // the thumb's and the halo's radius.
    QRectF trackRect() const;
    double valueAt(double x) const;
    double thumbRadius() const { return m_hideThumb ? 0 : 8; }
    double haloRadius() const { return m_hideThumb ? 0 : 16; }

Q_SIGNALS:
    void moved(double value);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    double m_value = 0;
    bool m_hideThumb = false;
    bool m_waveform = false;
    qint64 m_seed = 0;
    bool m_pressed = false;
};

// The seek row of the player: elapsed time, the clear-loop button while a
// loop is set, the slider and the total time. Stateless: it shows the
// position it is given.
// A seek row's time. The skins that move while paused repaint what lies
// over their moving layers many times a second, and a label shapes its text
// at every paint; this one draws its look once per text, font, colour, size
// and pixel ratio and copies it after.
class SeekTimeLabel : public QLabel {
public:
    explicit SeekTimeLabel(QWidget* parent);
    // How many times the label drew its look.
    int looksMade() const { return m_looksMade; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QPixmap m_look;
    QString m_lookKey;
    int m_looksMade = 0;
};

class ProgressBar : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        qint64 position = 0;  // milliseconds
        qint64 duration = 0;
        std::function<void(qint64 positionMs)> onSeek;
        bool hideThumb = false;
        bool showLoopClear = false;
        bool showWaveform = false;
        qint64 waveformSeed = 0;
    };
    explicit ProgressBar(QWidget* parent = nullptr);
    explicit ProgressBar(Fields fields, QWidget* parent = nullptr);
    void setFields(Fields fields);
    const Fields& fields() const { return m_fields; }

    // 0 under 1 ms of duration, else position / duration within 0..1.
    static double sliderValue(qint64 positionMs, qint64 durationMs);
    SeekSlider* slider() const { return m_slider; }
    SeekTimeLabel* elapsedLabel() const { return m_elapsed; }
    SeekTimeLabel* totalLabel() const { return m_total; }
    QToolButton* loopClearButton() const { return m_clear; }
    // The times' colour (light by default, for the dark skins).
    void setTimeColor(const QColor& color);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutRow();
    Fields m_fields;
    SeekTimeLabel* m_elapsed;
    QToolButton* m_clear;
    SeekSlider* m_slider;
    SeekTimeLabel* m_total;
};

class LoopDot;

// The seek bar every full-player skin places: the seek row plus the A-B
// loop. A long press sets the loop start A, a press while A is set sets
// the end B; two dots move A and B, and a band marks the looped stretch.
// The points live in the playback controller, so every bar shows the same.
class LoopableProgressBar : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        qint64 position = 0;  // the throttled play position, milliseconds
        qint64 duration = 0;
        std::function<void(qint64 positionMs)> onSeek;
        bool showWaveform = false;
        qint64 waveformSeed = 0;
    };
    explicit LoopableProgressBar(QWidget* parent = nullptr);
    explicit LoopableProgressBar(Fields fields, QWidget* parent = nullptr);
    void setFields(Fields fields);

    bool loopSet() const;
    double leftInset() const { return 48 + (loopSet() ? 28 : 0); }
    double usableWidth() const;
    // The song time under x (bar coordinates), clamped to the song.
    qint64 timeAt(double x) const;
    double xOf(qint64 ms) const;
    ProgressBar* progressBar() const { return m_bar; }
    LoopDot* dotA() const;
    LoopDot* dotB() const;

    static constexpr int kHeight = 40;
    static constexpr int kLongPressMs = 500;
    static constexpr qint64 kDotGapMs = 50;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    friend class LoopOverlay;
    void rebuild();
    Fields m_fields;
    ProgressBar* m_bar;
    QWidget* m_overlay;
    LoopDot* m_a;
    LoopDot* m_b;
    QTimer m_longPress;
    double m_pressX = 0;
    QPoint m_pressGlobal;
};

// One draggable loop point: a glowing dot over its label.
class LoopDot : public QWidget {
    Q_OBJECT
public:
    LoopDot(QColor color, QString label, bool isStart, QWidget* parent);
    void place(double x, double minX, double trackWidth, qint64 duration);
    double x() const { return m_x; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;

private:
    QColor m_color;
    QString m_label;
    bool m_isStart;
    double m_x = 0, m_minX = 0, m_trackWidth = 1;
    qint64 m_duration = 0;
    double m_lastGlobalX = 0;
};

// The seek bar of the desktop home's player panel: rounded bars in a fixed
// pseudo-random pattern derived from the song id, the played part in the
// accent colour, a dot at the position; a press or drag seeks.
class DesktopWaveformProgress : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString songKey;
        qint64 position = 0;
        qint64 duration = 0;
        QColor activeColor;
        std::function<void(qint64 positionMs)> onSeek;
        bool compact = false;
    };
    explicit DesktopWaveformProgress(QWidget* parent = nullptr);
    explicit DesktopWaveformProgress(Fields fields, QWidget* parent = nullptr);
    void setFields(Fields fields);
    const QList<double>& samples() const { return _samples; }
    double progress() const;

    // 32-bit FNV-1a over the UTF-16 units, kept to 31 bits.
    static quint32 keyHash(const QString& key);
    static QList<double> _resolveSamples(const QString& key);
    // How many bars fit in a width.
    static int visibleBars(int sampleCount, double width);
    static void paintBars(QPainter& p, const QList<double>& samples, double progress, const QColor& color, QSizeF size);
    // A repaint is needed when the samples are another list, or the
    // progress or the colour changed.
    static bool shouldRepaint(const QList<double>* oldSamples, double oldProgress, const QColor& oldColour,
                              const QList<double>* samples, double progress, const QColor& colour);

    // Paints, in the widget's coordinates, what lies under a rectangle of it.
    // Once set the widget paints opaquely over it, so a position update does
    // not repaint the parents under the bars.
    using Backdrop = std::function<void(QPainter&, const QRect&)>;
    void setBackdrop(Backdrop backdrop);

    static constexpr int kSampleCount = 112;
    int heightForMode() const { return m_fields.compact ? 42 : 58; }
    QSize sizeHint() const override { return QSize(320, heightForMode()); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;

private:
    void _seek(double x);
    // The part of the row that a step of the position from one progress to
    // another repaints.
    QRect movedStrip(double from, double to) const;
    Fields m_fields;
    QList<double> _samples;
    // The bars drawn once in each colour for the current size; a frame
    // copies the unplayed picture and the played one up to the position.
    QPixmap m_played, m_unplayed;
    QString m_picturesKey;
    Backdrop m_backdrop;
};
