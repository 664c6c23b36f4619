// Every request the core makes against every way the service can fail, over real HTTP against the
// development service: what the user sees right after the fault, what stays queued, and, once the fault
// has cleared and two synchronisation passes have run, how often the service holds the work (once, or
// never where the work was refused for good or its session ended).
#include "app/core/timefmt.h"
#include "app/sensing/activity.h"
#include "app/service/api.h"
#include "app/service/outbox.h"
#include "app/shots/shots.h"
#include "tests/support/app_state_fixture.h"
#include "tests/support/dev_server.h"
#include "tests/support/https_test_server.h"
#include "tests/support/wait.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono;

namespace {

enum class Req {
    signIn,
    registration,
    config,
    heartbeat,
    clockIn,
    clockOut,
    timerStart,
    timerStop,
    idle,
    queuedAction,
    queuedApps,
    queuedBlocks,
    shotUpload,
    shotDelete,
    update
};
// The last three: the service carries the request out, then its reply's body trickles in past the limit
// (headers at once, eight pieces half a second apart), is far larger than any reply may be, or stops
// half-way.
enum class Fault {
    refused,
    dropped,
    late,
    s500,
    s503,
    s429,
    s408,
    s401,
    s403,
    s404,
    s422,
    trickle,
    huge,
    stall
};

// The header limit for the rows of late headers (the others keep the usual 30 s): short, yet well above what
// a sign-in costs on a busy machine.
constexpr auto kHeaderLimit = 2000ms;
constexpr int kLateMs = 4000;  // the service answers after the client has given up
constexpr int kStallMs = 6000; // a stalled body stays silent well past the limit

const char* reqName(Req r) {
    static const char* names[] = {"sign-in",     "registration",  "configuration",  "heartbeat",
                                  "clock-in",    "clock-out",     "timer start",    "timer stop",
                                  "idle record", "queued action", "queued summary", "queued blocks",
                                  "shot upload", "shot deletion", "update download"};
    return names[int(r)];
}
const char* faultName(Fault f) {
    static const char* names[] = {
        "refused", "dropped", "late headers",   "500",       "503",           "429", "408", "401", "403",
        "404",     "422",     "trickling body", "huge body", "stall mid-body"};
    return names[int(f)];
}
int statusOf(Fault f) {
    static const int codes[] = {0, 0, 0, 500, 503, 429, 408, 401, 403, 404, 422, 0, 0, 0};
    return codes[int(f)];
}
QByteArray pathOf(Req r) {
    switch (r) {
    case Req::signIn:
        return "/v1/auth/login";
    case Req::registration:
        return "/v1/tracker/register";
    case Req::config:
        return "/v1/tracker/config";
    case Req::heartbeat:
        return "/v1/tracker/heartbeat";
    case Req::clockIn:
    case Req::queuedAction:
        return "/v1/attendance/clock-in";
    case Req::clockOut:
        return "/v1/attendance/clock-out";
    case Req::timerStart:
        return "/v1/time/timer/start";
    case Req::timerStop:
        return "/v1/time/timer/stop";
    case Req::idle:
        return "/v1/tracker/idle";
    case Req::queuedApps:
        return "/v1/tracker/apps";
    case Req::queuedBlocks:
        return "/v1/tracker/activity";
    case Req::shotUpload:
        return "/v1/tracker/screenshots";
    case Req::shotDelete:
        return "/v1/screenshots/";
    case Req::update:
        return "/files/";
    }
    return {};
}

// Uploads and the download are timed by their progress: a body that keeps coming, however slowly, is read.
bool byProgress(Req r) {
    return r == Req::shotUpload || r == Req::update;
}
bool offlineKind(Fault f, Req r = Req::signIn) {
    return f == Fault::refused || f == Fault::dropped || f == Fault::late || f == Fault::stall ||
           (f == Fault::trickle && !byProgress(r));
}
// The service carried the request out before its reply went wrong.
bool carriedOut(Fault f) {
    return f == Fault::late || f == Fault::trickle || f == Fault::huge || f == Fault::stall;
}
// Refused for good: 400 to 499 except 401, 408 and 429.
bool permanent(Fault f) {
    return f == Fault::s403 || f == Fault::s404 || f == Fault::s422;
}
QString injected(Fault f) {
    if (f == Fault::huge) // refused by the program as a service error, without reading it
        return QStringLiteral("The Orvalen server had a problem (error 502). Try again in a minute.");
    return QStringLiteral("Injected failure (%1).").arg(statusOf(f));
}

// A request answered after the header limit was still carried out by the service; the program, which gave up
// on it, sends it again. The service refuses the repeat of a clock-in, clock-out or stop (the state no longer
// allows it) but carries out a repeated timer start, away-time record or screenshot a second time.
int lateRepeat(Req r, Fault f) {
    if (!carriedOut(f) || (f == Fault::trickle && byProgress(r)))
        return 0;
    if (f == Fault::huge) // an error in front of the user is not tried again; queued work is
        return r == Req::idle || r == Req::shotUpload ? 1 : 0;
    return r == Req::timerStart || r == Req::idle || r == Req::shotUpload ? 1 : 0;
}

struct Expected {
    bool signedIn = true;
    QString error;  // empty: none
    QString notice; // empty: none
    int queued = 0; // the target still waiting in the program (outbox items, or pending screenshots)
    bool online = true;
    int held = -1; // how often the service holds the work after recovery; -1: not counted for this request
};

// What the program's rules give for each request and fault.
Expected expect(Req r, Fault f) {
    const QString offlineNotice =
        QStringLiteral("You're offline. This is saved and will be sent when you're back online.");
    const QString ended = QStringLiteral("Your session ended. Please sign in again.");
    const QString kept = QStringLiteral("Away time kept as work: Meeting.");
    Expected e;
    switch (r) {
    case Req::signIn:
    case Req::registration:
        e.signedIn = false;
        e.error = offlineKind(f, r)
                      ? QStringLiteral("Can't reach Orvalen. Check your internet connection and try again.")
                      : injected(f);
        return e;
    case Req::config:
        if (offlineKind(f, r))
            e.online = false;
        else if (f == Fault::s401)
            e.signedIn = false, e.error = ended;
        else if (f == Fault::s403 || f == Fault::s404)
            e.signedIn = false, e.error = injected(f);
        else
            e.error = injected(f);
        return e;
    case Req::heartbeat:
        if (offlineKind(f, r))
            e.online = false;
        else if (f == Fault::s401)
            e.signedIn = false, e.error = ended;
        else if (f == Fault::s403)
            e.signedIn = false, e.error = injected(f);
        else
            e.error = injected(f);
        return e;
    case Req::clockIn:
    case Req::clockOut:
    case Req::timerStart:
    case Req::timerStop:
        if (offlineKind(f, r))
            e.notice = offlineNotice, e.queued = 1, e.online = false, e.held = 1 + lateRepeat(r, f);
        else if (f == Fault::s401)
            e.signedIn = false, e.error = ended, e.held = 0;
        else
            // refused at once, in front of the user: not queued (and not tried again where it was carried
            // out)
            e.error = injected(f), e.held = carriedOut(f) ? 1 : 0;
        return e;
    case Req::idle:
        if (offlineKind(f, r))
            e.notice = kept, e.queued = 1, e.online = false, e.held = 1 + lateRepeat(r, f);
        else if (f == Fault::s401)
            e.signedIn = false, e.error = ended, e.held = 0;
        else if (permanent(f))
            e.notice = kept, e.held = 0; // refused for good: dropped without a message
        else
            // a passing refusal: it waits in the outbox
            e.notice = kept, e.queued = 1, e.held = 1 + lateRepeat(r, f);
        return e;
    case Req::queuedAction:
    case Req::queuedApps:
    case Req::queuedBlocks:
    case Req::shotUpload:
        if (f == Fault::trickle && byProgress(r)) {
            e.held = 1; // an upload whose reply keeps coming is read to its end
        } else if (offlineKind(f, r)) {
            e.queued = 1, e.online = false, e.held = 1 + lateRepeat(r, f);
        } else if (f == Fault::s401) {
            // The session ends; its work waits for the same account, which signs in again and sends it.
            e.signedIn = false, e.queued = 1, e.held = 1;
            e.error =
                ended + QStringLiteral(" 1 item of your work is kept on this computer and will be sent when "
                                       "you sign in again.");
        } else if (permanent(f)) {
            e.held = 0;
            if (r == Req::queuedAction || r == Req::queuedBlocks)
                e.error = QStringLiteral("Some saved changes could not be applied: ") + injected(f);
        } else {
            e.queued = 1, e.error = injected(f), e.held = 1 + lateRepeat(r, f);
        }
        return e;
    case Req::shotDelete:
        if (offlineKind(f, r))
            e.error = QStringLiteral("You need to be online to delete a screenshot that was already sent.");
        else if (f == Fault::s401)
            e.signedIn = false, e.error = ended;
        else
            e.error = injected(f);
        e.held = f == Fault::s401 ? 0 : 1; // the user deletes it again once the service answers
        return e;
    case Req::update:
        e.signedIn = false; // downloads need no session
        e.error = offlineKind(f, r) ? QStringLiteral("Couldn't reach the download server. Try again later.")
                                    : QStringLiteral("The download failed (error %1).").arg(statusOf(f));
        e.held = 1;              // a second try installs
        if (f == Fault::trickle) // read to its end: installed at once, and again
            e.error.clear(), e.held = 2;
        if (f == Fault::huge) // cut off at the limit: nothing to show, as for any body that broke off
            e.error.clear();
        return e;
    }
    return e;
}

// The program against the development service, on the system's clock, with a capturer that needs no screen.
AppStateOptions program(const QString& url) {
    return {.service = url, .systemClock = true, .capturer = [] {
                return std::make_unique<FakeScreenCapturer>(64, 36, std::uint8_t(0x60));
            }};
}

} // namespace

