// Password checks: the one place the login, the re-authentication dialogs and the editor's
// release authorisation ask; the embedded plant's accounts; qelta-tool user.

#include "../../shell/ShellFixture.h"
#include "StationFixture.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalhe.h"
#include "shell/CommonRoutines.h"
#include "station/screens/ImpressaoEtiquetasLogin.h"
#include "station/screens/VerificaSenha.h"

#include <QLineEdit>
#include <QTest>

using namespace qelta;

namespace {

// Tries each place that asks for a password with right and wrong input, on both backends where the
// case allows it. The fixture joins the station's set-up with the shell's, so criaOperador gives
// an account and messages records what the dialogs say. The first tests call the account functions
// directly, the later ones go through the dialogs and their flags. The last one stands apart from
// the fixture: it runs the command line tool on a plant in a temporary directory and then opens
// that plant to see which password counts.
class Passwords : public test::StationTestOn<test::ShellTest> {};
QELTA_BOTH_BACKENDS(Passwords);

TEST_P(Passwords, RightWrongAndUnknownThroughAPrivateSession) {
    // The quote and the backslash are the characters that need escaping inside a quoted connection
    // string value, so a slip in the quoting makes the right password fail.
    const QString nome = criaOperador(QStringLiteral("Senha'com\\aspas"));
    struct Caso {
        QString usuario, senha;
        bool aceita;
    };
    // User names match in either case but passwords do not: the second row passes with the name in
    // small letters, the third fails for a single small s.
    const Caso casos[] = {
        {nome, QStringLiteral("Senha'com\\aspas"), true},
        {nome.toLower(), QStringLiteral("Senha'com\\aspas"), true},
        {nome, QStringLiteral("senha'com\\aspas"), false},
        {nome, QString(), false},
        {nome, QStringLiteral("x' user='postgres"), false}, // quoted, never a keyword of its own
        {QStringLiteral("NINGUEM_AQUI"), QStringLiteral("Senha'com\\aspas"), false},
        {QString(), QString(), false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE((c.usuario + QStringLiteral(" / ") + c.senha).toStdString());
        // A check leaves nothing on standard error (the station's terminal log).
        testing::internal::CaptureStderr();
        auto sessao = db::accounts::openPrivateSession(conn(), c.usuario, c.senha);
        const std::string avisos = testing::internal::GetCapturedStderr();
        // The PostgreSQL client library can warn about its password file on standard error, so
        // that text must not appear even for a refused login.
        EXPECT_EQ(avisos.find("password file"), std::string::npos) << avisos;
        EXPECT_EQ(sessao != nullptr, c.aceita);
        // A refusal is a null session and not an exception, so it has to be tested before use.
        if (sessao) {
            // A real second session, as that user, that keeps no password.
            EXPECT_NE(sessao->nativeHandle(), conn().nativeHandle());
            // Compared in capitals, because one of the accepted cases logs in with the name in
            // small letters.
            EXPECT_EQ(sessao->execute(QStringLiteral("SELECT qelta_user()")).scalar().toString().toUpper(),
                      nome);
            EXPECT_FALSE(sessao->connectInfo().contains(QStringLiteral("aspas")));
        }
    }
    EXPECT_TRUE(db::accounts::userId(conn(), nome).isValid());
    EXPECT_FALSE(db::accounts::userId(conn(), QStringLiteral("NINGUEM_AQUI")).isValid());
}

// The embedded plant keeps an Argon2id hash, never the password; changing it invalidates the old one.
TEST_P(Passwords, EmbeddedAccountsKeepOnlyAHash) {
    if (GetParam() != db::Backend::Sqlite)
        GTEST_SKIP() << "PostgreSQL keeps its own roles";
    db::accounts::addUser(conn(), QStringLiteral("balanceiro"), QStringLiteral("primeira"));
    // The account was added in small letters and is looked up in capitals, so this also shows that
    // the name is stored folded.
    const QString hash = conn()
                             .execute(QStringLiteral(
                                 "SELECT SENHA_HASH FROM QELTA.USUARIO_BANCO WHERE USUARIO = 'BALANCEIRO'"))
                             .scalar()
                             .toString();
    EXPECT_TRUE(hash.startsWith(QStringLiteral("$argon2id$")));
    EXPECT_FALSE(hash.contains(QStringLiteral("primeira")));
    // BALANCEIRO is the same account as balanceiro, so adding it is a duplicate. The next call is
    // refused for the space in the name.
    EXPECT_THROW(db::accounts::addUser(conn(), QStringLiteral("BALANCEIRO"), QStringLiteral("outra")),
                 db::UserError);
    EXPECT_THROW(db::accounts::addUser(conn(), QStringLiteral("dois nomes"), QStringLiteral("x")),
                 db::UserError);
    // A third spelling of the name reaches the same account. From here on only the second password
    // may pass.
    db::accounts::setPassword(conn(), QStringLiteral("Balanceiro"), QStringLiteral("segunda"));
    EXPECT_FALSE(
        db::accounts::checkPassword(conn(), QStringLiteral("BALANCEIRO"), QStringLiteral("primeira")));
    EXPECT_TRUE(db::accounts::checkPassword(conn(), QStringLiteral("BALANCEIRO"), QStringLiteral("segunda")));
    EXPECT_THROW(db::accounts::setPassword(conn(), QStringLiteral("NINGUEM"), QStringLiteral("x")),
                 db::UserError);
    // Neither refused addUser left a row: besides the demo plant's two users there is only the new
    // one.
    EXPECT_EQ(
        db::accounts::listUsers(conn()),
        (QStringList{QStringLiteral("BALANCEIRO"), QStringLiteral("OPERADOR"), QStringLiteral("ROOT")}));
    // The demo plant's users with the passwords the README gives.
    EXPECT_TRUE(db::accounts::checkPassword(conn(), QStringLiteral("ROOT"), QStringLiteral("qelta")));
    EXPECT_TRUE(db::accounts::checkPassword(conn(), QStringLiteral("operador"), QStringLiteral("operador")));
}

// The editor's release authorisation by another user now checks the password on both backends.
TEST_P(Passwords, EditorReleaseAuthorisationUsesTheSameCheck) {
    const QString nome = criaOperador();
    // The check is called without building a dialog, so only its answer is tested here and no
    // window is involved.
    const auto& autentica = scheduling::TF_ProgramacaoOrdemProducaoDetalhePermissaoLiberacao::Autentica;
    EXPECT_TRUE(autentica(nome, QString::fromLatin1(kSenha)));
    EXPECT_FALSE(autentica(nome, QStringLiteral("errada")));
    EXPECT_FALSE(autentica(nome, QString()));
}

// Both dialogs: right and wrong password, the message, the private session gone afterwards.
TEST_P(Passwords, ReauthenticationDialogs) {
    const QString nome = criaOperador();
    station::TF_VerificaSenha verifica;
    verifica.show();
    verifica.edtUsuario->setText(nome);
    verifica.edtSenha->setText(QStringLiteral("errada"));
    // The click handler is called directly, so the flag and the message are ready on the next
    // line.
    verifica.SpeedButton2Click();
    EXPECT_FALSE(verifica.Conectou);
    ASSERT_FALSE(messages.shown.isEmpty());
    EXPECT_EQ(messages.shown.last().text, QString::fromUtf8("Senha e usuário não combinam !"));
    // A wrong password keeps this dialog open for another try, unlike the release dialog further
    // down.
    EXPECT_TRUE(verifica.isVisible());
    verifica.edtSenha->setText(QString::fromLatin1(kSenha));
    verifica.SpeedButton2Click();
    EXPECT_TRUE(verifica.Conectou);
    EXPECT_EQ(verifica.result(), QDialog::Accepted);

    station::TF_LoginLiberacaoPesagemDesossa libera;
    libera.show();
    // The current user is filled in beforehand; the test replaces it, as another person is to
    // authorise.
    EXPECT_EQ(libera.edtUsuario->text(), shell::UsuarioAtual());
    libera.edtUsuario->setText(nome);
    libera.edtSenha->setText(QStringLiteral("errada"));
    libera.SpeedButton2Click();
    EXPECT_FALSE(libera.Conected); // closes either way; the caller reads the flag
    // The failed try closed the dialog, so it is shown again. Only the password is entered anew;
    // the user name is still in its field, as the Username check confirms.
    libera.show();
    libera.edtSenha->setText(QString::fromLatin1(kSenha));
    libera.SpeedButton2Click();
    EXPECT_TRUE(libera.Conected);
    EXPECT_EQ(libera.Username, nome);
    EXPECT_TRUE(libera.UserCode.isValid());
}

// Passwords are case-sensitive: every password field keeps what the user types, and a password
// with capital letters typed key by key is accepted where it is asked.
TEST_P(Passwords, FieldsKeepCapitalLetters) {
    const QString senha = QStringLiteral("Linha-DOIS-b");
    const QString nome = criaOperador(senha);
    // Real key events are used because setText would not show a field that changes letters while
    // they are typed. The text is compared in full and the echo mode checked, so the field keeps
    // the capitals and still hides them on screen.
    const auto digita = [&](QLineEdit* campo) {
        campo->clear();
        campo->setFocus();
        QTest::keyClicks(campo, senha);
        EXPECT_EQ(campo->text(), senha) << campo->objectName().toStdString();
        EXPECT_EQ(campo->echoMode(), QLineEdit::Password);
    };

    station::TF_ImpressaoEtiquetasLogin login;
    // Only the field is tested in the login; the three dialogs after it also submit what was
    // typed.
    digita(login.edtSenha);

    station::TF_VerificaSenha verifica;
    verifica.show();
    verifica.edtUsuario->setText(nome);
    digita(verifica.edtSenha);
    verifica.SpeedButton2Click();
    EXPECT_TRUE(verifica.Conectou);

    station::TF_LoginLiberacaoPesagemDesossa libera;
    libera.show();
    libera.edtUsuario->setText(nome);
    digita(libera.edtSenha);
    libera.SpeedButton2Click();
    EXPECT_TRUE(libera.Conected);

    scheduling::TF_ProgramacaoOrdemProducaoDetalhePermissaoLiberacao permissao;
    permissao.Edit1->setText(nome);
    digita(permissao.Edit2);
    permissao.tentaConectar();
    // This flag is compared with the number 1, unlike the Conectou of the dialog above, which is
    // tested as a truth value.
    EXPECT_EQ(permissao.Conectou, 1);
}

// qelta-tool user: the password comes from standard input, never from the command line, and
// is never printed.
TEST(UserTool, AddPasswdListOnAnEmbeddedPlant) {
    QTemporaryDir dir;
    // Runs the tool once and returns its exit code. Every password in this test contains s3nh@, so
    // one search over both output streams covers all calls. Closing the write channel gives the
    // tool an end of input, without which it could wait for more.
    const auto tool = [&](const QStringList& args, const QByteArray& input, QByteArray* saida = nullptr) {
        QProcess p;
        p.start(QStringLiteral(QELTA_TOOL), QStringList{QStringLiteral("--data-dir"), dir.path()} + args);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(60000);
        const QByteArray tudo = p.readAllStandardOutput() + p.readAllStandardError();
        EXPECT_FALSE(tudo.contains("s3nh@"));
        if (saida)
            *saida = tudo;
        return p.exitCode();
    };
    // An assertion that stops the test, because the user commands below need the plant to exist.
    ASSERT_EQ(tool({QStringLiteral("db"), QStringLiteral("create")}, {}), 0);
    EXPECT_EQ(
        tool({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("encarregado")}, "s3nh@-1\n"), 0);
    // Exit code 1 is a refused request: here a name that differs only in case, next an empty
    // password.
    EXPECT_EQ(
        tool({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("ENCARREGADO")}, "s3nh@-2\n"), 1);
    EXPECT_EQ(tool({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("vazio")}, "\n"), 1);
    EXPECT_EQ(
        tool({QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("encarregado")}, "s3nh@-3\n"),
        0);
    QByteArray lista;
    EXPECT_EQ(tool({QStringLiteral("user"), QStringLiteral("list")}, {}, &lista), 0);
    // A newly created plant has no demo users, and neither the duplicate nor vazio was added.
    EXPECT_EQ(lista.trimmed(), QByteArray("ENCARREGADO"));
    // A password given as an argument is a usage error with code 2, apart from the 1 of a refused
    // request. The search in tool also makes sure the message does not repeat it.
    EXPECT_EQ(
        tool({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("x"), QStringLiteral("s3nh@")},
             {}),
        2);

    auto c = db::Connection::openSqlite(dir.path());
    // The plant is opened directly to see the effect of passwd: the third password counts and the
    // first no longer does.
    EXPECT_TRUE(db::accounts::checkPassword(*c, QStringLiteral("ENCARREGADO"), QStringLiteral("s3nh@-3")));
    EXPECT_FALSE(db::accounts::checkPassword(*c, QStringLiteral("ENCARREGADO"), QStringLiteral("s3nh@-1")));
}

} // namespace
