#pragma once

#include "framework/Preview.h"
#include "platform/db/Connection.h"

#include <QDateTime>
#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QVector>

namespace qelta::scheduling {

// The programming sheet of a production order ("Programação Produção"): its line, raw
// material, family and date, and the products to produce. The rows are read once; the sheet is
// laid out into pages of texts and rules (A4 landscape, in tenths of a millimetre of the
// printable area), which the preview, the printer and PDF files paint.
class RelatorioProgramacao : public framework::Relatorio {
public:
    // An item row with its computed columns, as the sheet prints them.
    struct Item {
        QString codigoLinha, descricaoLinha, codigoProduto, descricao, quantidade, unidade, destino,
            destinoOrdem, ordemVenda, validade, observacao, lote, layout, dataEtiqueta, estimativa, rotulo,
            rastreabilidade;
    };
    struct Materia {
        double quantidade = 0;
        QString procedencia, placa, observacao, produto, dataAbate, loteAbate, sif, certificado, recepcao,
            linhaAbate;
        bool sobra = false, ignoraPesagem = false, ignoraLeitura = false;
    };
    struct Texto {
        QRectF area;
        QString texto;
        int alinhamento = 0; // Qt::Alignment flags
        bool negrito = false;
    };
    struct Pagina {
        QVector<Texto> textos;
        QVector<QLineF> linhas;
        QStringList todos() const; // the texts, in drawing order
    };

    // Reads the order's sheet; `emissao` and `usuario` go into every page footer.
    RelatorioProgramacao(db::Connection& c, const QVariant& idTabelaPcp, const QDateTime& emissao,
                         const QString& usuario, const QImage& logotipo = {});

    QString titulo() const override { return QStringLiteral("Programação Produção"); }
    QPageLayout pagina() const override;
    void imprime(QPrinter& printer) override;

    bool encontrada() const { return m_encontrada; }
    const QVector<Item>& itens() const { return m_itens; }
    const QVector<Materia>& materia() const { return m_materia; }
    const QVector<Pagina>& paginas() const { return m_paginas; }

    // The computed columns of one item (unit 'U' counts boxes; 999999999 or more is unlimited).
    static QString quantidadeProduzir(double quantidade);
    static QString estimativaCaixas(double quantidade, const QString& unidade, double pesoLiquido);

private:
    void le(db::Connection& c, const QVariant& id);
    void monta();

    bool m_encontrada = false;
    QString m_linha, m_familia, m_origem, m_ordem, m_dataProgramacao;
    QVector<Materia> m_materia;
    QVector<Item> m_itens;
    QVector<Pagina> m_paginas;
    QDateTime m_emissao;
    QString m_usuario;
    QImage m_logotipo;
};

} // namespace qelta::scheduling
