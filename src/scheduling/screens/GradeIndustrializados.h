#pragma once

#include "platform/db/DataSet.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <functional>

namespace qelta::scheduling {

// The "Industrializados" grid: the board's rows grouped by mother order, then by process. Group
// rows carry the group's caption in the first column; order rows carry the grid's columns. The
// check columns post to the data set at once.
class IndustrializadosModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Coluna {
        Selecionado, OP, Programacao, Descricao, Entrada, Saida, Situacao, Turno1, Turno2, Turno3, Turno4,
        PossuiInsumos, Encerrada, Insumos, Fechada, NumColunas
    };
    // A check column changed by the user: the board decides what it means (row of the data set,
    // column, new value 1/0); it returns false to refuse the change.
    using Alteracao = std::function<bool(int row, Coluna column, int value)>;

    explicit IndustrializadosModel(db::DataSet& dataSet, QObject* parent = nullptr);

    Alteracao aoAlterar;
    // The band each column belongs to ("Ativação", "Turno", "Controle Produção"), empty for none.
    static QString banda(int column);
    // The data set row of an index, -1 for a group row.
    int linhaDe(const QModelIndex& index) const;
    QModelIndex indiceDe(int row, int column = 0) const;
    // The data set rows in display order.
    QVector<int> ordemExibicao() const;
    void reconstroi();
    // An inactive grid holds no rows (the board's other presentations are showing).
    void setAtivo(bool ativo);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    struct No {
        int parent = -1; // index in m_nos, -1 for top level
        int row = -1;    // data set row (leaf) or -1 (group)
        QString caption;
        QVector<int> children;
    };
    QString campo(Coluna c) const;
    QPointer<db::DataSet> m_ds;
    QVector<No> m_nos;
    QVector<int> m_raiz;
    QVector<int> m_noDaLinha;
    bool m_ativo = true;
};

} // namespace qelta::scheduling
