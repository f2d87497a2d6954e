#pragma once

#include "platform/db/Values.h"

#include <QString>
#include <QVector>
#include <QWidget>

class QLabel;
class QStandardItemModel;
class QTableView;
class QTreeView;

namespace qelta::framework {

// A column of a read-only grid: the result column it shows, its caption, its display format
// (numbers ",0.000", dates "dd/mm/yyyy hh:nn"), the band it sits under, whether it is hidden or
// drawn as a check box (1 checked), and the format of its total in the footer (empty: none).
struct ColunaGrade {
    QString campo;
    QString titulo;
    QString formato;
    QString banda;
    bool oculta = false;
    bool marca = false;
    QString soma;
};

// A read-only grid over a query's rows that can group them by one of its columns: the grouping
// box above the grid names the grouped column, each group row carries "Caption: value" and the
// rows of that value under it, in the order the rows came. Columns with a `soma` format get a
// footer line under the grid with their totals.
class TGradeAgrupada : public QWidget {
    Q_OBJECT
public:
    explicit TGradeAgrupada(QWidget* parent = nullptr);

    void setColunas(const QVector<ColunaGrade>& colunas);
    // Shows these rows (columns looked up by name); a grouping in force is kept.
    void setDados(const db::ResultSet& dados);
    // Groups by that column with the grouping box shown; empty: no grouping and no box.
    void agrupaPor(const QString& campo);
    QString agrupamento() const { return m_grupo; }
    void expandeTudo();
    void ocultaColuna(const QString& campo, bool oculta);
    bool colunaOculta(const QString& campo) const;

    // What the grid shows, for whoever reads it without looking: the group captions in order,
    // the rows' texts (in display order, groups flattened), and a footer total.
    QStringList grupos() const;
    int linhas() const;
    QString texto(int linha, const QString& campo) const;
    QString rodape(const QString& campo) const;

    QLabel* caixaAgrupamento = nullptr;
    QTreeView* arvore = nullptr;
    QTableView* rodapeGrade = nullptr;

private:
    void reconstroi();
    void ajustaLarguras();
    int coluna(const QString& campo) const;
    QString formata(const QVariant& valor, const ColunaGrade& c) const;

    QVector<ColunaGrade> m_colunas;
    db::ResultSet m_dados;
    QString m_grupo;
    QStandardItemModel* m_modelo = nullptr;
    QStandardItemModel* m_modeloRodape = nullptr;
};

} // namespace qelta::framework
