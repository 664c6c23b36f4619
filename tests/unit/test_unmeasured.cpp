// Readings the desktop cannot make (no idle time, no pointer, no window, a screen it would not show)
// reach the service as nothing: never as active or idle seconds, an application, or a screenshot.
#include "tests/support/app_state_fixture.h"
#include "tests/support/fakes/fake_encoder.h"
#include "tests/support/fakes/fake_input_probe.h"
#include "tests/support/wait.h"

using namespace std::chrono;

namespace {

FakeInputProbe& probe(AppStateFixture& f) {
    auto owned = std::make_unique<FakeInputProbe>();
    FakeInputProbe& p = *owned;
    f.useInputProbe(std::move(owned));
    return p;
}

void ticks(AppStateFixture& f, int n) {
    for (int i = 0; i < n; ++i) {
        f.clock.advance(seconds(1));
        f.tick();
    }
}

// Every block the service received or that waits to be sent, by its start.
std::map<std::string, Json> sentBlocks(const AppStateFixture& f) {
    std::map<std::string, Json> out;
    for (const auto& request : f.requestsTo("/v1/tracker/activity"))
        for (const Json& block : request.json()["blocks"])
            out[block["started_at"].get<std::string>()] = block;
    for (const auto& item : f.outbox().items)
        if (item->kind == "block")
            out[item->body["started_at"].get<std::string>()] = item->body;
    return out;
}

struct UnavailableWindow final : platform::ForegroundProbe {
    int reads = 0;
    std::optional<platform::ForegroundWindow> read() override {
        ++reads;
        return std::nullopt;
    }
    platform::Capability capability() override {
        return platform::Capability::unavailable(
            "This desktop does not tell programs which window is in front.");
    }
};

// A capturer that gives one given frame.
struct FrameCapturer final : platform::ScreenCapturer {
    Frame frame;
    std::optional<Frame> capture() override { return frame; }
};

Frame filled(int width, int height, std::array<std::uint8_t, 4> pixel) {
    Frame frame;
    frame.width = width;
    frame.height = height;
    for (int i = 0; i < width * height; ++i)
        frame.pixels.insert(frame.pixels.end(), pixel.begin(), pixel.end());
    return frame;
}

} // namespace

Q_DECLARE_METATYPE(Frame)

