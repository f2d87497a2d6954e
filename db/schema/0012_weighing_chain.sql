-- The raw-material row of the destination order that consumes an item's output automatically.
ALTER TABLE QELTA_PCP.ITEM_TABELA_PCP ADD COLUMN ID_ORDEM_PRODUCAO_PROCESSO NUMERIC;
