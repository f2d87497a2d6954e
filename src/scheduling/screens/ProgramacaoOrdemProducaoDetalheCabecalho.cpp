// The order editor's header fields: the line, family and reception checks and their searches.
#include "framework/PesquisaGlobal5.h"
#include "platform/db/Accounts.h"
#include "platform/db/Database.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "scheduling/screens/AbaEscalaAbate.h"
#include "scheduling/screens/AbaFechamento.h"
#include "scheduling/screens/AbaInsumos.h"
#include "scheduling/screens/AbaItens.h"
#include "scheduling/screens/AbaMateriaPrima.h"
#include "scheduling/screens/AbaMixCorte.h"
#include "scheduling/rules/Apoio.h"
#include "scheduling/rules/LiberacaoOrdem.h"
#include "scheduling/screens/ProgramacaoOrdemProducao.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalhe.h"
#include "scheduling/rules/ProgramacaoSql.h"
#include "scheduling/rules/RegrasFechamento.h"
#include "scheduling/rules/RegrasItem.h"
#include "shell/CommonRoutines.h"
#include "shell/Library.h"
#include "shell/TextRoutines.h"
#include "shell/WidgetRoutines.h"
#include <QAction>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelta::scheduling {

namespace {

using apoio::u8;
using apoio::vazio;

// Reads one column of the row the dataset stands on, or of row 0 when recNo() is negative. A
// closed or empty dataset, or a column it doesn't have, gives a null QVariant, so callers can test
// the result without checking the dataset first.
QVariant primeiro(const db::DataSet& ds, const char* column) {
    const int c = ds.fieldIndex(QLatin1String(column));
    return !ds.active() || ds.isEmpty() || c < 0 ? QVariant() : ds.value(ds.recNo() < 0 ? 0 : ds.recNo(), c);
}

} // namespace

