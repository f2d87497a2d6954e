// The station screen's side of the second copy and the last-box reprint: the password re-check
// and the label-number dialog, shown modally for the core.

#include "platform/ui/MessageService.h"
#include "station/rules/LoginEstacao.h"
#include "station/screens/ImpressaoEtiquetas.h"
#include "station/screens/ImpressaoEtiquetasDetalhe.h"
#include "station/screens/VerificaSenha.h"

#include <QLineEdit>

namespace qelta::station {

std::optional<QString> TF_ImpressaoEtiquetas::verificaSenha() {
    TF_VerificaSenha d(this);
    ui::messages().execModal(d);
    if (!d.Conectou)
        return std::nullopt;
    return d.edtUsuario->text().trimmed().toUpper();
}

bool TF_ImpressaoEtiquetas::numeroEtiqueta(NumeroEtiquetaCore& dialogo, const QString& legenda) {
    LoginEstacao& login = core().login();
    const bool preEtiquetas = core().detalhesProduto().flag(QStringLiteral("UTILIZA_PRE_PESAGEM")) ||
                              login.linha().flag(QStringLiteral("UTILIZA_ESTEIRA_AUTOMATIZADA"));
    TF_ImpressaoEtiquetasDetalhe d(dialogo, login.parametroPeriferico, preEtiquetas, this);
    d.setWindowTitle(legenda);
    return ui::messages().execModal(d) == QDialog::Accepted;
}

} // namespace qelta::station
