// The outbox against a scripted local service: order of sending, batches, rejections, going offline,
// changes while a request is under way, and the stored form.
#include "app/core/item_log.h"
#include "app/core/timefmt.h"
#include "app/service/api.h"
#include "app/service/outbox.h"
#include "tests/support/test_server.h"
#include "tests/support/wait.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono;

// Json values compared by their compact text, which also shows the difference on failure.
#define JSON_EQ(actual, expected) QCOMPARE(json::dump(actual), json::dump(Json(expected)))

namespace {

std::string slot(int i) {
    return timefmt::iso(Instant{sys_days{2024y / 5 / 6}.time_since_epoch()} + minutes(10 * i));
}

Json block(int i, int active = 60) {
    return Json{{"started_at", slot(i)}, {"active_seconds", active}, {"idle_seconds", 0},
                {"keyboard_seconds", 0}, {"mouse_seconds", active},  {"pattern_score", 0}};
}

Json summary(int i) {
    return Json{
        {"started_at", slot(i)},
        {"items",
         Json::array({Json{{"app", "Editor"}, {"site", nullptr}, {"title", nullptr}, {"seconds", 30}}})}};
}

Json at(int i) {
    return Json{{"at", slot(i)}};
}

// The service accepts everything unless a test says otherwise.
void acceptAll(TestServer& server) {
    for (const char* path :
         {"/v1/attendance/clock-in", "/v1/attendance/clock-out", "/v1/time/timer/start",
          "/v1/time/timer/stop", "/v1/tracker/idle", "/v1/tracker/apps", "/v1/tracker/activity"})
        server.on("POST", path, TestReply::empty(204));
}

QStringList paths(const TestServer& server) {
    QStringList out;
    for (const TestRequest& r : server.requests())
        out << QString::fromUtf8(r.path);
    return out;
}

QStringList kinds(const Outbox& outbox) {
    QStringList out;
    for (const auto& item : outbox.items)
        out << QString::fromStdString(item->kind);
    return out;
}

} // namespace

class TestOutbox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void actionsFirstThenSummariesThenBlocks() {
        TestServer server;
        acceptAll(server);
        Api api(server.url());
        auto outbox = std::make_shared<Outbox>();
        for (int i = 0; i < 10; ++i)
            outbox->putBlock(block(i));
        outbox->putApps(summary(0));
        outbox->addAction("/v1/attendance/clock-in", Json{{"source", "tracker"}, {"at", slot(11)}});
        outbox->addAction("/v1/time/timer/stop", at(12));
        QCOMPARE(outbox->actions(), 2);

