// The tray: tooltip, menu and signature for a state, what a click does, and the shell telling the tray
// only what changed.
#include "app/ui/screens/home_screen.h"
#include "app/ui/screens/top_bar.h"
#include "app/ui/shell/shell_window.h"
#include "app/ui/shell/tracker_app.h"
#include "app/ui/shell/tray_model.h"
#include "app/ui/shell/tray_service.h"
#include "app/ui/widgets/sheet.h"
#include "tests/support/app_state_fixture.h"
#include "tests/support/fakes/fake_global_hot_keys.h"
#include "tests/support/fakes/fake_start_at_login.h"
#include "tests/support/fakes/fake_tray_service.h"

#include <QAction>
#include <QImageReader>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QtTest>

namespace {

Json recentEntry(const char* label, Json projectId, Json taskId) {
    return Json{{"label", label}, {"project_id", projectId}, {"task_id", taskId}};
}

const Json kA = recentEntry("Website · Design", "p1", "t1");
const Json kB = recentEntry("Mobile", "p2", nullptr);

QStringList describe(const std::vector<TrayEntry>& entries) {
    QStringList out;
    for (const TrayEntry& e : entries) {
        // Only separators are ever disabled.
        out << (e.disabled != e.separator ? QStringLiteral("!") : QString()) +
                   (e.separator ? QStringLiteral("---") : e.key + QLatin1Char('=') + e.label);
    }
    return out;
}

// Quitting ends the application's loop (QCoreApplication::exit), and until that loop runs again every
// later event loop of the test would end at once: run it once, to be told to end at its first turn.
void clearQuit() {
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

} // namespace

Q_DECLARE_METATYPE(TrayInput)

class TestShellTray : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tooltipAndMenu_data() {
        QTest::addColumn<TrayInput>("in");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QStringList>("menu");

        TrayInput out;
        out.signedIn = false;
        QTest::newRow("signed out") << out << "Orvalen · signed out"
                                    << QStringList{"show=Open Orvalen", "---", "---", "quit=Quit Orvalen"};
        TrayInput outOffline = out;
        outOffline.online = false;
        QTest::newRow("signed out, offline")
            << outOffline << "Orvalen · signed out (offline)"
            << QStringList{"show=Open Orvalen", "---", "---", "quit=Quit Orvalen"};

        TrayInput idle;
        idle.signedIn = true;
        QTest::newRow("signed in, nothing recent")
            << idle << "Orvalen · not tracking"
            << QStringList{"show=Open Orvalen", "---", "start=Start timer    Ctrl+Alt+S",
                           "in=Clock in",       "---", "quit=Quit Orvalen"};

        TrayInput resume = idle;
        resume.clockedIn = true;
        resume.recent = {kA, kB};
        QTest::newRow("clocked in, recent A and B")
            << resume << "Orvalen · clocked in"
            << QStringList{"show=Open Orvalen",
                           "---",
                           "start=Resume Website · Design    Ctrl+Alt+S",
                           "---",
                           "recent:0=Switch to Website · Design",
                           "recent:1=Switch to Mobile",
                           "out=Clock out",
                           "---",
                           "quit=Quit Orvalen"};

        TrayInput running = resume;
        running.clockedIn = false;
        running.running =
            Json{{"project", "Website"}, {"task", "Design"}, {"project_id", "p1"}, {"task_id", "t1"}};
        QTest::newRow("running on A") << running << "Orvalen · tracking Website"
                                      << QStringList{"show=Open Orvalen",
                                                     "---",
                                                     "stop=Stop timer    Ctrl+Alt+S",
                                                     "---",
                                                     "recent:1=Switch to Mobile",
                                                     "in=Clock in",
                                                     "---",
                                                     "quit=Quit Orvalen"};

