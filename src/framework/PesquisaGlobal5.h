#pragma once

#include <QDialog>

namespace qelta::framework {

// The shared search dialog, created once at load.
class TF_PesquisaGlobal5 : public QDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* parent = nullptr);
};

} // namespace qelta::framework
