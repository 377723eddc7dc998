#pragma once
#include <QObject>
#include <functional>

// A rebuild that a notifier asks for (the accent, the settings, the display
// mode) runs after the current event, once however often it was asked for
// meanwhile. A notifier can fire from inside an event of the very widgets
// the rebuild deletes: a tap on a song card starts the song, the song
// recolours the accent, and the accent rebuilds the page that holds the
// card while the card's list still handles the tap.
//
// Keep it as a member of the widget whose content it rebuilds: the call is
// bound to that owner and is dropped when the owner goes first.
class DeferredRebuild {
public:
    DeferredRebuild(QObject* owner, std::function<void()> rebuild);
    DeferredRebuild(const DeferredRebuild&) = delete;
    DeferredRebuild& operator=(const DeferredRebuild&) = delete;

    // Asks for the rebuild after the current event; repeated requests
    // before it runs collapse into one.
    void request();
    bool isPending() const { return m_pending; }
    // A pending rebuild runs now (the caller rebuilds anyway and the later
    // one would repeat it).
    void runNowIfPending();
    void cancel() { m_pending = false; }

private:
    QObject* m_owner;
    std::function<void()> m_rebuild;
    bool m_pending = false;
};
