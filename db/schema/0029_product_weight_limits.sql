-- A product's own box weight limits; an item made of it takes them when it is typed (null: the
-- gross weight give or take the company's weight variation).
ALTER TABLE QELTA_VEN.PRODUTO ADD COLUMN LIMITE_PESO_MINIMO NUMERIC;
ALTER TABLE QELTA_VEN.PRODUTO ADD COLUMN LIMITE_PESO_MAXIMO NUMERIC;
