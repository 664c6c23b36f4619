#include "app/update/updater.h"
#include "tests/support/app_state_fixture.h"
#include "tests/support/https_test_server.h"
#include "tests/support/wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTcpServer>
#include <QtTest>
#include <optional>
#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;

namespace {

QByteArray sha(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

Json offer(const QUrl& url, const QByteArray& fingerprint, Json version = "1.2.3") {
    return Json{{"available", true},
                {"version", std::move(version)},
                {"download_url", url.toString().toStdString()},
                {"sha256", fingerprint.toStdString()}};
}

QByteArray payload(int size) {
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 31 + 7) % 251);
    return b;
}

// Runs a download to its end; the error text, or none on success.
struct Outcome {
    std::optional<QString> path;
    std::optional<QString> updateError;
    bool interrupted = false;
    std::vector<double> progress;
};

Outcome fetch(Updater& u, Json o) {
    Outcome out;
    try {
        out.path = waitTask(u.download(std::move(o), [&out](double f) { out.progress.push_back(f); }));
    } catch (const UpdateError& e) {
        out.updateError = e.message();
    } catch (const DownloadInterrupted&) {
        out.interrupted = true;
    }
    return out;
}

} // namespace

class TestUpdater : public QObject {
    Q_OBJECT

    std::optional<TestPki> pki;
    QTemporaryDir tmp; // the downloads' temporary folder for this run
    std::unique_ptr<HttpsTestServer> server;

    // An updater that installs offers itself, as on Windows.
    std::unique_ptr<Updater> trusting() {
        auto u = std::make_unique<Updater>();
        u->installer = platform::UpdateInstaller::program;
        u->addCaCertificates({pki->ca});
        return u;
    }

