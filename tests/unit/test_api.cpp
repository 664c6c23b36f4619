// The service client against a scripted local server: reply decoding, error messages, the header
// limit, redirects, headers and bodies on the wire, and the refusal to leak the token.
#include "app/service/api.h"
#include "tests/support/test_server.h"
#include "tests/support/wait.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;

namespace {

// What a request ended with: the object, or the kind and text of the failure.
struct Outcome {
    std::optional<Json> value;
    QString kind; // "offline", "api", "transport" or empty on success
    int status = 0;
    QString message;
};

Outcome run(QCoro::Task<Json> task) {
    Outcome out;
    try {
        out.value = waitTask(std::move(task));
    } catch (const OfflineException&) {
        out.kind = "offline";
    } catch (const ApiException& e) {
        out.kind = "api";
        out.status = e.statusCode;
        out.message = e.message;
    } catch (const TransportError& e) {
        out.kind = "transport";
        out.message = QString::fromStdString(e.what());
    }
    return out;
}

quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

class TestApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void successBodies_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("object") << 200 << QByteArray("application/json") << QByteArray(R"({"b":1,"a":[2]})")
                                << QByteArray(R"({"b":1,"a":[2]})");
        QTest::newRow("204") << 204 << QByteArray() << QByteArray() << QByteArray("{}");
        QTest::newRow("200 empty") << 200 << QByteArray("application/json") << QByteArray()
                                   << QByteArray("{}");
        QTest::newRow("list") << 200 << QByteArray("application/json") << QByteArray("[1,2]")
                              << QByteArray("{}");
        QTest::newRow("plain text") << 201 << QByteArray("text/plain") << QByteArray("ok")
                                    << QByteArray("{}");
        QTest::newRow("broken json") << 200 << QByteArray("application/json") << QByteArray("{\"a\":")
                                     << QByteArray("{}");
    }
    void successBodies() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, expected);
        TestServer server;
        server.queue(contentType.isEmpty() ? TestReply::empty(status)
                                           : TestReply::raw(status, contentType, body));
        Api api(server.url());
        const Outcome out = run(api.get("/v1/x"));
        QCOMPARE(out.kind, QString());
        QCOMPARE(json::dump(*out.value), expected);
    }

    void errorMessages_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const QByteArray js = "application/json";
        QTest::newRow("detail text") << 403 << js << QByteArray(R"({"detail":"Device blocked"})")
                                     << "Device blocked";
        QTest::newRow("detail text on 503")
            << 503 << js << QByteArray(R"({"detail":"Maintenance"})") << "Maintenance";
        QTest::newRow("msg list") << 422 << js
                                  << QByteArray(
                                         R"({"detail":[{"msg":"Value error, Note too long"},{"msg":"x"}]})")
                                  << "Note too long";
        QTest::newRow("prefix inside, first only")
            << 422 << js << QByteArray(R"({"detail":[{"msg":"Bad: Value error, a Value error, b"}]})")
            << "Bad: a Value error, b";
        QTest::newRow("html 404") << 404 << QByteArray("text/html") << QByteArray("<html><b>nope</b></html>")
                                  << "Something went wrong (error 404).";
        QTest::newRow("html 502") << 502 << QByteArray("text/html") << QByteArray("<html>bad gateway</html>")
                                  << "The Orvalen server had a problem (error 502). Try again in a minute.";
        QTest::newRow("detail number")
            << 400 << js << QByteArray(R"({"detail":7})") << "Something went wrong (error 400).";
        QTest::newRow("empty list") << 422 << js << QByteArray(R"({"detail":[]})")
                                    << "Something went wrong (error 422).";
        QTest::newRow("msg not text") << 422 << js << QByteArray(R"({"detail":[{"msg":5},{"msg":"later"}]})")
                                      << "Something went wrong (error 422).";
        QTest::newRow("element not object")
            << 422 << js << QByteArray(R"({"detail":["x"]})") << "Something went wrong (error 422).";
        QTest::newRow("499") << 499 << js << QByteArray() << "Something went wrong (error 499).";
        QTest::newRow("500") << 500 << js << QByteArray()
                             << "The Orvalen server had a problem (error 500). Try again in a minute.";
        QTest::newRow("401 empty") << 401 << js << QByteArray() << "Something went wrong (error 401).";
    }
    void errorMessages() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        TestServer server;
        server.queue(TestReply::raw(status, contentType, body));
        Api api(server.url());
        const Outcome out = run(api.post("/v1/attendance/clock-in", Json{{"source", "tracker"}}));
        QCOMPARE(out.kind, QString("api"));
        QCOMPARE(out.status, status);
        QCOMPARE(out.message, message);
    }

    // How long the service asks the program to wait: whole seconds, or an HTTP date taken against the reply's
    // own Date (else this computer's time).
    void retryAfter_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<int>("seconds"); // -1: none
        const QByteArray served = "Mon, 06 May 2024 09:00:00 GMT";
        QTest::newRow("seconds") << QByteArray("3600") << QByteArray() << 3600;
        QTest::newRow("seconds with blanks") << QByteArray(" 5 ") << QByteArray() << 5;
        QTest::newRow("date against Date") << QByteArray("Mon, 06 May 2024 09:02:30 GMT") << served << 150;
        QTest::newRow("date against now")
            << QByteArray("Mon, 06 May 2024 10:00:00 GMT") << QByteArray() << 3600;
        QTest::newRow("date gone by") << QByteArray("Mon, 06 May 2024 08:00:00 GMT") << served << 0;
        QTest::newRow("none") << QByteArray() << served << -1;
        QTest::newRow("negative") << QByteArray("-3") << QByteArray() << -1;
        QTest::newRow("not a wait") << QByteArray("soon") << QByteArray() << -1;
    }
    void retryAfter() {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, date);
        QFETCH(int, seconds);
        const QDateTime now(QDate(2024, 5, 6), QTime(9, 0), Qt::UTC);
        const auto wait = Api::retryAfter(value, date, now);
        QCOMPARE(wait ? int(wait->count()) : -1, seconds);
    }
    void retryAfterReachesTheRefusal() {
        TestServer server;
        server.queue(TestReply::json(429, Json{{"detail", "Slow down"}}).header("Retry-After", "120"));
        server.queue(TestReply::json(503, Json{{"detail", "Down"}}));
        Api api(server.url());
        for (const int expected : {120, -1}) {
            try {
                waitTask(api.post("/v1/tracker/activity", Json::object()));
                QFAIL("not refused");
            } catch (const ApiException& e) {
                QCOMPARE(e.retryAfter ? int(e.retryAfter->count()) : -1, expected);
            }
        }
    }

    void charsets_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const QByteArray latin1 = "{\"detail\":\"Caf\xe9\"}";
        const QByteArray utf8 = "{\"detail\":\"Caf\xc3\xa9\"}";
        QTest::newRow("declared latin1")
            << QByteArray("application/json; charset=ISO-8859-1") << latin1 << "Café";
        QTest::newRow("declared utf-8")
            << QByteArray("application/json; charset=\"utf-8\"") << utf8 << "Café";
        QTest::newRow("json defaults to utf-8") << QByteArray("application/json") << utf8 << "Café";
        QTest::newRow("other types default to latin1") << QByteArray("text/plain") << utf8 << "CafÃ©";
        QTest::newRow("bytes invalid in utf-8")
            << QByteArray("application/json; charset=utf-8") << latin1 << "Something went wrong (error 409).";
        // A character set this client cannot read is treated like undecodable bytes.
        QTest::newRow("unknown charset") << QByteArray("application/json; charset=x-unknown") << utf8
                                         << "Something went wrong (error 409).";
    }
    void charsets() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        TestServer server;
        server.queue(TestReply::raw(409, contentType, body));
        Api api(server.url());
        const Outcome out = run(api.get("/v1/x"));
        QCOMPARE(out.kind, QString("api"));
        QCOMPARE(out.message, message);
    }

    // Every exchange ends within its limit however the reply dawdles (a trickling or stalled body, a chain
    // of slow hops), and not before: a quick reply is read whole.
    void timeLimit_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("kind");
        QTest::newRow("no headers") << QByteArray("/hang") << "offline";
        QTest::newRow("body trickles past the limit") << QByteArray("/trickle") << "offline";
        QTest::newRow("body stalls half-way") << QByteArray("/stall") << "offline";
        QTest::newRow("hops slow together") << QByteArray("/hop") << "offline";
        QTest::newRow("body within the limit") << QByteArray("/quick") << QString();
    }
    void timeLimit() {
        QFETCH(QByteArray, path);
        QFETCH(QString, kind);
        const Json data{{"data", std::string(400, 'x')}};
        TestServer server;
        server.on("GET", "/hang", TestReply::hang());
        server.on("GET", "/trickle", TestReply::json(200, data).trickle(10, 150ms));
        server.on("GET", "/stall", TestReply::json(200, data).header("Content-Length", "900"));
        server.on("GET", "/hop", TestReply::redirect("/late").after(250ms));
        server.on("GET", "/late", TestReply::json(200, data).after(250ms));
        server.on("GET", "/quick", TestReply::json(200, data).trickle(2, 50ms));
        Api api(server.url());
        api.setTimeLimit(400ms);
        QElapsedTimer clock;
        clock.start();
        const Outcome out = run(api.get(QString::fromLatin1(path)));
        QCOMPARE(out.kind, kind);
        QVERIFY2(clock.elapsed() < 1200, qPrintable(QString::number(clock.elapsed())));
        if (kind.isEmpty())
            QCOMPARE(out.value->at("data").get<std::string>().size(), size_t(400));
    }

    // An upload on a slow line goes on while bytes move, however long it takes in all; silence ends it.
    void uploadTimedByProgress() {
        TestServer server;
        Api api(server.url());
        api.setTimeLimit(400ms);
        server.queue(TestReply::json(200, Json{{"data", std::string(400, 'x')}}).trickle(6, 150ms));
        const Outcome moving =
            run(api.postMultipart({{"device_id", "d-1"}}, {{"file", QByteArray(1000, 'j')}}));
        QCOMPARE(moving.kind, QString());
        server.queue(TestReply::hang());
        QElapsedTimer clock;
        clock.start();
        const Outcome silent =
            run(api.postMultipart({{"device_id", "d-1"}}, {{"file", QByteArray(1000, 'j')}}));
        QCOMPARE(silent.kind, QString("offline"));
        QVERIFY(clock.elapsed() < 1200);
    }

    // A reply body beyond the limit is a service error, found from its announced length before it is read.
    void bodyLimit_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("document");
        QTest::addColumn<QString>("kind");
        QTest::newRow("at the limit") << 1000 << false << QString();
        QTest::newRow("beyond the limit") << 1001 << false << "api";
        QTest::newRow("huge") << 5 * 1000 * 1000 << false << "api";
        // The configuration grows with the company: eight times the room, and still a limit.
        QTest::newRow("a document beyond the limit") << 1001 << true << QString();
        QTest::newRow("a document at its limit") << 8000 << true << QString();
        QTest::newRow("a document beyond its limit") << 8001 << true << "api";
    }
    void bodyLimit() {
        QFETCH(int, size);
        QFETCH(bool, document);
        QFETCH(QString, kind);
        TestServer server;
        // The body's bytes come slowly: a refusal that waited for all of them would run out of time.
        server.on("GET", "/big",
                  TestReply::raw(200, "application/json", "{\"a\":\"" + QByteArray(size - 8, 'x') + "\"}")
                      .trickle(4, 300ms));
        Api api(server.url());
        api.setBodyLimit(1000);
        QElapsedTimer clock;
        clock.start();
        const Outcome out = run(document ? api.getDocument("/big") : api.get("/big"));
        QCOMPARE(out.kind, kind);
        if (kind == "api") {
            QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
            QCOMPARE(out.status, 502);
            QCOMPARE(out.message, Api::detail(std::nullopt, 502));
        }
        // The configuration also arrives as the reply to a registration.
        server.on("POST", "/big",
                  TestReply::raw(200, "application/json", "{\"a\":\"" + QByteArray(size - 8, 'x') + "\"}"));
        const Outcome posted =
            run(document ? api.postDocument("/big", Json::object()) : api.post("/big", Json::object()));
        QCOMPARE(posted.kind, kind);
    }

    void unreachable() {
        Api refused(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        QCOMPARE(run(refused.get("/v1/x")).kind, QString("offline"));

        TestServer server;
        server.on("GET", "/drop", TestReply::drop());
        Api api(server.url());
        QCOMPARE(run(api.get("/drop")).kind, QString("offline"));
    }

    // An untrusted certificate is neither offline nor ignored: the failure is passed on as it is.
    void tlsFailureIsNotOffline() {
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS backend");
        QTemporaryDir dir;
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                                  "/CN=127.0.0.1", "-keyout", dir.filePath("key.pem"), "-out",
                                  dir.filePath("cert.pem")});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            QSKIP("openssl cannot make a test certificate");
        QFile keyFile(dir.filePath("key.pem"));
        QFile certFile(dir.filePath("cert.pem"));
        QVERIFY(keyFile.open(QIODevice::ReadOnly) && certFile.open(QIODevice::ReadOnly));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
        tls.setLocalCertificate(QSslCertificate(certFile.readAll()));
        QSslServer server;
        server.setSslConfiguration(tls);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QByteArray received;
        connect(&server, &QSslServer::pendingConnectionAvailable, this, [&] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                connect(socket, &QIODevice::readyRead, socket,
                        [&received, socket] { received += socket->readAll(); });
        });

        Api api(QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort()));
        api.accessToken = QStringLiteral("secret");
        const Outcome out = run(api.get("/v1/x"));
        QCOMPARE(out.kind, QString("transport"));
        QVERIFY2(out.message.contains("SSL", Qt::CaseInsensitive), qPrintable(out.message));
        QVERIFY(received.isEmpty()); // nothing, the token least of all, went over the connection
    }

    void redirects() {
        TestServer server;
        server.redirectChain("/five", 5, TestReply::json(200, Json{{"ok", true}}));
        server.redirectChain("/six", 6, TestReply::json(200, Json{{"ok", true}}));
        Api api(server.url());
        const Outcome five = run(api.get("/five/0"));
        QCOMPARE(five.kind, QString());
        QCOMPARE(json::dump(*five.value), QByteArray(R"({"ok":true})"));
        QCOMPARE(server.requests().size(), 6);
        QCOMPARE(server.requests().last().path, QByteArray("/five/5"));

        server.clearRequests();
        QCOMPARE(run(api.get("/six/0")).kind, QString("offline"));
        QVERIFY(!server.requests().isEmpty());
        QCOMPARE(server.requests().last().path, QByteArray("/six/5")); // the sixth hop is never requested

        // 307 repeats the POST with its body; 303 continues as a GET without one.
        server.clearRequests();
        server.on("POST", "/keep", TestReply::redirect("/kept", 307));
        server.on("POST", "/kept", TestReply::redirect("/done", 303));
        server.on("GET", "/done", TestReply::json(200, Json{{"done", 1}}));
        QCOMPARE(run(api.post("/keep", Json{{"a", 1}})).kind, QString());
        const QList<TestRequest>& r = server.requests();
        QCOMPARE(r.size(), 3);
        QCOMPARE(r[1].method + r[1].path + " " + r[1].body, QByteArray(R"(POST/kept {"a":1})"));
        QCOMPARE(r[2].method + r[2].path, QByteArray("GET/done"));
        QVERIFY(r[2].body.isEmpty());
        QVERIFY(!r[2].hasHeader("Content-Type"));
    }

    void requestConventions() {
        TestServer server;
        server.on("POST", "/v1/time/timer/start", TestReply::empty(204));
        server.on("GET", "/v1/tracker/config?device_id=d-1", TestReply::json(200, Json::object()));
        server.on("DELETE", "/v1/screenshots/42", TestReply::empty(204));
        Api api(server.url());

        QVERIFY(run(api.get("/v1/tracker/config?device_id=d-1")).value);
        api.accessToken = QStringLiteral("tok-123");
        const Json body = {{"project_id", nullptr},
                           {"note", "Ünï"},
                           {"source", "tracker"},
                           {"at", "2024-05-06T07:08:09.000Z"}};
        QVERIFY(run(api.post("/v1/time/timer/start", body)).value);
        QVERIFY(run(api.del("/v1/screenshots/42")).value);

        const QList<TestRequest>& r = server.requests();
        QCOMPARE(r.size(), 3);
        QCOMPARE(r[0].method, QByteArray("GET"));
        QVERIFY(!r[0].hasHeader("Authorization"));
        QCOMPARE(r[0].header("Accept"), QByteArray("application/json"));
        QVERIFY(!r[0].hasHeader("Content-Type"));
        QVERIFY(r[0].body.isEmpty());

        QCOMPARE(r[1].header("Authorization"), QByteArray("Bearer tok-123"));
        QCOMPARE(r[1].header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(
            r[1].body,
            QByteArray(
                R"({"project_id":null,"note":"Ünï","source":"tracker","at":"2024-05-06T07:08:09.000Z"})"));

        QCOMPARE(r[2].method, QByteArray("DELETE"));
        QCOMPARE(r[2].header("Authorization"), QByteArray("Bearer tok-123"));
        QVERIFY(!r[2].hasHeader("Content-Type"));
        QVERIFY(r[2].body.isEmpty());
    }

    void tokenOnlyOverSafeConnections() {
        Api remote(QStringLiteral("http://tracker.example.com"));
        remote.accessToken = QStringLiteral("secret");
        const Outcome out = run(remote.get("/v1/x"));
        QCOMPARE(out.kind, QString("transport"));
        QCOMPARE(
            out.message,
            QString("Refusing to send your sign-in over an unencrypted connection to tracker.example.com."));
        QVERIFY(!out.message.contains("secret"));

        // Loopback by name is fine; a redirect that would carry the token off this computer is not.
        TestServer server;
        server.on("GET", "/ok", TestReply::json(200, Json::object()));
        server.on("GET", "/away", TestReply::redirect("http://192.0.2.7/steal"));
        Api local(QStringLiteral("http://localhost:%1").arg(server.port()));
        local.accessToken = QStringLiteral("secret");
        QCOMPARE(run(local.get("/ok")).kind, QString());
        const Outcome away = run(local.get("/away"));
        QCOMPARE(away.kind, QString("transport"));
        QCOMPARE(away.message,
                 QString("Refusing to send your sign-in over an unencrypted connection to 192.0.2.7."));
    }

    // The token goes only to the base address's scheme, host and port; a hop elsewhere goes without it.
    void tokenStaysWithTheServiceOrigin_data() {
        QTest::addColumn<QString>("target"); // %1: the service's port, %2: another server's port
        QTest::addColumn<bool>("carried");
        QTest::newRow("same origin") << "http://127.0.0.1:%1/landing" << true;
        QTest::newRow("other port") << "http://127.0.0.1:%2/landing" << false;
        QTest::newRow("other host name") << "http://localhost:%1/landing" << false;
    }
    void tokenStaysWithTheServiceOrigin() {
        QFETCH(QString, target);
        QFETCH(bool, carried);
        TestServer service, other;
        for (TestServer* s : {&service, &other}) {
            s->on("GET", "/landing", TestReply::redirect("/end", 307));
            s->on("GET", "/end", TestReply::json(200, Json{{"ok", true}}));
        }
        const QByteArray location = QString(target)
                                        .replace("%1", QString::number(service.port()))
                                        .replace("%2", QString::number(other.port()))
                                        .toUtf8();
        service.on("GET", "/start", TestReply::redirect(location));
        Api api(service.url());
        api.accessToken = QStringLiteral("secret");
        QCOMPARE(run(api.get("/start")).kind, QString());
        QList<TestRequest> hops = service.requests();
        hops += other.requests();
        QCOMPARE(hops.size(), 3);
        for (const TestRequest& r : hops)
            QCOMPARE(r.hasHeader("Authorization"), r.path == "/start" || carried);
    }

    // A reply nested far deeper than any real one is no JSON, and nothing copies or writes it.
    void deeplyNestedReplyIsNotJson() {
        TestServer server;
        const QByteArray deep = "{\"a\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
        server.on("GET", "/deep", TestReply::raw(200, "application/json", deep));
        server.on("GET", "/deep-error", TestReply::raw(409, "application/json", deep));
        Api api(server.url());
        const Outcome ok = run(api.get("/deep"));
        QCOMPARE(ok.kind, QString());
        QCOMPARE(json::dump(*ok.value), QByteArray("{}"));
        QCOMPARE(run(api.get("/deep-error")).message, QString("Something went wrong (error 409)."));
    }

    void multipartShape() {
        TestServer server;
        server.on("POST", "/v1/tracker/screenshots", TestReply::json(201, Json{{"id", 9}}));
        Api api(server.url());
        api.accessToken = QStringLiteral("tok");
        const QByteArray jpeg("\xff\xd8\xff\xe0 image \r\n bytes", 20);
        const Outcome out = run(api.postMultipart({{"device_id", "d-1"}, {"blurred", "false"}},
                                                  {{"image", jpeg}, {"thumb", QByteArray("\xff\xd8small")}}));
        QCOMPARE(out.kind, QString());
        QCOMPARE(out.value->at("id").get<int>(), 9);

        const TestRequest& r = server.requests().at(0);
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok"));
        const QByteArray type = r.header("Content-Type");
        QVERIFY2(type.startsWith("multipart/form-data; boundary="), type.constData());
        QByteArray boundary = type.mid(type.indexOf("boundary=") + 9);
        if (boundary.startsWith('"'))
            boundary = boundary.mid(1, boundary.size() - 2);

        // Each part: its headers and its bytes, in the order sent.
        QList<QPair<QByteArray, QByteArray>> parts;
        qsizetype at = r.body.indexOf("--" + boundary);
        while (at >= 0) {
            const qsizetype start = at + boundary.size() + 2;
            if (r.body.mid(start, 2) == "--")
                break;
            const qsizetype next = r.body.indexOf("\r\n--" + boundary, start);
            QVERIFY(next > 0);
            const QByteArray part = r.body.mid(start + 2, next - start - 2);
            const qsizetype split = part.indexOf("\r\n\r\n");
            parts.append({part.left(split), part.mid(split + 4)});
            at = next + 2;
        }
        QCOMPARE(parts.size(), 4);
        QVERIFY(parts[0].first.contains(R"(form-data; name="device_id")"));
        QCOMPARE(parts[0].second, QByteArray("d-1"));
        QVERIFY(parts[1].first.contains(R"(name="blurred")"));
        QCOMPARE(parts[1].second, QByteArray("false"));
        QVERIFY(parts[2].first.contains(R"(form-data; name="image"; filename="image.jpg")"));
        QVERIFY(parts[2].first.contains("image/jpeg"));
        QCOMPARE(parts[2].second, jpeg);
        QVERIFY(parts[3].first.contains(R"(name="thumb"; filename="thumb.jpg")"));
        QCOMPARE(parts[3].second, QByteArray("\xff\xd8small"));
        QVERIFY(!parts[0].first.contains("image/jpeg"));
    }
};

QTEST_GUILESS_MAIN(TestApi)
#include "test_api.moc"
