// The application core, headless, against the development service, for a campaign that kills it at random
// moments (scripts/kill-campaign.sh). Modes:
//   run DATA URL LOG            signs in (or starts from the stored session), queues a large outbox on the
//   first
//                               start, then forever queues a little more, saves and runs a synchronisation
//                               pass
//   check DATA URL LOG          after a kill: "tracker.json" parses, is a version that was saved, the
//                               outbox's log reads to its end (at most its last line cut short), and every
//                               item saved so far is still queued or held by the service
//   drain DATA URL LOG          passes until the outbox is empty
//   account DATA URL LOG KILLS  after draining: every item reached the service; how many were sent twice
//                               (from what the checks read, and what arrived since)
// Every save notes the SHA-256 of the text it writes in LOG just before the rename.
#include "app/core/store.h"
#include "app/core/timefmt.h"
#include "app/service/outbox.h"
#include "tests/support/app_state_fixture.h"
#include "tests/support/dev_server.h"
#include "tests/support/wait.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <set>
#include <unistd.h>

using namespace std::chrono;

namespace {

constexpr int kSeed = 1200; // items queued before the first pass
constexpr int kPerCycle = 5;
const char* kNext = "kill_driver_next"; // items made so far, kept in the state file itself

// Item n of the campaign: a timer start in every hundred, an application summary in every ten, otherwise
// activity blocks (sent 300 to a request), each told apart by its time.
std::string keyOf(int n) {
    // Far enough in the past that a long campaign's items stay there (about 270,000 items in 1,000 kills,
    // five years of 10-minute windows): the service refuses an action dated in the future, and the outbox
    // drops what is refused for good.
    return timefmt::iso(sys_days{year{2004} / 1 / 1} + minutes(10) * n);
}
const char* kindOf(int n) {
    return n % 100 == 0 ? "action" : n % 10 == 5 ? "apps" : "block";
}
void queue(Outbox& box, int n) {
    const std::string key = keyOf(n);
    const std::string kind = kindOf(n);
    if (kind == "action")
        box.addAction("/v1/time/timer/start", Json{{"project_id", nullptr},
                                                   {"task_id", nullptr},
                                                   {"note", "item " + std::to_string(n)},
                                                   {"source", "tracker"},
                                                   {"at", key}});
    else if (kind == "block")
        box.putBlock(Json{{"started_at", key},
                          {"active_seconds", 300},
                          {"idle_seconds", 300},
                          {"keyboard_seconds", 200},
                          {"mouse_seconds", 100},
                          {"pattern_score", 0}});
    else
        box.putApps(Json{{"started_at", key},
                         {"items", Json::array({Json{{"app", "Editor"},
                                                     {"site", nullptr},
                                                     {"title", "item " + std::to_string(n)},
                                                     {"seconds", 60}}})}});
}
std::string itemKey(const std::string& kind, const Json& body) {
    return kind + " " + (kind == "action" ? body.value("at", "") : body.value("started_at", ""));
}

QByteArray sha(const QByteArray& text) {
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
}

struct Core : AppStateFixture {
    Core(const QString& data, const QString& url, const QString& log)
        : AppStateFixture({.service = url,
                           .systemClock = true,
                           .folder = QFileInfo(data).absoluteFilePath(),
                           .machineKey = [] { return std::optional<std::string>("machine-kill-campaign"); },
                           .beforeLoad =
                               [data, log](AppStateFixture& f) {
                                   f.secrets->file = data + "/session.bin";
                                   const QByteArray logPath = log.toLocal8Bit();
                                   f.store->beforeReplace = [logPath](const QByteArray& text) {
                                       // One write of a whole line, unbuffered: a kill right after it still
                                       // leaves it in the file.
                                       const QByteArray line = "saved " + sha(text) + "\n";
                                       const int fd =
                                           ::open(logPath.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
                                       if (fd >= 0) {
                                           (void)!::write(fd, line.constData(), size_t(line.size()));
                                           ::close(fd);
                                       }
                                   };
                               }}) {}

    bool start() {
        waitTask(app->init());
        if (app->phase != Phase::signedIn &&
            !waitTask(app->login(QString::fromLatin1(DevServer::kEmail),
                                 QString::fromLatin1(DevServer::kPassword)))) {
            std::fprintf(stderr, "sign-in failed: %s\n", qPrintable(app->error.value_or(QString())));
            return false;
        }
        while (app->syncing) // the pass that start-up began
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        return true;
    }
};

// What the service accepted after the entry numbered after (all of it for 0).
Json received(const QString& url, std::int64_t after = 0) {
    QString why;
    for (int attempt = 0; attempt < 3; ++attempt) {
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(url + "/admin/received?after=" + QString::number(after)));
        request.setRawHeader("Authorization", QByteArray("Bearer ") + DevServer::kAdminToken);
        QNetworkReply* reply = manager.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray text = reply->readAll();
        why = reply->isFinished() ? reply->errorString() + QStringLiteral(", %1 bytes").arg(text.size())
                                  : QStringLiteral("no answer in 30 s");
        reply->abort();
        reply->deleteLater();
        if (const auto parsed = json::parse(text); parsed && parsed->is_array())
            return *parsed;
    }
    throw std::runtime_error("the service's received list could not be read: " + why.toStdString());
}

// The items the service holds. Each check reads only what arrived since the one before: the keys seen so
// far are kept in LOG.keys, the last entry read in LOG.seq, and each arrival of a key already seen in
// LOG.repeats (the key and the request that carried it: one per action or summary, one per batch of blocks,
// whose entries share its arrival time), so that a long campaign's checks, and its account at the end, stay
// as quick as its first.
std::set<std::string> heldKeys(const QString& url, const QString& logPath) {
    std::set<std::string> keys;
    QFile cache(logPath + ".keys");
    if (cache.open(QIODevice::ReadOnly))
        for (const QByteArray& line : cache.readAll().split('\n'))
            if (!line.isEmpty())
                keys.insert(line.toStdString());
    cache.close();
    QFile seqFile(logPath + ".seq");
    std::int64_t seq = seqFile.open(QIODevice::ReadOnly) ? seqFile.readAll().trimmed().toLongLong() : 0;
    seqFile.close();
    QByteArray added, repeated;
    for (const Json& e : received(url, seq)) {
        seq = std::max<std::int64_t>(seq, e.value("seq", std::int64_t(0)));
        const std::string kind = e.value("kind", "");
        if (kind != "action" && kind != "block" && kind != "apps")
            continue;
        const std::string key = itemKey(kind, e.contains("body") ? e["body"] : Json::object());
        if (keys.insert(key).second)
            added += QByteArray::fromStdString(key) + '\n';
        else
            repeated += QByteArray::fromStdString(key + "\t" +
                                                  (kind == "block" ? kind + " " + e.value("at", "") : key)) +
                        '\n';
    }
    QFile repeats(logPath + ".repeats");
    if (!cache.open(QIODevice::Append) || cache.write(added) != added.size() ||
        !repeats.open(QIODevice::Append) || repeats.write(repeated) != repeated.size() ||
        !seqFile.open(QIODevice::WriteOnly) ||
        seqFile.write(QByteArray::number(static_cast<qlonglong>(seq))) < 0)
        throw std::runtime_error("the check's cache of received items could not be written");
    return keys;
}

int made(const Json& data) {
    const Json* n = json::find(data, kNext);
    return n && n->is_number_integer() ? n->get<int>() : 0;
}

int run(Core& core) {
    if (!core.start())
        return 2;
    for (;;) {
        const int first = made(core.store->data);
        const int more = first == 0 ? kSeed : kPerCycle;
        for (int n = first; n < first + more; ++n)
            queue(core.outbox(), n);
        core.store->data[kNext] = first + more;
        waitTask(core.persist());
        waitTask(core.app->refresh());
    }
}

int drain(Core& core) {
    if (!core.start())
        return 2;
    for (int pass = 0; pass < 100 && !core.outbox().items.empty(); ++pass)
        waitTask(core.app->refresh());
    std::printf("drained: %zu items left\n", core.outbox().items.size());
    return core.outbox().items.empty() ? 0 : 1;
}

int check(const QString& dataDir, const QString& url, const QString& logPath) {
    QFile file(dataDir + "/tracker.json");
    if (!file.exists()) {
        std::printf("no state file yet\n");
        return 0;
    }
    if (!file.open(QIODevice::ReadOnly))
        return std::printf("state file unreadable\n"), 1;
    const QByteArray text = file.readAll();
    const auto parsed = json::parse(text);
    if (!parsed || !parsed->is_object())
        return std::printf("state file damaged (%lld bytes)\n", static_cast<long long>(text.size())), 1;
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly) || !log.readAll().contains("saved " + sha(text) + "\n"))
        return std::printf("state file is not a version that was saved\n"), 1;

    // The outbox's log: whole lines, then at most one line a kill cut short. Read as a start reads it (a
    // start cuts that line off, so the check reads a copy).
    const QString logFile = dataDir + "/tracker.outbox";
    std::set<std::string> present;
    if (QFile::exists(logFile)) {
        QFile in(logFile);
        if (!in.open(QIODevice::ReadOnly))
            return std::printf("outbox log unreadable\n"), 1;
        const QByteArray whole = in.readAll();
        const QList<QByteArray> lines = whole.split('\n');
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            if (!json::parse(lines[i]))
                return std::printf("outbox log damaged at line %lld\n", static_cast<long long>(i + 1)), 1;
        ItemLog box(logFile);
        box.load(false);
        for (const auto& [id, item] : box.items())
            present.insert(
                itemKey(item.value("kind", ""), item.contains("body") ? item["body"] : Json::object()));
    }
    present.merge(heldKeys(url, logPath));
    int lost = 0;
    const int total = made(*parsed);
    for (int n = 0; n < total; ++n)
        lost += !present.count(std::string(kindOf(n)) + " " + keyOf(n));
    std::printf("state file and outbox log whole, %d items made, %d lost\n", total, lost);
    return lost ? 1 : 0;
}

