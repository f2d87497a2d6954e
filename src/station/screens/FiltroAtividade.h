#pragma once

#include <QObject>

namespace qelta::station {

class EstacaoCore;

// Watches the whole application for the operator's activity (a key pressed, a left or right
// mouse button, a menu entry chosen) and tells the station's stop control, so the idle stop only
// comes after the configured time without any of it. Installed on the application while the
// station screen lives.
class FiltroAtividade : public QObject {
public:
    explicit FiltroAtividade(EstacaoCore& core, QObject* parent = nullptr);
    ~FiltroAtividade() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EstacaoCore& m_core;
};

} // namespace qelta::station
