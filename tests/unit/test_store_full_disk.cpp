// Saving on a data folder that fills up or turns read-only: what the user is told, what stays on disk, and
// what an earlier version's state file becomes. The folder is a small tmpfs mounted inside a private mount
// namespace of this process (so nobody else sees it), which needs root; without it every test is skipped.
#include "app/core/item_log.h"
#include "app/state/app_messages.h"
#include "tests/support/app_state_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using fixture::config;
using fixture::state;

namespace {

// Why the tests cannot run here; empty when the private namespace is ready.
QString unavailable;

// Before any thread starts: a mount namespace belongs to the thread that enters it, and the threads made
// after it (the store's writers) share it.
void enterPrivateMounts() {
    if (geteuid() != 0) {
        unavailable = QStringLiteral("needs root for a tmpfs in a private mount namespace");
        return;
    }
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        unavailable =
            QStringLiteral("no private mount namespace: %1").arg(QString::fromUtf8(std::strerror(errno)));
}

// A small tmpfs on a temporary folder, gone with the test.
struct SmallDisk {
    QTemporaryDir base;
    QString why;
    explicit SmallDisk(int kib) {
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0700";
        if (mount("orvalen-test", QFile::encodeName(base.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                  options.constData()) != 0)
            why = QString::fromUtf8(std::strerror(errno));
    }
    ~SmallDisk() { umount2(QFile::encodeName(base.path()).constData(), MNT_DETACH); }
    QString path(const QString& name = {}) const {
        return name.isEmpty() ? base.path() : base.filePath(name);
    }

    bool readOnly(bool on) const {
        const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (on ? MS_RDONLY : 0);
        return mount("orvalen-test", QFile::encodeName(base.path()).constData(), "tmpfs", flags, nullptr) ==
               0;
    }
    // Takes every free byte, in a file of its own.
    void fill() const {
        QFile filler(path(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::Append));
        const QByteArray page(4096, 'x');
        while (filler.write(page) == page.size() && filler.flush()) {
        }
    }
    // Gives back this many bytes of the filler.
    void free(qint64 bytes) const {
        const QString filler = path(QStringLiteral("filler"));
        QFile::resize(filler, std::max<qint64>(QFileInfo(filler).size() - bytes, 0));
    }
};

Json block(int i) {
    using namespace std::chrono;
    return Json{{"started_at", timefmt::iso(fixture::start() - hours(12) + minutes(10 * i))},
                {"active_seconds", 300},
                {"idle_seconds", 0},
                {"keyboard_seconds", 200},
                {"mouse_seconds", 100},
                {"pattern_score", 0}};
}

QStringList leftovers(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestStoreFullDisk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
    }

    // An hour offline on a full disk: the user sees that saving fails for as long as it does, a clock-out is
    // not told as saved, no temporary file is left, and once a little room comes back the queue reaches the
    // log by small appends (no whole rewrite, for which there is no room) and survives a restart.
    void fullDisk() {
        SmallDisk disk(320);
        QVERIFY2(disk.why.isEmpty(), qPrintable(disk.why));
        AppStateFixture f({.folder = disk.path(QStringLiteral("data"))});
        f.signedIn(state(true));
        for (int i = 0; i < 300; ++i)
            f.outbox().putBlock(block(i));
        waitTask(f.persist());
        const int rewrites = f.store->outboxLog()._rewrites();

        disk.fill();
        f.down = true;
        // More than the room left in the log's last page.
        for (int i = 300; i < 330; ++i)
            f.outbox().putBlock(block(i));
        waitTask(f.sync(false));
        QCOMPARE(f.app->saveProblem, std::optional<QString>(messages::cannotSave()));
        waitTask(f.app->clockOut());
        QCOMPARE(f.app->notice, std::optional<QString>(messages::queuedNotSaved()));
        for (int i = 330; i < 338; ++i) {
            f.outbox().putBlock(block(i));
            waitTask(f.sync(false));
        }
        QCOMPARE(f.app->pending(), 339);
        QVERIFY(f.app->saveProblem);
        QCOMPARE(leftovers(f.folder()), QStringList());

        disk.free(4 * 4096);
        waitTask(f.sync(false));
        QVERIFY(!f.app->saveProblem);
        QCOMPARE(f.store->outboxLog()._rewrites(), rewrites);
        QCOMPARE(leftovers(f.folder()), QStringList());
        f.settleSaves();
        f.reopen();
        waitTask(f.app->init());
        QCOMPARE(f.app->pending(), 339);
        QCOMPARE(f.app->pendingActions(), 1);
    }