class TestFaultMatrix : public QObject {
    Q_OBJECT
    std::unique_ptr<DevServer> service;
    std::unique_ptr<DevServer> downloads; // the same service over HTTPS, for the update's installer
    std::optional<TestPki> pki;
    QTemporaryDir pem;
    QByteArray installer = QByteArray("MZ installer ") + QByteArray(4000, 'x');
    int users = 0;

    int count(DevServer& s, const char* kind, const QByteArray& path = {}) {
        int n = 0;
        for (const Json& e : s.received(QString::fromLatin1(kind)))
            n += path.isEmpty() || e.value("path", "") == path.toStdString();
        return n;
    }

    // Blocks and summaries are held once per device and start, however often they arrive.
    int stored(const char* list, const QString& deviceId) {
        int n = 0;
        const Json all = service->admin("GET", "/admin/stored");
        for (const Json& e : all[list])
            n += e.value("device_id", "") == deviceId.toStdString();
        return n;
    }

    // The rows of requests from first to last, every fault for each.
    static void rows(Req first, Req last, Fault from = Fault::refused, Fault to = Fault::s422) {
        QTest::addColumn<int>("request");
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("queued");
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("held");
        for (int r = int(first); r <= int(last); ++r)
            for (int f = int(from); f <= int(to); ++f) {
                const Expected e = expect(Req(r), Fault(f));
                QTest::addRow("%s × %s", reqName(Req(r)), faultName(Fault(f)))
                    << r << f << e.signedIn << e.error << e.notice << e.queued << e.online << e.held;
            }
    }

