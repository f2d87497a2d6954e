#pragma once

#include <QWidget>

namespace qelta::scheduling {

// The production order board.
class TF_ProgramacaoOrdemProducao : public QWidget {
    Q_OBJECT
public:
    explicit TF_ProgramacaoOrdemProducao(QWidget* parent = nullptr);
};

} // namespace qelta::scheduling
