// The home screen, its top bar and the clock card driven through a real AppState and a scriptable
// service; controls found by the names a screen reader hears.
#include "app/ui/screens/clock_card.h"
#include "app/ui/screens/home_model.h"
#include "app/ui/screens/home_screen.h"
#include "app/ui/screens/privacy_dialog.h"
#include "app/ui/screens/top_bar.h"
#include "app/ui/screens/top_bar_model.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/banner.h"
#include "app/ui/widgets/elided_label.h"
#include "app/ui/widgets/sheet.h"
#include "app/ui/widgets/status_pill.h"
#include "tests/support/app_state_fixture.h"
#include "tests/support/fakes/fake_opener.h"
#include "tests/support/ui_find.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QPushButton>

using fixture::config;
using fixture::state;

namespace {

Json lateState(bool clockedIn, Json late) {
    Json st = state(clockedIn);
    st["attendance"]["summary"]["late_minutes"] = late;
    return st;
}

struct HomeFixture {
    AppStateFixture f;
    bool startFlag = false;
    QList<bool> startCalls;
    std::unique_ptr<HomeScreen> screen;

    explicit HomeFixture(Json st = state(), std::optional<Json> cfg = std::nullopt) {
        if (cfg) {
            f.route("GET", f.configPath(), TestReply::json(200, *cfg));
            f.route("POST", "/v1/tracker/heartbeat", TestReply::json(200, fixture::heartbeatReply(st)));
            f.seedSession(*cfg);
            waitTask(f.app->init());
            QTRY_VERIFY(!f.app->syncing);
        } else {
            f.signedIn(st);
        }
        StartAtLoginLink link{[this] { return startFlag; }, [this](bool on) { startCalls << on; }};
        screen = std::make_unique<HomeScreen>(*f.app, link);
        screen->resize(400, 700);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
    }
    // The texts of the error and notice strips the screen shows.
    QStringList visibleBanners() const {
        QStringList out;
        for (Banner* b : screen->findChildren<Banner*>())
            if (b->isVisibleTo(screen.get()))
                out << b->text();
        return out;
    }
    StatusPill* pill() const { return screen->findChild<StatusPill*>(); }
    ClockCard* card() const { return screen->findChild<ClockCard*>(); }
    QPushButton* button(const QString& name) const { return ui::find<QPushButton>(screen.get(), name); }
    QMenu* openMenu() const {
        QTest::mouseClick(ui::find<QAbstractButton>(screen.get(), QStringLiteral("Menu")), Qt::LeftButton);
        QMenu* menu = screen->topBar()->menu();
        return menu;
    }
    QAction* entry(const QString& key) const {
        for (QAction* a : screen->topBar()->menu()->actions())
            if (a->data().toString() == key)
                return a;
        return nullptr;
    }
    QString label(const QString& text) const {
        for (ElidedLabel* l : screen->findChildren<ElidedLabel*>())
            if (l->text() == text)
                return l->text();
        return QStringLiteral("<none>");
    }
};

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class TestUiHome : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { buildTheme(*qApp); }

    void greetingAndCompanyLine_data() {
        QTest::addColumn<Json>("user");
        QTest::addColumn<Json>("company");
        QTest::addColumn<Json>("schedule");
        QTest::addColumn<QString>("hello");
        QTest::addColumn<QString>("line");
        const Json acme{{"name", "Acme"}};
        const Json hours{{"start", "09:00"}, {"end", "18:00"}};
        QTest::newRow("first word") << Json{{"name", "Vuv Varid Zoziv"}} << acme << hours << "Hi Vuv"
                                    << "Acme \u00B7 Office hours 09:00\u201318:00";
        QTest::newRow("leading space")
            << Json{{"name", " Vuv"}} << acme
            << Json{{"name", "Shift A"}, {"start", "07:00"}, {"end", "15:00"}} << "Hi "
            << "Acme \u00B7 Shift A 07:00\u201315:00";
        QTest::newRow("all absent") << Json::object() << Json::object() << Json::object() << "Hi "
                                    << " \u00B7 Office hours \u2013";
        QTest::newRow("wrong types") << Json{{"name", 7}} << Json{{"name", Json::array()}}
                                     << Json{{"name", false}, {"start", 9}, {"end", nullptr}} << "Hi "
                                     << " \u00B7 Office hours \u2013";
        QTest::newRow("one word") << Json{{"name", "Ada"}} << acme << hours << "Hi Ada"
                                  << "Acme \u00B7 Office hours 09:00\u201318:00";
    }
    void greetingAndCompanyLine() {
        QFETCH(Json, user);
        QFETCH(Json, company);
        QFETCH(Json, schedule);
        QFETCH(QString, hello);
        QFETCH(QString, line);
        QCOMPARE(home_model::greeting(user), hello);
        QCOMPARE(home_model::companyLine(company, schedule), line);
    }

