-- The kind of a material: P product (what a production order may make), I input, E packaging.
ALTER TABLE QELTA_MAT.MATERIAL ADD COLUMN TIPO_MATERIAL VARCHAR(1);
