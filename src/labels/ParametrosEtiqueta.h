#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace qelta::labels {

// Data type of a template-layout parameter. The numbers are the ones the messages print.
enum class TipoDados { Texto = 1, Inteiro = 3, Float = 6, DataHora = 11 };

// One parameter offered to a template layout's SQL.
struct TParametrosEtiqueta {
    QString nome;
    QVariant valor;
    TipoDados tipoDados = TipoDados::Texto;
};

// The parameters a print offers to a template layout. The list owns its entries.
class TParametrosEtiquetaList {
public:
    TParametrosEtiqueta& Add(const QString& nome, const QVariant& valor, TipoDados tipoDados);
    TParametrosEtiqueta& Get(int index) { return *m_items.at(size_t(index)); }
    const TParametrosEtiqueta& Get(int index) const { return *m_items.at(size_t(index)); }
    // The first entry of that name, compared without regard to case; null when absent.
    TParametrosEtiqueta* GetParam(const QString& ParamName);
    const TParametrosEtiqueta* GetParam(const QString& ParamName) const;
    int Count() const { return int(m_items.size()); }

private:
    std::vector<std::unique_ptr<TParametrosEtiqueta>> m_items;
};

} // namespace qelta::labels
