#pragma once

#include "platform/db/Connection.h"
#include "scheduling/rules/RegrasItem.h"

#include <QDate>
#include <QVariant>
#include <QVector>

namespace qelta::scheduling {

// One node of a technical sheet's tree: the sheet item, what the tree shows of it and the node
// it hangs under (-1 for a root).
struct NoFichaTecnica {
    QVariant idItem;
    QVariant idFichaComponente; // the component's own sheet ('C')
    QString tipo;               // 'C' component, 'G' group, 'M' raw material
    QString descricao;
    QVariant quantidade;
    QString unidade;
    QString cor;
    int nivel = 1;
    int pai = -1;
};

// What the item dialog looks up, without widgets: the statements its search buttons offer
// (first column the key; the values come from the order as numbers), the checks of the fields
// it looks up, and the read-only decision. Refusals throw RecusaItem.
class ConsultasItem {
public:
    ConsultasItem(db::Connection& c, EstadoOrdem ordem) : m_c(c), m_ordem(std::move(ordem)) {}

    QString pesquisaLote() const;
    static QString pesquisaLayout(bool somenteAtivos);
    static QString pesquisaIdioma(const QVariant& produto);
    QString pesquisaOrdemVenda(const QVariant& produto, bool filtraEmpresa) const;
    static QString pesquisaContraMarca(const QVariant& ordemVenda, const QVariant& produto);
    QString pesquisaCamara() const;
    QString pesquisaEndereco(const QVariant& camara) const;
    QString pesquisaProcesso() const;
    // Products made here: finished goods of a production origin, of the order's sales order
    // when it has one.
    // With the plant's yield control, of a family's group (the order's family unless the product
    // belongs to several).
    QString pesquisaProduto() const;
    // On boning orders a product must come from a line of a production origin and be offered by
    // the product search.
    void verificaFamiliaRendimento(const QString& codigo);

    // The item of a sales order for the product: its description, box layout (with the
    // layout's description and whether it is active) and whether the sales order's destination
    // wants counter-marks. Refuses a product the sales order does not have, and a shipped sales
    // order unless `mantida` (an edit that keeps the item's sales order).
    struct ItemOrdemVenda {
        QString descricao;
        QVariant layout;
        QString descricaoLayout;
        bool layoutAtivo = true;
        bool exigeContraMarca = false;
    };
    ItemOrdemVenda ordemVenda(const QVariant& ordemVenda, const QVariant& produto, bool filtraEmpresa,
                              bool mantida);
    // The only open sales order that has the product (none when there are none or several).
    QVariant unicaOrdemVenda(const QVariant& produto, bool filtraEmpresa);
    // Whether the item's sales order may be typed: an unprogrammed order only for an item not
    // yet active, paused or concluded; otherwise never for a concluded or paused item, and for an
    // active one only while nothing was produced for the order and product.
    bool ordemVendaEditavel(const QString& situacaoItem, const QVariant& produto);

    // The chamber's description: active, with active addresses in the line's production
    // warehouse of a permitted company.
    QString camara(const QVariant& codigo);
    struct Endereco {
        QVariant id;
        QString descricao;
    };
    Endereco endereco(const QVariant& camara, const QString& codigo);
    QString processo(const QVariant& id);
    // The slaughter-date part of the label's traceability code, for the order's first
    // slaughter lot (none when the order has none).
    QVariant rastreabilidade(const QVariant& sif, const QVariant& dataAbate);
    // Lines another order may consume automatically into (not the order's own), the current
    // company's first, as {id, description}; and the processes of one of them.
    QVector<std::pair<QVariant, QString>> linhasDestino(const QString& usuario);
    QVector<std::pair<QVariant, QString>> processosDestino(const QVariant& linha);

    // The sheet's tree: roots, their children, and each component's own sheet expanded under it
    // (a component already on the path is not expanded again).
    QVector<NoFichaTecnica> fichaTecnica(const QVariant& idFicha);

    // The label's validity: base date ('A' the slaughter date, else the label date) + days.
    static QDate validade(const QString& calculaSobre, const QVariant& dataAbate,
                          const QVariant& dataEtiqueta, const QVariant& dias);
    // An item is shown read-only when its order is concluded or released, or when, being
    // changed, it has production or internal labels already issued.
    static bool somenteLeitura(const QString& situacaoOrdem, bool liberado, bool alterando, double produzida,
                               double etiquetasInternas);

private:
    db::Connection& m_c;
    EstadoOrdem m_ordem;
};

} // namespace qelta::scheduling
