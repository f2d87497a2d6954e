/*
 * Logs the session user into the station through the real login dialog and hands the opened
 * station window to a test body. SetUp first gives that user production lines, an employee row
 * and, on SQLite, an account with the known password. entra then presses Return in the dialog; the
 * messages.onModal hook receives the station window while that key press is still being handled,
 * runs the body and closes the window. So the body has finished by the time the key press returns.
 */
#pragma once

// The station screen opened through its login by the session user, with pictures of it.

#include "../shell/ShellFixture.h"
#include "StationFixture.h"
#include "WidgetDriving.h"
#include "shell/CommonRoutines.h"
#include "station/screens/ImpressaoEtiquetas.h"
#include "station/screens/ImpressaoEtiquetasLogin.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>

namespace qelta::test {

class Screens : public StationTestOn<ShellTest> {
protected:
    void SetUp() override {
        StationTestOn::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // inserts would run on a fixture that was not prepared.
        if (IsSkipped())
            return;
        usuario = shell::UsuarioAtual();
        // The session user works every line kind (the demo plant knows ROOT and POSTGRES).
        conn().execute(
            QStringLiteral(
                "INSERT INTO QELTA_PCP.USUARIO_LINHA_PRODUCAO (ID_LINHA_PRODUCAO, USUARIO) "
                "SELECT ID_LINHA_PRODUCAO, CAST(:u AS VARCHAR(30)) FROM QELTA_PCP.LINHA_PRODUCAO WHERE "
                "ID_LINHA_PRODUCAO NOT IN "
                "(SELECT ID_LINHA_PRODUCAO FROM QELTA_PCP.USUARIO_LINHA_PRODUCAO WHERE USUARIO = :u)"),
            {{QStringLiteral("u"), usuario}});
        // CONFIG_QELTA only supplies one source row, the one with the lowest id, so a single
        // employee is inserted, or none if the user already has a row. The comparison needs
        // usuario in upper case.
        conn().execute(
            QStringLiteral("INSERT INTO QELTA_RH.FUNCIONARIO (ID_FUNCIONARIO, NOME, USERNAME, "
                           "IMPRIMIR_ETIQUETA_DESOSSA, "
                           "IMPRIMIR_ETIQUETA_MIUDOS, IMPRIMIR_ETIQUETA_TENDAL, IMPRIMIR_ETIQUETA_EMBUTIDOS, "
                           "IMPRIMIR_ETIQ_INDUSTRIALIZADO, UTILIZA_PESO_PADRAO) SELECT 99, 'USUARIO DA "
                           "SESSAO', CAST(:u AS VARCHAR(30)), "
                           "1, 1, 1, 1, 1, 1 FROM QELTA.CONFIG_QELTA WHERE NOT EXISTS (SELECT 1 FROM "
                           "QELTA_RH.FUNCIONARIO "
                           "WHERE UPPER(USERNAME) = :u) AND ID_CONFIG = (SELECT MIN(ID_CONFIG) FROM "
                           "QELTA.CONFIG_QELTA)"),
            {{QStringLiteral("u"), usuario}});
        if (GetParam() == db::Backend::Sqlite) {
            if (db::accounts::listUsers(conn()).contains(usuario))
                db::accounts::setPassword(conn(), usuario, QString::fromLatin1(kSenha));
            else
                db::accounts::addUser(conn(), usuario, QString::fromLatin1(kSenha));
        }
        QDir().mkpath(QStringLiteral(QELTA_SCREENSHOT_DIR));
    }
    void TearDown() override {
        station::TF_ImpressaoEtiquetasLogin::aoAbrirEstacao() = {};
        StationTestOn::TearDown();
    }
    // The qualified name is needed: a plain foto would find this member again and recurse.
    static void foto(QWidget& w, const char* arquivo) { qelta::test::foto(w, arquivo); }
    static void tecla(QWidget& w, int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget* alvo = QApplication::focusWidget() && QApplication::focusWidget()->window() == &w
                            ? QApplication::focusWidget()
                            : &w;
        QTest::keyClick(alvo, Qt::Key(k), m);
    }
    // Opens the login, types the password and runs `naEstacao` on the station screen shown.
    void entra(const std::function<void(station::TF_ImpressaoEtiquetas&)>& naEstacao,
               const char* fotoLogin = nullptr) {
        station::TF_ImpressaoEtiquetasLogin login;
        mostra(login);
        EXPECT_EQ(login.edtUsuario->text(), usuario);
        EXPECT_TRUE(login.edtUsuario->isReadOnly());
        EXPECT_EQ(login.cmbPortaImpressora->count(), 8);
        if (fotoLogin)
            foto(login, fotoLogin);
        login.edtSenha->setText(QString::fromLatin1(kSenha));
        bool abriu = false;
        // Must be set before Return is pressed, because the station opens during that key press.
        messages.onModal = [&](QWidget& w) {
            if (auto* s = qobject_cast<station::TF_ImpressaoEtiquetas*>(&w)) {
                abriu = true;
                s->resize(1024, 768);
                mostra(*s);
                naEstacao(*s);
                s->close();
                return 0;
            }
            return outroModal ? outroModal(w) : 0;
        };
        tecla(login, Qt::Key_Return);
        EXPECT_TRUE(abriu);
        // The hook holds references to locals of this function, so it must not outlive the call.
        messages.onModal = {};
    }
    QString usuario;
    std::function<int(QWidget&)> outroModal; // modal windows opened from the station
};

} // namespace qelta::test
