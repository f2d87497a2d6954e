/*
 * Hands key presses, left or right clicks and mouse releases over a menu on to the core as
 * activity, from whatever object of the application receives them, as long as m_core.parada()
 * holds.
 */
#include "station/screens/FiltroAtividade.h"

#include "station/rules/EstacaoCore.h"

#include <QApplication>
#include <QMouseEvent>

namespace qelta::station {

FiltroAtividade::FiltroAtividade(EstacaoCore& core, QObject* parent) : QObject(parent), m_core(core) {
    qApp->installEventFilter(this);
}

FiltroAtividade::~FiltroAtividade() {
    // qApp is null once the application object is gone.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool FiltroAtividade::eventFilter(QObject* watched, QEvent* event) {
    bool atividade = false;
    if (event->type() == QEvent::KeyPress) {
        atividade = true;
    } else if (event->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton b = static_cast<QMouseEvent*>(event)->button();
        atividade = b == Qt::LeftButton || b == Qt::RightButton;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        atividade = watched->inherits("QMenu"); // a menu entry chosen with the mouse
    }
    if (atividade && m_core.parada())
        m_core.protegido([this] { m_core.atividadeParada(); });
    // False lets the event reach its receiver.
    return false;
}

} // namespace qelta::station
