// A stand-in for the app module that tst_host puts beside a copy of the
// host: it says on which thread the host loaded it and when its entry is
// called, and refuses to start, so the host ends at once.
#include <cstdio>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
struct SaysWhereItLoads {
    SaysWhereItLoads() {
        const bool windowThread = syscall(SYS_gettid) == getpid();
        std::fprintf(stderr, "PROBE_MODULE_LOADED %s\n", windowThread ? "window-thread" : "own-thread");
        std::fflush(stderr);
    }
} saysWhereItLoads;
}  // namespace

extern "C" __attribute__((visibility("default"))) int vexaAppMain(int, const char* const*) {
    std::fprintf(stderr, "PROBE_MODULE_STARTED\n");
    std::fflush(stderr);
    return 1;
}
