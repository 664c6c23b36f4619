#pragma once
// The development tracker service, started for one test: its own data folder, a free port, a known
// admin token and demo user. Stopped when the object goes away.

#include "app/core/json.h"

#include <QProcess>
#include <QString>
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

    // False (with a reason in error()) when the binary is missing or did not come up.
    bool start();
    QString error() const { return failure; }
    QString url() const { return base; }

    // An admin request over loopback; the reply's JSON, whatever its shape. Throws on a status >= 400.
    Json admin(const QByteArray& method, const QString& path, const Json& body = nullptr);
    // What the service has accepted, of the given kind ("action", "block", "heartbeat", …), in order.
    Json received(const QString& kind);

private:
    QTemporaryDir data;
    QProcess process;
    QString base;
    QString failure;
};
