// Where the service's and the web site's addresses come from: machine policy, user policy, environment,
// the build's default; a policy value that is not a safe address is reported and ignored.
#include "app/core/settings.h"
#include "platform/policy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir first_, second_;

    static void writePolicy(const QTemporaryDir& folder, const QByteArray& text) {
        QDir(folder.path()).mkpath(QStringLiteral("Orvalen"));
        QFile file(folder.filePath(QStringLiteral("Orvalen/policy.conf")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    static void removePolicy(const QTemporaryDir& folder) {
        QFile::remove(folder.filePath(QStringLiteral("Orvalen/policy.conf")));
    }

private Q_SLOTS:
    void init() {
        // Relative entries are not configuration folders and are skipped.
        qputenv("XDG_CONFIG_DIRS", (first_.path() + QStringLiteral(":relative:") + second_.path()).toUtf8());
        removePolicy(first_);
        removePolicy(second_);
        qunsetenv("ORVALEN_SERVICE_URL");
        qunsetenv("ORVALEN_WEBSITE_URL");
    }

    void order_data() {
        QTest::addColumn<QByteArray>("policy");
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<QString>("service");
        QTest::addColumn<int>("problems");
        const QString fallback = QStringLiteral(ORVALEN_DEFAULT_SERVICE_URL);
        QTest::newRow("nothing set: the build's default") << QByteArray() << QByteArray() << fallback << 0;
        QTest::newRow("environment") << QByteArray() << QByteArray("https://env.example/")
                                     << "https://env.example" << 0;
        QTest::newRow("policy over environment")
            << QByteArray(
                   "# set by the administrator\n[Orvalen]\nServiceUrl = https://tracker.example.com/ \n")
            << QByteArray("https://env.example") << "https://tracker.example.com" << 0;
        QTest::newRow("plain http to this computer")
            << QByteArray("ServiceUrl=http://127.0.0.1:8787") << QByteArray() << "http://127.0.0.1:8787" << 0;
        QTest::newRow("plain http elsewhere: ignored and reported")
            << QByteArray("ServiceUrl=http://tracker.example.com") << QByteArray("https://env.example")
            << "https://env.example" << 1;
        QTest::newRow("not an address: ignored and reported")
            << QByteArray("ServiceUrl=tracker.example.com") << QByteArray() << fallback << 1;
        QTest::newRow("empty value: as if unset")
            << QByteArray("ServiceUrl=\n") << QByteArray("https://env.example") << "https://env.example" << 0;
        QTest::newRow("other names only")
            << QByteArray("ServiceUrlX=https://x.example\nWebsite=1\n") << QByteArray() << fallback << 0;
    }
    void order() {
        QFETCH(QByteArray, policy);
        QFETCH(QByteArray, env);
        QFETCH(QString, service);
        QFETCH(int, problems);
        if (!policy.isEmpty())
            writePolicy(first_, policy);
        if (!env.isEmpty())
            qputenv("ORVALEN_SERVICE_URL", env);
        QCOMPARE(settings::serviceUrl(), service);
        const QStringList reported = settings::problems();
        QCOMPARE(reported.size(), problems);
        if (problems) {
            QVERIFY(reported.first().startsWith(QStringLiteral("Ignored the service address \"")));
            QVERIFY(reported.first().contains(QStringLiteral("the computer's policy")));
        }
    }

    void firstFolderWithTheFileDecides() {
        writePolicy(second_, "ServiceUrl=https://second.example\nWebsiteUrl=https://web.example\n");
        QCOMPARE(settings::serviceUrl(), QStringLiteral("https://second.example"));
        QCOMPARE(settings::websiteUrl(), QStringLiteral("https://web.example"));
        // The more important folder's file wins whole, even without the value: one file, one policy.
        writePolicy(first_, "WebsiteUrl=https://first.example\n");
        QCOMPARE(settings::websiteUrl(), QStringLiteral("https://first.example"));
        QCOMPARE(settings::serviceUrl(), QStringLiteral(ORVALEN_DEFAULT_SERVICE_URL));
        // No user scope on this system: a file the user can write would be no policy.
        QVERIFY(!platform::readPolicy(platform::PolicyScope::User, "WebsiteUrl"));
    }

    void whoInstallsUpdates_data() {
        QTest::addColumn<bool>("machineInstallation");
        QTest::addColumn<int>("machinePolicy"); // -1: not set
        QTest::addColumn<int>("userPolicy");
        QTest::addColumn<bool>("administrator");
        QTest::newRow("per-user copy, no policy") << false << -1 << -1 << false;
        QTest::newRow("machine installation") << true << -1 << -1 << true;
        QTest::newRow("machine installation, policy 0 cannot undo it") << true << 0 << 0 << true;
        QTest::newRow("machine policy 1") << false << 1 << -1 << true;
        QTest::newRow("any number but 0 disables") << false << 2 << -1 << true;
        QTest::newRow("user policy 1") << false << -1 << 1 << true;
        QTest::newRow("machine policy 0 over user policy 1") << false << 0 << 1 << false;
        QTest::newRow("machine policy 1 over user policy 0") << false << 1 << 0 << true;
    }
    void whoInstallsUpdates() {
        QFETCH(bool, machineInstallation);
        QFETCH(int, machinePolicy);
        QFETCH(int, userPolicy);
        QFETCH(bool, administrator);
        const auto number = [](int v) {
            return v < 0 ? std::nullopt : std::optional<std::uint32_t>(static_cast<std::uint32_t>(v));
        };
        QCOMPARE(settings::administratorInstallsUpdates(machineInstallation, number(machinePolicy),
                                                        number(userPolicy)),
                 administrator);
    }

    void disableUpdatesFromThePolicyFile_data() {
        QTest::addColumn<QByteArray>("policy");
        QTest::addColumn<bool>("administrator");
        QTest::newRow("no file") << QByteArray() << false;
        QTest::newRow("1") << QByteArray("DisableUpdates=1\n") << true;
        QTest::newRow("0") << QByteArray("DisableUpdates = 0\n") << false;
        QTest::newRow("not a number: as if unset") << QByteArray("DisableUpdates=yes\n") << false;
        QTest::newRow("negative: as if unset") << QByteArray("DisableUpdates=-1\n") << false;
    }
    void disableUpdatesFromThePolicyFile() {
        QFETCH(QByteArray, policy);
        QFETCH(bool, administrator);
        if (!policy.isEmpty())
            writePolicy(first_, policy);
        QCOMPARE(settings::administratorInstallsUpdates(), administrator);
    }

    void startAtLoginPolicy() {
        QVERIFY(!settings::startAtLoginPolicy());
        writePolicy(first_, "StartAtLogin=1\n");
        QCOMPARE(settings::startAtLoginPolicy(), std::optional<bool>(true));
        writePolicy(first_, "StartAtLogin=0\n");
        QCOMPARE(settings::startAtLoginPolicy(), std::optional<bool>(false));
        writePolicy(first_, "StartAtLogin=on\n");
        QVERIFY(!settings::startAtLoginPolicy());
    }

    void machineProgramBeside() {
        QTemporaryDir machine;
        const QString own = first_.path();
        QVERIFY(!settings::machineProgramBeside(own, std::nullopt));
        // No program there (a mark left behind): nothing to step aside for.
        QVERIFY(!settings::machineProgramBeside(own, machine.path()));
        QFile exe(QDir(machine.path()).filePath(QStringLiteral("Orvalen.exe")));
        QVERIFY(exe.open(QIODevice::WriteOnly));
        exe.close();
        QCOMPARE(settings::machineProgramBeside(own, machine.path() + QStringLiteral("/")),
                 std::optional<QString>(QDir::toNativeSeparators(exe.fileName())));
        // The machine's program itself, however the folder is written.
        QVERIFY(!settings::machineProgramBeside(machine.path(), machine.path() + QStringLiteral("/")));
        QVERIFY(!settings::machineProgramBeside(machine.path(), machine.path().toUpper()));
    }

    void acceptableAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("ok");
        QTest::newRow("https") << "https://tracker.example.com" << true;
        QTest::newRow("https with port and path") << "https://tracker.example.com:8443/api" << true;
        QTest::newRow("HTTPS upper case") << "HTTPS://tracker.example.com" << true;
        QTest::newRow("http loopback") << "http://127.0.0.1:8787" << true;
        QTest::newRow("http localhost") << "http://localhost:8787" << true;
        QTest::newRow("http ipv6 loopback") << "http://[::1]:8787" << true;
        QTest::newRow("http remote") << "http://tracker.example.com" << false;
        QTest::newRow("http look-alike of loopback") << "http://127.0.0.1.example.com" << false;
        QTest::newRow("credentials in the address") << "https://user:pw@tracker.example.com" << false;
        QTest::newRow("other scheme") << "ftp://tracker.example.com" << false;
        QTest::newRow("no scheme") << "tracker.example.com" << false;
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("spaces") << "https://tracker example.com" << false;
    }
    void acceptableAddress() {
        QFETCH(QString, address);
        QFETCH(bool, ok);
        QCOMPARE(settings::acceptableAddress(address), ok);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