    // Download folders made so far, newest last.
    QStringList folders() const {
        return QDir(tmp.path())
            .entryList({"orvalen-update*"}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(tmp.isValid());
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        QString why;
        pki = TestPki::make(&why);
        QVERIFY2(pki, qPrintable(why));
        server = std::make_unique<HttpsTestServer>(*pki);
        QVERIFY(server->start());
    }

    void acceptance_data() {
        QTest::addColumn<QByteArray>("offerJson");
        QTest::addColumn<bool>("accepted");
        const QByteArray good = QByteArray(64, 'a');
        const auto row = [](const char* name, const QByteArray& available, const QByteArray& url,
                            const QByteArray& fp, bool ok) {
            QTest::newRow(name) << QByteArray("{\"available\":" + available + ",\"download_url\":\"" + url +
                                              "\",\"sha256\":" + fp + "}")
                                << ok;
        };
        const QByteArray q = "\"" + good + "\"";
        row("accepted", "true", "https://dl.example.com/Orvalen-Setup.exe", q, true);
        row("available as text", "\"true\"", "https://dl.example.com/a.exe", q, false);
        row("available as number", "1", "https://dl.example.com/a.exe", q, false);
        row("http", "true", "http://dl.example.com/a.exe", q, false);
        row("scheme in capitals", "true", "HTTPS://dl.example.com/a.exe", q, true);
        row("EXE with a query", "true", "https://dl.example.com/a.EXE?sig=1.msi#x", q, true);
        row("msi", "true", "https://dl.example.com/a.msi", q, false);
        row("exe then another extension", "true", "https://dl.example.com/a.exe.bak", q, false);
        row("exe only in the query", "true", "https://dl.example.com/a?f=b.exe", q, false);
        row("relative address", "true", "/a.exe", q, false);
        row("no address", "true", "", q, false);
        row("63 digits", "true", "https://dl.example.com/a.exe", "\"" + QByteArray(63, 'a') + "\"", false);
        row("65 digits", "true", "https://dl.example.com/a.exe", "\"" + QByteArray(65, 'a') + "\"", false);
        row("not hex", "true", "https://dl.example.com/a.exe", "\"" + QByteArray(63, 'a') + "g\"", false);
        row("trailing line break", "true", "https://dl.example.com/a.exe", "\"" + good + "\\n\"", false);
        row("upper case", "true", "https://dl.example.com/a.exe", "\"" + QByteArray(64, 'F') + "\"", true);
        row("no fingerprint", "true", "https://dl.example.com/a.exe", "null", false);
    }
    void acceptance() {
        QFETCH(QByteArray, offerJson);
        QFETCH(bool, accepted);
        const auto o = json::parse(offerJson);
        QVERIFY(o);
        QCOMPARE(canInstall(*o), accepted);
    }

    void versionsBecomeSafeNames_data() {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QByteArray("\"1.2.3-beta+7\"") << "Orvalen-Setup-1.2.3-beta+7.exe";
        QTest::newRow("a number") << QByteArray("2") << "Orvalen-Setup-2.exe";
        QTest::newRow("climbs out") << QByteArray("\"../../evil\"") << "Orvalen-Setup-.._.._evil.exe";
        QTest::newRow("backslash") << QByteArray("\"..\\\\..\\\\evil\"") << "Orvalen-Setup-.._.._evil.exe";
        QTest::newRow("reserved characters")
            << QByteArray("\"1<>:\\\"|?*2\"") << "Orvalen-Setup-1_______2.exe";
        QTest::newRow("control character") << QByteArray("\"1\\u0001\\n\"") << "Orvalen-Setup-1__.exe";
        QTest::newRow("empty") << QByteArray("\"\"") << "Orvalen-Setup.exe";
        QTest::newRow("missing") << QByteArray("null") << "Orvalen-Setup.exe";
        QTest::newRow("device name") << QByteArray("\"CON\"") << "Orvalen-Setup-CON.exe";
        QTest::newRow("trailing dot and space") << QByteArray("\"1. \"") << "Orvalen-Setup-1._.exe";
        QTest::newRow("very long") << QByteArray("\"" + QByteArray(300, '9') + "\"")
                                   << "Orvalen-Setup-" + QString(64, u'9') + ".exe";
    }
    void versionsBecomeSafeNames() {
        QFETCH(QByteArray, version);
        QFETCH(QString, name);
        QCOMPARE(installerFileName(*json::parse(version)), name);
    }

    void downloadsAndVerifies() {
        const QByteArray body = payload(300000);
        server->respond("/ok.exe", {200, {}, body, -1, false, 4});
        auto u = trusting();
        // The published fingerprint in capitals still matches.
        const Outcome out = fetch(*u, offer(server->url("/ok.exe"), sha(body).toUpper()));
        QVERIFY2(out.path, qPrintable(out.updateError.value_or("interrupted")));
        const QFileInfo file(*out.path);
        QCOMPARE(file.fileName(), QStringLiteral("Orvalen-Setup-1.2.3.exe"));
        QVERIFY(file.dir().dirName().startsWith("orvalen-update"));
        QCOMPARE(file.dir().absolutePath(), QDir(tmp.path()).filePath(file.dir().dirName()));
        QFile f(*out.path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), body);
        QVERIFY(out.progress.size() >= 2);
        QVERIFY(std::is_sorted(out.progress.begin(), out.progress.end()));
        QCOMPARE(out.progress.back(), 1.0);
        QCOMPARE(u->progress, 1.0);

        // Every attempt gets a fresh folder.
        const Outcome again = fetch(*u, offer(server->url("/ok.exe"), sha(body)));
        QVERIFY(again.path);
        QVERIFY(QFileInfo(*again.path).dir() != file.dir());
    }

    void unsafeVersionStaysInItsFolder() {
        const QByteArray body = payload(1000);
        server->respond("/v.exe", {200, {}, body});
        auto u = trusting();
        const Outcome out = fetch(*u, offer(server->url("/v.exe"), sha(body), "../../../evil"));
        QVERIFY(out.path);
        QCOMPARE(QFileInfo(*out.path).fileName(), QStringLiteral("Orvalen-Setup-.._.._.._evil.exe"));
        QVERIFY(QFileInfo(*out.path).dir().dirName().startsWith("orvalen-update"));
        QVERIFY(!QFileInfo::exists(QDir(tmp.path()).filePath("../evil.exe")));
    }

    void withoutLengthProgressStaysZero() {
        const QByteArray body = payload(200000);
        server->respond("/nolen.exe", {200, {}, body, -2, false, 4});
        auto u = trusting();
        const Outcome out = fetch(*u, offer(server->url("/nolen.exe"), sha(body)));
        QVERIFY(out.path);
        QVERIFY(out.progress.empty());
        QCOMPARE(u->progress, 0.0);
        QCOMPARE(QFileInfo(*out.path).size(), qint64(body.size()));
    }

