// Time stamps, JSON access and the Windows release text.
#include "app/core/json.h"
#include "app/core/timefmt.h"
#include "platform/platform.h"

#include <QTest>
#include <limits>

using namespace std::chrono;

class TestFoundationHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void isoForm_data() {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("text");
        const qint64 base =
            duration_cast<microseconds>((sys_days{2024y / 5 / 6} + 7h + 8min + 9s).time_since_epoch())
                .count();
        QTest::newRow("millis") << base + 123000 << "2024-05-06T07:08:09.123Z";
        QTest::newRow("whole seconds") << base << "2024-05-06T07:08:09.000Z";
        QTest::newRow("micros when not zero") << base + 123456 << "2024-05-06T07:08:09.123456Z";
    }
    void isoForm() {
        QFETCH(qint64, micros);
        QFETCH(QString, text);
        const Instant t{microseconds{micros}};
        QCOMPARE(QString::fromStdString(timefmt::iso(t)), text);
        QCOMPARE(timefmt::parseIso(text.toStdString()), std::optional<Instant>(t));
    }
    void parseOffsetsAndGarbage() {
        auto a = timefmt::parseIso("2024-05-06T09:08:09+02:00");
        QVERIFY(a);
        QCOMPARE(timefmt::iso(*a), std::string("2024-05-06T07:08:09.000Z"));
        QVERIFY(!timefmt::parseIso("yesterday"));
        QVERIFY(!timefmt::parseIso("2024-13-06T07:08:09Z"));
        QVERIFY(!timefmt::parseIso(""));
    }
    void strictTimeStamps_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("trailing line break") << "2024-05-06T07:08:09.000Z\n";
        QTest::newRow("leading space") << " 2024-05-06T07:08:09.000Z";
        QTest::newRow("offset hours 99") << "2024-05-06T07:08:09+99:00";
        QTest::newRow("offset minutes 99") << "2024-05-06T07:08:09+01:99";
        QTest::newRow("other digits") << "2024-05-06T07:08:0٩Z";
        QTest::newRow("before year 0") << "0000-01-01T00:30:00+01:00";
        QTest::newRow("after year 9999") << "9999-12-31T23:30:00-01:00";
    }
    void strictTimeStamps() {
        QFETCH(QString, text);
        QCOMPARE(timefmt::parseIso(text.toStdString()), std::nullopt);
    }

    // The first and last instants that can be written are read back exactly; beyond them the nearest one
    // is written.
    void timeStampEdges() {
        const Instant first = sys_days{0y / 1 / 1};
        const Instant last = sys_days{10000y / 1 / 1} - 1us;
        for (const Instant t : {first, last, first + 999us, last - 1ms})
            QCOMPARE(timefmt::parseIso(timefmt::iso(t)), std::optional<Instant>(t));
        QCOMPARE(timefmt::iso(last), std::string("9999-12-31T23:59:59.999999Z"));
        QCOMPARE(timefmt::iso(first - 1us), std::string("0000-01-01T00:00:00.000Z"));
        QCOMPARE(timefmt::iso(last + 1h), timefmt::iso(last));
        QCOMPARE(timefmt::parseIso("0000-01-01T01:00:00+01:00"), std::optional<Instant>(first));
        QCOMPARE(timefmt::parseIso("2024-05-06T07:08:09-23:59"),
                 std::optional<Instant>(sys_days{2024y / 5 / 7} + 7h + 7min + 9s));
    }

    void nestingLimit_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("accepted");
        const auto nested = [](int depth, char open, char close) {
            return QByteArray(depth, open) + QByteArray(depth, close);
        };
        QTest::newRow("64 lists") << nested(64, '[', ']') << true;
        QTest::newRow("65 lists") << nested(65, '[', ']') << false;
        QByteArray objects;
        for (int i = 0; i < 65; ++i)
            objects += "{\"a\":";
        objects += "1" + QByteArray(65, '}');
        QTest::newRow("65 objects") << objects << false;
        QTest::newRow("brackets inside text") << "[\"" + QByteArray(1000, '[') + "\"]" << true;
        QTest::newRow("100000 deep") << nested(100000, '[', ']') << false;
    }
    void nestingLimit() {
        QFETCH(QByteArray, text);
        QFETCH(bool, accepted);
        QCOMPARE(json::parse(text).has_value(), accepted);
    }

    void serviceNumbers() {
        const Json j =
            Json::parse(R"({"a": 2.9, "b": "7", "c": null, "d": -3.7, "e": 12, "t": true, "f": "true"})");
        QCOMPARE(json::integer(j, "a"), 2);
        QCOMPARE(json::integer(j, "b"), 0);
        QCOMPARE(json::integer(j, "c", 5), 5);
        QCOMPARE(json::integer(j, "missing", 5), 5);
        QCOMPARE(json::integer(j, "d"), -3);
        QCOMPARE(json::integer(j, "e"), 12);
        const Json big = Json::parse(R"({"u": 18446744073709551615, "s": 9223372036854775808, "f": -1e19})");
        QCOMPARE(json::integer(big, "u"), std::numeric_limits<std::int64_t>::max());
        QCOMPARE(json::integer(big, "s"), std::numeric_limits<std::int64_t>::max());
        QCOMPARE(json::integer(big, "f"), std::numeric_limits<std::int64_t>::min());
        QVERIFY(json::isTrue(j, "t"));
        QVERIFY(!json::isTrue(j, "f"));
        QVERIFY(!json::parse("{nope"));
        QCOMPARE(json::dump(Json{{"b", 1}, {"a", nullptr}}), QByteArray(R"({"b":1,"a":null})"));
    }
    void windowsName_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("name");
        QTest::newRow("win10") << "Windows 10 Pro 10.0 Build 19045"
                               << "Windows 10 (build 19045)";
        QTest::newRow("22000") << "Build 22000"
                               << "Windows 11 (build 22000)";
        QTest::newRow("21999") << "Build 21999"
                               << "Windows 10 (build 21999)";
        QTest::newRow("no build") << "Windows 10 Pro"
                                  << "Windows";
        QTest::newRow("build not digits") << "Build x22000"
                                          << "Windows";
        QTest::newRow("build 0") << "Build 0"
                                 << "Windows";
        QTest::newRow("first match") << "Build 19045 Build 22631"
                                     << "Windows 10 (build 19045)";
        QTest::newRow("lower case") << "build 22631"
                                    << "Windows";
        QTest::newRow("too large") << "Build 99999999999999999999"
                                   << "Windows";
        QTest::newRow("old release") << "Build 9600"
                                     << "Windows 10 (build 9600)";
    }
    void windowsName() {
        QFETCH(QString, description);
        QFETCH(QString, name);
        QCOMPARE(QString::fromStdString(platform::windowsName(description.toStdString())), name);
    }
};

QTEST_GUILESS_MAIN(TestFoundationHelpers)
#include "test_foundation_helpers.moc"
