/*
 * Presents the flat rows of a data set as a three-level tree: mother order, process, order. The
 * tree is an array of nodes rebuilt whenever the set reports its rows changed, and an index
 * carries its node's position in that array as internal id. Values are read from the data set when
 * a view asks for them, so nodes hold just captions and row numbers. A ticked box travels through
 * setData to the aoAlterar callback, and the model itself writes nothing; the view is told of new
 * values by the set's rowChanged signal.
 */
#include "scheduling/screens/GradeIndustrializados.h"

#include "platform/db/Values.h"
#include "platform/ui/ErrorBoundary.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QMap>

namespace qelta::scheduling {

namespace {

struct InfoColuna {
    const char* field;
    const char* caption;
    bool check;
};

// Indexed directly by Coluna, so the entries must stand in the order of that enum: a new column
// needs its entry at the same position in both.
const InfoColuna kColunas[] = {
    {"SELECIONADO", "", true},
    {"ID_TABELA_PCP", "O. P.", false},
    {"DATA_PROGRAMACAO", "Programação", false},
    {"DESCRICAO", "Descrição", false},
    {"ATIVA_ENTRADA", "Ent", true},
    {"ATIVA_SAIDA", "Saí", true},
    {"SITUACAO_TABELA_PCP", "Situação", false},
    {"TURNO1", "1o.", true},
    {"TURNO2", "2o.", true},
    {"TURNO3", "3o.", true},
    {"TURNO4", "4o.", true},
    {"DESC_POSSUI_INSUMOS", "Insumos", false},
    {"SITUACAO_ENCERRADO", "Encerrada", true},
    {"SITUACAO_INSUMOS", "Insumos", true},
    {"SITUACAO_FECHAMENTO", "Fechada", true},
};

} // namespace

IndustrializadosModel::IndustrializadosModel(db::DataSet& dataSet, QObject* parent)
    : QAbstractItemModel(parent), m_ds(&dataSet) {
    connect(&dataSet, &db::DataSet::rowsChanged, this, &IndustrializadosModel::reconstroi);
    // A changed row repaints its cells from the first column to the last but keeps its place in
    // the tree; grouping is worked out again in reconstroi. The bounds test covers a signal for a
    // row that the tree does not hold, as when the grid is inactive.
    connect(&dataSet, &db::DataSet::rowChanged, this, [this](int row) {
        if (row >= 0 && row < m_noDaLinha.size() && m_noDaLinha[row] >= 0) {
            const QModelIndex first = indiceDe(row, 0);
            emit dataChanged(first, first.siblingAtColumn(NumColunas - 1));
        }
    });
    reconstroi();
}

QString IndustrializadosModel::banda(int column) {
    if (column == Entrada || column == Saida)
        return QStringLiteral("Ativação");
    if (column >= Turno1 && column <= Turno4)
        return QStringLiteral("Turno");
    // PossuiInsumos stands just before Encerrada and so falls outside this band, although its
    // caption is the same as that of the Insumos column inside it.
    if (column >= Encerrada && column <= Fechada)
        return QStringLiteral("Controle Produção");
    return {};
}

QString IndustrializadosModel::campo(Coluna c) const { return QString::fromLatin1(kColunas[c].field); }

void IndustrializadosModel::setAtivo(bool ativo) {
    if (ativo == m_ativo)
        return;
    m_ativo = ativo;
    reconstroi();
}

// Builds the tree in one pass over the data set. Rows with mothers 10, 20, 10 and one process give
// two top groups, 10 holding rows 0 and 2 and 20 holding row 1, so display order differs from row
// order. The reset brackets the whole change because indexes handed out before it refer to nodes
// that no longer exist.
void IndustrializadosModel::reconstroi() {
    beginResetModel();
    m_nos.clear();
    m_raiz.clear();
    m_noDaLinha.clear();
    if (m_ativo && m_ds && m_ds->active()) {
        const int mae = m_ds->fieldIndex(QStringLiteral("ID_TABELA_PCP_MAE"));
        const int processo = m_ds->fieldIndex(QStringLiteral("PROCESSO"));
        // Sized to the record count and filled with -1, so that indiceDe can tell a row without a
        // leaf from node 0.
        m_noDaLinha.fill(-1, m_ds->recordCount());
        // Groups in the order their first row appears.
        QMap<QString, int> grupos;
        for (int r = 0; r < m_ds->recordCount(); ++r) {
            const QVariant idMae = mae >= 0 ? m_ds->value(r, mae) : QVariant();
            const QString chaveMae = db::valueText(idMae);
            int g = grupos.value(chaveMae, -1);
            if (g < 0) {
                g = int(m_nos.size());
                m_nos.append(No{-1, -1,
                                chaveMae.isEmpty() ? QStringLiteral("OP Mãe: (nenhuma)")
                                                   : QStringLiteral("OP Mãe: ") + chaveMae,
                                {}});
                m_raiz.append(g);
                grupos.insert(chaveMae, g);
            }
            const QString proc = processo >= 0 ? m_ds->value(r, processo).toString().trimmed() : QString();
            // Both group levels share one map. The separator character keeps a process key apart
            // from a mother key and ties it to its mother, so the same process under two mothers
            // makes two groups.
            const QString chaveProc = chaveMae + QLatin1Char('\x1f') + proc;
            int p = grupos.value(chaveProc, -1);
            if (p < 0) {
                p = int(m_nos.size());
                m_nos.append(No{g, -1, QStringLiteral("Processo: ") + (proc.isEmpty() ? QStringLiteral("-") : proc), {}});
                m_nos[g].children.append(p);
                grupos.insert(chaveProc, p);
            }
            const int leaf = int(m_nos.size());
            m_nos.append(No{p, r, {}, {}});
            m_nos[p].children.append(leaf);
            m_noDaLinha[r] = leaf;
        }
    }
    endResetModel();
}

int IndustrializadosModel::linhaDe(const QModelIndex& index) const {
    if (!index.isValid())
        return -1;
    return m_nos[int(index.internalId())].row;
}

// The reverse of linhaDe: the tree position of a data set row is its leaf's place among the
// children of its process group. Out-of-range rows give an invalid index.
QModelIndex IndustrializadosModel::indiceDe(int row, int column) const {
    if (row < 0 || row >= m_noDaLinha.size() || m_noDaLinha[row] < 0)
        return {};
    const int node = m_noDaLinha[row];
    const No& n = m_nos[node];
    return createIndex(int(m_nos[n.parent].children.indexOf(node)), column, quintptr(node));
}

QVector<int> IndustrializadosModel::ordemExibicao() const {
    QVector<int> rows;
    for (int g : m_raiz)
        for (int p : m_nos[g].children)
            for (int leaf : m_nos[p].children)
                rows.append(m_nos[leaf].row);
    return rows;
}

QModelIndex IndustrializadosModel::index(int row, int column, const QModelIndex& parent) const {
    const QVector<int>& list = parent.isValid() ? m_nos[int(parent.internalId())].children : m_raiz;
    if (row < 0 || row >= list.size() || column < 0 || column >= NumColunas)
        return {};
    return createIndex(row, column, quintptr(list[row]));
}

// The parent's own row number has to be looked up in the list that holds it: the top-level list
// for a mother group, the mother's children for a process group. Column 0 is used because rowCount
// gives children to that column alone.
QModelIndex IndustrializadosModel::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return {};
    const int p = m_nos[int(child.internalId())].parent;
    if (p < 0)
        return {};
    const int gp = m_nos[p].parent;
    const QVector<int>& list = gp < 0 ? m_raiz : m_nos[gp].children;
    return createIndex(int(list.indexOf(p)), 0, quintptr(p));
}

int IndustrializadosModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return int(m_raiz.size());
    if (parent.column() != 0)
        return 0;
    return int(m_nos[int(parent.internalId())].children.size());
}

int IndustrializadosModel::columnCount(const QModelIndex&) const { return NumColunas; }

QVariant IndustrializadosModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !m_ds || !m_ds->active())
        return {};
    const No& n = m_nos[int(index.internalId())];
    // Group nodes have no data set row, so they must be answered before the reads below, which
    // index the set by n.row.
    if (n.row < 0) {
        if (index.column() == 0 && role == Qt::DisplayRole)
            return n.caption;
        if (role == Qt::FontRole && index.column() == 0) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    }
    const auto c = Coluna(index.column());
    const int field = m_ds->fieldIndex(campo(c));
    const QVariant value = field >= 0 ? m_ds->value(n.row, field) : QVariant();
    const bool mae = m_ds->value(n.row, m_ds->fieldIndex(QStringLiteral("TABELA_MAE"))).toDouble() != 0;
    // Check columns answer with a tick state and no text; a null value converts to 0 and shows
    // unticked.
    if (kColunas[c].check) {
        if (role == Qt::CheckStateRole)
            return value.toDouble() != 0 ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::DisplayRole)
        return field >= 0 ? m_ds->displayText(n.row, field) : QVariant();
    if (role == Qt::ForegroundRole) {
        // The mother colour is decided first, so it wins over the grey used for an order whose
        // LIBERADO is 0.
        if (mae)
            return QBrush(QColor(0xFF, 0x8F, 0x20));
        const int liberado = m_ds->fieldIndex(QStringLiteral("LIBERADO"));
        if (liberado >= 0 && m_ds->value(n.row, liberado).toDouble() == 0)
            return QBrush(Qt::gray);
    }
    if (role == Qt::TextAlignmentRole && c == OP)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant IndustrializadosModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= NumColunas)
        return {};
    // The band's caption above the column's, so the grid reads in bands.
    if (role == Qt::DisplayRole)
        return banda(section) + QLatin1Char('\n') + QString::fromUtf8(kColunas[section].caption);
    if (role == Qt::ToolTipRole)
        return banda(section);
    return {};
}

