#include "platform/db/DbError.h"
#include "platform/db/SqliteConnection.h"
#include "platform/server/StoredCode.h"

#include <sqlite3.h>

namespace qelta::server {

namespace {

QVariant arg(const QVariantList& args, int i) {
    return i < args.size() ? db::normalized(args[i]) : QVariant();
}

// Package variables live as long as the session: a PostgreSQL setting of the session, or the
// SQLite handle's session state.
const QString kCancelando = QStringLiteral("QELTA_PCP.PKG_LOTE_ENTRADA.V_CANCELANDO_IMPRESSAO");
const QString kMotivo = QStringLiteral("QELTA_PCP.PKG_LOTE_ENTRADA.V_MOTIVO_NAO_IMPRESSAO");

QString settingName(const QString& variable) {
    return variable.toLower();
}

void setVariable(db::Connection& c, const QString& name, const QVariant& value) {
    if (c.backend() == db::Backend::Sqlite) {
        db::sqliteSession(static_cast<sqlite3*>(c.nativeHandle())).variables[name] = value;
        return;
    }
    c.setSessionSetting(settingName(name), db::valueText(value));
}

QVariant variable(db::Connection& c, const QString& name) {
    if (c.backend() == db::Backend::Sqlite)
        return db::sqliteSession(static_cast<sqlite3*>(c.nativeHandle())).variables.value(name);
    const QVariant v = c.execute(QStringLiteral("SELECT current_setting(:n, true)"),
                                 {{QStringLiteral("n"), settingName(name)}})
                           .scalar();
    return v.toString().isEmpty() ? QVariant() : v;
}

bool cancelando(db::Connection& c) {
    return variable(c, kCancelando).toString().toDouble() == 1;
}

void registraNaoImpressao(db::Connection& c, const QVariant& id, const QVariant& numero,
                          const QVariant& motivo, const QVariant& terminal) {
    const QVariant seq =
        c.execute(c.dialect().nextValueSql(),
                  {{QStringLiteral("SEQ"), QStringLiteral("QELTA_PCP.SQ_LOTE_ENTRADA_NAO_IMPRESSO")}})
            .scalar();
    c.execute(
        QStringLiteral("INSERT INTO QELTA_PCP.LOTE_ENTRADA_NAO_IMPRESSO (ID_LOTE_ENTRADA_NAO_IMPRESSO, "
                       "ID_LOTE_ENTRADA, NUMERO_CAIXA, MOTIVO, NOME_TERMINAL, USUARIO, DATA) "
                       "VALUES (:seq, :id, :numero, :motivo, :terminal, qelta_user(), qelta_sysdate())"),
        {{QStringLiteral("seq"), seq},
         {QStringLiteral("id"), id},
         {QStringLiteral("numero"), numero},
         {QStringLiteral("motivo"), db::valueText(motivo).left(4000)},
         {QStringLiteral("terminal"), terminal}});
}

// Deletes a box. While a label is being cancelled (V_CANCELANDO_IMPRESSAO = 1) the deletion is
// the undo of a box whose label failed: the reason is recorded and what hangs on the box (its
// slaughter lots, its pre-label link, its internal labels and its shelf place) goes with it.
// Otherwise the box is deleted as any other row, and the tables' own rules apply.
QVariant excluiLoteEntrada(db::Connection& c, const QVariantList& args) {
    const db::Params id{{QStringLiteral("id"), arg(args, 0)}};
    if (!cancelando(c)) {
        c.execute(QStringLiteral("DELETE FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = :id"), id);
        return QVariant();
    }
    const db::ResultSet box = c.execute(
        QStringLiteral(
            "SELECT NUMERO_CAIXA, NOME_TERMINAL FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = :id"),
        id);
    if (box.empty())
        return QVariant();
    registraNaoImpressao(c, arg(args, 0), box.rows[0][0], variable(c, kMotivo), box.rows[0][1]);
    c.execute(QStringLiteral("DELETE FROM QELTA_PCP.LOTE_ENTRADA_LOTE_ABATE WHERE ID_LOTE_ENTRADA = :id"),
              id);
    c.execute(QStringLiteral("DELETE FROM QELTA_PCP.PRODUCAO_AUTOMATICA WHERE ID_LOTE_ENTRADA = :id"), id);
    c.execute(QStringLiteral(
                  "UPDATE QELTA_PCP.ETIQUETA_INTERNA SET ID_LOTE_ENTRADA = NULL WHERE ID_LOTE_ENTRADA = :id"),
              id);
    c.execute(QStringLiteral(
                  "UPDATE QELTA_PCP.ITEM_PRATELEIRA SET ID_LOTE_ENTRADA = NULL WHERE ID_LOTE_ENTRADA = :id"),
              id);
    c.execute(QStringLiteral("DELETE FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = :id"), id);
    return QVariant();
}

} // namespace

void registerBoxCode(const Add& add) {
    add(QStringLiteral("QELTA_PCP.PKG_LOTE_ENTRADA.SET_CANCELANDO_IMPRESSAO"),
        [](db::Connection& c, const QVariantList& args) {
            setVariable(c, kCancelando, arg(args, 0));
            return QVariant();
        });
    add(QStringLiteral("QELTA_PCP.PKG_LOTE_ENTRADA.SET_MOTIVO_NAO_IMPRESSAO"),
        [](db::Connection& c, const QVariantList& args) {
            setVariable(c, kMotivo, arg(args, 0));
            return QVariant();
        });
    add(QStringLiteral("QELTA_PCP.PKG_LOTE_ENTRADA.GET_CANCELANDO_IMPRESSAO"),
        [](db::Connection& c, const QVariantList&) { return QVariant(cancelando(c) ? 1.0 : 0.0); });
    add(QStringLiteral("QELTA_PCP.PKG_LOTE_ENTRADA.GET_MOTIVO_NAO_IMPRESSAO"),
        [](db::Connection& c, const QVariantList&) { return variable(c, kMotivo); });
    add(QStringLiteral("QELTA_PCP.PKG_LOTE_ENTRADA.EXCLUI_LOTE_ENTRADA"), excluiLoteEntrada);
    // A label that failed before its box was kept (the box's writes were rolled back): only
    // the reason is recorded. Arguments: box id (may be null), box number, reason, terminal.
    add(QStringLiteral("QELTA_PCP.PKG_LOTE_ENTRADA.REGISTRA_NAO_IMPRESSAO"),
        [](db::Connection& c, const QVariantList& args) {
            registraNaoImpressao(c, arg(args, 0), arg(args, 1), arg(args, 2), arg(args, 3));
            return QVariant();
        });
}

} // namespace qelta::server
