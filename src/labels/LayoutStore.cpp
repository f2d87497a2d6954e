/*
 * Reads label layouts and their fields from the database and notes that a layout was used.
 * loadLayout gives the header row with its query and templates, from which templateFor picks the
 * one for a printer, and loadLayoutFields gives the fields that make up the records of a layout.
 * The two loaders let database errors through, while recordLayoutUse catches them, since it is
 * called for a label already printed.
 */
#include "labels/LayoutStore.h"

#include "platform/server/ServerCode.h"

namespace qelta::labels {

// The code is trimmed first, so "2 " still selects 300 dpi. The chosen template is returned even
// when it is empty, with no fallback to the 203 dpi one.
QString LayoutExp::templateFor(const QString& resolucao) const {
    const QString code = resolucao.trimmed();
    if (code == QLatin1String("2"))
        return layoutEtiqueta300dpi;
    if (code == QLatin1String("3"))
        return layoutEtiqueta600dpi;
    return layoutEtiqueta;
}

// With somente_modelo at 0 the last condition is true for any row; at 1 it demands NOVO_LAYOUT =
// 1. ATIVO is not part of the filter, so inactive layouts are returned too and the caller has to
// look at ativo.
std::optional<LayoutExp> loadLayout(db::Connection& c, double idLayoutExp, bool templateOnly) {
    const db::ResultSet rs = c.execute(
        QStringLiteral("SELECT ID_LAYOUT_EXP, DESCRICAO, CODIGO_EMPRESA, ATIVO, SQL, NOVO_LAYOUT, "
                       "LAYOUT_ETIQUETA, LAYOUT_ETIQUETA_300DPI, LAYOUT_ETIQUETA_600DPI, PREFIXO, EXTENSAO, "
                       "TIPO, ID_IDIOMA FROM QELTA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = :id "
                       "AND (:somente_modelo = 0 OR NOVO_LAYOUT = 1)"),
        {{QStringLiteral("id"), idLayoutExp}, {QStringLiteral("somente_modelo"), templateOnly ? 1 : 0}});
    if (rs.empty())
        return std::nullopt;
    auto text = [&](const char* column) { return rs.value(0, QLatin1String(column)).toString(); };
    LayoutExp l;
    l.idLayoutExp = rs.value(0, QStringLiteral("ID_LAYOUT_EXP")).toDouble();
    l.descricao = text("DESCRICAO");
    // Kept as a QVariant so that a null company stays distinct from company 0; idIdioma is treated
    // alike.
    l.codigoEmpresa = rs.value(0, QStringLiteral("CODIGO_EMPRESA"));
    l.ativo = rs.value(0, QStringLiteral("ATIVO")).toDouble() == 1;
    l.sql = text("SQL");
    l.novoLayout = rs.value(0, QStringLiteral("NOVO_LAYOUT")).toDouble() == 1;
    l.layoutEtiqueta = text("LAYOUT_ETIQUETA");
    l.layoutEtiqueta300dpi = text("LAYOUT_ETIQUETA_300DPI");
    l.layoutEtiqueta600dpi = text("LAYOUT_ETIQUETA_600DPI");
    l.prefixo = text("PREFIXO");
    l.extensao = text("EXTENSAO");
    l.tipo = text("TIPO");
    l.idIdioma = rs.value(0, QStringLiteral("ID_IDIOMA"));
    return l;
}

// The inner join means a record without fields leaves no trace in the result. The list is flat:
// ordemRegistro tells which record a field belongs to, and the sort keeps the fields of one record
// order together.
QVector<LayoutField> loadLayoutFields(db::Connection& c, double idLayoutExp) {
    const db::ResultSet rs = c.execute(
        QStringLiteral(
            "SELECT R.ORDEM AS ORDEM_REGISTRO, R.FIXO, C.ORDEM, C.TIPO, C.CONTEUDO, C.FORMATO, C.TAMANHO, "
            "C.ELIMINA_ESPACO_VAZIO "
            "FROM QELTA_VEN.LAYOUT_EXP_CAMPO C "
            "JOIN QELTA_VEN.LAYOUT_EXP_REGISTRO R ON R.ID_LAYOUT_EXP_REGISTRO = C.ID_LAYOUT_EXP_REGISTRO "
            "WHERE R.ID_LAYOUT_EXP = :id "
            "ORDER BY R.ORDEM, C.ORDEM"),
        {{QStringLiteral("id"), idLayoutExp}});
    QVector<LayoutField> fields;
    for (int r = 0; r < rs.rows.size(); ++r) {
        auto v = [&](const char* column) { return rs.value(r, QLatin1String(column)); };
        LayoutField f;
        f.ordemRegistro = int(v("ORDEM_REGISTRO").toDouble());
        f.fixo = v("FIXO").toDouble() == 1;
        f.ordem = int(v("ORDEM").toDouble());
        f.tipo = v("TIPO").toString();
        f.conteudo = v("CONTEUDO").toString();
        f.formato = v("FORMATO").toString();
        f.tamanho = v("TAMANHO");
        f.eliminaEspacoVazio = v("ELIMINA_ESPACO_VAZIO").toDouble() == 1;
        fields.append(f);
    }
    return fields;
}

bool recordLayoutUse(db::Connection& c, double idLayoutExp) {
    // Inside the caller's transaction the call is a savepoint of it, so a failure here leaves
    // the caller's work usable (PostgreSQL refuses every statement after a failed one).
    try {
        // Declared inside the try so that it is already destroyed, and the savepoint given up,
        // when the handler runs.
        db::Transaction tx(c);
        server::call(c, QStringLiteral("QELTA_VEN.PKG_LAYOUT_EXP.SETAR_DATA_UTILIZACAO"), {idLayoutExp});
        tx.commit();
        return true;
    } catch (const std::exception& e) {
        // Format 'f' with no decimals writes the id in full; the default form would show 1234567
        // as 1.23457e+06.
        qWarning("Uso do layout %s não registrado: %s", qPrintable(QString::number(idLayoutExp, 'f', 0)),
                 e.what());
        return false;
    }
}

} // namespace qelta::labels