    void run() {
        QFETCH(int, request);
        QFETCH(int, fault);
        QFETCH(bool, signedIn);
        QFETCH(QString, error);
        QFETCH(QString, notice);
        QFETCH(int, queued);
        QFETCH(bool, online);
        QFETCH(int, held);
        const Req req = Req(request);
        const Fault f = Fault(fault);
        DevServer& svc = req == Req::update ? *downloads : *service;
        svc.admin("DELETE", "/admin/faults");

        const QString email = QStringLiteral("user%1@acme.test").arg(++users);
        const QString password = QStringLiteral("pass-%1").arg(users);
        service->admin("POST", "/admin/users",
                       Json{{"name", "User " + std::to_string(users)},
                            {"email", email.toStdString()},
                            {"password", password.toStdString()}});
        AppStateFixture p(program(service->url()));
        const auto signIn = [&] { QVERIFY(waitTask(p.app->login(email, password))); };

        // The state the request is made from.
        QString shotKey;
        switch (req) {
        case Req::signIn:
        case Req::registration:
        case Req::update:
            break;
        case Req::clockOut:
        case Req::idle:
            signIn();
            waitTask(p.app->clockIn());
            break;
        case Req::timerStop:
            signIn();
            waitTask(p.app->startTimer(std::nullopt, std::nullopt, QStringLiteral("matrix")));
            break;
        case Req::shotUpload:
        case Req::shotDelete: {
            signIn();
            const auto record = waitTask(p.shotKeeper().take(p.appClock().now()));
            QVERIFY(record);
            shotKey = QString::fromStdString(record->value("key", ""));
            if (req == Req::shotDelete) {
                waitTask(p.app->refresh());
                QCOMPARE(p.pendingShots(), 0);
            }
            break;
        }
        default:
            signIn();
        }
        QVERIFY2(!p.app->error, qPrintable(p.app->error.value_or(QString())));
        const Instant now = p.appClock().now();
        if (req == Req::config)
            p.reopen();
        if (req == Req::queuedAction)
            p.outbox().addAction("/v1/attendance/clock-in",
                                 Json{{"source", "tracker"}, {"at", timefmt::iso(now)}});
        const std::string started = timefmt::iso(blockStart(now) - minutes(10));
        if (req == Req::queuedApps)
            p.outbox().putApps(Json{
                {"started_at", started},
                {"items", Json::array({Json{
                              {"app", "Editor"}, {"site", nullptr}, {"title", nullptr}, {"seconds", 60}}})}});
        if (req == Req::queuedBlocks)
            p.outbox().putBlock(Json{{"started_at", started},
                                     {"active_seconds", 300},
                                     {"idle_seconds", 0},
                                     {"keyboard_seconds", 200},
                                     {"mouse_seconds", 100},
                                     {"pattern_score", 0}});
        if (req == Req::idle)
            p.app->idlePrompt = IdlePrompt{now - minutes(12), now - minutes(1)};
        std::vector<QString> launched;
        if (req == Req::update) {
            // The flow where the program installs updates itself (Windows).
            p.updater().installer = platform::UpdateInstaller::program;
            p.updater().addCaCertificates({pki->ca});
            p.updater().setTimeLimit(kHeaderLimit);
            p.updater().launcher = [&launched](QString path) -> QCoro::Task<> {
                launched.push_back(path);
                co_return;
            };
            p.app->update =
                Json{{"available", true},
                     {"version", "9.9.9"},
                     {"download_url", downloads->url().toStdString() + "/files/Orvalen-Setup.exe"},
                     {"sha256",
                      QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex().toStdString()}};
        }
        service->admin("POST", "/admin/reset-received");
        // Taken now: a session that the fault ends leaves the application without a device.
        const QString device = p.app->deviceId().value_or(QString());

        // The fault, the request that meets it, and the fault cleared again.
        if (f == Fault::refused) {
            svc.stop();
        } else {
            // Qt quietly tries a request again (over TLS twice) when its connection closes unanswered: every
            // try meets the drop until the fault is cleared.
            Json fj{{"path", pathOf(req).toStdString()}, {"times", f == Fault::dropped ? 5 : 1}};
            if (f == Fault::dropped)
                fj["drop"] = true;
            else if (f == Fault::trickle || f == Fault::huge || f == Fault::stall)
                fj["reply"] = f == Fault::trickle ? "trickle"
                              : f == Fault::huge  ? "huge"
                                                  : "stall",
                fj["interval_ms"] = 500, fj["delay_ms"] = kStallMs;
            else if (f == Fault::late)
                fj["delay_ms"] = kLateMs;
            else
                fj["status"] = statusOf(f);
            svc.admin("POST", "/admin/faults", fj);
        }
        if (f == Fault::late || f == Fault::trickle || f == Fault::stall)
            p.api.setTimeLimit(kHeaderLimit);
        if (req == Req::update && f == Fault::huge)
            p.updater().setSizeLimit(1 << 20);
        QElapsedTimer took;
        took.start();
        switch (req) {
        case Req::signIn:
        case Req::registration:
            waitTask(p.app->login(email, password));
            break;
        case Req::config:
            waitTask(p.app->init());
            break;
        case Req::heartbeat:
        case Req::queuedAction:
        case Req::queuedApps:
        case Req::queuedBlocks:
        case Req::shotUpload:
            waitTask(p.app->refresh());
            break;
        case Req::clockIn:
            waitTask(p.app->clockIn());
            break;
        case Req::clockOut:
            waitTask(p.app->clockOut());
            break;
        case Req::timerStart:
            waitTask(p.app->startTimer(std::nullopt, std::nullopt, QStringLiteral("matrix")));
            break;
        case Req::timerStop:
            waitTask(p.app->stopTimer());
            break;
        case Req::idle:
            waitTask(p.app->resolveIdle(true, QStringLiteral(" Meeting ")));
            break;
        case Req::shotDelete:
            waitTask(p.app->deleteShot(shotKey));
            break;
        case Req::update:
            try {
                waitTask(p.app->installUpdate());
            } catch (const DownloadInterrupted&) {
                // a body cut off shows nothing
            }
            break;
        }
        // Every fault ends within its limit (a trickle to an upload or the download is read to its end).
        if (f == Fault::trickle || f == Fault::stall)
            QVERIFY2(took.elapsed() < (f == Fault::trickle ? 4000 + 8 * 500 : 4000),
                     qPrintable(QString::number(took.elapsed())));
        p.api.setTimeLimit(30s);
        if (f == Fault::late)
            QTest::qWait(kLateMs - int(kHeaderLimit.count()) + 500); // the service finishes the late request
        if (f == Fault::refused)
            QVERIFY2(svc.start(), qPrintable(svc.error()));
        else
            svc.admin("DELETE", "/admin/faults");

        QCOMPARE(p.app->phase == Phase::signedIn, signedIn);
        QCOMPARE(p.app->error.value_or(QString()), error);
        QCOMPARE(p.app->notice.value_or(QString()), notice);
        const bool shots = req == Req::shotUpload || req == Req::shotDelete;
        QCOMPARE(shots ? p.pendingShots() : int(p.outbox().items.size()), queued);
        QCOMPARE(p.app->online, online);

        // Recovery: the user tries again where only the user can; otherwise two passes send what waits.
        const bool kept = f == Fault::s401 && (req == Req::queuedAction || req == Req::queuedApps ||
                                               req == Req::queuedBlocks || req == Req::shotUpload);
        if (req == Req::signIn || req == Req::registration || kept) {
            signIn();
        } else if (req == Req::update) {
            waitTask(p.app->installUpdate());
            QCOMPARE(p.app->error.value_or(QString()), QString());
            QCOMPARE(int(launched.size()), held);
            return;
        } else if (req == Req::shotDelete && signedIn) {
            waitTask(p.app->deleteShot(shotKey));
        } else if (req == Req::config && signedIn) {
            // start-up ended without a pass: two follow
        }
        if (p.app->phase == Phase::signedIn) {
            waitTask(p.app->refresh());
            waitTask(p.app->refresh());
            QVERIFY(p.app->online);
        }
        QCOMPARE(int(p.outbox().items.size()), 0);
        if (held < 0)
            return;
        int got = 0;
        switch (req) {
        case Req::idle:
            got = count(*service, "idle");
            break;
        case Req::queuedApps:
            got = stored("apps", device);
            break;
        case Req::queuedBlocks:
            got = stored("blocks", device);
            break;
        case Req::shotUpload:
            got = count(*service, "screenshot");
            break;
        case Req::shotDelete:
            got = count(*service, "screenshot_deleted");
            break;
        default:
            got = count(*service, "action", pathOf(req));
        }
        QCOMPARE(got, held);
    }

private Q_SLOTS:
    void initTestCase() {
        service = std::make_unique<DevServer>();
        QVERIFY2(service->start(), qPrintable(service->error()));
        QString why;
        pki = TestPki::make(&why);
        QVERIFY2(pki, qPrintable(why));
        QFile cert(pem.filePath("cert.pem")), key(pem.filePath("key.pem"));
        QVERIFY(cert.open(QIODevice::WriteOnly) && key.open(QIODevice::WriteOnly));
        cert.write(pki->cert.toPem());
        key.write(pki->key.toPem());
        cert.close();
        key.close();
        downloads = std::make_unique<DevServer>();
        downloads->useTls(cert.fileName(), key.fileName());
        QVERIFY2(downloads->start(), qPrintable(downloads->error()));
        downloads->putFile(QStringLiteral("Orvalen-Setup.exe"), installer);
    }

