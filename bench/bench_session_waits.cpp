// How long the window stands still at start-up, sign-in and sign-out when the secret store is slow (a
// keyring behind a busy session bus, a roaming profile's protection service), and when the sent journal
// is removed while the disk is busy.
//
//   bench_session_waits [VAULT_MS] [DIRTY_MB]
//
// VAULT_MS (default 250): how long each call of the secret store takes (a stand-in that sleeps). Printed
// for each step: the step's time and the longest the event loop went without turning (a 1 ms timer's
// longest gap), with a store that answers at once and with the slow one. DIRTY_MB (default 256): the
// journal's removal is measured while its last write is on its way and this many megabytes of other
// writes wait to reach the same disk, as when a build or a copy runs beside the program; the removal waits
// for that write to end.
#include "app/core/async.h"
#include "app/service/sent_journal.h"
#include "tests/support/app_state_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono;

namespace {

// The longest time the event loop went without turning while armed.
class Stalls {
public:
    Stalls() {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
        timer.start();
    }
    void arm() {
        longest = 0;
        armed = true;
        since.start();
    }
    double disarm() {
        tick();
        armed = false;
        return longest;
    }

private:
    void tick() {
        if (!armed)
            return;
        longest = std::max(longest, since.nsecsElapsed() / 1e6);
        since.restart();
    }
    QTimer timer;
    QElapsedTimer since;
    bool armed = false;
    double longest = 0;
};

Json registration() {
    Json doc = fixture::config(fixture::state());
    doc["device"] = {{"id", "dev-1"}};
    return doc;
}

struct Step {
    double took = 0;    // ms
    double stalled = 0; // ms
};

template <typename Run> Step measure(Stalls& stalls, Run run) {
    QElapsedTimer clock;
    stalls.arm();
    clock.start();
    run();
    Step step{clock.nsecsElapsed() / 1e6, 0};
    step.stalled = stalls.disarm();
    return step;
}

// Start-up with a saved sign-in, a sign-out, and a sign-in again, with each vault call taking `delay`.
void sessionSteps(Stalls& stalls, milliseconds delay) {
    AppStateFixture f;
    f.standardRoutes();
    f.route("POST", "/v1/auth/login", TestReply::json(200, Json{{"access_token", "token-new"}}));
    f.route("POST", "/v1/tracker/register", TestReply::json(200, registration()));
    f.seedSession(fixture::config(fixture::state()));
    f.secrets->duringCall = [delay] { std::this_thread::sleep_for(delay); };
    const Step start = measure(stalls, [&] { waitTask(f.app->init()); });
    f.settleSaves();
    while (f.app->syncing)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const Step out = measure(stalls, [&] { waitTask(f.app->logout()); });
    f.settleSaves();
    const Step in = measure(stalls, [&] { waitTask(f.app->login(QStringLiteral("ada@example.com"), "pw")); });
    f.settleSaves();
    std::printf("vault %4lld ms | start-up %7.1f ms, stalled %7.1f | sign-out %7.1f, stalled %7.1f | "
                "sign-in %7.1f, stalled %7.1f\n",
                static_cast<long long>(delay.count()), start.took, start.stalled, out.took, out.stalled,
                in.took, in.stalled);
}

// The journal's removal just after a save started, with `dirtyMb` of other writes waiting for the disk.
double journalRemoval(int dirtyMb, const QString& folder) {
    SentJournal journal(folder);
    const Instant now = fixture::start();
    for (int i = 0; i < 2000; ++i)
        journal.record(QStringLiteral("/v1/tracker/activity"),
                       Json{{"started_at", "2024-03-04T09:" + std::to_string(i % 60) + ":00Z"},
                            {"seconds", i},
                            {"note", std::string(200, 'x')}},
                       now);
    if (dirtyMb > 0) {
        QFile other(folder + QStringLiteral("/other-program.bin"));
        if (other.open(QIODevice::WriteOnly)) {
            const QByteArray chunk(1 << 20, 'o');
            for (int i = 0; i < dirtyMb; ++i)
                other.write(chunk);
        }
    }
    startDetached(journal.save(), "journal save");
    QElapsedTimer clock;
    clock.start();
    journal.remove();
    const double took = clock.nsecsElapsed() / 1e6;
    QFile::remove(folder + QStringLiteral("/other-program.bin"));
    return took;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication qapp(argc, argv);
    const milliseconds delay(argc > 1 ? std::atoi(argv[1]) : 250);
    const int dirtyMb = argc > 2 ? std::atoi(argv[2]) : 256;
    Stalls stalls;

    sessionSteps(stalls, 0ms);
    sessionSteps(stalls, delay);

    QTemporaryDir dir;
    std::vector<double> quiet, busy;
    for (int i = 0; i < 5; ++i) {
        quiet.push_back(journalRemoval(0, dir.path()));
        busy.push_back(journalRemoval(dirtyMb, dir.path()));
    }
    std::sort(quiet.begin(), quiet.end());
    std::sort(busy.begin(), busy.end());
    std::printf("journal removal (5 runs, median / longest) | quiet disk %.1f / %.1f ms | "
                "%d MB waiting for the disk %.1f / %.1f ms\n",
                quiet[2], quiet[4], dirtyMb, busy[2], busy[4]);
    return 0;
}
