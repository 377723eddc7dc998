/*
 * Keeps a told size as a dynamic property on the host widget, so a lookup climbs the parents until
 * it meets one or reaches a window.
 */
#include "widgets/told_size.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* kProperty = "vexaToldSize";
}

namespace ToldSize {
QSize of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant told = w->property(kProperty);
        if (told.isValid()) return told.toSize();
        if (w->isWindow()) return w->size();
    }
    return {};
}

void tell(QWidget* host, const QSize& size) {
    if (host) host->setProperty(kProperty, size);
}

void forget(QWidget* host) {
    // Setting an invalid QVariant removes a dynamic property, so of() climbs past this widget
    // again.
    if (host) host->setProperty(kProperty, QVariant());
}

bool wasTold(const QWidget* host) { return host && host->property(kProperty).isValid(); }
}  // namespace ToldSize
