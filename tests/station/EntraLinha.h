#pragma once

// The test operator's login on the station's terminal: the line chosen by its description and the
// test password typed.

#include "station/rules/LoginEstacao.h"

#include <memory>

namespace qelta::test {

// Logged in as `operador` on `terminal`, on the line described `linha`; nullptr when the login
// refuses the password.
inline std::unique_ptr<station::LoginEstacao>
entraNaLinha(db::Connection& c, const QString& operador, const char* terminal, const char* senha,
             const QString& linha = QStringLiteral("DESOSSA BOVINOS")) {
    auto login = std::make_unique<station::LoginEstacao>(c, operador, QString::fromLatin1(terminal));
    login->mostra();
    for (int i = 0; i < login->linhas().size(); ++i)
        if (login->linhas()[i].texto(QStringLiteral("DESCRICAO")) == linha)
            login->selecionaLinha(i);
    if (login->ok(QString::fromLatin1(senha)) != station::LoginEstacao::Resultado::Ok)
        return nullptr;
    return login;
}

} // namespace qelta::test