    // A configuration with missing parts and very long texts shows its fallbacks and never widens the window.
    void badConfigurationAndLongTexts() {
        Json cfg = config();
        cfg["user"] = {{"name", std::string(300, 'W') + " Long"},
                       {"email", std::string(200, 'e') + "@x.com"}};
        cfg.erase("company");
        cfg["schedule"] = "nine to five";
        HomeFixture h(state(), cfg);
        QCOMPARE(h.label(QStringLiteral("Hi ") + QString(300, QLatin1Char('W'))),
                 QStringLiteral("Hi ") + QString(300, QLatin1Char('W')));
        QCOMPARE(h.label(QStringLiteral(" \u00B7 Office hours \u2013")),
                 QStringLiteral(" \u00B7 Office hours \u2013"));
        QVERIFY(h.screen->minimumSizeHint().width() <= 360);
        QCOMPARE(h.screen->width(), 400);
        QMenu* menu = h.openMenu();
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(menu->sizeHint().width() < 400);
        QVERIFY(h.entry(QStringLiteral("logout"))->text().contains(QChar(0x2026)));
        menu->close();
    }

    void statusChip_data() {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("synced");
        QTest::addColumn<int>("actions");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<bool>("clockedIn");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("offline, empty, synced") << false << true << 0 << 0 << false << "Offline"
                                                << "Synced" << theme::warning;
        QTest::newRow("offline, empty, never synced") << false << false << 0 << 0 << false << "Offline"
                                                      << "Not synced yet" << theme::warning;
        QTest::newRow("offline, 1 action, 2 blocks")
            << false << true << 1 << 2 << false << "Offline \u00B7 1 saved"
            << "3 item(s) waiting to be sent" << theme::warning;
        QTest::newRow("offline, blocks only") << false << true << 0 << 1 << false << "Offline \u00B7 0 saved"
                                              << "1 item(s) waiting to be sent" << theme::warning;
        QTest::newRow("online with items waiting") << true << true << 1 << 1 << true << "Clocked in"
                                                   << "2 item(s) waiting to be sent" << theme::accent;
        QTest::newRow("online, not tracking") << true << true << 0 << 0 << false << "Not tracking"
                                              << "Synced" << theme::inkFaint;
    }
    void statusChip() {
        QFETCH(bool, online);
        QFETCH(bool, synced);
        QFETCH(int, actions);
        QFETCH(int, blocks);
        QFETCH(bool, clockedIn);
        QFETCH(QString, text);
        QFETCH(QString, tooltip);
        QFETCH(QRgb, colour);
        HomeFixture h(state(clockedIn));
        h.f.app->online = online;
        if (!synced)
            h.f.app->lastSyncAt.reset();
        else
            h.f.app->lastSyncAt = fixture::start();
        for (int i = 0; i < actions; ++i)
            h.f.outbox().addAction("/v1/attendance/clock-in", Json{{"source", "tracker"}});
        for (int i = 0; i < blocks; ++i)
            h.f.outbox().putBlock(Json{{"started_at", "2024-05-06T09:0" + std::to_string(i) + ":00.000Z"}});
        h.f.app->notify();
        QCOMPARE(h.pill()->text(), text);
        QCOMPARE(h.pill()->toolTip(), tooltip);
        QCOMPARE(h.pill()->colour().rgba(), colour);
        QCOMPARE(ui::accessibleName(h.pill()), text);
    }

