-- A station has at most one open stop, also when two of its processes open one at the same
-- moment: ESTACAO_PARADA_ABERTA holds the station name while the stop is open and is emptied
-- when it closes, and its unique index refuses a second open stop of the same station.
ALTER TABLE QELTA_PCP.CONTROLE_PARADA_PRODUCAO ADD COLUMN ESTACAO_PARADA_ABERTA VARCHAR(100);
UPDATE QELTA_PCP.CONTROLE_PARADA_PRODUCAO SET ESTACAO_PARADA_ABERTA = ESTACAO_TRABALHO
 WHERE DATA_HORA_FINAL IS NULL
   AND ID_CONTROLE_PARADA_PRODUCAO = (SELECT MAX(P.ID_CONTROLE_PARADA_PRODUCAO)
                                        FROM QELTA_PCP.CONTROLE_PARADA_PRODUCAO P
                                       WHERE P.ESTACAO_TRABALHO = QELTA_PCP.CONTROLE_PARADA_PRODUCAO.ESTACAO_TRABALHO
                                         AND P.DATA_HORA_FINAL IS NULL);
CREATE UNIQUE INDEX UX_CONTROLE_PARADA_ABERTA ON QELTA_PCP.CONTROLE_PARADA_PRODUCAO (ESTACAO_PARADA_ABERTA);
