#pragma once

#include "TestDb.h"
#include "platform/ui/MessageService.h"
#include "qelta/host_handle.h"
#include "shell/Library.h"

namespace qelta::test {

// The library loaded and synchronised on the test's database, with a scripted message service.
class ShellTest : public BothBackends {
protected:
    void SetUp() override {
        BothBackends::SetUp();
        if (IsSkipped())
            return;
        ui::setMessageService(&messages);
        shell::LibInit();
        m_iniciada = true;
        m_info = db().connectInfo().toUtf8();
        handle = QeltaHostHandle{sizeof(QeltaHostHandle),
                                 uint32_t(db().backend() == db::Backend::Sqlite ? QELTA_DB_SQLITE : QELTA_DB_POSTGRESQL),
                                 conn().nativeHandle(), m_info.constData()};
        if (syncOnSetUp)
            shell::DBSync(&handle);
    }
    void TearDown() override {
        // Also after a test that skipped itself: the library must let go of the test's session
        // before the session is closed, or the next test's DBSync frees a wrapper over it.
        if (m_iniciada)
            shell::LibExit();
        m_iniciada = false;
        ui::setMessageService(nullptr);
        BothBackends::TearDown();
    }

    bool syncOnSetUp = true;
    ui::ScriptedMessageService messages;
    QeltaHostHandle handle{};

private:
    QByteArray m_info;
    bool m_iniciada = false;
};

} // namespace qelta::test
