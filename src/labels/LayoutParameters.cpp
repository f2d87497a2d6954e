/*
 * Ties the parameter names a layout's SQL may use to members of a LayoutRequest, through one table
 * that also gives the type of a name and whether record layouts know it. Building record
 * parameters, building the template list, asking a type and setting a value all use the same
 * lookup, so a new name needs one new row. resolveStation overwrites maquina and may replace
 * codigoEmpresa, so it has to run before the parameters are built from the request.
 */
#include "labels/LayoutParameters.h"

#include "platform/db/DateTime.h"
#include "platform/db/SqlText.h"

namespace qelta::labels {

namespace {

// A row reaches its value by pointer to member, so the same row serves to read from any request
// and to write into it.
struct Entry {
    const char* name;
    TipoDados type;
    QVariant LayoutRequest::*value;
    // When true, a record layout does not find the name and binds it as null, like an unknown one.
    bool templateOnly;
};

// Several names may share one member: PESO and PESO_LIQUIDO both use pesoLiquido, CODIGO_EMPRESA
// and EMPRESA both use codigoEmpresa. Setting a value through one name therefore changes what the
// other one gives.
const Entry kEntries[] = {
    {"ID_LOTE_ENTRADA", TipoDados::Float, &LayoutRequest::idLoteEntrada, false},
    {"NUMERO_CAIXA", TipoDados::Texto, &LayoutRequest::numeroCaixa, false},
    {"ID_IDIOMA", TipoDados::Float, &LayoutRequest::idIdioma, false},
    {"MAQUINA", TipoDados::Texto, &LayoutRequest::maquina, false},
    {"DATA_IMPRESSA", TipoDados::DataHora, &LayoutRequest::dataImpressa, false},
    {"DATA_PRODUCAO", TipoDados::DataHora, &LayoutRequest::dataProducao, false},
    {"DATA", TipoDados::DataHora, &LayoutRequest::dataProducao, true},
    {"PESO", TipoDados::Float, &LayoutRequest::pesoLiquido, false},
    {"NUMERO_LOTE", TipoDados::Float, &LayoutRequest::numeroLote, false},
    {"DATA_VALIDADE", TipoDados::DataHora, &LayoutRequest::dataValidade, false},
    {"QUANTIDADE", TipoDados::Float, &LayoutRequest::qtdPC, false},
    {"CODIGO_PRODUTO", TipoDados::Texto, &LayoutRequest::codigoProduto, false},
    {"TARA_CAIXA", TipoDados::Float, &LayoutRequest::taraCaixa, false},
    {"TARA_EMBALAGEM", TipoDados::Float, &LayoutRequest::taraEmbalagem, false},
    {"PESO_BRUTO", TipoDados::Float, &LayoutRequest::pesoBruto, false},
    {"PESO_LIQUIDO", TipoDados::Float, &LayoutRequest::pesoLiquido, false},
    {"SEQUENCIAL_PRODUTO", TipoDados::Float, &LayoutRequest::sequencialProduto, false},
    {"CODIGO_EMPRESA", TipoDados::Float, &LayoutRequest::codigoEmpresa, false},
    {"EMPRESA", TipoDados::Float, &LayoutRequest::codigoEmpresa, false},
    {"CLIENTE", TipoDados::Float, &LayoutRequest::codigoCliente, false},
    {"CODIGO_FABRICA", TipoDados::Texto, &LayoutRequest::codigoFabricaCodBar, false},
    {"PRODUTO_SIMILAR", TipoDados::Texto, &LayoutRequest::codigoProdutoSimilar, false},
    {"SEQUENCIAL_PRODUTO_SIMILAR", TipoDados::Float, &LayoutRequest::sequencialProdutoSimilar, false},
    {"ID_CARCACA_PESAGEM", TipoDados::Float, &LayoutRequest::idCarcacaPesagem, false},
    {"CRACHA", TipoDados::Texto, &LayoutRequest::cracha, false},
    {"DATA_ABATE", TipoDados::DataHora, &LayoutRequest::dataAbate, false},
    {"EMPRESA_CONECTADA", TipoDados::Float, &LayoutRequest::empresaConectada, false},
    {"ID_PALLET", TipoDados::Float, &LayoutRequest::idPallet, false},
    {"ID_GANCHEIRA", TipoDados::Float, &LayoutRequest::idGancheira, false},
    {"BANDA", TipoDados::Inteiro, &LayoutRequest::banda, false},
    {"RASTREABILIDADE", TipoDados::Texto, &LayoutRequest::rastreabilidade, true},
    {"ID_TABELA_PCP", TipoDados::Float, &LayoutRequest::idTabelaPcp, true},
    {"ID_ITEM_TABELA_PCP", TipoDados::Float, &LayoutRequest::idItemTabelaPcp, true},
};

// Returns the first matching row, or null when this kind of layout has none, which callers must
// test. The pointer leads into the static table, so it stays valid and nobody frees it.
const Entry* entryFor(const QString& name, LayoutKind kind) {
    for (const Entry& e : kEntries)
        if (name.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0 &&
            (kind == LayoutKind::Template || !e.templateOnly))
            return &e;
    return nullptr;
}

// Float and Inteiro share the default, so BANDA is bound as a number just like the Float rows.
db::FieldType fieldTypeOf(TipoDados t) {
    switch (t) {
    case TipoDados::Texto:
        return db::FieldType::Text;
    case TipoDados::DataHora:
        return db::FieldType::DateTime;
    default:
        return db::FieldType::Number;
    }
}

} // namespace

std::optional<TipoDados> requestParameterType(const QString& name) {
    if (const Entry* e = entryFor(name, LayoutKind::Template))
        return e->type;
    return std::nullopt;
}

// Looks the name up as a template would, so the template-only names can be set too. The request is
// left untouched when the result is false.
bool setRequestValue(LayoutRequest& request, const QString& name, const QVariant& value) {
    const Entry* e = entryFor(name, LayoutKind::Template);
    if (!e)
        return false;
    request.*(e->value) = value;
    return true;
}

db::Params recordLayoutParams(const QString& sql, const LayoutRequest& request) {
    db::Params params;
    for (const QString& name : db::parameterNames(sql)) {
        const Entry* e = entryFor(name, LayoutKind::Record);
        if (!e) { // a name no job value feeds runs as null, and is listed as such in messages
            params.add(name);
            continue;
        }
        // The tests below use e->name, the table's spelling, so :data_validade also loses its time
        // of day, while the parameter itself keeps the spelling of the SQL. A null skips both
        // conversions but is still bound with the type of its row.
        QVariant value = db::normalized(request.*(e->value));
        if (value.isValid() && qstrcmp(e->name, "DATA_VALIDADE") == 0)
            value = db::naive(value.toDateTime().date());
        else if (value.isValid() && e->type == TipoDados::Texto)
            value = db::valueText(value);
        params.add(name, value, fieldTypeOf(e->type));
    }
    return params;
}

// Entries take the table's spelling and are looked up before being added, so :peso and :PESO give
// one entry. A name without a row is left out here, where the record form binds it as null.
TParametrosEtiquetaList templateLayoutParams(const QString& sql, const LayoutRequest& request) {
    TParametrosEtiquetaList list;
    for (const QString& name : db::parameterNames(sql))
        if (const Entry* e = entryFor(name, LayoutKind::Template);
            e && !list.GetParam(QLatin1String(e->name)))
            list.Add(QLatin1String(e->name), request.*(e->value), e->type);
    return list;
}

void resolveStation(db::Connection& c, LayoutRequest& request, const QString& stationName,
                    double idLinhaProducao) {
    // Assigned without a test, so a maquina the caller had set before does not survive this call.
    request.maquina = c.execute(QStringLiteral("SELECT ID_PARAMETRO_BALANCA FROM QELTA_PCP.PARAMETRO_BALANCA "
                                               "WHERE UPPER(ESTACAO) = UPPER(:estacao)"),
                                {{QStringLiteral("estacao"), stationName}})
                          .scalar();
    if (idLinhaProducao != 0) {
        const QVariant company =
            c.execute(QStringLiteral("SELECT CODIGO_EMPRESA FROM QELTA_PCP.LINHA_PRODUCAO "
                                     "WHERE ID_LINHA_PRODUCAO = :id"),
                      {{QStringLiteral("id"), idLinhaProducao}})
                .scalar();
        if (company.isValid())
            request.codigoEmpresa = company;
    }
}

} // namespace qelta::labels
