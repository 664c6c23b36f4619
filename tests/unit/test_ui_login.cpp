// The sign-in screen driven through a real AppState and a scriptable service, controls found by the
// names a screen reader hears.
#include "app/state/app_messages.h"
#include "app/ui/screens/login_screen.h"
#include "app/ui/shell/shell_window.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/banner.h"
#include "app/ui/widgets/labeled_field.h"
#include "tests/support/app_state_fixture.h"
#include "tests/support/fakes/fake_opener.h"
#include "tests/support/ui_find.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

namespace {

// A signed-out AppState and a sign-in screen in a 400 × 700 window.
struct LoginFixture {
    AppStateFixture f;
    std::unique_ptr<LoginScreen> screen;

    explicit LoginFixture(std::optional<Json> lastEmail = std::nullopt) {
        if (lastEmail) {
            f.store->data["email"] = *lastEmail;
            waitTask(f.store->save());
        }
        waitTask(f.app->init());
        screen = std::make_unique<LoginScreen>(*f.app);
        screen->resize(400, 700);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
    }
    QLineEdit* email() const { return ui::find<QLineEdit>(screen.get(), QStringLiteral("Work email")); }
    QLineEdit* password() const { return ui::find<QLineEdit>(screen.get(), QStringLiteral("Password")); }
    QPushButton* button(const QString& name) const { return ui::find<QPushButton>(screen.get(), name); }
    QString fieldError(QLineEdit* edit) const { return edit->accessibleDescription(); }
    Banner* errorBox() const {
        for (Banner* b : screen->findChildren<Banner*>())
            if (b->isVisibleTo(screen.get()))
                return b;
        return nullptr;
    }
    int logins() const { return static_cast<int>(f.requestsTo("/v1/auth/login").size()); }
};

} // namespace

class TestUiLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { buildTheme(*qApp); }

    void emailPrefilled_data() {
        QTest::addColumn<Json>("stored"); // null: nothing stored (first start)
        QTest::addColumn<QString>("shown");
        QTest::newRow("last user's email") << Json("ada@example.com") << "ada@example.com";
        QTest::newRow("first start") << Json() << "";
        QTest::newRow("not a text") << Json(42) << "";
    }
    void emailPrefilled() {
        QFETCH(Json, stored);
        QFETCH(QString, shown);
        LoginFixture l(stored.is_null() ? std::nullopt : std::optional<Json>(stored));
        QCOMPARE(l.f.app->phase, Phase::signedOut);
        QCOMPARE(l.email()->text(), shown);
        QVERIFY(l.password()->text().isEmpty());
        QCOMPARE(l.password()->echoMode(), QLineEdit::Password);
    }

    // Both checks run together, only on submit; nothing is sent unless both pass.
    void fieldChecks_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("passwordError");
        const QString noEmail = QStringLiteral("Enter your work email");
        const QString noPassword = QStringLiteral("Enter your password");
        QTest::newRow("both empty") << ""
                                    << "" << noEmail << noPassword;
        QTest::newRow("no @") << "ada.example.com"
                              << "pw" << noEmail << "";
        QTest::newRow("no password") << "ada@example.com"
                                     << ""
                                     << "" << noPassword;
        QTest::newRow("only @ passes") << "@"
                                       << "pw"
                                       << ""
                                       << "";
        QTest::newRow("spaces kept for the service") << " ada@example.com "
                                                     << " pw "
                                                     << ""
                                                     << "";
    }
    void fieldChecks() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, emailError);
        QFETCH(QString, passwordError);
        LoginFixture l;
        l.f.route("POST", "/v1/auth/login", TestReply::hang());
        QTest::keyClicks(l.email(), email);
        QTest::keyClicks(l.password(), password);
        // Nothing is checked while typing.
        QVERIFY(l.fieldError(l.email()).isEmpty());
        QTest::mouseClick(l.button(QStringLiteral("Sign in")), Qt::LeftButton);
        QCOMPARE(l.fieldError(l.email()), emailError);
        QCOMPARE(l.fieldError(l.password()), passwordError);
        const bool sends = emailError.isEmpty() && passwordError.isEmpty();
        if (sends) {
            QTRY_COMPARE(l.logins(), 1);
            const Json body = l.f.requestsTo("/v1/auth/login").first().json();
            QCOMPARE(body["password"], Json(password.toStdString()));
        } else {
            QTest::qWait(50);
            QCOMPARE(l.logins(), 0);
            QVERIFY(!l.f.app->busy);
        }
    }

    // Enter in the email moves on; Enter in the password submits, also while a sign-in runs.
    void enterKeysAndBusy() {
        LoginFixture l(Json("ada@example.com"));
        l.f.route("POST", "/v1/auth/login", TestReply::hang());
        l.email()->setFocus();
        QTest::keyClick(l.email(), Qt::Key_Return);
        QVERIFY(l.password()->hasFocus());
        QTest::keyClicks(l.password(), QStringLiteral("secret"));
        QTest::keyClick(l.password(), Qt::Key_Return);
        QTRY_VERIFY(l.f.app->busy);
        QVERIFY(!l.button(QStringLiteral("Sign in")));
        QPushButton* busyButton = l.button(QStringLiteral("Signing in\u2026"));
        QVERIFY(busyButton);
        QVERIFY(!busyButton->isEnabled());
        QTest::keyClick(l.password(), Qt::Key_Return);
        QTRY_COMPARE(l.logins(), 2);
    }

    // The eye flips between hidden and shown, keeps the text and names itself by its tooltip.
    void eyeButton() {
        LoginFixture l;
        QTest::keyClicks(l.password(), QStringLiteral("s3cret"));
        auto* show = ui::find<QAbstractButton>(l.screen.get(), QStringLiteral("Show password"));
        QVERIFY(show);
        QCOMPARE(show->toolTip(), QStringLiteral("Show password"));
        QTest::mouseClick(show, Qt::LeftButton);
        QCOMPARE(l.password()->echoMode(), QLineEdit::Normal);
        QCOMPARE(l.password()->text(), QStringLiteral("s3cret"));
        auto* hide = ui::find<QAbstractButton>(l.screen.get(), QStringLiteral("Hide password"));
        QCOMPARE(hide, show);
        QTest::mouseClick(hide, Qt::LeftButton);
        QCOMPARE(l.password()->echoMode(), QLineEdit::Password);
        QCOMPARE(l.password()->text(), QStringLiteral("s3cret"));
    }

    // A failed attempt's message stays while the user edits and goes when the next attempt starts.
    void errorStaysUntilNextAttempt() {
        LoginFixture l(Json("ada@example.com"));
        l.f.down = true;
        l.f.route("POST", "/v1/auth/login", TestReply::hang());
        QVERIFY(!l.errorBox());
        QTest::keyClicks(l.password(), QStringLiteral("pw"));
        QTest::keyClick(l.password(), Qt::Key_Return);
        QTRY_VERIFY(l.errorBox());
        QCOMPARE(l.errorBox()->text(), messages::cannotReach());
        QVERIFY(l.button(QStringLiteral("Sign in"))->isEnabled());
        QTest::keyClicks(l.email(), QStringLiteral("x"));
        QTest::keyClick(l.password(), Qt::Key_Backspace);
        QVERIFY(l.errorBox());
        l.f.down = false;
        QTest::keyClicks(l.password(), QStringLiteral("w"));
        QTest::keyClick(l.password(), Qt::Key_Return);
        QTRY_VERIFY(l.f.app->busy);
        QVERIFY(!l.errorBox());
    }

    void forgotPasswordOpensTheSite() {
        qputenv("ORVALEN_WEBSITE_URL", "https://orvalen.example");
        FakeOpener opener;
        LoginFixture l;
        QTest::mouseClick(l.button(QStringLiteral("Forgot password?")), Qt::LeftButton);
        QTRY_COMPARE(opener.calls().size(), 1);
        QCOMPARE(opener.calls().first(), QStringList{QStringLiteral("https://orvalen.example/forgot")});
        qunsetenv("ORVALEN_WEBSITE_URL");
    }

    // Change notifications keep the typed text, the caret and the focus.
    void typingSurvivesNotifications() {
        LoginFixture l;
        l.email()->setFocus();
        QTest::keyClicks(l.email(), QStringLiteral("ada@exam"));
        l.email()->setCursorPosition(3);
        for (int i = 0; i < 5; ++i)
            l.f.app->notify();
        QVERIFY(l.email()->hasFocus());
        QCOMPARE(l.email()->text(), QStringLiteral("ada@exam"));
        QCOMPARE(l.email()->cursorPosition(), 3);
    }

    // The screen made after a session ended already has its message: the box looks exactly as it does
    // when the message arrives on a screen already shown (padding kept, as tall as its text).
    void errorBoxPresentFromTheStart() {
        QRect later;
        {
            LoginFixture l;
            l.f.app->error = messages::sessionEnded();
            l.f.app->notify();
            QTRY_VERIFY(l.errorBox());
            QTest::qWait(20);
            later = l.errorBox()->geometry();
        }
        // As the shell does it: the screen is made on its own, then put into the shown window.
        AppStateFixture f;
        waitTask(f.app->init());
        f.app->error = messages::sessionEnded();
        ShellWindow window;
        window.resize(400, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* made = new LoginScreen(*f.app);
        window.setContent(made);
        LoginScreen& screen = *made;
        Banner* box = screen.findChild<Banner*>();
        QVERIFY(box && box->isVisible());
        QTest::qWait(20);
        QCOMPARE(box->contentsMargins(), QMargins(12, 10, 12, 10));
        QCOMPARE(box->geometry(), later);
        QVERIFY(box->height() >= box->heightForWidth(box->width()));
        // Keyboard: Return on the focused "Sign in" submits (the checks run and name the empty password).
        QPushButton* signIn = ui::find<QPushButton>(&screen, QStringLiteral("Sign in"));
        signIn->setFocus(Qt::TabFocusReason);
        QTest::keyClick(signIn, Qt::Key_Return);
        QCOMPARE(ui::find<QLineEdit>(&screen, QStringLiteral("Password"))->accessibleDescription(),
                 QStringLiteral("Enter your password"));
    }

    void everyControlIsNamed() {
        LoginFixture l;
        const QStringList names = ui::names(l.screen.get());
        for (const char* name :
             {"Sign in to start tracking", "Use the same email and password as the Orvalen website.",
              "Work email", "Password", "Show password", "Sign in", "Forgot password?",
              "No account yet? Your company admin invites you from the Orvalen dashboard.", "Version 1.0.3"})
            QVERIFY2(names.contains(QString::fromUtf8(name)), name);
    }
};

QTEST_MAIN(TestUiLogin)
#include "test_ui_login.moc"
