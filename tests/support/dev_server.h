#pragma once
// The development tracker service, started for one test: its own data folder, a free port, a known
// admin token and demo user. Stopped when the object goes away.

#include "app/core/json.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class DevServer {
public:
    static constexpr const char* kEmail = "dana@acme.test";
    static constexpr const char* kPassword = "correct horse 42";
    static constexpr const char* kAdminToken = "e2e-admin-token";

    DevServer();
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Serve HTTPS with this certificate and key (PEM files); set before start().
    void useTls(const QString& certFile, const QString& keyFile) { tls = {certFile, keyFile}; }

    // False (with a reason in error()) when the binary is missing or did not come up. After stop(), starts
    // again on the same port and data: clients then meet refused connections in between.
    bool start();
    void stop();
    QString error() const { return failure; }
    QString url() const { return base; }

    // An admin request over loopback; the reply's JSON, whatever its shape. Throws on a status >= 400.
    Json admin(const QByteArray& method, const QString& path, const Json& body = nullptr);
    // Publishes bytes at /files/NAME.
    void putFile(const QString& name, const QByteArray& bytes);
    // What the service has accepted, of the given kind ("action", "block", "heartbeat", …), in order.
    Json received(const QString& kind);

private:
    QByteArray _request(const QByteArray& method, const QString& path, const QByteArray& bytes,
                        const QByteArray& contentType);

    QTemporaryDir data;
    QProcess process;
    QString base;
    QString failure;
    QStringList tls;
    QString port = QStringLiteral("0");
};