// Checks the line id in the header and fills the fields that depend on it. Outside insert or edit
// state, or with no line typed, it does nothing. It reads the id from the header, not from an
// argument, so a caller such as b_linhaClick must write ID_LINHA_PRODUCAO first. On refusal it
// throws Abort, which also stops the caller.
void TF_ProgramacaoOrdemProducaoDetalhe::ValidaLinha() {
    if (!editando() || vazio(cab("ID_LINHA_PRODUCAO")))
        return;
    const QVariant id = cab("ID_LINHA_PRODUCAO");
    // The join on the user's lines and the filter on permitted companies mean that no row can also
    // stand for a line that exists but isn't open to this user. That case gets the same "não
    // Cadastrada" message as an unknown id.
    const auto linha = MainTable->connection().execute(
        QStringLiteral("SELECT L.DESCRICAO, L.ATIVA, L.TIPO_PROCESSO, L.CODIGO_EMPRESA, L.PESAGEM, "
                       "L.CODIGO_ALMOXARIFADO_INSUMO, L.CODIGO_OBJETO_CUSTO, L.FORMA_ENTRADA_PADRAO, "
                       "L.DATA_PRODUCAO_IGUAL_PROGRAM, L.VALIDA_DATA_ENCERRAMENTO_OP, L.PRODUCAO_CONJUNTA, "
                       "L.OBRIGA_ORDEM_RECEBIMENTO_OP "
                       "FROM QELTA_PCP.LINHA_PRODUCAO L JOIN QELTA_PCP.USUARIO_LINHA_PRODUCAO U "
                       "ON U.ID_LINHA_PRODUCAO = L.ID_LINHA_PRODUCAO AND U.USUARIO = TRIM(qelta_user()) "
                       "WHERE L.ID_LINHA_PRODUCAO = :linha "
                       "AND L.CODIGO_EMPRESA IN (SELECT CODIGO_EMPRESA FROM QELTA.EMPRESAS_PERMITIDAS)"),
        {{QStringLiteral("linha"), id}});
    // empty() has to be tested first, because row 0 is only there to read when the query found
    // something. A null ATIVA converts to 0 and so counts as deactivated.
    if (linha.empty() || linha.value(0, QStringLiteral("ATIVA")).toDouble() != 1) {
        ui::messages().message(ui::MessageKind::Warning,
                               linha.empty() ? u8("Linha não Cadastrada no  Sistema!")
                                             : u8("Linha desativada!"),
                               ui::Ok, u8("Atenção"));
        // The refused id is taken out of the header together with its description, so the order
        // doesn't keep a line that failed the check.
        defineCab("ID_LINHA_PRODUCAO", QVariant());
        defineCab("DESCRICAO_LINHA", QVariant());
        if (DBEdit6->isVisible())
            DBEdit6->setFocus();
        throw db::Abort();
    }
    const auto v = [&](const char* c) { return linha.value(0, QLatin1String(c)); };
    defineCab("DESCRICAO_LINHA", v("DESCRICAO"));
    defineCab("TIPO_PROCESSO", v("TIPO_PROCESSO"));
    defineCab("CODIGO_EMPRESA_LINHA", v("CODIGO_EMPRESA"));
    // These columns have the same name in the query and in the header, so one loop copies them.
    // The description and the company go to header fields with other names and are copied one by
    // one above.
    for (const char* c : {"PESAGEM", "CODIGO_ALMOXARIFADO_INSUMO", "CODIGO_OBJETO_CUSTO",
                          "FORMA_ENTRADA_PADRAO", "DATA_PRODUCAO_IGUAL_PROGRAM",
                          "VALIDA_DATA_ENCERRAMENTO_OP", "PRODUCAO_CONJUNTA", "OBRIGA_ORDEM_RECEBIMENTO_OP"})
        defineCab(c, v(c));
    vFormaEntradaPadrao = v("FORMA_ENTRADA_PADRAO").toString();
    const QString tipo = v("TIPO_PROCESSO").toString();
    // Type D is stored as origin P; any other type is copied unchanged, so M gives M.
    defineCab("ORIGEM", tipo == QLatin1String("D") ? QStringLiteral("P") : tipo);
    // Q_Linha is reopened only when it has no row with a company or was opened for another id;
    // checking the same line again costs no second query. The ids are compared as text. This comes
    // before the tab decisions, so Q_Linha already stands on the new line when they run.
    if (db::valueText(primeiro(*Q_Linha, "CODIGO_EMPRESA")).isEmpty() ||
        db::valueText(Q_Linha->paramByName(QStringLiteral("ID_LINHA_PRODUCAO")).value) != db::valueText(id)) {
        Q_Linha->close();
        Q_Linha->setParam(QStringLiteral("ID_LINHA_PRODUCAO"), id);
        Q_Linha->open();
    }
    DecideAbaMateriaPrima();
    DecideAbaEscalaAbate();
    // A new line puts the order after the line's others.
    if (vid_linha_producao == 0) {
        vid_linha_producao = id.toDouble();
    } else if (vid_linha_producao != id.toDouble()) {
        defineCab("PRIORIDADE", proximaPrioridade(MainTable->connection(), id));
        vid_linha_producao = id.toDouble();
    }
    DecideAbasInsumos();
}

