#include "widgets/kept_subtree.h"

#include "widgets/kept_look.h"

#include <QAbstractScrollArea>
#include <QBackingStore>
#include <QChildEvent>
#include <QGraphicsEffect>
#include <QMoveEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QResizeEvent>
#include <QScrollBar>
#include <cmath>
#include <QtWidgets/private/qgraphicseffect_p.h>
#include <QtWidgets/private/qwidget_p.h>
#include <QtWidgets/private/qwidgetrepaintmanager_p.h>

namespace {
qint64 regionArea(const QRegion& region) {
    qint64 area = 0;
    for (const QRect& r : region) area += qint64(r.width()) * r.height();
    return area;
}

// Qt has one sign that something under a widget changed: whenever anything
// in it is marked dirty it drops the cache key of the widget's effect source
// from `QPixmapCache`. The key is a private member; naming it in an
// explicit instantiation is the language's one lawful way to reach it.
QPixmapCache::Key QGraphicsEffectSourcePrivate::* sourceKeyMember();
template <QPixmapCache::Key QGraphicsEffectSourcePrivate::* Member>
struct SourceKeyAccess {
    friend QPixmapCache::Key QGraphicsEffectSourcePrivate::* sourceKeyMember() { return Member; }
};
template struct SourceKeyAccess<&QGraphicsEffectSourcePrivate::m_cacheKey>;

// The rectangles of `device` (device pixels) in the coordinates `toLocal`
// maps to, each widened to whole pixels.
QRegion mappedOut(const QRegion& device, const QTransform& toLocal) {
    if (toLocal.type() <= QTransform::TxTranslate) return device.translated(int(toLocal.dx()), int(toLocal.dy()));
    QRegion out;
    for (const QRect& r : device) out += toLocal.mapRect(QRectF(r)).toAlignedRect();
    return out;
}
}  // namespace

class KeptSubtreeEffect : public QGraphicsEffect {
public:
    explicit KeptSubtreeEffect(KeptSubtree* host) : QGraphicsEffect(host), m_host(host) {}

    // Whether anything under the host was marked dirty since `markSeen`.
    bool changedInside() const {
        QPixmap probe;
        return !QPixmapCache::find(key(), &probe);
    }
    void markSeen() const {
        static const QPixmap token = [] {
            QPixmap pm(1, 1);
            pm.fill(Qt::transparent);
            return pm;
        }();
        QPixmapCache::remove(key());
        key() = QPixmapCache::insert(token);
    }

protected:
    void draw(QPainter* p) override { m_host->drawKept(p, p->paintEngine() ? p->paintEngine()->systemClip() : QRegion()); }

private:
    // Qt exports no type information for its private effect source, so the
    // sanitizers' check of this downcast would have nothing to link against.
    __attribute__((no_sanitize("vptr"))) QPixmapCache::Key& key() const {
        auto* d = static_cast<QGraphicsEffectSourcePrivate*>(QObjectPrivate::get(source()));
        return d->*sourceKeyMember();
    }
    KeptSubtree* m_host;
};

KeptSubtree::KeptSubtree(QWidget* parent) : QWidget(parent) {
    m_effect = new KeptSubtreeEffect(this);
    setGraphicsEffect(m_effect);
}

KeptSubtree::~KeptSubtree() = default;

void KeptSubtree::markStale(const QRegion& region) {
    m_stale += region & rect();
    update(region);
}

void KeptSubtree::updateOver(const QRegion& region) {
    // Qt widens the dirt of a widget with an effect to its bounding box:
    // the layer's dirt goes to a child of its own (which paints nothing),
    // whose boxes stay as given and are not drawn afresh.
    if (!m_overLayer) {
        m_overLayer = new QWidget(this);
        m_overLayer->setObjectName(QStringLiteral("keptOverLayer"));
        m_overLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_overLayer->show();
    }
    if (m_overLayer->size() != size()) m_overLayer->setGeometry(rect());
    m_overLayer->update(region);
}

QRegion KeptSubtree::boxIn(QWidget* w) const {
    if (!w || w == this) return rect();
    QWidget* parent = w->parentWidget();
    if (!parent) return rect();
    return QRegion(QRect(parent->mapTo(this, w->pos()), w->size()));
}

