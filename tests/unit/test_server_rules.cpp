// The service's rules as the screenshot keeper, the application tracker and the idle tracker take them.
#include "app/core/server_rules.h"

#include <QTest>
#include <climits>

class TestServerRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shots_data() {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::newRow("blurred without numbers")
            << R"({"screenshots": {"mode": "blurred"}})" << true << "blurred" << 10 << 10;
        QTest::newRow("min 3 without interval")
            << R"({"screenshots": {"mode": "on", "min": 3}})" << true << "on" << 3 << 10;
        QTest::newRow("interval gives both")
            << R"({"screenshots": {"mode": "on", "interval": 7}})" << true << "on" << 7 << 7;
        QTest::newRow("numbers cut") << R"({"screenshots": {"mode": "on", "min": 2.9, "max": 20.5}})" << true
                                     << "on" << 2 << 20;
        QTest::newRow("no mode is off") << R"({"screenshots": {"interval": 5}})" << true << "off" << 5 << 5;
        QTest::newRow("null values default")
            << R"({"screenshots": {"mode": null, "interval": null, "min": null}})" << true << "off" << 10
            << 10;
        QTest::newRow("wrong types count as absent")
            << R"({"screenshots": {"mode": 3, "interval": "5", "max": true}})" << true << "off" << 10 << 10;
        // Beyond the 64-bit range: never the wrapped value (-1, a screenshot every minute).
        QTest::newRow("above the unsigned range")
            << R"({"screenshots": {"mode": "on", "interval": 18446744073709551615}})" << true << "on"
            << INT_MAX << INT_MAX;
        QTest::newRow("far beyond it") << R"({"screenshots": {"mode": "on", "min": 1e300, "max": -1e300}})"
                                       << true << "on" << INT_MAX << INT_MIN;
        QTest::newRow("screenshots not an object") << R"({"screenshots": "on"})" << false << "" << 0 << 0;
        QTest::newRow("rules not an object") << R"([1, 2])" << false << "" << 0 << 0;
        QTest::newRow("rules null") << "null" << false << "" << 0 << 0;
    }
    void shots() {
        QFETCH(QString, rules);
        QFETCH(bool, configured);
        const auto r = rules::shots(Json::parse(rules.toStdString()));
        QCOMPARE(r.has_value(), configured);
        if (!configured)
            return;
        QFETCH(QString, mode);
        QFETCH(int, min);
        QFETCH(int, max);
        QCOMPARE(r->mode, mode);
        QCOMPARE(r->minMinutes, min);
        QCOMPARE(r->maxMinutes, max);
    }

    void apps_data() {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<bool>("given");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("titles");
        QTest::newRow("both true") << R"({"apps": {"enabled": true, "titles": true}})" << true << true
                                   << true;
        QTest::newRow("yes is off") << R"({"apps": {"enabled": "yes", "titles": 1}})" << true << false
                                    << false;
        QTest::newRow("empty object is off") << R"({"apps": {}})" << true << false << false;
        QTest::newRow("no apps leaves flags") << R"({"screenshots": {}})" << false << false << false;
        QTest::newRow("apps null leaves flags") << R"({"apps": null})" << false << false << false;
    }
    void apps() {
        QFETCH(QString, rules);
        QFETCH(bool, given);
        QFETCH(bool, enabled);
        QFETCH(bool, titles);
        const auto r = rules::apps(Json::parse(rules.toStdString()));
        QCOMPARE(r.has_value(), given);
        if (given)
            QCOMPARE(*r, (AppTrackingRules{enabled, titles}));
    }

    void idle_data() {
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("absent") << "" << qint64(300);
        QTest::newRow("null") << "null" << qint64(300);
        QTest::newRow("zero") << "0" << qint64(0);
        QTest::newRow("2.9") << "2.9" << qint64(120);
        QTest::newRow("10") << "10" << qint64(600);
        QTest::newRow("text counts as absent") << "\"7\"" << qint64(300);
        QTest::newRow("negative is zero") << "-4" << qint64(0);
        QTest::newRow("above the unsigned range is the longest")
            << "18446744073709551615" << qint64(1'000'000) * 60;
        QTest::newRow("above the signed range") << "9223372036854775808" << qint64(1'000'000) * 60;
    }
    void idle() {
        QFETCH(QString, minutes);
        QFETCH(qint64, seconds);
        if (minutes.isEmpty()) {
            QCOMPARE(rules::idleThresholdSeconds(nullptr), seconds);
            return;
        }
        const Json value = Json::parse(minutes.toStdString());
        QCOMPARE(rules::idleThresholdSeconds(value.is_null() ? nullptr : &value), seconds);
    }
};

QTEST_GUILESS_MAIN(TestServerRules)
#include "test_server_rules.moc"
