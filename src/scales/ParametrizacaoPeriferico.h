#pragma once

#include "platform/db/Connection.h"

#include <QString>
#include <QVariant>
#include <QVector>

namespace qelta::scales {

enum TParidadePeriferico { ppNenhum, ppPar, ppImpar, ppMarca, ppEspaco };
enum TControleFluxo { cfNenhum, cfHardware, cfSoftware };

// Parity and flow-control texts as the terminal tables store them (compared upper-cased).
TParidadePeriferico paridadeDeTexto(const QVariant& texto);
TControleFluxo controleFluxoDeTexto(const QVariant& texto);

// The parameters of one weighing terminal and one of its scales, as loaded from the terminal
// tables. Where a scale item leaves a column null, the terminal's value is used.
struct TParametrizacaoPeriferico {
    bool Parametrizado = false;
    bool ArmazenaBuffer = false;
    QString Balanca;
    QString TipoRotinaBalanca;
    QString PortaComunicacao;
    int TempoEspera = 0;
    QString CaracterEstab;
    QString CaracterOsc;
    QString MascaraStringPeso;
    int UtilizaEstabilizacaoBalanca = 1;
    int UtilizaEstabilizacaoBalancao = 1;
    int TamanhoBuffer = 0;
    int TamanhoString = 0;
    int NumeroDecimais = 0;
    int CaracterInicio = 0;
    int CaracterFim = 0;
    int PosicoesInicioPeso = 0;
    int PosicoesInicioEstab = 0;
    int QuantidadeVerificacaoPeso = 0;
    double VariacaoVerificacaoPeso = 0;
    int BitsSegundos = 0;
    int BitsDados = 0;
    double BitsParada = 0;
    TParidadePeriferico Paridade = ppNenhum;
    TControleFluxo ControleFluxo = cfNenhum;
    int IntervaloPeso = 0;

    QString PortaComunicacaoLeitor;
    QString TipoLeitor;
    QString StringInicioLeitor;
    QString StringFimLeitor;
    int BitsSegundosLeitor = 0;
    int BitsDadosLeitor = 0;
    double BitsParadaLeitor = 0;
    TParidadePeriferico ParidadeLeitor = ppNenhum;
    TControleFluxo ControleFluxoLeitor = cfNenhum;
    int EnviarFeedBackLeitorSerial = 0;

    int FormaEnvioPeso = 0;
    int PosicaoInicioIndicadorPesagem = 0;
    int TamanhoIndicadorPesagem = 0;

    int AtivaLeitor2 = 0;
    QString PortaComunicacaoLeitor2;
    QString TipoLeitor2;
    QString StringInicioLeitor2;
    QString StringFimLeitor2;
    int BitsSegundosLeitor2 = 0;
    int BitsDadosLeitor2 = 0;
    double BitsParadaLeitor2 = 0;
    TParidadePeriferico ParidadeLeitor2 = ppNenhum;
    TControleFluxo ControleFluxoLeitor2 = cfNenhum;
    int EnviarFeedBackLeitorSerial2 = 0;

    QString PortaComunicacaoLeitorPH;
    QString TipoLeitorPH;
    int BitsSegundosLeitorPH = 0;
    int BitsDadosLeitorPH = 0;
    double BitsParadaLeitorPH = 0;
    TParidadePeriferico ParidadeLeitorPH = ppNenhum;
    TControleFluxo ControleFluxoLeitorPH = cfNenhum;
    int TerminalPossuiLeitorPH = 0;
    QString StringInicioLeitorPH;
    QString StringFimLeitorPH;
    int TamanhoMedicaoPH = 0;
    int PosicaoInicioMedicaoPH = 0;
    int NumeroDecimaisMedicaoPH = 0;

    bool UsaSpoolImpressaoEtiqueta = false;
    int TerminalSemPortaSerial = 0;
    int utilizaRFID = 0;

    bool EquipClasConfirmacaoAuto = false;
    QString EquipClasCarcIniStr;
    QString EquipClasCarcFimStr;
    QString EquipClasPortaComunicacao;
    int EquipClasBitsSegundos = 0;
    int EquipClasBitsDados = 0;
    double EquipClasBitsParada = 0;
    TParidadePeriferico EquipClasParidade = ppNenhum;
    TControleFluxo EquipClasControleFluxo = cfNenhum;
    qint16 PosicaoInicialToucinho = 0;
    qint16 TamanhoToucinho = 0;
    qint16 PosicaoInicialLombo = 0;
    qint16 TamanhoLombo = 0;
    qint16 PosicaoCarneMagra = 0;
    qint16 TamanhoCarneMagra = 0;

    qint16 ComandoLeituraPrix = 0;
    qint16 protocoloBalancaPrix = 0;
    qint16 protocoloCapturaPeso = 0;
    qint16 trocarProdBalancaZerada = 0;
    QString portaImpressora1;
    QString portaImpressora2;
    QString balancaComunicacao;
    QString balancaIP;
    quint16 balancaIpPorta = 0;
    qint16 terminalDIF = 0;
    qint16 detectar_porta_serial = 0;
    QVariant id_parametro_balanca_item;
    QVariant id_parametro_balanca;

    bool redeTcp() const { return balancaComunicacao == QLatin1String("I"); }
};

// The generic routine for the usual bracketed frame "[S012345]": start '[', end ']', the
// stability mark 'S' at 2, six weight digits at 3 with three decimals, stability used.
TParametrizacaoPeriferico parametrizacaoGenericaColchetes();

// Loads the terminal of `estacao` in `empresa` with the scale item `idItem`, or its default
// scale (PADRAO null or 1) when `idItem` is 0. No row: an empty record, Parametrizado false.
TParametrizacaoPeriferico carregaParametrizacaoPeriferico(db::Connection& c, double empresa,
                                                          const QString& estacao, double idItem = 0);

// One scale of the terminal as the station offers it. `porta` is the serial port, or the
// address and port of a network scale; `indice` is the position of that port among the
// terminal's distinct ports, which is also the position of its device.
struct BalancaTerminal {
    QString descricao;
    QVariant idBalanca;
    QVariant idParametroBalancaItem;
    QVariant idParametroBalanca;
    QVariant padrao;
    QVariant codigoEmpresa;
    QString nomeModelo;
    QString comunicacao;
    QString porta;
    int indice = 0;
};

// The terminal's scales, the default first.
QVector<BalancaTerminal> listaBalancasTerminal(db::Connection& c, double empresa, const QString& estacao);

// The distinct ports of the terminal in port order: one device per entry.
struct DispositivoTerminal {
    int indice = 0;
    QString porta;
    QString comunicacao;
    QVariant idParametroBalancaItem; // lowest item of that port
};
QVector<DispositivoTerminal> listaDispositivosTerminal(db::Connection& c, double empresa,
                                                       const QString& estacao);

} // namespace qelta::scales
