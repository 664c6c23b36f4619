// A long tracking day through the real application core against the development service, in simulated
// time: a manual clock steps one second a tick, input and foreground windows are replayed, screenshots are
// taken, encoded and sent, and the service is away for six minutes of every hour. Checked: resident memory
// after the warm-up grows by less than 1 MB, the open file descriptors stay the same, the screenshots folder
// never holds a file that no record names, and the outbox drains once the service is back.
//
// Part of the growth is by design: the journal of what was sent keeps today and yesterday, so it fills for
// two days (about 1.3 kB an entry, some 20 entries an hour here) before pruning holds it level.
//
// ORVALEN_SOAK_HOURS sets the simulated span (default 24, 6 in a sanitized build); the figures are printed as
// the day goes.
#include "app/core/clock.h"
#include "app/service/api.h"
#include "app/service/outbox.h"
#include "app/service/sent_journal.h"
#include "app/shots/shots.h"
#include "tests/support/app_state_fixture.h"
#include "tests/support/dev_server.h"
#include "tests/support/fakes/fake_foreground_probe.h"
#include "tests/support/fakes/fake_input_probe.h"
#include "tests/support/resident_memory.h"
#include "tests/support/wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <ctime>
#include <unistd.h>

using namespace std::chrono;

// AddressSanitizer holds freed memory back in quarantine and maps shadow memory: resident memory then says
// nothing about the program's own, so a sanitized build reports it without judging it, over a shorter day.
#if defined(__SANITIZE_ADDRESS__)
#define ORVALEN_SOAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVALEN_SOAK_SANITIZED 1
#endif
#endif
#ifndef ORVALEN_SOAK_SANITIZED
#define ORVALEN_SOAK_SANITIZED 0
#endif

namespace {

constexpr bool kSanitized = ORVALEN_SOAK_SANITIZED;
constexpr int kDefaultHours = kSanitized ? 6 : 24;
constexpr int kWarmUpHours = 2;
constexpr int kAwayFrom = 20, kAwayUntil = 26; // minutes of every hour: 10 % of the time
constexpr std::int64_t kMaxGrowthKb = 1024;

// A minute of a working person: input every second, with a few quiet seconds.
std::vector<platform::InputSample> workingMinute() {
    std::vector<platform::InputSample> samples;
    for (int s = 0; s < 60; ++s) {
        const bool quiet = s % 20 >= 17;
        samples.push_back(
            {quiet ? std::uint32_t(1000 * (s % 20 - 16)) : 200u, 400 + 7 * s, 300 + (s * s) % 97});
    }
    return samples;
}

// Open descriptors, with the network sockets apart: the connection pool may hold one or two.
struct Descriptors {
    int other = 0;
    int sockets = 0;
    QStringList targets; // what the others point at, for the message when they differ
};
Descriptors descriptors() {
    Descriptors d;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& name : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        // readlink, not QFile::symLinkTarget: anonymous descriptors (pipes, eventfds) are no paths.
        const QByteArray link = QFile::encodeName(fds.filePath(name));
        char target[512];
        const ssize_t n = readlink(link.constData(), target, sizeof target - 1);
        const QString what = QString::fromLocal8Bit(target, n > 0 ? int(n) : 0);
        if (what.startsWith(QLatin1String("socket:"))) {
            d.sockets++;
        } else {
            d.other++;
            d.targets << what;
        }
    }
    d.targets.sort();
    return d;
}

// The descriptors once nothing opened for a moment is still open: a worker of Qt's own (a host lookup,
// a thread's wake-up pipe) may hold one for a few milliseconds at the sampling moment, while a leak stays.
Descriptors steadyDescriptors(int expected) {
    Descriptors d = descriptors();
    QElapsedTimer waited;
    waited.start();
    while (d.other != expected && waited.elapsed() < 2000) {
        QTest::qWait(50);
        d = descriptors();
    }
    return d;
}

// What the service accepted, counted an hour at a time and then forgotten there: a day's list would grow
// too long to fetch.
struct Arrivals {
    int actions = 0;
    int screenshots = 0;
    void take(DevServer& service) {
        for (const Json& entry : service.admin("GET", QStringLiteral("/admin/received"))) {
            actions += entry.value("kind", "") == "action" ? 1 : 0;
            screenshots += entry.value("kind", "") == "screenshot" ? 1 : 0;
        }
        service.admin("POST", QStringLiteral("/admin/reset-received"), Json::object());
    }
};

// The program against the development service on a manual clock, with a desktop of 1280 × 720 that
// changes with every screenshot, a person who works every minute the same way and switches between an
// editor, a browser and a terminal every few minutes.
struct Program : AppStateFixture {
    FakeInputProbe* input = nullptr;

