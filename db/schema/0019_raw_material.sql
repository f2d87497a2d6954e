-- Raw material of production orders: what a cutting mix is made of and yields, the slaughter
-- schedule's pace, which lines check the origin of their raw material, and the kind of a material.

ALTER TABLE QELTA_PCP.LINHA_PRODUCAO ADD COLUMN ATIVAR_VALIDACAO_PROCEDENCIA NUMERIC;

-- Slaughter start ('HH:MM') and heads slaughtered per hour: the schedule's start forecast.
ALTER TABLE QELTA_PEC.PARAMETROS ADD COLUMN HORA_INICIO_ABATE VARCHAR(5);
ALTER TABLE QELTA_PEC.PARAMETROS ADD COLUMN QUANTIDADE_CABECA_ABATE_HORA NUMERIC;

-- P: a product material.
ALTER TABLE QELTA_MAT.MATERIAL ADD COLUMN TIPO_MATERIAL VARCHAR(1);

-- Products of a cutting mix: TIPO M raw material taken, P product made; PERCENTUAL of the
-- programmed quantity.
CREATE TABLE QELTA_PCP.MIX_CORTE_PRODUTO (
    ID_MIX_CORTE_PRODUTO  NUMERIC NOT NULL PRIMARY KEY,
    ID_MIX_CORTE          NUMERIC NOT NULL REFERENCES QELTA_PCP.MIX_CORTE (ID_MIX_CORTE),
    SEQUENCIAL_PRODUTO    NUMERIC NOT NULL,
    TIPO                  VARCHAR(1) NOT NULL,
    PERCENTUAL            NUMERIC NOT NULL
);
CREATE INDEX IX_MIX_CORTE_PRODUTO_MIX ON QELTA_PCP.MIX_CORTE_PRODUTO (ID_MIX_CORTE);
