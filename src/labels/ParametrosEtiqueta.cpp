/*
 * Keeps parameters in the order added and finds them by name with a linear search; duplicate names
 * are accepted, and the earliest entry wins.
 */
#include "labels/ParametrosEtiqueta.h"

namespace qelta::labels {

TParametrosEtiqueta& TParametrosEtiquetaList::Add(const QString& nome, const QVariant& valor,
                                                  TipoDados tipoDados) {
    // Each entry has its own heap allocation, so references returned earlier stay valid when the
    // vector grows.
    m_items.push_back(std::make_unique<TParametrosEtiqueta>(TParametrosEtiqueta{nome, valor, tipoDados}));
    return *m_items.back();
}

TParametrosEtiqueta* TParametrosEtiquetaList::GetParam(const QString& ParamName) {
    for (auto& item : m_items)
        if (item->nome.compare(ParamName, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

const TParametrosEtiqueta* TParametrosEtiquetaList::GetParam(const QString& ParamName) const {
    return const_cast<TParametrosEtiquetaList*>(this)->GetParam(ParamName);
}

} // namespace qelta::labels
