/*
 * Keeps the accent and its text colour in two statics shared by the whole process, and copies them
 * to and from the preferences store.
 */
#include "theme/app_colors.h"
#include "platform/preferences_store.h"

#include <cmath>

QColor AppColors::primary = AppColors::defaultPrimary();
QColor AppColors::textColor = AppColors::defaultText();

bool AppColors::loadColors() {
    PreferencesStore& prefs = PreferencesStore::instance();
    // A colour that was not stored keeps its present value.
    if (const auto stored = prefs.getInt(QString::fromLatin1(kPrimaryColorKey))) primary = fromArgb(*stored);
    if (const auto stored = prefs.getInt(QString::fromLatin1(kTextColorKey))) textColor = fromArgb(*stored);
    return true;
}

void AppColors::applyPrimary(const QColor& color) {
    primary = color;
    textColor = _getContrastingTextColor(color);
}

bool AppColors::setPrimary(const QColor& color) {
    applyPrimary(color);
    PreferencesStore& prefs = PreferencesStore::instance();
    // Both writes run before the results are combined, so a failed first one does not skip the
    // second.
    const bool primaryStored = prefs.setInt(QString::fromLatin1(kPrimaryColorKey), toArgb(primary));
    const bool textStored = prefs.setInt(QString::fromLatin1(kTextColorKey), toArgb(textColor));
    return primaryStored && textStored;
}

QColor AppColors::_getContrastingTextColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    auto channel = [](float v) { return double(std::lround(v * 255.0)); };
    // The default blue (33, 150, 243) gives 125.6 / 255 = 0.49, just under the limit, so its text
    // is white.
    const double luminance =
        (0.299 * channel(rgb.redF()) + 0.587 * channel(rgb.greenF()) + 0.114 * channel(rgb.blueF())) / 255.0;
    return luminance > 0.5 ? QColor::fromRgba(0xFF000000) : QColor::fromRgba(0xFFFFFFFF);
}

void AppColors::resetForTests() {
    primary = defaultPrimary();
    textColor = defaultText();
}
