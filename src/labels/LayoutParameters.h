#pragma once

#include "labels/ParametrosEtiqueta.h"
#include "platform/db/Connection.h"

#include <optional>

namespace qelta::labels {

// The values a layout's SQL may ask for, taken from the label job. Null where the job has none.
// `maquina`, `codigoEmpresa` and `empresaConectada` are the resolved values (see resolveStation).
struct LayoutRequest {
    QVariant idLoteEntrada, numeroCaixa, idIdioma, maquina, dataImpressa, dataProducao, pesoLiquido,
        numeroLote, dataValidade, qtdPC, codigoProduto, taraCaixa, taraEmbalagem, pesoBruto,
        sequencialProduto, codigoEmpresa, codigoCliente, codigoFabricaCodBar, codigoProdutoSimilar,
        sequencialProdutoSimilar, idCarcacaPesagem, cracha, dataAbate, empresaConectada, idPallet,
        idGancheira, banda, rastreabilidade, idTabelaPcp, idItemTabelaPcp;
};

enum class LayoutKind { Record, Template };

// The parameters of a record layout's SQL: only those the SQL names, each with its type.
// Record layouts bind the date part of DATA_VALIDADE and know no template-only parameter.
db::Params recordLayoutParams(const QString& sql, const LayoutRequest& request);

// The parameter list a template layout's SQL is offered: only the parameters the SQL names.
TParametrosEtiquetaList templateLayoutParams(const QString& sql, const LayoutRequest& request);

// The type of a job value a layout's SQL may ask for by that name (case-insensitive); none for
// a name no job value feeds.
std::optional<TipoDados> requestParameterType(const QString& name);
// Sets the job value behind a parameter name; false for a name no job value feeds.
bool setRequestValue(LayoutRequest& request, const QString& name, const QVariant& value);

// Fills what the station and its line decide: MAQUINA is the id of the terminal row of this
// station (names compared upper-cased); the company is the line's when the line is given and
// has one, else the job's.
void resolveStation(db::Connection& c, LayoutRequest& request, const QString& stationName,
                    double idLinhaProducao);

} // namespace qelta::labels
