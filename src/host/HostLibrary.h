#pragma once

#include "qelta/host_handle.h"

#include <QString>

// The production library loaded with dlopen, and its four entry points.
class HostLibrary {
public:
    ~HostLibrary();
    // Loads the library; returns false and fills `error` on failure.
    bool load(const QString& path, QString& error);
    bool loaded() const { return m_handle != nullptr; }
    // Calls LibExit (once) and unloads.
    void unload();

    QeltaDBSyncFn DBSync = nullptr;
    QeltaShowScreenFn Ex_F_ProgramacaoOrdemProducao = nullptr;
    QeltaShowScreenFn Ex_F_ImpressaoEtiquetasLogin = nullptr;
    QeltaLibExitFn LibExit = nullptr;

private:
    void* m_handle = nullptr;
};
