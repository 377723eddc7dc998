#include "widgets/glass_backdrop.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// While one backdrop renders what lies behind it, the others paint without
// capturing (a panel behind a panel shows its plain translucency) and no
// event seen is a change.
bool s_capturing = false;

// One horizontal box pass of radius r over premultiplied ARGB, rows of `w`.
void boxPass(const QRgb* src, QRgb* dst, int w, int h, int r, bool horizontal) {
    const int n = horizontal ? w : h;
    const int lines = horizontal ? h : w;
    const int div = 2 * r + 1;
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> QRgb {
            i = std::clamp(i, 0, n - 1);
            return horizontal ? src[line * w + i] : src[i * w + line];
        };
        int a = 0, rr = 0, g = 0, b = 0;
        for (int i = -r; i <= r; ++i) {
            const QRgb c = at(i);
            a += qAlpha(c), rr += qRed(c), g += qGreen(c), b += qBlue(c);
        }
        for (int i = 0; i < n; ++i) {
            QRgb& out = horizontal ? dst[line * w + i] : dst[i * w + line];
            out = qRgba(rr / div, g / div, b / div, a / div);
            const QRgb add = at(i + r + 1), sub = at(i - r);
            a += qAlpha(add) - qAlpha(sub), rr += qRed(add) - qRed(sub);
            g += qGreen(add) - qGreen(sub), b += qBlue(add) - qBlue(sub);
        }
    }
}
}  // namespace

GlassBackdrop::GlassBackdrop(QWidget* owner) : QObject(owner), m_owner(owner) {
    owner->installEventFilter(this);
}

void GlassBackdrop::setActive(bool active) {
    if (active == m_active) return;
    m_active = active;
    m_owner->setAttribute(Qt::WA_OpaquePaintEvent, active);
    invalidate();
    if (!active) {
        m_plain = QImage();
        m_blurred = QImage();
    }
}

void GlassBackdrop::invalidate() {
    if (!m_valid) return;
    m_valid = false;
    m_owner->update();
}

QImage GlassBackdrop::blurred(const QImage& image, double sigma) {
    if (image.isNull() || sigma <= 0) return image;
    // Work on a quarter-size copy: a blur of this strength loses nothing
    // there, and it is sixteen times cheaper.
    const int scale = sigma >= 8 ? 4 : 1;
    QImage small = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (scale > 1)
        small = small.scaled(std::max(1, image.width() / scale), std::max(1, image.height() / scale),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double s = sigma / scale;
    // Three box passes of this radius have about the variance of the gaussian.
    const int r = std::max(1, int(std::lround((std::sqrt(4.0 * s * s + 1.0) - 1.0) / 2.0)));
    const int w = small.width(), h = small.height();
    std::vector<QRgb> a(size_t(w) * h), b(size_t(w) * h);
    for (int y = 0; y < h; ++y) std::copy_n(reinterpret_cast<const QRgb*>(small.constScanLine(y)), w, &a[size_t(y) * w]);
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(a.data(), b.data(), w, h, r, true);
        boxPass(b.data(), a.data(), w, h, r, false);
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) std::copy_n(&a[size_t(y) * w], w, reinterpret_cast<QRgb*>(out.scanLine(y)));
    if (scale > 1) out = out.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out.setDevicePixelRatio(image.devicePixelRatio());
    return out;
}

