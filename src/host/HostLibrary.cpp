/*
 * Opens the production library at run time and resolves its entry points into public function
 * pointers, which may be called only between a successful load and unload.
 */
#include "host/HostLibrary.h"

#include <dlfcn.h>

HostLibrary::~HostLibrary() { unload(); }

bool HostLibrary::load(const QString& path, QString& error) {
    // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of at a later call.
    m_handle = dlopen(path.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        error = QString::fromUtf8(dlerror());
        return false;
    }
    DBSync = reinterpret_cast<QeltaDBSyncFn>(dlsym(m_handle, "DBSync"));
    Ex_F_ProgramacaoOrdemProducao = reinterpret_cast<QeltaShowScreenFn>(dlsym(m_handle, "Ex_F_ProgramacaoOrdemProducao"));
    Ex_F_ImpressaoEtiquetasLogin = reinterpret_cast<QeltaShowScreenFn>(dlsym(m_handle, "Ex_F_ImpressaoEtiquetasLogin"));
    LibExit = reinterpret_cast<QeltaLibExitFn>(dlsym(m_handle, "LibExit"));
    if (!DBSync || !Ex_F_ProgramacaoOrdemProducao || !Ex_F_ImpressaoEtiquetasLogin || !LibExit) {
        error = QStringLiteral("a biblioteca %1 não tem as quatro funções de entrada").arg(path);
        dlclose(m_handle);
        m_handle = nullptr;
        return false;
    }
    return true;
}

void HostLibrary::unload() {
    if (!m_handle)
        return;
    // LibExit has to run while its code is still mapped; the cleared handle turns a second unload
    // into a no-op.
    LibExit();
    dlclose(m_handle);
    m_handle = nullptr;
}
