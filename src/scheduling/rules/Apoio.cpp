#include "scheduling/rules/Apoio.h"

#include <QStringList>

namespace qelta::scheduling::apoio {

db::UpdateSql gravacaoDaTabela(db::Connection& c, const QString& tabela, const QString& chave) {
    QStringList nomes, valores, atribuicoes;
    for (const db::Column& coluna :
         c.execute(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(tabela)).columns) {
        const QString nome = coluna.name.toUpper();
        nomes << nome;
        valores << QLatin1Char(':') + nome;
        atribuicoes << nome + QStringLiteral(" = :") + nome;
    }
    db::UpdateSql u;
    u.insertSql = {QStringLiteral("INSERT INTO %1 (%2)").arg(tabela, nomes.join(QStringLiteral(", "))),
                   QStringLiteral("VALUES (%1)").arg(valores.join(QStringLiteral(", ")))};
    u.modifySql = {QStringLiteral("UPDATE %1 SET %2").arg(tabela, atribuicoes.join(QStringLiteral(", "))),
                   QStringLiteral("WHERE %1 = :OLD_%1").arg(chave)};
    u.deleteSql = {QStringLiteral("DELETE FROM %1 WHERE %2 = :OLD_%2").arg(tabela, chave)};
    return u;
}

} // namespace qelta::scheduling::apoio
