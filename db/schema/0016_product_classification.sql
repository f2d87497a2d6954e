-- The product classification holds codes of up to three letters ("CCO": bone-in carcass cuts,
-- which take the trolley and hanger tares at the label station).
ALTER TABLE QELTA_VEN.PRODUTO ALTER COLUMN TIPO_CLASSIFICACAO TYPE VARCHAR(3);
