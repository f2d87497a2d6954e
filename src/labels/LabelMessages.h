#pragma once

#include "platform/db/Values.h"

#include <QString>
#include <exception>

// The operator messages of the label engine and the reasons recorded when a box is undone.
namespace qelta::labels::mensagens {

// The text of an error for the operator: the server's raw text, the library's own message, or
// the mask's complaint.
QString textoErro(const std::exception& e);

// Reason prefixes of an undone box.
inline constexpr const char* kMotivoSemDados = "02-";     // the layout's SQL gave no row
inline constexpr const char* kMotivoRenderizacao = "03-"; // the layout could not be rendered
QString motivoFalhaImpressao();                           // "04-Falha na impressão"

// Record layouts.
QString layoutInexistente(double idLayout);
QString layoutInativo(double idLayout);
QString etiquetaSemDados(double idLayout, const db::Params& params);
QString erroLayout(double idLayout, const QString& descricao, const QString& erro);

// Template layouts.
QString layoutEtiquetaNaoLocalizado(double idLayout);
QString sqlLayoutVazio(double idLayout);
QString modeloLayoutVazio(double idLayout, const QString& resolucao);
QString parametroNaoPrevisto(const QString& nome, double idLayout);
QString parametroNaoDeclarado(const QString& nome);
QString problemasParametro(const QString& nome, const QVariant& valor, int tipoDados);

// Printer ports and print files.
QString problemasAbrirPorta(const QString& porta);
QString problemasEnviarDados();
QString problemasFecharConexao();
QString problemasConexaoPorta(const QString& porta);
QString problemasLerArquivo(const QString& arquivo);
QString problemasAcessarArquivo(const QString& arquivo);

} // namespace qelta::labels::mensagens
