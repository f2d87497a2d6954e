#pragma once

#include "platform/db/Connection.h"

#include <QDateTime>
#include <QVariant>

namespace qelta::scheduling {

// Releasing a production order to production, and undoing it, without screens: the checks in
// the order the planner meets them, the permission of the user who authorises, and the change
// with its history row. A check that refuses throws RecusaItem (message and kind); every check
// runs before anything is written, so a refused release or undo changes nothing. The editor
// runs one order at a time; the board can run it over its selection.
class LiberacaoOrdem {
public:
    LiberacaoOrdem(db::Connection& c, QVariant idTabelaPcp) : m_c(c), m_id(std::move(idTabelaPcp)) {}

    // Before the planner confirms (and whatever the answer): what the items' sales-order
    // destinations ask, and a raw material from a goods reception when the line wants one.
    void verificaAntesDaConfirmacao(bool obrigaOrdemRecebimento);
    // After the confirmation: the raw material's slaughter date when a sales order's destination
    // needs it, and a sales order for every item of an export product.
    void verificaLiberacao();
    // An ended or closed order stays released.
    void verificaDesfazer();
    // The user who authorises may release ('L') or undo ('D'); 'A' may both.
    static void verificaPermissao(db::Connection& c, const QString& usuario, bool liberar);

    // The order's LIBERADO, its date and user (cleared on undo), a history row with the
    // workstation, and on release the reception certificates of the raw material. Runs in the
    // caller's transaction.
    void grava(bool liberar, const QDateTime& quando, const QString& usuario, const QString& estacao);

private:
    int contagem(const QString& sql);

    db::Connection& m_c;
    QVariant m_id;
};

} // namespace qelta::scheduling
