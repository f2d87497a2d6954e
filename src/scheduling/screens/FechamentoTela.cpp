#include "scheduling/screens/FechamentoTela.h"
#include "scheduling/screens/ApoioTelas.h"

#include "platform/ui/MessageService.h"
#include "scheduling/screens/AbaInsumos.h"
#include "shell/CommonRoutines.h"

#include <QApplication>

namespace qelta::scheduling {

GanchosFechamento ganchosDaBiblioteca() {
    GanchosFechamento g;
    g.auditoria = [](const QString& log) {
        shell::GravaLogAuditoria(log, QStringLiteral("UPDATE"), QStringLiteral("F_ProgramacaoOrdemProducao"));
    };
    g.protheusAtiva = [] { return shell::IntegracaoProtheusAtiva(); };
    g.protheus = [](const QString& recurso, const QString& chave, int operacao, const QString& extra) {
        const shell::TRecursoIntegracaoProtheus r =
            recurso == QLatin1String("DESOSSA")           ? shell::riDESOSSA
            : recurso == QLatin1String("QUARTEIO")        ? shell::riQUARTEIO
            : recurso == QLatin1String("RECLASSIFICACAO") ? shell::riRECLASSIFICACAO
            : recurso == QLatin1String("REPROCESSO")      ? shell::riREPROCESSO
                                                          : shell::riABATE;
        return shell::ExecutaIntegracaoProtheus(r, chave, operacao, extra);
    };
    return g;
}

void mostraRecusa(const RecusaFechamento& r) {
    apoio::interacao().recusa(r);
}

bool fecharReabrirNaTela(db::Connection& c, const QVariant& id, QChar operacao,
                         const std::function<void(const QString&)>& aguarde) {
    struct Aguarde {
        const std::function<void(const QString&)>& f;
        ~Aguarde() {
            QApplication::restoreOverrideCursor();
            if (f)
                f(QString());
        }
    } fim{aguarde};
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (aguarde)
        aguarde(
            QStringLiteral("%1 a Ordem de Produção %2: aguardando o servidor e a integração...")
                .arg(operacao == QLatin1Char('F') ? QStringLiteral("Fechando") : QStringLiteral("Reabrindo"),
                     db::valueText(id)));
    try {
        return FecharReabrirOP(c, id, operacao, shell::DataHoraServidor().date(), ganchosDaBiblioteca());
    } catch (const InsumosSemEstoque& e) {
        QApplication::restoreOverrideCursor();
        mostraRecusa(e);
        TF_ProgramacaoOrdemProducaoInsumosSemEstoque dialogo;
        if (dialogo.VerificaInsumosSemEstoque())
            ui::messages().execModal(dialogo);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return false;
    } catch (const RecusaFechamento& e) {
        QApplication::restoreOverrideCursor();
        mostraRecusa(e);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return false;
    }
}

} // namespace qelta::scheduling
