// The shell's tray icon and global shortcuts on a real X server with a tray host, keys injected
// through XTEST (xdotool).
#include "app/ui/shell/hot_key_filter.h"
#include "app/ui/shell/shell_window.h"
#include "app/ui/shell/tracker_app.h"
#include "app/ui/shell/tray_service.h"
#include "tests/support/app_state_fixture.h"
#include "tests/support/fakes/fake_start_at_login.h"
#include "tests/support/fakes/fake_tray_service.h"

#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QtTest>

namespace {

void xdotool(const QStringList& args) {
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), args), 0);
}

int timerRequests(const AppStateFixture& f) {
    return int(f.requestsTo("/v1/time/timer/start").size() + f.requestsTo("/v1/time/timer/stop").size());
}

} // namespace

class TestShellDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 5000);
    }

    void trayIcon() {
        QtTrayService tray;
        QVERIFY(tray.available());
        int leftClicks = 0;
        QStringList entries;
        tray.onLeftClick = [&] { ++leftClicks; };
        tray.onEntry = [&](const QString& key) { entries << key; };

        tray.setIcon(QStringLiteral(":/assets/tray.ico"));
        tray.setToolTip(QStringLiteral("Orvalen · signed out"));
        tray.setMenu({{"show", false, "Open Orvalen", false},
                      {QString(), true, QString(), true},
                      {"recent:0", false, "Switch to R&D", false},
                      {"quit", false, "Quit Orvalen", false}});
        QCOMPARE(tray.icon()->toolTip(), QStringLiteral("Orvalen · signed out"));

        // The menu: the labels as given (an ampersand is not a mnemonic), separators, keys.
        const QList<QAction*> actions = tray.menu()->actions();
        QCOMPARE(actions.size(), 4);
        QVERIFY(actions[1]->isSeparator());
        QCOMPARE(actions[2]->text(), QStringLiteral("Switch to R&&D"));
        actions[2]->trigger();
        actions[3]->trigger();
        QCOMPARE(entries, (QStringList{"recent:0", "quit"}));

        // A real click on the icon in the tray host.
        QTRY_VERIFY_WITH_TIMEOUT(tray.icon()->geometry().isValid() && !tray.icon()->geometry().isEmpty(),
                                 5000);
        QTest::qWait(300); // the tray host has embedded the icon
        const QPoint centre = tray.icon()->geometry().center();
        xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
        QTRY_COMPARE_WITH_TIMEOUT(leftClicks, 1, 5000);

        // The right button pops the menu up.
        xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "3"});
        QTRY_VERIFY_WITH_TIMEOUT(tray.menu()->isVisible(), 5000);
        tray.menu()->hide();

        tray.remove();
        QVERIFY(!tray.icon()->isVisible());
    }

    // The window is revealed by its first expose even when an opaque page covers all of it (the shell
    // itself then gets no paint), and not only by the fallback timer.
    void revealedByFirstFrame() {
        ShellWindow window;
        auto* page = new QScrollArea;
        page->setWidgetResizable(true);
        page->setWidget(new QWidget); // turns the page's background fill on
        page->setAutoFillBackground(true);
        window.setContent(page);
        window.applyReadyOptions();
        QSignalSpy revealed(&window, &ShellWindow::wasRevealed);
        window.showWhenDrawn();
        QVERIFY(!window.revealed());
        QVERIFY(revealed.wait(5000));
        QCOMPARE(revealed.count(), 1);
        QCOMPARE(revealed.at(0).at(0).toBool(), false); // by the expose, not by the fallback
        QVERIFY(window.revealed());
        QTest::qWait(1000); // the fallback timer does not fire a second time
        QCOMPARE(revealed.count(), 1);
    }

    void shortcuts() {
        AppStateFixture f;
        f.signedIn();
        ShellWindow window;
        window.setPreventClose(true);
        ShellServices services;
        services.tray = std::make_unique<FakeTrayService>();
        services.hotKeys =
            std::make_unique<HotKeyFilter>(platform::makeGlobalHotKeys(nativeDisplayConnection()));
        services.startAtLogin = std::make_unique<FakeStartAtLogin>();
        services.exitProcess = [](int) {};
        TrackerApp shell(*f.app, window, std::move(services));
        QVERIFY(!window.isVisible());

        // Ctrl+Alt+T brings the hidden window forward.
        xdotool({"key", "ctrl+alt+t"});
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 5000);
        window.close(); // hides
        QVERIFY(!window.isVisible());

        // Ctrl+Alt+S toggles the timer when signed in and not busy.
        xdotool({"key", "ctrl+alt+s"});
        QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("/v1/time/timer/start").size(), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!f.app->busy, 5000);

        // …and does nothing while busy, loading or signed out.
        // The key press is handled by the event loop, so each state is kept while it runs.
        const int before = timerRequests(f);
        f.app->busy = true;
        xdotool({"key", "ctrl+alt+s"});
        QTest::qWait(400);
        f.app->busy = false;
        f.app->phase = Phase::loading;
        xdotool({"key", "ctrl+alt+s"});
        QTest::qWait(400);
        f.app->phase = Phase::signedOut;
        xdotool({"key", "ctrl+alt+s"});
        QTest::qWait(400);
        QCOMPARE(timerRequests(f), before);

        // Ctrl+Alt+T works in any phase.
        xdotool({"key", "ctrl+alt+t"});
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 5000);

        // The key itself still works: the presses above were turned down by the state alone.
        f.app->phase = Phase::signedIn;
        xdotool({"key", "ctrl+alt+s"});
        QTRY_COMPARE_WITH_TIMEOUT(timerRequests(f), before + 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!f.app->busy, 5000);
    }
};

QTEST_MAIN(TestShellDesktop)
#include "test_shell_desktop.moc"
