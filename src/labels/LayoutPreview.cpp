/*
 * Rebuilds the job values of a box from the database and renders a layout with them into the bytes
 * a printer would get. pedidoDaCaixa supplies the request and the station name, which the caller
 * then hands to previaLayout. There the layout's kind picks one of two paths: template labels are
 * converted and joined directly, while record labels go through a temporary print file unless they
 * are unicode. Failures to render leave as db::UserError.
 */
#include "labels/LayoutPreview.h"

#include "labels/LabelMessages.h"
#include "labels/LayoutStore.h"
#include "labels/PrintFile.h"
#include "labels/PrinterPort.h"
#include "labels/RecordLayout.h"
#include "labels/TemplateLayout.h"
#include "platform/db/DbError.h"

#include <QFile>
#include <QTemporaryDir>

namespace qelta::labels {

// The left joins keep the box even when its product, line, lot or table item is missing; those
// columns then come back null. Members with no column here, such as codigoCliente, cracha and
// banda, stay null in the request.
std::optional<LayoutRequest> pedidoDaCaixa(db::Connection& c, const QString& numeroCaixa, QString* estacao) {
    const db::ResultSet rs = c.execute(
        QStringLiteral(
            "SELECT L.ID_LOTE_ENTRADA, L.NUMERO_CAIXA, L.ID_IDIOMA, L.DATA_IMPRESSA, L.DATA_PRODUCAO, "
            "L.PESO, "
            "L.DATA_VALIDADE, L.QUANTIDADE, L.TARA_CAIXA, L.TARA_EMBALAGEM, L.TARA_TOTAL, "
            "L.SEQUENCIAL_PRODUTO, "
            "L.DATA_ABATE, L.ID_PALLET, L.ID_TABELA_PCP, L.ID_ITEM_TABELA_PCP, L.NOME_TERMINAL, "
            "L.ID_LINHA_PRODUCAO, P.CODIGO_PRODUTO, LP.CODIGO_EMPRESA, LP.CODIGO_FABRICA, PL.NUMERO_LOTE, "
            "I.RASTREABILIDADE "
            "FROM QELTA_PCP.LOTE_ENTRADA L "
            "LEFT JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO "
            "LEFT JOIN QELTA_PCP.LINHA_PRODUCAO LP ON LP.ID_LINHA_PRODUCAO = L.ID_LINHA_PRODUCAO "
            "LEFT JOIN QELTA_PCP.PARAMETRO_LOTE PL ON PL.ID_PARAMETRO_LOTE = L.ID_PARAMETRO_LOTE "
            "LEFT JOIN QELTA_PCP.ITEM_TABELA_PCP I ON I.ID_ITEM_TABELA_PCP = L.ID_ITEM_TABELA_PCP "
            "WHERE L.NUMERO_CAIXA = :numero"),
        {{QStringLiteral("numero"), numeroCaixa}});
    if (rs.empty())
        return std::nullopt;
    const auto v = [&](const char* column) { return rs.value(0, QLatin1String(column)); };
    LayoutRequest r;
    r.idLoteEntrada = v("ID_LOTE_ENTRADA");
    r.numeroCaixa = v("NUMERO_CAIXA");
    r.idIdioma = v("ID_IDIOMA");
    r.dataImpressa = v("DATA_IMPRESSA");
    r.dataProducao = v("DATA_PRODUCAO");
    r.pesoLiquido = v("PESO");
    r.dataValidade = v("DATA_VALIDADE");
    r.qtdPC = v("QUANTIDADE");
    r.taraCaixa = v("TARA_CAIXA");
    r.taraEmbalagem = v("TARA_EMBALAGEM");
    r.pesoBruto = v("PESO").toDouble() + v("TARA_TOTAL").toDouble();
    r.sequencialProduto = v("SEQUENCIAL_PRODUTO");
    r.dataAbate = v("DATA_ABATE");
    r.idPallet = v("ID_PALLET");
    r.idTabelaPcp = v("ID_TABELA_PCP");
    r.idItemTabelaPcp = v("ID_ITEM_TABELA_PCP");
    r.codigoProduto = v("CODIGO_PRODUTO");
    r.codigoEmpresa = v("CODIGO_EMPRESA");
    r.empresaConectada = v("CODIGO_EMPRESA");
    r.codigoFabricaCodBar = v("CODIGO_FABRICA");
    r.numeroLote = v("NUMERO_LOTE");
    r.rastreabilidade = v("RASTREABILIDADE");
    // Runs after codigoEmpresa is set, because it may replace that value. A box without a line
    // passes 0, which skips the company query.
    resolveStation(c, r, v("NOME_TERMINAL").toString(), v("ID_LINHA_PRODUCAO").toDouble());
    if (estacao)
        *estacao = v("NOME_TERMINAL").toString();
    return r;
}

PreviaLayout previaLayout(db::Connection& c, double idLayout, const LayoutRequest& request,
                          const QString& resolucao, const QString& estacao) {
    PreviaLayout p;
    p.resolucao = QStringLiteral("1");
    const std::optional<LayoutExp> layout = loadLayout(c, idLayout);
    // A layout id that is not found fails this test as well and continues to the record path
    // below.
    if (layout && layout->novoLayout) {
        // The resolution given by the caller wins; the station's printer is asked only when it is
        // empty.
        p.resolucao =
            !resolucao.isEmpty() ? resolucao : resolucaoImpressora(c, request.codigoEmpresa, estacao);
        const QStringList labels =
            renderTemplateLayout(c, templateLayoutParams(layout->sql, request), idLayout, p.resolucao);
        if (labels.isEmpty())
            throw db::UserError(
                QLatin1String(mensagens::kMotivoSemDados) +
                QStringLiteral("O SQL do Layout Etiqueta (%1) não retornou nenhuma linha.").arg(idLayout));
        // The labels are joined in list order with nothing added between them.
        for (const QString& label : labels)
            p.bytes += bytesTextoPorta(label);
        return p;
    }
    const RecordLabel label = renderRecordLayout(c, idLayout, request);
    // motivo is preferred as the text, and message serves when motivo is empty.
    if (label.outcome != RecordLabel::Outcome::Rendered)
        throw db::UserError(label.motivo.isEmpty() ? label.message : label.motivo);
    // Unicode text is converted straight away and does not pass through a print file.
    if (label.unicode) {
        p.bytes = bytesTextoPorta(label.unicodeText);
        return p;
    }
    // Through a print file, as the station does: the code page and the joining are the port's.
    QTemporaryDir dir;
    // The folder is deleted with its contents when dir goes out of scope. f is declared later and
    // so destroyed earlier, which closes the file before the folder is removed.
    PrintFileNaming naming;
    naming.folder = dir.path();
    const QString path = printFilePath(
        request.numeroCaixa.toString().isEmpty() ? QStringLiteral("previa") : request.numeroCaixa.toString(),
        naming);
    QFile f(path);
    // The order of the tests matters: the file must be written before it is opened, and nothing is
    // written when no path could be formed. Opening without text mode keeps the line ends exactly
    // as written.
    if (path.isEmpty() || !writePrintFile(path, label.lines) || !f.open(QIODevice::ReadOnly))
        throw db::UserError(
            QStringLiteral("não foi possível gravar o arquivo de impressão em %1").arg(dir.path()));
    p.bytes = bytesArquivoPorta(f.readAll());
    return p;
}

} // namespace qelta::labels