QRegion KeptSubtree::shownBoxes() {
    if (m_childBoxesKnown && m_shownSize == size()) return m_shown;
    m_childBoxesKnown = true;
    m_shownSize = size();
    // A subtree that draws a background of its own shows all its box.
    if (autoFillBackground() || testAttribute(Qt::WA_StyledBackground)) return m_shown = rect();
    m_shown = {};
    for (QObject* o : children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w == m_overLayer || w->isHidden() || w->isWindow()) continue;
        // An effect may draw outside its widget's box (a shadow): all of
        // the picture may hold something then.
        if (w->graphicsEffect() && !dynamic_cast<KeptSubtree*>(w)) return m_shown = rect();
        m_shown += w->geometry();
    }
    m_shown &= rect();
    return m_shown;
}

void KeptSubtree::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    m_childBoxesKnown = false;
    if (event->added()) watch(event->child());
    else if (event->removed()) {
        unwatch(event->child());
        m_wholeStale = true;
        update();
    }
}

void KeptSubtree::watch(QObject* o) {
    o->installEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(o)) {
        // A scroll moves the viewport's pixels in the window without
        // marking them dirty: the viewport's box is drawn afresh.
        const auto scrolled = [this, area] {
            if (area->viewport()) markStale(boxIn(area->viewport()));
        };
        connect(area->horizontalScrollBar(), &QAbstractSlider::valueChanged, this, scrolled);
        connect(area->verticalScrollBar(), &QAbstractSlider::valueChanged, this, scrolled);
    }
    for (QObject* child : o->children()) watch(child);
}

void KeptSubtree::noteDirtyInside() {
    // Just before Qt paints the window it still holds each widget's own
    // dirty region: those of the children are what changed inside. What
    // the window itself holds (moves, resizes, scrolls) cannot be told
    // apart; over this widget it leaves the paint to draw afresh all it
    // repaints, as without this note.
    m_noted = false;
    QWidgetRepaintManager* manager = QWidgetPrivate::get(window())->maybeRepaintManager();
    if (!manager) return;
    if (manager->dirtyRegion().intersects(QRect(mapTo(window(), QPoint()), size()))) return;
    for (QWidget* w : manager->dirtyWidgetList()) {
        if (!w || !isAncestorOf(w)) continue;
        // The dirt asked for by `updateOver` is for the layer over the picture.
        if (w == m_overLayer) continue;
        m_stale += QWidgetPrivate::get(w)->dirty.translated(w->mapTo(this, QPoint())) & rect();
    }
    m_noted = true;
    // Good for this paint only: a paint asked for another way (a repaint
    // at once) draws all it repaints afresh.
    QMetaObject::invokeMethod(this, [this] { m_noted = false; }, Qt::QueuedConnection);
}

void KeptSubtree::unwatch(QObject* o) {
    // A child that is being deleted is a plain QObject by now: Qt drops its
    // filters itself. One moved elsewhere is alive and no longer ours.
    if (!qobject_cast<QWidget*>(o)) return;
    o->removeEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(o)) {
        disconnect(area->horizontalScrollBar(), nullptr, this, nullptr);
        disconnect(area->verticalScrollBar(), nullptr, this, nullptr);
    }
    for (QObject* child : o->children()) unwatch(child);
}

