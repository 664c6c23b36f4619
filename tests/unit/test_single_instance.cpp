// One running program per user: the claim that ends with its process, and the local channel in the
// user's runtime folder.
#include "app/ui/shell/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestSingleInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void claimEndsWithItsHolder() {
        QTemporaryDir data, runtime;
        auto first = std::make_unique<SingleInstance>(data.path(), runtime.path());
        QVERIFY(first->claim());
        QVERIFY(first->listening());
        QVERIFY(first->serverName().startsWith(runtime.path() + QLatin1Char('/')));
        SingleInstance second(data.path(), runtime.path());
        QVERIFY(!second.claim());
        // Another data folder is another program.
        QTemporaryDir otherData;
        SingleInstance other(otherData.path(), runtime.path());
        QVERIFY(other.claim());
        first.reset();
        SingleInstance third(data.path(), runtime.path());
        QVERIFY(third.claim());
    }

    // A lock file that only holds text (left by another computer sharing the profile, or by a process
    // whose id was reused) does not count; a live holder does, until it is killed.
    void onlyALiveProcessHoldsTheClaim() {
        QTemporaryDir data, runtime;
        SingleInstance probe(data.path(), runtime.path());
        const QString key = QFileInfo(probe.serverName()).completeBaseName();
        const QString lockPath = runtime.path() + QLatin1Char('/') + key + QStringLiteral(".lock");
        QFile stale(lockPath);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("4242\norvalen\nother-computer\n");
        stale.close();
        {
            SingleInstance instance(data.path(), runtime.path());
            QVERIFY(instance.claim());
        }

        QProcess holder;
        // -o: only flock itself holds the lock, not the command it runs.
        holder.start(QStringLiteral("flock"),
                     {QStringLiteral("-o"), lockPath, QStringLiteral("sleep"), QStringLiteral("5")});
        QVERIFY(holder.waitForStarted());
        QTRY_VERIFY(!SingleInstance(data.path(), runtime.path()).claim());
        holder.kill();
        QVERIFY(holder.waitForFinished());
        // flock's child holds a copy of the descriptor until it closes it before running sleep; a kill
        // that comes first leaves the lock held for that moment.
        QTRY_VERIFY(SingleInstance(data.path(), runtime.path()).claim());
    }

    void laterStartTellsTheFirst() {
        QTemporaryDir data, runtime;
        SingleInstance first(data.path(), runtime.path());
        QVERIFY(first.claim());
        QSignalSpy received(&first, &SingleInstance::messageReceived);
        SingleInstance later(data.path(), runtime.path());
        QVERIFY(!later.claim());
        QVERIFY(later.tell("show"));
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toByteArray(), QByteArray("show"));
    }

    // The channel's name taken by something else: the program still runs as the only one, and says so.
    void takenChannelIsNoticed() {
        QTemporaryDir data, runtime;
        SingleInstance first(data.path(), runtime.path());
        QVERIFY(QDir().mkpath(first.serverName())); // a folder where the socket would go
        QVERIFY(first.claim());
        QVERIFY(!first.listening());
        SingleInstance later(data.path(), runtime.path());
        QVERIFY(!later.claim());
        QVERIFY(!later.tell("show", 600));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
