-- Where a finished pallet is stored: the warehouse address it was allocated to (its chamber is
-- ID_CAMARA). Set by the pallet allocation when the order item addresses pallets itself.
ALTER TABLE QELTA_PCP.PALLET ADD COLUMN ID_ENDERECO_ALMOXARIFADO NUMERIC;
