#pragma once
// A scriptable HTTP/1.1 server on 127.0.0.1 (a free port) for tests of code that talks to the service.
//
//   TestServer server;                        // listening at once; server.url() is the base URL
//   server.on("POST", "/v1/tracker/heartbeat", TestReply::json(200, reply));     // answers every time
//   server.queue(TestReply::empty(503));      // one-shot replies, used before the routes, in order
//   server.on("GET", "/x", [&](const TestRequest& r) { return TestReply::hang(); });  // computed
//   Api api(server.url());
//   waitTask(api.get("/x"));                  // tests/support/wait.h: value, or the exception rethrown
//   server.requests()                         // every request that arrived, in order
//
// Unrouted requests get 404 {"detail":"Not found"}. Paths are matched with their query, exactly.
// Replies can also hang (accept, read, never answer), drop the connection, come late (after), trickle
// their body in pieces, or redirect (redirectChain builds a chain of hops). Request bodies must carry
// Content-Length (Qt always sends it). Everything runs on the calling thread's event loop; destroying
// the server closes every connection, so nothing outlives the test. A handler may change the state of
// the code under test: it runs while that code waits for the reply.

#include "app/core/json.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <chrono>
#include <functional>
#include <map>

class QTcpSocket;

struct TestRequest {
    QByteArray method;
    QByteArray path;                              // with its query, as sent
    QList<QPair<QByteArray, QByteArray>> headers; // in arrival order, names as sent
    QByteArray body;

    bool hasHeader(const QByteArray& name) const;
    // The value of the first header of that name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray& name) const;
    // The body parsed as JSON, or null when it is not JSON.
    Json json() const;
};

struct TestReply {
    enum class Mode { Answer, Hang, Drop };

    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Mode mode = Mode::Answer;
    // The body in this many pieces, one every trickleInterval, after the headers (sent at once).
    int tricklePieces = 0;
    std::chrono::milliseconds trickleInterval{0};
    // How long the server thinks before it answers at all (status and headers included).
    std::chrono::milliseconds delay{0};

    // Compact JSON with "Content-Type: application/json" (no charset parameter).
    static TestReply json(int status, const Json& body);
    // Raw bytes with the given Content-Type (e.g. "text/html", "application/json; charset=iso-8859-1").
    static TestReply raw(int status, QByteArray contentType, QByteArray body);
    // A status without a body (e.g. 204).
    static TestReply empty(int status);
    static TestReply redirect(QByteArray location, int status = 302);
    static TestReply hang();
    // The connection is closed without an answer (once the delay of after() has passed).
    static TestReply drop();

    TestReply& header(QByteArray name, QByteArray value);
    TestReply& trickle(int pieces, std::chrono::milliseconds interval);
    TestReply& after(std::chrono::milliseconds wait);
};

class TestServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<TestReply(const TestRequest&)>;

    explicit TestServer(QObject* parent = nullptr);
    ~TestServer() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>", no trailing slash.
    QString url() const;

    void on(const QByteArray& method, const QByteArray& path, TestReply reply);
    void on(const QByteArray& method, const QByteArray& path, Handler handler);
    void queue(TestReply reply);
    // GET prefix/0 → prefix/1 → … → prefix/<hops>, which answers with final.
    void redirectChain(const QByteArray& prefix, int hops, TestReply final);

    const QList<TestRequest>& requests() const { return received; }
    void clearRequests() { received.clear(); }

    // Stops accepting and closes every connection: later requests are refused.
    void close();

private:
    struct Connection;
    void _accept();
    void _read(QTcpSocket* socket);
    void _answer(QTcpSocket* socket, const TestReply& reply);

    QTcpServer listener;
    std::map<std::pair<QByteArray, QByteArray>, Handler> routes;
    QList<TestReply> pending;
    QList<TestRequest> received;
    QList<QPointer<QTcpSocket>> sockets;
};
