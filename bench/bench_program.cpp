// The real program as a process: start to first frame, resident memory, processor time while tracking;
// with peer programs named after the seconds, Orvalen and the peers sampled side by side by a plain process.
// Runs on a virtual display with a tray host and a private keyring; bench/README.md has the command.
#include "app/core/clock.h"
#include "app/core/store.h"
#include "app/service/api.h"
#include "app/state/app_state.h"
#include "tests/support/dev_server.h"
#include "tests/support/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

// Last: Xlib's macros would break the Qt headers.
#include "tests/support/x_windows.h"

#include <X11/Xatom.h>

// The state's friend here, as the test fixture is elsewhere: the sign-in below waits for its save.
struct AppStateBench {
    static QCoro::Task<> persist(AppState& state) { return state._persist(); }
};

namespace {

// One "Name:   123 kB" line of a /proc file, in KiB.
long procKiB(qint64 pid, const char* file, const QByteArray& name) {
    QFile status(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').front().toLong();
    return -1;
}

long rssKiB(qint64 pid) {
    return procKiB(pid, "status", "VmRSS:");
}

// User plus system time of a process, in clock ticks.
long long cpuTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong(); // utime, stime
}

void start(QProcess& program, const QString& url) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVALEN_SERVICE_URL"), url);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A private copy of the Qt libraries and plugins (bench/side_by_side.sh makes one): pages that other Qt
    // programs of the machine map are shared with them, which lowers the program's PSS and USS and keeps the
    // pages resident, so only the program itself maps the copy.
    const QString qt = qEnvironmentVariable("ORVALEN_BENCH_QT_COPY");
    if (!qt.isEmpty()) {
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), qt + QStringLiteral("/lib"));
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), qt + QStringLiteral("/plugins"));
    }
    program.setProcessEnvironment(env);
    program.start(qEnvironmentVariable("ORVALEN_PROGRAM"), {});
    program.waitForStarted(5000);
}

// The process that made a window, as it told the window manager; 0 when it did not say.
long windowPid(Display* d, Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
        if (type == XA_CARDINAL && format == 32 && count == 1)
            pid = *reinterpret_cast<long*>(data);
        XFree(data);
    }
    return pid;
}