    void runningTimerShowsTracking() {
        HomeFixture h(state(true, fixture::runningRecord()));
        QCOMPARE(h.pill()->text(), QStringLiteral("Tracking"));
        QCOMPARE(h.pill()->colour().rgba(), theme::accent);
    }

    void clockCard_data() {
        QTest::addColumn<bool>("clockedIn");
        QTest::addColumn<Json>("late");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("on time") << true << Json(0) << "Clocked in" << theme::inkSoft;
        QTest::newRow("under a minute") << true << Json(0.9) << "Clocked in" << theme::inkSoft;
        QTest::newRow("5 minutes late") << true << Json(5) << "Clocked in \u00B7 5m late" << theme::warning;
        QTest::newRow("12.7 cut to 12")
            << true << Json(12.7) << "Clocked in \u00B7 12m late" << theme::warning;
        QTest::newRow("late as text") << true << Json("12") << "Clocked in" << theme::inkSoft;
        QTest::newRow("not clocked in, late") << false << Json(30) << "Not clocked in" << theme::inkSoft;
    }
    void clockCard() {
        QFETCH(bool, clockedIn);
        QFETCH(Json, late);
        QFETCH(QString, line);
        QFETCH(QRgb, colour);
        HomeFixture h(lateState(clockedIn, late));
        QVERIFY(h.label(line) == line);
        for (ElidedLabel* l : h.card()->findChildren<ElidedLabel*>())
            QCOMPARE(l->colour().rgba(), colour);
        QCOMPARE(h.card()->stripe().has_value(), clockedIn);
        if (clockedIn)
            QCOMPARE(h.card()->stripe()->rgba(), theme::accent);
        QVERIFY(h.button(clockedIn ? QStringLiteral("Clock out") : QStringLiteral("Clock in")));
        QVERIFY(!h.button(clockedIn ? QStringLiteral("Clock in") : QStringLiteral("Clock out")));
        QVERIFY(ui::names(h.screen.get()).contains(QStringLiteral("Today at work")));
    }

    // While an action runs the clock button is disabled and the menu stays usable.
    void busyDisablesOnlyTheClockButton() {
        HomeFixture h;
        h.f.route("POST", "/v1/attendance/clock-in", TestReply::hang());
        QTest::mouseClick(h.button(QStringLiteral("Clock in")), Qt::LeftButton);
        QTRY_VERIFY(h.f.app->busy);
        QVERIFY(!h.button(QStringLiteral("Clock in"))->isEnabled());
        QMenu* menu = h.openMenu();
        QTRY_VERIFY(menu->isVisible());
        for (const char* key : {"web", "sync", "startup", "logout"})
            QVERIFY2(h.entry(QString::fromLatin1(key))->isEnabled(), key);
        menu->close();
    }

