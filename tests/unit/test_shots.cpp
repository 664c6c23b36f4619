// The screenshot keeper: schedule, records and files, the upload pass, deletion and overlapping rewrites.
#include "app/core/store.h"
#include "app/service/api.h"
#include "app/shots/shots.h"
#include "tests/support/fakes/fake_encoder.h"
#include "tests/support/fakes/fake_screen_capturer.h"
#include "tests/support/fakes/fake_secret_vault.h"
#include "tests/support/test_server.h"
#include "tests/support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotimer.h>

using namespace std::chrono;

namespace {

const Instant kNoon = sys_days{2024y / 5 / 6} + 12h;

QCoro::Task<EncodedShot> slowEncode(Frame frame, bool blur) {
    co_await QCoro::sleepFor(milliseconds(30));
    co_return co_await fakeEncode(std::move(frame), blur);
}

// QCOMPARE cannot take Json values (its overloads trip over nlohmann's conversions).
#define JSON_COMPARE(actual, expected)                                                                       \
    do {                                                                                                     \
        const Json &a_ = (actual), &e_ = (expected);                                                         \
        QVERIFY2(a_ == e_, qPrintable(QString::fromStdString(a_.dump() + " != " + e_.dump())));              \
    } while (false)

QString statusOf(const Json& record) {
    return json::qtext(record, "status");
}

} // namespace

class TestShots : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<Store> store;
    FakeScreenCapturer* capturer = nullptr;
    std::unique_ptr<ShotKeeper> keeper;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<Api> api;

    void makeKeeper(ShotKeeper::Encoder encoder = fakeEncode) {
        auto cap = std::make_unique<FakeScreenCapturer>(1700, 900, std::uint8_t(0x80));
        capturer = cap.get();
        keeper = std::make_unique<ShotKeeper>(std::move(cap), *store, std::move(encoder));
        keeper->configure(QStringLiteral("on"), 5, 15);
    }
    std::unique_ptr<Store> openStore() {
        return std::make_unique<Store>(
            tmp->path(),
            std::make_unique<Vault>(std::make_unique<FakeSecretVault>(std::make_shared<FakeSecrets>())),
            Store::MachineKey{});
    }
    Json shoot(Instant at) { return *waitTask(keeper->take(at)); }
    QString mainFile(const Json& r) { return keeper->_path(json::qtext(r, "key"), QString()); }
    QString thumbFile(const Json& r) { return json::qtext(r, "thumb"); }
    Json recordOf(const Json& r) {
        for (const Json& x : keeper->records())
            if (x["key"] == r["key"])
                return x;
        return {};
    }
    int uploads() const {
        int n = 0;
        for (const auto& r : server->requests())
            n += r.path == "/v1/tracker/screenshots";
        return n;
    }

