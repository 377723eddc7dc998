#pragma once
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QSet>
#include <QVariantAnimation>
#include <QWidget>

class QPainter;

// The pannable, zoomable cloud of round bubbles of the taste onboarding:
// bubble 0 in the centre, the others outward on a hexagonal spiral. It
// paints its bubbles itself (each one drawn once into a cached picture),
// so panning, zooming and relayouts only move pictures. The user's pan or
// zoom is kept until the viewport or the number of bubbles changes; then
// the cloud is centred again at its starting scale.
class OnboardingBubbleCloud : public QWidget {
    Q_OBJECT
public:
    enum class Kind { artists, genres };
    struct Bubble {
        qint64 id = 0;
        QString name;
        QString imageUrl;  // artists only; used when it starts with "http"
        bool selected = false;
        bool highlighted = false;
    };
    static constexpr double kMinZoom = 0.5;
    static constexpr double kMaxZoom = 1.55;
    static constexpr int kMoveMs = 520;

    explicit OnboardingBubbleCloud(Kind kind, QWidget* parent = nullptr);
    // A bubble's name as drawn in a box `width` wide: broken between words
    // into at most `maxLines` lines, the last one (or a word too long for
    // its line) ending in an ellipsis when the name does not fit whole.
    static QStringList nameLines(const QString& name, const QFont& font, double width, int maxLines = 2);

    void setSizeClass(bool compact, bool veryCompact);
    void setBubbles(const QList<Bubble>& bubbles);
    const QList<Bubble>& bubbles() const { return m_bubbles; }
    // Off: bubbles jump to their cells and nothing animates.
    void setAnimationsEnabled(bool on);

    double spacing() const;
    double boxSize() const;
    double diameter() const;
    double side() const { return m_side; }
    double scale() const { return m_scale; }
    QPointF translation() const { return m_translation; }
    bool isMoving() const { return m_move.state() == QAbstractAnimation::Running; }
    // Where bubble i's centre is now, in the widget's coordinates.
    QPointF bubbleCentreInWidget(int index) const;
    int bubbleAt(QPointF widgetPos) const;
    // The box of bubble i's circle now, in the widget's coordinates.
    QRect bubbleRect(int index) const;
    int focusedIndex() const { return m_focused; }
    // What a screen reader's actions on one bubble do: make it the current
    // one, or choose (let go) it as Enter does.
    void focusBubble(int index);
    void toggleFromReader(int index);

    // The user's gestures, also reachable from tests and benchmarks.
    void panBy(QPointF delta);
    void zoomAt(QPointF widgetPos, double factor);
    // Centres the cloud at its starting scale now (what a resize or a new
    // item count schedules).
    void centreNow();

Q_SIGNALS:
    void toggled(int index);
    void centred();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    static void drawNameLines(QPainter& p, const QRectF& box, const QString& name);
    void relayout(bool animate);
    void maybeCentre();
    void clampTranslation();
    QPointF cellCentre(int index) const;
    // Bubble i drawn at `scale` (its own selected and centre factors
    // included), cached by look and scale.
    QPixmap bubblePicture(int index, double scale) const;
    QString pictureKey(int index, double scale) const;
    double ownScale(int index) const;
    void invalidateCloudPicture();
    void buildCloudPicture();
    void requestImage(const QString& url);
    void updateAccessibleText();

    Kind m_kind;
    bool m_compact = false;
    bool m_veryCompact = false;
    bool m_animations = true;
    QList<Bubble> m_bubbles;
    QList<QPointF> m_from;  // cloud coordinates at the start of the move
    QList<QPointF> m_to;
    double m_progress = 1.0;
    QVariantAnimation m_move;
    double m_side = 0;
    double m_scale = 1.0;
    QPointF m_translation;
    QSize m_centredViewport;
    double m_centredSide = -1;
    bool m_centrePending = false;
    QPointF m_pressPos;
    QPointF m_lastPos;
    bool m_dragging = false;
    bool m_pressed = false;
    int m_focused = 0;
    QHash<QString, QImage> m_images;
    QSet<QString> m_requested;
    mutable QHash<QString, QPixmap> m_pictures;
    // The whole cloud at m_cloudScale, blitted while nothing moves; during a
    // zoom it is drawn scaled until the zoom rests, then drawn afresh.
    QPixmap m_cloud;
    double m_cloudScale = 0;
    double m_restScale = 0;  // the scale the bubble pictures were last drawn at
    bool m_cloudValid = false;
    QTimer m_zoomRest;
    QRegion m_frameRegion;
};
