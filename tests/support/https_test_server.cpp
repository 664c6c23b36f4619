#include "tests/support/https_test_server.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslSocket>
#include <QTimer>

namespace {

bool run(const QString& dir, const QStringList& arguments, QString* error) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("openssl"), arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("openssl %1: %2")
                         .arg(arguments.join(u' '), QString::fromLocal8Bit(p.readAllStandardError()));
        return false;
    }
    return true;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

std::optional<TestPki> TestPki::make(QString* error) {
    QTemporaryDir dir;
    if (!dir.isValid())
        return std::nullopt;
    const QString d = dir.path();
    {
        QFile ext(dir.filePath(QStringLiteral("server.ext")));
        if (!ext.open(QIODevice::WriteOnly))
            return std::nullopt;
        ext.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
    }
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    if (!run(d,
             QStringList{"req", "-x509"} + ec +
                 QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                             "/CN=Orvalen Test CA"},
             error) ||
        !run(d,
             QStringList{"req"} + ec +
                 QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
             error) ||
        !run(d,
             {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
              "-out", "server.pem", "-days", "2", "-extfile", "server.ext"},
             error))
        return std::nullopt;
    TestPki pki;
    pki.ca = QSslCertificate(readFile(dir.filePath(QStringLiteral("ca.pem"))));
    pki.cert = QSslCertificate(readFile(dir.filePath(QStringLiteral("server.pem"))));
    pki.key = QSslKey(readFile(dir.filePath(QStringLiteral("server.key"))), QSsl::Ec);
    if (pki.ca.isNull() || pki.cert.isNull() || pki.key.isNull()) {
        if (error)
            *error = QStringLiteral("the generated certificates could not be read");
        return std::nullopt;
    }
    return pki;
}

HttpsTestServer::HttpsTestServer(const TestPki& pki, QObject* parent) : QTcpServer(parent), pki(pki) {}

bool HttpsTestServer::start() {
    return listen(QHostAddress(QHostAddress::LocalHost), 0);
}

void HttpsTestServer::respond(const QByteArray& path, TestResponse response) {
    routes[path] = std::move(response); // insert() would copy it
}

QUrl HttpsTestServer::url(const QByteArray& path) const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(QString::fromUtf8(path)));
}

void HttpsTestServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        socket->deleteLater();
        return;
    }
    socket->setLocalCertificate(pki.cert);
    socket->setPrivateKey(pki.key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // A client that rejects the certificate ends the handshake; the socket just goes away.
    connect(socket, &QSslSocket::sslErrors, socket, [socket] { socket->abort(); });
    auto* request = new QByteArray;
    connect(socket, &QObject::destroyed, [request] { delete request; });
    connect(socket, &QSslSocket::readyRead, this, [this, socket, request] {
        request->append(socket->readAll());
        const qsizetype end = request->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> first = request->left(request->indexOf("\r\n")).split(' ');
        const QByteArray path = first.size() >= 2 ? first[1] : QByteArray("/");
        request->clear();
        _answer(socket, path);
    });
    socket->startServerEncryption();
}

void HttpsTestServer::_answer(QSslSocket* socket, const QByteArray& path) {
    counts[path] += 1;
    const TestResponse r = routes.value(path, TestResponse{404, {}, "not found"});
    if (r.silent)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " Scripted\r\n";
    for (const auto& h : r.headers)
        head += h.first + ": " + h.second + "\r\n";
    if (r.declaredLength != -2)
        head += "Content-Length: " +
                QByteArray::number(r.declaredLength == -1 ? r.body.size() : r.declaredLength) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);

    // Pieces a few milliseconds apart so that the client sees several reads; then the connection closes.
    const int pieces = std::max(1, r.pieces);
    const qsizetype size = (r.body.size() + pieces - 1) / pieces;
    QPointer<QSslSocket> guard(socket);
    for (int i = 0; i <= pieces; ++i) {
        QTimer::singleShot(10 * i, socket, [guard, r, i, pieces, size] {
            if (!guard)
                return;
            if (i < pieces)
                guard->write(r.body.mid(i * size, size));
            else if (!r.stall)
                guard->disconnectFromHost();
        });
    }
}
