/*
 * Builds an empty widget with an object name, the title "Login" and a 480 by 320 starting size.
 */
#include "station/ImpressaoEtiquetasLogin.h"

namespace qelta::station {

TF_ImpressaoEtiquetasLogin::TF_ImpressaoEtiquetasLogin(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("F_ImpressaoEtiquetasLogin"));
    setWindowTitle(QStringLiteral("Login"));
    resize(480, 320);
}

} // namespace qelta::station
