-- The demo materials print their boxes on the demo ZPL box label, so a box of any demo product
-- finds its layout when its order item names none.
UPDATE QELTA_MAT.MATERIAL SET ID_LAYOUT_EXP = 901 WHERE ID_LAYOUT_EXP IS NULL;
