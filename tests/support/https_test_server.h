#pragma once
// A scripted HTTPS server on 127.0.0.1 whose certificate comes from a certificate authority made for the
// test run (only a client told about it trusts the server).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <optional>

// A throw-away certificate authority and a server certificate for 127.0.0.1, made with the openssl tool.
struct TestPki {
    QSslCertificate ca;
    QSslCertificate cert;
    QSslKey key;
    // Nothing (and a reason in error) when the openssl tool is missing or fails.
    static std::optional<TestPki> make(QString* error = nullptr);
};

struct TestResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The Content-Length to declare: -1 declares the body's size, -2 declares none (the body ends at close).
    qint64 declaredLength = -1;
    // Never answers (the connection stays open until the client gives up).
    bool silent = false;
    // The body goes out in this many pieces, a few milliseconds apart.
    int pieces = 1;
    // After the body the connection stays open, silent, instead of closing.
    bool stall = false;
};

class HttpsTestServer : public QTcpServer {
    Q_OBJECT
public:
    explicit HttpsTestServer(const TestPki& pki, QObject* parent = nullptr);

    // Listens on 127.0.0.1 on a free port.
    bool start();
    void respond(const QByteArray& path, TestResponse response);
    QUrl url(const QByteArray& path) const;
    int hits(const QByteArray& path) const { return counts.value(path); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void _answer(class QSslSocket* socket, const QByteArray& path);

    TestPki pki;
    QHash<QByteArray, TestResponse> routes;
    QHash<QByteArray, int> counts;
};
