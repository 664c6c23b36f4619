// What the window says this desktop does not let the program record: the lines of "On this desktop"
// from the probes' and the shell's capabilities, the tray tooltip, shortcuts that the desktop refused,
// and "--toggle-timer" from a later start.
#include "app/ui/screens/desktop_card.h"
#include "app/ui/shell/shell_window.h"
#include "app/ui/shell/tracker_app.h"
#include "app/ui/shell/tray_model.h"
#include "tests/support/app_state_fixture.h"
#include "tests/support/fakes/fake_foreground_probe.h"
#include "tests/support/fakes/fake_global_hot_keys.h"
#include "tests/support/fakes/fake_input_probe.h"
#include "tests/support/fakes/fake_start_at_login.h"
#include "tests/support/fakes/fake_tray_service.h"

#include <QLabel>
#include <QtTest>

namespace {

using platform::Capability;

struct LimitedWindow final : platform::ForegroundProbe {
    Capability given;
    std::optional<platform::ForegroundWindow> read() override { return std::nullopt; }
    Capability capability() override { return given; }
};

struct LimitedScreen final : platform::ScreenCapturer {
    Capability given;
    std::optional<platform::Frame> capture() override { return std::nullopt; }
    Capability capability() override { return given; }
};

struct RefusingHotKeys final : platform::GlobalHotKeys {
    bool add(const platform::HotKey&) override { return false; }
    void removeAll() override {}
    std::optional<int> match(const char*, void*) override { return std::nullopt; }
};

// The probes of a desktop that gives the program what the capabilities say.
void useDesktop(AppStateFixture& f, Capability input, Capability window, Capability screen) {
    auto probe = std::make_unique<FakeInputProbe>();
    probe->measured = input.available();
    probe->capabilityGiven = input;
    f.useInputProbe(std::move(probe));
    auto foreground = std::make_unique<LimitedWindow>();
    foreground->given = window;
    f.useForegroundProbe(std::move(foreground));
    auto capturer = std::make_unique<LimitedScreen>();
    capturer->given = screen;
    f.useCapturer(std::move(capturer));
}

ShellServices services(std::unique_ptr<platform::GlobalHotKeys> hotKeys, bool tray) {
    ShellServices s;
    auto* fakeTray = new FakeTrayService;
    fakeTray->hasTray = tray;
    s.tray.reset(fakeTray);
    s.hotKeys = std::make_unique<HotKeyFilter>(std::move(hotKeys));
    s.startAtLogin = std::make_unique<FakeStartAtLogin>();
    s.exitProcess = [](int) {};
    return s;
}

const Capability kNoIdle =
    Capability::unavailable("This desktop tells programs nothing about keyboard and mouse use.");
const Capability kNoWindow =
    Capability::unavailable("GNOME does not tell programs which window is in front.");
const Capability kAskScreen = Capability::needsSetup("Screenshots need your permission.", "Allow them once.");

} // namespace

class TestUiDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void linesPerDesktop_data() {
        QTest::addColumn<bool>("idle");
        QTest::addColumn<bool>("window");
        QTest::addColumn<bool>("screen");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("tooltipEnd");
        QTest::newRow("everything measured") << true << true << true << QStringList{} << "clocked in";
        QTest::newRow("no window, screenshots after a permission")
            << true << false << false
            << QStringList{"Applications and titles: GNOME does not tell programs which window is in front.",
                           "Screenshots: Screenshots need your permission. Allow them once."}
            << "Limited on this desktop: Applications and titles, Screenshots";
        QTest::newRow("no idle time")
            << false << true << true
            << QStringList{"Working time: Time away from the computer is not noticed.",
                           "Activity: This desktop tells programs nothing about keyboard and mouse use."}
            << "Limited on this desktop: Working time, Activity";
    }
    void linesPerDesktop() {
        QFETCH(bool, idle);
        QFETCH(bool, window);
        QFETCH(bool, screen);
        QFETCH(QStringList, lines);
        QFETCH(QString, tooltipEnd);
        AppStateFixture f;
        f.signedIn(fixture::state(true));
        useDesktop(f, idle ? Capability{} : kNoIdle, window ? Capability{} : kNoWindow,
                   screen ? Capability{} : kAskScreen);
        f.applyRules(Json{{"apps", {{"enabled", true}, {"titles", true}}},
                          {"screenshots", {{"mode", "on"}, {"min", 5}, {"max", 5}}}});
        f.app->refreshDesktopLimits();
        QCOMPARE(home_model::desktopLines(f.app->desktopLimits), lines);
        QVERIFY(trayTooltip(TrayInput::of(*f.app)).endsWith(tooltipEnd));

        // The card on the home screen says the same, and is not there when there is nothing to say.
        QWidget page;
        auto* card = new DesktopCard(*f.app, &page);
        page.show();
        QCOMPARE(card->isVisible(), !lines.isEmpty());
        if (!lines.isEmpty()) {
            QStringList texts;
            for (const QLabel* label : card->findChildren<QLabel*>())
                texts << label->text();
            QVERIFY2(texts.contains(lines.join(QLatin1Char('\n'))), qPrintable(texts.join(QLatin1Char('|'))));
        }
        // A permission granted meanwhile: the next refresh takes the lines away.
        useDesktop(f, {}, {}, {});
        QCOMPARE(f.app->refreshDesktopLimits(), !lines.isEmpty());
        f.app->notify();
        QVERIFY(!card->isVisible());
    }

    // What the company does not record needs no line, whatever this desktop could do.
    void unusedMeasuresSayNothing() {
        AppStateFixture f;
        f.signedIn(fixture::state(true));
        useDesktop(f, {}, kNoWindow, kAskScreen);
        f.applyRules(Json{{"apps", {{"enabled", false}}}, {"screenshots", {{"mode", "off"}}}});
        f.app->refreshDesktopLimits();
        QVERIFY(f.app->desktopLimits.empty());
    }

    void refusedShortcutsAndNoTrayAreSaid() {
        AppStateFixture f;
        f.signedIn(fixture::state(true));
        useDesktop(f, {}, {}, {});
        ShellWindow window;
        TrackerApp shell(*f.app, window, services(std::make_unique<RefusingHotKeys>(), false));
        f.app->refreshDesktopLimits();
        const QStringList lines = home_model::desktopLines(f.app->desktopLimits);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0],
                 QStringLiteral("Shortcuts: Ctrl+Alt+T and Ctrl+Alt+S are not available on this desktop. "
                                "Bind \"orvalen --show\" and \"orvalen --toggle-timer\" to keys in "
                                "the desktop's keyboard settings."));
        QVERIFY(lines[1].startsWith(QStringLiteral("Tray: This desktop shows no tray icons")));
    }

    void registeredShortcutsSayNothing() {
        AppStateFixture f;
        f.signedIn(fixture::state(true));
        useDesktop(f, {}, {}, {});
        ShellWindow window;
        TrackerApp shell(*f.app, window, services(std::make_unique<FakeGlobalHotKeys>(), true));
        f.app->refreshDesktopLimits();
        QVERIFY(f.app->desktopLimits.empty());
    }

    // A later start with "--toggle-timer" (a key bound in the desktop's settings) reaches the running
    // program through the single-instance channel.
    void toggleTimerFromALaterStart() {
        AppStateFixture f;
        f.signedIn(fixture::state(true));
        ShellWindow window;
        TrackerApp shell(*f.app, window, services(std::make_unique<RefusingHotKeys>(), true));
        shell._onInstanceMessage("toggle-timer");
        QTRY_COMPARE(f.requestsTo("/v1/time/timer/start").size(), 1);
        QTRY_VERIFY(!f.app->busy);
        shell._onInstanceMessage("show");
        QVERIFY(window.isVisible());
    }
};

QTEST_MAIN(TestUiDesktop)
#include "test_ui_desktop.moc"
