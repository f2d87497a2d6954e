-- The integration log's situations are longer than 30 characters ("Conexão Recusada (Servidor não
-- está online)"). SQLite does not bound text lengths, so the change matters to PostgreSQL only.
ALTER TABLE QELTA_MAT.INTEGRACAO_LOG ALTER COLUMN SITUACAO TYPE VARCHAR(60);
