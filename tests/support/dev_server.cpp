#include "tests/support/dev_server.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>
#include <csignal>
#include <stdexcept>
#include <sys/prctl.h>

DevServer::DevServer() = default;

DevServer::~DevServer() {
    stop();
}

void DevServer::stop() {
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
}

bool DevServer::start() {
    const QString binary = qEnvironmentVariable("ORVALEN_DEVSERVER");
    if (binary.isEmpty()) {
        failure = QStringLiteral("ORVALEN_DEVSERVER is not set");
        return false;
    }
    process.setProgram(binary);
    QStringList args{"--host",          "127.0.0.1",     "--port",     port,           "--data",
                     data.path(),       "--admin-token", kAdminToken,  "--demo-email", kEmail,
                     "--demo-password", kPassword,       "--timezone", "UTC"};
    if (!tls.isEmpty())
        args << "--tls-cert" << tls[0] << "--tls-key" << tls[1];
    process.setArguments(args);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that aborts (a failed check, a sanitizer report) must not leave its service running: it would
    // keep the test's output open and the test runner waiting for it until its time limit.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.start();
    if (!process.waitForStarted(5000)) {
        failure = QStringLiteral("could not start %1").arg(binary);
        return false;
    }
    QByteArray line;
    while (!line.contains('\n')) {
        if (!process.waitForReadyRead(15000)) {
            failure = QStringLiteral("the service printed no address");
            return false;
        }
        line += process.readAll();
    }
    const QString first = QString::fromUtf8(line.left(line.indexOf('\n'))).trimmed();
    if (!first.startsWith(QLatin1String("listening on "))) {
        failure = QStringLiteral("unexpected first line: %1").arg(first);
        return false;
    }
    base = first.mid(int(qstrlen("listening on ")));
    port = base.mid(base.lastIndexOf(QLatin1Char(':')) + 1);
    return true;
}

Json DevServer::admin(const QByteArray& method, const QString& path, const Json& body) {
    const QByteArray text = body.is_null() ? QByteArray() : json::dump(body);
    return json::parse(_request(method, path, text, body.is_null() ? QByteArray() : "application/json"))
        .value_or(Json());
}

void DevServer::putFile(const QString& name, const QByteArray& bytes) {
    _request("PUT", QStringLiteral("/admin/files/") + name, bytes, "application/octet-stream");
}

QByteArray DevServer::_request(const QByteArray& method, const QString& path, const QByteArray& bytes,
                               const QByteArray& contentType) {
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(base + path));
    request.setRawHeader("Authorization", QByteArray("Bearer ") + kAdminToken);
    if (!contentType.isEmpty())
        request.setRawHeader("Content-Type", contentType);
    QNetworkReply* reply = manager.sendCustomRequest(request, method, bytes);
    // The test's own certificate authority is not the system's: the admin side trusts its loopback service.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply] { reply->ignoreSslErrors(); });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray text = reply->readAll();
    reply->deleteLater();
    if (status < 200 || status >= 400)
        throw std::runtime_error("admin " + method.toStdString() + " " + path.toStdString() + " gave " +
                                 std::to_string(status) + ": " + text.toStdString());
    return text;
}

Json DevServer::received(const QString& kind) {
    Json out = Json::array();
    const Json all = admin("GET", QStringLiteral("/admin/received"));
    for (const Json& entry : all)
        if (entry.value("kind", "") == kind.toStdString())
            out.push_back(entry);
    return out;
}