    // A folder that turns read-only: the same lasting error until it can be written again.
    void readOnlyFolder() {
        SmallDisk disk(256);
        QVERIFY2(disk.why.isEmpty(), qPrintable(disk.why));
        AppStateFixture f({.folder = disk.path(QStringLiteral("data"))});
        f.signedIn(state(true));
        QVERIFY(disk.readOnly(true));
        f.down = true;
        waitTask(f.app->clockOut());
        QCOMPARE(f.app->notice, std::optional<QString>(messages::queuedNotSaved()));
        QCOMPARE(f.app->saveProblem, std::optional<QString>(messages::cannotSave()));
        waitTask(f.sync(false));
        QVERIFY(f.app->saveProblem);

        QVERIFY(disk.readOnly(false));
        waitTask(f.sync(false));
        QVERIFY(!f.app->saveProblem);
        f.settleSaves();
        f.reopen();
        waitTask(f.app->init());
        QCOMPARE(f.app->pendingActions(), 1);
    }

    // The first start of this version on a read-only folder whose state file still carries the queue (an
    // earlier version's form): the start goes on with the queue from the state file, which stays as it was,
    // and the queue moves to its log once the folder can be written, in the same run or at a later start.
    void upgradeOnReadOnlyFolder_data() {
        QTest::addColumn<bool>("restart");
        QTest::newRow("moved by a later save") << false;
        QTest::newRow("moved at a later start") << true;
    }
    void upgradeOnReadOnlyFolder() {
        QFETCH(bool, restart);
        SmallDisk disk(256);
        QVERIFY2(disk.why.isEmpty(), qPrintable(disk.why));
        const QString folder = disk.path(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(folder));
        Json earlier = Json{{"device_id", "dev-1"}, {"email", "ada@example.com"}, {"config", config()}};
        earlier["outbox"] = Json::array();
        for (int i = 0; i < 3; ++i)
            earlier["outbox"].push_back(
                Json{{"kind", "block"}, {"path", "/v1/tracker/activity"}, {"body", block(i)}});
        QFile file(folder + QStringLiteral("/tracker.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json::dump(earlier));
        file.close();
        const QByteArray before = json::dump(earlier);
        QVERIFY(disk.readOnly(true));

        AppStateFixture f({.folder = folder});
        f.secrets->token = "token-1";
        f.standardRoutes();
        f.down = true;
        waitTask(f.app->init());
        QCOMPARE(f.app->phase, Phase::signedIn);
        QCOMPARE(f.app->pending(), 3);
        waitTask(f.sync(false));
        QVERIFY(f.app->saveProblem);
        QFile again(folder + QStringLiteral("/tracker.json"));
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), before);
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/tracker.outbox")));

        QVERIFY(disk.readOnly(false));
        if (restart) {
            f.reopen();
            QVERIFY(QFileInfo::exists(folder + QStringLiteral("/tracker.outbox")));
            waitTask(f.app->init());
        } else {
            waitTask(f.sync(false));
            QVERIFY(!f.app->saveProblem);
        }
        f.settleSaves();
        QCOMPARE(f.app->pending(), 3);
        QCOMPARE(f.outboxOnDisk().size(), 3u);
        QFile state(folder + QStringLiteral("/tracker.json"));
        QVERIFY(state.open(QIODevice::ReadOnly));
        QVERIFY(!json::parse(state.readAll()).value_or(Json::object()).contains("outbox"));
    }
};

int main(int argc, char** argv) {
    enterPrivateMounts();
    QCoreApplication app(argc, argv);
    TestStoreFullDisk test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_store_full_disk.moc"