        const FlushResult result = waitTask(outbox->flush(api, "d-1"));
        QCOMPARE(result.sent, 13);
        QVERIFY(result.errors.isEmpty());
        QVERIFY(!result.offline);
        QVERIFY(outbox->items.empty());
        QCOMPARE(paths(server), QStringList({"/v1/attendance/clock-in", "/v1/time/timer/stop",
                                             "/v1/tracker/apps", "/v1/tracker/activity"}));
        // Actions go unchanged, without a device id.
        QCOMPARE(server.requests()[0].body, json::dump(Json{{"source", "tracker"}, {"at", slot(11)}}));
        const Json batch = server.requests()[3].json();
        QCOMPARE(json::dump(batch.at("device_id")), QByteArray("\"d-1\""));
        QCOMPARE(batch.at("blocks").size(), size_t(10));
        JSON_EQ(batch.at("blocks")[0], block(0));
        JSON_EQ(batch.at("blocks")[9], block(9));
        QCOMPARE(server.requests()[3].body.left(14), QByteArray("{\"device_id\":\""));
    }

    void putReplacesByStartAndMovesToTheEnd() {
        Outbox outbox;
        outbox.putBlock(block(0, 10));
        outbox.putApps(summary(0));
        outbox.putBlock(block(1));
        outbox.addAction("/v1/time/timer/stop", at(1));
        outbox.addAction("/v1/time/timer/stop", at(1)); // actions are never merged
        outbox.putBlock(block(0, 20));
        outbox.putApps(summary(0));

        QCOMPARE(kinds(outbox), QStringList({"block", "action", "action", "block", "apps"}));
        JSON_EQ(outbox.items[0]->body, block(1));
        JSON_EQ(outbox.items[3]->body, block(0, 20));
        QCOMPARE(outbox.items[3]->path, std::string("/v1/tracker/activity"));
        QCOMPARE(outbox.items[4]->path, std::string("/v1/tracker/apps"));
    }

    void atMost300BlocksPerFlush() {
        TestServer server;
        acceptAll(server);
        Api api(server.url());
        auto outbox = std::make_shared<Outbox>();
        for (int i = 0; i < 301; ++i)
            outbox->putBlock(block(i));

        FlushResult result = waitTask(outbox->flush(api, ""));
        QCOMPARE(result.sent, 300);
        QCOMPARE(server.requests().size(), 1);
        const Json first = server.requests()[0].json();
        JSON_EQ(first.at("device_id"), Json(""));
        QCOMPARE(first.at("blocks").size(), size_t(300));
        JSON_EQ(first.at("blocks")[299], block(299));
        QCOMPARE(outbox->items.size(), size_t(1));
        JSON_EQ(outbox->items[0]->body, block(300));

        result = waitTask(outbox->flush(api, ""));
        QCOMPARE(result.sent, 1);
        JSON_EQ(server.requests()[1].json().at("blocks")[0], block(300));
        QVERIFY(outbox->items.empty());
    }

    void rejections_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<bool>("reported");
        QTest::newRow("action 422") << "action" << 422 << true << true;
        QTest::newRow("action 400") << "action" << 400 << true << true;
        QTest::newRow("action 401") << "action" << 401 << false << false;
        QTest::newRow("action 408") << "action" << 408 << false << false;
        QTest::newRow("action 429") << "action" << 429 << false << false;
        QTest::newRow("action 500") << "action" << 500 << false << false;
        QTest::newRow("apps 422") << "apps" << 422 << true << false;
        QTest::newRow("apps 503") << "apps" << 503 << false << false;
        QTest::newRow("blocks 409") << "block" << 409 << true << true;
        QTest::newRow("blocks 429") << "block" << 429 << false << false;
        QTest::newRow("blocks 502") << "block" << 502 << false << false;
    }
    // The rejected item comes first in the queue; a clock-out queued after it shows whether the flush went
    // on.
    void rejections() {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(bool, dropped);
        QFETCH(bool, reported);
        TestServer server;
        acceptAll(server);
        const Json error{{"detail", Json::array({Json{{"msg", "Value error, Not allowed now"}}})}};
        auto outbox = std::make_shared<Outbox>();
        if (kind == "action") {
            server.on("POST", "/v1/attendance/clock-in", TestReply::json(status, error));
            outbox->addAction("/v1/attendance/clock-in", Json{{"source", "tracker"}, {"at", slot(1)}});
            outbox->addAction("/v1/attendance/clock-out", at(2));
        } else if (kind == "apps") {
            server.on("POST", "/v1/tracker/apps", TestReply::json(status, error));
            outbox->putApps(summary(1));
            outbox->putBlock(block(1));
        } else {
            server.on("POST", "/v1/tracker/activity", TestReply::json(status, error));
            outbox->putBlock(block(1));
            outbox->putBlock(block(2));
        }
        Api api(server.url());
        const auto first = outbox->items.front();

        std::optional<FlushResult> result;
        int thrown = 0;
        try {
            result = waitTask(outbox->flush(api, "d-1"));
        } catch (const ApiException& e) {
            thrown = e.statusCode;
        }
        if (!dropped) {
            QCOMPARE(thrown, status);
            QVERIFY(outbox->items.front() == first);
            QCOMPARE(outbox->items.size(), size_t(2));
            return;
        }
        QVERIFY(result);
        QCOMPARE(result->errors, reported ? QStringList{"Not allowed now"} : QStringList{});
        QVERIFY(std::find(outbox->items.begin(), outbox->items.end(), first) == outbox->items.end());
        // What came after the rejected item still went out in the same flush.
        QCOMPARE(result->sent, kind == "block" ? 0 : 1);
        QCOMPARE(outbox->items.size(), size_t(0));
    }

    // An item the service keeps refusing (a server error) holds nothing but the actions behind it: after its
    // second refusal in a row the blocks and summaries go past it, the actions wait in order, and it is tried
    // again after a wait that doubles up to a bound. A success of it lets the actions behind it go.
    void stuckItemIsPassedAndBackedOff_data() {
        QTest::addColumn<QString>("stuck");
        QTest::newRow("action") << "action";
        QTest::newRow("summary") << "apps";
        QTest::newRow("blocks") << "block";
    }
    void stuckItemIsPassedAndBackedOff() {
        QFETCH(QString, stuck);
        TestServer server;
        acceptAll(server);
        const QByteArray stuckPath = stuck == "action" ? "/v1/time/timer/stop"
                                     : stuck == "apps" ? "/v1/tracker/apps"
                                                       : "/v1/tracker/activity";
        bool refusing = true;
        server.on("POST", stuckPath, [&](const TestRequest&) {
            return refusing ? TestReply::json(500, Json{{"detail", "Internal Server Error"}})
                            : TestReply::empty(204);
        });
        auto outbox = std::make_shared<Outbox>();
        outbox->addAction("/v1/time/timer/stop", at(1));
        outbox->addAction("/v1/attendance/clock-out", at(2));
        outbox->putApps(summary(1));
        outbox->putBlock(block(1));
        Api api(server.url());
        Instant now{sys_days{2024y / 5 / 6}.time_since_epoch()};
        const auto triesOf = [&](const QByteArray& path) {
            int n = 0;
            for (const TestRequest& r : server.requests())
                n += r.path == path;
            return n;
        };
        const auto flush = [&]() -> int {
            try {
                waitTask(outbox->flush(api, "d-1", {}, now));
            } catch (const ApiException& e) {
                return e.statusCode;
            }
            return 0;
        };

        // The first refusal ends the flush: the next one tries the item first again.
        QCOMPARE(flush(), 500);
        QCOMPARE(outbox->items.size(), stuck == "action" ? 4u : stuck == "apps" ? 2u : 1u);
        now += 30s;
        // The second one goes past it, with the refusal still told.
        QCOMPARE(flush(), 500);
        QStringList left = kinds(*outbox);
        QCOMPARE(left, (stuck == "action" ? QStringList{"action", "action"} : QStringList{stuck}));
        QCOMPARE(triesOf("/v1/attendance/clock-out"), stuck == "action" ? 0 : 1);
        // It waits a minute, then two, then four.
        for (const int minutesLater : {1, 2, 4}) {
            const int before = triesOf(stuckPath);
            now += minutes(minutesLater) - 1s;
            QCOMPARE(flush(), 0);
            QCOMPARE(triesOf(stuckPath), before);
            now += 1s;
            QCOMPARE(flush(), 500);
            QCOMPARE(triesOf(stuckPath), before + 1);
        }
        // Never longer than the bound.
        for (int i = 0; i < 8; ++i) {
            now += Outbox::kLongestBackOff;
            QCOMPARE(flush(), 500);
        }
        QCOMPARE(triesOf(stuckPath), 2 + 3 + 8);
        QCOMPARE(triesOf("/v1/attendance/clock-out"), stuck == "action" ? 0 : 1);

        refusing = false;
        now += Outbox::kLongestBackOff;
        QCOMPARE(flush(), 0);
        QCOMPARE(outbox->items.size(), 0u);
        const QStringList sent = paths(server);
        QCOMPARE(sent.mid(sent.size() - (stuck == "action" ? 2 : 1)),
                 (stuck == "action" ? QStringList{"/v1/time/timer/stop", "/v1/attendance/clock-out"}
                                    : QStringList{QString::fromUtf8(stuckPath)}));
    }

    // A Retry-After keeps the whole queue waiting that long (up to an hour), whatever met it.
    void retryAfterPausesTheQueue_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<int>("waitSeconds");
        QTest::newRow("429, seconds") << 429 << QByteArray("120") << 120;
        QTest::newRow("503, date") << 503 << QByteArray("Mon, 06 May 2024 09:05:00 GMT") << 300;
        QTest::newRow("429, a day: an hour") << 429 << QByteArray("86400") << 3600;
    }
    void retryAfterPausesTheQueue() {
        QFETCH(int, status);
        QFETCH(QByteArray, retryAfter);
        QFETCH(int, waitSeconds);
        TestServer server;
        acceptAll(server);
        int refusals = 1;
        server.on("POST", "/v1/tracker/activity", [&](const TestRequest&) {
            if (refusals-- <= 0)
                return TestReply::empty(204);
            return TestReply::json(status, Json{{"detail", "Slow down"}})
                .header("Retry-After", retryAfter)
                .header("Date", "Mon, 06 May 2024 09:00:00 GMT");
        });
        auto outbox = std::make_shared<Outbox>();
        outbox->putBlock(block(1));
        Api api(server.url());
        Instant now{sys_days{2024y / 5 / 6}.time_since_epoch() + 9h};
        QVERIFY_THROWS_EXCEPTION(ApiException, waitTask(outbox->flush(api, "d-1", {}, now)));
        outbox->addAction("/v1/attendance/clock-out", at(2));
        QVERIFY(outbox->pausedAt(now + seconds(waitSeconds) - 1s));
        now += seconds(waitSeconds) - 1s;
        waitTask(outbox->flush(api, "d-1", {}, now));
        QCOMPARE(server.requests().size(), 1);
        now += 1s;
        QVERIFY(!outbox->pausedAt(now));
        waitTask(outbox->flush(api, "d-1", {}, now));
        QCOMPARE(paths(server),
                 (QStringList{"/v1/tracker/activity", "/v1/attendance/clock-out", "/v1/tracker/activity"}));
        QCOMPARE(outbox->items.size(), 0u);
    }

    void offlineAfterTwoOfFiveActions() {
        TestServer server;
        acceptAll(server);
        int answered = 0;
        server.on("POST", "/v1/time/timer/start", [&](const TestRequest&) {
            return ++answered <= 2 ? TestReply::empty(204) : TestReply::drop();
        });
        Api api(server.url());
        auto outbox = std::make_shared<Outbox>();
        outbox->putBlock(block(0));
        for (int i = 0; i < 5; ++i)
            outbox->addAction("/v1/time/timer/start", at(i));
        outbox->putApps(summary(0));

        const FlushResult result = waitTask(outbox->flush(api, "d-1"));
        QVERIFY(result.offline);
        QCOMPARE(result.sent, 2);
        QCOMPARE(kinds(*outbox), QStringList({"block", "action", "action", "action", "apps"}));
        JSON_EQ(outbox->items[1]->body, at(2));
        JSON_EQ(outbox->items[3]->body, at(4));
        for (const TestRequest& r : server.requests())
            QCOMPARE(r.path, QByteArray("/v1/time/timer/start"));
    }

    void replacedWhileUnderWayIsSentAgain() {
        TestServer server;
        acceptAll(server);
        auto outbox = std::make_shared<Outbox>();
        int batches = 0;
        server.on("POST", "/v1/tracker/activity", [&](const TestRequest&) {
            if (++batches == 1)
                outbox->putBlock(block(0, 600)); // the open block grew meanwhile
            return TestReply::empty(204);
        });
        Api api(server.url());
        outbox->putBlock(block(0, 60));
        outbox->putBlock(block(1));

        FlushResult result = waitTask(outbox->flush(api, "d-1"));
        QCOMPARE(result.sent, 2);
        QCOMPARE(outbox->items.size(), size_t(1));
        JSON_EQ(outbox->items[0]->body, block(0, 600));

        result = waitTask(outbox->flush(api, "d-1"));
        QCOMPARE(result.sent, 1);
        JSON_EQ(server.requests()[1].json().at("blocks"), Json::array({block(0, 600)}));
        QVERIFY(outbox->items.empty());
    }

    // Each action is looked up afresh, so one queued while another is under way still goes first.
    void actionQueuedDuringAFlushGoesInIt() {
        TestServer server;
        acceptAll(server);
        auto outbox = std::make_shared<Outbox>();
        server.on("POST", "/v1/attendance/clock-in", [&](const TestRequest&) {
            outbox->addAction("/v1/time/timer/start", at(2));
            return TestReply::empty(204);
        });
        Api api(server.url());
        outbox->putBlock(block(0));
        outbox->addAction("/v1/attendance/clock-in", at(1));

        const FlushResult result = waitTask(outbox->flush(api, "d-1"));
        QCOMPARE(result.sent, 3);
        QCOMPARE(paths(server),
                 QStringList({"/v1/attendance/clock-in", "/v1/time/timer/start", "/v1/tracker/activity"}));
        QVERIFY(outbox->items.empty());
    }

    void overlappingFlushesSendEachActionOnce() {
        TestServer server;
        acceptAll(server);
        server.on("POST", "/v1/attendance/clock-in",
                  TestReply::empty(204).after(std::chrono::milliseconds(200)));
        Api api(server.url());
        auto outbox = std::make_shared<Outbox>();
        outbox->addAction("/v1/attendance/clock-in", at(1));
        outbox->addAction("/v1/time/timer/start", at(2));

        // A sync pass is flushing when a user action flushes too.
        auto first = outbox->flush(api, "d-1");
        const FlushResult second = waitTask(outbox->flush(api, "d-1"));
        const FlushResult firstResult = waitTask(std::move(first));
        QCOMPARE(firstResult.sent + second.sent, 2);
        QCOMPARE(paths(server), QStringList({"/v1/attendance/clock-in", "/v1/time/timer/start"}));
        QVERIFY(outbox->items.empty());
    }

    void summariesCarryTheDeviceOnACopy() {
        TestServer server;
        acceptAll(server);
        server.on("POST", "/v1/tracker/apps", [](const TestRequest& r) {
            return r.json().at("started_at") == Json(slot(1)) ? TestReply::empty(503) : TestReply::empty(204);
        });
        Api api(server.url());
        auto outbox = std::make_shared<Outbox>();
        outbox->putApps(summary(0));
        outbox->putApps(summary(1));
        bool failed = false;
        try {
            waitTask(outbox->flush(api, "d-7"));
        } catch (const ApiException& e) {
            failed = e.statusCode == 503;
        }
        QVERIFY(failed);
        QCOMPARE(server.requests()[0].body, json::dump([] {
                     Json sent = summary(0);
                     sent["device_id"] = "d-7";
                     return sent;
                 }()));
        QCOMPARE(outbox->items.size(), size_t(1));
        JSON_EQ(outbox->items[0]->body, summary(1)); // still without "device_id"
    }

    void emptyOutbox() {
        TestServer server;
        Api api(server.url());
        auto outbox = std::make_shared<Outbox>();
        const FlushResult result = waitTask(outbox->flush(api, "d-1"));
        QCOMPARE(result.sent, 0);
        QVERIFY(result.errors.isEmpty());
        QVERIFY(!result.offline);
        QVERIFY(server.requests().isEmpty());
    }

    void outlivesItsOwnerDuringAFlush() {
        TestServer server;
        auto outbox = std::make_shared<Outbox>();
        server.on("POST", "/v1/time/timer/stop", [&](const TestRequest&) {
            outbox.reset(); // the session ended while the request was under way
            return TestReply::empty(204);
        });
        server.on("POST", "/v1/tracker/activity", TestReply::empty(204));
        Api api(server.url());
        outbox->addAction("/v1/time/timer/stop", at(1));
        outbox->putBlock(block(1));
        const FlushResult result = waitTask(outbox->flush(api, "d-1"));
        QVERIFY(!outbox);
        QCOMPARE(result.sent, 2);
    }

    void summariesOverTheBudgetFoldOldestFirst_data() {
        QTest::addColumn<bool>("titles"); // long titles; otherwise long site names without titles
        QTest::newRow("titles go first") << true;
        QTest::newRow("then sites") << false;
    }

    void summariesOverTheBudgetFoldOldestFirst() {
        QFETCH(bool, titles);
        Outbox outbox;
        outbox.putBlock(block(0));
        // 24 windows of 10 items, each about 10 KB: 2.4 MB, over the budget.
        const int windows = 24;
        const std::string filler(10000, 'x');
        for (int w = 0; w < windows; ++w) {
            Json items = Json::array();
            for (int k = 0; k < 10; ++k) {
                const std::string text = filler + std::to_string(k);
                items.push_back(Json{{"app", k % 2 ? "Mail" : "Editor"},
                                     {"site", titles ? Json(nullptr) : Json(text)},
                                     {"title", titles ? Json(text) : Json(nullptr)},
                                     {"seconds", 10 + k}});
            }
            outbox.putApps(Json{{"started_at", slot(w)}, {"items", items}});
        }
        QVERIFY(outbox.takeFolded());
        QVERIFY(!outbox.takeFolded());
        std::size_t total = 0;
        bool keptWhole = false;
        for (const auto& item : outbox.items) {
            if (item->kind != "apps")
                continue;
            total += static_cast<std::size_t>(json::dump(item->body).size());
            const Json& list = item->body["items"];
            // Every window still counts all of its seconds (145), per application once folded.
            std::int64_t seconds = 0;
            for (const Json& i : list)
                seconds += i["seconds"].get<std::int64_t>();
            QCOMPARE(seconds, std::int64_t(145));
            if (list.size() == 10)
                keptWhole = true;
            else
                JSON_EQ(list, Json::parse(R"([{"app":"Editor","site":null,"title":null,"seconds":70},)"
                                          R"({"app":"Mail","site":null,"title":null,"seconds":75}])"));
        }
        QVERIFY(total <= Outbox::kAppsBudget);
        // The newest window is untouched; the oldest was folded.
        QVERIFY(keptWhole);
        QCOMPARE(outbox.items.back()->body["items"].size(), std::size_t(10));
        QCOMPARE(outbox.items[1]->body["items"].size(), std::size_t(2));
        QCOMPARE(kinds(outbox).count("apps"), windows);
    }

    void storedForm() {
        Outbox outbox;
        outbox.addAction("/v1/time/timer/stop", at(1));
        outbox.putBlock(block(2));
        outbox.putApps(summary(3));
        const Json stored = outbox.toJson();
        QCOMPARE(json::dump(stored[0]),
                 QByteArray("{\"kind\":\"action\",\"path\":\"/v1/time/timer/stop\",\"body\":{\"at\":\"") +
                     QByteArray::fromStdString(slot(1)) + "\"}}");
        const auto back = Outbox::fromJson(&stored);
        JSON_EQ(back->toJson(), stored);
        QVERIFY(back->items[0] != outbox.items[0]);

        QVERIFY(Outbox::fromJson(nullptr)->items.empty());
        const Json notList = Json{{"kind", "action"}};
        QVERIFY(Outbox::fromJson(&notList)->items.empty());

        Json mixed = Json::array();
        mixed.push_back(stored[0]);
        mixed.push_back("text");
        mixed.push_back(Json{{"kind", 1}, {"path", "/v1/time/timer/stop"}, {"body", Json::object()}});
        mixed.push_back(Json{{"kind", "block"}, {"body", block(1)}});
        mixed.push_back(Json{{"kind", "block"}, {"path", "/v1/tracker/activity"}, {"body", Json::array()}});
        mixed.push_back(Json{{"kind", "note"}, {"path", "/v1/x"}, {"body", Json::object()}});
        mixed.push_back(nullptr);
        mixed.push_back(stored[1]);
        const auto kept = Outbox::fromJson(&mixed);
        QCOMPARE(kinds(*kept), QStringList({"action", "block"}));
        JSON_EQ(kept->items[1]->body, block(2));
    }

    // The log follows the outbox through puts, replacements (an item put again moves to the end), folds in
    // place and deliveries: after each commit a start reads exactly the outbox, in its order, and an
    // unchanged outbox writes nothing.
    void recordedLogReadsBackAsTheOutbox() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("tracker.outbox"));
        ItemLog log(file);
        auto outbox = std::make_shared<Outbox>();
        const auto check = [&] {
            outbox->record(log);
            waitTask(log.commit());
            ItemLog again(file);
            again.load();
            JSON_EQ(Outbox::fromLog(again)->toJson(), outbox->toJson());
        };
        outbox->addAction("/v1/time/timer/start", at(0));
        outbox->putBlock(block(1));
        outbox->putApps(summary(1));
        outbox->putBlock(block(2));
        check();
        outbox->putBlock(block(1, 300)); // replaced: now after block 2
        outbox->addAction("/v1/time/timer/stop", at(3));
        check();
        QCOMPARE(kinds(*outbox), QStringList({"action", "apps", "block", "block", "action"}));
        JSON_EQ(outbox->items[3]->body, block(1, 300));
        // Folded in place (as the budget does): the same place, the new body.
        outbox->items[1]->body["items"][0]["title"] = "folded";
        outbox->items[1]->logged = false;
        check();
        const auto size = QFileInfo(file).size();
        outbox->record(log);
        waitTask(log.commit());
        QCOMPARE(QFileInfo(file).size(), size);

        TestServer server;
        acceptAll(server);
        Api api(server.url());
        api.accessToken = "t";
        int noted = 0;
        const auto result = waitTask(outbox->flush(api, "dev-1", [&](std::vector<Json>) -> QCoro::Task<> {
            outbox->record(log);
            auto noting = log.commit(false);
            co_await std::move(noting);
            ++noted;
        }));
        QCOMPARE(result.sent, 5);
        QCOMPARE(noted, 4); // two actions, one summary, one batch of blocks
        check();
        QCOMPARE(log.size(), std::size_t(0));
    }
};

QTEST_GUILESS_MAIN(TestOutbox)
#include "test_outbox.moc"
