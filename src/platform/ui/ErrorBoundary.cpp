/*
 * Receives what escapes guarded(): counts it, drops a silent Abort, and passes the rest to the
 * installed handler, or to the log when there is none or it throws. The handler is shared by all
 * threads, the count is per thread.
 */
#include "platform/ui/ErrorBoundary.h"

#include "platform/db/DbError.h"

#include <QDebug>

namespace qelta::ui {

namespace {
UnhandledHandler& handler() {
    static UnhandledHandler h;
    return h;
}
} // namespace

void setUnhandledHandler(UnhandledHandler h) { handler() = std::move(h); }

namespace {
thread_local unsigned long failures = 0;
} // namespace

unsigned long failedHandlers() {
    return failures;
}

void handleUnhandled(std::exception_ptr error) {
    ++failures;
    try {
        std::rethrow_exception(error);
    } catch (const db::Abort&) {
        return;
    } catch (...) {
    }
    // guarded() is noexcept, so an exception leaving here would end the program; hence the
    // catch-all.
    if (handler()) {
        try {
            handler()(error);
            return;
        } catch (...) {
            // The handler itself failed: fall through to the log so nothing is lost silently.
        }
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qWarning("Unhandled error: %s", e.what());
    } catch (...) {
        qWarning("Unhandled error of unknown type");
    }
}

} // namespace qelta::ui
