-- Lines of every allowed company may be chosen when planning is centralised (1).
ALTER TABLE QELTA.CONFIG_QELTA ADD COLUMN PCP_CENTRALIZADO NUMERIC;
