#include "scheduling/rules/Apoio.h"

#include "platform/db/Dialect.h"

#include <QStringList>

namespace qelta::scheduling::apoio {

db::UpdateSql gravacaoDaTabela(db::Connection& c, const QString& tabela, const QString& chave,
                               const QString& colunaOrdem) {
    const db::Dialect& d = c.dialect();
    QStringList nomes, valores, atribuicoes, comoLido;
    for (const db::Column& coluna :
         c.execute(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(tabela)).columns) {
        const QString nome = coluna.name.toUpper();
        nomes << nome;
        valores << QLatin1Char(':') + nome;
        atribuicoes << nome + QStringLiteral(" = :") + nome;
        if (nome == chave || coluna.type == db::FieldType::Blob || coluna.type == db::FieldType::Unknown)
            continue;
        // Dates are read to the second: compared as text to the second.
        const QString atual = coluna.type == db::FieldType::DateTime ? d.dateTimeText(nome) : nome;
        const QString lido = coluna.type == db::FieldType::DateTime
                                 ? d.dateTimeText(QStringLiteral(":OLD_") + nome)
                                 : QStringLiteral(":OLD_") + nome;
        comoLido << QStringLiteral("  AND (%1 = %2 OR (%3 IS NULL AND :OLD_%3 IS NULL))")
                        .arg(atual, lido, nome);
    }
    // An order released meanwhile takes no change of its rows.
    const QString ordemAberta =
        colunaOrdem.isEmpty()
            ? QString()
            : QStringLiteral("NOT EXISTS (SELECT 1 FROM QELTA_PCP.TABELA_PCP T_ORDEM WHERE "
                             "T_ORDEM.ID_TABELA_PCP = %1 AND COALESCE(T_ORDEM.LIBERADO, 0) <> 0)");
    db::UpdateSql u;
    u.insertSql = {QStringLiteral("INSERT INTO %1 (%2)").arg(tabela, nomes.join(QStringLiteral(", "))),
                   QStringLiteral("VALUES (%1)").arg(valores.join(QStringLiteral(", ")))};
    // Written only over the row as it was read: a row another user (or another tab) changed
    // meanwhile is refused instead of being put back.
    u.modifySql = {QStringLiteral("UPDATE %1 SET %2").arg(tabela, atribuicoes.join(QStringLiteral(", "))),
                   QStringLiteral("WHERE %1 = :OLD_%1").arg(chave)};
    u.modifySql << comoLido;
    u.deleteSql = {QStringLiteral("DELETE FROM %1 WHERE %2 = :OLD_%2").arg(tabela, chave)};
    u.deleteSql << comoLido;
    if (!colunaOrdem.isEmpty()) {
        u.modifySql << QStringLiteral("  AND ") + ordemAberta.arg(QStringLiteral(":OLD_") + colunaOrdem);
        u.deleteSql << QStringLiteral("  AND ") + ordemAberta.arg(QStringLiteral(":OLD_") + colunaOrdem);
    }
    return u;
}

} // namespace qelta::scheduling::apoio
