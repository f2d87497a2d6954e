#include "scheduling/screens/FechamentoTela.h"
#include "scheduling/screens/ApoioTelas.h"

#include "platform/server/ServerCode.h"
#include "platform/ui/MessageService.h"
#include "scheduling/screens/AbaInsumos.h"
#include "shell/CommonRoutines.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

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

namespace {

// The modal wait while the server and the integration console answer: no window of the
// application takes input meanwhile, and it cannot be closed by the user.
class EsperaIntegracao : public QDialog {
public:
    explicit EsperaIntegracao(const QString& texto)
        : QDialog(QApplication::activeWindow(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
        setObjectName(QStringLiteral("EsperaIntegracao"));
        setWindowTitle(QStringLiteral("Aguarde"));
        setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(this);
        auto* rotulo = new QLabel(texto, this);
        rotulo->setObjectName(QStringLiteral("lblEspera"));
        layout->addWidget(rotulo);
        auto* barra = new QProgressBar(this);
        barra->setRange(0, 0);
        layout->addWidget(barra);
    }
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

} // namespace

bool fecharReabrirNaTela(db::Connection& c, const QVariant& id, QChar operacao,
                         const std::function<void(const QString&)>& aguarde) {
    const QString texto =
        QStringLiteral("%1 a Ordem de Produção %2: aguardando o servidor e a integração...")
            .arg(operacao == QLatin1Char('F') ? QStringLiteral("Fechando") : QStringLiteral("Reabrindo"),
                 db::valueText(id));
    EsperaIntegracao espera(texto);
    struct Aguarde {
        const std::function<void(const QString&)>& f;
        EsperaIntegracao& espera;
        ~Aguarde() {
            espera.hide();
            QApplication::restoreOverrideCursor();
            if (f)
                f(QString());
        }
    } fim{aguarde, espera};
    QApplication::setOverrideCursor(Qt::WaitCursor);
    espera.show();
    if (aguarde)
        aguarde(texto);
    const QDate hoje = shell::DataHoraServidor().date();
    // On a server the step's transaction stays open while the integration answers: it runs on a
    // session of its own, so nothing the host's other screens do on the shared session meanwhile
    // (a station's timers) joins it or is undone with it. The embedded plant commits the step
    // before the network wait instead (one writer), and a caller's own transaction is joined.
    std::unique_ptr<db::Connection> propria;
    if (c.backend() == db::Backend::Postgres && !c.inTransaction())
        propria = server::sessaoParalela(c);
    db::Connection& sessao = propria ? *propria : c;
    try {
        return FecharReabrirOP(sessao, id, operacao, hoje, ganchosDaBiblioteca());
    } catch (const InsumosSemEstoque& e) {
        espera.hide();
        QApplication::restoreOverrideCursor();
        if (propria)
            copiaInsumosSemEstoque(*propria, c);
        mostraRecusa(e);
        TF_ProgramacaoOrdemProducaoInsumosSemEstoque dialogo;
        if (dialogo.VerificaInsumosSemEstoque())
            ui::messages().execModal(dialogo);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return false;
    } catch (const RecusaFechamento& e) {
        espera.hide();
        QApplication::restoreOverrideCursor();
        mostraRecusa(e);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return false;
    }
}

} // namespace qelta::scheduling
