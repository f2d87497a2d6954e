-- What planning an order item reads beyond the earlier steps.

-- How a sales order is paid in advance: PRE_PAGAMENTO 'P' before production (an advance payment
-- order must be linked before its items are planned), 'F' at invoicing; null reads as 'P'.
ALTER TABLE QELTA_VEN.ORDEM_VENDA ADD COLUMN PRE_PAGAMENTO VARCHAR(1);

-- Invoices of sales orders; advance payments may be linked to the invoice instead of the order.
CREATE TABLE QELTA_VEN.INVOICE (
    ID_INVOICE      NUMERIC NOT NULL PRIMARY KEY,
    ID_ORDEM_VENDA  NUMERIC NOT NULL REFERENCES QELTA_VEN.ORDEM_VENDA (ID_ORDEM_VENDA),
    NUMERO          VARCHAR(30),
    DATA_EMISSAO    TIMESTAMP
);
CREATE INDEX IX_INVOICE_ORDEM_VENDA ON QELTA_VEN.INVOICE (ID_ORDEM_VENDA);

-- Chambers and warehouse addresses as the planner picks them for an item: the chamber's
-- number, the address's search code and description, and whether each is in use.
ALTER TABLE QELTA_MAT.CAMARA ADD COLUMN NUMERO_CAMARA NUMERIC;
ALTER TABLE QELTA_MAT.CAMARA ADD COLUMN ATIVO NUMERIC;
ALTER TABLE QELTA_MAT.ENDERECO_ALMOXARIFADO ADD COLUMN BUSCA VARCHAR(30);
ALTER TABLE QELTA_MAT.ENDERECO_ALMOXARIFADO ADD COLUMN DESCRICAO VARCHAR(100);
ALTER TABLE QELTA_MAT.ENDERECO_ALMOXARIFADO ADD COLUMN ATIVO NUMERIC;
