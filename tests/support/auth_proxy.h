#pragma once
// An HTTP proxy on 127.0.0.1 (a free port) that asks for a sign-in and accepts none, for tests of what the
// program does behind a company proxy:
//
//   AuthProxy proxy(AuthProxy::Scheme::ntlm);
//   QNetworkProxy::setApplicationProxy(proxy.proxy());
//   ...
//   proxy.requests()       // every request that reached it (an NTLM handshake counts each leg)
//
// Basic: every request gets 407 with "Proxy-Authenticate: Basic". NTLM: a request without credentials
// gets 407 "NTLM"; a negotiate message gets 407 with a challenge; the answer to the challenge gets 407
// "NTLM" again and the connection is closed, as a proxy does when it rejects the credentials.

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

class AuthProxy : public QObject {
    Q_OBJECT
public:
    enum class Scheme { basic, ntlm };

    explicit AuthProxy(Scheme scheme, QObject* parent = nullptr);
    ~AuthProxy() override;

    QNetworkProxy proxy() const;
    int requests() const { return count; }
    // The Proxy-Authorization headers received, in order (empty for a request without one).
    const QList<QByteArray>& credentials() const { return authorizations; }

private:
    void _read(QTcpSocket* socket);

    Scheme scheme;
    QTcpServer listener;
    QList<QPointer<QTcpSocket>> sockets;
    int count = 0;
    QList<QByteArray> authorizations;
};
