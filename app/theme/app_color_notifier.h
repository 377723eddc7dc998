#pragma once
#include "platform/notifier.h"
#include "widgets/song.h"

#include <QColor>
#include <QCoro/QCoroTask>

// The accent colour of the UI, registered at the root. This holds only what
// the root needs so far: the current colour with its default (Material blue
// 500); the stored colour, the manual choice and the colour taken from the
// current song's cover are added with the colour settings.
class AppColorNotifier : public NotifierBase {
    Q_OBJECT
public:
    static QColor defaultColor() { return QColor::fromRgba(0xFF2196F3); }
    explicit AppColorNotifier(QObject* parent = nullptr) : NotifierBase(parent) {}
    QColor color() const { return m_color; }
    // Sets the colour and notifies when it differs.
    void applyColor(const QColor& color) {
        if (color == m_color) return;
        m_color = color;
        Q_EMIT changed();
    }
    // The stored colour; nothing is stored yet, so this only notifies.
    QCoro::Task<void> loadSavedColors() {
        Q_EMIT changed();
        co_return;
    }
    // Colouring from the cover is not built yet: the accent stays.
    QCoro::Task<void> updateFromCurrentSong(SongPtr song) {
        Q_UNUSED(song);
        co_return;
    }

private:
    QColor m_color = defaultColor();
};
