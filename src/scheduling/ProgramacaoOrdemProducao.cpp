/*
 * Sets up the production order board as an empty window with its name, title and size.
 */
#include "scheduling/ProgramacaoOrdemProducao.h"

namespace qelta::scheduling {

TF_ProgramacaoOrdemProducao::TF_ProgramacaoOrdemProducao(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("F_ProgramacaoOrdemProducao"));
    setWindowTitle(QStringLiteral("Programação de Produção"));
    resize(1024, 640);
}

} // namespace qelta::scheduling
