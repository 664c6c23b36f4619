// Median time of one Store.save against a plain write + flush + fsync + rename of the same bytes timed in
// the same run, so that the ratio means the same on every machine: for the state file as it now is (the
// outbox beside it in its log: device, email, a configuration of 20 projects, recent entries, 100
// screenshot records), and for the earlier shape with an offline week's outbox inside (1,008 activity
// blocks, 1,008 application summaries of 5 items each, 50 actions). Then one pass's commit to the outbox's
// log holding that week (the open summary and block replaced) against a plain append + flush + fsync of the
// same bytes.
#include "app/core/item_log.h"
#include "app/core/store.h"
#include "app/core/timefmt.h"
#include "platform/file_sync.h"
#include "tests/support/fakes/fake_secret_vault.h"
#include "tests/support/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace {

// The state file without the outbox.
Json stateNow() {
    using namespace std::chrono;
    Json projects = Json::array();
    for (int p = 0; p < 20; ++p)
        projects.push_back(
            {{"id", "p-" + std::to_string(p)},
             {"name", "Project " + std::to_string(p)},
             {"tasks", Json::array({{{"id", "t-" + std::to_string(p) + "-1"}, {"name", "Design"}},
                                    {{"id", "t-" + std::to_string(p) + "-2"}, {"name", "Build"}}})}});
    Json shots = Json::array();
    for (int i = 0; i < 100; ++i)
        shots.push_back({{"key", std::to_string(1714986000000LL + i * 300000LL)},
                         {"taken_at", timefmt::iso(sys_days{2024y / 5 / 6} + minutes(5 * i))},
                         {"status", "pending"},
                         {"blurred", false}});
    Json recent = Json::array();
    for (int i = 0; i < 5; ++i)
        recent.push_back({{"project_id", "p-" + std::to_string(i)},
                          {"task_id", nullptr},
                          {"note", "Reviewing the quarterly numbers"},
                          {"label", "Project " + std::to_string(i)}});
    return Json{{"device_key", "machine-6f1c2b9e-0a4d-4a8e-9c3f-2b7d5e8a1c40"},
                {"device_id", "dev-1"},
                {"email", "dana@acme.test"},
                {"config",
                 {{"projects", projects},
                  {"rules",
                   {{"screenshots", {{"mode", "blurred"}, {"interval_minutes", 10}}},
                    {"apps", {{"enabled", true}, {"titles", true}}}}}}},
                {"recent", recent},
                {"shots", shots}};
}

Json offlineWeek() {
    using namespace std::chrono;
    const Instant start = sys_days{2024y / 5 / 6};
    Json outbox = Json::array();
    for (int i = 0; i < 50; ++i)
        outbox.push_back({{"kind", "action"},
                          {"path", "/v1/time/timer/start"},
                          {"body",
                           {{"project_id", "p-1"},
                            {"task_id", "t-2"},
                            {"note", "Reviewing the quarterly numbers"},
                            {"source", "tracker"},
                            {"at", timefmt::iso(start + minutes(i * 17))}}}});
    for (int i = 0; i < 1008; ++i) {
        const std::string at = timefmt::iso(start + minutes(10 * i));
        outbox.push_back({{"kind", "block"},
                          {"path", "/v1/tracker/activity"},
                          {"body",
                           {{"started_at", at},
                            {"active_seconds", 412},
                            {"idle_seconds", 188},
                            {"keyboard_seconds", 250},
                            {"mouse_seconds", 162},
                            {"pattern_score", 0}}}});
        Json items = Json::array();
        for (int k = 0; k < 5; ++k)
            items.push_back({{"app", "Google Chrome"},
                             {"site", "GitHub"},
                             {"title", "Pull request #" + std::to_string(1000 + k) + " · orvalen/tracker"},
                             {"seconds", 120}});
        outbox.push_back({{"kind", "apps"},
                          {"path", "/v1/tracker/apps"},
                          {"body", {{"started_at", at}, {"items", items}}}});
    }
    return Json{{"device_key", "machine-6f1c2b9e-0a4d-4a8e-9c3f-2b7d5e8a1c40"},
                {"device_id", "dev-1"},
                {"email", "dana@acme.test"},
                {"outbox", outbox}};
}

// The least a durable replace can cost: the bytes written whole, flushed, synced and renamed over the old
// file, the rename made durable as the store makes it.
void plainReplace(const QString& target, const QByteArray& bytes) {
    const QString temp = target + QStringLiteral(".plain.tmp");
    {
        QFile out(temp);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() ||
            !out.flush() || !platform::syncFile(out.handle()))
            throw std::runtime_error("plain write failed");
    }
    std::error_code ec;
    if (!platform::replaceFile(temp.toStdString(), target.toStdString(), ec))
        throw std::runtime_error("plain rename failed");
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The least a durable append can cost.
void plainAppend(const QString& target, const QByteArray& bytes) {
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append) || out.write(bytes) != bytes.size() ||
        !out.flush() || !platform::syncFile(out.handle()))
        throw std::runtime_error("plain append failed");
}

