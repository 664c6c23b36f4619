#include "tests/support/auth_proxy.h"

#include <QTcpSocket>
#include <QtEndian>

namespace {

// A minimal NTLM challenge (type 2): no target name, no target information.
QByteArray ntlmChallenge() {
    QByteArray m("NTLMSSP\0", 8);
    const auto u32 = [&m](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        m.append(b, 4);
    };
    const auto buffer = [&](quint32 offset) { // length, allocated, offset
        u32(0);
        u32(offset);
    };
    u32(2);
    buffer(48);
    u32(0x00000001 | 0x00000200 | 0x00008000); // Unicode, NTLM, always sign
    m.append("\x01\x23\x45\x67\x89\xab\xcd\xef", 8);
    m.append(QByteArray(8, '\0'));
    buffer(48);
    return m;
}

QByteArray answer(const QByteArray& challenge, bool close) {
    return "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: " + challenge +
           "\r\nContent-Length: 0\r\nConnection: " +
           (close ? QByteArray("close") : QByteArray("keep-alive")) +
           "\r\nProxy-Connection: " + (close ? QByteArray("close") : QByteArray("keep-alive")) + "\r\n\r\n";
}

} // namespace

AuthProxy::AuthProxy(Scheme scheme, QObject* parent) : QObject(parent), scheme(scheme) {
    listener.listen(QHostAddress::LocalHost, 0);
    connect(&listener, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = listener.nextPendingConnection()) {
            sockets << socket;
            socket->setProperty("buffer", QByteArray());
            connect(socket, &QIODevice::readyRead, this, [this, socket] { _read(socket); });
            connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

AuthProxy::~AuthProxy() {
    for (const auto& socket : sockets)
        if (socket)
            socket->abort();
}

QNetworkProxy AuthProxy::proxy() const {
    return {QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), listener.serverPort()};
}

void AuthProxy::_read(QTcpSocket* socket) {
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            break;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        qsizetype length = 0;
        QByteArray authorization;
        for (const QByteArray& raw : lines.mid(1)) {
            const QByteArray line = raw.trimmed();
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length")
                length = value.toLongLong();
            else if (name == "proxy-authorization")
                authorization = value;
        }
        if (buffer.size() < end + 4 + length)
            break;
        buffer.remove(0, end + 4 + length);
        ++count;
        authorizations << authorization;

        if (scheme == Scheme::basic) {
            socket->write(answer("Basic realm=\"Company\"", false));
            continue;
        }
        const QByteArray message =
            authorization.startsWith("NTLM ") ? QByteArray::fromBase64(authorization.mid(5)) : QByteArray();
        if (message.size() > 8 && message[8] == 1) {
            socket->write(answer("NTLM " + ntlmChallenge().toBase64(), false));
        } else if (message.size() > 8 && message[8] == 3) {
            socket->write(answer("NTLM", true));
            socket->disconnectFromHost();
            break;
        } else {
            socket->write(answer("NTLM", false));
        }
    }
    socket->setProperty("buffer", buffer);
}
