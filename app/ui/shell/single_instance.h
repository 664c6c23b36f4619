#pragma once
// One running program per user: two would both tick, both write "tracker.json" and fight over the
// shortcuts. The first start holds a lock file and listens on a local socket; a later start finds the
// lock taken, passes its request to the first one and ends.

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // folder: the per-user data folder; it names the lock and the socket, so each user (and each test
    // with its own folder) has its own.
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first: it then holds the lock and listens. A lock left by a process
    // that has ended is taken over, and so is its socket.
    bool claim();
    // From a later start: hands the message to the first process, waiting up to timeoutMs for it to
    // listen. False when it could not be reached.
    bool tell(const QByteArray& message, int timeoutMs = 5000);

    QString serverName() const { return name_; }

Q_SIGNALS:
    void messageReceived(const QByteArray& message);

private:
    QString name_;
    QLockFile lock_;
    QLocalServer* server_ = nullptr;
};