Qt::ItemFlags IndustrializadosModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const No& n = m_nos[int(index.internalId())];
    if (n.row < 0)
        return f;
    const auto c = Coluna(index.column());
    if (kColunas[c].check)
        f |= Qt::ItemIsUserCheckable;
    // Encerrada, Insumos and Fechada are drawn as check boxes but merely report state, so they
    // lose the checkable flag set above.
    const bool alteravel = c == Selecionado || c == Entrada || c == Saida || (c >= Turno1 && c <= Turno4);
    if (!alteravel)
        f &= ~Qt::ItemIsUserCheckable;
    // Weighing and shifts only while the order has not ended.
    if (c != Selecionado && alteravel) {
        // Selecionado is exempt: an ended order can still be picked, while its entry, exit and
        // shift boxes are locked.
        const int enc = m_ds->fieldIndex(QStringLiteral("DATA_ENCERRAMENTO"));
        if (enc >= 0 && !db::valueText(m_ds->value(n.row, enc)).isEmpty())
            f &= ~Qt::ItemIsUserCheckable;
    }
    return f;
}

bool IndustrializadosModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Asking flags() again keeps one rule for what may be edited, also when the call does not come
    // from a click. Group rows fail here because they are not checkable.
    if (role != Qt::CheckStateRole || !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    const int row = linhaDe(index);
    if (row < 0)
        return false;
    // Qt::Checked is 2, so a ticked box becomes 1 and other states become 0.
    const int v = value.toInt() == Qt::Checked ? 1 : 0;
    // Starts as refused, so a missing callback, or one that does not run to its end, leaves the
    // change rejected.
    bool aceito = false;
    ui::guarded([&] { aceito = aoAlterar && aoAlterar(row, Coluna(index.column()), v); });
    return aceito;
}

} // namespace qelta::scheduling
