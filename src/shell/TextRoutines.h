#pragma once

#include <QString>
#include <QStringList>

namespace qelta::shell {

// Replaces every occurrence, left to right; a replacement is never searched again.
QString SubstituiTodos(const QString& text, const QString& find, const QString& replacement);

// Up to 22 characters after the first "="; empty when there is none.
QString ValorAposIgual(const QString& text);

// Hexadecimal digits decoded pairwise into bytes read as UTF-16 little-endian characters. An odd
// trailing digit or byte is ignored; decoding stops at the first pair that is not hexadecimal.
QString HexParaTexto(const QString& hex);

// Switches the named blocks of an SQL text on or off. On: "/*NAME(I)*/ body /*NAME(F)*/" with a
// live body; off: "/*NAME(R) body NAME(R)*/", the body inside one comment with every ":" doubled
// so its parameters are not seen. Switching off and on again restores the text exactly.
QString AlternaBlocos(QString sql, const QStringList& names, bool on);

// The client computer's name, upper-cased: the remote-desktop client's name ("ClientName") when
// it is usable, else this computer's host name (at most 15 characters).
QString NomeComputador();

// The system's temporary folder with a trailing separator.
QString DiretorioTemporario();

template <typename T> T Iif(bool condition, const T& whenTrue, const T& whenFalse) {
    return condition ? whenTrue : whenFalse;
}

} // namespace qelta::shell
