#pragma once
// Small pieces the social screens share: plain-text labels, reading the
// server's maps, and the navigator to push onto.
#include "core/navigator.h"
#include "platform/json.h"
#include "theme/app_theme.h"
#include "widgets/plain_text.h"

#include <QLabel>

namespace social_ui {
// A label that shows `t` literally, in white at `alpha`.
inline QLabel* text(const QString& t, int px, int weight, int alpha, QWidget* parent) {
    auto* label = plain_text::label(new QLabel(t, parent));
    label->setFont(AppFonts::font(px, weight));
    label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,%1); background: transparent;").arg(alpha));
    return label;
}
// The text of `key` (json::text), or `fallback` when it is missing or null.
inline QString textAt(const Json& map, const char* key, const QString& fallback = QString()) {
    const Json* v = map.is_object() ? json::present(map, key) : nullptr;
    return v ? json::text(*v) : fallback;
}
// True only for the boolean true.
inline bool isTrue(const Json& map, const char* key) {
    const Json* v = map.is_object() ? json::present(map, key) : nullptr;
    return v && v->is_boolean() && v->get<bool>();
}
// True unless the value is the boolean false (missing counts as true).
inline bool notFalse(const Json& map, const char* key) {
    const Json* v = map.is_object() ? json::present(map, key) : nullptr;
    return !(v && v->is_boolean() && !v->get<bool>());
}
// The map under `key`, or an empty map when it is not a map.
inline Json mapAt(const Json& map, const char* key) {
    return map.is_object() && map.contains(key) && map[key].is_object() ? map[key] : Json::object();
}
inline AppNavigator* navigatorFor(const QWidget* w) {
    AppNavigator* nav = w ? AppNavigator::of(w) : nullptr;
    return nav ? nav : rootNavigatorKey();
}
}  // namespace social_ui
