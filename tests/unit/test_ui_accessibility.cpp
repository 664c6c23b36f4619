// What assistive tools are told, read where the platform's bridge reads it: the accessibility events on
// their way to it (recorded by an update handler put in front of it) and the interfaces it asks.
#include "app/ui/screens/login_screen.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/accessibility_events.h"
#include "app/ui/widgets/banner.h"
#include "app/ui/widgets/scroll_area.h"
#include "tests/support/app_state_fixture.h"
#include "tests/support/ui_find.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

struct Seen {
    QAccessible::Event type;
    QObject* object;
    QString inserted;
    QString removed;
};

std::vector<Seen> seen;

void record(QAccessibleEvent* event) {
    Seen s{event->type(), event->object(), {}, {}};
    if (event->type() == QAccessible::TextInserted)
        s.inserted = static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
    else if (event->type() == QAccessible::TextRemoved)
        s.removed = static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
    else if (event->type() == QAccessible::TextUpdated) {
        s.inserted = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
        s.removed = static_cast<QAccessibleTextUpdateEvent*>(event)->textRemoved();
    }
    seen.push_back(s);
}

// Every character an event about this object carried, inserted or removed.
QString carried(QObject* object) {
    QString all;
    for (const Seen& s : seen)
        if (s.object == object)
            all += s.inserted + s.removed;
    return all;
}

int alerts(QObject* object) {
    return static_cast<int>(std::count_if(seen.begin(), seen.end(), [object](const Seen& s) {
        return s.object == object && s.type == QAccessible::Alert;
    }));
}

QString bullets(int n) {
    return {n, QChar(0x2022)};
}

struct LoginFixture {
    AppStateFixture f;
    std::unique_ptr<LoginScreen> screen;

    LoginFixture() {
        waitTask(f.app->init());
        screen = std::make_unique<LoginScreen>(*f.app);
        screen->resize(400, 700);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
    }
    QLineEdit* field(const char* name) const {
        return ui::find<QLineEdit>(screen.get(), QString::fromUtf8(name));
    }
};

} // namespace

