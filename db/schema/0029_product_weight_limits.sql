-- A product's own box weight limits and label date format; an item made of it takes them when it
-- is typed (null limits: the gross weight give or take the company's weight variation; null
-- format: the item's own).
ALTER TABLE QELTA_VEN.PRODUTO ADD COLUMN LIMITE_PESO_MINIMO NUMERIC;
ALTER TABLE QELTA_VEN.PRODUTO ADD COLUMN LIMITE_PESO_MAXIMO NUMERIC;
ALTER TABLE QELTA_VEN.PRODUTO ADD COLUMN FORMATO_PADRAO_DATA VARCHAR(20);
