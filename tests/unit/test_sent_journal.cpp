// The sent journal's file: appended as requests are accepted, readable as one JSON array, whole again after a
// kill in the middle of an append, and written whole when it holds too many replaced entries.
#include "app/service/sent_journal.h"
#include "tests/support/wait.h"

#include <QFile>
#include <QFloat16> // complete, so that QCOMPARE can weigh its overloads against Json
#include <QTemporaryDir>
#include <QTest>
#include <ctime>
#include <vector>

using namespace std::chrono;

namespace {

const Instant kNow = sys_days{2024y / 5 / 6} + hours(9);

Json block(int minute, int active) {
    return Json{{"started_at", timefmt::iso(sys_days{2024y / 5 / 6} + hours(8) + minutes(minute))},
                {"active_seconds", active}};
}

Json blocks(const std::vector<Json>& list) {
    Json all = Json::array();
    for (const Json& b : list)
        all.push_back(b);
    return Json{{"device_id", "d-1"}, {"blocks", all}};
}

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// What a fresh start reads.
Json reloaded(const QString& folder) {
    SentJournal again(folder);
    again.load(kNow);
    return again.entries;
}

} // namespace

class TestSentJournal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        qputenv("TZ", "UTC");
        tzset();
    }

    // A newer sending of a window already written waits a few minutes; anything new is written at once. The
    // waiting sendings of one window reach the file as one line, the newest.
    void growthOfAWindowIsWrittenEveryFewMinutes() {
        QTemporaryDir dir;
        SentJournal journal(dir.path());
        journal.load(kNow);
        journal.record("/v1/tracker/activity", blocks({block(0, 100)}), kNow);
        QVERIFY(journal.due(kNow));
        waitTask(journal.save());
        for (int s = 30; s < 300; s += 30) {
            journal.record("/v1/tracker/activity", blocks({block(0, 100 + s)}), kNow + seconds(s));
            QVERIFY(!journal.due(kNow + seconds(s)));
        }
        journal.record("/v1/tracker/activity", blocks({block(10, 5)}), kNow + 4min);
        QVERIFY(journal.due(kNow + 4min)); // a new window
        waitTask(journal.save());
        QCOMPARE(read(journal._file()).count('\n'), 5); // "[", three entries, "]"
        journal.record("/v1/tracker/activity", blocks({block(0, 400)}), kNow + 5min);
        QVERIFY(!journal.due(kNow + 5min));
        QVERIFY(journal.due(kNow + 9min));
        waitTask(journal.save());
        const Json back = reloaded(dir.path());
        QCOMPARE(back.size(), std::size_t(2));
        QCOMPARE(back[1]["body"]["active_seconds"], Json(400));
    }

    void appendsWhatWasAccepted() {
        QTemporaryDir dir;
        SentJournal journal(dir.path());
        journal.load(kNow);
        journal.record("/v1/tracker/activity", blocks({block(0, 100), block(10, 200)}), kNow);
        waitTask(journal.save());
        const QByteArray first = read(journal._file());

        // A newer sending of the first window and an action: only they are written, after what was there.
        journal.record("/v1/tracker/activity", blocks({block(0, 300)}), kNow + 1min);
        journal.record("/v1/attendance/clock-in", Json{{"at", "x"}}, kNow + 1min);
        waitTask(journal.save());
        const QByteArray second = read(journal._file());
        QVERIFY(second.startsWith(first.chopped(3)));
        QCOMPARE(second.count('\n'), first.count('\n') + 2);

        // One JSON array, as the program always wrote it; a start keeps the newest sending of each window.
        const auto parsed = json::parse(second);
        QVERIFY(parsed && parsed->is_array());
        QCOMPARE(parsed->size(), std::size_t(4));
        const Json entries = reloaded(dir.path());
        QCOMPARE(json::dump(entries), json::dump(journal.entries));
        QCOMPARE(entries.size(), std::size_t(3));
        QCOMPARE(entries[1]["body"]["active_seconds"].get<int>(), 300);
    }

    void tornAppendIsReadLineByLine() {
        QTemporaryDir dir;
        SentJournal journal(dir.path());
        journal.load(kNow);
        journal.record("/v1/tracker/activity", blocks({block(0, 100), block(10, 200)}), kNow);
        waitTask(journal.save());
        // A kill in the middle of the next append.
        QByteArray text = read(journal._file());
        text.chop(3);
        text += ",\n{\"kind\":\"block\",\"sent_at\":\"2024-05-06T09:0";
        write(journal._file(), text);

        SentJournal again(dir.path());
        QVERIFY(again.load(kNow)); // damaged: the caller saves it whole
        QCOMPARE(json::dump(again.entries), json::dump(journal.entries));
        waitTask(again.save());
        QVERIFY(json::parse(read(again._file())));
        again.record("/v1/tracker/activity", blocks({block(20, 50)}), kNow);
        waitTask(again.save());
        QCOMPARE(reloaded(dir.path()).size(), std::size_t(3));
    }

    void fileOfEarlierVersionsLoadsAndIsWrittenWhole() {
        QTemporaryDir dir;
        const Json entry{{"kind", "action"},
                         {"sent_at", "2024-05-06T08:00:00.000Z"},
                         {"body", {{"at", "a"}}},
                         {"path", "/v1/attendance/clock-in"}};
        write(dir.filePath("sent.json"), json::dump(Json::array({entry})));
        SentJournal journal(dir.path());
        QVERIFY(!journal.load(kNow));
        QCOMPARE(json::dump(journal.entries), json::dump(Json::array({entry})));
        journal.record("/v1/attendance/clock-out", Json{{"at", "b"}}, kNow);
        waitTask(journal.save());
        QCOMPARE(reloaded(dir.path()).size(), std::size_t(2));
        QVERIFY(read(journal._file()).endsWith("\n]\n"));
    }

    void replacedEntriesAreCompacted() {
        QTemporaryDir dir;
        SentJournal journal(dir.path());
        journal.load(kNow);
        // The open window sent again every pass for a day: the file never holds much more than it needs.
        for (int pass = 0; pass < 2000; ++pass) {
            journal.record("/v1/tracker/activity", blocks({block(pass / 20 * 10, pass % 20)}), kNow);
            waitTask(journal.save());
        }
        const QByteArray text = read(journal._file());
        QCOMPARE(journal.entries.size(), std::size_t(100));
        QVERIFY2(text.count('\n') <= 2 * 100 + 64 + 2, QByteArray::number(text.count('\n')).constData());
        QCOMPARE(json::dump(reloaded(dir.path())), json::dump(journal.entries));
    }

    void pruneAndTitlesOffRewrite() {
        QTemporaryDir dir;
        SentJournal journal(dir.path());
        journal.load(kNow);
        journal.setTitles(true);
        journal.record(
            "/v1/tracker/apps",
            Json{{"started_at", "2024-05-06T08:00:00.000Z"},
                 {"items", {{{"app", "Mail"}, {"site", nullptr}, {"title", "Secret"}, {"seconds", 5}}}}},
            kNow);
        journal.record("/v1/attendance/clock-in", Json{{"at", "a"}}, kNow - days(2));
        waitTask(journal.save());
        QVERIFY(read(journal._file()).contains("Secret"));
        QVERIFY(journal.setTitles(false));
        QVERIFY(journal.prune(kNow));
        waitTask(journal.save());
        const QByteArray text = read(journal._file());
        QVERIFY(!text.contains("Secret"));
        QCOMPARE(reloaded(dir.path()).size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestSentJournal)
#include "test_sent_journal.moc"