bool KeptSubtree::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        if (event->type() == QEvent::UpdateRequest) noteDirtyInside();
        return false;
    }
    // A child taken out of the subtree (say, to be a moving layer over it)
    // is no longer drawn from the picture: its boxes no longer concern it
    // (one moved out may still be on its way out of the watch).
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && event->type() != QEvent::ChildRemoved && !isAncestorOf(widget)) {
        if (event->type() == QEvent::ParentChange) {
            unwatch(watched);
            m_wholeStale = true;
            update();
        }
        return false;
    }
    // Whatever may move, show or hide a child's box: the boxes are worked
    // out again at the next copy.
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
    case QEvent::ParentChange:
        m_childBoxesKnown = false;
        break;
    default:
        break;
    }
    switch (event->type()) {
    case QEvent::ChildAdded:
        watch(static_cast<QChildEvent*>(event)->child());
        break;
    case QEvent::ChildRemoved:
        unwatch(static_cast<QChildEvent*>(event)->child());
        [[fallthrough]];
    case QEvent::ParentChange:
        m_wholeStale = true;
        update();
        break;
    case QEvent::Move:
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->parentWidget()) {
            const QPoint old = static_cast<QMoveEvent*>(event)->oldPos();
            markStale(QRegion(QRect(w->parentWidget()->mapTo(this, old), w->size())) + boxIn(w));
        }
        break;
    case QEvent::Resize:
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->parentWidget()) {
            markStale(QRegion(QRect(w->parentWidget()->mapTo(this, w->pos()), static_cast<QResizeEvent*>(event)->oldSize())) + boxIn(w));
        }
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
        // Qt does not always mark a child shown under an effect dirty.
        if (auto* w = qobject_cast<QWidget*>(watched)) markStale(boxIn(w));
        break;
    default:
        break;
    }
    return false;
}

void KeptSubtree::drawKept(QPainter* p, const QRegion& paintedDevice) {
    QBackingStore* store = window()->backingStore();
    if (!store || p->device() != store->paintDevice()) {
        // The painter already stands at this widget's corner.
        render(p, QPoint(), QRegion(), QWidget::DrawChildren);
        paintOver(*p, rect());
        return;
    }
    const qreal dpr = p->device()->devicePixelRatioF();
    const QRegion painted = mappedOut(paintedDevice, p->deviceTransform().inverted()) & rect();
    const bool changed = m_effect->changedInside();
    if (m_window != window()) {
        if (m_window) m_window->removeEventFilter(this);
        m_window = window();
        m_window->installEventFilter(this);
    }
    if (m_picture.size() != size() * dpr || m_picture.devicePixelRatio() != dpr) m_wholeStale = true;
    QRegion fresh;
    if (m_wholeStale) {
        fresh = rect();
        m_picture = kept_look::canvas(size(), dpr);
        ++m_wholeRedraws;
    } else {
        fresh = m_stale;
        if (changed && !m_noted) fresh += painted;
        fresh &= rect();
        if (!fresh.isEmpty()) {
            QPainter clear(&m_picture);
            clear.setCompositionMode(QPainter::CompositionMode_Clear);
            for (const QRect& r : fresh) clear.fillRect(r, Qt::transparent);
            ++m_partRedraws;
        }
    }
    m_wholeStale = false;
    m_stale = {};
    m_noted = false;
    // Seen before drawing: a child that marks something dirty while the
    // picture is drawn leaves it to be drawn afresh at the next paint.
    if (changed || !fresh.isEmpty()) m_effect->markSeen();
    if (!fresh.isEmpty()) {
        for (const QRect& r : fresh) m_pixelsRedrawn += qint64(r.width() * dpr) * qint64(r.height() * dpr);
        // Inside this paint Qt draws the subtree itself, not through the
        // effect again. Child by child (`setDrawnChildByChild`), bottom to
        // top, each in its part of the region: a render first walks every
        // widget under the one it renders (pending moves and resizes), and a
        // small part changing on every step then walks only its own branch,
        // not every list of the subtree.
        if (!m_childByChild) {
            render(&m_picture, fresh.boundingRect().topLeft(), fresh, QWidget::DrawChildren);
        } else {
            for (QObject* o : children()) {
                auto* child = qobject_cast<QWidget*>(o);
                if (!child || child == m_overLayer || child->isHidden() || child->isWindow()) continue;
                const QRegion part = fresh & child->geometry();
                if (part.isEmpty()) continue;
                child->render(&m_picture, part.boundingRect().topLeft(), part.translated(-child->pos()), QWidget::DrawChildren);
            }
        }
    }
    ++m_copies;
    // The picture is clear wherever no child lies: a copy there would
    // blend nothing, so only the children's boxes are copied.
    const QRegion copied = painted & shownBoxes();
    m_pixelsCopied += qint64(std::ceil(dpr * dpr * double(regionArea(copied))));
    kept_look::copyLook(*p, copied, m_picture);
    paintOver(*p, painted);
}
