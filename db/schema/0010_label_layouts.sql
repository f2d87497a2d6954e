-- Label layouts: what a label prints and how. A layout is either a record layout (ordered
-- records of ordered fields, each record one line of printer text) or a template layout (a
-- complete printer program per printer resolution with <<COLUMN>> placeholders). Layouts are
-- edited outside the library; the library reads them and records their last use.

CREATE TABLE QELTA_VEN.LAYOUT_EXP (
    ID_LAYOUT_EXP           NUMERIC NOT NULL PRIMARY KEY,
    DESCRICAO               VARCHAR(200),
    CODIGO_EMPRESA          NUMERIC,
    ATIVO                   NUMERIC,
    SQL                     TEXT,
    NOVO_LAYOUT             NUMERIC,
    LAYOUT_ETIQUETA         TEXT,
    LAYOUT_ETIQUETA_300DPI  TEXT,
    LAYOUT_ETIQUETA_600DPI  TEXT,
    PREFIXO                 VARCHAR(60),
    EXTENSAO                VARCHAR(20),
    TIPO                    VARCHAR(10),
    ID_IDIOMA               NUMERIC,
    DATA_UTILIZACAO         TIMESTAMP
);
CREATE SEQUENCE QELTA_VEN.SQ_LAYOUT_EXP;
CREATE INDEX IX_LAYOUT_EXP_EMPRESA ON QELTA_VEN.LAYOUT_EXP (CODIGO_EMPRESA);

-- Records of a record layout; ORDEM is also the record's number in the printed column names.
CREATE TABLE QELTA_VEN.LAYOUT_EXP_REGISTRO (
    ID_LAYOUT_EXP_REGISTRO  NUMERIC NOT NULL PRIMARY KEY,
    ID_LAYOUT_EXP           NUMERIC NOT NULL REFERENCES QELTA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP),
    ORDEM                   NUMERIC NOT NULL,
    FIXO                    NUMERIC
);
CREATE SEQUENCE QELTA_VEN.SQ_LAYOUT_EXP_REGISTRO;
CREATE INDEX IX_LAYOUT_EXP_REGISTRO_LAYOUT ON QELTA_VEN.LAYOUT_EXP_REGISTRO (ID_LAYOUT_EXP, ORDEM);

-- Fields of a record. TIPO 'V': a column of the layout's SQL; 'U': a column holding Unicode text
-- as hexadecimal; anything else: the fixed text of CONTEUDO.
CREATE TABLE QELTA_VEN.LAYOUT_EXP_CAMPO (
    ID_LAYOUT_EXP_CAMPO     NUMERIC NOT NULL PRIMARY KEY,
    ID_LAYOUT_EXP_REGISTRO  NUMERIC NOT NULL REFERENCES QELTA_VEN.LAYOUT_EXP_REGISTRO (ID_LAYOUT_EXP_REGISTRO),
    ORDEM                   NUMERIC NOT NULL,
    TIPO                    VARCHAR(1),
    CONTEUDO                VARCHAR(4000),
    FORMATO                 VARCHAR(100),
    TAMANHO                 NUMERIC,
    NOME                    VARCHAR(100),
    ELIMINA_ESPACO_VAZIO    NUMERIC
);
CREATE SEQUENCE QELTA_VEN.SQ_LAYOUT_EXP_CAMPO;
CREATE INDEX IX_LAYOUT_EXP_CAMPO_REGISTRO ON QELTA_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_REGISTRO, ORDEM);
