// Median time of one Store.save for the data of an offline week (1,008 activity blocks, 1,008 application
// summaries of 5 items each, 50 actions), against a plain write + flush + fsync + rename of the same bytes
// timed in the same run, so that the ratio means the same on every machine.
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
// file.
void plainReplace(const QString& target, const QByteArray& bytes) {
    const QString temp = target + QStringLiteral(".plain.tmp");
    {
        QFile out(temp);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() ||
            !out.flush() || !platform::syncFile(out.handle()))
            throw std::runtime_error("plain write failed");
    }
    std::filesystem::rename(temp.toStdString(), target.toStdString());
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    Store store(tmp.path(),
                std::make_unique<Vault>(std::make_unique<FakeSecretVault>(std::make_shared<FakeSecrets>())),
                [] { return std::optional<std::string>(); });
    store.data = offlineWeek();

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
    std::printf(
        "Store.save, offline week (%lld bytes): median %.2f ms, min %.2f ms, max %.2f ms over %zu saves\n",
        static_cast<long long>(bytes.size()), save, *std::min_element(saves.begin(), saves.end()),
        *std::max_element(saves.begin(), saves.end()), saves.size());
    std::printf("plain write + flush + fsync + rename of the same bytes: median %.2f ms\n", plain);
    std::printf("ratio Store.save / plain: %.2f (goal <= 1.5)\n", save / plain);
    std::printf("on the calling thread (encoding, hand-over): median %.2f ms, max %.2f ms\n", median(onMain),
                *std::max_element(onMain.begin(), onMain.end()));
    std::printf("a save of unchanged data (nothing written): median %.2f ms\n", median(unchanged));
    return 0;
}
