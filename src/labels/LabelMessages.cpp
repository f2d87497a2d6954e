/*
 * Builds the Portuguese texts shown when a label cannot be laid out or printed, and turns a caught
 * exception into text. Each function only formats its arguments and returns a new string, with no
 * state and no fixed order of calls. Layout ids and parameter values all pass through the same
 * database value formatter, so a number reads alike in every message.
 */
#include "labels/LabelMessages.h"

#include "labels/OracleMask.h"
#include "platform/db/DbError.h"

namespace qelta::labels::mensagens {

namespace {
// Ids arrive as double; formatting them here keeps QString's own number format for doubles out of
// the messages.
QString idText(double id) {
    return db::valueText(id);
}
} // namespace

// Tries the known types in turn and takes the first that fits, so a more specific type has to be
// tested before its base. Any other exception falls back to what(), read as UTF-8.
QString textoErro(const std::exception& e) {
    if (const auto* d = dynamic_cast<const db::DbError*>(&e))
        return d->serverMessage();
    if (const auto* u = dynamic_cast<const db::UserError*>(&e))
        return u->message();
    if (const auto* m = dynamic_cast<const OracleMaskError*>(&e))
        return m->message();
    return QString::fromUtf8(e.what());
}

QString motivoFalhaImpressao() {
    return QStringLiteral("04-Falha na impressão");
}

QString layoutInexistente(double idLayout) {
    return QStringLiteral("Verifique a existência do Layout Informado(%1)!").arg(idText(idLayout));
}

QString layoutInativo(double idLayout) {
    return QStringLiteral("O Layout Informado(%1) encontra-se inativo! Por favor, verifique!")
        .arg(idText(idLayout));
}

// Lists each parameter as "name = value" on its own line and ends with the count, which is 0 for
// an empty list. The values are appended after arg() has run, so a '%' in them stays as it is.
QString etiquetaSemDados(double idLayout, const db::Params& params) {
    QString text =
        QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (%1) ! Parametros: ")
            .arg(idText(idLayout));
    for (int i = 0; i < params.size(); ++i)
        text += params.at(i).name + QStringLiteral(" = ") + db::valueText(params.at(i).value) +
                QStringLiteral("\r\n");
    return text + QStringLiteral("Total parametros: ") + QString::number(params.size());
}

QString erroLayout(double idLayout, const QString& descricao, const QString& erro) {
    // All three texts go into one arg() call. With chained calls, a "%2" or "%3" inside the
    // description or the error would be replaced too.
    return QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r%1 - %2!\r\n\r\n%3")
        .arg(idText(idLayout), descricao, erro);
}

QString layoutEtiquetaNaoLocalizado(double idLayout) {
    return QStringLiteral("Layout Etiqueta (%1) não localizado. Por favor verifique.").arg(idText(idLayout));
}

QString sqlLayoutVazio(double idLayout) {
    return QStringLiteral("O campo Comando SQL do Layout Etiqueta (%1) está vazio. Por favor verifique.")
        .arg(idText(idLayout));
}

QString modeloLayoutVazio(double idLayout, const QString& resolucao) {
    const QString code = resolucao.trimmed();
    // Only "2" and "3" are told apart; anything else, an empty code included, is named as 203 dpi.
    // A code of " 2 " is trimmed first and gives "300 dpi".
    const QString dpi = code == QLatin1String("2")   ? QStringLiteral("300 dpi")
                        : code == QLatin1String("3") ? QStringLiteral("600 dpi")
                                                     : QStringLiteral("203 dpi");
    return QStringLiteral("O campo Código ZPL %1 do Layout Etiqueta (%2) está vazio. Por favor verifique.")
        .arg(dpi, idText(idLayout));
}

QString parametroNaoPrevisto(const QString& nome, double idLayout) {
    return QStringLiteral("Parâmetro (%1) informado no SQL do Layout de Etiqueta (%2) não previsto na Rotina "
                          "de Impressão")
        .arg(nome, idText(idLayout));
}

QString parametroNaoDeclarado(const QString& nome) {
    return QStringLiteral("O parâmetro [%1] não foi declarado na lista de parâmetros. Por favor verifique.")
        .arg(nome);
}

QString problemasParametro(const QString& nome, const QVariant& valor, int tipoDados) {
    // The type is turned into text first so that the three-string arg() can fill every marker in a
    // single pass, whatever the value contains.
    return QStringLiteral("Atenção Problemas no parâmetro %1 com valor %2 e tipo de dados %3")
        .arg(nome, db::valueText(valor), QString::number(tipoDados));
}

QString problemasAbrirPorta(const QString& porta) {
    return QStringLiteral("Problemas ao abrir a porta %1 da impressora !").arg(porta);
}

QString problemasEnviarDados() {
    return QStringLiteral("Problemas ao enviar dados para a impressora !");
}

QString problemasFecharConexao() {
    return QStringLiteral("Problemas ao fechar a conexão com a impressora !");
}

QString problemasConexaoPorta(const QString& porta) {
    return QStringLiteral("Problemas ao abrir conexão com a porta %1 da impressora !").arg(porta);
}

// The path is inserted once and not scanned again, so a '%' in a file name appears unchanged.
QString problemasLerArquivo(const QString& arquivo) {
    return QStringLiteral("Problemas ao ler o arquivo de impressão \"%1\"!").arg(arquivo);
}

QString problemasAcessarArquivo(const QString& arquivo) {
    return QStringLiteral("Problemas ao acessar o arquivo de impressão \"%1\"!").arg(arquivo);
}

} // namespace qelta::labels::mensagens
