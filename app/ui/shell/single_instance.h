#pragma once
// One running program per user: two would both tick, both write "tracker.json" and fight over the
// shortcuts. The first start holds a claim that ends with its process (a named mutex on Windows, a
// lock in the user's runtime folder on Linux) and listens on a local channel; a later start finds the
// claim taken, passes its request ("show") over the channel and ends. The channel only carries that
// request, and only between processes of the same user. Both are named after the data folder's real
// path, however it is spelled; and the first start also locks a file inside the data folder, which holds
// against a program this claim cannot see (started with another runtime folder, or on another computer
// sharing the folder).

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace platform {
class InstanceClaim;
}

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // folder: the per-user data folder; it names the claim and the channel, so each user (and each
    // test with its own folder) has its own. runtimeFolder: where the channel and the lock live on
    // Linux (by default the user's runtime folder, $XDG_RUNTIME_DIR).
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
    SingleInstance(const QString& folder, const QString& runtimeFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first: it then holds the claim and the data folder's lock and, when it
    // could, listens. The folder is made when missing.
    bool claim();
    // After a claim() that failed: the data folder is locked by a program that tell() cannot reach. This
    // start must end without running.
    bool folderInUse() const { return folderInUse_; }
    // From a later start: hands the message to the first process, waiting up to timeoutMs for it to
    // listen. False when it could not be reached or runs as another user.
    bool tell(const QByteArray& message, int timeoutMs = 5000);

    QString serverName() const { return name_; }
    // Whether the channel is open (false when another program holds its name).
    bool listening() const;

Q_SIGNALS:
    void messageReceived(const QByteArray& message);

private:
    QString folder_;
    QString key_;
    QString runtimeFolder_;
    QString name_;
    std::unique_ptr<platform::InstanceClaim> claim_;
    std::unique_ptr<platform::InstanceClaim> folderClaim_;
    bool folderInUse_ = false;
    QLocalServer* server_ = nullptr;
};
