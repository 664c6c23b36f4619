#include "tests/support/dev_server.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <stdexcept>

DevServer::DevServer() = default;

DevServer::~DevServer() {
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
    process.setArguments({"--host", "127.0.0.1", "--port", "0", "--data", data.path(), "--admin-token",
                          kAdminToken, "--demo-email", kEmail, "--demo-password", kPassword, "--timezone",
                          "UTC"});
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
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
    return true;
}

Json DevServer::admin(const QByteArray& method, const QString& path, const Json& body) {
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(base + path));
    request.setRawHeader("Authorization", QByteArray("Bearer ") + kAdminToken);
    QByteArray bytes;
    if (!body.is_null()) {
        request.setRawHeader("Content-Type", "application/json");
        bytes = json::dump(body);
    }
    QNetworkReply* reply = manager.sendCustomRequest(request, method, bytes);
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
    return json::parse(text).value_or(Json());
}

Json DevServer::received(const QString& kind) {
    Json out = Json::array();
    const Json all = admin("GET", QStringLiteral("/admin/received"));
    for (const Json& entry : all)
        if (entry.value("kind", "") == kind.toStdString())
            out.push_back(entry);
    return out;
}