    Program(const QString& url, Instant start)
        : AppStateFixture(
              {.service = url,
               .start = start,
               .capturer =
                   [] { return std::make_unique<FakeScreenCapturer>(1280, 720, std::uint8_t(0), true); },
               .machineKey = [] { return std::optional<std::string>("machine-soak-guid"); }}) {
        auto probe = std::make_unique<FakeInputProbe>(workingMinute(), true);
        input = probe.get();
        useInputProbe(std::move(probe));
        auto foreground = std::make_unique<FakeForegroundProbe>();
        foreground->cycle = {{u"code", u"soak.cpp - Orvalen - Visual Studio Code"},
                             {u"firefox", u"Issue 12 - GitHub - Mozilla Firefox"},
                             {u"gnome-terminal-server", u"build"}};
        foreground->readsEach = 240;
        useForegroundProbe(std::move(foreground));
    }

    // Lets started work (a synchronisation pass, a screenshot being encoded or sent) finish before the
    // clock moves on, so the simulated day keeps the order of a real one.
    bool settle() {
        QElapsedTimer waited;
        waited.start();
        QCoreApplication::processEvents();
        // A save still being written holds its temporary file open: counted descriptors wait for it too.
        while (app->syncing || app->busy || shotKeeper().capturing || store->_saving() ||
               journal()._writing()) {
            if (waited.elapsed() > 30000)
                return false;
            // Sleeps until a reply or the encoder's result arrives; the timer bounds each wait.
            QTimer::singleShot(50, [] {});
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }

    // The state file's screenshot folder holds only files that a record names.
    QStringList strayShotFiles() const {
        QSet<QString> named;
        for (const Json& r : shotKeeper().records()) {
            const QString key = QString::fromStdString(r.value("key", ""));
            named << QFileInfo(shotKeeper()._path(key, QString())).fileName()
                  << QFileInfo(shotKeeper()._path(key, QStringLiteral("_t"))).fileName();
        }
        QStringList stray;
        for (const QString& f : QDir(shotKeeper().dir()).entryList(QDir::Files))
            if (!named.contains(f))
                stray << f;
        return stray;
    }
};

} // namespace

