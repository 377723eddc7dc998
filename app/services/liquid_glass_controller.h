#pragma once
#include "platform/notifier.h"

// On/off switch of the translucent glass look of the theme. Listeners hear
// changed() of the notifier base.
class LiquidGlassController : public NotifierBase {
    Q_OBJECT
public:
    static constexpr const char* kEnabledKey = "liquidGlassEnabled";

    explicit LiquidGlassController(bool enabled = false, QObject* parent = nullptr)
        : NotifierBase(parent), m_enabled(enabled) {}

    bool enabled() const { return m_enabled; }
    // The stored switch (missing -> false), then notifies.
    void load();
    // Sets the switch, notifies, then stores it (notification first here);
    // false when the store refused the write.
    bool setEnabled(bool value);

private:
    bool m_enabled = false;
};
