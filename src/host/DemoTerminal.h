#pragma once

// The demo plant's line terminal: the parameters that make a machine a terminal of company 1
// (one scale, one label printer), the demo order it works on, and the simulated scale and printer
// that stand in for the hardware.

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

namespace qelta::db {
class Connection;
}

namespace demo {

// The scale a demo terminal reads: a serial line (a pseudo-terminal's path) or a TCP port of
// 127.0.0.1.
struct Balanca {
    QString serial;
    int portaTcp = 0;
};

// What the demo terminal works on: the demo order's first item and the weights a box of it takes.
struct ItemDemo {
    QString produto;            // what is typed: the bar code on a line that reads bar codes
    QString pecas;              // the pieces a box holds when the item sets a window
    double liquidoMinimo = 0;   // the item's net weight window (0: none)
    double liquidoMaximo = 0;
    double tara = 0;            // the item's packaging tare
    bool valido() const { return !produto.isEmpty(); }
    // A gross weight whose net lies at `fracao` (0..1) of the window.
    double bruto(double fracao) const;
};

// Writes the parameters of `terminal` (company 1, one generic scale, labels sent to `impressora`)
// and moves the demo order onto the plant's production day, with its items' dates, so that the
// station takes that order on any day and at any hour. `teclado` makes the order's line take
// typed product codes (a person at a keyboard) instead of scanned bar codes. One transaction;
// throws db::DbError.
ItemDemo preparaTerminal(qelta::db::Connection& c, const QString& terminal, const Balanca& balanca,
                         const QString& impressora, bool teclado);

// The hardware of a demo terminal for a person at the screen: a scale simulator on a
// pseudo-terminal and a printer sink whose pseudo-terminal keeps each label in a folder. After
// each new box the scale goes to zero, as when the box is lifted off, and then shows the next box.
class TerminalDemo : public QObject {
public:
    explicit TerminalDemo(qelta::db::Connection& c, QObject* parent = nullptr);
    ~TerminalDemo() override;
    // Starts both programs (from the host's folder) and writes the terminal's parameters.
    bool inicia(const QString& terminal, const QString& pastaEtiquetas, QString& erro);
    void para();
    const ItemDemo& item() const { return m_item; }

private:
    void vigiaCaixas();
    qelta::db::Connection& m_conn;
    QProcess m_balanca;
    QProcess m_impressora;
    QTimer m_caixas;
    ItemDemo m_item;
    double m_ultimaCaixa = -1;
    int m_proxima = 0;
};

} // namespace demo
