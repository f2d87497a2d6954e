#pragma once

#include <QWidget>

namespace qelta::station {

// The label station's login.
class TF_ImpressaoEtiquetasLogin : public QWidget {
    Q_OBJECT
public:
    explicit TF_ImpressaoEtiquetasLogin(QWidget* parent = nullptr);
};

} // namespace qelta::station