    // Sign-in, start-up, the heartbeat and the user's actions (two halves, so that CI can run them side by
    // side).
    void direct_data() { rows(Req::signIn, Req::idle); }
    void direct() { run(); }
    // The outbox, screenshots and the update download.
    void deferred_data() { rows(Req::queuedAction, Req::update); }
    void deferred() { run(); }
    // Replies whose bodies misbehave, for every request.
    void bodies_data() { rows(Req::signIn, Req::update, Fault::trickle, Fault::stall); }
    void bodies() { run(); }

    // 401 mid-flush: four hours offline (25 blocks, a timer stop, a start and a clock-out queued), then the
    // service takes the first request and refuses the next one's sign-in. The session ends, and the work
    // waits on this computer: signing in again as the same user sends all of it once, in order; another
    // user's sign-in discards it, with the count.
    void expiredMidFlush_data() {
        QTest::addColumn<bool>("sameUser");
        QTest::newRow("401 mid-flush, same user again") << true;
        QTest::newRow("401 mid-flush, another user") << false;
    }
    void expiredMidFlush() {
        QFETCH(bool, sameUser);
        service->admin("DELETE", "/admin/faults");
        const auto account = [this] {
            const QString email = QStringLiteral("user%1@acme.test").arg(++users);
            const QString password = QStringLiteral("pass-%1").arg(users);
            service->admin("POST", "/admin/users",
                           Json{{"name", "User " + std::to_string(users)},
                                {"email", email.toStdString()},
                                {"password", password.toStdString()}});
            return std::pair{email, password};
        };
        const auto [email, password] = account();
        AppStateFixture p(program(service->url()));
        QVERIFY(waitTask(p.app->login(email, password)));
        waitTask(p.app->clockIn());
        waitTask(p.app->startTimer(std::nullopt, std::nullopt, QStringLiteral("before")));
        const QString device = p.app->deviceId().value_or(QString());

        service->stop();
        waitTask(p.app->stopTimer());
        waitTask(p.app->startTimer(std::nullopt, std::nullopt, QStringLiteral("after")));
        waitTask(p.app->clockOut());
        const Instant now = p.appClock().now();
        for (int i = 25; i >= 1; --i)
            p.outbox().putBlock(Json{{"started_at", timefmt::iso(blockStart(now) - minutes(10 * i))},
                                     {"active_seconds", 300},
                                     {"idle_seconds", 0},
                                     {"keyboard_seconds", 200},
                                     {"mouse_seconds", 100},
                                     {"pattern_score", 0}});
        waitTask(p.persist());
        QCOMPARE(p.app->pending(), 28);
        QVERIFY2(service->start(), qPrintable(service->error()));
        service->admin("POST", "/admin/reset-received");
        service->admin("POST", "/admin/faults", Json{{"path", "/v1/time/timer/start"}, {"status", 401}});

        waitTask(p.app->refresh());
        QCOMPARE(p.app->phase, Phase::signedOut);
        QCOMPARE(p.app->error.value_or(QString()),
                 QStringLiteral("Your session ended. Please sign in again. 27 items of your work are kept on "
                                "this computer and will be sent when you sign in again."));
        QCOMPARE(p.onDisk()["outbox"].size(), 27u);
        QCOMPARE(p.onDisk()["device_id"], Json(device.toStdString()));
        // Still there after a restart.
        p.reopen();
        waitTask(p.app->init());
        QCOMPARE(p.app->pending(), 27);

        if (sameUser) {
            QVERIFY(waitTask(p.app->login(email, password)));
            QVERIFY(!p.app->notice);
        } else {
            const auto [other, otherPassword] = account();
            QVERIFY(waitTask(p.app->login(other, otherPassword)));
            QCOMPARE(
                p.app->notice.value_or(QString()),
                QStringLiteral("27 unsent items of the previous account on this computer were discarded."));
        }
        waitTask(p.app->refresh());
        waitTask(p.app->refresh());
        QCOMPARE(p.app->pending(), 0);
        QStringList actions;
        for (const Json& e : service->received(QStringLiteral("action")))
            actions << QString::fromStdString(e.value("path", ""));
        QCOMPARE(actions, sameUser ? (QStringList{"/v1/time/timer/stop", "/v1/time/timer/start",
                                                  "/v1/attendance/clock-out"})
                                   : QStringList{"/v1/time/timer/stop"});
        QCOMPARE(stored("blocks", device), sameUser ? 25 : 0);
        if (sameUser) {
            const Json st = service->admin("GET", "/admin/state?email=" + email);
            QCOMPARE(st["attendance"]["clocked_in"], Json(false));
            QCOMPARE(st["timer"]["running"], Json(nullptr));
        }
    }

