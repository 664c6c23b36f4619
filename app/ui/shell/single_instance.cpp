#include "app/ui/shell/single_instance.h"

#include "platform/instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <cstdio>

namespace {

// The file in the data folder whose lock marks the folder as taken; its content means nothing.
const QString kFolderLock = QStringLiteral("tracker.lock");

QString keyFor(const QString& folder) {
    // The real path: a symlinked spelling of the folder is the same program.
    QString path = QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty())
        path = QDir(folder).absolutePath();
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("orvalen-") + QString::fromLatin1(hash.left(24));
}

QString defaultRuntimeFolder() {
    // Linux: $XDG_RUNTIME_DIR (Qt checks that it is the user's own, mode 0700, and otherwise makes a
    // private one). Windows: unused, the pipe and the mutex have their own per-session names.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

} // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : SingleInstance(folder, defaultRuntimeFolder(), parent) {}

SingleInstance::SingleInstance(const QString& folder, const QString& runtimeFolder, QObject* parent)
    : QObject(parent), folder_(folder), runtimeFolder_(runtimeFolder) {
    // Made here, not at the store's first save: the key is its real path, and claim() locks a file in it.
    if (!QDir().mkpath(folder_))
        std::fprintf(stderr, "Orvalen cannot create its data folder %s\n", qPrintable(folder_));
    key_ = keyFor(folder_);
#ifdef Q_OS_WIN
    name_ = key_;
#else
    // A full path: a socket in the shared temporary folder could be taken first by another user.
    name_ = runtimeFolder_ + QLatin1Char('/') + key_ + QStringLiteral(".socket");
#endif
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::listening() const {
    return server_ && server_->isListening();
}

bool SingleInstance::claim() {
    claim_ =
        platform::claimInstance(key_.toStdString(), QDir::toNativeSeparators(runtimeFolder_).toStdString());
    if (!claim_)
        return false;
    folderClaim_ =
        platform::claimFolder(QDir::toNativeSeparators(folder_).toStdString(), kFolderLock.toStdString());
    if (!folderClaim_) {
        folderInUse_ = true;
        claim_.reset();
        return false;
    }
    // Holding the claim, any socket left under the name is a crashed first instance's.
    QLocalServer::removeServer(name_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!platform::peerIsSameUser(socket->socketDescriptor(), false)) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine())
                    Q_EMIT messageReceived(socket->readLine().trimmed());
            });
        }
    });
    if (!server_->listen(name_)) {
        // Still the one running program; a later start just cannot bring this one forward.
        std::fprintf(stderr, "Orvalen cannot listen on %s: %s\n", qPrintable(name_),
                     qPrintable(server_->errorString()));
    }
    return true;
}

bool SingleInstance::tell(const QByteArray& message, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // The first process may still be starting and not listening yet.
    while (clock.elapsed() < timeoutMs) {
        QLocalSocket socket;
        socket.connectToServer(name_);
        if (socket.waitForConnected(500)) {
            if (!platform::peerIsSameUser(socket.socketDescriptor(), true)) {
                std::fprintf(stderr, "Orvalen: %s belongs to another user\n", qPrintable(name_));
                socket.abort();
                return false;
            }
            socket.write(message + '\n');
            const bool sent = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(500);
            return sent;
        }
        QThread::msleep(100);
    }
    return false;
}
