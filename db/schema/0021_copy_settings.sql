-- The kind of a material: P product (what a production order may make), I input, E packaging.
ALTER TABLE QELTA_MAT.MATERIAL ADD COLUMN TIPO_MATERIAL VARCHAR(1);

-- Lines of every allowed company may be chosen when planning is centralised (1).
ALTER TABLE QELTA.CONFIG_QELTA ADD COLUMN PCP_CENTRALIZADO NUMERIC;
