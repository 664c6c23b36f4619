// The state file: load, save through a temporary file, the device key, the vault with its in-memory fallback.
#include "app/core/store.h"
#include "tests/support/fakes/fake_secret_vault.h"
#include "tests/support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
        s->data["outbox"] = Json::array();
        s->data["device_id"] = "dev-1";
        s->data["recent"] = Json::array({Json{{"project_id", nullptr}, {"label", "No project · Café"}}});
        waitTask(s->save());
        QCOMPARE(
            fx.readFile("tracker.json"),
            QByteArray(
                R"({"outbox":[],"device_id":"dev-1","recent":[{"project_id":null,"label":"No project · Café"}]})"));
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

    // Items delivered since the last whole save are noted beside the file; a start leaves them out, one
    // queued entry per note, and a note cut short by a kill matches nothing.
    void notedRemovalsLeaveTheLoadedOutbox() {
        Fixture fx;
        const auto item = [](const char* at) {
            return Json{{"kind", "action"}, {"path", "/v1/time/timer/stop"}, {"body", {{"at", at}}}};
        };
        auto s = fx.loaded();
        s->data["outbox"] = Json::array({item("a"), item("b"), item("b"), item("c")});
        waitTask(s->save());
        s->noteRemoved({item("a"), item("b")});
        s->noteRemoved({item("zzz")});
        QFile notes(s->_removedFile());
        QVERIFY(notes.open(QIODevice::Append));
        notes.write(Store::fingerprint(item("c")).left(20)); // torn
        notes.close();

        QCOMPARE(json::dump(fx.loaded()->data["outbox"]), json::dump(Json::array({item("b"), item("c")})));
        // The file itself is untouched until the next whole save.
        QCOMPARE(json::parse(fx.readFile("tracker.json")).value()["outbox"].size(), std::size_t(4));
        // Notes taken after a save outlive it; the next save makes them unneeded.
        s->clearRemoved();
        QCOMPARE(fx.loaded()->data["outbox"].size(), std::size_t(2));
        waitTask(s->save());
        s->clearRemoved();
        QCOMPARE(fx.loaded()->data["outbox"].size(), std::size_t(4));
        QVERIFY(!QFile::exists(s->_removedFile()));
    }

    // An item delivered while a save is on its way to disk is not in what that save holds as delivered: its
    // note must outlive the save, or a start after a kill sends it again.
    void noteTakenDuringASaveOutlivesIt() {
        Fixture fx;
        const Json a = {{"kind", "action"}, {"path", "/v1/a"}, {"body", Json::object()}};
        const Json b = {{"kind", "action"}, {"path", "/v1/b"}, {"body", Json::object()}};
        auto s = fx.loaded();
        s->data["outbox"] = Json::array({a, b});
        auto saving = s->save();
        s->noteRemoved({a});
        s->data["outbox"] = Json::array({b});
        waitTask(std::move(saving));
        s->clearRemoved();
        QCOMPARE(json::dump(fx.loaded()->data["outbox"]), json::dump(Json::array({b})));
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