        // Same project, other task: not the running entry, so it stays.
        TrayInput otherTask = running;
        otherTask.running =
            Json{{"project", "Website"}, {"task", nullptr}, {"project_id", "p1"}, {"task_id", nullptr}};
        otherTask.online = false;
        QTest::newRow("running on the project without a task, offline")
            << otherTask << "Orvalen · tracking Website (offline)"
            << QStringList{"show=Open Orvalen",
                           "---",
                           "stop=Stop timer    Ctrl+Alt+S",
                           "---",
                           "recent:0=Switch to Website · Design",
                           "recent:1=Switch to Mobile",
                           "in=Clock in",
                           "---",
                           "quit=Quit Orvalen"};

        TrayInput noProject = idle;
        noProject.running =
            Json{{"project", nullptr}, {"task", nullptr}, {"project_id", nullptr}, {"task_id", nullptr}};
        noProject.recent = {recentEntry("No project", nullptr, nullptr), kB};
        QTest::newRow("running without a project") << noProject << "Orvalen · tracking time"
                                                   << QStringList{"show=Open Orvalen",
                                                                  "---",
                                                                  "stop=Stop timer    Ctrl+Alt+S",
                                                                  "---",
                                                                  "recent:1=Switch to Mobile",
                                                                  "in=Clock in",
                                                                  "---",
                                                                  "quit=Quit Orvalen"};
    }

    void tooltipAndMenu() {
        QFETCH(TrayInput, in);
        QFETCH(QString, tooltip);
        QFETCH(QStringList, menu);
        QCOMPARE(trayTooltip(in), tooltip);
        QCOMPARE(describe(trayEntries(in)), menu);
    }

    void signature() {
        TrayInput in;
        in.signedIn = true;
        in.clockedIn = true;
        in.recent = {kA, kB};
        in.running = Json{{"project", "Website"}, {"task", nullptr}, {"project_id", "p1"}};
        QCOMPARE(traySignature(in),
                 QStringLiteral("true|true|true|Website|null|true|Website · Design,Mobile"));
        in = TrayInput();
        QCOMPARE(traySignature(in), QStringLiteral("false|false|false|null|null|true|"));
    }

