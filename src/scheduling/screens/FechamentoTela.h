#pragma once

#include "scheduling/rules/FechamentoQuadro.h"

#include <functional>

// The screens' side of ending, closing and reopening orders: the library's routines as the
// steps' hooks, the messages, the "Insumos Sem Estoque" dialog and the waiting text while the
// integration console answers. Used by the board and by the order editor.
namespace qelta::scheduling {

// The audit trail, the ERP's integration procedure and the webhooks of the library.
GanchosFechamento ganchosDaBiblioteca();

// Shows a refusal with its kind and title.
void mostraRecusa(const RecusaFechamento& r);

// Closes ('F') or reopens ('R') one order, saying why when it does not; `aguarde` receives the
// waiting text while the step runs (the integration console may take its time) and an empty
// text afterwards. True when it went through. Errors other than refusals are passed on.
bool fecharReabrirNaTela(db::Connection& c, const QVariant& id, QChar operacao,
                         const std::function<void(const QString&)>& aguarde = {});

} // namespace qelta::scheduling
