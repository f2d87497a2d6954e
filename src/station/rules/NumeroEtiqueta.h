#pragma once

#include "station/rules/EstacaoDados.h"

#include "scales/ParametrizacaoPeriferico.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

class QSerialPort;

namespace qelta::scales {
class PacketSplitter;
}

// Naming a box that already exists (for a second copy or a reversal): bar-code decoding, the
// label and product lookups, the time limit of the last-box reversal and the checks of OK. The
// dialog that shows this only forwards; everything runs on the session it is given.
namespace qelta::station {

// One item of a bar-code parameter: where a value sits in a scanned code of the parameter's length.
struct ItemCodigoBarras {
    QString coluna; // COLUNA_RELACIONADA
    int posicao = 0;    // 1-based
    int qtdDigitos = 0;
};
// The items of the parameters describing codes of `comprimento` characters; only those of
// `coluna` when it is given.
QVector<ItemCodigoBarras> itensCodigoBarras(db::Connection& c, int comprimento, const QString& coluna = {});

// The box number in a scanned code.
struct NumeroLido {
    enum Situacao {
        Ignorado, // no parameter describes a code of this length: no message
        Invalido, // the parameter does not say where the number is: "Código de barra inválido !"
        Curto,    // the code ends before the number does: nothing happens
        Lido,
    } situacao = Ignorado;
    QString numero;
};
// Takes the box number out of `codigo` through the items of its length: the "NUMERO_CAIXA" item,
// widened by the "CODIGO_FABRICA" item's digits when the company prints its factory code after
// the number.
NumeroLido decodificaNumeroCaixa(const QString& codigo, const QVector<ItemCodigoBarras>& itens,
                                 bool imprimeEmpresa);
// A code as a reader sent it: NUL characters dropped, spaces trimmed.
QString limpaCodigoLido(const QByteArray& bruto);

// A box that has not left the plant by its number (or, for a pre-label, through the pre-label
// that made it); empty when there is none. Columns for the details group, the checks and the
// caller (ID_LOTE_ENTRADA, NUMERO_CAIXA, ID_TABELA_PCP, ID_IDIOMA, LIMITE_SEGUNDOS_ETIQUETA, ...).
Registro etiquetaPorNumero(db::Connection& c, const QString& numero, bool preEtiqueta);
// The product's unshipped production box with the greatest box number; empty when none.
Registro caixaMaisNovaProduto(db::Connection& c, const QString& codigoProduto);

// The time limit of the last-box reversal: seconds since the box was recorded (server clock)
// against the company's limit (5 when not set). A box exactly at the limit is accepted.
struct LimiteEstorno {
    bool dentro = true;
    double limite = 5;
};
LimiteEstorno limiteEstorno(db::Connection& c, const Registro& etiqueta, const QVariant& empresa);
QString mensagemLimiteEstorno(double limite, const QVariant& dataEtiqueta);

// The dialog's state and behaviour, widget-free.
class NumeroEtiquetaCore {
public:
    enum class Entrada { Leitor, Manual };
    enum class Tipo { Etiqueta, Produto, PreEtiqueta };

    NumeroEtiquetaCore(db::Connection& c, std::function<void(const QString&)> mensagem);

    // Set by the caller.
    QString origemChamada = QStringLiteral("NORMAL");  // or "ESTORNO_PRODUCAO"
    QString v_OrigemEstorno = QStringLiteral("ESTORNO"); // or "ULTIMA_ETIQUETA"
    QVariant empresaLinha;
    QString tipoLeitor; // the terminal's reader type ("S" serial, "L" keyboard)
    // Called with the box's language after every successful lookup (the station's label language).
    std::function<void(const QVariant&)> aoDefinirIdioma;
    // The confirmation sound of a code read.
    std::function<void()> somConfirmacao;
    // The warning box of the time limit ("Atenção").
    std::function<void(const QString&)> avisoLimite;
    // The caller's error boundary, which the reader's packets run in (none: the dialog's own).
    std::function<void(std::function<void()>)> protege;

    // State the dialog shows.
    Entrada entrada = Entrada::Leitor;
    Tipo tipo = Tipo::Etiqueta;
    QString etiqueta, preEtiqueta, produto, motivo;
    QString descricaoProduto, descricaoMotivo;
    Registro detalhes;       // the box found; empty when none
    QString idPreEtiqueta;   // shown when a pre-label was read
    bool okHabilitado = false;
    bool cancelou = false;
    bool abortado = false;   // the last-box reversal is out of its time limit
    QString campoComFoco;    // "motivo" after a reason refusal
    QString DadosEntrada;

    bool estorno() const { return origemChamada == QLatin1String("ESTORNO_PRODUCAO"); }
    void limpaDetalhes();
    void escolheEntrada(Entrada e);
    void escolheTipo(Tipo t);
    // A code from the reader (or typed with a keyboard reader).
    void leitura(const QString& codigo);
    // The label lookup: leaving the label or pre-label field, its search, F9.
    void pesquisa();
    // Leaving the product and reason fields: their descriptions.
    void saiProduto();
    void saiMotivo();
    // OK: the checks; true when the dialog may close with OK.
    bool confirma();
    void cancela() { cancelou = true; }
    // A message of the dialog's own (the reader port's), OK disabled.
    void recusaExterna(const QString& texto) { recusa(texto); }

    // What the caller reads on OK.
    QString numeroCaixa() const;
    QVariant idLoteEntrada() const { return detalhes.valor(QStringLiteral("ID_LOTE_ENTRADA")); }

private:
    void mostra(const Registro& r);
    void recusa(const QString& texto);
    db::Connection& m_conn;
    std::function<void(const QString&)> m_mensagem;
};

// The dialog's serial bar-code reader: the terminal's reader port cut into packets at CR LF, each
// packet handed to the dialog's core with its NUL characters dropped; the port's buffers are
// cleared after each code. `protege` runs each packet (the caller's error boundary).
class LeitorNumeroEtiqueta : public QObject {
    Q_OBJECT
public:
    LeitorNumeroEtiqueta(NumeroEtiquetaCore& core, std::function<void(std::function<void()>)> protege,
                         QObject* parent = nullptr);
    ~LeitorNumeroEtiqueta() override;
    // Opens the terminal's reader port; false (with the port's message) when it cannot be opened.
    bool abre(const scales::TParametrizacaoPeriferico& p);
    void fecha();
    bool aberto() const;
    QSerialPort& porta() { return *m_porta; }

signals:
    void conexao(bool aberta);
    // A packet was handled (the dialog shows the core again).
    void lido();

private:
    void pacote(const QByteArray& bruto);
    NumeroEtiquetaCore& m_core;
    std::function<void(std::function<void()>)> m_protege;
    std::unique_ptr<QSerialPort> m_porta;
    std::unique_ptr<scales::PacketSplitter> m_pacotes;
};

} // namespace qelta::station