// Looks up the typed family code and copies its id, description, average weight and yield to the
// header, then works out the order's weights. It relies on TIPO_PROCESSO, which ValidaLinha
// writes, so the line should be checked before the family.
void TF_ProgramacaoOrdemProducaoDetalhe::ValidaFamilia() {
    if (!editando() || vazio(cab("CODIGO_FAMILIA")))
        return;
    const QString tipo = cab("TIPO_PROCESSO").toString();
    // Only types D and M restrict the family to the line's type; for any other type the code alone
    // decides. The same flag picks the SQL clause and the parameter list, and the two must stay in
    // step so that :tipo is bound exactly when the statement contains it.
    const bool porTipo = tipo == QLatin1String("D") || tipo == QLatin1String("M");
    const auto familia = MainTable->connection().execute(
        QStringLiteral(
            "SELECT ID_FAMILIA, DESCRICAO, PESO_MEDIO, RENDIMENTO_TOTAL, COALESCE(ATIVO, 0) AS ATIVO "
            "FROM QELTA_PCP.FAMILIA WHERE CODIGO_FAMILIA = :codigo") +
            (porTipo ? QStringLiteral(" AND TIPO_PROCESSO = :tipo") : QString()),
        porTipo
            ? db::Params{{QStringLiteral("codigo"), cab("CODIGO_FAMILIA")}, {QStringLiteral("tipo"), tipo}}
            : db::Params{{QStringLiteral("codigo"), cab("CODIGO_FAMILIA")}});
    if (familia.empty()) {
        ui::warning(u8("Atenção! Família de rendimento não cadastrada no Sistema, ou não pertence ao tipo de "
                       "processo da "
                       "linha de produção!"));
        for (const char* c :
             {"DESCRICAO_FAMILIA", "PESO_MEDIO", "RENDIMENTO_TOTAL", "ID_FAMILIA", "CODIGO_FAMILIA"})
            defineCab(c, QVariant());
        throw db::Abort();
    }
    // COALESCE in the query turns a null ATIVO into 0, so a family without the flag is refused as
    // inactive.
    if (familia.value(0, QStringLiteral("ATIVO")).toDouble() == 0) {
        ui::warning(u8("Atenção! Família Rendimento Inativa no sistema!"));
        defineCab("CODIGO_FAMILIA", QVariant());
        defineCab("DESCRICAO_FAMILIA", QVariant());
        if (DBEdit3->isVisible())
            DBEdit3->setFocus();
        throw db::Abort();
    }
    const auto v = [&](const char* c) { return familia.value(0, QLatin1String(c)); };
    defineCab("DESCRICAO_FAMILIA", v("DESCRICAO"));
    defineCab("PESO_MEDIO", v("PESO_MEDIO"));
    defineCab("RENDIMENTO_TOTAL", v("RENDIMENTO_TOTAL"));
    defineCab("ID_FAMILIA", v("ID_FAMILIA"));
    // Total weight is quantity times average weight, and net weight applies the yield as a
    // percentage. With 200 units of 15 and a yield of 70, PESO_TOTAL is 3000 and PESO_LIQUIDO is
    // 3000 * 70 / 100 = 2100. An empty quantity counts as 0 and makes both weights 0.
    const double total = cab("QUANTIDADE").toDouble() * v("PESO_MEDIO").toDouble();
    defineCab("PESO_TOTAL", total);
    defineCab("PESO_LIQUIDO", total * v("RENDIMENTO_TOTAL").toDouble() / 100);
}

// Fills the supplier's name from the reception typed in the header. The reception must belong to
// the order's own company, so an id that exists only in another company counts as not found.
void TF_ProgramacaoOrdemProducaoDetalhe::ValidaRecepcao() {
    if (!editando() || vazio(cab("ID_RECEPCAO_PRODUTO")))
        return;
    const auto rec = MainTable->connection().execute(
        QStringLiteral("SELECT E.NOME FROM QELTA_VEN.RECEPCAO_PRODUTO R "
                       "JOIN QELTA_VEN.ENTIDADE E ON E.ID_ENTIDADE = R.ID_ENTIDADE_FORNECEDOR "
                       "WHERE R.ID_RECEPCAO_PRODUTO = :rec AND R.CODIGO_EMPRESA = :empresa"),
        {{QStringLiteral("rec"), cab("ID_RECEPCAO_PRODUTO")},
         {QStringLiteral("empresa"), cab("CODIGO_EMPRESA")}});
    if (rec.empty()) {
        ui::messages().message(
            ui::MessageKind::Warning,
            u8("Ordem de Recebimento não cadastrada ou não pertence a Empresa da Ordem de Produção!"), ui::Ok,
            u8("Atenção"));
        // Unlike the line and family checks, this one returns normally after the warning: the
        // supplier's name is cleared, the typed id stays, and the caller carries on.
        defineCab("NOME_FORNECEDOR", QVariant());
        return;
    }
    defineCab("NOME_FORNECEDOR", rec.value(0, QStringLiteral("NOME")));
}

// Offers the active lines that are linked to the user and belong to permitted companies, the same
// conditions ValidaLinha applies. The choice still goes through ValidaLinha, since that is what
// fills the dependent header fields. Cancelling the search leaves the header as it was.
void TF_ProgramacaoOrdemProducaoDetalhe::b_linhaClick() {
    if (!editando())
        return;
    const QVariant escolhida = shell::F_PesquisaGlobal5->Open(
        QStringLiteral("SELECT L.ID_LINHA_PRODUCAO AS \"Código\", L.DESCRICAO AS \"Descrição\" "
                       "FROM QELTA_PCP.LINHA_PRODUCAO L WHERE L.ATIVA = 1 "
                       "AND L.CODIGO_EMPRESA IN (SELECT CODIGO_EMPRESA FROM QELTA.EMPRESAS_PERMITIDAS) "
                       "AND EXISTS (SELECT 1 FROM QELTA_PCP.USUARIO_LINHA_PRODUCAO U "
                       "WHERE U.ID_LINHA_PRODUCAO = L.ID_LINHA_PRODUCAO AND U.USUARIO = TRIM(qelta_user()))"),
        1, 2);
    if (vazio(escolhida))
        return;
    defineCab("ID_LINHA_PRODUCAO", escolhida);
    ValidaLinha();
}