class TestSoak : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        qputenv("TZ", "UTC");
        tzset();
    }

    void trackingDay() {
        const int hours = qEnvironmentVariableIsSet("ORVALEN_SOAK_HOURS")
                              ? qEnvironmentVariableIntValue("ORVALEN_SOAK_HOURS")
                              : kDefaultHours;
        QVERIFY2(hours > kWarmUpHours, "ORVALEN_SOAK_HOURS must be more than the warm-up");
        DevServer service;
        QVERIFY2(service.start(), qPrintable(service.error()));
        service.admin("POST", "/admin/rules",
                      Json{{"screenshots", {{"mode", "blurred"}, {"min", 5}, {"max", 15}}},
                           {"apps", {{"enabled", true}}}});

        const Instant start = floor<seconds>(SystemClock().now());
        Program p(service.url(), start);
        QVERIFY(waitTask(p.app->login(DevServer::kEmail, DevServer::kPassword)));
        QCOMPARE(p.shotKeeper().mode, QStringLiteral("blurred"));
        waitTask(p.app->clockIn());

        const std::vector<std::string> projects = [&] {
            std::vector<std::string> ids;
            for (const Json& project : p.app->projects())
                ids.push_back(project.value("id", ""));
            return ids;
        }();
        QVERIFY(!projects.empty());

        QElapsedTimer real;
        real.start();
        std::int64_t baseKb = 0, peakGrowthKb = 0;
        Descriptors baseFds;
        Arrivals arrivals;
        int maxSockets = 0, maxShotFiles = 0, awayMinutes = 0, actions = 0;
        bool away = false;
        qInfo("hour  resident kB  descriptors (+sockets)  shot files/records  waiting  sent entries  real s");

        for (std::int64_t tick = 1; tick <= std::int64_t(hours) * 3600; ++tick) {
            p.clock.advance(seconds(1));
            const std::int64_t minuteOfHour = tick / 60 % 60;
            if (tick % 240 == 0) {
                // The service's clock follows the simulated one, two minutes ahead so that it never falls
                // behind by more than its five minutes of slack for "at".
                service.admin("POST", "/admin/clock",
                              Json{{"now", timefmt::iso(p.clock.now() + minutes(2))}});
            }
            if (tick % 60 == 0) {
                const bool shouldBeAway = minuteOfHour >= kAwayFrom && minuteOfHour < kAwayUntil;
                if (shouldBeAway != away) {
                    if (shouldBeAway)
                        service.admin("POST", "/admin/faults",
                                      Json{{"path", "/v1/"}, {"drop", true}, {"times", 1000000}});
                    else
                        service.admin("DELETE", "/admin/faults");
                    away = shouldBeAway;
                }
                awayMinutes += away ? 1 : 0;
            }
            // Every hour and a half the timer moves to the next project, every other time while the service
            // is away.
            if (tick % 5400 == 1380) {
                const std::string& project = projects[std::size_t(tick / 5400) % projects.size()];
                waitTask(p.app->startTimer(QString::fromStdString(project), std::nullopt,
                                           QStringLiteral("soak hour %1").arg(tick / 3600)));
                ++actions;
            }
            p.tick();
            QVERIFY2(p.settle(), "work started by the tick did not finish within 30 s");

            if (tick % 600 == 0) {
                const QStringList stray = p.strayShotFiles();
                QVERIFY2(stray.isEmpty(), qPrintable(stray.join(QLatin1String(", "))));
                maxShotFiles =
                    std::max<int>(maxShotFiles, QDir(p.shotKeeper().dir()).entryList(QDir::Files).size());
            }
            if (tick % 3600 == 0) {
                const int hour = int(tick / 3600);
                arrivals.take(service);
                const std::int64_t kb = residentKb();
                const Descriptors fds =
                    hour > kWarmUpHours ? steadyDescriptors(baseFds.other) : descriptors();
                qInfo("%4d  %11lld  %11d (+%d)  %9d/%d  %7d  %12d  %6.1f", hour, static_cast<long long>(kb),
                      fds.other, fds.sockets, int(QDir(p.shotKeeper().dir()).entryList(QDir::Files).size()),
                      int(p.shotKeeper().records().size()), p.app->pending(), int(p.journal().entries.size()),
                      real.elapsed() / 1000.0);
                if (hour == kWarmUpHours) {
                    baseKb = kb;
                    baseFds = fds;
                } else if (hour > kWarmUpHours) {
                    peakGrowthKb = std::max(peakGrowthKb, kb - baseKb);
                    QVERIFY2(fds.other == baseFds.other,
                             qPrintable(QStringLiteral("descriptors after the warm-up: %1; now: %2")
                                            .arg(baseFds.targets.join(QLatin1String(", ")),
                                                 fds.targets.join(QLatin1String(", ")))));
                    maxSockets = std::max(maxSockets, fds.sockets);
                }
            }
        }

        // The service is back: every pass sends what waited, until nothing does.
        service.admin("DELETE", "/admin/faults");
        for (int pass = 0; pass < 20 && p.app->pending() > 0; ++pass)
            waitTask(p.app->refresh());
        QCOMPARE(p.app->pending(), 0);
        QVERIFY(p.app->online);

        const std::int64_t endKb = residentKb();
        qInfo(
            "simulated %d h in %.1f s real; away %d min; resident after warm-up %lld kB, at the end %lld kB "
            "(growth %lld kB, peak %lld kB); descriptors %d plus at most %d sockets; at most %d screenshot "
            "files",
            hours, real.elapsed() / 1000.0, awayMinutes, static_cast<long long>(baseKb),
            static_cast<long long>(endKb), static_cast<long long>(endKb - baseKb),
            static_cast<long long>(peakGrowthKb), baseFds.other, maxSockets, maxShotFiles);
        if (!kSanitized) {
            QVERIFY2(peakGrowthKb < kMaxGrowthKb, "resident memory grew by 1 MB or more after the warm-up");
            QVERIFY2(endKb - baseKb < kMaxGrowthKb, "resident memory grew by 1 MB or more after the warm-up");
        }
        QVERIFY(maxShotFiles <= 2 * ShotKeeper::kMaxRecords);

        // Nothing was lost or doubled: a stored block for every ten minutes, each whole but the two at the
        // ends, every timer switch arrived once, and screenshots went up.
        const Json blocks = service.admin("GET", "/admin/stored")["blocks"];
        int whole = 0;
        for (const Json& b : blocks)
            whole += b.value("active_seconds", 0) + b.value("idle_seconds", 0) == 600 ? 1 : 0;
        qInfo("%d blocks stored, %d of them whole", int(blocks.size()), whole);
        QVERIFY2(int(blocks.size()) >= hours * 6 && int(blocks.size()) <= hours * 6 + 1,
                 qPrintable(QString::number(blocks.size())));
        QVERIFY2(whole >= int(blocks.size()) - 2, qPrintable(QString::number(whole)));
        arrivals.take(service);
        QCOMPARE(arrivals.actions, 1 + actions);
        QVERIFY(arrivals.screenshots > 0);
    }
};

QTEST_GUILESS_MAIN(TestSoak)
#include "test_soak.moc"
