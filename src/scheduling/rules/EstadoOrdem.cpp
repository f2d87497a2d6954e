/*
 * Loads what the scheduling rules need to know about one production order into a single
 * EstadoOrdem. One query brings the order together with its line, family, reception and the
 * settings of company and plant, and le() then converts the columns into typed fields. Values that
 * depend on more than one column, such as the effective origin and the total weight, are settled
 * here, so callers read the result instead of deriving it again. The object is a snapshot: later
 * changes in the database do not show until it is read again.
 */
#include "scheduling/rules/EstadoOrdem.h"

#include "scheduling/rules/Apoio.h"

namespace qelta::scheduling {

namespace {

using apoio::numero;
using apoio::vazio;

// Only the value 1 counts as on; 2, for instance, is off.
bool um(const QVariant& v) {
    return numero(v) == 1;
}

} // namespace

// Translates the order's one-letter operation into the two-letter lot code: P gives PR and R gives
// RP. Any other value, a blank one included, falls to RC.
QString EstadoOrdem::operacaoLote() const {
    return operacao == QLatin1String("P")   ? QStringLiteral("PR")
           : operacao == QLatin1String("R") ? QStringLiteral("RP")
                                            : QStringLiteral("RC");
}

// The line is an inner join, so an order whose line is not found reads as nonexistent; the LEFT
// JOINs let family, reception, company and parameters be absent. MAX makes each subselect yield
// exactly one value, null when there is no row. Columns that share a name in two tables are given
// aliases, which the assignments below rely on.
EstadoOrdem EstadoOrdem::le(db::Connection& c, const QVariant& idTabelaPcp) {
    // The parameters of the line's company come joined; the order's company's retroactive days
    // and the plant's configuration (one row) as subselects.
    const db::ResultSet rs = c.execute(
        QStringLiteral(
            "SELECT T.CODIGO_EMPRESA, T.ID_LINHA_PRODUCAO, T.DATA_PROGRAMACAO, T.ID_ORDEM_VENDA, "
            "T.ID_FAMILIA, T.OPERACAO, T.SITUACAO, T.LIBERADO, T.ORIGEM, T.QUANTIDADE, T.TURNO1, T.TURNO2, "
            "T.TURNO3, T.TURNO4, T.LOTE_ABATE_ETIQUETA, T.ID_RECEPCAO_PRODUTO, T.DATA_ENCERRAMENTO, "
            "T.DATA_FECHAMENTO, T.USUARIO_FECHAMENTO, T.DATA_FINALIZACAO_CONSUMO, "
            "COALESCE(T.PRODUCAO_CONJUNTA, L.PRODUCAO_CONJUNTA, 0) AS CONJUNTA, "
            "F.DESCRICAO AS DESCRICAO_FAMILIA, F.PESO_MEDIO, R.CERTIFICADO_SANITARIO, "
            "L.CODIGO_EMPRESA AS CODIGO_EMPRESA_LINHA, L.DESCRICAO AS DESCRICAO_LINHA, L.TIPO_PROCESSO, "
            "L.INFORMAR_QTDE_PECAS, L.DATA_PRODUCAO_IGUAL_PROGRAM, L.LOTE_ABATE_ETIQUETA AS "
            "LOTE_ABATE_LINHA, "
            "L.POSSUI_ETAPAS_PRODUCAO, L.DIAS_FUTURO_DATA_ETIQUETA, L.CODIGO_ALMOXARIFADO_PRODUCAO, "
            "L.CODIGO_ALMOXARIFADO_INSUMO, L.CODIGO_OBJETO_CUSTO, L.CODIGO_CONTA_CONTABIL_CONSUMO, "
            "L.OBRIGA_ORDEM_RECEBIMENTO_OP, L.UTILIZA_UN_MEDIDA_INSUMO_CONS, L.DIAS_LIMITE_DATA_ABATE, "
            "L.ATIVAR_VALIDACAO_PROCEDENCIA, L.VALIDA_DATA_ENCERRAMENTO_OP, L.REABERTURA_PRODUCAO, "
            "L.PERMITE_FECHAR_OP_ELABORACAO, E.SIF, "
            "PA.EXIGE_PRODUTO_MATERIA_PRIMA_OP, PA.IMPRIME_LOTE_ABATE_TESTEIRA, "
            "PA.LOCALIZA_MATERIA_PRIMA_DESOSSA, PA.RELACIONA_RECEPCAO_COM_OP, "
            "PA.CERTIFICADO_RECEPCAO_ETIQUETA, PA.CONTROLA_PRODUCAO_TERMINAL, PE.HABILITADO_UE, "
            "(SELECT MAX(PO.DIAS_LIMITE_PROD_RETROATIVA) FROM QELTA_PCP.PARAMETROS PO "
            "WHERE PO.CODIGO_EMPRESA = T.CODIGO_EMPRESA) AS DIAS_LIMITE_PROD_RETROATIVA, "
            "(SELECT MAX(CQ.ESTOQUE_ON_LINE) FROM QELTA.CONFIG_QELTA CQ) AS ESTOQUE_ON_LINE, "
            "(SELECT MAX(CQ.VERSAO_CONTROLE_ESTOQUE) FROM QELTA.CONFIG_QELTA CQ) AS VERSAO, "
            "(SELECT MAX(CQ.UTILIZA_RENDIMENTO) FROM QELTA.CONFIG_QELTA CQ) AS RENDIMENTO "
            "FROM QELTA_PCP.TABELA_PCP T "
            "JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO "
            "LEFT JOIN QELTA_FIS.EMPRESA E ON E.CODIGO_EMPRESA = L.CODIGO_EMPRESA "
            "LEFT JOIN QELTA_PCP.FAMILIA F ON F.ID_FAMILIA = T.ID_FAMILIA "
            "LEFT JOIN QELTA_VEN.RECEPCAO_PRODUTO R ON R.ID_RECEPCAO_PRODUTO = T.ID_RECEPCAO_PRODUTO "
            "LEFT JOIN QELTA_PCP.PARAMETROS PA ON PA.CODIGO_EMPRESA = L.CODIGO_EMPRESA "
            "LEFT JOIN QELTA_PEC.PARAMETROS PE ON PE.CODIGO_EMPRESA = L.CODIGO_EMPRESA "
            "WHERE T.ID_TABELA_PCP = :op"),
        {{QStringLiteral("op"), idTabelaPcp}});
    EstadoOrdem o;
    // The id is set even when nothing is found, so it does not prove that the order is there;
    // callers must look at `existe`.
    o.id = idTabelaPcp;
    if (rs.empty())
        return o;
    o.existe = true;
    // Reads from the first row by column name or alias, so renaming one in the SELECT means
    // changing its reading here as well.
    const auto v = [&](const char* column) { return rs.value(0, QLatin1String(column)); };

    o.codigoEmpresa = v("CODIGO_EMPRESA");
    o.idLinha = v("ID_LINHA_PRODUCAO");
    o.dataProgramacao = v("DATA_PROGRAMACAO");
    o.idOrdemVenda = v("ID_ORDEM_VENDA");
    o.idFamilia = v("ID_FAMILIA");
    o.descricaoFamilia = db::valueText(v("DESCRICAO_FAMILIA"));
    // Quantity times the family's mean weight: 200 units at 250 give 50000.
    o.pesoTotal = numero(v("QUANTIDADE")) * numero(v("PESO_MEDIO"));
    o.operacao = v("OPERACAO").toString();
    o.situacao = v("SITUACAO").toString();
    o.liberado = numero(v("LIBERADO"));
    o.tipoProcesso = db::valueText(v("TIPO_PROCESSO"));
    o.origemGravada = v("ORIGEM").toString();
    // A stored origin wins. When it is blank, the line's process type takes its place, with 'D'
    // turned into 'P': blank with type 'D' gives 'P', blank with 'M' gives 'M', and a stored 'E'
    // stays 'E' whatever the type. `origemGravada` keeps the stored value for rules that need to
    // tell the two apart.
    o.origemEfetiva = vazio(v("ORIGEM"))
                          ? (o.tipoProcesso == QLatin1String("D") ? QStringLiteral("P") : o.tipoProcesso)
                          : db::valueText(v("ORIGEM"));
    // The array counts from 0 and the columns from 1, so turnos[0] holds TURNO1 and turnos[3]
    // holds TURNO4.
    for (int i = 0; i < 4; ++i)
        o.turnos[i] = um(rs.value(0, QStringLiteral("TURNO%1").arg(i + 1)));
    // This is the order's own value, kept as a number; the line's column of the same name is read
    // through its alias into `loteAbateLinha`, as a flag.
    o.loteAbateEtiqueta = numero(v("LOTE_ABATE_ETIQUETA"));
    // The query has already picked the order's setting, then the line's, then 0. An order that
    // stores 0 therefore stays out of joint production even if its line has 1.
    o.conjunta = numero(v("CONJUNTA")) == 1;
    o.idRecepcao = v("ID_RECEPCAO_PRODUTO");
    o.certificado = v("CERTIFICADO_SANITARIO");
    o.dataEncerramento = v("DATA_ENCERRAMENTO");
    o.dataFechamento = v("DATA_FECHAMENTO");
    // Trimmed so that a user column holding only blanks reads as empty.
    o.usuarioFechamento = v("USUARIO_FECHAMENTO").toString().trimmed();
    o.dataFinalizacaoConsumo = v("DATA_FINALIZACAO_CONSUMO");

    o.codigoEmpresaLinha = v("CODIGO_EMPRESA_LINHA");
    o.descricaoLinha = v("DESCRICAO_LINHA").toString();
    o.sifEmpresaLinha = v("SIF");
    // Unlike the flags read through um(), any value other than zero turns this on.
    o.informaPecas = numero(v("INFORMAR_QTDE_PECAS")) != 0;
    o.dataProducaoIgualProgramacao = um(v("DATA_PRODUCAO_IGUAL_PROGRAM"));
    o.loteAbateLinha = um(v("LOTE_ABATE_LINHA"));
    o.etapasProducao = um(v("POSSUI_ETAPAS_PRODUCAO"));
    o.diasFuturoDataEtiqueta = int(numero(v("DIAS_FUTURO_DATA_ETIQUETA")));
    o.almoxarifadoProducao = v("CODIGO_ALMOXARIFADO_PRODUCAO");
    o.almoxarifadoInsumo = v("CODIGO_ALMOXARIFADO_INSUMO");
    o.objetoCusto = v("CODIGO_OBJETO_CUSTO");
    o.contaConsumo = v("CODIGO_CONTA_CONTABIL_CONSUMO");
    o.obrigaRecebimento = um(v("OBRIGA_ORDEM_RECEBIMENTO_OP"));
    o.unidadeInsumo = um(v("UTILIZA_UN_MEDIDA_INSUMO_CONS"));
    o.diasLimiteDataAbate = int(numero(v("DIAS_LIMITE_DATA_ABATE")));
    o.validaProcedencia = um(v("ATIVAR_VALIDACAO_PROCEDENCIA"));
    o.validaDataEncerramento = v("VALIDA_DATA_ENCERRAMENTO_OP").toString().trimmed();
    o.reaberturaProducao = numero(v("REABERTURA_PRODUCAO"));
    o.permiteFecharElaboracao = um(v("PERMITE_FECHAR_OP_ELABORACAO"));

    // The company parameters from here to `habilitadoUE` belong to the line's company, which may
    // differ from the order's own.
    o.exigeProduto = um(v("EXIGE_PRODUTO_MATERIA_PRIMA_OP"));
    o.imprimeLoteAbateTesteira = um(v("IMPRIME_LOTE_ABATE_TESTEIRA"));
    o.localizaMateriaPrimaDesossa = um(v("LOCALIZA_MATERIA_PRIMA_DESOSSA"));
    o.relacionaRecepcao = um(v("RELACIONA_RECEPCAO_COM_OP"));
    o.certificadoRecepcaoEtiqueta = um(v("CERTIFICADO_RECEPCAO_ETIQUETA"));
    o.controlaTerminal = um(v("CONTROLA_PRODUCAO_TERMINAL"));
    o.habilitadoUE = um(v("HABILITADO_UE"));
    o.diasLimiteProducaoRetroativa = int(numero(v("DIAS_LIMITE_PROD_RETROATIVA")));
    // Stock and yield settings come from the plant's configuration and are the same for every
    // order, whatever its company.
    o.estoqueOnLine = um(v("ESTOQUE_ON_LINE"));
    o.versaoEstoque = int(numero(v("VERSAO")));
    o.utilizaRendimento = um(v("RENDIMENTO"));
    return o;
}

} // namespace qelta::scheduling
