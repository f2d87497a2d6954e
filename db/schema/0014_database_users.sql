-- Accounts of the embedded plant, which has no database server to own them: the login and the
-- password checks of the station and the order editor verify a password against its Argon2id
-- hash (libsodium's encoded form, salt and costs included). The password itself is never kept.
-- A PostgreSQL plant checks passwords against its own roles; rows here are not used there.
CREATE TABLE QELTA.USUARIO_BANCO (
    USUARIO VARCHAR(128) NOT NULL PRIMARY KEY,
    USER_ID NUMERIC NOT NULL,
    SENHA_HASH VARCHAR(255) NOT NULL,
    DATA_CRIACAO TIMESTAMP,
    DATA_ALTERACAO TIMESTAMP
);
CREATE UNIQUE INDEX USUARIO_BANCO_USER_ID ON QELTA.USUARIO_BANCO (USER_ID);
