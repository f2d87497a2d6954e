#pragma once

#include "platform/db/Database.h"
#include "shell/ComponentTranslator.h"
#include "shell/LanguageDispatcher.h"

#include <QObject>

namespace qelta::shell {

// The library's shared data module: the one connection "Data_Base", the language dispatcher
// and the component texts.
class TDataModule_Library : public QObject {
    Q_OBJECT
public:
    explicit TDataModule_Library(QObject* parent = nullptr);
    ~TDataModule_Library() override;

    db::Database Database1{QStringLiteral("Data_Base")};
    LanguageDispatcher siLangDispatcher_Main;
    ComponentTranslator cxLocalizer;

    // Runs when the library logs in by itself (no host handle adopted).
    void Database1AfterConnect(db::Connection& c);

private:
    void DataModuleCreate();
};

} // namespace qelta::shell