    void click_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("called");
        QTest::newRow("show") << "show"
                              << "show";
        QTest::newRow("start") << "start"
                               << "toggle";
        QTest::newRow("stop") << "stop"
                              << "stop";
        QTest::newRow("in") << "in"
                            << "in";
        QTest::newRow("out") << "out"
                             << "out";
        QTest::newRow("recent:1") << "recent:1"
                                  << "switch Mobile";
        QTest::newRow("recent beyond the list") << "recent:2"
                                                << "";
        QTest::newRow("recent, not a number") << "recent:x"
                                              << "";
        QTest::newRow("recent, negative") << "recent:-1"
                                          << "";
        QTest::newRow("quit") << "quit"
                              << "quit";
        QTest::newRow("unknown") << "other"
                                 << "";
    }

    void click() {
        QFETCH(QString, key);
        QFETCH(QString, called);
        QStringList calls;
        int recentReads = 0;
        TrayActions a;
        a.show = [&] { calls << "show"; };
        a.toggleTimer = [&] { calls << "toggle"; };
        a.stopTimer = [&] { calls << "stop"; };
        a.clockIn = [&] { calls << "in"; };
        a.clockOut = [&] { calls << "out"; };
        a.switchTo = [&](Json e) {
            calls << "switch " + QString::fromStdString(e["label"].get<std::string>());
        };
        a.quit = [&] { calls << "quit"; };
        a.recent = [&] {
            ++recentReads;
            return std::vector<Json>{kA, kB};
        };
        trayClick(key, a);
        QCOMPARE(calls.join(','), called);
        // The recent list is read at click time, only for recent entries.
        QCOMPARE(recentReads > 0, key.startsWith("recent:") && key != "recent:x" && key != "recent:-1");
    }

    // The shell with a recording tray on a real AppState.
    void shellSendsOnlyChanges() {
        AppStateFixture f;
        ShellWindow window;
        auto* tray = new FakeTrayService;
        auto* login = new FakeStartAtLogin;
        login->on = true;
        ShellServices services;
        services.tray.reset(tray);
        services.hotKeys = std::make_unique<HotKeyFilter>(std::make_unique<FakeGlobalHotKeys>());
        services.startAtLogin.reset(login);
        services.trayIconFile = ":/assets/tray.ico";
        services.exitProcess = [](int) {};
        TrackerApp shell(*f.app, window, std::move(services));

        QCOMPARE(tray->calls, (QStringList{"icon :/assets/tray.ico", "tooltip Orvalen · signed out",
                                           "menu show=Open Orvalen;---;---;quit=Quit Orvalen"}));
        QVERIFY(shell.startAtLogin());
        QCOMPARE(window.content(), window.loadingPage());

        // Notifications with the same tray content send nothing, whatever else changed.
        tray->calls.clear();
        f.app->notify();
        f.app->busy = true;
        f.app->error = QStringLiteral("x");
        f.app->notify();
        QVERIFY(tray->calls.isEmpty());

        f.app->online = false;
        f.app->notify();
        QCOMPARE(tray->calls.size(), 2);
        QCOMPARE(tray->calls.front(), QStringLiteral("tooltip Orvalen · signed out (offline)"));

        // The shell answers the state's requests: the window comes forward; the quit is connected (its
        // connection is there to be taken away).
        Q_EMIT f.app->windowRequested();
        QVERIFY(window.isVisible());
        QVERIFY(QObject::disconnect(f.app.get(), &AppState::quitRequested, &shell, nullptr));
    }

    void screenByPhase() {
        AppStateFixture f;
        f.standardRoutes();
        f.seedSession(fixture::config());
        ShellWindow window;
        ShellServices services;
        services.tray = std::make_unique<FakeTrayService>();
        services.hotKeys = std::make_unique<HotKeyFilter>(std::make_unique<FakeGlobalHotKeys>());
        services.startAtLogin = std::make_unique<FakeStartAtLogin>();
        services.exitProcess = [](int) {};
        TrackerApp shell(*f.app, window, std::move(services));
        QCOMPARE(window.content(), window.loadingPage());

        waitTask(f.app->init());
        QTRY_VERIFY_WITH_TIMEOUT(!f.app->syncing, 5000);
        QWidget* home = window.content();
        QCOMPARE(home->metaObject()->className(), "HomeScreen");
        // Not made anew on every notification.
        f.app->notify();
        QCOMPARE(window.content(), home);
        waitTask(f.endSession(std::nullopt));
        QCOMPARE(window.content()->metaObject()->className(), "LoginScreen");
    }

    // Closing with a tray hides the window. Without one (GNOME as Debian ships it) nothing could bring a
    // hidden window back or quit the program: signed in it is minimised and says that the program goes
    // on and where to quit it; signed out, with nothing to track, closing ends the program.
    void closeWithAndWithoutATray_data() {
        QTest::addColumn<bool>("hasTray");
        QTest::addColumn<int>("phase"); // 0 signed out, 1 signed in, 2 signed in and clocked in
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("notice");
        const QString running =
            QStringLiteral("Orvalen goes on running while its window is minimised. To end it, "
                           "choose Quit Orvalen in the menu.");
        const QString tracking =
            QStringLiteral("Orvalen goes on tracking while its window is minimised. To end "
                           "it, choose Quit Orvalen in the menu.");
        QTest::newRow("tray, signed out") << true << 0 << "hidden" << QString();
        QTest::newRow("tray, tracking") << true << 2 << "hidden" << QString();
        QTest::newRow("no tray, signed in") << false << 1 << "minimised" << running;
        QTest::newRow("no tray, tracking") << false << 2 << "minimised" << tracking;
        QTest::newRow("no tray, signed out") << false << 0 << "quit" << QString();
    }
    void closeWithAndWithoutATray() {
        QFETCH(bool, hasTray);
        QFETCH(int, phase);
        QFETCH(QString, outcome);
        QFETCH(QString, notice);
        AppStateFixture f;
        if (phase > 0)
            f.signedIn(fixture::state(phase == 2));
        else
            f.app->phase = Phase::signedOut;
        // On the heap: quitting destroys the window.
        QPointer<ShellWindow> window = new ShellWindow;
        window->setPreventClose(true);
        auto* tray = new FakeTrayService;
        tray->hasTray = hasTray;
        ShellServices services;
        services.tray.reset(tray);
        services.hotKeys = std::make_unique<HotKeyFilter>(std::make_unique<FakeGlobalHotKeys>());
        services.startAtLogin = std::make_unique<FakeStartAtLogin>();
        services.exitProcess = [](int) {};
        TrackerApp shell(*f.app, *window, std::move(services));
        shell._showWindow();
        QCOMPARE(f.app->tracking(), phase == 2);
        f.app->notice.reset();

        QVERIFY(!window->close());
        if (outcome == QLatin1String("quit")) {
            QTRY_VERIFY_WITH_TIMEOUT(tray->calls.contains(QStringLiteral("remove")), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 5000);
            clearQuit();
            return;
        }
        QVERIFY(!tray->calls.contains(QStringLiteral("remove")));
        if (outcome == QLatin1String("hidden")) {
            QVERIFY(!window->isVisible());
        } else {
            QVERIFY(window->isVisible());
            QVERIFY(window->isMinimized() || window->windowState().testFlag(Qt::WindowMinimized));
        }
        QCOMPARE(f.app->notice.value_or(QString()), notice);
        window->setPreventClose(false);
        QVERIFY(window->close());
        delete window.data();
    }

    // The home screen's menu offers "Quit Orvalen" while there is no tray (looked at each time it opens),
    // and it ends the program in order, as the tray's entry does.
    void windowMenuQuitsWithoutATray() {
        AppStateFixture f;
        f.signedIn(fixture::state(true));
        QPointer<ShellWindow> window = new ShellWindow;
        window->setPreventClose(true);
        auto* tray = new FakeTrayService;
        ShellServices services;
        services.tray.reset(tray);
        services.hotKeys = std::make_unique<HotKeyFilter>(std::make_unique<FakeGlobalHotKeys>());
        services.startAtLogin = std::make_unique<FakeStartAtLogin>();
        services.exitProcess = [](int) {};
        TrackerApp shell(*f.app, *window, std::move(services));
        auto* home = qobject_cast<HomeScreen*>(window->content());
        QVERIFY(home);
        QMenu* menu = home->topBar()->menu();
        const auto quitEntry = [menu]() -> QAction* {
            for (QAction* action : menu->actions()) {
                if (action->data() == QStringLiteral("quit"))
                    return action;
            }
            return nullptr;
        };
        QVERIFY(quitEntry());
        QCOMPARE(quitEntry()->text(), QStringLiteral("Quit Orvalen"));

        Q_EMIT menu->aboutToShow();
        QVERIFY(!quitEntry()->isVisible());
        tray->hasTray = false; // the tray host went away
        Q_EMIT menu->aboutToShow();
        QVERIFY(quitEntry()->isVisible());
        tray->hasTray = true;
        Q_EMIT menu->aboutToShow();
        QVERIFY(!quitEntry()->isVisible());

        tray->hasTray = false;
        Q_EMIT menu->aboutToShow();
        const qsizetype beats = f.requestsTo("/v1/tracker/heartbeat").size();
        quitEntry()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 5000);
        clearQuit();
        QVERIFY(tray->calls.contains(QStringLiteral("remove")));
        // The orderly end: the going-offline heartbeat was sent before the window went.
        const auto sent = f.requestsTo("/v1/tracker/heartbeat");
        QVERIFY(sent.size() > beats);
        QCOMPARE(sent.back().json().value("state", std::string()), std::string("offline"));
    }

    void startAtLoginFlagIsTheAnswer() {
        AppStateFixture f;
        ShellWindow window;
        auto* login = new FakeStartAtLogin;
        ShellServices services;
        services.tray = std::make_unique<FakeTrayService>();
        services.hotKeys = std::make_unique<HotKeyFilter>(std::make_unique<FakeGlobalHotKeys>());
        services.startAtLogin.reset(login);
        services.exitProcess = [](int) {};
        TrackerApp shell(*f.app, window, std::move(services));
        QVERIFY(!shell.startAtLogin());

        shell._setStartAtLogin(true);
        QVERIFY(shell.startAtLogin());
        shell._setStartAtLogin(false);
        QVERIFY(!shell.startAtLogin());
        // A failure keeps the previous answer.
        login->fail = true;
        shell._setStartAtLogin(true);
        QVERIFY(!shell.startAtLogin());
    }

    // A project's name reaches the tray as the text it is: markup shows as typed, a line break as a space,
    // "&" as itself in the menu.
    void serviceTextStaysPlain() {
        QtTrayService tray;
        const QString name = QStringLiteral("<h1>BIG</h1><font color=red>R&D\nteam");
        tray.setToolTip(QStringLiteral("Orvalen · tracking ") + name);
        const QString tip = tray.icon()->toolTip();
        const QString expected = QStringLiteral("Orvalen · tracking <h1>BIG</h1><font color=red>R&D team");
#ifdef Q_OS_WIN
        QCOMPARE(tip, expected);
#else
        QVERIFY(Qt::mightBeRichText(tip));
        QTextDocument shown;
        shown.setHtml(tip);
        QCOMPARE(shown.toPlainText(), expected);
#endif
        tray.setMenu({{QStringLiteral("recent:0"), false, QStringLiteral("Switch to ") + name, false}});
        const QList<QAction*> actions = tray.menu()->actions();
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions[0]->text(), QStringLiteral("Switch to <h1>BIG</h1><font color=red>R&&D team"));
    }

    // A change that arrives while the menu is open waits until it has closed: the entry under the pointer
    // stays the one the user aims at, and a click on it still arrives.
    void openMenuIsNotRefilled() {
        QtTrayService tray;
        QStringList clicked;
        tray.onEntry = [&clicked](const QString& key) { clicked << key; };
        tray.setMenu({{QStringLiteral("start"), false, QStringLiteral("Start timer"), false},
                      {QStringLiteral("quit"), false, QStringLiteral("Quit Orvalen"), false}});
        tray.menu()->popup(QPoint(20, 20));
        QTRY_VERIFY(tray.menu()->isVisible());
        QAction* start = tray.menu()->actions().first();
        tray.setMenu({{QStringLiteral("stop"), false, QStringLiteral("Stop timer"), false},
                      {QStringLiteral("quit"), false, QStringLiteral("Quit Orvalen"), false}});
        QCOMPARE(tray.menu()->actions().first(), start);
        QCOMPARE(start->text(), QStringLiteral("Start timer"));
        // A click: the menu hides, then the entry triggers.
        QTest::mouseClick(tray.menu(), Qt::LeftButton, {}, tray.menu()->actionGeometry(start).center());
        QTRY_VERIFY(!tray.menu()->isVisible());
        QCOMPARE(clicked, QStringList{"start"});
        QTRY_COMPARE(tray.menu()->actions().first()->text(), QStringLiteral("Stop timer"));
    }

    void iconLoads() {
        QImageReader reader(QStringLiteral(":/assets/tray.ico"));
        QList<int> sizes;
        do {
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
            QCOMPARE(image.width(), image.height());
            QVERIFY(image.hasAlphaChannel());
            sizes << image.width();
        } while (reader.jumpToNextImage());
        std::sort(sizes.begin(), sizes.end());
        QCOMPARE(sizes, (QList<int>{16, 24, 32, 48, 64, 256}));
    }
};

QTEST_MAIN(TestShellTray)
#include "test_shell_tray.moc"
