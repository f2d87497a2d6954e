-- Accounts of the embedded demo plant (Argon2id hashes; the demo passwords are in README.md):
-- ROOT "qelta", OPERADOR "operador". A PostgreSQL plant checks its own roles instead.
INSERT INTO QELTA.USUARIO_BANCO (USUARIO, USER_ID, SENHA_HASH) VALUES ('ROOT', 1, '$argon2id$v=19$m=65536,t=2,p=1$eSEUFmDLWsgz5er4KuNP4g$Gldpq0v8m2Z5xLDbSV70LXBKosAE4wKZEPZIqHPusl4');
INSERT INTO QELTA.USUARIO_BANCO (USUARIO, USER_ID, SENHA_HASH) VALUES ('OPERADOR', 2, '$argon2id$v=19$m=65536,t=2,p=1$OMuKWc9kx3TWhWsGpYtnNQ$8J4Q92cKceZVCwU7PJ6CIYiMZkoug3PNCQcsY2ydMY8');
