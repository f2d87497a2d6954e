#pragma once

#include "platform/db/Connection.h"
#include "station/rules/EstacaoCore.h"

#include <QByteArray>
#include <QDate>
#include <QString>

// What a box run needs on the demo plant, shared by the station's end-to-end tests and its
// benchmark.
namespace qelta::test {

// The station's "today" on the plant: the production day of the server's clock and company 1's
// start of the day (yesterday before it), which is the day the station takes its orders from.
QDate diaDeProducao(db::Connection& c);

// An order of today (the production day) on the boning line (line 1) for product 1001 with one item of `quantidade`
// boxes (unit "U"; null quantity when 0) printing record layout `layout`, which prints
// "^XA^FD<box number>|<terminal>^FS^XZ"; the product's other items are paused. The company
// allows print dates 3 days around today, weighs automatically, numbers boxes "000000" followed
// by the line's factory code 7.
void semeiaOrdemCaixas(db::Connection& c, double ordem, double layout, int quantidade);
// The order's item has the lot 98 (id `ordem`, production); `usuario` may use it.
void operadorDoLote(db::Connection& c, double ordem, const QString& usuario);
// The label layout `layout` prints for a box.
QByteArray rotuloCaixa(const QString& numeroCaixa, const QString& terminal);
// The labels of the boxes of `ordem` (of one terminal when given), in the order they were made.
QByteArray rotulosOrdem(db::Connection& c, double ordem, const QString& terminal = QString());

// A station listener that keeps every message it is given, in order, and answers OK.
struct OuvinteMensagens : station::EstacaoListener {
    QStringList mensagens;
    void mensagemGrande(const QString& t, int, bool) override { mensagens << t; }
    int mensagem(const station::MensagemEstacao& m) override {
        mensagens << m.texto;
        return station::rmOk;
    }
    void aviso(const QString&, const QString& t) override { mensagens << t; }
    void erro(const QString& t) override { mensagens << t; }
};

} // namespace qelta::test