    // Clock in and out from the keyboard: the keyboard stays on the clock button through the wait and the
    // switch, never passing to the next control.
    void keyboardStaysOnTheClockButton() {
        HomeFixture h;
        auto clockedIn = std::make_shared<bool>(false);
        const auto slow = [clockedIn](bool in) {
            return [clockedIn, in](const TestRequest&) {
                *clockedIn = in;
                return TestReply::json(200, Json::object()).after(std::chrono::milliseconds(150));
            };
        };
        h.f.route("POST", "/v1/attendance/clock-in", slow(true));
        h.f.route("POST", "/v1/attendance/clock-out", slow(false));
        h.f.route("POST", "/v1/tracker/heartbeat", [clockedIn](const TestRequest&) {
            return TestReply::json(200, fixture::heartbeatReply(state(*clockedIn)));
        });
        h.screen->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(h.screen.get()));
        QStringList visited;
        const auto spy = connect(qApp, &QApplication::focusChanged, [&visited](QWidget*, QWidget* now) {
            const auto* button = qobject_cast<QAbstractButton*>(now);
            visited << (button ? button->text() : now ? now->metaObject()->className() : "none");
        });
        h.button(QStringLiteral("Clock in"))->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(h.f.app->busy);
        QTRY_VERIFY(h.button(QStringLiteral("Clock out")) &&
                    h.button(QStringLiteral("Clock out"))->isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), h.button(QStringLiteral("Clock out")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(h.button(QStringLiteral("Clock in")) &&
                    h.button(QStringLiteral("Clock in"))->isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), h.button(QStringLiteral("Clock in")));
        disconnect(spy);
        QCOMPARE(visited, (QStringList{"Clock in", "ClockCard", "Clock out", "ClockCard", "Clock in"}));
    }

    // The menu: its entries in order, the check mark from the shell's flag, and it stays open over ticks.
    void menuEntries() {
        qputenv("ORVALEN_WEBSITE_URL", "https://orvalen.example");
        FakeOpener opener;
        HomeFixture h;
        h.startFlag = true;
        QMenu* menu = h.openMenu();
        QTRY_VERIFY(menu->isVisible());
        QStringList texts;
        for (QAction* a : menu->actions()) {
            if (a->isVisible()) // "Quit Orvalen" shows only where there is no tray
                texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        }
        QCOMPARE(texts, (QStringList{"Open my dashboard", "Sync now", "Start at login", "-",
                                     "Sign out ada@example.com", "Version 1.0.3"}));
        QVERIFY(h.entry(QStringLiteral("startup"))->isChecked());
        QVERIFY(!menu->actions().last()->isEnabled());
        for (int i = 0; i < 5; ++i)
            h.f.tick();
        QVERIFY(menu->isVisible());

        h.entry(QStringLiteral("startup"))->trigger();
        QCOMPARE(h.startCalls, QList<bool>{false});
        QVERIFY(h.entry(QStringLiteral("startup"))->isChecked()); // the flag, not the click
        h.entry(QStringLiteral("web"))->trigger();
        QTRY_COMPARE(opener.calls().size(), 1);
        QCOMPARE(opener.calls().first(), QStringList{QStringLiteral("https://orvalen.example/app")});
        h.entry(QStringLiteral("sync"))->trigger();
        QTRY_VERIFY(!h.f.requestsTo("/v1/tracker/heartbeat").isEmpty());
        menu->close();
        qunsetenv("ORVALEN_WEBSITE_URL");
    }

    // An entry pressed through the accessibility interface, as an assistive tool does it, closes the menu.
    void menuClosesOnAnAssistivePress() {
        HomeFixture h;
        QMenu* menu = h.openMenu();
        QTRY_VERIFY(menu->isVisible());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(menu);
        QAccessibleInterface* entry = nullptr;
        for (int i = 0; i < iface->childCount(); ++i)
            if (iface->child(i)->text(QAccessible::Name) == QLatin1String("Sync now"))
                entry = iface->child(i);
        QVERIFY(entry && entry->actionInterface());
        entry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(!menu->isVisible());
        QTRY_VERIFY(!h.f.requestsTo("/v1/tracker/heartbeat").isEmpty());
    }

    // Only the answer yes signs out; the text depends on whether tracking runs.
    void signOutConfirmation_data() {
        QTest::addColumn<bool>("clockedIn");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("text");
        const QString tracking = QStringLiteral(
            "Tracking stops on this computer. Your timer and clock-in on the server stay as they are.");
        const QString idle = QStringLiteral("You can sign in again any time.");
        QTest::newRow("yes") << false << "yes" << idle;
        QTest::newRow("cancel") << false << "cancel" << idle;
        QTest::newRow("press outside") << true << "outside" << tracking;
        QTest::newRow("Esc") << true << "esc" << tracking;
    }
    void signOutConfirmation() {
        QFETCH(bool, clockedIn);
        QFETCH(QString, answer);
        QFETCH(QString, text);
        HomeFixture h(state(clockedIn));
        h.f.route("POST", "/v1/auth/logout", TestReply::json(200, Json::object()));
        h.openMenu();
        h.entry(QStringLiteral("logout"))->trigger();
        h.screen->topBar()->menu()->close();
        Sheet* sheet = h.screen->topBar()->signOutSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->parentWidget(), h.screen.get());
        QVERIFY(ui::names(sheet).contains(text));
        QVERIFY(ui::names(sheet).contains(QStringLiteral("Sign out?")));
        if (answer == QLatin1String("yes"))
            QTest::mouseClick(ui::find<QPushButton>(sheet, QStringLiteral("Sign out")), Qt::LeftButton);
        else if (answer == QLatin1String("cancel"))
            QTest::mouseClick(ui::find<QPushButton>(sheet, QStringLiteral("Cancel")), Qt::LeftButton);
        else if (answer == QLatin1String("esc"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(4, 4));
        if (answer == QLatin1String("yes")) {
            QTRY_COMPARE(h.f.app->phase, Phase::signedOut);
        } else {
            QTRY_VERIFY(!h.screen->topBar()->signOutSheet());
            QTest::qWait(20);
            QCOMPARE(h.f.app->phase, Phase::signedIn);
        }
    }

    // A dialog answered after its screen has gone does nothing.
    void signOutAfterTheScreenWent() {
        HomeFixture h;
        h.openMenu();
        h.entry(QStringLiteral("logout"))->trigger();
        QPointer<Sheet> sheet = h.screen->topBar()->signOutSheet();
        QVERIFY(sheet);
        h.screen.reset();
        QVERIFY(sheet.isNull());
        QCOMPARE(h.f.app->phase, Phase::signedIn);
    }

    void errorAndNoticeStrips() {
        HomeFixture h;
        const auto visibleBanners = [&h] { return h.visibleBanners(); };
        QVERIFY(visibleBanners().isEmpty());
        h.f.app->error = QStringLiteral("Something went wrong.");
        h.f.app->notice = QStringLiteral("Saved offline.");
        h.f.app->notify();
        QCOMPARE(visibleBanners(), (QStringList{"Something went wrong.", "Saved offline."}));
        h.f.app->error.reset();
        h.f.app->notify();
        QCOMPARE(visibleBanners(), QStringList{"Saved offline."});
    }

    // In the tray the home screen does no work at the ticks; shown again, it shows the state of now.
    void hiddenScreenCatchesUpWhenShown() {
        HomeFixture h;
        const auto visibleBanners = [&h] { return h.visibleBanners(); };
        h.screen->hide();
        h.f.app->error = QStringLiteral("Something went wrong.");
        h.f.app->notify();
        QVERIFY(visibleBanners().isEmpty());
        h.f.app->notice = QStringLiteral("Saved offline.");
        h.f.app->notify();
        h.screen->show();
        QCOMPARE(visibleBanners(), (QStringList{"Something went wrong.", "Saved offline."}));
        h.f.app->notice.reset();
        h.f.app->notify();
        QCOMPARE(visibleBanners(), QStringList{"Something went wrong."});
    }

    void privacyLinkHandsOverThePrivacyLists() {
        HomeFixture h;
        QTest::mouseClick(h.button(QStringLiteral("What Orvalen records")), Qt::LeftButton);
        const QList<PrivacyDialog*> opened = h.screen->findChildren<PrivacyDialog*>();
        QCOMPARE(opened.size(), 1);
        // The dialog shows the configuration's lists.
        const Json privacy = config()["privacy"];
        QCOMPARE(privacy.size(), std::size_t(2));
        for (const auto& [list, caption] :
             {std::pair{"recorded", "Recorded: "}, {"not_recorded", "Never recorded: "}})
            for (const Json& item : privacy[list])
                QVERIFY(
                    ui::find<QWidget>(opened.first(), QString::fromLatin1(caption) +
                                                          QString::fromStdString(item.get<std::string>())));
    }

    // Ticks that change nothing keep every widget and repaint nothing; a changed minute repaints.
    void ticksRepaintOnlyChanges() {
        HomeFixture h(state(true));
        const QList<QWidget*> before = h.screen->findChildren<QWidget*>();
        QTest::qWait(50);
        PaintCounter counter;
        qApp->installEventFilter(&counter);
        for (int i = 0; i < 5; ++i) {
            h.f.tick();
            QTest::qWait(10);
        }
        QCOMPARE(counter.paints, 0);
        QCOMPARE(h.screen->findChildren<QWidget*>(), before);
        h.f.clock.advance(std::chrono::minutes(1));
        h.f.tick();
        QTRY_VERIFY(counter.paints > 0);
        qApp->removeEventFilter(&counter);
    }
};

QTEST_MAIN(TestUiHome)
#include "test_ui_home.moc"