private Q_SLOTS:
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        store = openStore();
        makeKeeper();
        server = std::make_unique<TestServer>();
        api = std::make_unique<Api>(server->url());
        api->accessToken = QStringLiteral("token");
    }
    void cleanup() {
        keeper.reset();
        api.reset();
        server.reset();
    }

    void planning_data() {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::newRow("5 to 15") << 5 << 15;
        QTest::newRow("10 to 10") << 10 << 10;
        QTest::newRow("1 to 2") << 1 << 2;
    }
    void planning() {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        keeper->configure(QStringLiteral("on"), minimum, maximum);
        const Instant from = kNoon + milliseconds(700); // planned from whole seconds
        bool low = false, high = false;
        // Draws until both ends came up (at least 3,000): a fixed 3,000 of 601 values missed an end about
        // once in 75 runs; 60,000 miss one about once in 10^43.
        for (int i = 0; i < 60000 && (i < 3000 || !(low && high)); ++i) {
            const auto offset = duration_cast<seconds>(keeper->planNext(from) - kNoon).count();
            QVERIFY2(offset >= minimum * 60 && offset <= maximum * 60, qPrintable(QString::number(offset)));
            QCOMPARE(keeper->planNext(from).time_since_epoch() % seconds(1), microseconds(0));
            low |= offset == minimum * 60;
            high |= offset == maximum * 60;
        }
        QVERIFY(low && high);
    }

    void clamping_data() {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("wantMin");
        QTest::addColumn<int>("wantMax");
        QTest::addColumn<QString>("timing");
        QTest::newRow("zero") << 0 << 0 << 1 << 1 << "1";
        QTest::newRow("too many") << 200 << 200 << 120 << 120 << "120";
        QTest::newRow("max below min") << 10 << 3 << 10 << 10 << "10";
        QTest::newRow("max too many") << 5 << 500 << 5 << 120 << "5–120";
        QTest::newRow("negative") << -4 << 15 << 1 << 15 << "1–15";
    }
    void clamping() {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, wantMin);
        QFETCH(int, wantMax);
        QFETCH(QString, timing);
        keeper->configure(QStringLiteral("blurred"), minimum, maximum);
        QCOMPARE(keeper->minimum, wantMin);
        QCOMPARE(keeper->maximum, wantMax);
        QCOMPARE(keeper->timing(), timing);
    }

    void configureKeepsOrDropsThePlan() {
        QVERIFY(!keeper->due(kNoon));
        const auto planned = keeper->next;
        QVERIFY(planned);
        keeper->configure(QStringLiteral("on"), 5, 15);
        QCOMPARE(keeper->next, planned);
        keeper->configure(QStringLiteral("blurred"), 5, 15);
        QVERIFY(!keeper->next);
        keeper->due(kNoon);
        keeper->configure(QStringLiteral("blurred"), 5, 16);
        QVERIFY(!keeper->next);
    }

    void dueAndOff() {
        keeper->configure(QStringLiteral("off"), 5, 15);
        for (int m = 0; m < 120; m += 7)
            QVERIFY(!keeper->due(kNoon + minutes(m)));
        QVERIFY(!keeper->next);
        QCOMPARE(keeper->records().size(), std::size_t(0));

        keeper->configure(QStringLiteral("on"), 10, 10);
        QVERIFY(!keeper->due(kNoon));
        QCOMPARE(*keeper->next, kNoon + minutes(10));
        QVERIFY(!keeper->due(kNoon + minutes(10) - seconds(1)));
        QVERIFY(keeper->due(kNoon + minutes(10)));
        QVERIFY(keeper->due(kNoon + hours(3))); // a moment missed while not tracking still counts
        keeper->capturing = true;
        QVERIFY(!keeper->due(kNoon + hours(3)));
    }

    void takeStoresRecordAndFiles() {
        keeper->configure(QStringLiteral("blurred"), 10, 10);
        const Instant at = kNoon + milliseconds(1234);
        const Json r = shoot(at);
        JSON_COMPARE(r["key"],
                     Json(std::to_string(duration_cast<milliseconds>(at.time_since_epoch()).count())));
        JSON_COMPARE(r["taken_at"], Json("2024-05-06T12:00:01.000Z"));
        JSON_COMPARE(r["delete_until"], Json("2024-05-06T12:10:01.000Z"));
        JSON_COMPARE(r["blurred"], Json(true));
        JSON_COMPARE(r["width"], Json(1600));
        JSON_COMPARE(r["height"], Json(847));
        JSON_COMPARE(r["status"], Json("pending"));
        QVERIFY(!r.contains("id"));
        QStringList keys;
        for (auto it = r.begin(); it != r.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys, QStringList({"key", "taken_at", "delete_until", "blurred", "width", "height", "status",
                                    "thumb"}));
        JSON_COMPARE(keeper->records(), Json::array({r}));
        QCOMPARE(QFileInfo(thumbFile(r)).fileName(), json::qtext(r, "key") + "_t.jpg");
        QCOMPARE(QFileInfo(QFileInfo(thumbFile(r)).path()).absoluteFilePath(),
                 QFileInfo(tmp->path() + "/shots").absoluteFilePath());
        QFile image(mainFile(r));
        QVERIFY(image.open(QIODevice::ReadOnly));
        QCOMPARE(image.readAll(), QByteArray("main image of 1700"));
        // Readable by the user only.
        const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        QCOMPARE(QFile::permissions(mainFile(r)) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 ownerOnly);
        QCOMPARE(QFile::permissions(thumbFile(r)) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 ownerOnly);
        QCOMPARE(QFile::permissions(keeper->dir()) &
                     ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                 ownerOnly | QFileDevice::ExeOwner);
        // The next moment is planned from a second after the take; the store was saved.
        QCOMPARE(*keeper->next, kNoon + seconds(2) + minutes(10));
        QVERIFY(!keeper->capturing);
        auto reread = openStore();
        waitTask(reread->load());
        JSON_COMPARE(reread->data["shots"], Json::array({r}));
    }

    void nothingCapturedOrEncodeFails() {
        capturer->give = false;
        QVERIFY(!waitTask(keeper->take(kNoon)));
        QVERIFY(!keeper->capturing);
        QVERIFY(keeper->next);
        QCOMPARE(keeper->records().size(), std::size_t(0));

        makeKeeper(failingEncode);
        QVERIFY_THROWS_EXCEPTION(EncodeError, waitTask(keeper->take(kNoon)));
        QVERIFY(!keeper->capturing);
        QCOMPARE(keeper->records().size(), std::size_t(0));
        QVERIFY(QDir(keeper->dir()).isEmpty());
    }

    void folderCannotBeMade() {
        QFile blocker(tmp->path() + "/shots");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY_THROWS_EXCEPTION(ShotFileError, waitTask(keeper->take(kNoon)));
        QVERIFY(!keeper->capturing);
        QCOMPARE(keeper->records().size(), std::size_t(0));
    }

    void failedWriteLeavesNothing() {
        // The thumbnail cannot be written (a folder stands in its way): the main image goes again.
        const QString key = QString::number(duration_cast<milliseconds>(kNoon.time_since_epoch()).count());
        QVERIFY(QDir().mkpath(keeper->_path(key, QStringLiteral("_t"))));
        QVERIFY_THROWS_EXCEPTION(ShotFileError, waitTask(keeper->take(kNoon)));
        QVERIFY(!QFile::exists(keeper->_path(key, QString())));
        QCOMPARE(keeper->records().size(), std::size_t(0));
        QVERIFY(!keeper->capturing);
    }

    void thirteenthPushesOutOldest() {
        std::vector<Json> taken;
        taken.reserve(13);
        for (int i = 0; i < 13; ++i)
            taken.push_back(shoot(kNoon + minutes(10 * i)));
        const Json list = keeper->records();
        QCOMPARE(list.size(), std::size_t(12));
        JSON_COMPARE(list.front()["key"], taken.back()["key"]);
        JSON_COMPARE(list.back()["key"], taken[1]["key"]);
        QVERIFY(!QFile::exists(mainFile(taken[0])));
        QVERIFY(!QFile::exists(thumbFile(taken[0])));
        QVERIFY(QFile::exists(mainFile(taken[1])));
    }

    void uploadOutcome_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("want");
        QTest::addColumn<bool>("imageKept");
        QTest::addColumn<bool>("thumbKept");
        QTest::addColumn<bool>("fails");
        QTest::newRow("accepted") << 201 << QByteArray(R"({"id": 77})") << "uploaded" << false << true
                                  << false;
        QTest::newRow("accepted without id")
            << 200 << QByteArray("{}") << "uploaded" << false << true << false;
        QTest::newRow("422 refused") << 422 << QByteArray(R"({"detail": "bad"})") << "deleted" << false
                                     << false << false;
        QTest::newRow("413 refused") << 413 << QByteArray("{}") << "deleted" << false << false << false;
        QTest::newRow("429 later") << 429 << QByteArray("{}") << "pending" << true << true << true;
        QTest::newRow("408 later") << 408 << QByteArray("{}") << "pending" << true << true << true;
        QTest::newRow("401 later") << 401 << QByteArray("{}") << "pending" << true << true << true;
        QTest::newRow("503 later") << 503 << QByteArray("{}") << "pending" << true << true << true;
    }
    void uploadOutcome() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, want);
        QFETCH(bool, imageKept);
        QFETCH(bool, thumbKept);
        QFETCH(bool, fails);
        const Json r = shoot(kNoon);
        server->on("POST", "/v1/tracker/screenshots", TestReply::raw(status, "application/json", body));
        if (fails)
            QVERIFY_THROWS_EXCEPTION(ApiException, waitTask(keeper->upload(*api, QStringLiteral("dev-1"))));
        else
            waitTask(keeper->upload(*api, QStringLiteral("dev-1")));
        const Json now = recordOf(r);
        QCOMPARE(statusOf(now), want);
        QCOMPARE(QFile::exists(mainFile(r)), imageKept);
        QCOMPARE(QFile::exists(thumbFile(r)), thumbKept);
        const Json id = json::parse(body).value_or(Json::object()).value("id", Json());
        QCOMPARE(now.contains("id"), want == "uploaded" && !id.is_null());
        if (now.contains("id"))
            JSON_COMPARE(now["id"], id);

        QCOMPARE(server->requests().size(), 1);
        const TestRequest& sent = server->requests().front();
        for (const char* part :
             {"name=\"device_id\"\r\n\r\ndev-1\r\n", "name=\"taken_at\"\r\n\r\n2024-05-06T12:00:00.000Z\r\n",
              "name=\"blurred\"\r\n\r\nfalse\r\n", "name=\"width\"\r\n\r\n1600\r\n",
              "name=\"height\"\r\n\r\n847\r\n", "filename=\"image.jpg\"", "filename=\"thumb.jpg\"",
              "main image of 1700", "thumbnail"})
            QVERIFY2(sent.body.contains(part), part);
    }

    void missingFilesMarkDeletedWithoutRequest_data() {
        QTest::addColumn<bool>("folderInstead");
        QTest::newRow("main image gone") << false;
        QTest::newRow("main image replaced by a folder") << true;
    }
    void missingFilesMarkDeletedWithoutRequest() {
        QFETCH(bool, folderInstead);
        const Json r = shoot(kNoon);
        QFile::remove(mainFile(r));
        // A file that cannot be read counts as missing; otherwise every pass would fail on it for ever.
        if (folderInstead)
            QVERIFY(QDir().mkpath(mainFile(r)));
        waitTask(keeper->upload(*api, QStringLiteral("dev-1")));
        QCOMPARE(statusOf(recordOf(r)), "deleted");
        QVERIFY(!QFile::exists(thumbFile(r))); // a deleted record leaves no file behind
        QCOMPARE(server->requests().size(), 0);
        QCOMPARE(keeper->visible().size(), std::size_t(0));
        QCOMPARE(keeper->records().size(), std::size_t(1));
    }

    // A changed state file: records whose keys would name files outside the folder are skipped.
    void foreignKeysAreSkipped() {
        server->on("POST", "/v1/tracker/screenshots", TestReply::json(200, {{"id", 1}}));
        const QStringList victims{tmp->path() + "/victim.jpg", tmp->path() + "/victim_t.jpg"};
        for (const QString& path : victims) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a screenshot");
        }
        const Json own = shoot(kNoon);
        Json list = store->data["shots"];
        for (const char* key : {"../victim", "..\\victim", "", "12 "})
            list.push_back(
                Json{{"key", key}, {"taken_at", "2024-05-06T12:00:00.000Z"}, {"status", "pending"}});
        store->data["shots"] = list;

        JSON_COMPARE(keeper->records(), Json::array({own}));
        waitTask(keeper->upload(*api, QStringLiteral("dev-1")));
        QCOMPARE(uploads(), 1);
        QVERIFY_THROWS_EXCEPTION(UnknownShot, waitTask(keeper->remove(*api, QStringLiteral("../victim"))));
        waitTask(keeper->clear());
        for (const QString& path : victims)
            QVERIFY2(QFile::exists(path), qPrintable(path));
    }

    void deleting() {
        server->on("POST", "/v1/tracker/screenshots", TestReply::json(200, {{"id", "s/9"}}));
        const Json sent = shoot(kNoon);
        waitTask(keeper->upload(*api, QStringLiteral("dev-1")));
        const Json pending = shoot(kNoon + minutes(10));
        server->clearRequests();

        // A pending one is deleted here only.
        waitTask(keeper->remove(*api, json::qtext(pending, "key")));
        QCOMPARE(server->requests().size(), 0);
        QCOMPARE(statusOf(recordOf(pending)), "deleted");
        QVERIFY(!QFile::exists(mainFile(pending)) && !QFile::exists(thumbFile(pending)));

        // An uploaded one asks the service first and changes nothing when that fails.
        server->queue(TestReply::json(503, {{"detail", "busy"}}));
        QVERIFY_THROWS_EXCEPTION(ApiException, waitTask(keeper->remove(*api, json::qtext(sent, "key"))));
        QCOMPARE(statusOf(recordOf(sent)), "uploaded");
        QVERIFY(QFile::exists(thumbFile(sent)));
        server->on("DELETE", "/v1/screenshots/s%2F9", TestReply::empty(204));
        waitTask(keeper->remove(*api, json::qtext(sent, "key")));
        QCOMPARE(server->requests().last().method, QByteArray("DELETE"));
        QCOMPARE(server->requests().last().path, QByteArray("/v1/screenshots/s%2F9"));
        QCOMPARE(statusOf(recordOf(sent)), "deleted");
        QVERIFY(!QFile::exists(thumbFile(sent)));

        QVERIFY_THROWS_EXCEPTION(UnknownShot, waitTask(keeper->remove(*api, QStringLiteral("123"))));
        auto reread = openStore();
        waitTask(reread->load());
        JSON_COMPARE(reread->data["shots"], keeper->records());
    }

    void uploadedWithoutIdDeletesLocally() {
        server->on("POST", "/v1/tracker/screenshots", TestReply::empty(204));
        const Json r = shoot(kNoon);
        waitTask(keeper->upload(*api, QStringLiteral("dev-1")));
        server->clearRequests();
        waitTask(keeper->remove(*api, json::qtext(r, "key")));
        QCOMPARE(server->requests().size(), 0);
        QCOMPARE(statusOf(recordOf(r)), "deleted");
    }

    void takeDuringUploadKeepsNewRecord() {
        server->on("POST", "/v1/tracker/screenshots", TestReply::json(200, {{"id", 1}}));
        const Json first = shoot(kNoon);
        auto pass = keeper->upload(*api, QStringLiteral("dev-1")); // waits for the service
        const Json second = shoot(kNoon + minutes(10));
        waitTask(std::move(pass));
        QCOMPARE(keeper->records().size(), std::size_t(2));
        QCOMPARE(statusOf(recordOf(first)), "uploaded");
        QCOMPARE(statusOf(recordOf(second)), "pending");
    }

    void overlappingPassesSendOnce() {
        server->on("POST", "/v1/tracker/screenshots", TestReply::json(200, {{"id", 1}}));
        const Json a = shoot(kNoon), b = shoot(kNoon + minutes(10)), c = shoot(kNoon + minutes(20));
        auto one = keeper->upload(*api, QStringLiteral("dev-1"));
        auto two = keeper->upload(*api, QStringLiteral("dev-1"));
        waitTask(std::move(one));
        waitTask(std::move(two));
        QCOMPARE(uploads(), 3);
        for (const Json& r : {a, b, c})
            QCOMPARE(statusOf(recordOf(r)), "uploaded");
    }

    void settledBeforeAnErrorStay() {
        const Json a = shoot(kNoon), b = shoot(kNoon + minutes(10)), c = shoot(kNoon + minutes(20));
        server->queue(TestReply::json(200, {{"id", 5}})); // c, the newest, goes first
        server->queue(TestReply::json(422, {{"detail", "no"}}));
        server->queue(TestReply::json(503, {{"detail", "later"}}));
        QVERIFY_THROWS_EXCEPTION(ApiException, waitTask(keeper->upload(*api, QStringLiteral("dev-1"))));
        auto reread = openStore();
        waitTask(reread->load());
        const Json saved = reread->data["shots"];
        QCOMPARE(statusOf(saved[0]), "uploaded");
        JSON_COMPARE(saved[0]["id"], Json(5));
        QCOMPARE(statusOf(saved[1]), "deleted");
        QCOMPARE(statusOf(saved[2]), "pending");
        JSON_COMPARE(saved[2]["key"], a["key"]);
        QVERIFY(!QFile::exists(mainFile(b)) && !QFile::exists(thumbFile(b)));
    }

    void deletedWhileSendingIsTakenBack() {
        server->on("POST", "/v1/tracker/screenshots", TestReply::json(200, {{"id", 42}}));
        server->on("DELETE", "/v1/screenshots/42", TestReply::empty(204));
        const Json r = shoot(kNoon);
        auto pass = keeper->upload(*api, QStringLiteral("dev-1"));
        waitTask(keeper->remove(*api, json::qtext(r, "key"))); // still pending here: no request
        waitTask(std::move(pass));
        QCOMPARE(statusOf(recordOf(r)), "deleted");
        QVERIFY(!QFile::exists(thumbFile(r)));
        QCOMPARE(server->requests().last().method, QByteArray("DELETE"));
        QCOMPARE(server->requests().last().path, QByteArray("/v1/screenshots/42"));
    }

    void clearing() {
        const Json a = shoot(kNoon), b = shoot(kNoon + minutes(10));
        QFile stray(keeper->dir() + "/5_t.jpg");
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.close();
        waitTask(keeper->clear());
        JSON_COMPARE(store->data["shots"], Json::array());
        QVERIFY(QDir(keeper->dir()).isEmpty());

        // A screenshot still encoding when the session ends is dropped.
        makeKeeper(slowEncode);
        auto take = keeper->take(kNoon + hours(1));
        waitTask(keeper->clear());
        QVERIFY(!waitTask(std::move(take)));
        QCOMPARE(keeper->records().size(), std::size_t(0));
        QVERIFY(QDir(keeper->dir()).isEmpty());
    }

    void realEncoderEndToEnd() {
        auto cap = std::make_unique<FakeScreenCapturer>(1700, 900, std::uint8_t(0x80));
        ShotKeeper real(std::move(cap), *store);
        real.configure(QStringLiteral("blurred"), 5, 15);
        const Json r = *waitTask(real.take(kNoon));
        JSON_COMPARE(r["width"], Json(1600));
        JSON_COMPARE(r["height"], Json(847));
        JSON_COMPARE(r["blurred"], Json(true));
        QImage thumb(json::qtext(r, "thumb"));
        QCOMPARE(thumb.size(), QSize(400, 212));
    }
};

QTEST_GUILESS_MAIN(TestShots)
#include "test_shots.moc"
