// The four entry points of libqeltapcp.so: the whole host interface. Nothing else is exported.
// Errors never cross into the host: they go to the error dialog like any unhandled error.

#include "platform/ui/ErrorBoundary.h"
#include "qelta/host_handle.h"
#include "shell/Library.h"

#include <QApplication>

#define QELTA_EXPORT extern "C" __attribute__((visibility("default")))

QELTA_EXPORT void DBSync(void*, void* hostHandle, void*) {
    qelta::ui::guarded([&] { qelta::shell::DBSync(hostHandle); });
}

QELTA_EXPORT void Ex_F_ProgramacaoOrdemProducao(void*, bool modal) {
    qelta::ui::guarded([&] { qelta::shell::Ex_F_ProgramacaoOrdemProducao(modal); });
}

QELTA_EXPORT void Ex_F_ImpressaoEtiquetasLogin(void*, bool modal) {
    qelta::ui::guarded([&] { qelta::shell::Ex_F_ImpressaoEtiquetasLogin(modal); });
}

QELTA_EXPORT void LibExit() {
    qelta::ui::guarded([] { qelta::shell::LibExit(); });
}

namespace {
// The shared objects are created when the library is loaded into a host that already runs
// its application object; otherwise on the first call.
__attribute__((constructor)) void createAtLoad() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        qelta::ui::guarded([] { qelta::shell::LibInit(); });
}
} // namespace