    // A service that answers 429 with "Retry-After: 3600": ten minutes of passes (one forced heartbeat a
    // minute) try the refused blocks once, and every heartbeat still goes; after the hour they are sent.
    void retryAfterAnHour() {
        service->admin("DELETE", "/admin/faults");
        const QString email = QStringLiteral("user%1@acme.test").arg(++users);
        const QString password = QStringLiteral("pass-%1").arg(users);
        service->admin("POST", "/admin/users",
                       Json{{"name", "User " + std::to_string(users)},
                            {"email", email.toStdString()},
                            {"password", password.toStdString()}});
        AppStateOptions options = program(service->url());
        options.systemClock = false;
        options.start = SystemClock().now() - hours(2); // the hour ahead stays in the service's past
        AppStateFixture p(options);
        QVERIFY(waitTask(p.app->login(email, password)));
        const QString device = p.app->deviceId().value_or(QString());
        p.outbox().putBlock(Json{{"started_at", timefmt::iso(blockStart(p.clock.now()) - minutes(10))},
                                 {"active_seconds", 300},
                                 {"idle_seconds", 0},
                                 {"keyboard_seconds", 200},
                                 {"mouse_seconds", 100},
                                 {"pattern_score", 0}});
        service->admin("POST", "/admin/reset-received");
        service->admin("POST", "/admin/faults",
                       Json{{"path", "/v1/tracker/activity"},
                            {"status", 429},
                            {"retry_after", "3600"},
                            {"times", 1000000}});
        for (int pass = 1; pass <= 20; ++pass) {
            waitTask(p.sync(pass % 2 == 0));
            p.clock.advance(30s);
        }
        QCOMPARE(service->admin("GET", "/admin/faults")["met"], Json(1));
        QCOMPARE(count(*service, "heartbeat"), 10);
        QCOMPARE(p.app->pending(), 1);
        QCOMPARE(p.app->error.value_or(QString()), QStringLiteral("Injected failure (429)."));

        service->admin("DELETE", "/admin/faults");
        p.clock.advance(minutes(50));
        waitTask(p.sync(false));
        QCOMPARE(p.app->pending(), 0);
        QCOMPARE(stored("blocks", device), 1);
    }

