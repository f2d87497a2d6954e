#include "framework/PesquisaGlobal5.h"

namespace qelta::framework {

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_PesquisaGlobal5"));
    setWindowTitle(QStringLiteral("Pesquisa"));
}

} // namespace qelta::framework
