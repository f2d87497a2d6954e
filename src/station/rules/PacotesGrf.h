#pragma once

#include "station/rules/EstacaoDados.h"

#include <QStringList>
#include <QVector>

namespace qelta::station {

// Printer graphics ("GRF" files) kept on the server in packages that label layouts need, and
// sent from the station to its graphics printer port.

// The ports offered for the graphics.
QStringList portasGrf();
// The port file: "PORT.INI" in the station's settings folder (the folder of the installation's
// settings file unless one is given), one line "[PORTA] " + the port name. The name is read from
// the line's eighth character on, trimmed; empty without the file.
QString arquivoPortaGrf(const QString& pasta = {});
QString lePortaGrf(const QString& pasta = {});
// Writes the file anew; an empty name is refused (db::UserError) and leaves the file as it was.
void gravaPortaGrf(const QString& porta, const QString& pasta = {});

// The layouts a label of the order may print: for each item its layout (else its product
// material's), secondary, reprocessing and pallet layouts, and the line company's single-product
// pallet layout; without duplicates or zeros.
QVector<double> layoutsDaOrdem(db::Connection& c, double idTabelaPcp);
// True when some of those layouts need packages.
bool ordemTemPacotesGrf(db::Connection& c, double idTabelaPcp);

struct PacoteGrf {
    double id = 0;
    QString descricao;
    bool selecionado = false;
};
// Every package by id, those the layouts need already marked.
QVector<PacoteGrf> pacotesGrf(db::Connection& c, const QVector<double>& layouts);
// The layouts in use: code and description.
QVector<Registro> layoutsUtilizados(db::Connection& c, const QVector<double>& layouts);

// Sends every file of the marked packages to the port, each as one line, and logs each file
// sent in a transaction of its own as it goes. Returns the files sent. Refusals and a failing
// port raise db::UserError; the files sent before stay logged.
int enviaPacotesGrf(db::Connection& c, const QVector<double>& pacotes, const QString& porta,
                    const QString& usuario, const QString& estacao);

} // namespace qelta::station
