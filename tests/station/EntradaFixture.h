#pragma once

// The station core logged in on a demo line and producing, with a listener that records what
// the station says and answers its questions from a script.

#include "EntraLinha.h"
#include "StationFixture.h"
#include "StationPlant.h"
#include "station/rules/EstacaoCore.h"
#include "station/rules/LoginEstacao.h"

#include <deque>

namespace qelta::test {

struct OuvinteEntrada : station::EstacaoListener {
    QStringList mensagens, grandes, erros, avisos, focos;
    std::deque<int> respostas;  // answers of the message box (rmSim/rmNao); rmOk when empty
    std::deque<bool> perguntas; // answers of the yes/no questions; yes when empty
    QString pesquisa;           // what the product search returns
    QString sqlPesquisa;
    db::Params parametrosPesquisa;
    std::function<bool(double, const QString&, QVector<station::TEtiquetaInterna>&)> conferencia;
    int confirmacoes = 0;
    std::deque<QString> liberacoes;                  // who logs in at the release login; "" cancels
    std::function<bool(station::EscolhaLote&)> lote; // the lot dialog; none: cancelled
    int dialogosLote = 0;

    int mensagem(const station::MensagemEstacao& m) override {
        mensagens << m.texto;
        if (respostas.empty())
            return station::rmOk;
        const int r = respostas.front();
        respostas.pop_front();
        return r;
    }
    void mensagemGrande(const QString& t, int, bool) override { grandes << t; }
    void erro(const QString& t) override { erros << t; }
    void aviso(const QString&, const QString& t) override { avisos << t; }
    bool pergunta(const QString& t) override {
        mensagens << t;
        if (perguntas.empty())
            return true;
        const bool r = perguntas.front();
        perguntas.pop_front();
        return r;
    }
    QString pesquisaProduto(const QString& sql, const db::Params& p) override {
        sqlPesquisa = sql;
        parametrosPesquisa = p;
        return pesquisa;
    }
    bool conferenciaEtiquetas(double item, const QString& codigo,
                              QVector<station::TEtiquetaInterna>& lidas) override {
        return conferencia ? conferencia(item, codigo, lidas) : false;
    }
    QString liberacaoLote() override {
        if (liberacoes.empty())
            return {};
        const QString u = liberacoes.front();
        liberacoes.pop_front();
        return u;
    }
    bool escolheLote(station::EscolhaLote& e) override {
        ++dialogosLote;
        return lote ? lote(e) : false;
    }
    void foca(const QString& campo, int linha, int coluna) override {
        focos << QStringLiteral("%1:%2:%3").arg(campo).arg(linha).arg(coluna);
    }
    void focaProduto() override { focos << QStringLiteral("produto"); }
    void confirmaEtiqueta() override { ++confirmacoes; }
    void limpa() {
        mensagens.clear();
        grandes.clear();
        erros.clear();
        avisos.clear();
        focos.clear();
    }
    QStringList tudo() const { return mensagens + grandes + erros + avisos; }
};

class EntradaTest : public StationTest {
protected:
    void SetUp() override {
        StationTest::SetUp();
        if (IsSkipped())
            return;
        operador = criaOperador();
        // The operator may use the demo's production lot.
        conn().execute(
            QStringLiteral("INSERT INTO QELTA_PCP.PARAMETRO_LOTE_USUARIO (ID_PARAMETRO_LOTE, USUARIO) "
                           "SELECT ID_PARAMETRO_LOTE, :u FROM QELTA_PCP.PARAMETRO_LOTE"),
            {{QStringLiteral("u"), operador}});
        // Typed products by default; the bar-code tests switch the mode on.
        conn().execute(
            QStringLiteral("UPDATE QELTA_PCP.LINHA_PRODUCAO SET IDENTIFICA_PRODUTO_PRODUZIR = NULL"));
    }
    void TearDown() override {
        core.reset();
        login.reset();
        StationTest::TearDown();
    }
    // Logs in on the line, starts the core and presses F1.
    bool produz(const QString& linha = QStringLiteral("DESOSSA BOVINOS"), bool terminal = true) {
        if (terminal && !m_terminal) {
            criaTerminal({QStringLiteral("/dev/nao-existe")});
            m_terminal = true;
        }
        core.reset();
        login = test::entraNaLinha(conn(), operador, kTerminal, kSenha, linha);
        if (!login)
            return false;
        core = std::make_unique<station::EstacaoCore>(conn(), *login, ouvinte);
        if (!core->inicia())
            return false;
        core->executa(station::Acao::Producao);
        ouvinte.limpa();
        return core->visao().campoProduto;
    }
    // Types a product into the field and leaves it.
    void digita(const QString& produto) {
        core->entraCampoProduto();
        core->digitaProduto(produto);
        core->entraProduto();
    }
    void sql(const QString& s, const db::Params& p = {}) { conn().execute(s, p); }
    QDate diaDeProducao() { return test::diaDeProducao(conn()); }

    QString operador;
    OuvinteEntrada ouvinte;
    std::unique_ptr<station::LoginEstacao> login;
    std::unique_ptr<station::EstacaoCore> core;

private:
    bool m_terminal = false;
};

} // namespace qelta::test