void stop(QProcess& program) {
    program.terminate();
    if (!program.waitForFinished(5000))
        program.kill();
    program.waitForFinished(5000);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvalen"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvalen"));
    const int cpuSeconds = argc > 1 ? std::atoi(argv[1]) : 600;
    // Peer programs to measure beside ours: each argument is one program, started with no arguments.
    QStringList peers;
    for (int i = 2; i < argc; ++i)
        peers << QString::fromLocal8Bit(argv[i]);

    DevServer server;
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    // Side by side, at least one screenshot falls inside the sampled window (two in the default ten
    // minutes): its capture and encoding are part of what a tracking program costs.
    if (!peers.isEmpty()) {
        const int minutes = std::max(1, cpuSeconds / 120);
        server.admin(
            "POST", "/admin/rules",
            Json{{"screenshots",
                  {{"mode", "blurred"}, {"interval", minutes}, {"min", minutes}, {"max", minutes}}}});
    }
    // Signed in and clocked in, so the program starts from a cached configuration and tracks.
    {
        std::unique_ptr<Store> store = waitTask(Store::open());
        Api api(server.url());
        SystemClock clock;
        AppState state(api, *store, clock);
        state.autoTick = false;
        if (!waitTask(state.login(DevServer::kEmail, DevServer::kPassword))) {
            std::fprintf(stderr, "sign-in failed\n");
            return 1;
        }
        waitTask(state.clockIn());
        waitTask(AppStateBench::persist(state));
    }

    XWindows x;
    const QRgb background = qRgb(0x10, 0x16, 0x2F);
    std::vector<double> firstFrame;
    // ORVALEN_BENCH_FRAME_RUNS=0 skips the first-frame runs (to look at the tracking program alone).
    const int frameRuns = qEnvironmentVariableIsSet("ORVALEN_BENCH_FRAME_RUNS")
                              ? qEnvironmentVariableIntValue("ORVALEN_BENCH_FRAME_RUNS") + 1
                              : 11;
    for (int run = 0; run < frameRuns; ++run) {
        QProcess program;
        QElapsedTimer clock;
        clock.start();
        start(program, server.url());
        double ms = -1;
        while (clock.elapsed() < 10000) {
            const Window w = x.orvalen();
            if (w && x.viewable(w) && x.pixel(w, 4, 4) == background) {
                ms = double(clock.nsecsElapsed()) / 1e6;
                break;
            }
            QThread::usleep(500);
        }
        stop(program);
        if (run > 0) // the first run warms the file cache
            firstFrame.push_back(ms);
    }
    std::sort(firstFrame.begin(), firstFrame.end());
    if (!firstFrame.empty())
        std::printf("start to first frame: median %.0f ms (min %.0f, max %.0f, %zu runs)\n",
                    firstFrame[firstFrame.size() / 2], firstFrame.front(), firstFrame.back(),
                    firstFrame.size());

    // A peer's first frame: from its start to its first window on the screen (a tray icon is one), the
    // same count of runs after one warm-up. Only mapped, not painted: if anything, in the peer's favour.
    QStringList frames{QStringLiteral("Orvalen=%1")
                           .arg(firstFrame.empty() ? -1 : firstFrame[firstFrame.size() / 2], 0, 'f', 0)};
    for (const QString& peer : peers) {
        std::vector<double> times;
        for (int run = 0; run < frameRuns; ++run) {
            QProcess process;
            process.setStandardOutputFile(QProcess::nullDevice());
            process.setStandardErrorFile(QProcess::nullDevice());
            QElapsedTimer clock;
            clock.start();
            process.start(peer, {});
            process.waitForStarted(5000);
            const long peerPid = static_cast<long>(process.processId());
            double ms = -1;
            while (clock.elapsed() < 10000 && ms < 0) {
                if (x.find([&](Window w) { return x.viewable(w) && windowPid(x.d, w) == peerPid; }))
                    ms = double(clock.nsecsElapsed()) / 1e6;
                else
                    QThread::usleep(500);
            }
            stop(process);
            if (run > 0)
                times.push_back(ms);
        }
        std::sort(times.begin(), times.end());
        if (!times.empty()) {
            std::printf("%s: start to first window: median %.0f ms (min %.0f, max %.0f, %zu runs)\n",
                        qPrintable(QFileInfo(peer).fileName()), times[times.size() / 2], times.front(),
                        times.back(), times.size());
            frames << QStringLiteral("%1=%2")
                          .arg(QFileInfo(peer).fileName())
                          .arg(times[times.size() / 2], 0, 'f', 0);
        }
    }
    if (!peers.isEmpty())
        qputenv("ORVALEN_FIRST_FRAME_MS", frames.join(QLatin1Char(',')).toLocal8Bit());

    QProcess program;
    start(program, server.url());
    const qint64 pid = program.processId();
    QThread::sleep(8);
    const long shown = rssKiB(pid);
    x.askToClose(x.orvalen());
    QThread::sleep(3);
    const long hidden = rssKiB(pid);
    std::printf("resident memory, signed in and tracking: window shown %.1f MB, hidden %.1f MB\n",
                shown / 1024.0, hidden / 1024.0);

    if (peers.isEmpty()) {
        const long long before = cpuTicks(pid);
        QElapsedTimer wall;
        wall.start();
        QThread::sleep(static_cast<unsigned long>(cpuSeconds));
        const long long used = cpuTicks(pid) - before;
        const double seconds = double(used) / double(sysconf(_SC_CLK_TCK));
        std::printf("processor time while tracking, window hidden: %.3f s in %.0f s = %.3f %% of a core\n",
                    seconds, wall.elapsed() / 1000.0, 100.0 * seconds / (wall.elapsed() / 1000.0));
        stop(program);
        return 0;
    }

    // The sampling is handed to a plain process (bench/footprint_sample.py) that shares no Qt pages
    // with the programs; the programs and the service stay its children, and it stops them at the end.
    QStringList sampler{QStringLiteral(ORVALEN_SOURCE_DIR "/bench/footprint_sample.py"),
                        QString::number(cpuSeconds), QStringLiteral("Orvalen=%1").arg(pid)};
    for (const QString& peer : peers) {
        QProcess* process = new QProcess(&app);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(peer, {});
        if (!process->waitForStarted(5000)) {
            std::fprintf(stderr, "could not start %s\n", qPrintable(peer));
            stop(program);
            return 1;
        }
        sampler << QStringLiteral("%1=%2").arg(QFileInfo(peer).fileName()).arg(process->processId());
    }
    std::vector<QByteArray> bytes;
    for (const QString& argument : sampler)
        bytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argvOut{const_cast<char*>("python3")};
    for (QByteArray& argument : bytes)
        argvOut.push_back(argument.data());
    argvOut.push_back(nullptr);
    std::fflush(stdout);
    execvp("python3", argvOut.data());
    std::perror("python3");
    return 0;
}
