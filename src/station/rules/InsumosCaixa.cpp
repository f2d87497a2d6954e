// Box inputs: the tare of packaging and equipment, industrial containers, the standard weight,
// pieces, slaughter lots per box, internal labels, piece traceability and the dates.

#include "platform/text/Format.h"
#include "scales/WeighingEngine.h"
#include "station/rules/ApoioEstacao.h"
#include "station/rules/EstacaoCore.h"
#include "station/rules/LoginEstacao.h"

#include <QTimeZone>

#include <QLocale>
#include <QSerialPort>

namespace qelta::station {

namespace {

// "###,###,###,##0.000"
QString milhar3(double v) {
    // The locale is fixed so that the text does not follow the terminal's regional settings:
    // 1234.5 always comes out as "1,234.500".
    static const QLocale en(QLocale::English, QLocale::UnitedStates);
    return en.toString(v, 'f', 3);
}

// "###0.000"
QString simples3(double v) {
    // Without group separators, unlike milhar3: 1234.5 gives "1234.500". QString::number ignores
    // the locale, so the decimal mark stays a dot.
    return QString::number(arredonda3(v), 'f', 3);
}

// Weights are compared as grams, never as raw doubles.
long long gramas(double kg) {
    // Rounds to the nearest gram, so 0.1 + 0.2 and 0.3 both become 300 and compare equal, though
    // the raw doubles differ.
    return std::llround(kg * 1000);
}

} // namespace

// ---- Tare -------------------------------------------------------------------------------

void EstacaoCore::calculaTara() {
    // Rebuilds the whole tare of the box from the current product, order item and pieces. Every
    // result field is zeroed first, so an early return cannot leave figures of the previous
    // product behind. vTaraTotalRecipiente is not reset because it is an input here: alteraVaras
    // computes it and then calls this method.
    CaixaAtual& c = caixa;
    // 1
    c.p_pesoCarretilha = c.p_pesoGancheira = c.peso_embalagem_externa = c.tara_embalagem = 0;
    c.peso_embalagem_agregado = c.taraAgregada = c.p_tara = 0;
    c.vUtilizaEmbalagemPlastica = false;
    c.pesoEmbalagemPlastica = c.quantidadeEmbalagem = c.embalagemIndividual = c.embalagemColetiva = 0;
    // 2
    if (m_detalhes.vazio()) {
        // Even with no product the zeros must go through mostraTaras, since that is what hands the
        // tare to the weighing engine.
        mostraTaras();
        return;
    }
    // 3: the pieces count only while the operator can type them.
    const QVariant pecas =
        m_visao.campoPecas && !c.pecasSomenteLeitura ? QVariant(c.p_quantidade) : QVariant();
    // A null piece count leaves the quantity out of the query, which is different from passing
    // zero pieces. This happens whenever the count is read-only, for instance when it is summed
    // from slaughter lots.
    const Registro t = taraProduto(m_conn, c.codigo_produto_new, c.id_item_tabela_pcp_new.toDouble(), pecas);
    if (t.vazio()) {
        mostraTaras();
        return;
    }
    c.peso_embalagem_externa = arredonda3(t.numero(QStringLiteral("PESO_EMBALAGEM")));
    c.tara_embalagem = arredonda3(t.numero(QStringLiteral("TARA_EMBALAGEM")));
    c.pesoEmbalagemPlastica = arredonda3(t.numero(QStringLiteral("PESO_EMBALAGEM_PLASTICA")));
    c.quantidadeEmbalagem = t.numero(QStringLiteral("QUANTIDADE_EMBALAGEM"));
    c.embalagemIndividual = arredonda3(t.numero(QStringLiteral("EMBALAGEM_INDIVIDUAL")));
    c.embalagemColetiva = arredonda3(t.numero(QStringLiteral("EMBALAGEM_COLETIVA")));
    double diferenca = 0;
    // With plastic packaging only the plastic stays in the tare and the outer packaging is taken
    // out through `diferenca`. For an outer package of 1.200 and plastic of 0.200 the difference
    // is 1.000, so a total tare of 1.500 becomes 0.500. The outer weight is kept in taraAgregada
    // for the gross weight.
    if (t.flag(QStringLiteral("UTILIZA_EMBALAGEM_PLASTICA"))) {
        c.vUtilizaEmbalagemPlastica = true;
        c.peso_embalagem_agregado = c.pesoEmbalagemPlastica;
        c.taraAgregada = c.peso_embalagem_externa;
        diferenca = arredonda3(c.peso_embalagem_externa - c.peso_embalagem_agregado);
    }
    // 4
    const double programada = arredonda3(t.numero(QStringLiteral("TARA_EMBALAGEM_PRG")));
    // A programmed tare above zero replaces the product's total; null or zero falls back to
    // TARA_TOTAL. The plastic difference comes off whichever was chosen.
    double tara = arredonda3(
        (programada > 0 ? programada : arredonda3(t.numero(QStringLiteral("TARA_TOTAL")))) - diferenca);
    // 5: bone-in carcass cuts hang on a trolley, and on a hanger when the product says so.
    if (t.texto(QStringLiteral("TIPO_CLASSIFICACAO")) == QLatin1String("CCO")) {
        const double carretilha = arredonda3(t.numero(QStringLiteral("TARA_CARRETILHA")));
        // The product's own trolley tare wins when it is positive; null reads as 0 and so takes
        // the company's parameter. The hanger below follows the same rule.
        c.p_pesoCarretilha =
            carretilha > 0 ? carretilha : arredonda3(parametros.numero(QStringLiteral("TARA_CARRETILHA")));
        if (t.flag(QStringLiteral("UTILIZA_GANCHEIRA"))) {
            const double gancheira = arredonda3(t.numero(QStringLiteral("TARA_GANCHEIRA")));
            c.p_pesoGancheira =
                gancheira > 0 ? gancheira : arredonda3(parametros.numero(QStringLiteral("TARA_GANCHEIRA")));
        }
    }
    // 6
    tara = arredonda3(tara + c.p_pesoCarretilha + c.p_pesoGancheira + c.vTaraTotalRecipiente);
    // 7
    if (gramas(tara) < 0) {
        // A negative result comes from inconsistent registered weights: a programmed tare of 0.300
        // with outer packaging of 1.000 and plastic of 0.100 gives 0.300 − 0.900 = −0.600. The
        // engine receives zero before the operator is warned, while the component weights stay on
        // display to help find the wrong one.
        c.p_tara = 0;
        mostraTaras();
        m_listener.aviso(QString(),
                         u8("O valor da tara não pode ser menor que zero! Verifique no cadastro do "
                            "produto os pesos das embalagens e taras cadastradas!"));
        return;
    }
    c.p_tara = tara;
    // 8
    mostraTaras();
}

// Copies the tare fields to the view and to the weighing engine together. Code that changes them
// must end here, otherwise the screen and the engine would work with different tares. calculaTara
// does so on each of its exits.
void EstacaoCore::mostraTaras() {
    const CaixaAtual& c = caixa;
    m_visao.taraEmbalagem = milhar3(c.peso_embalagem_externa);
    m_visao.taraPlastico = milhar3(c.pesoEmbalagemPlastica);
    m_visao.taraIndividual = milhar3(c.embalagemIndividual);
    m_visao.taraColetiva = milhar3(c.embalagemColetiva);
    m_visao.carretilha = simples3(c.p_pesoCarretilha);
    m_visao.gancheira = simples3(c.p_pesoGancheira);
    m_visao.tara_ = simples3(c.p_tara);
    m_engine.setTara(c.p_tara);
    m_engine.setTaraAgregada(c.taraAgregada);
    m_engine.setUtilizaEmbalagemPlastica(c.vUtilizaEmbalagemPlastica);
    // The engine is also told whether a product is entered and its minimum weight, so these are
    // refreshed whenever the tare is.
    m_engine.setProduto(!c.produto.trimmed().isEmpty(), c.peso_minimo);
    m_engine.setValidaPesoMinimoMaximo(c.validaPesoMinimoMaximo);
    avisa();
}

// ---- Industrial containers --------------------------------------------------------------

void EstacaoCore::configuraRecipiente() {
    // Loads the containers for the product just entered and restores the choice made for its
    // latest box, so the operator does not have to repeat it. Both paths end in calculaTara,
    // directly or through alteraVaras.
    CaixaAtual& c = caixa;
    const Registro prod = produtoPorCodigo(m_conn, c.codigo_produto_new);
    c.usaRecipiente = prod.flag(QStringLiteral("UTILIZA_RECIPIENTE_INDUSTRIAL"));
    m_visao.painelRecipienteVisivel = c.usaRecipiente;
    m_visao.tara = c.usaRecipiente;
    if (!c.usaRecipiente) {
        // The container totals must be zero before calculaTara runs, as it adds
        // vTaraTotalRecipiente without checking usaRecipiente. Otherwise the previous product's
        // container would still weigh on this one.
        c.recipientes.clear();
        c.recipienteAtual = -1;
        c.vtaraVara = c.vTaraTotalRecipiente = c.vTaraTotalVara = 0;
        c.qtdeVara = 0;
        m_visao.recipiente = m_visao.vara = simples3(0);
        calculaTara();
        return;
    }
    c.recipientes = recipientesIndustriais(m_conn);
    c.vtaraVara = arredonda3(prod.numero(QStringLiteral("TARA_VARA")));
    // The container and rods of today's latest box of the product on this line.
    const QDate dia = hojeServidor();
    // The range is half open, from midnight up to the next midnight. Both ends are marked UTC, so
    // no local offset or daylight saving change moves them.
    const Registro ultimo = ultimoRecipiente(m_conn, linha().valor(QStringLiteral("ID_LINHA_PRODUCAO")),
                                             prod.valor(QStringLiteral("SEQUENCIAL_PRODUTO")),
                                             QDateTime(dia, QTime(0, 0), Qt::UTC),
                                             QDateTime(dia.addDays(1), QTime(0, 0), Qt::UTC));
    // The first container is the default, and −1 means there is none to choose. The loop below
    // replaces it only when the last box's container is still in the list.
    c.recipienteAtual = c.recipientes.isEmpty() ? -1 : 0;
    c.qtdeVara = 0;
    if (!ultimo.vazio()) {
        for (int i = 0; i < c.recipientes.size(); ++i)
            if (c.recipientes[i].numero(QStringLiteral("ID_RECIPIENTE_INDUSTRIAL")) ==
                ultimo.numero(QStringLiteral("ID_RECIPIENTE_INDUSTRIAL")))
                c.recipienteAtual = i;
        // The rods are taken over even if the container of that box was not found in the list.
        c.qtdeVara = int(ultimo.numero(QStringLiteral("QTDE_VARA")));
    }
    alteraVaras(c.qtdeVara);
}

// Selects a container by its position in caixa.recipientes; a position outside the list changes
// nothing.
void EstacaoCore::escolheRecipiente(int indice) {
    if (indice < 0 || indice >= caixa.recipientes.size())
        return;
    caixa.recipienteAtual = indice;
    // The rod count is unchanged, but passing it again recomputes the container total and the tare
    // with the new container's weight.
    alteraVaras(caixa.qtdeVara);
}

// Sets the number of rods and recomputes what container and rods add to the tare. With 4 rods of
// 0.250 and a container of 2.500, the rods weigh 1.000 and the total is 3.500. A negative count is
// taken as 0.
void EstacaoCore::alteraVaras(int varas) {
    CaixaAtual& c = caixa;
    c.qtdeVara = c.usaRecipiente ? std::max(0, varas) : 0;
    // With no container selected its weight is 0, but the rods still count.
    const double peso = c.usaRecipiente && c.recipienteAtual >= 0
                            ? arredonda3(c.recipientes[c.recipienteAtual].numero(QStringLiteral("PESO")))
                            : 0;
    c.vTaraTotalVara = arredonda3(c.qtdeVara * c.vtaraVara);
    c.vTaraTotalRecipiente = c.usaRecipiente ? arredonda3(c.vTaraTotalVara + peso) : 0;
    m_visao.recipiente = simples3(c.vTaraTotalRecipiente);
    m_visao.vara = simples3(c.vTaraTotalVara);
    calculaTara();
}

// ---- Standard weight --------------------------------------------------------------------

void EstacaoCore::opcoesPesoPadrao() {
    // Sets the standard-weight options for the current item. Type "A" switches the mode on at
    // once, type "V" only offers the variable standard weight, and anything else leaves it off.
    // The Prix protocol rules out automatic weighing in all three cases.
    Visao& v = m_visao;
    const bool prix = m_login.parametroPeriferico.protocoloBalancaPrix == 1;
    const bool permite = m_detalhes.flag(QStringLiteral("PERMITE_PESO_PADRAO"));
    const QString tipo = m_detalhes.texto(QStringLiteral("TIPO_PESO_PADRAO"));
    // The employee needs the right and an item must be loaded. A leftover lot (loteSobra) cancels
    // the standard weight for type "A" only, and such an item then falls into the last branch.
    const bool aplica = m_login.funcionario.flag(QStringLiteral("UTILIZA_PESO_PADRAO")) &&
                        !m_detalhes.vazio() && !(permite && tipo == QLatin1String("A") && caixa.loteSobra);
    // Remembered because the assignments below overwrite the flag, and the end of the method must
    // know whether the mode changed.
    const bool estava = v.pesoPadrao;
    if (aplica && permite && tipo == QLatin1String("A")) {
        v.pesoPadrao = v.pesoPadraoVisivel = true;
        // With a portioned label the mode cannot be switched off by hand, but automatic weighing
        // may be offered. Without one the operator may switch the mode, and automatic weighing is
        // off.
        if (caixa.leituraEtiquetaPorcionado) {
            v.pesoPadraoHabilitado = false;
            v.pesagemAutomaticaHabilitada = !prix;
        } else {
            v.pesoPadraoHabilitado = true;
            v.pesagemAutomaticaHabilitada = v.pesagemAutomatica = false;
        }
        v.multiplasEtiquetasHabilitado = true;
        v.pesoPadraoVariavel = v.pesoPadraoVariavelVisivel = false;
    } else if (aplica && permite && tipo == QLatin1String("V")) {
        // The plain mode stays off for type "V" until aplicaPesoPadraoVariavel turns it on.
        v.pesoPadrao = v.pesoPadraoHabilitado = v.pesoPadraoVisivel = false;
        v.pesagemAutomaticaHabilitada = !prix;
        v.pesagemAutomatica = !prix && pesagemAutomaticaEscolhida();
        v.multiplasEtiquetasHabilitado = false;
        v.pesoPadraoVariavel = v.pesoPadraoVariavelVisivel = true;
        v.pesoPadraoVariavelHabilitado = false;
    } else {
        v.pesoPadrao = v.pesoPadraoHabilitado = false;
        v.pesoPadraoVisivel = m_login.funcionario.flag(QStringLiteral("UTILIZA_PESO_PADRAO"));
        v.pesagemAutomaticaHabilitada = !prix;
        // The configured choice is reloaded only when the product or item has changed. When the
        // same item is opened again, the current setting of automatic weighing is kept.
        if (prix)
            v.pesagemAutomatica = false;
        else if ((caixa.codigo_produto_new != caixa.codigo_produto_old ||
                  caixa.id_item_tabela_pcp_new != caixa.id_item_tabela_pcp_old) &&
                 v.campoProduto)
            v.pesagemAutomatica = pesagemAutomaticaEscolhida();
        v.multiplasEtiquetasHabilitado = v.multiplasEtiquetas = false;
        v.pesoPadraoVariavel = v.pesoPadraoVariavelVisivel = false;
    }
    m_engine.setPesagemAutomatica(v.pesagemAutomatica);
    // While the mode is on, pesoPadraoLigado runs on every call, because the item's weight or tare
    // may be new. Switching off runs only on a real change: it zeroes the shown weights and turns
    // the scale key on, which would disturb a normal weighing in progress.
    if (v.pesoPadrao != estava || v.pesoPadrao)
        pesoPadraoLigado(v.pesoPadrao);
}

void EstacaoCore::aplicaPesoPadraoVariavel() {
    pesoPadraoLigado(true);
}

// Carries out the switch between standard weight and scale weighing, in the view and the engine
// alike. The two branches mirror each other, so a state changed in one generally needs its
// counterpart in the other.
void EstacaoCore::pesoPadraoLigado(bool ligado) {
    Visao& v = m_visao;
    const bool prix = m_login.parametroPeriferico.protocoloBalancaPrix == 1;
    v.pesoPadrao = ligado;
    m_engine.setPesoPadrao(ligado);
    if (ligado) {
        // The tare has to be current before preenchePesoPadrao below, which adds p_tara to the net
        // weight.
        calculaTara();
        v.campoPesoPadraoVisivel = true;
        confirmacaoDesligada();
        v.chaveBalanca = v.chaveBalancaHabilitada = false;
        m_engine.setChaveBalanca(false);
        // A portioned label's weight is on the label: with automatic weighing each label read
        // is a box. Otherwise the operator applies the standard weight.
        v.pesagemAutomaticaHabilitada = caixa.leituraEtiquetaPorcionado && !prix;
        v.pesagemAutomatica = v.pesagemAutomaticaHabilitada && pesagemAutomaticaEscolhida();
        m_engine.setPesagemAutomatica(v.pesagemAutomatica);
        // Must come after the field is made visible above, since for a portioned label this call
        // hides it again.
        preenchePesoPadrao();
        // Weighing is stopped here only when arquivo_balanca is empty; the other branch restarts
        // it under the same condition.
        if (m_login.arquivo_balanca.isEmpty()) {
            pesagemAtiva = false;
            m_engine.setPesagemAtiva(false);
        }
        m_listener.foca(QStringLiteral("pesoPadrao"));
    } else {
        v.legendaPesoBruto = QStringLiteral("Peso Bruto");
        v.campoPesoPadraoVisivel = false;
        caixa.pesoPadrao = 0;
        v.pesoBruto = v.pesoLiquido = QStringLiteral("0.000");
        v.chaveBalanca = v.chaveBalancaHabilitada = true;
        v.pesagemAutomaticaHabilitada = !prix;
        confirmacaoDesligada();
        if (m_login.arquivo_balanca.isEmpty()) {
            pesagemAtiva = true;
            m_engine.setPesagemAtiva(true);
            limpaBufferBalanca();
        }
        v.pesagemAutomatica = !prix && pesagemAutomaticaEscolhida();
        m_engine.setPesagemAutomatica(v.pesagemAutomatica);
    }
    avisa();
}

// Fills the standard weight from the portioned label or from the item's PESO_LIQUIDO. It does
// nothing while the mode is off or no item is loaded.
void EstacaoCore::preenchePesoPadrao() {
    if (!m_visao.pesoPadrao || m_detalhes.vazio())
        return;
    if (caixa.leituraEtiquetaPorcionado) {
        // caixa.pesoPadrao holds a gross weight, so the tare is added to the label's net: 1.000
        // with a tare of 0.200 gives 1.200.
        const double bruto = arredonda3(caixa.etiquetaPorcionado.pesoLiquido + caixa.p_tara);
        caixa.pesoPadrao = bruto;
        m_visao.campoPesoPadraoVisivel = false;
        m_visao.pesoBruto = m_visao.pesoLiquido = simples3(bruto);
        return;
    }
    const double liquido = arredonda3(m_detalhes.numero(QStringLiteral("PESO_LIQUIDO")));
    // Gross again: a net of 10.000 and a tare of 0.500 are kept as 10.500. aplicaPesoPadrao takes
    // the tare off when it works out the weight to record.
    caixa.pesoPadrao = arredonda3(liquido + caixa.p_tara);
    m_visao.campoPesoPadraoVisivel = true;
    m_visao.pesoBruto = simples3(caixa.pesoPadrao);
    m_visao.pesoLiquido = simples3(liquido);
}

// Takes the typed value as the new gross standard weight. The confirmation is withdrawn, so the
// operator has to apply the value before the box can be confirmed.
void EstacaoCore::alteraPesoPadrao(double valor) {
    caixa.pesoPadrao = arredonda3(valor);
    confirmacaoDesligada();
}

void EstacaoCore::aplicaPesoPadrao() {
    const double valor = arredonda3(caixa.pesoPadrao);
    // The weight is tested in grams, so a value that rounds to 0.000 does not enable the
    // confirmation.
    m_visao.confirmar = m_visao.luzPronta = gramas(valor) != 0 && caixa.produtoValido();
    if (m_visao.pesoPadrao && gramas(valor) > 0) {
        const double liquido = arredonda3(valor - caixa.p_tara);
        // p_tara already had the outer packaging exchanged for the plastic, so the shown gross has
        // to put it back. With 10.500 applied, plastic of 0.200 and outer packaging of 1.200, the
        // gross reads 11.500. The net is still 10.500 less p_tara.
        const double bruto = caixa.vUtilizaEmbalagemPlastica
                                 ? arredonda3(valor - caixa.peso_embalagem_agregado + caixa.taraAgregada)
                                 : valor;
        m_visao.pesoBruto = simples3(bruto);
        m_visao.pesoLiquido = simples3(liquido);
        caixa.Peso_Gravar = liquido;
    }
    m_listener.habilitaConfirmacao(m_visao.confirmar);
    avisa();
}

bool EstacaoCore::validaPesoPadraoVariavel(double pesoLiquido) {
    const double padrao = arredonda3(m_detalhes.numero(QStringLiteral("PESO_LIQUIDO")));
    const double minimo =
        arredonda3(padrao - arredonda3(m_detalhes.numero(QStringLiteral("VARIACAO_PESO_PADRAO_MINIMO"))));
    const double maximo =
        arredonda3(padrao + arredonda3(m_detalhes.numero(QStringLiteral("VARIACAO_PESO_PADRAO_MAXIMO"))));
    const long long g = gramas(pesoLiquido);
    if (g < gramas(minimo) || g > gramas(maximo)) {
        // The bounds as the label engine writes weights in its messages ("9.500").
        const QString f = QStringLiteral("###,###,###,##0.000");
        m_listener.mensagemGrande(u8("Peso Líquido Inválido\rDeve estar entre ") +
                                      text::formatFloatStation(f, minimo) + QStringLiteral(" Kg e ") +
                                      text::formatFloatStation(f, maximo) + QStringLiteral(" Kg !"),
                                  20, true);
        if (m_visao.campoPesoPadraoVisivel)
            m_listener.foca(QStringLiteral("pesoPadrao"));
        return false;
    }
    // The box is recorded with the standard weight, not the measured one: 9.800 inside the range
    // is kept in vPesoPadraoReal while Peso_Gravar receives 10.000.
    caixa.vPesoPadraoReal = arredonda3(pesoLiquido);
    caixa.Peso_Gravar = padrao;
    return true;
}

// ---- Pieces -----------------------------------------------------------------------------

void EstacaoCore::entraPecas() {
    // Pieces are checked against the limits of a product, so without one the operator is sent back
    // to the product field.
    if (caixa.produto.trimmed().isEmpty()) {
        m_listener.mensagemGrande(u8("Operação não permitida!\rInforme o produto que será produzido."), 15,
                                  false);
        m_listener.focaProduto();
    }
}

void EstacaoCore::alteraPecas(double pecas) {
    // The count is stored before the details are reopened, because calculaTara reads it from here.
    // Weighing is suspended meanwhile; validaPecas asks for it again once the count is accepted.
    caixa.p_quantidade = pecas;
    pesagemAtiva = false;
    m_engine.setPesagemAtiva(false);
    limpaBufferBalanca();
    abreDetalhesProduto();
}

// Accepts or refuses the piece count and, when it is accepted, prepares the weighing. It returns
// false only for a count outside the limits while valida_qtde_peca is on; without a product there
// is nothing to check.
bool EstacaoCore::validaPecas() {
    if (caixa.produto.trimmed().isEmpty())
        return true;
    calculaTara();
    const double minimo = m_detalhes.numero(QStringLiteral("QTD_MINIMA_PECAS"));
    const double maximo = m_detalhes.numero(QStringLiteral("QTD_MAXIMA_PECAS"));
    const double pecas = caixa.p_quantidade;
    // Zero passes whatever the limits are, as it means no count was given. With limits 5 and 20,
    // the counts 0, 5 and 20 pass while 4 and 21 do not.
    const bool passa = pecas == 0 || (pecas >= minimo && pecas <= maximo);
    bool recusada = false;
    if (passa) {
        if (m_visao.pesoPadrao) {
            // calculaTara above may have changed the tare, so the shown weights are set again. A
            // portioned label shows its own gross and net, without using p_tara.
            if (caixa.leituraEtiquetaPorcionado) {
                m_visao.pesoBruto = simples3(caixa.etiquetaPorcionado.pesoBruto);
                m_visao.pesoLiquido = simples3(caixa.etiquetaPorcionado.pesoLiquido);
            } else {
                m_visao.pesoBruto = simples3(caixa.pesoPadrao);
                m_visao.pesoLiquido = simples3(caixa.pesoPadrao - caixa.p_tara);
            }
        }
        if (m_visao.pesagemAutomatica && !parametrizado) {
            m_visao.chaveBalanca = true;
            m_engine.setChaveBalanca(true);
        }
    } else if (caixa.valida_qtde_peca) {
        // Reached only when the limits are enforced. Otherwise a count out of range is let
        // through, but the weight display and the scale key are not refreshed.
        MensagemEstacao m;
        m.texto = u8("A quantidade de peças informada está fora do intervalo configurado em Programação de "
                     "Produção - Detalhes Programação de Produção - Aba - Produtos a Produzir (") +
                  QString::number(minimo) + QStringLiteral(" a ") + QString::number(maximo) +
                  QStringLiteral(") !");
        m.tamanhoFonte = 13;
        m_listener.mensagem(m);
        // With lots per box the count is a sum of the lot rows and its field is read-only, so it
        // is cleared instead of being offered for correction.
        if (caixa.loteAbatePorCaixa)
            caixa.p_quantidade = 0;
        else
            m_listener.foca(QStringLiteral("pecas"));
        recusada = true;
    }
    if (!recusada)
        pesagemAtivaSemArquivo(true);
    avisa();
    return !recusada;
}

// ---- Slaughter lots per box -------------------------------------------------------------

void EstacaoCore::configuraLoteAbate() {
    // Decides whether the box must name its slaughter lots. The item's flag settles it alone;
    // failing that, a line with LOTE_ABATE_ETIQUETA_OP_DESTINO asks the destination of the sales
    // order. The destination is queried only in that second case.
    bool porCaixa = m_detalhes.flag(QStringLiteral("LOTE_ABATE_ETIQUETA"));
    if (!porCaixa && !m_detalhes.vazio() && linha().flag(QStringLiteral("LOTE_ABATE_ETIQUETA_OP_DESTINO")))
        porCaixa = destinoAbate(m_conn, m_detalhes.valor(QStringLiteral("ID_ORDEM_VENDA")))
                       .flag(QStringLiteral("LOTE_ABATE_TESTEIRA"));
    caixa.loteAbatePorCaixa = porCaixa;
    m_visao.painelLoteVisivel = m_visao.resumoLotesVisivel = porCaixa;
    m_visao.alturaJanela = porCaixa ? 757 : 0;
    // Lots entered so far are dropped on every call, so calling this in the middle of a box loses
    // them.
    caixa.lotesAbate.clear();
    m_linhaLote = m_colunaLote = 0;
    if (porCaixa) {
        caixa.pecasSomenteLeitura = true;
        // From here the count comes from somaPecasLotes, so it starts at zero and is not typed.
        caixa.p_quantidade = 0;
        abreLotesOrdem();
    } else {
        caixa.lotesOrdem.clear();
        // Pieces can be typed only if the line asks for them and the item needs no internal
        // labels, whose number gives the count instead.
        caixa.pecasSomenteLeitura = !linha().flag(QStringLiteral("INFORMAR_QTDE_PECAS")) ||
                                    m_detalhes.flag(QStringLiteral("EXIGE_ETIQUETA_INTERNA"));
    }
    avisa();
}

void EstacaoCore::abreLotesOrdem() {
    // Without an order the list is empty, and gravaLinhaLote then refuses any sequence entered.
    caixa.lotesOrdem = vIdTabelaPcP > 0 ? lotesAbateOrdem(m_conn, vIdTabelaPcP) : QVector<Registro>();
}

void EstacaoCore::entraPainelLote() {
    // Opens the lot grid, offering the lots of the product's last box as a starting point when no
    // row is left. Weighing and confirmation of the box stay blocked until confirmaLotes.
    CaixaAtual& c = caixa;
    // A current row without a sequence goes first.
    if (m_linhaLote >= 0 && m_linhaLote < c.lotesAbate.size() &&
        c.lotesAbate[m_linhaLote].SEQUENCIA.isEmpty())
        c.lotesAbate.remove(m_linhaLote);
    if (c.lotesAbate.isEmpty() && vIdTabelaPcP > 0) {
        // The lots of the last box of the same product in the same order.
        for (const Registro& r :
             lotesUltimaCaixa(m_conn, vIdTabelaPcP, m_detalhes.valor(QStringLiteral("SEQUENCIAL_PRODUTO")))) {
            LoteAbateCaixa l;
            // Must be turned into text exactly as gravaLinhaLote does for its comparison, or the
            // copied sequence would not be found.
            l.SEQUENCIA = QString::number(r.numero(QStringLiteral("SEQUENCIA")));
            l.pecas = QString::number(r.numero(QStringLiteral("QUANTIDADE_PECA")));
            c.lotesAbate.append(l);
        }
        // The copied rows go through the same checks as typed ones. The loop stops at the first
        // refusal, so only one message appears; the rows after it stay unstored.
        for (int i = 0; i < c.lotesAbate.size(); ++i)
            if (!gravaLinhaLote(i))
                break;
    }
    m_linhaLote = 0;
    m_colunaLote = 0;
    m_visao.pesosSomenteLeitura = true;
    pesagemAtiva = false;
    m_engine.setPesagemAtiva(false);
    m_visao.confirmaLote = true;
    m_visao.confirmar = false;
    avisa();
}

void EstacaoCore::editaLote(int linha, int coluna, const QString& texto) {
    if (linha < 0)
        return;
    // The grid may edit a row below the last one held, so blank rows are added up to it.
    while (caixa.lotesAbate.size() <= linha)
        caixa.lotesAbate.append(LoteAbateCaixa());
    LoteAbateCaixa& l = caixa.lotesAbate[linha];
    (coluna == 0 ? l.SEQUENCIA : l.pecas) = texto.trimmed();
    // An edited row has to be checked again. Until gravaLinhaLote stores it, somaPecasLotes leaves
    // it out.
    l.gravada = false;
    m_linhaLote = linha;
    m_colunaLote = coluna;
}

// Checks one row and stores it in the box. True also covers a row that does not exist or is
// entirely blank, as there is nothing to refuse. On false the message has been shown and the focus
// is on the cell to correct, so callers should not move it.
bool EstacaoCore::gravaLinhaLote(int linha) {
    if (linha < 0 || linha >= caixa.lotesAbate.size())
        return true;
    LoteAbateCaixa& l = caixa.lotesAbate[linha];
    if (l.SEQUENCIA.isEmpty() && l.pecas.isEmpty())
        return true;
    const Registro* lote = nullptr;
    for (const Registro& r : caixa.lotesOrdem)
        if (!l.SEQUENCIA.isEmpty() && QString::number(r.numero(QStringLiteral("SEQUENCIA"))) == l.SEQUENCIA)
            lote = &r;
    if (!lote) {
        // A row with pieces but no sequence ends up here as well, because an empty sequence
        // matches no lot.
        m_listener.mensagemGrande(
            u8("Lote de Abate ") + l.SEQUENCIA + u8(" não informado na Matéria-Prima da OP!"), 15, true);
        m_linhaLote = linha;
        m_colunaLote = 0;
        m_listener.foca(QStringLiteral("lote"), linha, 0);
        return false;
    }
    bool ok = false;
    const double pecas = l.pecas.toDouble(&ok);
    if (!ok || pecas <= 0) {
        m_listener.mensagemGrande(u8("É necessário Informar a Quantidade de Peças!"), 15, true);
        m_linhaLote = linha;
        m_colunaLote = 1;
        m_listener.foca(QStringLiteral("lote"), linha, 1);
        return false;
    }
    l.ID_LOTE_ABATE = lote->numero(QStringLiteral("ID_LOTE_ABATE"));
    l.NUMERO_LOTE = lote->numero(QStringLiteral("NUMERO_LOTE"));
    l.QUANTIDADE_PECA = pecas;
    l.gravada = true;
    // Sum first, then the tare, so that calculaTara works with the new p_quantidade.
    somaPecasLotes();
    calculaTara();
    return true;
}

// The box's piece count is the sum of the stored rows only: rows of 10 and 5 stored and one of 7
// still being edited give 15.
void EstacaoCore::somaPecasLotes() {
    double soma = 0;
    for (const LoteAbateCaixa& l : caixa.lotesAbate)
        if (l.gravada)
            soma += l.QUANTIDADE_PECA;
    caixa.p_quantidade = soma;
}

// Handles the keys of the lot grid, whose column 0 is the sequence and column 1 the pieces. A row
// is stored when the operator leaves it, so moving away can be refused by gravaLinhaLote.
void EstacaoCore::teclaGradeLote(int tecla, Qt::KeyboardModifiers modificadores) {
    CaixaAtual& c = caixa;
    const auto foca = [this](int linha, int coluna) {
        m_linhaLote = linha;
        m_colunaLote = coluna;
        m_listener.foca(QStringLiteral("lote"), linha, coluna);
    };
    const auto novaLinha = [&] {
        c.lotesAbate.append(LoteAbateCaixa());
        foca(int(c.lotesAbate.size()) - 1, 0);
    };
    // The current row may lie just past the end of the list, for example when the grid is still
    // empty, so its index is checked before each use.
    const bool preenchida = m_linhaLote < c.lotesAbate.size() &&
                            !c.lotesAbate[m_linhaLote].SEQUENCIA.isEmpty() &&
                            !c.lotesAbate[m_linhaLote].pecas.isEmpty();
    switch (tecla) {
    case Qt::Key_F2:
        m_listener.focaProduto();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter goes from sequence to pieces, then stores the row and goes to the next one, adding
        // a row after the last. An incomplete row sends the focus back to its sequence.
        if (m_colunaLote == 0) {
            foca(m_linhaLote, 1);
        } else if (preenchida) {
            if (!gravaLinhaLote(m_linhaLote))
                break;
            if (m_linhaLote == c.lotesAbate.size() - 1)
                novaLinha();
            else
                foca(m_linhaLote + 1, 0);
        } else {
            foca(m_linhaLote, 0);
        }
        break;
    case Qt::Key_Delete:
        if (modificadores & Qt::ControlModifier) {
            // Only Ctrl+Delete removes a row. The sum and tare follow at once, as the row may have
            // been counted.
            if (m_linhaLote < c.lotesAbate.size())
                c.lotesAbate.remove(m_linhaLote);
            somaPecasLotes();
            calculaTara();
            // Keeps the focus inside the shortened list: deleting row 2 of three moves to row 1,
            // and emptying the list gives row 0.
            foca(std::max(0, std::min(m_linhaLote, int(c.lotesAbate.size()) - 1)), 0);
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        foca(m_linhaLote, m_colunaLote == 0 ? 1 : 0);
        break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // The row being edited is kept when its pieces are filled, dropped otherwise.
        if (m_linhaLote < c.lotesAbate.size() && !c.lotesAbate[m_linhaLote].gravada) {
            if (!c.lotesAbate[m_linhaLote].pecas.isEmpty()) {
                if (!gravaLinhaLote(m_linhaLote))
                    break;
            } else {
                c.lotesAbate.remove(m_linhaLote);
            }
        }
        // Counted after the possible removal above. Up from an unstored row 2 of three that was
        // dropped gives min(2, 2) − 1 = row 1.
        const int n = int(c.lotesAbate.size());
        if (tecla == Qt::Key_Up)
            foca(std::max(0, std::min(m_linhaLote, n) - 1), m_colunaLote);
        else if (m_linhaLote + 1 >= n)
            novaLinha();
        else
            foca(m_linhaLote + 1, m_colunaLote);
        break;
    }
    default:
        break;
    }
    avisa();
}

// Closes the lot entry: the current row is stored if it has a sequence, at least one stored row is
// required, and weighing is released. A refusal at either point leaves the grid open with its
// rows.
void EstacaoCore::confirmaLotes() {
    if (m_linhaLote < caixa.lotesAbate.size() && !caixa.lotesAbate[m_linhaLote].gravada &&
        !caixa.lotesAbate[m_linhaLote].SEQUENCIA.isEmpty() && !gravaLinhaLote(m_linhaLote))
        return;
    bool algum = false;
    for (const LoteAbateCaixa& l : caixa.lotesAbate)
        algum = algum || l.gravada;
    if (!algum) {
        m_listener.mensagemGrande(u8("É necessário Informar Lote Abate e a Quantidade de Peças!"), 15, true);
        return;
    }
    // Rows never stored are dropped.
    QVector<LoteAbateCaixa> gravadas;
    for (const LoteAbateCaixa& l : caixa.lotesAbate)
        if (l.gravada)
            gravadas.append(l);
    caixa.lotesAbate = gravadas;
    // Sum and tare are brought up to date before weighing restarts, so the first reading already
    // meets the final figures.
    somaPecasLotes();
    calculaTara();
    // Undoes the block set by entraPainelLote.
    m_visao.pesosSomenteLeitura = false;
    pesagemAtiva = true;
    m_engine.setPesagemAtiva(true);
    m_listener.foca(QStringLiteral("confirmar"));
    m_visao.confirmaLote = false;
    avisa();
}

// ---- Internal labels --------------------------------------------------------------------

void EstacaoCore::leEtiquetasInternas(const QString& codigo) {
    // Has the operator check the internal labels of the box and takes their number as the piece
    // count. A product that needs no labels goes straight to the pieces.
    if (!caixa.vProdutoExigeLeituraEtiqueta) {
        m_listener.foca(QStringLiteral("pecas"));
        return;
    }
    pesagemAtiva = false;
    m_engine.setPesagemAtiva(false);
    // The reader's port is closed while the conference runs and reopened afterwards, but only if
    // it was open before.
    const bool leitorAberto = m_leitor && m_leitor->isOpen();
    if (leitorAberto)
        m_leitor->close();
    // The conference works on a copy, starting from the labels already read for this box.
    QVector<TEtiquetaInterna> lidas = caixa.etiquetaInterna;
    if (m_listener.conferenciaEtiquetas(caixa.id_item_tabela_pcp_new.toDouble(), codigo, lidas)) {
        caixa.etiquetaInterna = lidas;
        // Each label stands for one piece. The count is set before validaPecas, which checks it
        // against the item's limits.
        caixa.p_quantidade = lidas.size();
        validaPecas();
        caixa.pecasSomenteLeitura = true;
    } else {
        // Cancelling discards the labels read earlier too, not just those of this conference.
        caixa.etiquetaInterna.clear();
    }
    if (leitorAberto)
        m_leitor->open(QIODevice::ReadWrite);
    caixa.codigoProtudoEtiquetaInterna.clear();
    m_listener.focaProduto();
    avisa();
}

// ---- Piece traceability and dates -------------------------------------------------------

void EstacaoCore::atualizaRastreabilidade() {
    m_visao.rastreabilidadeVisivel = caixa.utilizaControlePC;
    // Emptied before the query, so neither a product without this control nor a failed query shows
    // the figures of the previous one.
    caixa.rastreabilidade = Registro();
    if (!caixa.utilizaControlePC)
        return;
    try {
        caixa.rastreabilidade = rastreabilidadePecas(m_conn, caixa.id_item_tabela_pcp_new.toDouble(),
                                                     m_detalhes.valor(QStringLiteral("SEQUENCIAL_PRODUTO")));
    } catch (const std::exception&) {
        // The figures are informative: a failure leaves the group empty.
    }
}

void EstacaoCore::regrasDataImpressao() {
    // Decides whether the printed date may be changed and sets the dates that are dictated by a
    // portioned label or by the slaughter. The order matters: the slaughter date comes last and so
    // overrides the label's.
    Visao& v = m_visao;
    caixa.permite_alterar_data_impressa =
        m_login.funcionario.flag(QStringLiteral("PERMITE_ALTERAR_DATA_IMPRESSA"));
    if (!ehTendal() && !linha().flag(QStringLiteral("PERMITE_ALT_DT_IMPRES_SD_PRD")))
        v.checkDataImpressaoHabilitado = false;
    else
        v.checkDataImpressaoHabilitado = !caixa.data_etiqueta_informada_op &&
                                         caixa.permite_alterar_data_impressa &&
                                         !caixa.DataProducaoDataAbate && !caixa.leituraEtiquetaPorcionado;
    v.checkDataImpressao = v.checkDataImpressaoHabilitado;
    if (caixa.leituraEtiquetaPorcionado) {
        // The label's production date is printed. Setting fixarData keeps atualizaDatasProducao
        // from replacing it, unless that method clears the flag because the line does not allow
        // date changes.
        p_data = caixa.etiquetaPorcionado.dataProducao;
        v.checkDataImpressao = false;
        caixa.fixarData = true;
    }
    if (caixa.DataProducaoDataAbate) {
        const QVariant abate = m_detalhes.valor(QStringLiteral("DATA_ABATE"));
        // An item without a slaughter date prints today's date.
        p_data = nulo(abate) ? hojeServidor() : abate.toDateTime().date();
    }
    avisa();
}

void EstacaoCore::marcaFixar(bool fixar) {
    // The mark is accepted only while its control is both enabled and visible; otherwise the
    // previous state stands.
    if (m_visao.fixarHabilitado && m_visao.fixarVisivel)
        caixa.fixarData = fixar;
    avisa();
}

void EstacaoCore::atualizaDatasProducao() {
    // Works out the production date and the printed date, which may differ. Step 1 must come
    // first, as it can clear fixarData, and that flag decides whether p_data is recalculated.
    Visao& v = m_visao;
    // 1
    if (!ehTendal() && !linha().flag(QStringLiteral("PERMITE_ALT_DT_IMPRES_SD_PRD"))) {
        v.checkDataImpressao = v.checkDataImpressaoHabilitado = v.checkDataImpressaoVisivel = false;
        caixa.fixarData = false;
        v.fixarHabilitado = v.fixarVisivel = false;
    } else {
        v.checkDataImpressaoHabilitado = v.checkDataImpressaoVisivel = true;
        v.fixarHabilitado = v.fixarVisivel = true;
    }
    // 2
    QDate producao = diaProducao(agoraServidor(), parametros.texto(QStringLiteral("HORA_INICIO_DIA")));
    const QVariant dataItem = m_detalhes.valor(QStringLiteral("DATA_PRODUCAO"));
    // The item's own date replaces the production day calculated from HORA_INICIO_DIA, except when
    // ehTendal() holds.
    if (!ehTendal() && !nulo(dataItem))
        producao = dataItem.toDateTime().date();
    caixa.data_producao = producao;
    // 3
    if (!caixa.fixarData) {
        // The printed date takes the first one present: label date, item production date, then
        // slaughter date if DataProducaoDataAbate is set, else the production day. An item with a
        // label date two days after its production date keeps the earlier in data_producao and
        // prints the later.
        QDate impressa = producao;
        if (!ehTendal()) {
            const QVariant etiqueta = m_detalhes.valor(QStringLiteral("DATA_ETIQUETA"));
            const QVariant abate = m_detalhes.valor(QStringLiteral("DATA_ABATE"));
            if (!nulo(etiqueta))
                impressa = etiqueta.toDateTime().date();
            else if (!nulo(dataItem))
                impressa = dataItem.toDateTime().date();
            else if (caixa.DataProducaoDataAbate && !nulo(abate))
                impressa = abate.toDateTime().date();
        }
        // 4
        p_data = impressa;
    }
    avisa();
}

} // namespace qelta::station