class TestUiAccessibility : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        buildTheme(*qApp);
        // The recorder stands where the platform's bridge would: the password filter hands it what passes.
        QAccessible::installUpdateHandler(record);
        accessibility_events::install();
        // Qt sends nothing while no bridge is active. The platform's goes live once the accessibility bus
        // runs (a screen reader starts it; here a call to it does) and the root object is set, as
        // QApplication::exec() sets it.
        QProcess call;
        call.setStandardOutputFile(QProcess::nullDevice());
        call.start(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                    QStringLiteral("org.a11y.Bus.GetAddress")});
        QVERIFY(call.waitForFinished());
        QCOMPARE(call.exitCode(), 0);
        QAccessible::setRootObject(qApp);
        QTRY_VERIFY(QAccessible::isActive());
    }
    void init() { seen.clear(); }

    // Every way text gets into or out of the hidden field reaches assistive tools as bullets only, as
    // many as the characters; the email field beside it reports its text as typed.
    void passwordNeverLeaves_data() {
        QTest::addColumn<int>("way");
        QTest::newRow("typed") << 0;
        QTest::newRow("typed, then erased") << 1;
        QTest::newRow("set and cleared by the program") << 2;
        QTest::newRow("typed over a selection") << 3;
    }
    void passwordNeverLeaves() {
        QFETCH(int, way);
        LoginFixture l;
        QLineEdit* password = l.field("Password");
        QLineEdit* email = l.field("Work email");
        const QString secret = QStringLiteral("s3cret-Pw");
        password->setFocus();
        switch (way) {
        case 0:
            QTest::keyClicks(password, secret);
            break;
        case 1:
            QTest::keyClicks(password, secret);
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(password, Qt::Key_Backspace);
            break;
        case 2:
            password->setText(secret);
            password->setText(secret + secret);
            password->clear();
            break;
        case 3:
            QTest::keyClicks(password, secret);
            password->selectAll();
            QTest::keyClicks(password, QStringLiteral("Zq"));
            break;
        }
        const QString told = carried(password);
        QVERIFY2(!told.isEmpty(), "the field still reports that its text changed");
        QCOMPARE(told, bullets(static_cast<int>(told.size())));
        QTest::keyClicks(email, QStringLiteral("ada@x"));
        QCOMPARE(carried(email), QStringLiteral("ada@x"));

        // Read back: no characters as text or value, only the count.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(password);
        QVERIFY(face && face->state().passwordEdit);
        QAccessibleTextInterface* text = face->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), static_cast<int>(password->text().size()));
        const QString masks = QStringLiteral("*") + QChar(0x2022);
        for (const QString& read : {text->text(0, text->characterCount()), face->text(QAccessible::Value)})
            for (const QChar c : read)
                QVERIFY2(masks.contains(c), qPrintable(read));
        QVERIFY(password->text().isEmpty() ||
                !face->text(QAccessible::Description).contains(password->text()));
    }

    // Once the user shows the password, the field is an ordinary one, as on screen.
    void shownPasswordReadsAsTyped() {
        LoginFixture l;
        QLineEdit* password = l.field("Password");
        QTest::mouseClick(ui::find<QAbstractButton>(l.screen.get(), QStringLiteral("Show password")),
                          Qt::LeftButton);
        QTest::keyClicks(password, QStringLiteral("pw"));
        QCOMPARE(carried(password), QStringLiteral("pw"));
        QVERIFY(!QAccessible::queryAccessibleInterface(password)->state().passwordEdit);
    }

    // A text field reached by Tab is reported to have the keyboard before its caret and selection are:
    // a screen reader names the field on that news only if it comes first.
    void focusToldBeforeCaret() {
        LoginFixture l;
        QApplication::setActiveWindow(l.screen.get());
        QTRY_VERIFY(l.screen->isActiveWindow());
        QLineEdit* email = l.field("Work email");
        QLineEdit* password = l.field("Password");
        email->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(email->hasFocus());
        seen.clear();
        QTest::keyClick(email, Qt::Key_Tab);
        QTRY_VERIFY(password->hasFocus());
        QTest::qWait(0); // anything held back for a turn of the event loop is out
        const auto first = [password](QAccessible::Event type) {
            const auto at = std::find_if(seen.begin(), seen.end(), [password, type](const Seen& s) {
                return s.object == password && s.type == type;
            });
            return at == seen.end() ? -1 : static_cast<int>(at - seen.begin());
        };
        const int focus = first(QAccessible::Focus);
        QVERIFY(focus >= 0);
        QVERIFY(first(QAccessible::TextCaretMoved) > focus);
        QVERIFY(first(QAccessible::TextSelectionChanged) == -1 ||
                first(QAccessible::TextSelectionChanged) > focus);
    }

    // A message strip is announced once per message: when it comes into view with one, and when a new
    // one replaces it in view; the same text again, or a strip out of view, says nothing.
    void bannerAnnouncesEachNewMessage() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* strip = new Banner(&window);
        column->addWidget(strip);
        strip->hide();
        window.resize(360, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(strip);
        QCOMPARE(face->role(), QAccessible::Notification);

        const QColor red(theme::danger);
        strip->setMessage(QStringLiteral("Wrong email or password."), red);
        QCOMPARE(alerts(strip), 0); // out of view
        strip->show();
        QCOMPARE(alerts(strip), 1);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Wrong email or password."));
        strip->setMessage(QStringLiteral("Wrong email or password."), red);
        strip->setMessage(QStringLiteral("Wrong email or password."), QColor(theme::accent));
        QCOMPARE(alerts(strip), 1);
        strip->setMessage(QStringLiteral("Can't reach Orvalen."), red);
        QCOMPARE(alerts(strip), 2);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Can't reach Orvalen."));
        // Hidden and shown again (the next failed attempt): a new occurrence, told again.
        strip->hide();
        strip->show();
        QCOMPARE(alerts(strip), 3);
        // Every announcement comes with the "showing" that AT-SPI readers speak on.
        const auto shows = std::count_if(seen.begin(), seen.end(), [strip](const Seen& s) {
            return s.object == strip && s.type == QAccessible::ObjectShow;
        });
        QCOMPARE(shows, 3);
    }

    // A message too long for its box is a Tab stop that shows the whole text while it has the keyboard,
    // and is read whole; one that fits is passed over by Tab.
    void longMessageReachedByKeyboard_data() {
        QTest::addColumn<int>("lines");
        QTest::newRow("ten lines: cut, a Tab stop") << 10;
        QTest::newRow("two lines: whole, passed over") << 2;
    }
    void longMessageReachedByKeyboard() {
        QFETCH(int, lines);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* before = new QPushButton(QStringLiteral("Before"), &window);
        auto* strip = new Banner(&window);
        auto* after = new QPushButton(QStringLiteral("After"), &window);
        column->addWidget(before);
        column->addWidget(strip);
        column->addWidget(after);
        column->addStretch(1);
        QStringList parts;
        for (int i = 1; i <= lines; ++i)
            parts << QStringLiteral("Line %1 of what the service said.").arg(i);
        const QString message = parts.join(QLatin1Char('\n'));
        strip->setMessage(message, QColor(theme::danger));
        window.resize(360, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        QTRY_VERIFY(window.isActiveWindow());
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(strip);
        QCOMPARE(face->text(QAccessible::Name), message);
        const bool cut = lines > Banner::kMaxLines;
        QCOMPARE(strip->text().endsWith(QChar(0x2026)), cut);
        before->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(before->hasFocus());
        const int cutHeight = strip->height();

        QTest::keyClick(before, Qt::Key_Tab);
        if (!cut) {
            QTRY_VERIFY(after->hasFocus());
            return;
        }
        QTRY_VERIFY(strip->hasFocus());
        QVERIFY(face->state().focused);
        QCOMPARE(strip->text().remove(QChar(0x200B)), message);
        QTRY_VERIFY(strip->height() > cutHeight);
        QVERIFY(strip->height() >= strip->heightForWidth(strip->width()));
        QCOMPARE(face->text(QAccessible::Name), message);

        QTest::keyClick(strip, Qt::Key_Tab);
        QTRY_VERIFY(after->hasFocus());
        QVERIFY(strip->text().endsWith(QChar(0x2026)));
        QTRY_COMPARE(strip->height(), cutHeight);
    }

    // Through the sign-in screen: a refused sign-in is announced once, however often the screen
    // rebuilds while it shows; the next refusal is announced again.
    void refusedSignInAnnouncedOnce() {
        LoginFixture l;
        l.f.route("POST", "/v1/auth/login",
                  TestReply::json(401, Json{{"detail", "Wrong email or password."}}));
        Banner* strip = l.screen->findChild<Banner*>();
        QTest::keyClicks(l.field("Work email"), QStringLiteral("ada@example.com"));
        QTest::keyClicks(l.field("Password"), QStringLiteral("nope"));
        QTest::keyClick(l.field("Password"), Qt::Key_Return);
        QTRY_VERIFY(strip->isVisible());
        for (int i = 0; i < 5; ++i)
            l.f.app->notify();
        QCOMPARE(alerts(strip), 1);
        QCOMPARE(QAccessible::queryAccessibleInterface(strip)->text(QAccessible::Name), strip->message());
        QTest::keyClick(l.field("Password"), Qt::Key_Return);
        QTRY_COMPARE(alerts(strip), 2);
    }

    // A scroll area's children are its viewport and its visible scroll bars, so their number drops when
    // the area is hidden (a page swapped out). An assistive tool that counted them a moment earlier and
    // asks for the last one gets nothing, not whatever lies past the end of the list.
    void scrollAreaChildGoneWithItsBar() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* area = new ScrollArea(&window);
        column->addWidget(area);
        auto* content = new QWidget;
        content->setMinimumHeight(2000);
        area->setWidget(content);
        window.resize(300, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(area);
        QCOMPARE(face->role(), QAccessible::Client);
        QTRY_COMPARE(face->childCount(), 2);
        QAccessibleInterface* bar = face->child(1);
        QVERIFY(bar && bar->object() == area->verticalScrollBar()->parentWidget());
        QCOMPARE(face->indexOfChild(bar), 1);
        QCOMPARE(face->child(0)->object(), area->viewport());

        area->hide();
        QCOMPARE(face->childCount(), 1);
        QCOMPARE(face->child(1), nullptr);
        QCOMPARE(face->child(-1), nullptr);
        QCOMPARE(face->indexOfChild(bar), -1);
    }
};

QTEST_MAIN(TestUiAccessibility)
#include "test_ui_accessibility.moc"
