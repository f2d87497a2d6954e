/*
 * Collects label codes one at a time, from typed keys or serial packets, and lists the accepted
 * ones with a counter. Both inputs end in confere(), which passes the code to m_conferencia,
 * empties the field and redraws the grid from m_conferencia.lidas(), so the window keeps no list
 * of its own. Typed keys go through the event filter first, where the timer and the QR buffer act
 * on them. vConfirmado tells afterwards whether the window was left with OK.
 */
#include "station/screens/ImpressaoEtiquetaConferencia.h"
#include "station/rules/ApoioEstacao.h"

#include "platform/settings/Settings.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "scales/PacketSplitter.h"
#include "scales/ScaleDevices.h"
#include "shell/MensagemPadrao.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSerialPort>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelta::station {

namespace {
// Milliseconds, counted from the first key of a code.
constexpr int kIntervaloTeclado = 1000;
} // namespace

TF_ImpressaoEtiquetaConferencia::TF_ImpressaoEtiquetaConferencia(db::Connection& c,
                                                                 const scales::TParametrizacaoPeriferico& periferico,
                                                                 double idItem, const QVector<TEtiquetaInterna>& lidas,
                                                                 QWidget* parent)
    : TFilter5(parent),
      m_conferencia(c, idItem, lidas, [](const QString& m) { shell::ExibeMensagemPadrao(m, 20, false); }),
      m_periferico(periferico) {
    setObjectName(QStringLiteral("F_ImpressaoEtiquetaConferencia"));
    setWindowTitle(QStringLiteral("Etiquetas Lidas"));
    SpeedButton2->setText(QStringLiteral("&F5 - OK"));
    traduzivel(SpeedButton2, QStringLiteral("&F5 - OK"));
    SpeedButton1->setText(QStringLiteral("&ESC - Cancela"));
    traduzivel(SpeedButton1, QStringLiteral("&ESC - Cancela"));

    auto* linha = new QHBoxLayout;
    linha->addWidget(new QLabel(QStringLiteral("Etiqueta "), ClientArea));
    edtEtiqueta = new QLineEdit(ClientArea);
    edtEtiqueta->setObjectName(QStringLiteral("edtEtiqueta"));
    edtEtiqueta->setMaxLength(40);
    linha->addWidget(edtEtiqueta, 1);
    linha->addWidget(new QLabel(QStringLiteral("Lidas"), ClientArea));
    lblLidas = new QLabel(ClientArea);
    lblLidas->setObjectName(QStringLiteral("lblLidas"));
    QFont f = lblLidas->font();
    f.setPointSize(18);
    f.setBold(true);
    lblLidas->setFont(f);
    linha->addWidget(lblLidas);
    ClientLayout->addLayout(linha);
    grade = new QTableWidget(0, 1, ClientArea);
    grade->setObjectName(QStringLiteral("grade"));
    grade->setHorizontalHeaderLabels({u8("Código de Barras")});
    grade->horizontalHeader()->setStretchLastSection(true);
    grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grade->setFocusPolicy(Qt::NoFocus);
    ClientLayout->addWidget(grade, 1);

    // Later keys do not restart the timer, so it limits the whole code and not the gap between
    // keys: with keys at 0 and 900 ms and no Enter, the field is emptied at 1000 ms.
    timerTeclado.setSingleShot(true);
    timerTeclado.setInterval(kIntervaloTeclado);
    connect(&timerTeclado, &QTimer::timeout, this, [this] { edtEtiqueta->clear(); });
    edtEtiqueta->installEventFilter(this);
    // The event filter swallows Enter, so this serves a field that loses the focus with a code in
    // it. The test for blank text keeps a field that confere() has just emptied from being checked
    // again.
    connect(edtEtiqueta, &QLineEdit::editingFinished, this, ui::guard([this] {
                if (!edtEtiqueta->text().trimmed().isEmpty())
                    confere(edtEtiqueta->text());
            }));

    // The reader: a terminal without a serial port types into the field; a serial reader ("S")
    // sends packets and the field is only shown; any other reader types like a keyboard.
    const bool semPorta = m_periferico.TerminalSemPortaSerial == 1;
    m_leitorSerial = !semPorta && m_periferico.TipoLeitor == QLatin1String("S");
    edtEtiqueta->setReadOnly(m_leitorSerial);
    // The grey also shows for a keyboard reader on a terminal with a port, although that field
    // still takes keys.
    if (!semPorta)
        edtEtiqueta->setStyleSheet(QStringLiteral("background: #d4d0c8;"));
    if (m_leitorSerial) {
        // Port and splitter exist only for a serial reader; elsewhere both pointers stay null.
        m_leitor = std::make_unique<QSerialPort>();
        m_pacotes = std::make_unique<scales::PacketSplitter>();
        // Connected before the port is opened, so that the first packet already finds its
        // receiver.
        connect(m_pacotes.get(), &scales::PacketSplitter::packet, this,
                ui::guard([this](const QByteArray& p) { pacote(p); }));
        scales::abreDispositivoLeitor(*m_leitor, *m_pacotes, m_periferico, *this);
    }
    mostra();
    resize(460, 420);
}

TF_ImpressaoEtiquetaConferencia::~TF_ImpressaoEtiquetaConferencia() {
    // Closing here, before the members are destroyed, ends the reading while m_pacotes still
    // exists; by declaration order the splitter goes before the port.
    if (m_leitor)
        scales::fechaDispositivo(m_leitor.get());
}

