// label tochar and label render: the label engine's mask rule and layouts, from the command line.

#include "labels/LabelMessages.h"
#include "labels/LayoutParameters.h"
#include "labels/LayoutPreview.h"
#include "labels/LayoutStore.h"
#include "labels/OracleMask.h"
#include "labels/PrintFile.h"
#include "labels/PrinterPort.h"
#include "labels/RecordLayout.h"
#include "labels/TemplateLayout.h"
#include "labels/ZplRender.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "tool/Commands.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace qelta::tool {

namespace {

using namespace qelta::labels;

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS"; invalid otherwise.
QDateTime parseDateTime(const QString& text) {
    // The pattern checks the shape alone: the time is optional but needs its seconds, so
    // "2026-12-15 10:30" does not match. It is static so that it is compiled once.
    static const QRegularExpression re(QStringLiteral(R"(^(\d{4}-\d{2}-\d{2})(?: (\d{2}:\d{2}:\d{2}))?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    // An impossible day such as 2026-02-30 fits the pattern and comes out of fromString invalid,
    // which the check below turns into an invalid result.
    const QDate d = QDate::fromString(m.captured(1), Qt::ISODate);
    // The second group is empty when the text has no time part; the date then stands for its
    // midnight.
    const QTime t = m.captured(2).isEmpty() ? QTime(0, 0) : QTime::fromString(m.captured(2), Qt::ISODate);
    if (!d.isValid() || !t.isValid())
        return {};
    return db::naive(QDateTime(d, t));
}

// The value's own form decides how it is formatted: a text that reads as a date goes to
// toCharDate, anything else has to be a number for toCharNumber. The brackets show leading and
// trailing blanks the mask produces.
int tochar(Invocation& inv) {
    const QStringList& p = inv.args.positional();
    if (p.size() != 2)
        throw UsageError(QStringLiteral("informe a máscara e o valor"));
    const QString& mask = p[0];
    const QString& value = p[1];
    try {
        // A date-like text with an impossible day, 2026-13-01, is invalid here, falls through to
        // the number and ends in the "valor inválido" message.
        if (const QDateTime d = parseDateTime(value); d.isValid()) {
            out(QLatin1Char('[') + toCharDate(d, mask) + QLatin1Char(']'));
            return kOk;
        }
        bool ok = false;
        const double n = value.trimmed().toDouble(&ok);
        // Blanks around the number are refused although the trimmed text would convert: " 12"
        // gives ok but differs from its trimmed form.
        if (!ok || value.trimmed() != value)
            throw Failure(
                QStringLiteral("valor inválido: \"%1\" (use um número como -1234.5 ou 1E+123, ou uma data "
                               "AAAA-MM-DD [HH:MM:SS])")
                    .arg(value));
        out(QLatin1Char('[') + toCharNumber(n, mask) + QLatin1Char(']'));
    } catch (const OracleMaskError& e) {
        // Both formatting calls are inside the try, so a mask error from a date or from a number
        // leaves as the same Failure with the engine's own text.
        throw Failure(e.message());
    }
    return kOk;
}

// NAME=VALUE into the job, the value read as the parameter's type.
void applyParam(LayoutRequest& r, const QString& assignment) {
    // The first "=" splits, so the value may hold others: A=B=C gives the name A and the value
    // "B=C". A result of -1 (no "=") and 0 (no name) are both refused below.
    const int eq = int(assignment.indexOf(QLatin1Char('=')));
    if (eq <= 0)
        throw UsageError(QStringLiteral("--param espera NOME=VALOR, não \"%1\"").arg(assignment));
    const QString name = assignment.left(eq).trimmed();
    // Unlike the name, the value is not trimmed, since blanks may count in a text parameter.
    const QString text = assignment.mid(eq + 1);
    // The type comes from the parameter's name, and an unknown name stops here before its value is
    // looked at.
    const std::optional<TipoDados> type = requestParameterType(name);
    if (!type)
        throw UsageError(QStringLiteral("parâmetro desconhecido: %1").arg(name));
    // A Texto parameter keeps this first value, exactly as typed; the branches below replace it
    // for an empty text, a date or a number.
    QVariant value = text;
    if (text.isEmpty()) {
        // NAME= passes an empty QVariant whatever the type, so neither the date nor the number
        // check applies to it.
        value = QVariant();
    } else if (*type == TipoDados::DataHora) {
        value = parseDateTime(text);
        // parseDateTime reports a bad text by an invalid QDateTime, which the QVariant still
        // holds, so the date inside is tested and not the variant.
        if (!value.toDateTime().isValid())
            throw Failure(QStringLiteral("o parâmetro %1 espera uma data AAAA-MM-DD [HH:MM:SS], não \"%2\"")
                              .arg(name, text));
    } else if (*type != TipoDados::Texto) {
        bool ok = false;
        // A decimal comma is accepted: 12,5 becomes 12.5. A thousands point with it is not:
        // 1.234,5 becomes 1.234.5 and fails. The replacement works on a copy, so the message below
        // quotes the text as typed.
        const double n = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok)
            throw Failure(QStringLiteral("o parâmetro %1 espera um número, não \"%2\"").arg(name, text));
        value = n;
    }
    setRequestValue(r, name, value);
}

// The pictures of the labels in the bytes: FILE for the first, FILE-2.png, FILE-3.png… for the
// others; the renderer's warnings go to the error output.
int writePictures(const QByteArray& bytes, int dpi, const QString& arquivo) {
    // An input without labels is a failure, so a caller does not take a run that wrote no picture
    // for a success.
    const QVector<EtiquetaZpl> etiquetas = desenhaZpl(bytes, dpi);
    if (etiquetas.isEmpty())
        throw Failure(QStringLiteral("o layout não gerou nenhuma etiqueta ZPL (^XA … ^XZ) para desenhar"));
    // The base serves the second and later names; the first picture keeps the given name
    // untouched. "etiqueta.PNG" is followed by "etiqueta-2.png", and "foto" by "foto-2.png".
    QString base = arquivo;
    if (base.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        base.chop(4);
    for (int i = 0; i < etiquetas.size(); ++i) {
        const QString nome = i == 0 ? arquivo : QStringLiteral("%1-%2.png").arg(base).arg(i + 1);
        // The warnings go out before the save, so they are seen even when the picture cannot be
        // written. Labels are numbered from 1 here and in the file names.
        for (const QString& aviso : etiquetas[i].avisos)
            err(QStringLiteral("etiqueta %1: %2").arg(i + 1).arg(aviso));
        // The format is PNG whatever extension the name has. A failure ends the loop, and the
        // pictures already saved stay on disk.
        if (!etiquetas[i].imagem.save(nome, "PNG"))
            throw Failure(QStringLiteral("não foi possível gravar a imagem %1").arg(nome));
        out(QStringLiteral("%1 (%2 x %3 pontos, %4 dpi)")
                .arg(nome)
                .arg(etiquetas[i].imagem.width())
                .arg(etiquetas[i].imagem.height())
                .arg(etiquetas[i].dpi));
    }
    return kOk;
}

// The values are built up in layers: the box's data first if there is one, then the --param values
// over it, then the preview made from the result. Without --png the bytes go out as they are; with
// it they are drawn.
int render(Invocation& inv) {
    if (!inv.args.positional().isEmpty())
        throw UsageError(QStringLiteral("argumento inesperado: %1").arg(inv.args.positional().first()));
    if (!inv.args.has(QStringLiteral("--layout")))
        throw UsageError(QStringLiteral("informe --layout ID"));
    bool ok = false;
    const double id = inv.args.value(QStringLiteral("--layout")).toDouble(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("--layout espera o número do layout"));
    const QString resolucao = inv.args.value(QStringLiteral("--resolution"));
    // An absent --resolution reads as an empty text and passes, leaving the choice of resolution
    // to the preview.
    if (!resolucao.isEmpty() && !QStringList{"1", "2", "3"}.contains(resolucao))
        throw UsageError(QStringLiteral("--resolution espera 1 (203 dpi), 2 (300 dpi) ou 3 (600 dpi)"));

    // The connection is opened after the checks above, so a wrong layout number or resolution is
    // reported without needing the database. The --param texts are checked later, once the box is
    // loaded.
    auto c = inv.open();
    LayoutRequest request;
    QString estacao;
    if (inv.args.has(QStringLiteral("--box"))) {
        const QString numero = inv.args.value(QStringLiteral("--box"));
        // The call also fills estacao, which goes on to the preview; without --box it stays empty.
        const std::optional<LayoutRequest> caixa = pedidoDaCaixa(*c, numero, &estacao);
        if (!caixa)
            throw Failure(QStringLiteral("a caixa %1 não existe").arg(numero));
        request = *caixa;
    }
    // This has to follow the box, whose request replaces the whole of `request`: applied earlier,
    // the parameters would be lost.
    for (const QString& p : inv.args.values(QStringLiteral("--param")))
        applyParam(request, p);

    // Nothing of a preview stays in the database (a record layout's use is not recorded either).
    db::Transaction tx(*c);
    // No path in this function commits tx, and the rule stated above rests on that. The preview
    // has to run while tx is alive, so that whatever it writes belongs to it.
    const PreviaLayout previa = previaLayout(*c, id, request, resolucao, estacao);
    const QByteArray& bytes = previa.bytes;
    if (!inv.args.has(QStringLiteral("--png"))) {
        // Nothing else is written to the standard output on this path, so it can be redirected to
        // a file and hold exactly the printer's bytes.
        outRaw(bytes);
        return kOk;
    }
    // The dpi comes from the resolution in the preview and not from the option, which may be
    // empty.
    return writePictures(bytes, dpiDaResolucao(previa.resolucao),
                         inv.args.value(QStringLiteral("--png")));
}

// label draw: the picture of a ZPL file (or of the standard input) without a database.
int draw(Invocation& inv) {
    const QStringList& p = inv.args.positional();
    if (p.size() > 1)
        throw UsageError(QStringLiteral("argumento inesperado: %1").arg(p.at(1)));
    if (!inv.args.has(QStringLiteral("--png")))
        throw UsageError(QStringLiteral("informe --png ARQUIVO"));
    // The text is compared with the three accepted values, so the toInt() below cannot fail and a
    // form such as "0300" is refused.
    const QString dpiTexto = inv.args.value(QStringLiteral("--dpi"), QStringLiteral("203"));
    if (!QStringList{"203", "300", "600"}.contains(dpiTexto))
        throw UsageError(QStringLiteral("--dpi espera 203, 300 ou 600"));
    QFile f;
    // No argument and "-" both mean the standard input.
    const bool entrada = p.isEmpty() || p.first() == QLatin1String("-");
    // Both branches give true on failure. The comma operator sets the name before the open, and
    // the name is left unset for the standard input.
    if (entrada ? !f.open(stdin, QIODevice::ReadOnly)
                : (f.setFileName(p.first()), !f.open(QIODevice::ReadOnly)))
        throw Failure(
            QStringLiteral("não foi possível ler %1").arg(entrada ? QStringLiteral("a entrada") : p.first()));
    // The input is read to its end before drawing, and an empty one fails in writePictures for
    // having no label.
    return writePictures(f.readAll(), dpiTexto.toInt(), inv.args.value(QStringLiteral("--png")));
}

} // namespace

// Each entry ties the command words to the usage line, the summary, the long help, the option
// names its handler reads and the handler. Limits such as the three dpi values stand both in the
// handlers and in these texts, so they have to change together.
QVector<Command> labelCommands() {
    return {
        {{QStringLiteral("label"), QStringLiteral("tochar")},
         QStringLiteral("MÁSCARA VALOR"),
         QStringLiteral("formata um valor com a máscara dos campos de etiqueta"),
         QStringLiteral(
             "VALOR é um número (-1234.5, 1E+123) ou uma data AAAA-MM-DD ou AAAA-MM-DD HH:MM:SS. O "
             "resultado\n"
             "sai entre colchetes, para os brancos aparecerem. Um elemento de máscara não suportado é\n"
             "recusado com a mensagem do motor de etiquetas (saída 1).\n"
             "Exemplos: qelta-tool label tochar 9G999D99 1234.5      -> [ 1.234,50]\n"
             "          qelta-tool label tochar DD/MM/YYYY 2026-12-15 -> [15/12/2026]"),
         {},
         {},
         tochar},
        {{QStringLiteral("label"), QStringLiteral("render")},
         QStringLiteral(
             "--layout ID [--box NÚMERO] [--param NOME=VALOR ...] [--resolution 1|2|3] [--png ARQUIVO]"),
         QStringLiteral("mostra os bytes que um layout mandaria para a impressora"),
         QStringLiteral(
             "Escreve na saída padrão, byte a byte, o que o layout enviaria à porta da impressora (layout\n"
             "de modelo ZPL ou por registros, modo Unicode incluído), para a caixa de --box ou com os\n"
             "parâmetros de --param (que também corrigem os valores da caixa). Datas AAAA-MM-DD [HH:MM:SS],\n"
             "números com ponto. --resolution escolhe o modelo de 203, 300 ou 600 dpi (sem ela, o do\n"
             "terminal da caixa). As mensagens do layout (\"02-\" sem dados, \"03-\" na montagem) vão para\n"
             "a saída de erros, com saída 1. Nada é gravado no banco.\n"
             "Com --png ARQUIVO, desenha a etiqueta ZPL na resolução da impressora e grava a imagem\n"
             "(ARQUIVO-2.png, ARQUIVO-3.png... para as seguintes); comandos desconhecidos e problemas dos\n"
             "códigos de barras (dados GS1 incluídos) vão para a saída de erros como avisos.\n"
             "Exemplos: qelta-tool label render --layout 901 --box 000000101 > etiqueta.zpl\n"
             "          qelta-tool label render --layout 901 --box 000000101 --png etiqueta.png"),
         {QStringLiteral("--layout"), QStringLiteral("--box"), QStringLiteral("--param"),
          QStringLiteral("--resolution"), QStringLiteral("--png")},
         {},
         render},
        {{QStringLiteral("label"), QStringLiteral("draw")},
         QStringLiteral("[ARQUIVO.zpl | -] --png ARQUIVO [--dpi 203|300|600]"),
         QStringLiteral("desenha as etiquetas de um arquivo ZPL numa imagem"),
         QStringLiteral(
             "Lê o ZPL do arquivo (ou da entrada padrão) e grava a imagem de cada etiqueta (^XA … ^XZ)\n"
             "na resolução pedida (203 dpi sem --dpi). Comandos desconhecidos e problemas dos códigos de\n"
             "barras vão para a saída de erros como avisos. Não usa o banco.\n"
             "Exemplo: qelta-tool label draw etiqueta.zpl --png etiqueta.png --dpi 300"),
         {QStringLiteral("--png"), QStringLiteral("--dpi")},
         {},
         draw},
    };
}

} // namespace qelta::tool
