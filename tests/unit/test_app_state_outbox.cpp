// The outbox across starts: a state file of the earlier format (the outbox inside it, deliveries noted in
// "tracker.removed") is moved into the outbox's log on the first start and delivered once, in order; what
// an offline pass queued is in the log for a start after a kill, without the state file written for it.
#include "tests/support/app_state_fixture.h"

#include <QFile>

namespace {

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestAppStateOutbox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void earlierStateFileIsDeliveredOnceInOrder_data() {
        QTest::addColumn<bool>("noted"); // the clock-in was delivered after the file's last save
        QTest::newRow("no notes") << false;
        QTest::newRow("clock-in noted as delivered") << true;
    }
    void earlierStateFileIsDeliveredOnceInOrder() {
        QFETCH(bool, noted);
        const QByteArray earlier = read(QFINDTESTDATA("data/tracker-earlier.json"));
        const Json before = json::parse(earlier).value();
        AppStateFixture f({.beforeLoad = [&](AppStateFixture& fx) {
            QFile file(fx.file("tracker.json"));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
            if (noted) {
                QFile notes(fx.file("tracker.removed"));
                QVERIFY(notes.open(QIODevice::WriteOnly));
                notes.write(Store::fingerprint(before["outbox"][0]) + '\n');
            }
            fx.secrets->token = "token-1";
        }});
        // Moved at load: the state file keeps everything else, the log holds the queue.
        const Json state = json::parse(read(f.store->_file())).value();
        QVERIFY(!state.contains("outbox"));
        QCOMPARE(state["device_id"], Json("dev-1"));
        QVERIFY(!QFile::exists(f.file("tracker.removed")));
        QCOMPARE(f.outboxOnDisk().size(), noted ? 4u : 5u);

        f.standardRoutes();
        waitTask(f.app->init());
        QTRY_VERIFY_WITH_TIMEOUT(!f.app->syncing, 5000);
        QCOMPARE(f.app->pending(), 0);
        QList<QByteArray> expected{"/v1/attendance/clock-in", "/v1/time/timer/start", "/v1/tracker/apps",
                                   "/v1/tracker/activity"};
        if (noted)
            expected.removeFirst();
        QList<QByteArray> sent;
        for (const QByteArray& path : f.paths())
            if (path != "/v1/tracker/heartbeat" && path != AppStateFixture::configPath())
                sent << path;
        QCOMPARE(sent, expected);
        const Json blocks = f.requestsTo("/v1/tracker/activity").first().json()["blocks"];
        QCOMPARE(blocks.size(), 2u);
        QCOMPARE(blocks[0], before["outbox"][1]["body"]);
        QCOMPARE(blocks[1], before["outbox"][4]["body"]);
        QCOMPARE(f.outboxOnDisk(), Json::array());

        // A second start has nothing left to send.
        f.server->clearRequests();
        f.reopen();
        waitTask(f.app->init());
        QTRY_VERIFY_WITH_TIMEOUT(!f.app->syncing, 5000);
        QCOMPARE(f.app->pending(), 0);
        QVERIFY(f.requestsTo("/v1/tracker/activity").isEmpty());
    }

    // Offline, each pass puts the open block into the log as a line or two (replacing the earlier one): the
    // state file is not written for it, and a start after a kill (no shutdown) finds the newest copy.
    void offlinePassesGrowTheLogNotTheStateFile() {
        AppStateFixture f;
        f.signedIn();
        f.down = true;
        const int writes = f.store->_writes();
        for (int active = 60; active <= 300; active += 60) {
            f.outbox().putBlock(Json{{"started_at", "2024-05-06T09:00:00.000Z"}, {"active_seconds", active}});
            waitTask(f.sync(false));
        }
        QCOMPARE(f.store->_writes(), writes);
        QVERIFY(read(f.store->_file()).indexOf("active_seconds") < 0);
        f.settleSaves();
        f.reopen(); // as after a kill: nothing saved on the way out
        waitTask(f.app->init());
        QTRY_VERIFY_WITH_TIMEOUT(!f.app->syncing, 5000);
        QCOMPARE(f.outbox().items.size(), 1u);
        QCOMPARE(f.outbox().items[0]->body["active_seconds"], Json(300));
    }
};

QTEST_GUILESS_MAIN(TestAppStateOutbox)
#include "test_app_state_outbox.moc"