class TestUnmeasured : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // measured: seconds read before the probe stops measuring; then 20 minutes that it cannot read.
    void unmeasuredSecondsAreNeitherActiveNorIdle_data() {
        QTest::addColumn<int>("measuredActive");
        QTest::addColumn<int>("measuredIdle");
        QTest::newRow("never measured") << 0 << 0;
        QTest::newRow("active, then not measured") << 100 << 0;
        QTest::newRow("idle, then not measured") << 0 << 40;
    }
    void unmeasuredSecondsAreNeitherActiveNorIdle() {
        QFETCH(int, measuredActive);
        QFETCH(int, measuredIdle);
        AppStateFixture f;
        f.signedIn(fixture::state(true));
        FakeInputProbe& input = probe(f);
        const std::string first = timefmt::iso(blockStart(f.clock.now() + seconds(1)));
        input.set({0, 5, 5});
        ticks(f, measuredActive);
        input.set({60'000, 5, 5});
        ticks(f, measuredIdle);
        input.measured = false;
        ticks(f, 20 * 60);
        waitTask(f.sync(true));

        const auto blocks = sentBlocks(f);
        for (const auto& [start, block] : blocks) {
            // Only the first block holds measured seconds; no other block goes out at all.
            QCOMPARE(start, first);
            QCOMPARE(block["active_seconds"], Json(measuredActive));
            QCOMPARE(block["idle_seconds"], Json(measuredIdle));
            QCOMPARE(block["keyboard_seconds"], Json(measuredActive));
        }
        QCOMPARE(blocks.size(), measuredActive + measuredIdle > 0 ? 1u : 0u);
        QVERIFY(!f.app->idlePrompt);
        QVERIFY(!f.idle().awayStart);
    }

    // An idle time that a desktop cannot give must not start or end an away period on a guess.
    void noAwayPeriodFromUnmeasuredTime() {
        AppStateFixture f;
        f.signedIn(fixture::state(true));
        FakeInputProbe& input = probe(f);
        input.measured = false;
        ticks(f, 30 * 60);
        input.measured = true;
        input.set({0, 5, 5});
        ticks(f, 2);
        QVERIFY(!f.app->idlePrompt);
        QCOMPARE(f.app->liveBlock()->active_seconds, 2);
    }

    // Without a pointer position an active second is not a mouse second, however the fields read.
    void unknownPointerCountsNoMouseSeconds() {
        AppStateFixture f;
        f.signedIn(fixture::state(true));
        FakeInputProbe& input = probe(f);
        for (int i = 0; i < 50; ++i)
            input.push({0, i * 10, i * 7, false});
        ticks(f, 50);
        const Block block = *f.app->liveBlock();
        QCOMPARE(block.active_seconds, 50);
        QCOMPARE(block.mouse_seconds, 0);
        QCOMPARE(block.keyboard_seconds, 50);
        QCOMPARE(f.patterns().moveTicks, 0);
    }

    void unseenWindowCountsNoApplication() {
        AppStateFixture f;
        f.signedIn(fixture::state(true));
        probe(f).set({0, 5, 5});
        auto owned = std::make_unique<UnavailableWindow>();
        UnavailableWindow& window = *owned;
        f.useForegroundProbe(std::move(owned));
        f.applyRules(Json{{"apps", {{"enabled", true}, {"titles", true}}}});
        ticks(f, 120);
        waitTask(f.sync(true));
        QVERIFY(window.reads > 0);
        QVERIFY(!f.apps().snapshot());
        QVERIFY(f.requestsTo("/v1/tracker/apps").isEmpty());
    }

    void uniformFramesAreNoScreenshot_data() {
        QTest::addColumn<Frame>("frame");
        QTest::addColumn<bool>("kept");
        QTest::newRow("black") << filled(64, 36, {0, 0, 0, 255}) << false;
        QTest::newRow("one colour") << filled(64, 36, {30, 60, 90, 255}) << false;
        Frame alpha = filled(64, 36, {0, 0, 0, 255});
        alpha.pixels[7] = 0; // only alpha differs: still one colour on screen
        QTest::newRow("alpha differs") << alpha << false;
        QTest::newRow("empty") << Frame{} << false;
        Frame lastPixel = filled(64, 36, {0, 0, 0, 255});
        lastPixel.pixels[lastPixel.pixels.size() - 2] = 1;
        QTest::newRow("last pixel differs") << lastPixel << true;
    }
    void uniformFramesAreNoScreenshot() {
        QFETCH(Frame, frame);
        QFETCH(bool, kept);
        QCOMPARE(platform::uniformFrame(frame), !kept);

        AppStateFixture f;
        f.signedIn(fixture::state(true));
        auto capturer = std::make_unique<FrameCapturer>();
        capturer->frame = frame;
        f.useCapturer(platform::rejectUniformFrames(std::move(capturer)), fakeEncode);
        f.applyRules(Json{{"screenshots", {{"mode", "on"}, {"min", 5}, {"max", 5}}}});
        f.route("POST", "/v1/tracker/screenshots", TestReply::json(200, {{"id", 9}}));
        f.tick();
        f.clock.advance(minutes(5));
        f.tick();
        if (kept) {
            QTRY_COMPARE(f.shotKeeper().records().size(), 1u);
            QTRY_COMPARE(f.shotKeeper().records()[0]["status"], Json("uploaded"));
        } else {
            QTest::qWait(50);
            QCOMPARE(f.shotKeeper().records().size(), 0u);
            QVERIFY(f.requestsTo("/v1/tracker/screenshots").isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestUnmeasured)
#include "test_unmeasured.moc"