void TF_ImpressaoEtiquetaConferencia::aviso(const QString& titulo, const QString& texto) {
    ui::messages().message(ui::MessageKind::Warning, texto, ui::Ok, titulo);
}

void TF_ImpressaoEtiquetaConferencia::erro(const QString& texto) {
    ui::error(texto);
}

void TF_ImpressaoEtiquetaConferencia::pacote(const QByteArray& p) {
    // The packet without the reader's start and stop strings.
    QString t = QString::fromLatin1(p);
    // The markers are cut before the trim, so one that contains white space, such as a line end,
    // can still match. With "#" as start and "$" as end, "#789$" becomes "789".
    const QString& inicio = m_periferico.StringInicioLeitor;
    const QString& fim = m_periferico.StringFimLeitor;
    if (!inicio.isEmpty() && t.startsWith(inicio))
        t.remove(0, inicio.size());
    if (!fim.isEmpty() && t.endsWith(fim))
        t.chop(fim.size());
    const QString codigo = ConferenciaEtiquetas::codigoDoPacote(t.trimmed());
    // The code stays visible while confere() checks it, which empties the field at its end.
    edtEtiqueta->setText(codigo);
    confere(codigo);
    // Drops what the port buffered during the check, so a label read in the meantime has to be
    // read again. A closed port cannot be cleared.
    if (m_leitor && m_leitor->isOpen())
        m_leitor->clear(QSerialPort::AllDirections);
}

void TF_ImpressaoEtiquetaConferencia::confere(const QString& codigo) {
    // Stopped first, or the time of this code could run out later and empty the field under the
    // next one.
    timerTeclado.stop();
    const bool aceito = m_conferencia.confere(codigo);
    if (aceito)
        somConfirmacao();
    // A refused code is removed too, so the next read starts in an empty field; only the missing
    // sound and the unchanged list set it apart.
    edtEtiqueta->clear();
    mostra();
    if (isVisible())
        edtEtiqueta->setFocus();
}

void TF_ImpressaoEtiquetaConferencia::mostra() {
    const QVector<TEtiquetaInterna>& l = m_conferencia.lidas();
    // The grid owns its items: setItem deletes the one it replaces, and a lower row count deletes
    // the surplus.
    grade->setRowCount(int(l.size()));
    for (int i = 0; i < l.size(); ++i)
        grade->setItem(i, 0, new QTableWidgetItem(l[i].CODIGO_BARRA));
    // Making the last row current scrolls the newest label into view.
    if (!l.isEmpty())
        grade->setCurrentCell(int(l.size()) - 1, 0);
    lblLidas->setText(m_conferencia.contador());
}

// The confirmation sound is the installation's `sound/okFile`; without it the system beep.
void TF_ImpressaoEtiquetaConferencia::somConfirmacao() {
    const QString padrao = QApplication::applicationDirPath() + QStringLiteral("/../share/qelta/ok.wav");
    const QString arquivo = settings::value(QStringLiteral("sound/okFile"), padrao);
    // startDetached reports only whether aplay could be started, so a missing program leads to the
    // beep, but a file it fails to play does not.
    if (QFileInfo(arquivo).isFile() &&
        QProcess::startDetached(QStringLiteral("aplay"), {QStringLiteral("-q"), arquivo}))
        return;
    QApplication::beep();
}

void TF_ImpressaoEtiquetaConferencia::SpeedButton2Click() {
    // Set before done(), because that ends the dialog and hands control back to whoever opened it.
    vConfirmado = true;
    done(QDialog::Accepted);
}

void TF_ImpressaoEtiquetaConferencia::SpeedButton1Click() {
    if (!m_conferencia.lidas().isEmpty() &&
        !ui::question(u8("Essa operação cancela todas as etiqueta lidas, deseja continuar?")))
        return;
    vConfirmado = false;
    done(QDialog::Rejected);
}

bool TF_ImpressaoEtiquetaConferencia::teclaPressionada(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5) {
        ui::guarded([&] { SpeedButton2Click(); });
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        vConfirmado = false;
        done(QDialog::Rejected);
        return true;
    }
    return TFilter5::teclaPressionada(event);
}

// Keys of the code field: a keyboard reader's code must arrive within the timer's interval, and
// the QR buffer takes the digits between "=" and "&".
bool TF_ImpressaoEtiquetaConferencia::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtEtiqueta && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        // Only the first key after a check or a timeout starts the time.
        if (!m_leitorSerial && !enter && !timerTeclado.isActive())
            timerTeclado.start();
        const QString texto = k->text();
        QString campo = edtEtiqueta->text();
        // True means the buffer took the key: the field gets the returned text and does not see
        // the key itself. Keys without text, such as Shift, are passed as a null character.
        if (m_conferencia.teclaQr(texto.isEmpty() ? QChar() : texto.at(0), enter, campo)) {
            edtEtiqueta->setText(campo);
            return true;
        }
        // Written only on a real change, since setText moves the cursor to the end.
        if (campo != edtEtiqueta->text())
            edtEtiqueta->setText(campo);
        // Consumed here so that Enter neither presses a default button of the dialog nor raises
        // editingFinished, which would check the code twice.
        if (enter) {
            ui::guarded([&] { confere(edtEtiqueta->text()); });
            return true;
        }
    }
    return TFilter5::eventFilter(watched, event);
}

} // namespace qelta::station
