#pragma once

#include "PtyPair.h"
#include "TestDb.h"
#include "platform/db/Accounts.h"
#include "platform/db/DbError.h"
#include "platform/db/Schema.h"

#include <QProcess>
#include <QUuid>

namespace qelta::test {

// The demo plant with a terminal of its own, an operator account with a known password on
// either backend, and helpers for the scale simulator: on the bare database for the station's
// rules (`StationTest`), on the loaded library (`StationTestOn<ShellTest>`) for its screens.
template <class Base> class StationTestOn : public Base {
protected:
    static constexpr const char* kTerminal = "ESTACAO-TESTE";
    static constexpr const char* kSenha = "segredo-da-linha";

    void SetUp() override {
        qputenv("ClientName", kTerminal);
        Base::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure())
            return;
        ASSERT_TRUE(db::Schema::loadDemo(this->conn()));
        qputenv("TMPDIR", tmp.path().toLocal8Bit()); // PORT.INI of this test
    }
    void TearDown() override {
        for (const QString& role : m_roles) {
            try {
                this->conn().execute(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
            } catch (const db::DbError&) {
            }
        }
        Base::TearDown();
        qunsetenv("ClientName");
    }

    // A user who can log in with `senha`: an account on SQLite, a role of the server (which
    // asks for its password) on PostgreSQL. Its employee row has every line right, and it is
    // assigned to every line of the demo plant. Returns the name in upper case.
    QString criaOperador(const QString& senha = QString::fromLatin1(kSenha), bool direitos = true) {
        const QString nome =
            QStringLiteral("OP_") + QUuid::createUuid().toString(QUuid::Id128).left(10).toUpper();
        if (this->GetParam() == db::Backend::Sqlite) {
            db::accounts::addUser(this->conn(), nome, senha);
        } else {
            try {
                this->conn().execute(QStringLiteral("CREATE ROLE qelta_senha NOLOGIN"));
            } catch (const db::DbError&) {
            }
            this->conn().execute(
                QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2' IN ROLE qelta_senha")
                    .arg(nome.toLower(), QString(senha).replace(QLatin1Char('\''), QStringLiteral("''"))));
            m_roles << nome.toLower();
        }
        const int d = direitos ? 1 : 0;
        this->conn().execute(
            QStringLiteral("INSERT INTO QELTA_RH.FUNCIONARIO (ID_FUNCIONARIO, NOME, USERNAME, "
                           "IMPRIMIR_ETIQUETA_DESOSSA, IMPRIMIR_ETIQUETA_MIUDOS, IMPRIMIR_ETIQUETA_TENDAL, "
                           "IMPRIMIR_ETIQUETA_EMBUTIDOS, IMPRIMIR_ETIQ_INDUSTRIALIZADO, UTILIZA_PESO_PADRAO) "
                           "SELECT COALESCE(MAX(ID_FUNCIONARIO), 0) + 1, 'OPERADOR DE TESTE', :nome, "
                           ":d, :d, :d, :d, :d, 1 FROM QELTA_RH.FUNCIONARIO"),
            {{QStringLiteral("nome"), nome}, {QStringLiteral("d"), d}});
        this->conn().execute(
            QStringLiteral("INSERT INTO QELTA_PCP.USUARIO_LINHA_PRODUCAO (ID_LINHA_PRODUCAO, USUARIO) "
                           "SELECT ID_LINHA_PRODUCAO, :nome FROM QELTA_PCP.LINHA_PRODUCAO"),
            {{QStringLiteral("nome"), nome}});
        return nome;
    }

    // The test terminal of company 1 with one generic scale per entry: a serial device path,
    // or "tcp:PORT" for a network scale on 127.0.0.1. Frames "[S012345]".
    void criaTerminal(const QStringList& balancas, int terminalSemPortaSerial = 0) {
        this->conn().execute(QStringLiteral(
            "INSERT INTO QELTA_PCP.BALANCA (ID_BALANCA, NOME_MODELO_BALANCA) VALUES (900, 'Generica')"));
        this->conn().execute(QStringLiteral("INSERT INTO QELTA_PCP.PARAMETRO_BALANCA (ID_PARAMETRO_BALANCA, "
                                      "CODIGO_EMPRESA, ESTACAO, BALANCA, "
                                      "CARACTER_ESTAB, NUMERO_DECIMAIS, BITS_SEGUNDOS, BITS_DADOS, "
                                      "BITS_PARADA, INICIO_STRING, FIM_STRING, "
                                      "POSICOES_PESO, POSICOES_ESTAB, TAMANHO_STRING, "
                                      "UTILIZA_ESTABILIZACAO_BALANCA, PORTA_IMPRESSORA_1, "
                                      "TERMINAL_SEM_PORTA_SERIAL) VALUES (900, 1, :estacao, 'Terminal', 'S', "
                                      "3, 9600, 8, 1, 91, 93, 3, 2, 6, 1, "
                                      "'LPT2', :sem)"),
                       {{QStringLiteral("estacao"), QString::fromLatin1(kTerminal)},
                        {QStringLiteral("sem"), terminalSemPortaSerial}});
        for (int i = 0; i < balancas.size(); ++i) {
            const bool rede = balancas[i].startsWith(QLatin1String("tcp:"));
            this->conn().execute(
                QStringLiteral("INSERT INTO QELTA_PCP.PARAMETRO_BALANCA_ITEM (ID_PARAMETRO_BALANCA_ITEM, "
                               "ID_PARAMETRO_BALANCA, "
                               "ID_BALANCA, DESCRICAO_BALANCA, PADRAO, PORTA, COMUNICACAO, IP, IP_PORTA, "
                               "TAMANHO_BUFFER, "
                               "POSICOES_PESO, POSICOES_ESTAB) VALUES (:id, 900, 900, :descricao, :padrao, "
                               ":porta, :com, :ip, "
                               ":ipporta, :buffer, :peso, :estab)"),
                {{QStringLiteral("id"), 901 + i},
                 {QStringLiteral("descricao"), QStringLiteral("BALANÇA %1").arg(i + 1)},
                 {QStringLiteral("padrao"), i == 0 ? 1 : 0},
                 {QStringLiteral("porta"), rede ? QVariant() : QVariant(balancas[i])},
                 {QStringLiteral("com"), rede ? QStringLiteral("I") : QStringLiteral("S")},
                 {QStringLiteral("ip"), rede ? QVariant(QStringLiteral("127.0.0.1")) : QVariant()},
                 {QStringLiteral("ipporta"), rede ? QVariant(balancas[i].mid(4).toInt()) : QVariant()},
                 {QStringLiteral("buffer"), rede ? QVariant(8) : QVariant()},
                 {QStringLiteral("peso"), rede ? QVariant(2) : QVariant()},
                 {QStringLiteral("estab"), rede ? QVariant(1) : QVariant()}});
        }
    }

    // The scale simulator speaking the generic protocol on a serial device or a TCP port.
    void iniciaSimulador(QProcess& sim, const QStringList& onde, const QString& peso) {
        QStringList args{QStringLiteral("--protocol"), QStringLiteral("generic"),
                         QStringLiteral("--weight"),   peso,
                         QStringLiteral("--interval"), QStringLiteral("20")};
        sim.start(QStringLiteral(QELTA_SCALE_SIM), args + onde);
        ASSERT_TRUE(sim.waitForStarted());
    }

    QTemporaryDir tmp;

private:
    QStringList m_roles;
};

using StationTest = StationTestOn<BothBackends>;

} // namespace qelta::test
