#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// GS1 element strings in bar codes: splitting them into Application Identifiers and checking
// each element (known AI, length, digits, check digits, dates). No widgets, no database.
namespace qelta::labels::gs1 {

struct Elemento {
    QString ai;
    QString valor;
};

struct Leitura {
    QVector<Elemento> elementos;
    QStringList problemas; // what kept the data from being split (unknown AI, missing value)
};

// "(01)07891234567895(10)LOTE1": every AI between parentheses.
Leitura leParenteses(const QString& dados);
// "0107891234567895" + FNC1 + "10LOTE1": AIs back to back, a variable-length element ended by
// the separator character (or by the end of the data).
Leitura leBruto(const QString& dados, QChar separador);

// The problems of each element: unknown AI, wrong length, characters outside the AI's set,
// wrong check digit (GTIN, SSCC, GLN), impossible date. Empty when all is well.
QStringList verifica(const QVector<Elemento>& elementos);

// The GS1 mod-10 check digit of the digits given (without their check digit); -1 when a
// character is not a digit.
int digitoVerificador(const QString& digitos);

// The elements as "[AI]value..." (zint's GS1 input).
QString paraColchetes(const QVector<Elemento>& elementos);

// The GS1 problems of the GS1-128 bar codes of a ZPL label text (Code 128 in mode D, or data that
// starts with FNC1), found without drawing the label: what the picture's warnings would say of
// them. Empty when all is well.
QStringList problemasZpl(const QString& zpl);

} // namespace qelta::labels::gs1