int account(const QString& dataDir, const QString& url, const QString& logPath, int kills) {
    Store store(dataDir,
                std::make_unique<Vault>(std::make_unique<FakeSecretVault>(std::make_shared<FakeSecrets>())),
                [] { return std::optional<std::string>(); });
    waitTask(store.load());
    // What the checks read, and what arrived since the last one (the drain).
    const std::set<std::string> seen = heldKeys(url, logPath);
    std::set<std::string> twiceKeys;
    std::set<std::string> repeatRequests;
    QFile repeats(logPath + ".repeats");
    if (repeats.open(QIODevice::ReadOnly))
        for (const QByteArray& line : repeats.readAll().split('\n')) {
            const qsizetype tab = line.indexOf('\t');
            if (tab < 0)
                continue;
            twiceKeys.insert(line.left(tab).toStdString());
            repeatRequests.insert(line.mid(tab + 1).toStdString());
        }
    const int total = made(store.data);
    int lost = 0, twice = 0;
    for (int n = 0; n < total; ++n) {
        const std::string key = std::string(kindOf(n)) + " " + keyOf(n);
        lost += !seen.count(key);
        twice += twiceKeys.count(key) != 0;
    }
    std::printf("kills %d, items made %d, lost %d, sent twice %d (in %lld requests)\n", kills, total, lost,
                twice, static_cast<long long>(repeatRequests.size()));
    return lost || static_cast<int>(repeatRequests.size()) > kills ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: %s run|check|drain|account DATA URL LOG [KILLS]\n", argv[0]);
        return 2;
    }
    const QString &mode = args[1], &dataDir = args[2], &url = args[3], &log = args[4];
    try {
        if (mode == "check")
            return check(dataDir, url, log);
        if (mode == "account")
            return account(dataDir, url, log, args.value(5).toInt());
        Core core(dataDir, url, log);
        return mode == "drain" ? drain(core) : run(core);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(mode), e.what());
        return 2;
    }
}
