#pragma once
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QWidget>

class KeptSubtreeEffect;

// A container whose children are shown from one kept picture of them.
//
// Under a layer that moves many times a second (noise over a whole skin,
// a sky under translucent cards) every child in the moving layer's repaint
// repaints too, and what each costs is mostly Qt's own pass per child, not
// its drawing. Children put in a `KeptSubtree` are painted into a picture
// once and copied: a repaint that comes from a layer outside the subtree
// (a sibling over it, its parent under it) is one copy of the picture,
// whatever the number of children.
//
// The picture is never stale: whenever anything inside marks itself dirty
// (an update, a new text, a hover, a scroll) the part of the picture Qt
// repaints is drawn afresh from the children first; a child moved, resized,
// shown or hidden, or a scroll area scrolled, makes its old and new boxes
// afresh too. Drawings into anything but the window (grabs, `render`) draw
// the children live.
//
// The children draw onto a clear picture that is then laid over what is
// under the subtree, so they must draw with ordinary blending: a child that
// reads what lies under it (a blur of the backdrop, an XOR) belongs outside.
class KeptSubtree : public QWidget {
public:
    explicit KeptSubtree(QWidget* parent = nullptr);
    ~KeptSubtree() override;

    // Draws `region` (in this widget's coordinates) afresh at the next paint,
    // for a child that changes its pixels without marking itself dirty.
    void markStale(const QRegion& region);
    // Repaints `region` for what `paintOver` draws over the children (a
    // moving layer over the whole subtree), copying the picture under it
    // without drawing the children afresh: one widget in Qt's pass instead of
    // a sibling's pass of its own.
    void updateOver(const QRegion& region);
    // Draws the parts made afresh child by child (each direct child in its
    // part of the region) instead of with one render of the whole subtree,
    // for a subtree that paints nothing of its own: a render walks every
    // widget below the one it renders, lists and all, before it draws.
    void setDrawnChildByChild(bool on) { m_childByChild = on; }

    // Counters for tests and benchmarks: paints served from the picture,
    // of which how many drew part of it afresh, and how many whole.
    int copies() const { return m_copies; }
    int partRedraws() const { return m_partRedraws; }
    int wholeRedraws() const { return m_wholeRedraws; }
    // The kept picture's number of device pixels drawn afresh so far, and
    // copied onto the window (only where a child lies).
    qint64 pixelsRedrawn() const { return m_pixelsRedrawn; }
    // The boxes of the shown children (all the box when one has an effect
    // that may draw outside it): outside them the picture is clear, so a
    // repaint copies only what lies inside.
    QRegion shownBoxes();
    qint64 pixelsCopied() const { return m_pixelsCopied; }

protected:
    // Drawn over the copied picture (and over the children in grabs), in
    // this widget's coordinates; `region` is what is painted.
    virtual void paintOver(QPainter&, const QRegion&) {}
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    friend class KeptSubtreeEffect;
    void watch(QObject* o);
    void noteDirtyInside();
    void unwatch(QObject* o);
    void drawKept(QPainter* p, const QRegion& paintedDevice);
    QRegion boxIn(QWidget* w) const;

    KeptSubtreeEffect* m_effect = nullptr;
    QPixmap m_picture;
    QRegion m_stale;
    // Takes the dirt `updateOver` asks for.
    QWidget* m_overLayer = nullptr;
    bool m_childByChild = false;
    bool m_wholeStale = true;
    // The shown children's boxes, worked out again after one moves,
    // resizes, shows or hides, or the subtree changes size.
    QRegion m_shown;
    QSize m_shownSize;
    // The window, watched for its paints; whether the children's own dirty
    // regions were noted for the coming paint.
    QPointer<QWidget> m_window;
    bool m_noted = false;
    int m_copies = 0, m_partRedraws = 0, m_wholeRedraws = 0;
    qint64 m_pixelsRedrawn = 0, m_pixelsCopied = 0;
    bool m_childBoxesKnown = false;
};
