/*
 * Works out which label file packages a production order's layouts need, sends the chosen
 * packages' files to a printer port and logs each one sent. layoutsDaOrdem supplies the layout ids
 * that the package and layout queries filter by, all through the same bound IN list. The port's
 * name is kept in a one-line file, apart from the database, and enviaPacotesGrf takes it as an
 * argument instead of reading it.
 */
#include "station/rules/PacotesGrf.h"

#include "labels/PrinterPort.h"
#include "platform/db/DbError.h"
#include "platform/db/Values.h"
#include "platform/settings/Settings.h"
#include "station/rules/ApoioEstacao.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace qelta::station {

namespace {

// Writer and reader share this prefix: lePortaGrf skips it by length, so changing it would misread
// files saved earlier.
const QString kCabecalho = QStringLiteral("[PORTA] ");

// " IN (:k0, :k1, ...)" over the given ids, bound as parameters.
QString emLista(const QVector<double>& ids, db::Params& p, const QString& prefixo) {
    // Ids 7 and 9 with prefix "l" give " IN (:l0, :l1)" and add l0 and l1 to p. The text and p
    // must go to the same statement, and two lists in one statement would need different prefixes.
    QStringList nomes;
    for (int i = 0; i < ids.size(); ++i) {
        const QString n = prefixo + QString::number(i);
        p.add(n, ids[i]);
        nomes << QLatin1Char(':') + n;
    }
    // IN (NULL) matches no row, so an empty list is still valid SQL and simply finds nothing.
    return nomes.isEmpty() ? QStringLiteral(" IN (NULL)") : QStringLiteral(" IN (") + nomes.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

// A fixed list; the machine is not asked which of these ports it has.
QStringList portasGrf() {
    return {QStringLiteral("PRN"),  QStringLiteral("TSPRN"), QStringLiteral("LPT1"), QStringLiteral("LPT2"),
            QStringLiteral("LPT3"), QStringLiteral("LPT4"),  QStringLiteral("COM1"), QStringLiteral("COM2"),
            QStringLiteral("COM3"), QStringLiteral("COM4")};
}

QString arquivoPortaGrf(const QString& pasta) {
    const QString dir = pasta.isEmpty() ? QFileInfo(settings::configFile()).absolutePath() : pasta;
    return QDir(dir).filePath(QStringLiteral("PORT.INI"));
}

QString lePortaGrf(const QString& pasta) {
    // A file that cannot be opened, such as one not yet saved, reads as no port chosen and raises
    // no error.
    QFile f(arquivoPortaGrf(pasta));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString linha = QString::fromUtf8(f.readLine());
    // "[PORTA] LPT1" loses its first 8 characters and gives "LPT1"; a line no longer than the
    // prefix gives an empty port.
    return linha.mid(kCabecalho.size()).trimmed();
}

void gravaPortaGrf(const QString& porta, const QString& pasta) {
    if (porta.trimmed().isEmpty())
        throw db::UserError(u8("A porta de impressão não foi selecionada!"));
    const QString arquivo = arquivoPortaGrf(pasta);
    // QSaveFile does not create folders, so the path has to exist before it opens.
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    // The text goes to a temporary file that replaces the old one only at commit, so a failed save
    // keeps the previous port. commit also fails after a write error, which is why the write
    // itself needs no test.
    QSaveFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        throw db::UserError(u8("Não foi possível gravar %1: %2").arg(arquivo, f.errorString()));
    f.write((kCabecalho + porta.trimmed() + QLatin1Char('\n')).toUtf8());
    if (!f.commit())
        throw db::UserError(u8("Não foi possível gravar %1: %2").arg(arquivo, f.errorString()));
}

// Gathers five layout columns per order item, the first falling back to the material's layout when
// the item has none.
QVector<double> layoutsDaOrdem(db::Connection& c, double idTabelaPcp) {
    const db::ResultSet r = c.execute(
        QStringLiteral("SELECT COALESCE(I.ID_LAYOUT_EXP, M.ID_LAYOUT_EXP), I.ID_LAYOUT_EXP_SECUNDARIO, "
                       "I.ID_LAYOUT_EXP_REPROCESSO, I.ID_LAYOUT_ETIQUETA_PALLET, P.LAYOUT_PALLET_HOMOGENEO "
                       "FROM QELTA_PCP.ITEM_TABELA_PCP I "
                       "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = I.ID_TABELA_PCP "
                       "LEFT JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO "
                       "LEFT JOIN QELTA_PCP.PARAMETROS P ON P.CODIGO_EMPRESA = L.CODIGO_EMPRESA "
                       "LEFT JOIN QELTA_VEN.PRODUTO PR ON PR.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
                       "LEFT JOIN QELTA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = PR.CODIGO_MATERIAL "
                       "WHERE I.ID_TABELA_PCP = :op ORDER BY I.ID_ITEM_TABELA_PCP"),
        {{QStringLiteral("op"), idTabelaPcp}});
    QVector<double> ids;
    for (const auto& linha : r.rows)
        for (const QVariant& v : linha) {
            const double id = db::normalized(v).toDouble();
            // Nulls become 0 and are dropped, and repeats keep their first place: rows (5, null,
            // 7) and (5, 9, null) give 5, 7, 9.
            if (id > 0 && !ids.contains(id))
                ids << id;
        }
    return ids;
}

// True as soon as one layout of the order is linked to a package; an order without an id or
// without layouts is answered without the link query.
bool ordemTemPacotesGrf(db::Connection& c, double idTabelaPcp) {
    if (idTabelaPcp <= 0)
        return false;
    const QVector<double> layouts = layoutsDaOrdem(c, idTabelaPcp);
    if (layouts.isEmpty())
        return false;
    db::Params p;
    const QString in = emLista(layouts, p, QStringLiteral("l"));
    return !c.execute(QStringLiteral("SELECT 1 FROM QELTA_VEN.LAYOUT_EXP_GRF WHERE ID_LAYOUT_EXP") + in, p)
                .rows.isEmpty();
}

// Every package, marked when a layout in use is linked to it.
QVector<PacoteGrf> pacotesGrf(db::Connection& c, const QVector<double>& layouts) {
    // The layouts only decide the mark, not which packages are listed: with no layouts all
    // packages come back unmarked.
    db::Params p;
    const QString in = emLista(layouts, p, QStringLiteral("l"));
    QVector<double> ligados;
    for (const auto& linha :
         c.execute(QStringLiteral("SELECT DISTINCT ID_PACOTE_GRF FROM QELTA_VEN.LAYOUT_EXP_GRF WHERE ID_LAYOUT_EXP") + in,
                   p)
             .rows)
        ligados << linha[0].toDouble();
    QVector<PacoteGrf> pacotes;
    for (const auto& linha : c.execute(QStringLiteral(
                                 "SELECT ID_PACOTE_GRF, DESCRICAO FROM QELTA_PCP.PACOTE_GRF ORDER BY ID_PACOTE_GRF"))
                                 .rows)
        pacotes.append({linha[0].toDouble(), linha[1].toString(), ligados.contains(linha[0].toDouble())});
    return pacotes;
}

// No layouts means no rows, through the IN (NULL) of emLista.
QVector<Registro> layoutsUtilizados(db::Connection& c, const QVector<double>& layouts) {
    db::Params p;
    const QString in = emLista(layouts, p, QStringLiteral("l"));
    return registros(c.execute(QStringLiteral("SELECT ID_LAYOUT_EXP, DESCRICAO FROM QELTA_VEN.LAYOUT_EXP "
                                              "WHERE ID_LAYOUT_EXP") +
                                   in + QStringLiteral(" ORDER BY ID_LAYOUT_EXP"),
                               p));
}

// Returns the number of files sent, not of packages.
int enviaPacotesGrf(db::Connection& c, const QVector<double>& pacotes, const QString& porta,
                    const QString& usuario, const QString& estacao) {
    if (porta.trimmed().isEmpty())
        throw db::UserError(u8("A porta de impressão não foi selecionada!"));
    db::Params p;
    const QString in = emLista(pacotes, p, QStringLiteral("p"));
    const db::ResultSet arquivos = c.execute(
        QStringLiteral("SELECT A.ID_ARQUIVOS_GRF, P.DESCRICAO, A.NOME_ARQUIVO, A.ARQUIVO "
                       "FROM QELTA_PCP.ARQUIVOS_GRF A JOIN QELTA_PCP.PACOTE_GRF P ON P.ID_PACOTE_GRF = A.ID_PACOTE_GRF "
                       "WHERE A.ID_PACOTE_GRF") +
            in + QStringLiteral(" ORDER BY A.ID_PACOTE_GRF, A.ID_ARQUIVOS_GRF"),
        p);
    // Reached both when no package was chosen and when the chosen ones hold no files.
    if (arquivos.rows.isEmpty())
        throw db::UserError(u8("É Necessário selecionar ao menos um arquivo!"));
    int enviados = 0;
    for (const auto& a : arquivos.rows) {
        // A failing port stops here with its message; what was sent before is logged already.
        labels::EnviaTextoPorta(a[3].toString(), porta.trimmed());
        // Each file has its own transaction, opened after the sending. If the second of three
        // files fails at the port, the first stays logged and the exception leaves without a
        // count.
        db::Transaction t(c);
        const QVariant id = c.execute(c.dialect().nextValueSql(),
                                      {{QStringLiteral("SEQ"), QStringLiteral("QELTA_PCP.SQ_ARQUIVOS_GRF_IMPRESSAO")}})
                                .scalar();
        // Package description and file name are copied into the log, so later changes to either do
        // not alter what was recorded as printed.
        c.execute(QStringLiteral("INSERT INTO QELTA_PCP.ARQUIVOS_GRF_IMPRESSAO (ID_ARQUIVOS_GRF_IMPRESSAO, "
                                 "ID_ARQUIVOS_GRF, DESCRICAO_PACOTE, NOME_ARQUIVO, DATA_IMPRESSAO, USUARIO_IMPRESSAO, "
                                 "ESTACAO_TRABALHO, PORTA_IMPRESSAO) VALUES (:id, :arquivo, :pacote, :nome, "
                                 "qelta_sysdate(), :usuario, :estacao, :porta)"),
                  {{QStringLiteral("id"), id},
                   {QStringLiteral("arquivo"), a[0]},
                   {QStringLiteral("pacote"), a[1]},
                   {QStringLiteral("nome"), a[2].toString().trimmed()},
                   {QStringLiteral("usuario"), usuario.trimmed()},
                   {QStringLiteral("estacao"), estacao.trimmed()},
                   {QStringLiteral("porta"), porta.trimmed()}});
        t.commit();
        ++enviados;
    }
    return enviados;
}

} // namespace qelta::station