void measureSave(const char* label, Json data) {
    QTemporaryDir tmp;
    Store store(tmp.path(),
                std::make_unique<Vault>(std::make_unique<FakeSecretVault>(std::make_shared<FakeSecrets>())),
                [] { return std::optional<std::string>(); });
    store.data = std::move(data);

    waitTask(store.save()); // warm-up: creates the folder and the file

    const QByteArray bytes = json::dump(store.data);
    const QString plainTarget = tmp.filePath(QStringLiteral("plain.json"));
    plainReplace(plainTarget, bytes); // warm-up

    // Alternated, so that a busy moment of the machine weighs on both alike. Each save changes one number
    // (same length): a save of unchanged data writes nothing and is timed apart.
    std::vector<double> saves, onMain, plains;
    for (int i = 0; i < 41; ++i) {
        store.data["round"] = 100 + i;
        QElapsedTimer timer;
        timer.start();
        auto saving = store.save(); // runs on this thread up to the hand-over to the writer
        onMain.push_back(timer.nsecsElapsed() / 1e6);
        waitTask(std::move(saving));
        saves.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        plainReplace(plainTarget, bytes);
        plains.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::vector<double> unchanged;
    for (int i = 0; i < 41; ++i) {
        QElapsedTimer timer;
        timer.start();
        waitTask(store.save());
        unchanged.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double save = median(saves), plain = median(plains);
    std::printf("Store.save, %s (%lld bytes): median %.2f ms, min %.2f ms, max %.2f ms over %zu saves\n",
                label, static_cast<long long>(bytes.size()), save,
                *std::min_element(saves.begin(), saves.end()), *std::max_element(saves.begin(), saves.end()),
                saves.size());
    std::printf("  plain write + flush + fsync + rename of the same bytes: median %.2f ms\n", plain);
    std::printf("  ratio Store.save / plain: %.2f (goal <= 1.5)\n", save / plain);
    std::printf("  on the calling thread (encoding, hand-over): median %.2f ms, max %.2f ms\n",
                median(onMain), *std::max_element(onMain.begin(), onMain.end()));
    std::printf("  a save of unchanged data (nothing written): median %.2f ms\n", median(unchanged));
}

void measureLog() {
    QTemporaryDir tmp;
    ItemLog log(tmp.filePath(QStringLiteral("tracker.outbox")));
    std::vector<std::pair<std::uint64_t, Json>> items;
    const Json week = offlineWeek();
    for (const Json& entry : week["outbox"])
        items.emplace_back(log.newId(), entry);
    log.reset(items);
    const Json open = items.back().second; // the open summary, replaced at every pass
    std::uint64_t openId = items.back().first;
    const QString plainTarget = tmp.filePath(QStringLiteral("plain.log"));
    std::vector<double> commits, onMain, plains;
    for (int i = 0; i < 41; ++i) {
        Json grown = open;
        grown["body"]["items"][0]["seconds"] = 120 + i;
        QElapsedTimer timer;
        timer.start();
        log.remove(openId);
        openId = log.newId();
        log.put(openId, grown);
        auto committing = log.commit();
        onMain.push_back(timer.nsecsElapsed() / 1e6);
        waitTask(std::move(committing));
        commits.push_back(timer.nsecsElapsed() / 1e6);
        const QByteArray same = json::dump(Json{{"del", openId - 1}}) + '\n' +
                                json::dump(Json{{"put", openId}, {"item", grown}}) + '\n';
        timer.restart();
        plainAppend(plainTarget, same);
        plains.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double commit = median(commits), plain = median(plains);
    std::printf("ItemLog.commit of one pass (the open summary replaced, %zu items live, %d rewrites): median "
                "%.2f ms, max %.2f ms\n",
                log.size(), log._rewrites(), commit, *std::max_element(commits.begin(), commits.end()));
    std::printf("  plain append + flush + fsync of the same bytes: median %.2f ms; ratio %.2f\n", plain,
                commit / plain);
    std::printf("  on the calling thread: median %.3f ms, max %.3f ms\n", median(onMain),
                *std::max_element(onMain.begin(), onMain.end()));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    measureSave("the state file as it now is (the outbox in its log)", stateNow());
    measureSave("an offline week with the outbox inside (the earlier shape)", offlineWeek());
    measureLog();
    return 0;
}
