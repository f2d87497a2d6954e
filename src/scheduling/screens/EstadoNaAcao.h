#pragma once

#include "platform/db/Values.h"
#include "scheduling/rules/EstadoOrdem.h"

#include <optional>

namespace qelta::scheduling {

// The order's state as the editor's actions hand it to the rules. While an action runs (`Acao`,
// nested ones join the outermost) the first rule that asks reads the order and the others get
// the same snapshot; outside an action each call reads it. An action that changes the stored
// order reads it afterwards with EstadoOrdem::le itself, and a modal dialog runs actions of its
// own, so no `Acao` spans either.
class EstadoNaAcao {
public:
    EstadoOrdem le(db::Connection& c, const QVariant& idTabelaPcp) {
        if (m_acoes == 0)
            return EstadoOrdem::le(c, idTabelaPcp);
        if (!m_estado || !mesmaOrdem(m_estado->id, idTabelaPcp))
            m_estado = EstadoOrdem::le(c, idTabelaPcp);
        return *m_estado;
    }

    class Acao {
    public:
        explicit Acao(EstadoNaAcao& estado) : m_estado(estado) { ++m_estado.m_acoes; }
        ~Acao() {
            if (--m_estado.m_acoes == 0)
                m_estado.m_estado.reset();
        }
        Acao(const Acao&) = delete;
        Acao& operator=(const Acao&) = delete;

    private:
        EstadoNaAcao& m_estado;
    };

private:
    static bool mesmaOrdem(const QVariant& a, const QVariant& b) {
        return a.isNull() == b.isNull() && db::valueText(a) == db::valueText(b);
    }

    int m_acoes = 0;
    std::optional<EstadoOrdem> m_estado;
};

} // namespace qelta::scheduling
