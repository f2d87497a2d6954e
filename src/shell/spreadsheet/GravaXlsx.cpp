// Open XML workbook through libxlsxwriter. Constant-memory mode: each row goes to a
// temporary file as soon as the next one starts, so memory stays flat whatever the
// number of rows (texts are written inline instead of in a shared-string table).
#include "Comum.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <xlsxwriter.h>

#include <atomic>
#include <filesystem>
#include <system_error>

namespace qelta::spreadsheet {

using namespace detail;

namespace {

// A sheet has 1,048,576 rows, so 1,048,575 are left for data; the header is repeated on each
// sheet.
constexpr qsizetype kLinhasPorAba = 1048576 - 1; // one row for the header

QString mensagemGravacao(const QString& arquivo, const QString& motivo) {
    return QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(QDir::toNativeSeparators(arquivo), motivo);
}

// Covers creation and temporary-file failures and lack of memory in Portuguese; other codes fall
// back to the library's own English text in parentheses.
QString motivoLxw(lxw_error erro) {
    switch (erro) {
    case LXW_ERROR_CREATING_XLSX_FILE:
        return QStringLiteral("a pasta não existe ou não permite gravar.");
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return QStringLiteral("falha no arquivo temporário em \"%1\".").arg(QDir::toNativeSeparators(QDir::tempPath()));
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("memória insuficiente.");
    default:
        return QStringLiteral("erro ao montar o arquivo (%1).").arg(QString::fromUtf8(lxw_strerror(erro)));
    }
}

// Owns the workbook until it is closed; an unfinished one is closed and its
// temporary file removed.
class Pasta {
public:
    Pasta(const QString& temporario, lxw_workbook* wb) : temporario_(temporario), wb_(wb) {}
    // Covers early exits before fecha(): closing releases the library's memory but also writes the
    // incomplete workbook to disk, so the file is removed afterwards. A null wb_ means creation
    // failed or fecha() already ran, and nothing is done.
    ~Pasta() {
        if (wb_) {
            workbook_close(wb_);
            QFile::remove(temporario_);
        }
    }
    Pasta(const Pasta&) = delete;
    Pasta& operator=(const Pasta&) = delete;
    lxw_workbook* get() const { return wb_; }
    lxw_error fecha() {
        lxw_workbook* wb = wb_;
        // Cleared before closing because workbook_close frees the workbook whatever it returns;
        // the destructor must not close it again. From here on, removing the temporary file is up
        // to the caller.
        wb_ = nullptr;
        return workbook_close(wb);
    }

private:
    QString temporario_;
    lxw_workbook* wb_;
};

// Puts the file in the target's own folder, so the final rename stays within one file system. The
// process id and the atomic counter keep simultaneous exports apart: "rel.xlsx" in process 1234
// gives ".rel.xlsx.1234-1.tmp" on the first call.
QString nomeTemporario(const QString& arquivo) {
    static std::atomic<int> contador{0};
    const QFileInfo info(arquivo);
    return info.absoluteDir().filePath(QStringLiteral(".%1.%2-%3.tmp")
                                           .arg(info.fileName())
                                           .arg(QCoreApplication::applicationPid())
                                           .arg(++contador));
}

} // namespace

void gravaXlsx(const QString& arquivo, const Planilha& planilha) {
    verificaColunas(planilha, 16384, "XLSX");
    const Formatos formatos = formatosDe(planilha);
    const QVector<double> larguras = largurasColunas(planilha, formatos);
    const int colunas = static_cast<int>(planilha.colunas.size());
    const int abas = quantidadeAbas(planilha.linhas.size(), kLinhasPorAba);
    const QStringList nomes = nomesAbas(planilha.nomeAba, abas);

    const QString temporario = nomeTemporario(arquivo);
    const QByteArray caminho = QFile::encodeName(temporario);
    QByteArray pastaTemporaria = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options opcoes{};
    opcoes.constant_memory = LXW_TRUE;
    opcoes.tmpdir = pastaTemporaria.data();
    Pasta pasta(temporario, workbook_new_opt(caminho.constData(), &opcoes));
    if (!pasta.get())
        falha(mensagemGravacao(arquivo, QStringLiteral("não foi possível iniciar a pasta de trabalho.")));
    lxw_workbook* wb = pasta.get();

    lxw_format* negrito = workbook_add_format(wb);
    format_set_bold(negrito);
    QHash<QString, lxw_format*> porFormato;
    // Creates one library format per distinct number format and reuses it for later cells. Null
    // stands for "General", meaning the cell carries no format. The pointers belong to the
    // workbook and are dead once it is closed.
    auto formato = [&](const QString& f) -> lxw_format* {
        if (f == u"General") return nullptr;
        auto it = porFormato.find(f);
        if (it != porFormato.end()) return *it;
        lxw_format* novo = workbook_add_format(wb);
        format_set_num_format(novo, f.toUtf8().constData());
        return *porFormato.insert(f, novo);
    };

    auto confere = [&](lxw_error erro) {
        if (erro != LXW_NO_ERROR) falha(mensagemGravacao(arquivo, motivoLxw(erro)));
    };

    double numero = 0;
    QString texto;
    for (int aba = 0; aba < abas; ++aba) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, nomes[aba].toUtf8().constData());
        if (!ws) falha(mensagemGravacao(arquivo, QStringLiteral("nome de aba inválido: \"%1\".").arg(nomes[aba])));
        // No column formats: a cell without its own format would take the column's.
        for (int c = 0; c < colunas; ++c) confere(worksheet_set_column(ws, c, c, larguras[c], nullptr));
        // The header has to precede the data: in constant-memory mode a row can't be written once
        // a later one has begun.
        for (int c = 0; c < colunas; ++c) {
            const QString titulo = limpaTexto(planilha.colunas[c].titulo);
            if (!titulo.isEmpty()) confere(worksheet_write_string(ws, 0, c, titulo.toUtf8().constData(), negrito));
        }
        // With 1,500,000 data rows, sheet 0 takes 0 to 1048574 and sheet 1 takes 1048575 to
        // 1499999; row 1048575 lands on sheet row 1, just below the header.
        const qsizetype inicio = aba * kLinhasPorAba;
        const qsizetype fim = std::min<qsizetype>(planilha.linhas.size(), inicio + kLinhasPorAba);
        for (qsizetype r = inicio; r < fim; ++r) {
            const auto& linha = planilha.linhas[r];
            const lxw_row_t linhaPlanilha = static_cast<lxw_row_t>(r - inicio + 1);
            // Values beyond the last column are ignored, and a short row leaves its remaining
            // cells blank.
            const int m = std::min(colunas, static_cast<int>(linha.size()));
            for (int c = 0; c < m; ++c) {
                const TipoValor tipo = classifica(linha[c], numero, texto);
                if (tipo == TipoValor::Vazio) continue;
                lxw_format* f = formato(formatos.daCelula(c, tipo, planilha.colunas[c].tipo));
                if (tipo == TipoValor::Texto) {
                    // The cut at kMaxTexto also keeps the text within the library's string limit;
                    // a longer one would return an error and abort the export.
                    texto = limpaTexto(texto);
                    if (!texto.isEmpty())
                        confere(worksheet_write_string(ws, linhaPlanilha, c, texto.toUtf8().constData(), f));
                } else {
                    // Dates come here too, as serial numbers; only the cell format makes them show
                    // as dates.
                    confere(worksheet_write_number(ws, linhaPlanilha, c, numero, f));
                }
            }
        }
    }

    // The package is assembled during the close, so an unwritable folder or a full disk may
    // surface only now.
    const lxw_error erro = pasta.fecha();
    if (erro != LXW_NO_ERROR) {
        QFile::remove(temporario);
        falha(mensagemGravacao(arquivo, motivoLxw(erro)));
    }
    std::error_code ec;
    // The target is touched only at this point, so any earlier failure leaves an existing file as
    // it was.
    std::filesystem::rename(caminho.constData(), QFile::encodeName(arquivo).constData(), ec);
    if (ec) {
        QFile::remove(temporario);
        falha(mensagemGravacao(arquivo, QString::fromLocal8Bit(ec.message())));
    }
}

} // namespace qelta::spreadsheet
