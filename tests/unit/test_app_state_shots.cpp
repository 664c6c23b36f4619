// AppState's screenshot operations: the due check in the tick, the announcement and upload, the user's
// deletion with its messages, the rules hand-over and the end of a session.
#include "app/shots/shots.h"
#include "tests/support/app_state_fixture.h"
#include "tests/support/fakes/fake_encoder.h"
#include "tests/support/wait.h"

#include <QSignalSpy>
#include <ctime>

using namespace std::chrono;

namespace {

// Signed in and clocked in, screenshots every 5 minutes, with a capturer and encoder that need no screen.
void tracking(AppStateFixture& f, ShotKeeper::Encoder encoder = fakeEncode) {
    f.signedIn(fixture::state(true));
    f.useCapturer(std::make_unique<FakeScreenCapturer>(), std::move(encoder));
    f.applyRules(Json{{"screenshots", {{"mode", "on"}, {"min", 5}, {"max", 5}}}});
}

// Two ticks: the first plans the moment, the second (5 minutes on) starts the screenshot.
void tickToScreenshot(AppStateFixture& f) {
    f.tick();
    f.clock.advance(minutes(5));
    f.tick();
}

} // namespace

class TestAppStateShots : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // Shown times are local: a zone with a half-hour offset tells local from UTC.
        qputenv("TZ", "Asia/Kolkata");
        tzset();
    }

    void hm_data() {
        QTest::addColumn<QString>("timestamp");
        QTest::addColumn<QString>("shown");
        QTest::newRow("morning") << "2024-05-06T04:11:07.000Z"
                                 << "09:41";
        QTest::newRow("past midnight") << "2024-05-06T18:35:00.000Z"
                                       << "00:05";
        QTest::newRow("with an offset") << "2024-05-06T09:41:00+05:30"
                                        << "09:41";
        QTest::newRow("not a time") << "soon"
                                    << "";
    }
    void hm() {
        QFETCH(QString, timestamp);
        QFETCH(QString, shown);
        QCOMPARE(timefmt::localHm(timestamp), shown);
    }

    void tickTakesAnnouncesAndSends() {
        AppStateFixture f;
        tracking(f);
        QCOMPARE(f.shotKeeper().mode, QStringLiteral("on"));
        f.route("POST", "/v1/tracker/screenshots", TestReply::json(200, {{"id", 9}}));
        QSignalSpy done(f.app.get(), &AppState::shotDone);
        tickToScreenshot(f); // 09:05 UTC
        // Announced once its record is on disk.
        QTRY_COMPARE(f.app->notice,
                     std::optional<QString>("Screenshot taken at 14:35. You can delete it until 14:45."));
        QTRY_COMPARE(f.shotKeeper().records()[0]["status"], Json("uploaded"));
        QCOMPARE(f.requestsTo("/v1/tracker/screenshots").size(), 1);
        QVERIFY(
            f.requestsTo("/v1/tracker/screenshots")[0].body.contains("name=\"device_id\"\r\n\r\ndev-1\r\n"));
        QVERIFY(!f.app->error);
        // Told once its frame is encoded and again once it is sent: the shell then trims while hidden.
        QTRY_COMPARE(done.size(), 2);
    }

    void noScreenshotWhileNotTrackingOrOff() {
        AppStateFixture f;
        tracking(f);
        f.applyRules(Json{{"screenshots", {{"mode", "off"}}}});
        tickToScreenshot(f);
        QCOMPARE(f.shotKeeper().records().size(), 0u);
        QVERIFY(!f.shotKeeper().next);
    }

    void rulesHandOver() {
        AppStateFixture f;
        tracking(f);
        f.applyRules(Json{{"screenshots", {{"mode", "blurred"}}}});
        QCOMPARE(f.shotKeeper().mode, QStringLiteral("blurred"));
        QCOMPARE(f.shotKeeper().minimum, 10);
        QCOMPARE(f.shotKeeper().maximum, 10);
    }

    void failuresOfAScreenshot() {
        AppStateFixture f;
        tracking(f, failingEncode);
        QSignalSpy done(f.app.get(), &AppState::shotDone);
        tickToScreenshot(f);
        QTRY_COMPARE(
            f.app->error,
            std::optional<QString>("A screenshot could not be taken or sent: there was not enough memory to "
                                   "process the image."));
        QCOMPARE(f.shotKeeper().records().size(), 0u);
        QVERIFY(!f.shotKeeper().capturing);
        QCOMPARE(done.size(), 1); // its buffers are free as well
    }

    void unreachableServiceKeepsItPending() {
        AppStateFixture f;
        tracking(f);
        f.down = true;
        f.route("POST", "/v1/tracker/screenshots", TestReply::json(200, {{"id", 9}}));
        tickToScreenshot(f);
        QTRY_VERIFY(!f.app->online);
        QVERIFY(!f.app->error);
        QCOMPARE(f.shotKeeper().records()[0]["status"], Json("pending"));

        // The next synchronisation pass sends it.
        f.down = false;
        waitTask(f.sync(false));
        QCOMPARE(f.shotKeeper().records()[0]["status"], Json("uploaded"));
        QVERIFY(f.app->online);
    }

    // A screenshot the service cannot take now does not hold up the heartbeat (state, rules, update offer):
    // the pass reports the upload's failure after it. The service's text follows the prefix unchanged.
    void uploadFailureDoesNotStopTheHeartbeat() {
        AppStateFixture f;
        tracking(f);
        f.route("POST", "/v1/tracker/screenshots", TestReply::json(503, {{"detail", "Storage is down"}}));
        tickToScreenshot(f);
        QTRY_COMPARE(f.app->error,
                     std::optional<QString>("A screenshot could not be taken or sent: Storage is down"));

        Json reply = fixture::heartbeatReply(fixture::state(true));
        reply["update"] = {{"available", true}, {"version", "1.0.4"}};
        f.route("POST", "/v1/tracker/heartbeat", TestReply::json(200, reply));
        f.app->online = false;
        f.server->clearRequests();
        waitTask(f.sync(false));
        QCOMPARE(f.requestsTo("/v1/tracker/heartbeat").size(), 1);
        QVERIFY(f.app->update);
        QVERIFY(f.app->online);
        QCOMPARE(f.app->error, std::optional<QString>("Storage is down"));
        QCOMPARE(f.shotKeeper().records()[0]["status"], Json("pending"));
    }

    void deleting() {
        AppStateFixture f;
        tracking(f);
        f.route("POST", "/v1/tracker/screenshots", TestReply::json(200, {{"id", 9}}));
        tickToScreenshot(f);
        QTRY_COMPARE(f.shotKeeper().records()[0]["status"], Json("uploaded"));
        const QString key = json::qtext(f.shotKeeper().records()[0], "key");

        waitTask(f.app->deleteShot(QStringLiteral("404")));
        QVERIFY(!f.app->error && !f.app->notice);

        f.route("DELETE", "/v1/screenshots/9", TestReply::json(200, Json::object()));
        f.down = true;
        waitTask(f.app->deleteShot(key));
        QCOMPARE(f.app->error, std::optional<QString>(
                                   "You need to be online to delete a screenshot that was already sent."));
        QCOMPARE(f.shotKeeper().records()[0]["status"], Json("uploaded"));

        f.down = false;
        f.route("DELETE", "/v1/screenshots/9",
                TestReply::json(403, {{"detail", "This screenshot is locked."}}));
        waitTask(f.app->deleteShot(key));
        QCOMPARE(f.app->error, std::optional<QString>("This screenshot is locked."));

        f.route("DELETE", "/v1/screenshots/9", TestReply::json(200, Json::object()));
        waitTask(f.app->deleteShot(key));
        QVERIFY(!f.app->error);
        QCOMPARE(f.app->notice,
                 std::optional<QString>("Screenshot deleted. Your manager only sees that one was deleted."));
        QCOMPARE(f.shotKeeper().visible().size(), 0u);
    }

    void sessionEndClearsScreenshots() {
        AppStateFixture f;
        tracking(f);
        f.route("POST", "/v1/tracker/screenshots", TestReply::json(200, {{"id", 9}}));
        f.down = true;
        tickToScreenshot(f);
        QTRY_VERIFY(!f.app->online);
        const QString thumb = json::qtext(f.shotKeeper().records()[0], "thumb");
        QVERIFY(QFile::exists(thumb));
        waitTask(f.endSession(std::nullopt));
        QVERIFY(!QFile::exists(thumb));
        QCOMPARE(f.onDisk()["shots"], Json::array());
    }
};

QTEST_GUILESS_MAIN(TestAppStateShots)
#include "test_app_state_shots.moc"