    // A queued timer stop answered 500 for an hour: the heartbeats go on, the blocks go past it, the stop is
    // tried a handful of times, and the user's clock-out meanwhile waits behind it; once the service takes
    // the stop, both arrive once, in order.
    void serverErrorForAnHour() {
        service->admin("DELETE", "/admin/faults");
        const QString email = QStringLiteral("user%1@acme.test").arg(++users);
        const QString password = QStringLiteral("pass-%1").arg(users);
        service->admin("POST", "/admin/users",
                       Json{{"name", "User " + std::to_string(users)},
                            {"email", email.toStdString()},
                            {"password", password.toStdString()}});
        AppStateOptions options = program(service->url());
        options.systemClock = false;
        options.start = SystemClock().now() - hours(2);
        AppStateFixture p(options);
        QVERIFY(waitTask(p.app->login(email, password)));
        waitTask(p.app->clockIn());
        waitTask(p.app->startTimer(std::nullopt, std::nullopt, QStringLiteral("stuck")));
        const QString device = p.app->deviceId().value_or(QString());
        service->stop();
        p.clock.advance(minutes(1));
        waitTask(p.app->stopTimer());
        QCOMPARE(p.app->pendingActions(), 1);
        QVERIFY2(service->start(), qPrintable(service->error()));
        service->admin("POST", "/admin/reset-received");
        service->admin("POST", "/admin/faults",
                       Json{{"path", "/v1/time/timer/stop"}, {"status", 500}, {"times", 1000000}});

        int blocks = 0;
        for (int pass = 1; pass <= 120; ++pass) {
            if (pass % 20 == 0) // a block closes every ten minutes
                p.outbox().putBlock(
                    Json{{"started_at", timefmt::iso(blockStart(p.clock.now()) - minutes(10))},
                         {"active_seconds", 300 + pass},
                         {"idle_seconds", 0},
                         {"keyboard_seconds", 200},
                         {"mouse_seconds", 100 + pass},
                         {"pattern_score", 0}}),
                    ++blocks;
            if (pass == 30) {
                waitTask(p.app->clockOut());
                QCOMPARE(
                    p.app->notice.value_or(QString()),
                    QStringLiteral("The Orvalen server can't take your changes right now. This is saved on "
                                   "this computer and will be sent when the server accepts them."));
            }
            waitTask(p.sync(pass % 2 == 0));
            p.clock.advance(30s);
        }
        const int stops = service->admin("GET", "/admin/faults")["met"].get<int>();
        qInfo("An hour of 500s: the stop was tried %d times, %d heartbeats went out", stops,
              count(*service, "heartbeat"));
        QVERIFY2(stops >= 5 && stops <= 10, qPrintable(QString::number(stops)));
        QCOMPARE(count(*service, "heartbeat"), 120);
        QCOMPARE(stored("blocks", device), blocks);
        QCOMPARE(count(*service, "action"), 0);
        QCOMPARE(p.app->pendingActions(), 2);

        service->admin("DELETE", "/admin/faults");
        p.clock.advance(Outbox::kLongestBackOff);
        waitTask(p.sync(false));
        waitTask(p.sync(false));
        QCOMPARE(p.app->pending(), 0);
        QStringList actions;
        for (const Json& e : service->received(QStringLiteral("action")))
            actions << QString::fromStdString(e.value("path", ""));
        QCOMPARE(actions, (QStringList{"/v1/time/timer/stop", "/v1/attendance/clock-out"}));
    }

    void cleanupTestCase() {
        downloads.reset();
        service.reset();
    }
};

QTEST_GUILESS_MAIN(TestFaultMatrix)
#include "test_fault_matrix.moc"
