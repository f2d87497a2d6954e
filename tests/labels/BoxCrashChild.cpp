// Runs box jobs in a loop until it is killed: the crash test kills it at random moments and
// checks what it left in the database and at the printer.
// Arguments: sqlite|postgres, connection (folder or libpq string), printer port.
#include "BoxPlant.h"
#include "labels/GeraEtiqueta.h"

#include <QCoreApplication>
#include <cstdio>

using namespace qelta;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    labels::SessaoBanco sessao;
    sessao.backend = qstrcmp(argv[1], "sqlite") == 0 ? db::Backend::Sqlite : db::Backend::Postgres;
    sessao.connectInfo = QString::fromLocal8Bit(argv[2]);
    sessao.usuario = QStringLiteral("OPERADOR");
    struct Silencioso : labels::EtiquetaListener {
        void mensagem(const QString& t, int, bool) override { std::fprintf(stderr, "%s\n", qPrintable(t)); }
    } ouvinte;
    for (int i = 0;; ++i) {
        labels::TEtiqueta e = test::caixas::etiquetaPadrao(QString::fromLocal8Bit(argv[3]));
        e.nomeTerminal = QStringLiteral("CRASH");
        e.atualizaLoteAbate = 1;
        e.listaLoteAbate = {{QVariant(70.0 + i % 3), QVariant(4.0)}, {QVariant(80.0), QVariant(6.0)}};
        e.geraProducaoAutomatica = true;
        e.PreEtiquetaID = i;
        e.atualizaPrateleira = true;
        e.tipoPrateleira = QStringLiteral("A");
        labels::TGeraEtiquetaTesteira::ExecutaAqui(e, sessao, &ouvinte);
    }
}
