/*
 * Finishes with false without waiting, so the caller's download goes ahead.
 */
#include "utils/web_download_gate.h"

QCoro::Task<bool> WebDownloadGate::interceptOrAllow() { co_return false; }