void TF_ProgramacaoOrdemProducaoDetalhe::b_familiaClick() {
    if (!editando())
        return;
    // Counts the items stored in the database for this order, not what a grid shows.
    const int itens =
        shell::Data_Base()
            .execute(
                QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP WHERE ID_TABELA_PCP = :op"),
                {{QStringLiteral("op"), cab("ID_TABELA_PCP")}})
            .scalar()
            .toInt();
    // Both conditions are needed to block the search. An order with 3 items and a family set gets
    // the warning; one with 3 items but no family yet may still choose one.
    if (itens > 0 && !vazio(cab("ID_FAMILIA"))) {
        ui::messages().message(
            ui::MessageKind::Warning,
            u8("Operação não valida ! Exclua os dados dos Itens a produzir para localizar uma Famíla"),
            ui::Ok, u8(".:: Advertência ::."));
        return;
    }
    // The same D and M split as in ValidaFamilia, so the list doesn't offer a family that the
    // check would then refuse for its type.
    const QString tipo = cab("TIPO_PROCESSO").toString();
    // Only the two known one-letter codes reach the statement.
    const QString porTipo = tipo == QLatin1String("D")   ? QStringLiteral(" AND TIPO_PROCESSO = 'D'")
                            : tipo == QLatin1String("M") ? QStringLiteral(" AND TIPO_PROCESSO = 'M'")
                                                         : QString();
    const QVariant escolhida =
        shell::F_PesquisaGlobal5->Open(u8("SELECT CODIGO_FAMILIA AS \"Código\", DESCRICAO AS \"Descrição\", "
                                          "RENDIMENTO_TOTAL AS \"Rendimento %\", "
                                          "CASE WHEN ATIVO = 1 THEN 'Sim' ELSE 'Não' END AS \"Ativo\" FROM "
                                          "QELTA_PCP.FAMILIA WHERE ATIVO = 1") +
                                           porTipo,
                                       1, 2);
    if (vazio(escolhida))
        return;
    // The search returns only the code; ValidaFamilia then reads it from the header and fills the
    // id, description and weights.
    defineCab("CODIGO_FAMILIA", escolhida);
    ValidaFamilia();
}

void TF_ProgramacaoOrdemProducaoDetalhe::b_recepcaoClick() {
    // The button follows the state of the reception field: when the field is disabled or
    // read-only, the search can't be used to change it either.
    if (!editando() || !DBEditRecepcao->isEnabled() || DBEditRecepcao->isReadOnly())
        return;
    // The company is placed in the SQL text instead of being bound, so it's first converted to an
    // integer and only a number can reach the statement; an empty company becomes 0. The highest
    // reception ids are listed first.
    const QVariant escolhida = shell::F_PesquisaGlobal5->Open(
        u8("SELECT R.ID_RECEPCAO_PRODUTO AS \"Ordem Recebimento\", E.CODIGO_ENTIDADE AS \"Fornecedor\", "
           "E.NOME AS \"Razão Social\", R.CERTIFICADO_SANITARIO AS \"Certificado Sanitário\" "
           "FROM QELTA_VEN.RECEPCAO_PRODUTO R JOIN QELTA_VEN.ENTIDADE E ON E.ID_ENTIDADE = "
           "R.ID_ENTIDADE_FORNECEDOR "
           "WHERE R.CODIGO_EMPRESA = %1 ORDER BY R.ID_RECEPCAO_PRODUTO DESC")
            .arg(qint64(cab("CODIGO_EMPRESA").toDouble())),
        1, 3);
    if (vazio(escolhida))
        return;
    defineCab("ID_RECEPCAO_PRODUTO", escolhida);
    ValidaRecepcao();
}

} // namespace qelta::scheduling
