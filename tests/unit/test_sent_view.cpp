// "What was sent": the sent journal beside the state file and the view built from it and the outbox.
#include "app/service/sent_journal.h"
#include "app/ui/screens/home_screen.h"
#include "app/ui/screens/sent_dialog.h"
#include "app/ui/screens/sent_model.h"
#include "app/ui/theme.h"
#include "tests/support/app_state_fixture.h"
#include "tests/support/ui_find.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <ctime>

using namespace std::chrono;

namespace {

const char* const kBlockStart = "2024-05-06T09:00:00.000Z"; // the fixture's clock starts at 09:00 UTC

Json block(int active, const char* start = kBlockStart) {
    return Json{{"started_at", start},
                {"active_seconds", active},
                {"idle_seconds", 600 - active},
                {"keyboard_seconds", active / 2},
                {"mouse_seconds", active - active / 2},
                {"pattern_score", 7}};
}

Json summary(const char* title, const char* start = kBlockStart) {
    return Json{{"started_at", start},
                {"items", {{{"app", "Firefox"}, {"site", "GitHub"}, {"title", title}, {"seconds", 250}}}}};
}

// The journal's writes on their way have ended.
void journalWritten(const AppStateFixture& f) {
    while (f.journal()._writing())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

Json journalOnDisk(const AppStateFixture& f) {
    journalWritten(f);
    QFile file(f.journal()._file());
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    return json::parse(file.readAll()).value_or(Json());
}

QStringList statuses(const AppStateFixture& f) {
    QStringList out;
    for (const SentRow& row : sentRows(*f.app, f.clock.now()))
        out << row.title + QStringLiteral(": ") + row.status;
    return out;
}

QString allText(const AppStateFixture& f) {
    QStringList out;
    for (const SentRow& row : sentRows(*f.app, f.clock.now()))
        out << row.title << row.details;
    return out.join(QLatin1Char('\n'));
}

} // namespace

class TestSentView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // Days and "HH:MM" are local: pin the zone so the fixture's 09:00 UTC reads 09:00.
        qputenv("TZ", "UTC");
        tzset();
        buildTheme(*qApp);
    }

    void itemMovesFromWaitingToSentAfterAPass() {
        AppStateFixture f;
        f.signedIn();
        f.down = true;
        f.clock.advance(minutes(2));
        waitTask(f.app->clockIn());
        f.outbox().putBlock(block(420));
        QCOMPARE(statuses(f), (QStringList{"Clocked in 09:02: waiting to be sent",
                                           "Activity 09:00\u201309:10: waiting to be sent"}));
        QVERIFY(allText(f).contains(
            "Active 70% \u00B7 keyboard 3m\u00A030s \u00B7 mouse 3m\u00A030s \u00B7 pattern score 7"));
        QVERIFY(!QFile::exists(f.journal()._file()));

        f.down = false;
        f.clock.advance(minutes(3));
        waitTask(f.app->refresh());
        QCOMPARE(f.app->pending(), 0);
        QCOMPARE(statuses(f), (QStringList{"Clocked in 09:02: sent at 09:05",
                                           "Activity 09:00\u201309:10: sent at 09:05"}));

        // On disk: only what was sent, readable by the user alone.
        const Json disk = journalOnDisk(f);
        QCOMPARE(disk.size(), 2u);
        QCOMPARE(disk[0]["body"], f.requestsTo("/v1/attendance/clock-in").last().json());
        QCOMPARE(disk[1]["body"], block(420));
        QCOMPARE(QFile(f.journal()._file()).permissions() & 0x0077, QFileDevice::Permissions());
        QVERIFY(!QFile::exists(f.journal()._file() + ".tmp"));

        // The open block grows and is sent again: one row, the newest counts, waiting until it goes.
        f.outbox().putBlock(block(480));
        QCOMPARE(statuses(f).filter("Activity"),
                 QStringList{"Activity 09:00\u201309:10: waiting to be sent"});
        f.clock.advance(minutes(1));
        waitTask(f.app->refresh());
        QCOMPARE(statuses(f).filter("Activity"), QStringList{"Activity 09:00\u201309:10: sent at 09:06"});
        // On disk a newer sending of the same window waits a few minutes (it is sent again at every pass),
        // then is appended; a start reads one entry per window, the newest.
        QCOMPARE(journalOnDisk(f)[1]["body"]["active_seconds"], Json(420));
        f.outbox().putBlock(block(540));
        f.clock.advance(SentJournal::kAppendEvery);
        waitTask(f.app->refresh());
        journalWritten(f);
        SentJournal again(f.folder());
        again.load(f.clock.now());
        QCOMPARE(again.entries.size(), 2u);
        QCOMPARE(again.entries[1]["body"]["active_seconds"], Json(540));
    }

    void journalNeverHoldsMoreThanTwoDays() {
        AppStateFixture f;
        const auto entry = [](const char* sentAt) {
            return Json{{"kind", "action"},
                        {"sent_at", sentAt},
                        {"body", {{"at", sentAt}}},
                        {"path", "/v1/attendance/clock-in"}};
        };
        QDir().mkpath(f.folder());
        QFile file(f.folder() + "/sent.json");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            json::dump(Json::array({entry("2024-05-04T23:59:00.000Z"), entry("2024-05-05T00:00:00.000Z"),
                                    entry("2024-05-06T08:00:00.000Z"), Json("damaged")})));
        file.close();

        f.signedIn(); // start-up prunes: the day before yesterday goes
        QCOMPARE(journalOnDisk(f).size(), 2u);
        QCOMPARE(journalOnDisk(f)[0]["sent_at"], Json("2024-05-05T00:00:00.000Z"));

        // Past midnight the first tick drops what is now older than yesterday.
        f.clock.set(fixture::start() + hours(15)); // 2024-05-07 00:00
        f.tick();
        QCOMPARE(journalOnDisk(f).size(), 1u);
        QCOMPARE(journalOnDisk(f)[0]["sent_at"], Json("2024-05-06T08:00:00.000Z"));
        QVERIFY(statuses(f).isEmpty());            // yesterday's entries are not today's data
        f.clock.set(fixture::start() + hours(39)); // 2024-05-08 00:00
        f.tick();
        QCOMPARE(journalOnDisk(f), Json::array());
    }

    void titlesOffNeverShowATitle() {
        AppStateFixture f;
        f.signedIn(); // the fixture's rules: application tracking and titles off
        QVERIFY(!f.apps().titles());
        // A summary queued while titles were on may still carry them: neither the view nor the journal shows
        // them while they are off.
        f.outbox().putApps(summary("Secret plan"));
        QVERIFY(allText(f).contains("Firefox \u00B7 GitHub \u00B7 4m\u00A010s"));
        QVERIFY(!allText(f).contains("Secret"));
        waitTask(f.app->refresh());
        QVERIFY(!allText(f).contains("Secret"));
        QCOMPARE(journalOnDisk(f)[0]["body"]["items"][0]["title"], Json(nullptr));

        // Titles on: kept and shown; switched off again: removed from the journal on disk too.
        f.applyRules(Json{{"apps", {{"enabled", true}, {"titles", true}}}});
        f.outbox().putApps(summary("Release notes", "2024-05-06T09:10:00.000Z"));
        waitTask(f.app->refresh());
        QVERIFY(allText(f).contains("\"Release notes\""));
        QVERIFY(json::dump(journalOnDisk(f)).contains("Release notes"));
        f.applyRules(Json{{"apps", {{"enabled", true}, {"titles", false}}}});
        QVERIFY(!allText(f).contains("Release notes"));
        QVERIFY(!json::dump(journalOnDisk(f)).contains("Release notes"));
    }

    void signOutRemovesTheJournal() {
        AppStateFixture f;
        f.signedIn();
        f.outbox().putBlock(block(300));
        waitTask(f.app->refresh());
        journalWritten(f);
        QVERIFY(QFile::exists(f.journal()._file()));
        f.outbox().putBlock(block(360)); // flushed by the sign-out itself
        waitTask(f.app->logout());
        QVERIFY(!QFile::exists(f.journal()._file()));
        QCOMPARE(f.journal().entries, Json::array());
        // A request of the ended session that is accepted late leaves nothing behind either.
        f.api.onAccepted("/v1/tracker/activity", Json{{"blocks", Json::array({block(400)})}},
                         QString("token-1"));
        QVERIFY(!QFile::exists(f.journal()._file()));
    }

    void failingJournalWriteNeverBlocksSending() {
        AppStateFixture f;
        f.signedIn();
        // A folder where the temporary file should go: every journal write fails.
        QVERIFY(QDir().mkpath(f.journal()._file() + ".tmp"));
        f.outbox().putBlock(block(300));
        waitTask(f.app->refresh());
        QCOMPARE(f.app->pending(), 0);
        QVERIFY(!f.app->error);
        QCOMPARE(f.requestsTo("/v1/tracker/activity").size(), 1);
        QCOMPARE(f.onDisk()["outbox"], Json::array());
    }

    void screenshotsShowTheirThumbnailAndState() {
        AppStateFixture f;
        f.signedIn();
        const QString thumb = f.folder() + "/t.jpg";
        QFile t(thumb);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.close();
        const auto shot = [&](const char* key, const char* taken, const char* status, const QString& file) {
            return Json{
                {"key", key},    {"taken_at", taken}, {"delete_until", taken}, {"blurred", true},
                {"width", 1600}, {"height", 900},     {"status", status},      {"thumb", file.toStdString()}};
        };
        f.store->data["shots"] =
            Json::array({shot("3", "2024-05-06T08:40:00.000Z", "pending", thumb),
                         shot("2", "2024-05-06T08:30:00.000Z", "uploaded", f.folder() + "/gone.jpg"),
                         shot("1", "2024-05-06T08:20:00.000Z", "deleted", thumb)});
        f.journal().record("/v1/tracker/screenshots",
                           Json{{"device_id", "dev-1"}, {"taken_at", "2024-05-06T08:30:00.000Z"}},
                           f.clock.now());
        const auto rows = sentRows(*f.app, f.clock.now());
        QCOMPARE(rows.size(), 3u);
        QCOMPARE(rows[0].status, QString("waiting to be sent"));
        QCOMPARE(rows[0].thumb, thumb);
        QCOMPARE(rows[0].details, QStringList{"Blurred"});
        QCOMPARE(rows[1].status, QString("sent at 09:00"));
        QVERIFY(rows[1].thumb.isEmpty()); // its file is gone
        QCOMPARE(rows[2].status, QString("deleted"));
        QVERIFY(rows[2].thumb.isEmpty());
        QVERIFY(!f.journal().entries[0]["body"].contains("device_id"));
    }

    void awayDecisionsAndTimerActions() {
        AppStateFixture f;
        f.signedIn();
        f.down = true;
        waitTask(f.app->startTimer(QString("p1"), std::nullopt, QString("  layout ")));
        f.outbox().addAction("/v1/tracker/idle", Json{{"device_id", "dev-1"},
                                                      {"started_at", "2024-05-06T08:10:00.000Z"},
                                                      {"ended_at", "2024-05-06T08:35:00.000Z"},
                                                      {"decision", "kept"},
                                                      {"reason", "Meeting"}});
        const auto rows = sentRows(*f.app, f.clock.now());
        QCOMPARE(rows.size(), 2u);
        QCOMPARE(rows[0].title, QString("Timer started 09:00"));
        QCOMPARE(rows[0].details, QStringList{"Website \u00B7 layout"});
        QCOMPARE(rows[1].title, QString("Away time 08:10\u201308:35"));
        QCOMPARE(rows[1].details, QStringList{"Counted as work \u00B7 Meeting"});
    }

    void viewFromTheHomeScreenWithTheKeyboard() {
        AppStateFixture f;
        f.signedIn(fixture::state(true));
        HomeScreen screen(*f.app, StartAtLoginLink{[] { return false; }, [](bool) {}});
        screen.resize(400, 700);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        auto* link = ui::find<QPushButton>(&screen, "What was sent");
        QVERIFY(link);
        QVERIFY(link->focusPolicy() & Qt::TabFocus);
        link->setFocus();
        QTest::keyClick(link, Qt::Key_Space);
        auto* sheet = screen.findChild<SentDialog*>();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->geometry(), screen.rect());
        QVERIFY(ui::find<QWidget>(sheet, "Nothing from today yet."));
        QVERIFY(ui::find<QWidget>(sheet, "Sent items"));
        QVERIFY(ui::find<QPushButton>(sheet, "Close"));

        // It follows the state while open.
        f.outbox().putBlock(block(300));
        f.app->notify();
        QTRY_VERIFY(ui::find<QWidget>(sheet, "Activity 09:00\u201309:10, waiting to be sent"));
        QVERIFY(!ui::find<QWidget>(sheet, "Nothing from today yet."));

        QPointer<SentDialog> open = sheet;
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!open);
    }
};

QTEST_MAIN(TestSentView)
#include "test_sent_view.moc"
