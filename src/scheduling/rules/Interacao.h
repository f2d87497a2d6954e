#pragma once

// What the order rules need from the person at the screen, without widgets: the kind of box a
// message goes in, a refusal carrying it, and the questions a rule asks. The screens implement
// `Interacao` with their message boxes; tests answer it from a script.

#include "platform/db/DbError.h"

#include <QString>

namespace qelta::scheduling {

// The box a rule's message is shown in.
enum class TipoMensagem { Informacao, Aviso, Erro };

// A rule that refuses: the message in the user's words, the kind of box and its title. Every
// check runs before anything is written, so a refusal leaves the order as it was.
class RecusaRegra : public db::UserError {
public:
    explicit RecusaRegra(const QString& message, TipoMensagem tipo = TipoMensagem::Aviso, QString titulo = {})
        : db::UserError(message), tipo(tipo), titulo(std::move(titulo)) {}
    TipoMensagem tipo;
    QString titulo;
};

class Interacao {
public:
    virtual ~Interacao() = default;
    virtual void mensagem(TipoMensagem tipo, const QString& texto, const QString& titulo = {}) = 0;
    // A yes/no question; true on yes.
    virtual bool pergunta(const QString& texto) = 0;

    void recusa(const RecusaRegra& r) { mensagem(r.tipo, r.message(), r.titulo); }
};

} // namespace qelta::scheduling
