/*
 * Shows the open production stop with a running stopwatch and lets the operator pick a category
 * and a reason as tiles. The first show loads the stop's data and the categories; choosing a
 * category rebuilds the reasons, and each choice is passed to the stop control. Closing asks that
 * control first and is refused while it says no. Logoff bypasses the question and leaves the stop
 * open, ending the dialogue as Rejected instead of Accepted.
 */
#include "station/screens/ControleParadaProducao.h"

#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "station/rules/ApoioEstacao.h"
#include "station/rules/EstacaoCore.h"
#include "station/rules/ParadaProducao.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelta::station {

namespace {

// Tiles take these seven colours in turn. Reasons start three further on: reason 0 gets the fourth
// colour and reason 4, (4 + 3) % 7 = 0, the first.
const char* const kCores[] = {"#1f5fa8", "#2e7d32", "#c62828", "#6a1b9a", "#ef6c00", "#00838f", "#4e342e"};

QString estiloTile(const QString& fundo, const QString& texto = QStringLiteral("white")) {
    return QStringLiteral("QPushButton { background: %1; color: %2; font-weight: bold; font-size: 14pt; "
                          "border: 1px solid #333; padding: 6px; }")
        .arg(fundo, texto);
}

QLabel* rotulo(const QString& texto, QWidget* pai, int tamanho = 14, bool negrito = false) {
    auto* l = new QLabel(texto, pai);
    QFont f = l->font();
    f.setPointSize(tamanho);
    f.setBold(negrito);
    l->setFont(f);
    return l;
}

} // namespace