void GlassBackdrop::capture() {
    const qreal dpr = m_owner->devicePixelRatioF();
    QImage img(m_owner->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    s_capturing = true;
    {
        QPainter p(&img);
        // From the top-level widget down to the owner's parent: each
        // ancestor's own painting, then its children stacked below the next
        // widget on the way to the owner.
        std::vector<QWidget*> chain;
        for (QWidget* w = m_owner; w; w = w->parentWidget()) {
            chain.push_back(w);
            if (w->isWindow()) break;
        }
        std::reverse(chain.begin(), chain.end());
        for (size_t level = 0; level + 1 < chain.size(); ++level) {
            QWidget* ancestor = chain[level];
            QWidget* next = chain[level + 1];
            const QPoint offset = m_owner->mapTo(ancestor, QPoint(0, 0));
            const QRect area(offset, m_owner->size());
            ancestor->installEventFilter(this);
            // render() puts the top-left of the region it is given at the
            // target offset.
            ancestor->render(&p, QPoint(0, 0), QRegion(area),
                             level == 0 ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
            for (QObject* o : ancestor->children()) {
                if (o == next) break;
                auto* sibling = qobject_cast<QWidget*>(o);
                if (!sibling || sibling->isWindow() || !sibling->isVisible()) continue;
                const QRect geom = sibling->geometry();
                if (!geom.intersects(area)) continue;
                // The sibling and everything inside it: a child that repaints
                // (a cover arriving, a label changing) changes the backdrop too.
                sibling->installEventFilter(this);
                for (QWidget* inner : sibling->findChildren<QWidget*>()) inner->installEventFilter(this);
                const QRect source = area.translated(-geom.topLeft()).intersected(sibling->rect());
                sibling->render(&p, source.topLeft() + geom.topLeft() - offset, QRegion(source), QWidget::DrawChildren);
            }
        }
    }
    s_capturing = false;
    m_plain = img;
    m_blurred = blurred(img, m_sigma);
    m_valid = true;
    ++m_renders;
}

void GlassBackdrop::paint(QPainter& painter, const QPainterPath& shape, double sigma) {
    if (!m_active) return;
    if (s_capturing) {
        // Seen through another panel: that one's blur covers the detail.
        return;
    }
    if (!m_valid || sigma != m_sigma || m_plain.size() != m_owner->size() * m_owner->devicePixelRatioF()) {
        m_sigma = sigma;
        capture();
    }
    painter.drawImage(QPointF(0, 0), m_plain);
    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.drawImage(QPointF(0, 0), m_blurred);
    painter.restore();
}

bool GlassBackdrop::eventFilter(QObject* watched, QEvent* event) {
    if (s_capturing || !m_active) return false;
    const QEvent::Type t = event->type();
    if (watched == m_owner) {
        if (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show || t == QEvent::ZOrderChange) invalidate();
        return false;
    }
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != m_owner->window()) return false;
    // A widget that comes or goes on the way to the panel may lie behind it.
    if ((t == QEvent::ChildAdded || t == QEvent::ChildRemoved) && w->isAncestorOf(m_owner)) {
        invalidate();
        return false;
    }
    if (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show || t == QEvent::Hide) {
        invalidate();
    } else if (t == QEvent::Paint) {
        // Qt leaves out of a paint event whatever the opaque panel covers, so
        // the painted region only says where the repaint happened: a widget
        // behind that repainted while overlapping the panel changed the
        // backdrop; an ancestor did when its repaint reaches the panel's edge.
        QWidget* top = m_owner->window();
        const QRect mine(m_owner->mapTo(top, QPoint(0, 0)), m_owner->size());
        if (w->isAncestorOf(m_owner)) {
            const QRect painted = static_cast<QPaintEvent*>(event)->region().boundingRect();
            const QRect seen(w->mapTo(top, painted.topLeft()), painted.size());
            if (seen.intersects(mine.adjusted(-1, -1, 1, 1))) invalidate();
        } else if (QRect(w->mapTo(top, QPoint(0, 0)), w->size()).intersects(mine)) {
            invalidate();
        }
    }
    return false;
}

#include "core/service_registry.h"
#include "services/liquid_glass_controller.h"
#include "servicios/settings_notifier.h"
#include "theme/app_color_notifier.h"
#include "services/window_layout_mode_controller.h"

namespace UiLook {
QColor accent(const QWidget* widget) {
    if (auto colors = ServiceRegistry::of(widget).get<AppColorNotifier>()) return colors->color();
    return AppColors::primary;
}

bool enabled(const QWidget* widget) {
    auto glass = ServiceRegistry::of(widget).get<LiquidGlassController>();
    return glass && glass->enabled();
}

bool reduceEffects(const QWidget* widget) {
    if (auto settings = ServiceRegistry::of(widget).get<SettingsNotifier>()) return settings->reduceVisualEffects();
    return WindowLayoutModeController::isEconomyMode();
}

void follow(QWidget* widget, const std::function<void()>& fn) {
    if (auto glass = ServiceRegistry::of(widget).get<LiquidGlassController>())
        QObject::connect(glass.get(), &NotifierBase::changed, widget, fn);
    if (auto settings = ServiceRegistry::of(widget).get<SettingsNotifier>())
        QObject::connect(settings.get(), &NotifierBase::changed, widget, fn);
    if (auto colors = ServiceRegistry::of(widget).get<AppColorNotifier>())
        QObject::connect(colors.get(), &NotifierBase::changed, widget, fn);
}
}  // namespace UiLook
