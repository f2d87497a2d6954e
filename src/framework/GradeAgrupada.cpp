/*
 * Shows query rows in a tree, flat or under one level of group rows, with an optional line of
 * totals below. The columns, the rows and the grouped column are kept as state, and setting any of
 * them ends in reconstroi, which throws the model rows away and builds them again. Column
 * definitions have to come before a grouping, because the group name is looked up among them. Each
 * data row's cells carry its index in the result, which is how texto gets back from display order
 * to the data.
 */
#include "framework/GradeAgrupada.h"

#include "platform/text/Format.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

namespace qelta::framework {

namespace {

bool pareceData(const QString& formato) {
    return formato.contains(QLatin1String("dd")) || formato.contains(QLatin1String("hh"));
}

// Leaves out the editable and user-checkable flags, so a check box drawn through the check state
// cannot be toggled. The caller hands the item to a model, which then owns it.
QStandardItem* celula(const QString& texto) {
    auto* i = new QStandardItem(texto);
    i->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return i;
}

} // namespace

TGradeAgrupada::TGradeAgrupada(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    caixaAgrupamento = new QLabel(this);
    caixaAgrupamento->setObjectName(QStringLiteral("caixaAgrupamento"));
    caixaAgrupamento->setFrameShape(QFrame::StyledPanel);
    caixaAgrupamento->setMargin(4);
    caixaAgrupamento->hide();
    layout->addWidget(caixaAgrupamento);

    arvore = new QTreeView(this);
    arvore->setObjectName(QStringLiteral("arvore"));
    m_modelo = new QStandardItemModel(this);
    arvore->setModel(m_modelo);
    arvore->setEditTriggers(QAbstractItemView::NoEditTriggers);
    arvore->setSelectionBehavior(QAbstractItemView::SelectRows);
    arvore->setUniformRowHeights(true);
    arvore->setAlternatingRowColors(true);
    arvore->setRootIsDecorated(false);
    arvore->header()->setSectionsMovable(false);
    arvore->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(arvore, 1);

    rodapeGrade = new QTableView(this);
    rodapeGrade->setObjectName(QStringLiteral("rodapeGrade"));
    m_modeloRodape = new QStandardItemModel(this);
    rodapeGrade->setModel(m_modeloRodape);
    rodapeGrade->horizontalHeader()->hide();
    rodapeGrade->verticalHeader()->hide();
    rodapeGrade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rodapeGrade->setSelectionMode(QAbstractItemView::NoSelection);
    rodapeGrade->setFocusPolicy(Qt::NoFocus);
    rodapeGrade->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rodapeGrade->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rodapeGrade->hide();
    layout->addWidget(rodapeGrade);

    // The footer's cells stay under their columns.
    connect(arvore->header(), &QHeaderView::sectionResized, rodapeGrade,
            [this](int secao, int, int largura) { rodapeGrade->setColumnWidth(secao, largura); });
    // The footer's own scroll bar is hidden but still moves its contents, so it follows the
    // tree's.
    connect(arvore->horizontalScrollBar(), &QScrollBar::valueChanged, rodapeGrade->horizontalScrollBar(),
            &QScrollBar::setValue);
}

void TGradeAgrupada::setColunas(const QVector<ColunaGrade>& colunas) {
    m_colunas = colunas;
    // clear() drops columns and captions too, so the column count is set again before
    // setHeaderData, which refuses a section that does not exist.
    m_modelo->clear();
    m_modelo->setColumnCount(int(colunas.size()));
    m_modeloRodape->clear();
    m_modeloRodape->setColumnCount(int(colunas.size()));
    bool rodape = false;
    for (int c = 0; c < colunas.size(); ++c) {
        const ColunaGrade& col = colunas[c];
        // A band shows above the captions of its columns.
        m_modelo->setHeaderData(
            c, Qt::Horizontal, col.banda.isEmpty() ? col.titulo : col.banda + QLatin1Char('\n') + col.titulo);
        if (!col.banda.isEmpty())
            m_modelo->setHeaderData(c, Qt::Horizontal, col.banda, Qt::ToolTipRole);
        rodape = rodape || !col.soma.isEmpty();
    }
    // Has to be settled before reconstroi, which fills the footer only when it is not hidden.
    rodapeGrade->setVisible(rodape);
    reconstroi();
}

void TGradeAgrupada::setDados(const db::ResultSet& dados) {
    m_dados = dados;
    reconstroi();
}

void TGradeAgrupada::agrupaPor(const QString& campo) {
    m_grupo = coluna(campo) < 0 ? QString() : campo;
    caixaAgrupamento->setVisible(!m_grupo.isEmpty());
    if (!m_grupo.isEmpty())
        caixaAgrupamento->setText(m_colunas[coluna(m_grupo)].titulo);
    reconstroi();
}

void TGradeAgrupada::expandeTudo() {
    arvore->expandAll();
    ajustaLarguras();
}

void TGradeAgrupada::ajustaLarguras() {
    // Only the rows showing count, so after the groups open the columns are measured again.
    if (m_dados.rows.isEmpty())
        return;
    for (int c = 0; c < m_colunas.size(); ++c)
        if (!m_colunas[c].oculta)
            arvore->resizeColumnToContents(c);
}

void TGradeAgrupada::ocultaColuna(const QString& campo, bool oculta) {
    const int c = coluna(campo);
    if (c < 0)
        return;
    // Stored in the column as well as in the views, so that the next reconstroi applies it again.
    m_colunas[c].oculta = oculta;
    arvore->setColumnHidden(c, oculta);
    rodapeGrade->setColumnHidden(c, oculta);
}

bool TGradeAgrupada::colunaOculta(const QString& campo) const {
    const int c = coluna(campo);
    return c < 0 || arvore->isColumnHidden(c);
}

int TGradeAgrupada::coluna(const QString& campo) const {
    for (int c = 0; c < m_colunas.size(); ++c)
        if (m_colunas[c].campo.compare(campo, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// Turns a raw value into its display text; cells, group captions and texto all go through here, so
// they agree. Null gives an empty string.
QString TGradeAgrupada::formata(const QVariant& bruto, const ColunaGrade& c) const {
    QVariant valor = db::normalized(bruto);
    if (!valor.isValid() || valor.isNull())
        return {};
    // Nineteen characters cover an ISO date and time without its fraction:
    // "2026-03-05T10:20:30.123" loses ".123". Text that does not parse keeps its original form.
    if (valor.typeId() == QMetaType::QString && pareceData(c.formato)) {
        // A date read back as text by a backend without a date type.
        const QDateTime d = QDateTime::fromString(valor.toString().left(19), Qt::ISODate);
        if (d.isValid())
            valor = d;
    }
    switch (db::typeOf(valor)) {
    case db::FieldType::Number:
        return c.formato.isEmpty() || c.marca ? db::valueText(valor)
                                              : text::formatFloat(c.formato, valor.toDouble());
    case db::FieldType::DateTime:
        return text::formatDateTime(c.formato.isEmpty() ? QStringLiteral("dd/mm/yyyy") : c.formato,
                                    valor.toDateTime());
    default:
        return valor.toString();
    }
}

void TGradeAgrupada::reconstroi() {
    m_modelo->removeRows(0, m_modelo->rowCount());
    m_modeloRodape->removeRows(0, m_modeloRodape->rowCount());
    // Result position of each column, looked up once per rebuild; a negative one means the result
    // lacks it and its cells stay empty.
    QVector<int> indices;
    for (const ColunaGrade& c : m_colunas)
        indices << m_dados.columnIndex(c.campo);
    const auto linha = [&](int r) {
        QList<QStandardItem*> itens;
        for (int c = 0; c < m_colunas.size(); ++c) {
            const QVariant v = indices[c] < 0 ? QVariant() : m_dados.rows[r].value(indices[c]);
            QStandardItem* i = celula(m_colunas[c].marca ? QString() : formata(v, m_colunas[c]));
            if (m_colunas[c].marca)
                i->setData(db::normalized(v).toDouble() == 1 ? Qt::Checked : Qt::Unchecked,
                           Qt::CheckStateRole);
            if (db::typeOf(db::normalized(v)) == db::FieldType::Number && !m_colunas[c].marca)
                i->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            i->setData(r, Qt::UserRole);
            itens << i;
        }
        return itens;
    };
    const int grupo = coluna(m_grupo);
    if (grupo < 0) {
        for (int r = 0; r < m_dados.rows.size(); ++r)
            m_modelo->appendRow(linha(r));
    } else {
        // Groups in the order their first row came.
        QHash<QString, QStandardItem*> grupos;
        for (int r = 0; r < m_dados.rows.size(); ++r) {
            // The key is the formatted text, not the raw value: with "dd/mm/yyyy", 05/03/2026
            // 08:00 and 05/03/2026 17:30 fall in one group, and nulls share a group with an empty
            // value.
            const QString valor = formata(
                indices[grupo] < 0 ? QVariant() : m_dados.rows[r].value(indices[grupo]), m_colunas[grupo]);
            // operator[] inserts a null pointer for a new value; the reference is used before the
            // next insertion, which could move it.
            QStandardItem*& g = grupos[valor];
            if (!g) {
                g = celula(m_colunas[grupo].titulo + QStringLiteral(": ") + valor);
                m_modelo->appendRow(g);
                // Works only once the row is in the tree's model, hence after appendRow. The span
                // lets the caption run over all columns, as a group row has just one cell.
                arvore->setFirstColumnSpanned(g->row(), {}, true);
            }
            g->appendRow(linha(r));
        }
    }
    arvore->setRootIsDecorated(grupo >= 0);
    // Clearing the models in setColunas loses the hidden sections of both views, so they are set
    // again from the columns.
    for (int c = 0; c < m_colunas.size(); ++c) {
        arvore->setColumnHidden(c, m_colunas[c].oculta);
        rodapeGrade->setColumnHidden(c, m_colunas[c].oculta);
    }
    ajustaLarguras();
    // isHidden rather than isVisible: before the window is first shown, isVisible is false even
    // for a footer that should appear.
    if (!rodapeGrade->isHidden()) {
        QList<QStandardItem*> totais;
        for (int c = 0; c < m_colunas.size(); ++c) {
            double soma = 0;
            // Sums all result rows, grouped or not; nulls add 0, so 10, null and 2.5 give 12.5.
            if (!m_colunas[c].soma.isEmpty() && indices[c] >= 0)
                for (const auto& row : m_dados.rows)
                    soma += db::normalized(row.value(indices[c])).toDouble();
            QStandardItem* i =
                celula(m_colunas[c].soma.isEmpty() ? QString() : text::formatFloat(m_colunas[c].soma, soma));
            i->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            totais << i;
        }
        m_modeloRodape->appendRow(totais);
        // Needs the row just appended: a row of 30 pixels in a frame of 1 gives a height of 32.
        rodapeGrade->setFixedHeight(rodapeGrade->rowHeight(0) + 2 * rodapeGrade->frameWidth());
        // Copied outright because ajustaLarguras does nothing without rows, and a width that does
        // not change sends no sectionResized.
        for (int c = 0; c < m_colunas.size(); ++c)
            rodapeGrade->setColumnWidth(c, arvore->columnWidth(c));
    }
}

QStringList TGradeAgrupada::grupos() const {
    QStringList lista;
    if (!m_grupo.isEmpty())
        for (int r = 0; r < m_modelo->rowCount(); ++r)
            lista << m_modelo->item(r)->text();
    return lista;
}

int TGradeAgrupada::linhas() const {
    return int(m_dados.rows.size());
}

QString TGradeAgrupada::texto(int linha, const QString& campo) const {
    // Rows in display order: group by group when grouped.
    int n = 0;
    for (int r = 0; r < m_modelo->rowCount(); ++r) {
        QStandardItem* topo = m_modelo->item(r);
        const int filhos = m_grupo.isEmpty() ? 1 : topo->rowCount();
        for (int f = 0; f < filhos; ++f, ++n) {
            if (n != linha)
                continue;
            const int dado = (m_grupo.isEmpty() ? topo : topo->child(f))->data(Qt::UserRole).toInt();
            const int c = coluna(campo);
            const int i = c < 0 ? -1 : m_dados.columnIndex(m_colunas[c].campo);
            // Formats the data again instead of reading the cell, so a check-box column, whose
            // cell has no text, still gives its value.
            return i < 0 ? QString() : formata(m_dados.rows[dado].value(i), m_colunas[c]);
        }
    }
    return {};
}

QString TGradeAgrupada::rodape(const QString& campo) const {
    const int c = coluna(campo);
    if (c < 0 || m_modeloRodape->rowCount() == 0)
        return {};
    return m_modeloRodape->item(0, c)->text();
}

} // namespace qelta::framework
