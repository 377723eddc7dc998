#pragma once
// Gives the allocator's free pages back to the system once a burst of work
// has settled (a screen replaced by another, the start-up finished): glibc
// keeps the pages of freed heap memory mapped, so what a replaced screen or
// the sign-in left behind would otherwise stay resident for the session.
namespace freed_memory {
// How long after the last request the trim runs: the deleteLater of a
// replaced screen and the loads a new screen starts have ended by then.
constexpr int kSettleMs = 5000;
// Allocations from this size on are mapped on their own and given back to
// the system as soon as they are freed (set at load).
constexpr long kMappedBlockBytes = 1024 * 1024;
// Asks for one trim kSettleMs after the last request (GUI thread; a later
// request moves it on, so a run of rebuilds trims once).
void returnSoon();
// Trims now; a waiting trim is dropped.
void trimNow();
// For tests: whether a trim waits, its delay, and the trims done so far.
bool pending();
int delayMs();
int trims();
}  // namespace freed_memory
