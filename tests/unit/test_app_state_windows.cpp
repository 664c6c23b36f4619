// What the service holds for a 10-minute window never shrinks: not when the clock is set back into a window
// already sent, not after a restart inside a window (the block and the application summary go on from what
// was sent).
#include "tests/support/app_state_fixture.h"
#include "tests/support/fakes/fake_encoder.h"
#include "tests/support/fakes/fake_foreground_probe.h"
#include "tests/support/fakes/fake_input_probe.h"

#include <map>

using fixture::state;
using namespace std::chrono;

namespace {

// Active input in the editor at every read.
void sensing(AppStateFixture& f) {
    auto input = std::make_unique<FakeInputProbe>();
    input->set({0, 5, 5});
    f.useInputProbe(std::move(input));
    auto window = std::make_unique<FakeForegroundProbe>();
    window->window = platform::ForegroundWindow{u"code.exe", u"main.cpp"};
    f.useForegroundProbe(std::move(window));
    f.applyRules(Json{{"screenshots", {{"mode", "off"}}}, {"apps", {{"enabled", true}, {"titles", false}}}});
}

// One second a tick; a synchronisation pass that a tick starts ends before the next tick.
void tickFor(AppStateFixture& f, int seconds) {
    for (int i = 0; i < seconds; ++i) {
        f.clock.advance(1s);
        f.tick();
        QTRY_VERIFY_WITH_TIMEOUT(!f.app->syncing, 5000);
    }
}

// The counted seconds of each window's blocks, in the order the service received them.
std::map<std::string, std::vector<std::int64_t>> blocksReceived(const AppStateFixture& f) {
    std::map<std::string, std::vector<std::int64_t>> seen;
    for (const auto& r : f.requestsTo("/v1/tracker/activity")) {
        const Json body = r.json();
        for (const Json& b : body["blocks"])
            seen[b["started_at"].get<std::string>()].push_back(b["active_seconds"].get<std::int64_t>() +
                                                               b["idle_seconds"].get<std::int64_t>());
    }
    return seen;
}

// The seconds of each window's summaries, in the order received.
std::map<std::string, std::vector<std::int64_t>> appsReceived(const AppStateFixture& f) {
    std::map<std::string, std::vector<std::int64_t>> seen;
    for (const auto& r : f.requestsTo("/v1/tracker/apps")) {
        const Json body = r.json();
        std::int64_t total = 0;
        for (const Json& item : body["items"])
            total += item["seconds"].get<std::int64_t>();
        seen[body["started_at"].get<std::string>()].push_back(total);
    }
    return seen;
}

bool neverShrinks(const std::map<std::string, std::vector<std::int64_t>>& seen, QString* which) {
    for (const auto& [window, counts] : seen)
        if (!std::is_sorted(counts.begin(), counts.end())) {
            QStringList shown;
            for (std::int64_t c : counts)
                shown << QString::number(c);
            *which = QString::fromStdString(window) + QStringLiteral(": ") + shown.join(QLatin1Char(' '));
            return false;
        }
    return true;
}

} // namespace

class TestAppStateWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void clockSetBack_data() {
        QTest::addColumn<int>("before"); // seconds ticked from 09:00:00 before the step
        QTest::addColumn<int>("back");   // seconds the clock goes back
        QTest::newRow("3 s back across a boundary") << 601 << 3;
        QTest::newRow("2 minutes back") << 660 << 120;
        QTest::newRow("3 hours back") << 601 << 3 * 3600;
    }
    void clockSetBack() {
        QFETCH(int, before);
        QFETCH(int, back);
        AppStateFixture f;
        f.signedIn(state(true));
        f.route("POST", "/v1/tracker/screenshots", TestReply::json(200, Json{{"id", "s"}}));
        sensing(f);
        f.useCapturer(std::make_unique<FakeScreenCapturer>(), fakeEncode);
        f.applyRules(Json{{"screenshots", {{"mode", "on"}, {"min", 5}, {"max", 5}}},
                          {"apps", {{"enabled", true}, {"titles", false}}}});
        tickFor(f, before);
        const std::size_t shotsBefore = f.shotKeeper().records().size();
        QVERIFY(shotsBefore >= 1);

        f.clock.advance(-seconds{back});
        tickFor(f, 330);
        waitTask(f.sync(false));

        QString which;
        QVERIFY2(neverShrinks(blocksReceived(f), &which), qPrintable(which));
        const auto blocks = blocksReceived(f);
        QVERIFY(blocks.at("2024-05-06T09:00:00.000Z").back() >= 599);
        // The summaries as well.
        QVERIFY2(neverShrinks(appsReceived(f), &which), qPrintable(which));
        // A screenshot within the interval after the step, whatever the plan was before it.
        QVERIFY(f.shotKeeper().records().size() > shotsBefore);
        QVERIFY(*f.shotKeeper().next <= f.clock.now() + minutes(5) + seconds(1));
    }

    // Quit, or a kill after the last pass, inside the 09:00 window: the window's block and summary after
    // the start carry the seconds sent before it (the summary is queued by passes only).
    void restartInsideAWindow_data() {
        QTest::addColumn<bool>("quit");
        QTest::newRow("quit and start") << true;
        QTest::newRow("kill and start") << false;
    }
    void restartInsideAWindow() {
        QFETCH(bool, quit);
        AppStateFixture f;
        f.signedIn(state(true));
        sensing(f);
        tickFor(f, 200); // passes at 30 s, 60 s … 180 s; 20 s since the last one
        if (quit)
            waitTask(f.app->shutdown());
        const std::int64_t sent = quit ? 200 : 180;
        QCOMPARE(blocksReceived(f).at("2024-05-06T09:00:00.000Z").back(), sent);

        f.reopen();
        waitTask(f.app->init());
        QTRY_VERIFY_WITH_TIMEOUT(!f.app->syncing, 5000);
        sensing(f);
        tickFor(f, 100);
        waitTask(f.sync(false));

        QCOMPARE(blocksReceived(f).at("2024-05-06T09:00:00.000Z").back(), sent + 100);
        // Shutdown leaves the open summary unqueued: its seconds since the last pass stay behind.
        QCOMPARE(appsReceived(f).at("2024-05-06T09:00:00.000Z").back(), 180 + 100);
        QString which;
        QVERIFY2(neverShrinks(blocksReceived(f), &which), qPrintable(which));
        QVERIFY2(neverShrinks(appsReceived(f), &which), qPrintable(which));
    }
};

QTEST_GUILESS_MAIN(TestAppStateWindows)
#include "test_app_state_windows.moc"