    void failures_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("404") << QByteArray("/missing.exe") << "The download failed (error 404).";
        QTest::newRow("500") << QByteArray("/broken.exe") << "The download failed (error 500).";
        QTest::newRow("no answer in time")
            << QByteArray("/silent.exe") << "Couldn't reach the download server. Try again later.";
    }
    void failures() {
        QFETCH(QByteArray, path);
        QFETCH(QString, message);
        server->respond("/broken.exe", {500, {}, "oops"});
        server->respond("/silent.exe", {200, {}, {}, -1, true});
        auto u = trusting();
        u->setTimeLimit(300ms);
        const Outcome out = fetch(*u, offer(server->url(path), QByteArray(64, '0')));
        QCOMPARE(out.updateError.value_or("<none>"), message);
    }

    void refusedOfferIsNotFetched() {
        auto u = trusting();
        Json o = offer(server->url("/never.exe"), QByteArray(64, '0'));
        o["available"] = "true";
        QCOMPARE(fetch(*u, o).updateError.value_or("<none>"),
                 QStringLiteral("This update can only be downloaded from the website."));
        QCOMPARE(server->hits("/never.exe"), 0);
    }

    void untrustedCertificateIsNotReached() {
        const QByteArray body = payload(100);
        server->respond("/trusted.exe", {200, {}, body});
        Updater plain; // the system's authorities only
        const Outcome out = fetch(plain, offer(server->url("/trusted.exe"), sha(body)));
        QCOMPARE(out.updateError.value_or("<none>"),
                 QStringLiteral("Couldn't reach the download server. Try again later."));
        QCOMPARE(server->hits("/trusted.exe"), 0);
    }

    void mismatchDeletesTheFile() {
        server->respond("/other.exe", {200, {}, payload(5000)});
        auto u = trusting();
        const Outcome out = fetch(*u, offer(server->url("/other.exe"), sha("something else")));
        QCOMPARE(
            out.updateError.value_or("<none>"),
            QStringLiteral("The downloaded file did not match the published fingerprint, so it was deleted. "
                           "Please try again or contact support."));
        const QDir folder(QDir(tmp.path()).filePath(folders().last()));
        QVERIFY(folder.isEmpty());
    }

    void brokenBodiesNeverComplete_data() {
        QTest::addColumn<qint64>("declared");
        QTest::addColumn<int>("sent");
        QTest::newRow("breaks off mid-body") << qint64(20000) << 8000;
        QTest::newRow("more than declared") << qint64(8000) << 20000;
    }
    void brokenBodiesNeverComplete() {
        QFETCH(qint64, declared);
        QFETCH(int, sent);
        const QByteArray body = payload(sent);
        server->respond("/short.exe", {200, {}, body, declared, false, 2});
        auto u = trusting();
        // The published fingerprint is that of exactly the bytes sent: only the length gives them away.
        const Outcome out = fetch(*u, offer(server->url("/short.exe"), sha(body)));
        QVERIFY(!out.path);
        if (sent < declared) {
            QVERIFY(out.interrupted);
            QVERIFY(!out.updateError);
            // The partial file stays.
            const QDir folder(QDir(tmp.path()).filePath(folders().last()));
            QCOMPARE(QFileInfo(folder.filePath("Orvalen-Setup-1.2.3.exe")).size(), qint64(sent));
        }
    }

    // A body that stops coming ends within the limit as an unreachable server; one longer than announced,
    // or than the limit when nothing is announced, is cut off as soon as it outgrows it.
    void boundedBodies_data() {
        QTest::addColumn<qint64>("declared");
        QTest::addColumn<int>("sent");
        QTest::addColumn<bool>("stall");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("stalls mid-body") << qint64(20000) << 8000 << true << "unreachable";
        QTest::newRow("no length, beyond the limit") << qint64(-2) << 300000 << false << "interrupted";
        QTest::newRow("no length, within the limit") << qint64(-2) << 100000 << false << "done";
    }
    void boundedBodies() {
        QFETCH(qint64, declared);
        QFETCH(int, sent);
        QFETCH(bool, stall);
        QFETCH(QString, outcome);
        const QByteArray body = payload(sent);
        TestResponse response{200, {}, body, declared, false, 4};
        response.stall = stall;
        server->respond("/bounded.exe", response);
        auto u = trusting();
        u->setTimeLimit(500ms);
        u->setSizeLimit(200000);
        QElapsedTimer clock;
        clock.start();
        const Outcome out = fetch(*u, offer(server->url("/bounded.exe"), sha(body)));
        QVERIFY(clock.elapsed() < 3000);
        if (outcome == "unreachable")
            QCOMPARE(out.updateError.value_or("<none>"),
                     QStringLiteral("Couldn't reach the download server. Try again later."));
        QCOMPARE(out.interrupted, outcome == "interrupted");
        QCOMPARE(out.path.has_value(), outcome == "done");
        if (outcome == "interrupted") {
            const QDir folder(QDir(tmp.path()).filePath(folders().last()));
            QVERIFY(QFileInfo(folder.filePath("Orvalen-Setup-1.2.3.exe")).size() <= 200000 + 64 * 1024);
        }
    }

    void redirectsAreFollowedFiveTimes() {
        const QByteArray body = payload(1000);
        server->respond("/final.exe", {200, {}, body});
        for (int i = 1; i <= 6; ++i) {
            const QByteArray next =
                i == 1 ? QByteArray("/final.exe") : "/hop" + QByteArray::number(i - 1) + ".exe";
            server->respond("/hop" + QByteArray::number(i) + ".exe",
                            {302, {{"Location", server->url(next).toEncoded()}}, {}});
        }
        auto u = trusting();
        QVERIFY(fetch(*u, offer(server->url("/hop5.exe"), sha(body))).path);
    }

    // Whatever ends the download after a redirect, it is told as the server not being reached.
    void failedHopsAfterARedirect_data() {
        QTest::addColumn<QByteArray>("location"); // %1: a port nothing listens on
        QTest::newRow("a sixth redirect") << server->url("/first.exe").toEncoded(); // to itself
        QTest::newRow("refused connection") << QByteArray("https://127.0.0.1:%1/x.exe");
        QTest::newRow("no answer in time") << server->url("/silent.exe").toEncoded();
        QTest::newRow("secure to plain") << server->url("/final.exe").toEncoded().replace("https:", "http:");
    }
    void failedHopsAfterARedirect() {
        QFETCH(QByteArray, location);
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const QByteArray closed = QByteArray::number(probe.serverPort());
        probe.close();
        server->respond("/silent.exe", {200, {}, {}, -1, true});
        server->respond("/first.exe", {302, {{"Location", location.replace("%1", closed)}}, {}});
        auto u = trusting();
        u->setTimeLimit(300ms);
        const Outcome out = fetch(*u, offer(server->url("/first.exe"), QByteArray(64, '0')));
        QCOMPARE(out.updateError.value_or("<none>"),
                 QStringLiteral("Couldn't reach the download server. Try again later."));
    }

    void launchesWithFourArguments() {
        Updater u;
        QString program;
        QStringList arguments;
        u.startDetached = [&](const QString& p, const QStringList& a) {
            program = p;
            arguments = a;
            return true;
        };
        waitTask(u.install("/tmp/orvalen-update-x/Orvalen-Setup-1.2.3.exe"));
        QCOMPARE(program, QStringLiteral("/tmp/orvalen-update-x/Orvalen-Setup-1.2.3.exe"));
        QCOMPARE(arguments,
                 (QStringList{"/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS"}));

        u.startDetached = [](const QString&, const QStringList&) { return false; };
        QVERIFY_THROWS_EXCEPTION(UpdateError, waitTask(u.install("/nowhere.exe")));
    }

    // The real launch: a detached process, no shell, exactly the four arguments.
    void launchesARealProcess() {
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("arguments.txt"));
        qputenv("ORVALEN_RECORD_ARGS_TO", record.toLocal8Bit());
        Updater u;
        waitTask(u.install(QStringLiteral(ORVALEN_RECORD_ARGS)));
        qunsetenv("ORVALEN_RECORD_ARGS_TO");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
        QFile f(record);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{"/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS"}));
    }

    // --- The installation sequence of the application state ---

    void installsOnceThenQuits() {
        const QByteArray body = payload(120000);
        server->respond("/install.exe", {200, {}, body, -1, false, 3});
        AppStateFixture f;
        f.signedIn();
        f.useUpdater(trusting());
        QStringList launched;
        f.updater().startDetached = [&](const QString& program, const QStringList& arguments) {
            launched = QStringList{program} + arguments;
            return true;
        };
        bool tickerAtQuit = true;
        int quits = 0;
        QObject::connect(f.app.get(), &AppState::quitRequested, [&] {
            ++quits;
            tickerAtQuit = f.ticker() != nullptr;
        });
        std::vector<double> seen;
        QObject::connect(f.app.get(), &AppState::changed, [&] {
            if (f.app->downloadProgress)
                seen.push_back(*f.app->downloadProgress);
        });
        f.app->update = offer(server->url("/install.exe"), sha(body));
        f.app->error = QStringLiteral("old message");

        auto first = f.app->installUpdate();
        auto second = f.app->installUpdate(); // already under way: ignored
        waitTask(std::move(second));
        waitTask(std::move(first));

        QCOMPARE(server->hits("/install.exe"), 1);
        QCOMPARE(launched.mid(1),
                 (QStringList{"/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS"}));
        QVERIFY(launched[0].endsWith("Orvalen-Setup-1.2.3.exe"));
        QCOMPARE(quits, 1);
        QVERIFY(!tickerAtQuit); // shut down before the installer started
        QVERIFY(!f.app->error);
        QVERIFY(!f.app->downloadProgress);
        QVERIFY(seen.size() >= 2);
        QCOMPARE(seen.front(), 0.0);
        QCOMPARE(seen.back(), 1.0);
        // Shutdown said goodbye to the service.
        QCOMPARE(f.requestsTo("/v1/tracker/heartbeat").last().json()["state"], Json("offline"));
    }

    void failedInstallsKeepTheProgramRunning_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QString>("message");
        QTest::newRow("download fails")
            << QByteArray("/gone.exe") << true << "The download failed (error 404).";
        QTest::newRow("installer does not start") << QByteArray("/install2.exe") << false
                                                  << "The installer could not be started. Please try again "
                                                     "or download the update from the website.";
    }
    void failedInstallsKeepTheProgramRunning() {
        QFETCH(QByteArray, path);
        QFETCH(bool, starts);
        QFETCH(QString, message);
        const QByteArray body = payload(5000);
        server->respond("/install2.exe", {200, {}, body});
        AppStateFixture f;
        f.signedIn();
        f.useUpdater(trusting());
        f.updater().startDetached = [starts](const QString&, const QStringList&) { return starts; };
        int quits = 0;
        QObject::connect(f.app.get(), &AppState::quitRequested, [&] { ++quits; });
        f.app->update = offer(server->url(path), sha(body));

        waitTask(f.app->installUpdate());
        QCOMPARE(f.app->error.value_or("<none>"), message);
        QVERIFY(!f.app->downloadProgress);
        QCOMPARE(quits, 0);
        QVERIFY(f.ticker()); // still, or again, ticking
        // Tracking and synchronisation go on.
        const auto before = f.app->tickCount;
        for (int i = 0; i < 30; ++i)
            f.tick();
        QCOMPARE(f.app->tickCount, before + 30);
        QTRY_VERIFY_WITH_TIMEOUT(!f.app->syncing, 5000);
    }

    void onlySignedInstallersRun_data() {
        QTest::addColumn<int>("signature");
        QTest::addColumn<bool>("runs");
        using S = platform::SignatureStatus;
        QTest::newRow("signed by the publisher") << int(S::Trusted) << true;
        QTest::newRow("system without a check") << int(S::Unavailable) << true;
        QTest::newRow("unsigned") << int(S::Unsigned) << false;
        QTest::newRow("signature does not hold") << int(S::Untrusted) << false;
        QTest::newRow("another publisher") << int(S::OtherPublisher) << false;
    }
    void onlySignedInstallersRun() {
        QFETCH(int, signature);
        QFETCH(bool, runs);
        const QByteArray body = payload(5000);
        server->respond("/signed.exe", {200, {}, body});
        AppStateFixture f;
        f.signedIn();
        f.useUpdater(trusting());
        f.updater().publisher = QStringLiteral("Example Corp");
        QString checkedPath, checkedPublisher;
        f.updater().checkSignature = [&](const QString& path, const QString& publisher) {
            checkedPath = path;
            checkedPublisher = publisher;
            return platform::SignatureStatus(signature);
        };
        int started = 0;
        f.updater().startDetached = [&](const QString&, const QStringList&) { return ++started, true; };
        int quits = 0;
        QObject::connect(f.app.get(), &AppState::quitRequested, [&] { ++quits; });
        f.app->update = offer(server->url("/signed.exe"), sha(body));

        waitTask(f.app->installUpdate());
        QCOMPARE(checkedPublisher, QStringLiteral("Example Corp"));
        QCOMPARE(QFileInfo(checkedPath).fileName(), QStringLiteral("Orvalen-Setup-1.2.3.exe"));
        QCOMPARE(QFileInfo::exists(checkedPath), runs); // a refused installer is deleted
        QCOMPARE(started, runs ? 1 : 0);
        QCOMPARE(quits, runs ? 1 : 0);
        QVERIFY(!f.app->downloadProgress);
        if (runs) {
            QVERIFY(!f.app->error);
        } else {
            QCOMPARE(f.app->error.value_or("<none>"),
                     QStringLiteral("The update is not signed by Example Corp. It was not installed."));
            QVERIFY(f.ticker()); // tracking goes on
        }
    }

    void brokenDownloadShowsNothing() {
        server->respond("/cut.exe", {200, {}, payload(4000), 9000, false, 2});
        AppStateFixture f;
        f.signedIn();
        f.useUpdater(trusting());
        f.updater().startDetached = [](const QString&, const QStringList&) -> bool {
            qFatal("an incomplete installer must never be started");
            return false;
        };
        f.app->update = offer(server->url("/cut.exe"), sha(payload(4000)));
        QVERIFY_THROWS_EXCEPTION(DownloadInterrupted, waitTask(f.app->installUpdate()));
        QVERIFY(!f.app->error);
        QVERIFY(!f.app->downloadProgress);
        QVERIFY(f.ticker());
    }

    // Where the package manager installs new versions (this Linux build), an offer of the service's
    // Windows installer is news only: "Install update" cannot be reached, and even if called nothing is
    // downloaded, nothing stopped, nothing said.
    void offerForThePackageManagerIsOnlyShown() {
        QCOMPARE(Updater().installer, platform::UpdateInstaller::packageManager);
        const QByteArray body = payload(5000);
        server->respond("/packaged.exe", {200, {}, body});
        AppStateFixture f;
        f.signedIn();
        auto updater = trusting();
        updater->installer = platform::UpdateInstaller::packageManager;
        f.useUpdater(std::move(updater));
        f.updater().startDetached = [](const QString&, const QStringList&) -> bool {
            qFatal("no installer runs where the package manager installs updates");
            return false;
        };
        int quits = 0;
        QObject::connect(f.app.get(), &AppState::quitRequested, [&] { ++quits; });
        bool progressShown = false;
        QObject::connect(f.app.get(), &AppState::changed,
                         [&] { progressShown |= bool(f.app->downloadProgress); });
        f.app->update = offer(server->url("/packaged.exe"), sha(body));
        f.app->update->operator[]("mandatory") = true;
        QVERIFY(canInstall(*f.app->update)); // an offer the program would install on Windows
        const QStringList foldersBefore = folders();

        waitTask(f.app->installUpdate());
        QCOMPARE(server->hits("/packaged.exe"), 0);
        QVERIFY(!progressShown);
        QVERIFY(!f.app->error);
        QCOMPARE(quits, 0);
        QVERIFY(f.ticker());                // tracking goes on
        QCOMPARE(folders(), foldersBefore); // no download folder made
    }

    void noOfferDoesNothing() {
        AppStateFixture f;
        f.signedIn();
        waitTask(f.app->installUpdate());
        QVERIFY(!f.app->downloadProgress);
        QVERIFY(f.ticker());
    }
};

QTEST_GUILESS_MAIN(TestUpdater)
#include "test_updater.moc"
