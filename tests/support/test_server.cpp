#include "tests/support/test_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <stdexcept>

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

const char* kBuffer = "testServerBuffer";
const char* kHung = "testServerHung";

} // namespace

bool TestRequest::hasHeader(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray TestRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

Json TestRequest::json() const {
    return json::parse(body).value_or(Json());
}

TestReply TestReply::json(int status, const Json& body) {
    return raw(status, "application/json", json::dump(body));
}

TestReply TestReply::raw(int status, QByteArray contentType, QByteArray body) {
    TestReply r;
    r.status = status;
    r.headers.append({"Content-Type", std::move(contentType)});
    r.body = std::move(body);
    return r;
}

TestReply TestReply::empty(int status) {
    TestReply r;
    r.status = status;
    return r;
}

TestReply TestReply::redirect(QByteArray location, int status) {
    TestReply r;
    r.status = status;
    r.headers.append({"Location", std::move(location)});
    return r;
}

TestReply TestReply::hang() {
    TestReply r;
    r.mode = Mode::Hang;
    return r;
}

TestReply TestReply::drop() {
    TestReply r;
    r.mode = Mode::Drop;
    return r;
}

TestReply& TestReply::header(QByteArray name, QByteArray value) {
    headers.append({std::move(name), std::move(value)});
    return *this;
}

TestReply& TestReply::after(std::chrono::milliseconds wait) {
    delay = wait;
    return *this;
}

TestReply& TestReply::trickle(int pieces, std::chrono::milliseconds interval) {
    tricklePieces = pieces;
    trickleInterval = interval;
    return *this;
}

TestServer::TestServer(QObject* parent) : QObject(parent) {
    if (!listener.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    connect(&listener, &QTcpServer::newConnection, this, &TestServer::_accept);
}

TestServer::~TestServer() {
    close();
}

quint16 TestServer::port() const {
    return listener.serverPort();
}

QString TestServer::url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(listener.serverPort());
}

void TestServer::on(const QByteArray& method, const QByteArray& path, TestReply reply) {
    on(method, path, Handler([reply](const TestRequest&) { return reply; }));
}

void TestServer::on(const QByteArray& method, const QByteArray& path, Handler handler) {
    routes[{method, path}] = std::move(handler);
}

void TestServer::queue(TestReply reply) {
    pending.append(std::move(reply));
}

void TestServer::redirectChain(const QByteArray& prefix, int hops, TestReply final) {
    for (int i = 0; i < hops; ++i)
        on("GET", prefix + "/" + QByteArray::number(i),
           TestReply::redirect(prefix + "/" + QByteArray::number(i + 1)));
    on("GET", prefix + "/" + QByteArray::number(hops), std::move(final));
}

void TestServer::close() {
    listener.close();
    for (const QPointer<QTcpSocket>& socket : std::as_const(sockets))
        if (socket)
            socket->abort();
    for (const QPointer<QTcpSocket>& socket : std::as_const(sockets))
        delete socket.data();
    sockets.clear();
}

void TestServer::_accept() {
    while (QTcpSocket* socket = listener.nextPendingConnection()) {
        socket->setParent(this);
        sockets.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

// Requests on one connection are handled one after another (Qt does not pipeline).
void TestServer::_read(QTcpSocket* socket) {
    QByteArray buffer = socket->property(kBuffer).toByteArray() + socket->readAll();
    while (!socket->property(kHung).toBool()) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            break;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        TestRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        if (buffer.size() < end + 4 + length)
            break; // the body is still arriving
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        received.append(request);

        TestReply reply;
        if (!pending.isEmpty()) {
            reply = pending.takeFirst();
        } else if (auto it = routes.find({request.method, request.path}); it != routes.end()) {
            reply = it->second(request);
        } else {
            reply = TestReply::json(404, Json{{"detail", "Not found"}});
        }
        if (reply.mode == TestReply::Mode::Drop) {
            // A delayed drop: the connection is lost while the client waits for the answer.
            QTimer::singleShot(reply.delay, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
            return;
        }
        if (reply.mode == TestReply::Mode::Hang) {
            socket->setProperty(kHung, true);
            break;
        }
        if (reply.delay.count() > 0) {
            // Later requests on this connection wait for this answer, as on a real server.
            socket->setProperty(kHung, true);
            QTimer::singleShot(reply.delay, socket, [this, socket, reply] {
                socket->setProperty(kHung, false);
                _answer(socket, reply);
                if (!socket->property(kHung).toBool())
                    _read(socket);
            });
            break;
        }
        _answer(socket, reply);
    }
    socket->setProperty(kBuffer, buffer);
}

void TestServer::_answer(QTcpSocket* socket, const TestReply& reply) {
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
        hasLength = hasLength || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
    }
    if (!hasLength && reply.status != 204 && reply.status != 304)
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: keep-alive\r\n\r\n";

    if (reply.tricklePieces <= 0 || reply.body.isEmpty()) {
        socket->write(head + reply.body);
        return;
    }
    socket->write(head);
    // Later requests on this connection wait until the body is out, as on a real server.
    socket->setProperty(kHung, true);
    auto* timer = new QTimer(socket);
    const qsizetype piece = (reply.body.size() + reply.tricklePieces - 1) / reply.tricklePieces;
    auto rest = std::make_shared<QByteArray>(reply.body);
    connect(timer, &QTimer::timeout, socket, [this, socket, timer, rest, piece] {
        socket->write(rest->left(piece));
        rest->remove(0, piece);
        if (rest->isEmpty()) {
            timer->stop();
            timer->deleteLater();
            socket->setProperty(kHung, false);
            _read(socket);
        }
    });
    timer->start(reply.trickleInterval);
}