// Returns a reference to a static, so the action can be replaced by assigning to it. The default
// queues the quit, which lets the current handler and the closing dialogue finish first.
std::function<void()>& TF_ControleParadaProducao::fimDaSessao() {
    static std::function<void()> fim = [] {
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    return fim;
}

// core.parada() is dereferenced at once, so the core must already have its stop control, and both
// must outlive this window.
TF_ControleParadaProducao::TF_ControleParadaProducao(EstacaoCore& core, QWidget* parent)
    : TF_Global_Form5(parent), m_core(core), m_parada(*core.parada()) {
    setObjectName(QStringLiteral("F_ControleParadaProducao"));
    setWindowTitle(u8("Controle Parada Produção"));
    btnVoltar = adicionaBotao(QStringLiteral("btnVoltar"), QStringLiteral("&Voltar"), QStringLiteral("Fechar a tela"));
    btnLogoff = adicionaBotao(QStringLiteral("btnLogoff"), QStringLiteral("&Logoff"), u8("Logoff na aplicação"));

    auto* titulo = rotulo(u8("Estação de Trabalho Parada"), ClientArea, 22, true);
    titulo->setAlignment(Qt::AlignCenter);
    titulo->setStyleSheet(QStringLiteral("color: #c62828;"));
    titulo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ClientLayout->addWidget(titulo);

    auto* dados = new QGridLayout;
    // The label pointer is taken by reference, so each call fills in the member that showEvent
    // later writes to.
    const auto linhaDados = [&](int linha, const QString& legenda, QLabel*& valor) {
        dados->addWidget(rotulo(legenda, ClientArea), linha, 0);
        valor = rotulo(QString(), ClientArea, 14, true);
        dados->addWidget(valor, linha, 1);
    };
    linhaDados(0, QStringLiteral("Operador"), lblOperador);
    linhaDados(1, u8("Estação de Trabalho"), lblEstacao);
    linhaDados(2, u8("Linha de Produção"), lblLinha);
    linhaDados(3, QStringLiteral("Parado desde"), lblParadoDesde);
    dados->setVerticalSpacing(4);
    auto* topo = new QHBoxLayout;
    topo->addLayout(dados, 1);
    lblCronometro = rotulo(QStringLiteral("00:00:00"), ClientArea, 40, true);
    lblCronometro->setObjectName(QStringLiteral("lblCronometro"));
    lblCronometro->setStyleSheet(QStringLiteral("color: #f9d71c; background: #222; padding: 8px;"));
    lblCronometro->setAlignment(Qt::AlignCenter);
    lblCronometro->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    topo->addWidget(lblCronometro);
    ClientLayout->addLayout(topo);

    auto* grades = new QHBoxLayout;
    m_gradeCategorias = new QGridLayout;
    m_gradeMotivos = new QGridLayout;
    m_gradeCategorias->setAlignment(Qt::AlignTop);
    m_gradeMotivos->setAlignment(Qt::AlignTop);
    grades->addLayout(m_gradeCategorias, 1);
    grades->addLayout(m_gradeMotivos, 3);
    ClientLayout->addLayout(grades, 1);

    // Each tick recomputes the text from elapsed time instead of adding a second, so a late or
    // lost tick causes no drift.
    m_relogio.setInterval(1000);
    connect(&m_relogio, &QTimer::timeout, this, [this] { lblCronometro->setText(cronometro()); });
    // Goes through closeEvent, so the button cannot get round the need for a category and a
    // reason.
    connect(btnVoltar, &QToolButton::clicked, this, [this] { close(); });
    connect(btnLogoff, &QToolButton::clicked, this, ui::guard([this] { confirmaLogoff(); }));
}

TF_ControleParadaProducao::~TF_ControleParadaProducao() = default;

// With 3700 s at opening and 25 s since, 3725 s shows as 01:02:05. Hours do not wrap at 24; from
// 100 on they simply take more digits. Before the first show the elapsed part is 0.
QString TF_ControleParadaProducao::cronometro() const {
    const qint64 s = m_segundosNaAbertura + (m_desdeAbertura.isValid() ? m_desdeAbertura.elapsed() / 1000 : 0);
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

void TF_ControleParadaProducao::showEvent(QShowEvent* event) {
    TF_Global_Form5::showEvent(event);
    // A window can be shown more than once; a started timer marks the data as loaded, and without
    // this test the category tiles would be added twice.
    if (m_desdeAbertura.isValid())
        return;
    m_core.protegido([this] {
        const Registro& p = m_parada.parada();
        lblOperador->setText(p.texto(QStringLiteral("OPERADOR")));
        // The alias is preferred, and a blank one falls back to the station's own name.
        const QString alias = p.texto(QStringLiteral("NOME_ALIAS")).trimmed();
        lblEstacao->setText(alias.isEmpty() ? p.texto(QStringLiteral("ESTACAO_TRABALHO")) : alias);
        lblLinha->setText(p.texto(QStringLiteral("DESCRICAO_LINHA")));
        lblParadoDesde->setText(m_parada.dataInicial().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
        // The stopwatch counts on from the server's time once, then on this computer's clock.
        m_segundosNaAbertura = m_parada.segundosParado();
        m_desdeAbertura.start();
        lblCronometro->setText(cronometro());
        m_relogio.start();
        const QVector<Registro> cats = m_parada.categorias();
        for (int i = 0; i < cats.size(); ++i) {
            const double id = cats[i].numero(QStringLiteral("ID_CATEGORIA_PARADA"));
            auto* b = new QPushButton(cats[i].texto(QStringLiteral("DESCRICAO")), ClientArea);
            b->setObjectName(QStringLiteral("categoria%1").arg(id));
            b->setMinimumHeight(64);
            b->setFocusPolicy(Qt::NoFocus);
            // The tile keeps its own colour as a property, because marca overwrites the style
            // sheet and needs it to restore the tile.
            b->setProperty("cor", QString::fromLatin1(kCores[i % std::size(kCores)]));
            b->setStyleSheet(estiloTile(b->property("cor").toString()));
            // Categories fill columns of five: number 6 goes to row 1, column 1.
            m_gradeCategorias->addWidget(b, i % 5, i / 5);
            categorias << b;
            connect(b, &QPushButton::clicked, this, ui::guard([this, b, id] {
                        m_parada.escolheCategoria(id);
                        marca(categorias, b);
                        mostraMotivos(id);
                    }));
        }
        // The first category's reasons are shown as a start, but escolheCategoria is not called
        // and no tile is marked: the operator has chosen nothing yet.
        if (!cats.isEmpty())
            mostraMotivos(cats[0].numero(QStringLiteral("ID_CATEGORIA_PARADA")));
    });
}

// The old reason tiles are deleted at once, which works because this runs from a category tile or
// the first show, never from a reason's own click. The list is cleared with them, since marca
// walks it.
void TF_ControleParadaProducao::mostraMotivos(double idCategoria) {
    for (QPushButton* b : motivos)
        delete b;
    motivos.clear();
    const QVector<Registro> ms = m_parada.motivos(idCategoria);
    for (int i = 0; i < ms.size(); ++i) {
        const double id = ms[i].numero(QStringLiteral("ID_CATEGORIA_PARADA_MOTIVO"));
        auto* b = new QPushButton(ms[i].texto(QStringLiteral("DESCRICAO")), ClientArea);
        b->setObjectName(QStringLiteral("motivo%1").arg(id));
        b->setMinimumHeight(64);
        b->setFocusPolicy(Qt::NoFocus);
        b->setProperty("cor", QString::fromLatin1(kCores[(i + 3) % std::size(kCores)]));
        b->setStyleSheet(estiloTile(b->property("cor").toString()));
        // Reasons fill rows of three: number 6 goes to row 2, column 0.
        m_gradeMotivos->addWidget(b, i / 3, i % 3);
        motivos << b;
        connect(b, &QPushButton::clicked, this, ui::guard([this, b, id] {
                    m_parada.escolheMotivo(id);
                    marca(motivos, b);
                }));
    }
}

// The chosen tile turns yellow after a short flash; the others keep their colours.
void TF_ControleParadaProducao::marca(QVector<QPushButton*>& grade, QPushButton* escolhido) {
    for (QPushButton* b : grade)
        b->setStyleSheet(estiloTile(b->property("cor").toString()));
    escolhido->setStyleSheet(estiloTile(QStringLiteral("white"), QStringLiteral("black")));
    // The tile is the timer's context object, so if it is deleted within the 150 ms, as when
    // another category is chosen, the callback does not run.
    QTimer::singleShot(150, escolhido, [escolhido] {
        escolhido->setStyleSheet(estiloTile(QStringLiteral("#f9d71c"), QStringLiteral("black")));
    });
}

// fecha starts false, so if fechaJanela fails with an exception the window stays open. The
// stopwatch stops only once closing is accepted; a refused close leaves it running.
void TF_ControleParadaProducao::closeEvent(QCloseEvent* event) {
    if (m_logoff) {
        m_relogio.stop();
        TF_Global_Form5::closeEvent(event);
        return;
    }
    bool fecha = false;
    m_core.protegido([&] { fecha = m_parada.fechaJanela(); });
    if (!fecha) {
        event->ignore();
        return;
    }
    m_relogio.stop();
    TF_Global_Form5::closeEvent(event);
    // Set before done so that done is called once and a reject arriving meanwhile goes to the base
    // class instead of starting another close.
    if (!m_fechando) {
        m_fechando = true;
        done(Accepted);
    }
}

// Esc goes through the close rule like any other close.
void TF_ControleParadaProducao::reject() {
    if (m_fechando || m_logoff)
        TF_Global_Form5::reject();
    else
        close();
}

// The stop stays open (the next start finds it); only this station's session ends.
void TF_ControleParadaProducao::confirmaLogoff() {
    if (ui::messages().message(ui::MessageKind::Warning, u8("Confirma o Logoff da Aplicação?"), ui::Yes | ui::No) !=
        ui::Yes)
        return;
    // Must be set before done: closeEvent and reject test it to skip fechaJanela, which would
    // demand a category and a reason.
    m_logoff = true;
    m_parada.abandonaJanela();
    m_relogio.stop();
    done(Rejected);
}

} // namespace qelta::station
