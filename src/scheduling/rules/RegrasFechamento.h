#pragma once

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "scheduling/rules/EstadoOrdem.h"
#include "scheduling/rules/Interacao.h"

#include <QDate>
#include <QVariant>
#include <QVector>
#include <utility>

namespace qelta::scheduling {

// A closing rule that refuses: the message, its kind and box title.
class RecusaFechamento : public RecusaRegra {
public:
    using RecusaRegra::RecusaRegra;
};

// Holds the order's row until the caller's transaction ends, so a second planner ending,
// closing or reopening the same order waits and then finds it as the first one left it. Call it
// inside a transaction and read the order again afterwards.
void travaOrdem(db::Connection& c, const QVariant& id);

// A partial closing of an order (QELTA_PCP.TABELA_PCP_ENCERRAMENTO).
struct Encerramento {
    QVariant id; // null: none
    QVariant dataEncerramento;
    QVariant dataFechamento;
    QVariant dataFinalizacaoConsumo;
    QString tipo; // 'E' in progress, 'F' finished
};

// The rules of ending an order's production, reactivating it, its month-by-month partial
// closings and the checks before its input consumption is typed. Each refusal is a
// RecusaFechamento thrown before anything is written; each change runs in one transaction. The
// checks work on the order's state the rules are given; each change reads the order again
// before it checks anything.
class RegrasFechamento {
public:
    RegrasFechamento(db::Connection& c, EstadoOrdem ordem) : m_c(c), m_ordem(std::move(ordem)) {}

    const EstadoOrdem& ordem() const { return m_ordem; }
    Encerramento maisNovo() const;

    // The last production day: the latest day of the order's boxes and raw-material weighings,
    // its programmed day when it has neither (null when that is empty too).
    QDate ultimaProducao() const;
    // The end date proposed to the user and whether it may be changed.
    std::pair<QDate, bool> dataProposta(const QDate& hoje) const;
    // The end date against the last production day (by the line's rule).
    void validaData(const QDate& data) const;

    // Checks before ending: already ended elsewhere, closed, not released, and the balance of a
    // reclassification order.
    void verificaEncerrar() const;
    // Ends the order on `data`; on lines that close month by month a finished closing ('F') is
    // recorded with it. Computes the inputs with the end flag and writes the yield rows. The
    // session user must be an employee allowed to end orders. The board's end recomputes a
    // reclassification order's inputs too; the editor's end leaves them as they are, as its own
    // recomputation always does (`QuemEncerra`).
    enum class QuemEncerra { Quadro, Editor };
    void encerra(const QDate& data, const QDate& hoje, QuemEncerra quem = QuemEncerra::Quadro);
    // Reactivates an ended order within the line's days.
    void reativa(const QDate& hoje);

    // A partial closing of type 'E' (in progress, end of a month) or 'F' on `data`.
    void insereEncerramento(const QString& tipo, const QDate& data, const QDate& hoje);
    // Deletes a partial closing (only the newest); a finished one reactivates the order.
    void excluiEncerramento(const QVariant& idEncerramento, const QDate& hoje);

    // Before the consumption screens: the end date and closing (0: none) the screen is opened for.
    std::pair<QDate, QVariant> consumoInsumos() const;

    // The caption of the close button for the order ("&Fechar", "&Reabrir", and their partial forms
    // on lines that close month by month).
    QString legendaBotaoFechar() const;
    // A produced quantity typed by hand for an item (`produto` its product key): refused when the
    // order already weighed boxes of that product, pieces without a quantity, or no shift on lines
    // that use shifts.
    void verificaProducaoManual(const QVariant& produto, const QVariant& quantidade, const QVariant& pecas,
                                const QVariant& turno, bool usaTurno) const;

    // The yield rows of the order's family: {product, description, type 'R'/'D', quantity,
    // pieces}, 'R' before 'D'.
    struct Rendimento {
        QVariant produto;
        QString codigo;
        QString descricao;
        QString tipo;
        double quantidade = 0;
        double pecas = 0;
    };
    QVector<Rendimento> rendimentos() const;

    // The session user may end and reactivate orders, no approval is pending and the input
    // consumption is not finalised.
    void verificaPermissao() const;

private:
    void mudaSituacao(bool encerrar, const QDate& data);
    void recalculaInsumos(bool encerrando, QuemEncerra quem);
    // The order as stored now, after a change of its own.
    void rele();

    db::Connection& m_c;
    EstadoOrdem m_ordem;
};

} // namespace qelta::scheduling
