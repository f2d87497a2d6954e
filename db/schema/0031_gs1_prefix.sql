-- The company's GS1 company prefix (7 to 10 digits), from which pallet labels build their SSCC.
ALTER TABLE QELTA_PCP.PARAMETROS ADD COLUMN PREFIXO_GS1 VARCHAR(12);
