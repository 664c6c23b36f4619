// The state file: load, save through a temporary file, the device key, the vault with its in-memory fallback.
#include "app/core/store.h"
#include "tests/support/fakes/fake_secret_vault.h"
#include "tests/support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFloat16> // complete, so that QCOMPARE can weigh its overloads against Json
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Fixture {
    QTemporaryDir tmp;
    std::shared_ptr<FakeSecrets> secrets = std::make_shared<FakeSecrets>();
    std::optional<std::string> machine;

    QString folder() const { return tmp.path() + QStringLiteral("/Orvalen"); }
    std::unique_ptr<Store> make() {
        return std::make_unique<Store>(folder(),
                                       std::make_unique<Vault>(std::make_unique<FakeSecretVault>(secrets)),
                                       [this] { return machine; });
    }
    std::unique_ptr<Store> loaded() {
        auto s = make();
        waitTask(s->load());
        return s;
    }
    void writeFile(const QString& name, const QByteArray& bytes) {
        QDir().mkpath(folder());
        QFile f(folder() + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readFile(const QString& name) {
        QFile f(folder() + QLatin1Char('/') + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

class TestStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The data of an earlier version (in the roaming folder on Windows) moves to the local folder once,
    // by a rename or, when the new folder exists already, by a copy; it never overwrites newer data.
    void earlierDataMovesOnce_data() {
        QTest::addColumn<QStringList>("inTarget");
        QTest::addColumn<bool>("moved");
        QTest::newRow("new folder missing") << QStringList() << true;
        QTest::newRow("new folder without state") << QStringList{"instance.lock"} << true;
        QTest::newRow("new folder with state") << QStringList{"tracker.json"} << false;
    }
    void earlierDataMovesOnce() {
        QFETCH(QStringList, inTarget);
        QFETCH(bool, moved);
        QTemporaryDir root;
        const QString from = root.filePath("Roaming/Orvalen/Orvalen");
        const QString to = root.filePath("Local/Orvalen/Orvalen");
        const auto write = [](const QString& path, const QByteArray& bytes) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write(from + "/tracker.json", "{\"old\":1}");
        write(from + "/session.bin", "sealed");
        write(from + "/shots/one.jpg", "jpeg");
        for (const QString& name : inTarget)
            write(to + "/" + name, "{\"new\":1}");

        QCOMPARE(Store::moveEarlierData(from, to), moved);
        const auto read = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        if (moved) {
            QCOMPARE(read(to + "/tracker.json"), QByteArray("{\"old\":1}"));
            QCOMPARE(read(to + "/session.bin"), QByteArray("sealed"));
            QCOMPARE(read(to + "/shots/one.jpg"), QByteArray("jpeg"));
            QVERIFY(!QFileInfo::exists(from));
        } else {
            QCOMPARE(read(to + "/tracker.json"), QByteArray("{\"new\":1}"));
            QCOMPARE(read(from + "/tracker.json"), QByteArray("{\"old\":1}"));
        }
        // Once only: nothing moves a second time.
        QVERIFY(!Store::moveEarlierData(from, to));
    }

    // Other local users must not read the email, projects, titles and notes: the folder is the user's
    // alone, each file in it too, also what an older version left readable (tightened at start).
    void dataFolderIsPrivate() {
#ifdef Q_OS_WIN
        QSKIP("the per-user folder's access list keeps it private");
#endif
        Fixture fx;
        const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                          QFileDevice::ReadOther;
        const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        const auto folderOnly = ownerOnly | QFileDevice::ExeOwner;
        const auto perms = [&fx](const QString& name) {
            return QFile::permissions(fx.folder() + name) &
                   ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        };
        // A fresh folder, made by the first save.
        {
            auto s = fx.loaded();
            s->data["email"] = "ada@example.com";
            waitTask(s->save());
            QCOMPARE(perms(""), folderOnly);
            QCOMPARE(perms("/tracker.json"), ownerOnly);
        }
        // As an older version left it: everything readable by all.
        fx.writeFile("sent.json", "[]");
        QDir().mkpath(fx.folder() + "/shots");
        fx.writeFile("shots/1.jpg", "jpeg");
        for (const QString& name : QStringList{"", "/tracker.json", "/sent.json", "/shots", "/shots/1.jpg"})
            QVERIFY(QFile::setPermissions(fx.folder() + name, name.isEmpty() || name == "/shots"
                                                                  ? open | QFileDevice::ExeOwner |
                                                                        QFileDevice::ExeGroup |
                                                                        QFileDevice::ExeOther
                                                                  : open));
        auto s = fx.loaded();
        QCOMPARE(perms(""), folderOnly);
        QCOMPARE(perms("/shots"), folderOnly);
        for (const QString& name : QStringList{"/tracker.json", "/sent.json", "/shots/1.jpg"})
            QCOMPARE(perms(name), ownerOnly);
        QVERIFY(s->data.value("email", "") == "ada@example.com");
    }

    void missingFileStartsEmptyAndWritesNothing() {
        Fixture fx;
        auto s = fx.loaded();
        QVERIFY(s->data.is_object() && s->data.empty());
        QVERIFY(!QFile::exists(s->_file()));
    }

    void damagedFileStartsEmptyAndIsKeptAside_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("list") << QByteArray("[1,2]");
        QTest::newRow("not json") << QByteArray("{\"outbox\": [");
        QTest::newRow("string") << QByteArray("\"x\"");
        QTest::newRow("nested 100000 deep")
            << "{\"config\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    }
    void damagedFileStartsEmptyAndIsKeptAside() {
        QFETCH(QByteArray, content);
        Fixture fx;
        fx.writeFile("tracker.json", content);
        auto s = fx.loaded();
        QVERIFY(s->data.empty());
        s->data["email"] = "a@b.c";
        waitTask(s->save());
        QCOMPARE(fx.readFile("tracker.json.damaged"), content);
        QCOMPARE(fx.readFile("tracker.json"), QByteArray(R"({"email":"a@b.c"})"));
        // A later save does not overwrite the kept copy with good data.
        s->data["email"] = "d@e.f";
        waitTask(s->save());
        QCOMPARE(fx.readFile("tracker.json.damaged"), content);
    }

    // A save ended between keeping the damaged copy and replacing the file (a kill) leaves the old file.
    void interruptedSaveOfADamagedFileKeepsIt() {
        Fixture fx;
        fx.writeFile("tracker.json", "{broken");
        auto s = fx.loaded();
        s->data["email"] = "a@b.c";
        s->beforeReplace = [](const QByteArray&) { throw std::runtime_error("killed"); };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, waitTask(s->save()));
        QCOMPARE(fx.readFile("tracker.json"), QByteArray("{broken"));
        QCOMPARE(fx.readFile("tracker.json.damaged"), QByteArray("{broken"));
    }

    // The deepest reply the service client takes, kept under "config", loads again as it was saved.
    void deepestRepliesLoadAgain() {
        Fixture fx;
        auto s = fx.loaded();
        const auto reply = json::parse(QByteArray(json::kMaxDepth, '[') + QByteArray(json::kMaxDepth, ']'));
        QVERIFY(reply);
        s->data["config"] = Json{{"state", *reply}};
        waitTask(s->save());
        auto again = fx.loaded();
        QVERIFY(again->data == s->data);
    }

    void saveIsCompactAndRoundTripsInOrder() {
        Fixture fx;
        auto s = fx.loaded();
        s->data["device_id"] = "dev-1";
        s->data["recent"] = Json::array({Json{{"project_id", nullptr}, {"label", "No project · Café"}}});
        waitTask(s->save());
        QCOMPARE(fx.readFile("tracker.json"),
                 QByteArray(
                     R"({"device_id":"dev-1","recent":[{"project_id":null,"label":"No project · Café"}]})"));
        QVERIFY(!QFile::exists(s->_file() + ".tmp"));
        auto again = fx.loaded();
        QVERIFY(again->data == s->data);
    }

    void staleTemporaryFileIsIgnoredAndOverwritten() {
        Fixture fx;
        fx.writeFile("tracker.json", R"({"email":"old@x.y"})");
        fx.writeFile("tracker.json.tmp", "garbage from an interrupted save");
        auto s = fx.loaded();
        QVERIFY(s->data["email"] == "old@x.y");
        s->data["email"] = "new@x.y";
        waitTask(s->save());
        QCOMPARE(fx.readFile("tracker.json"), QByteArray(R"({"email":"new@x.y"})"));
        QVERIFY(!QFile::exists(s->_file() + ".tmp"));
    }

    void overlappingSavesEndWithTheLatestData() {
        Fixture fx;
        auto s = fx.loaded();
        s->data["n"] = 1;
        auto first = s->save();
        s->data["n"] = 2;
        auto second = s->save();
        waitTask(std::move(first));
        waitTask(std::move(second));
        QCOMPARE(fx.readFile("tracker.json"), QByteArray(R"({"n":2})"));
    }

    void failedSaveReachesTheCaller() {
        Fixture fx;
        // A file where the folder should be: the folder cannot be created.
        QFile blocker(fx.folder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto s = fx.make();
        s->data["x"] = 1;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, waitTask(s->save()));
    }

    void deviceKey_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("expected");
        QTest::newRow("machine guid") << ""
                                      << "machine-{ABC-123}"
                                      << "machine-{ABC-123}";
        QTest::newRow("stored wins over machine") << "0123456789abcdef0123456789abcdef"
                                                  << "machine-x"
                                                  << "0123456789abcdef0123456789abcdef";
        QTest::newRow("random without machine") << ""
                                                << ""
                                                << "";
    }
    void deviceKey() {
        QFETCH(QString, stored);
        QFETCH(QString, machine);
        QFETCH(QString, expected);
        Fixture fx;
        if (!machine.isEmpty())
            fx.machine = machine.toStdString();
        auto s = fx.loaded();
        if (!stored.isEmpty())
            s->data["device_key"] = stored.toStdString();
        const std::string key = s->deviceKey();
        if (expected.isEmpty()) {
            QCOMPARE(key.size(), size_t(32));
            QVERIFY(QString::fromStdString(key).contains(QRegularExpression("^[0-9a-f]{32}$")));
        } else {
            QCOMPARE(QString::fromStdString(key), expected);
        }
        QVERIFY(s->data["device_key"] == key);
        // Once made, the key stays even if a machine key turns up later.
        fx.machine = "machine-later";
        QCOMPARE(s->deviceKey(), key);
    }

    void tokenGoesToTheSecretStore() {
        Fixture fx;
        auto s = fx.loaded();
        QCOMPARE(waitTask(s->readToken()), std::optional<std::string>());
        waitTask(s->writeToken(std::string("tok-ü")));
        QCOMPARE(fx.secrets->token, std::optional<std::string>("tok-ü"));
        QCOMPARE(waitTask(s->readToken()), std::optional<std::string>("tok-ü"));
        QVERIFY(!s->vault().memoryOnly());
        waitTask(s->writeToken(std::nullopt));
        QVERIFY(!fx.secrets->token);
        waitTask(s->writeToken(std::nullopt)); // deleting what is not there is fine
    }

    // With a store that keeps the token in a file, signing out leaves no "session.bin" behind.
    void clearedTokenLeavesNoFile() {
        Fixture fx;
        fx.secrets->file = fx.folder() + "/session.bin";
        QDir().mkpath(fx.folder());
        auto s = fx.loaded();
        waitTask(s->writeToken(std::string("tok-1")));
        QVERIFY(QFile::exists(fx.secrets->file));
        QCOMPARE(waitTask(s->readToken()), std::optional<std::string>("tok-1"));
        waitTask(s->writeToken(std::nullopt));
        QVERIFY(!QFile::exists(fx.secrets->file));
        QCOMPARE(waitTask(s->readToken()), std::optional<std::string>());
    }

    void withoutSecretStoreTheTokenLivesInMemoryOnly() {
        Fixture fx;
        fx.secrets->unavailable = true;
        auto s = fx.loaded();
        waitTask(s->writeToken(std::string("secret-token")));
        QVERIFY(s->vault().memoryOnly());
        QCOMPARE(waitTask(s->readToken()), std::optional<std::string>("secret-token"));
        s->data["x"] = 1;
        waitTask(s->save());
        QVERIFY(!fx.readFile("tracker.json").contains("secret-token"));
        waitTask(s->writeToken(std::nullopt));
        // Gone from memory; the store itself still cannot be asked.
        QVERIFY_THROWS_EXCEPTION(platform::VaultUnavailable, waitTask(s->readToken()));
    }

    // A state file of the earlier format carries the outbox inside, and items delivered after its last
    // save as fingerprints in "tracker.removed" (one queued entry per note; a note cut short matches
    // nothing). The first start moves the rest into the log, in order, and saves the state file without it;
    // a log already there (the move cut short by a kill before the state file was saved) is the newer.
    void earlierOutboxMovesIntoTheLog_data() {
        QTest::addColumn<QByteArray>("notes");
        QTest::addColumn<bool>("logThere");
        QTest::addColumn<QStringList>("expected");
        const auto print = [](const char* at) {
            return Store::fingerprint(
                Json{{"kind", "action"}, {"path", "/v1/time/timer/stop"}, {"body", {{"at", at}}}});
        };
        QTest::newRow("no notes") << QByteArray() << false << QStringList{"a", "b", "b", "c"};
        QTest::newRow("notes, one cut short")
            << print("a") + '\n' + print("b") + '\n' + print("zzz") + '\n' + print("c").left(20) << false
            << QStringList{"b", "c"};
        QTest::newRow("log already there") << print("a") + '\n' << true << QStringList{"x"};
    }
    void earlierOutboxMovesIntoTheLog() {
        QFETCH(QByteArray, notes);
        QFETCH(bool, logThere);
        QFETCH(QStringList, expected);
        const auto item = [](const QString& at) {
            return Json{
                {"kind", "action"}, {"path", "/v1/time/timer/stop"}, {"body", {{"at", at.toStdString()}}}};
        };
        Fixture fx;
        fx.writeFile("tracker.json",
                     json::dump(Json{{"device_id", "dev-1"},
                                     {"outbox", Json::array({item("a"), item("b"), item("b"), item("c")})}}));
        if (!notes.isEmpty())
            fx.writeFile("tracker.removed", notes);
        if (logThere)
            fx.writeFile("tracker.outbox", json::dump(Json{{"put", 7}, {"item", item("x")}}) + '\n');
        const auto listed = [&](const Store& s) {
            QStringList out;
            for (const auto& [id, entry] : const_cast<Store&>(s).outboxLog().items())
                out << QString::fromStdString(entry["body"]["at"].get<std::string>());
            return out;
        };
        auto s = fx.loaded();
        QCOMPARE(listed(*s), expected);
        QVERIFY(!s->data.contains("outbox"));
        QCOMPARE(s->data["device_id"], Json("dev-1"));
        const Json onDisk = json::parse(fx.readFile("tracker.json")).value();
        QVERIFY(!onDisk.contains("outbox"));
        QCOMPARE(onDisk["device_id"], Json("dev-1"));
        QVERIFY(!QFile::exists(s->_removedFile()));
        s.reset();
        QCOMPARE(listed(*fx.loaded()), expected); // moved once: a second start reads the log alone
    }

    // The log after a kill, or with a damaged line: whole lines are read and one that does not decode is
    // skipped; a last line without its line end is cut off. What is skipped or cut off goes to the file
    // beside the log, the damaged lines leave the log, and the next line appended starts a line of its own.
    void logCutShortOrDamaged_data() {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<int>("live");         // items read, of the two whole ones before the tail
        QTest::addColumn<QByteArray>("aside"); // what is kept beside the log
        const QByteArray zeros(12, '\0');
        const QByteArray foreign("{\"put\":18446744073709551615,\"item\":{}}\n");
        QTest::newRow("whole") << QByteArray() << 2 << QByteArray();
        QTest::newRow("cut mid-record") << QByteArray("{\"put\":3,\"item\":{\"kind\":\"act") << 2
                                        << QByteArray("{\"put\":3,\"item\":{\"kind\":\"act");
        QTest::newRow("cut before its line end")
            << QByteArray("{\"del\":1}") << 2 << QByteArray("{\"del\":1}");
        QTest::newRow("zeros where a record was, then a whole one") << zeros + "\n{\"del\":2}\n"
                                                                    << 1 << zeros + "\n";
        QTest::newRow("an ID this program never writes, then a whole one") << foreign + "{\"del\":2}\n"
                                                                           << 1 << foreign;
        QTest::newRow("damaged and cut short") << zeros + "\n{\"del\":2}\n{\"del" << 1 << zeros + "\n{\"del";
    }
    void logCutShortOrDamaged() {
        QFETCH(QByteArray, tail);
        QFETCH(int, live);
        QFETCH(QByteArray, aside);
        const auto item = [](int n) {
            return Json{{"kind", "block"}, {"path", "/v1/tracker/activity"}, {"body", {{"n", n}}}};
        };
        const auto put = [&item](int n) { return json::dump(Json{{"put", n}, {"item", item(n)}}) + '\n'; };
        Fixture fx;
        fx.writeFile("tracker.outbox", put(1) + put(2) + tail);
        auto s = fx.loaded();
        ItemLog& log = s->outboxLog();
        QCOMPARE(log.size(), std::size_t(live));
        QCOMPARE(fx.readFile("tracker.outbox"), live == 2 ? put(1) + put(2) : put(1));
        QCOMPARE(fx.readFile("tracker.outbox.damaged"), aside);
        log.put(log.newId(), item(3));
        waitTask(log.commit());
        s.reset();
        const auto items = fx.loaded()->outboxLog().items();
        QCOMPARE(items.size(), std::size_t(live + 1));
        QCOMPARE(items[0].second, item(1));
        QCOMPARE(items.back().first, std::uint64_t(3));
        QCOMPARE(items.back().second, item(3));
        QCOMPARE(fx.readFile("tracker.outbox.damaged"), aside); // set aside once
    }

    // One damaged line among twenty costs that item alone; a second start finds nothing more to set aside.
    void damagedLineInTheMiddle() {
        Fixture fx;
        QByteArray text;
        QByteArray bad;
        for (int n = 1; n <= 20; ++n) {
            const QByteArray record =
                json::dump(
                    Json{{"put", n}, {"item", {{"kind", "action"}, {"path", "/p"}, {"body", {{"n", n}}}}}}) +
                '\n';
            if (n == 6) {
                bad = QByteArray(record.size() - 1, 'x') + '\n';
                text += bad;
            } else {
                text += record;
            }
        }
        fx.writeFile("tracker.outbox", text);
        {
            auto s = fx.loaded();
            QCOMPARE(s->outboxLog().size(), std::size_t(19));
            QVERIFY(!s->outboxLog().contains(6));
            QVERIFY(s->outboxLog().contains(20));
        }
        QCOMPARE(fx.readFile("tracker.outbox.damaged"), bad);
        auto again = fx.loaded();
        QCOMPARE(again->outboxLog().size(), std::size_t(19));
        QCOMPARE(fx.readFile("tracker.outbox.damaged"), bad);
        QVERIFY(!fx.readFile("tracker.outbox").contains("xxxx"));
    }

    // Replacing and removing leave dead lines; once they outweigh the live ones the file is rewritten with
    // the live items alone, in their order, and replacements in place keep their place.
    void logRewriteKeepsOrder() {
        Fixture fx;
        auto s = fx.loaded();
        ItemLog& log = s->outboxLog();
        const auto item = [](int n, int version) {
            return Json{{"kind", "apps"},
                        {"path", "/v1/tracker/apps"},
                        {"body", {{"n", n}, {"v", version}, {"pad", std::string(200, 'x')}}}};
        };
        std::vector<std::uint64_t> ids;
        for (int n = 0; n < 20; ++n) {
            ids.push_back(log.newId());
            log.put(ids.back(), item(n, 0));
        }
        waitTask(log.commit());
        // Item 4 replaced in place many times; the odd ones removed.
        for (int v = 1; v <= 200; ++v) {
            log.put(ids[4], item(4, v));
            waitTask(log.commit(v % 2 == 0));
        }
        for (int n = 1; n < 20; n += 2)
            log.remove(ids[n]);
        waitTask(log.commit());
        QVERIFY(log._rewrites() > 0);
        QVERIFY(log._deadBytes() <= std::max(log._liveBytes(), ItemLog::kMinDeadBytes));
        QCOMPARE(qint64(fx.readFile("tracker.outbox").size()), log._liveBytes() + log._deadBytes());
        s.reset();
        const auto items = fx.loaded()->outboxLog().items();
        QCOMPARE(items.size(), std::size_t(10));
        for (std::size_t i = 0; i < items.size(); ++i)
            QCOMPARE(items[i].second, item(int(i) * 2, i == 2 ? 200 : 0));
    }

    // At the end of a session the log is emptied with the outbox.
    void clearedLogIsEmptyOnDisk() {
        Fixture fx;
        auto s = fx.loaded();
        ItemLog& log = s->outboxLog();
        log.put(log.newId(), Json{{"kind", "action"}, {"path", "/v1/a"}, {"body", Json::object()}});
        waitTask(log.commit());
        log.clear();
        waitTask(log.commit());
        QCOMPARE(fx.readFile("tracker.outbox"), QByteArray());
        QCOMPARE(fx.loaded()->outboxLog().size(), std::size_t(0));
    }

    // The disk work runs off the calling thread, one write at a time: saves made while a write is held up
    // return to their caller at once, wait as one, and end with the newest data; an unchanged save writes
    // nothing.
    void savesWhileWritingAreCoalesced() {
        Fixture fx;
        auto s = fx.loaded();
        QSemaphore entered, release;
        s->beforeReplace = [&](const QByteArray&) {
            entered.release();
            release.acquire();
        };
        s->data["n"] = 1;
        auto first = s->save();
        QVERIFY(entered.tryAcquire(1, 5000)); // the first write is held up before its rename
        s->data["n"] = 2;
        auto second = s->save();
        s->data["n"] = 3;
        auto third = s->save();
        QVERIFY(!first.isReady() && !second.isReady() && !third.isReady());
        release.release(2);
        waitTask(std::move(second));
        QCOMPARE(fx.readFile("tracker.json"), QByteArray(R"({"n":3})"));
        waitTask(std::move(first));
        waitTask(std::move(third));
        QCOMPARE(s->_writes(), 2);
        s->beforeReplace = nullptr;
        waitTask(s->save());
        QCOMPARE(s->_writes(), 2);
        QVERIFY(fx.loaded()->data["n"] == 3);
        // The same bytes again, but the file is gone (removed behind the program's back): written again.
        QVERIFY(QFile::remove(s->_file()));
        waitTask(s->save());
        QCOMPARE(s->_writes(), 3);
        QCOMPARE(fx.readFile("tracker.json"), QByteArray(R"({"n":3})"));
    }

    void refusedWriteReachesTheCaller() {
        Fixture fx;
        fx.secrets->failWrites = true;
        auto s = fx.loaded();
        QVERIFY_THROWS_EXCEPTION(platform::VaultError, waitTask(s->writeToken(std::string("t"))));
    }
};

QTEST_GUILESS_MAIN(TestStore)
#include "test_store.moc"
