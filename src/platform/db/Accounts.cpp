/*
 * Checks a typed user name and password against the plant's database and manages the accounts of
 * the embedded one. A login runs through openPrivateSession: on PostgreSQL the server judges the
 * password as a session is opened with it, while on SQLite the stored hash is verified first and
 * the session opened afterwards. checkPassword takes the same path and drops the session. addUser
 * and setPassword pass refuseOnPostgres and then checkedName before touching the table, so stored
 * names have the trimmed upper-case form that the lookups use.
 */
#include "platform/db/Accounts.h"

#include "platform/db/DbError.h"

#include <sodium.h>

namespace qelta::db::accounts {

namespace {

// A value in a libpq connection string: single quotes, with quotes and backslashes escaped.
QString conninfoValue(QString v) {
    // Backslashes are doubled first; in the other order, the backslash placed before a quote would
    // itself be doubled. The value a'b\c ends up as 'a\'b\\c'.
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

void initSodium() {
    // sodium_init may be called again once the library is ready and then returns 1, so only a
    // negative result is a failure.
    if (sodium_init() < 0)
        throw DbError(QStringLiteral("não foi possível iniciar a biblioteca de criptografia"));
}

// The password as bytes that are wiped when done.
class SecretBytes {
public:
    explicit SecretBytes(const QString& text) : m_bytes(text.toUtf8()) {}
    // The wipe reaches the real buffer only while nothing else shares it: data() on a shared
    // QByteArray detaches and would clear a fresh copy. Keep m_bytes from being copied or handed
    // out.
    ~SecretBytes() { sodium_memzero(m_bytes.data(), size_t(m_bytes.size())); }
    const char* data() const { return m_bytes.constData(); }
    // Counts UTF-8 bytes, not characters: "ç" counts as 2.
    unsigned long long size() const { return static_cast<unsigned long long>(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

// A hash of a password nobody has, verified for unknown users so that an unknown name costs
// the same time as a wrong password.
const QString& dummyHash() {
    // Computed once, at the first unknown name; later unknown names cost one verification and no
    // hashing.
    static const QString h = hashPassword(QStringLiteral("qelta-usuario-inexistente"));
    return h;
}

// openPrivateSession takes empty text to mean that there is no such account.
QString storedHash(Connection& c, const QString& user) {
    return c
        .execute(QStringLiteral("SELECT SENHA_HASH FROM QELTA.USUARIO_BANCO WHERE USUARIO = :usuario"),
                 {{QStringLiteral("usuario"), user.trimmed().toUpper()}})
        .scalar()
        .toString();
}

std::unique_ptr<Connection> openPostgresAs(const Connection& shared, const QString& name,
                                           const QString& password) {
    // Later keywords win over the shared session's own user and password; passfile names a path
    // that cannot exist (below a device, not a folder), so a stored password can never stand in for
    // the typed one and libpq finds no file to read or warn about.
    const QString base = shared.connectInfo() + QStringLiteral(" user=") + conninfoValue(name);
    QString info = base + QStringLiteral(" password=") + conninfoValue(password) +
                   QStringLiteral(" passfile=/dev/null/sem-arquivo");
    std::unique_ptr<Connection> session = Connection::openPostgres(info);
    info.fill(QLatin1Char(' '));
    // The session reports its user but not the typed password to whoever reads connectInfo().
    session->setConnectInfo(base);
    return session;
}

} // namespace

QString hashPassword(const QString& password) {
    initSodium();
    const SecretBytes secret(password);
    char out[crypto_pwhash_STRBYTES];
    // The result is NUL-terminated ASCII holding a random salt and the costs used. Hashing one
    // password twice therefore gives two different texts, to be compared through verifyHash and
    // not by equality. Changing the costs here affects new hashes only; older ones still verify.
    if (crypto_pwhash_str(out, secret.data(), secret.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw DbError(QStringLiteral("memória insuficiente para calcular o resumo da senha"));
    return QString::fromLatin1(out);
}

bool verifyHash(const QString& hash, const QString& password) {
    initSodium();
    const QByteArray encoded = hash.toLatin1();
    // crypto_pwhash_STRBYTES includes the closing NUL, so the longest usable text is one shorter.
    if (encoded.isEmpty() || encoded.size() >= crypto_pwhash_STRBYTES)
        return false;
    const SecretBytes secret(password);
    return crypto_pwhash_str_verify(encoded.constData(), secret.data(), secret.size()) == 0;
}

std::unique_ptr<Connection> openPrivateSession(Connection& shared, const QString& user,
                                               const QString& password) {
    const QString name = user.trimmed();
    if (name.isEmpty())
        return nullptr;
    try {
        if (shared.backend() == Backend::Postgres) {
            // Role names are kept in lower case on the server; names are typed in upper case.
            for (const QString& candidate : {name.toLower(), name}) {
                // Caught inside the loop so that a refusal of the first spelling still lets the
                // second be tried: OPER1 is tried as oper1, then as OPER1.
                try {
                    return openPostgresAs(shared, candidate, password);
                } catch (const DbError&) {
                }
                // A name typed in lower case makes both candidates equal; stopping here avoids a
                // second attempt with the same password.
                if (candidate == name)
                    break;
            }
            return nullptr;
        }
        const QString hash = storedHash(shared, name);
        // The verification runs even without an account, and its result is not enough by itself: a
        // password that matches dummyHash() must still be refused, hence the second test of
        // hash.isEmpty().
        const bool ok = verifyHash(hash.isEmpty() ? dummyHash() : hash, password);
        if (!ok || hash.isEmpty())
            return nullptr;
        return Connection::openSqlite(shared.connectInfo(), name.toUpper());
    } catch (const std::exception&) {
        return nullptr; // any failure while opening counts as a failed check
    }
}

bool checkPassword(Connection& shared, const QString& user, const QString& password) {
    // The temporary session is destroyed, and so closed, as soon as the comparison is done.
    return openPrivateSession(shared, user, password) != nullptr;
}

QVariant userId(Connection& c, const QString& user) {
    const QString name = user.trimmed();
    // When roles exist in both spellings the lower-case one wins, in the order openPrivateSession
    // tries them. The cast is there because an oid is unsigned and may exceed a 32-bit signed
    // integer.
    if (c.backend() == Backend::Postgres)
        return c
            .execute(
                QStringLiteral("SELECT CAST(oid AS BIGINT) FROM pg_roles WHERE rolname IN (:lower, :typed) "
                               "ORDER BY CASE WHEN rolname = :lower THEN 0 ELSE 1 END LIMIT 1"),
                {{QStringLiteral("lower"), name.toLower()}, {QStringLiteral("typed"), name}})
            .scalar();
    return c
        .execute(QStringLiteral("SELECT USER_ID FROM QELTA.USUARIO_BANCO WHERE USUARIO = :usuario"),
                 {{QStringLiteral("usuario"), name.toUpper()}})
        .scalar();
}

namespace {

void refuseOnPostgres(const Connection& c) {
    if (c.backend() == Backend::Postgres)
        throw UserError(QStringLiteral("Num banco PostgreSQL as contas são os papéis do servidor "
                                       "(CREATE ROLE ... LOGIN PASSWORD ...)."));
}

QString checkedName(const QString& user) {
    // Measured after the conversion because upper case can lengthen a name ("ß" becomes "SS"). The
    // text " oper1 " gives OPER1, while a space inside the name is refused below.
    const QString name = user.trimmed().toUpper();
    if (name.isEmpty() || name.size() > 128)
        throw UserError(QStringLiteral("Nome de usuário inválido."));
    for (const QChar ch : name)
        if (!(ch.isLetterOrNumber() || ch == QLatin1Char('_') || ch == QLatin1Char('.') ||
              ch == QLatin1Char('-')))
            throw UserError(
                QStringLiteral("Nome de usuário inválido: use letras, números, \"_\", \".\" ou \"-\"."));
    return name;
}

} // namespace

void addUser(Connection& c, const QString& user, const QString& password) {
    refuseOnPostgres(c);
    const QString name = checkedName(user);
    // Hashing is slow on purpose, so it is done before the transaction opens.
    const QString hash = hashPassword(password);
    Transaction tx(c);
    // Looked up first to give a readable message; the throw leaves through the Transaction guard,
    // which rolls back.
    if (!c.execute(QStringLiteral("SELECT USUARIO FROM QELTA.USUARIO_BANCO WHERE USUARIO = :usuario"),
                   {{QStringLiteral("usuario"), name}})
             .rows.isEmpty())
        throw UserError(QStringLiteral("O usuário %1 já existe.").arg(name));
    // The first account gets id 1; with ids 1, 2 and 5 present the next is 6, as gaps are not
    // filled.
    c.execute(QStringLiteral("INSERT INTO QELTA.USUARIO_BANCO (USUARIO, USER_ID, SENHA_HASH, DATA_CRIACAO) "
                             "SELECT :usuario, COALESCE(MAX(USER_ID), 0) + 1, :hash, qelta_sysdate() "
                             "FROM QELTA.USUARIO_BANCO"),
              {{QStringLiteral("usuario"), name}, {QStringLiteral("hash"), hash}});
    tx.commit();
}

void setPassword(Connection& c, const QString& user, const QString& password) {
    refuseOnPostgres(c);
    const QString name = checkedName(user);
    const QString hash = hashPassword(password);
    const ResultSet r = c.execute(QStringLiteral("UPDATE QELTA.USUARIO_BANCO SET SENHA_HASH = :hash, "
                                                 "DATA_ALTERACAO = qelta_sysdate() WHERE USUARIO = :usuario"),
                                  {{QStringLiteral("usuario"), name}, {QStringLiteral("hash"), hash}});
    // An UPDATE that matches no row is not an error to the database, so an unknown name is
    // detected by the count.
    if (r.rowsAffected == 0)
        throw UserError(QStringLiteral("O usuário %1 não existe.").arg(name));
}

QStringList listUsers(Connection& c) {
    refuseOnPostgres(c);
    QStringList names;
    for (const auto& row :
         c.execute(QStringLiteral("SELECT USUARIO FROM QELTA.USUARIO_BANCO ORDER BY USUARIO")).rows)
        names << row[0].toString();
    return names;
}

} // namespace qelta::db::accounts
