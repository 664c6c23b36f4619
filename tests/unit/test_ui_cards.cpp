// The activity, screenshot and update cards against a real application state.
#include "app/ui/screens/activity_card.h"
#include "app/ui/screens/shots_card.h"
#include "app/ui/screens/update_banner.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/eyebrow.h"
#include "app/ui/widgets/progress_line.h"
#include "app/ui/widgets/shot_thumb.h"
#include "tests/support/app_state_fixture.h"
#include "tests/support/fakes/fake_opener.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <ctime>

using namespace std::chrono;

namespace {

QStringList shownTexts(const QWidget* root) {
    QStringList out;
    for (const QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisibleTo(root) && !l->text().isEmpty() && !qobject_cast<const Eyebrow*>(l))
            out << l->text();
    for (const QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(root))
            out << "[" + b->text() + "]";
    return out;
}

template <typename Card> struct Shown {
    QWidget window;
    Card* card;
    explicit Shown(AppState& app) : card(new Card(app, &window)) {
        window.resize(400, 500);
        card->setGeometry(0, 0, 400, 480);
        window.show();
    }
};

Instant localTime(int h, int m, int s) {
    return Instant(
        milliseconds(QDateTime(QDate(2024, 5, 6), QTime(h, m, s), Qt::LocalTime).toMSecsSinceEpoch()));
}

Json shot(const std::string& key, Instant taken, const char* status, const QString& thumb) {
    return {{"key", key},
            {"taken_at", timefmt::iso(taken)},
            {"delete_until", timefmt::iso(taken + minutes(10))},
            {"status", status},
            {"thumb", thumb.toStdString()}};
}

} // namespace

class TestUiCards : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        qputenv("TZ", "Europe/Berlin");
        tzset();
        buildTheme(*qApp);
    }

    void activity_data() {
        QTest::addColumn<bool>("clockedIn");
        QTest::addColumn<int>("active"); // seconds of a 100-second block; -1: 20 counted seconds
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<qreal>("fill");
        QTest::addColumn<QRgb>("colour");
        const QString today = "1h 35m on tasks today";
        QTest::newRow("not tracking, with a live block")
            << false << 73
            << QStringList{today, "Activity is only counted while you are clocked in or a timer is running."}
            << 0.73 << theme::accent;
        QTest::newRow("20 seconds") << true << -1
                                    << QStringList{today, "Measuring this 10-minute block\u2026"} << 0.0
                                    << theme::warning;
        QTest::newRow("49 %") << true << 49 << QStringList{today, "Active 49% of this 10-minute block"}
                              << 0.49 << theme::warning;
        QTest::newRow("50 %") << true << 50 << QStringList{today, "Active 50% of this 10-minute block"} << 0.5
                              << theme::accent;
    }
    void activity() {
        QFETCH(bool, clockedIn);
        QFETCH(int, active);
        QFETCH(QStringList, texts);
        QFETCH(qreal, fill);
        QFETCH(QRgb, colour);
        AppStateFixture f;
        f.signedIn(fixture::state(clockedIn, nullptr, 0, 95));
        Block block;
        block.started_at = blockStart(f.clock.now());
        block.active_seconds = active < 0 ? 10 : active;
        block.idle_seconds = active < 0 ? 10 : 100 - active;
        f.acc().openBlock = block;
        Shown<ActivityCard> s(*f.app);
        f.app->notify();
        QCOMPARE(shownTexts(s.card), texts);
        const auto* bar = s.card->findChild<ProgressLine*>();
        QCOMPARE(bar->isVisibleTo(s.card), clockedIn);
        if (clockedIn) {
            QCOMPARE(bar->value(), fill);
            QCOMPARE(bar->fill(), QColor(colour));
        }
    }

    void screenshotRows() {
        AppStateFixture f;
        f.signedIn(fixture::state(true));
        f.shotKeeper().configure("blurred", 5, 15);
        QDir().mkpath(f.file("thumbs"));
        const QString thumb = f.file("thumbs/s7.jpg");
        QImage image(160, 90, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(thumb));

        // Newest first: 107 at 14:03:20 down to 100 an hour earlier; a deleted one in between is never
        // listed.
        const Instant newest = localTime(14, 3, 20);
        Json list = Json::array();
        for (int i = 7; i >= 0; --i) {
            list.push_back(shot(std::to_string(100 + i), newest - minutes(8 * (7 - i)),
                                i == 7 ? "pending" : "sent", i == 7 ? thumb : f.file("thumbs/missing.jpg")));
            if (i == 6)
                list.push_back(shot("99", newest - minutes(5), "deleted", thumb));
        }
        f.store->data["shots"] = list;
        f.clock.set(newest + seconds(30));
        Shown<ShotsCard> s(*f.app);
        f.app->notify();

        const QStringList texts = shownTexts(s.card);
        QCOMPARE(texts.mid(0, 2), (QStringList{"Blurred, every 5\u201315 min",
                                               "Taken at a random moment while you track time. You can "
                                               "delete each one within 10 minutes."}));
        const auto thumbs = s.card->findChildren<ShotThumb*>();
        QCOMPARE(thumbs.size(), 6);
        QVERIFY2(texts.contains("14:03"), qPrintable(texts.join("|")));
        QVERIFY(texts.contains("Waiting to send"));
        QVERIFY(texts.contains("[Delete (until 14:13)]"));
        QVERIFY(texts.contains("13:23") && !texts.contains("13:15")); // the sixth and seventh newest
        QVERIFY(texts.contains("[Delete (until 14:05)]"));            // taken 13:55:20
        QCOMPARE(texts.count("Kept"), 4);

        ShotThumb* first = nullptr;
        for (ShotThumb* t : thumbs)
            if (t->hasImage())
                first = t;
        QVERIFY(first);
        QCOMPARE(first->accessibleName(), QString("Screenshot thumbnail"));
        QCOMPARE(thumbs.size() - 1, int(std::count_if(thumbs.begin(), thumbs.end(),
                                                      [](ShotThumb* t) { return !t->hasImage(); })));

        // Ticks read nothing again; a removed file shows as an empty box at the next update.
        for (int i = 0; i < 5; ++i)
            f.app->notify();
        QCOMPARE(first->reads(), 1);
        QFile::remove(thumb);
        f.clock.set(newest + minutes(10));
        f.app->notify();
        QVERIFY(!first->hasImage());
        QCOMPARE(shownTexts(s.card).count("Kept"), 6);
    }

    // Deleting does not wait for another action to finish.
    void deleteWhileBusy() {
        AppStateFixture f;
        f.signedIn(fixture::state(true));
        f.shotKeeper().configure("full", 10, 10);
        f.store->data["shots"] = Json::array({shot("1", f.clock.now(), "pending", QString())});
        Shown<ShotsCard> s(*f.app);
        f.app->busy = true;
        f.app->notify();
        QAbstractButton* del = nullptr;
        for (QAbstractButton* b : s.card->findChildren<QAbstractButton*>())
            if (b->text().startsWith("Delete"))
                del = b;
        QVERIFY(del && del->isEnabled());
        del->click();
        QTRY_COMPARE(f.shotKeeper().visible().size(), 0u);
        QTRY_COMPARE(shownTexts(s.card),
                     (QStringList{"every 10 min", "Taken at a random moment while you track time. "
                                                  "You can delete each one within 10 minutes."}));
    }

    // A double press on a slow service sends one deletion and shows no false error; the keyboard then
    // rests on the card, not on the next screenshot's "Delete".
    void deleteOncePerRecord() {
        AppStateFixture f;
        f.signedIn(fixture::state(true));
        f.shotKeeper().configure("full", 10, 10);
        Json first = shot("1", f.clock.now(), "uploaded", QString());
        first["id"] = 41;
        Json second = shot("2", f.clock.now() - minutes(1), "uploaded", QString());
        second["id"] = 42;
        f.store->data["shots"] = Json::array({first, second});
        auto deletes = std::make_shared<int>(0);
        const auto slowOnce = [deletes](const TestRequest&) {
            return ++*deletes == 1 ? TestReply::json(200, Json::object()).after(milliseconds(200))
                                   : TestReply::json(404, Json{{"error", "This screenshot does not exist."}});
        };
        f.route("DELETE", "/v1/screenshots/41", slowOnce);
        f.route("DELETE", "/v1/screenshots/42", slowOnce);
        Shown<ShotsCard> s(*f.app);
        s.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.window));
        QList<QAbstractButton*> dels;
        for (QAbstractButton* b : s.card->findChildren<QAbstractButton*>())
            if (b->isVisibleTo(s.card) && b->text().startsWith("Delete"))
                dels << b;
        QCOMPARE(dels.size(), 2);
        QAbstractButton* del = dels.first();
        del->setFocus(Qt::TabFocusReason);
        QTest::keyClick(del, Qt::Key_Space);
        QTest::keyClick(del, Qt::Key_Space);
        QTRY_COMPARE(f.shotKeeper().visible().size(), 1u);
        QTest::qWait(50);
        QCOMPARE(*deletes, 1);
        QVERIFY(!f.app->error);
        QVERIFY(f.app->notice);
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        const auto* button = qobject_cast<QAbstractButton*>(focus);
        QVERIFY2(!button || !button->text().startsWith("Delete"), qPrintable(button ? button->text() : ""));
    }

    void updateOffer_data() {
        QTest::addColumn<QByteArray>("offer");
        QTest::addColumn<bool>("packageManager"); // the package manager installs new versions (Linux)
        QTest::addColumn<QStringList>("texts");
        const Json installable = {{"available", true},
                                  {"version", "1.2.0"},
                                  {"download_url", "https://x.test/o.exe"},
                                  {"sha256", std::string(64, 'a')},
                                  {"notes", "Faster sync"}};
        QTest::newRow("installable") << json::dump(installable) << false
                                     << QStringList{"Version 1.2.0 is ready.", "Faster sync",
                                                    "[Install update]"};
        const Json refused = {{"available", true},
                              {"version", "2.0.0"},
                              {"mandatory", true},
                              {"download_url", "http://x.test/o.exe"}};
        QTest::newRow("required, refused") << json::dump(refused) << false
                                           << QStringList{"Version 2.0.0 is ready (required).", "[Download]"};
        const QString packaged =
            QStringLiteral("Your system's package manager installs it. Tracking goes on until then.");
        QTest::newRow("package manager, installable")
            << json::dump(installable) << true
            << QStringList{"Version 1.2.0 is available.", packaged, "Faster sync"};
        QTest::newRow("package manager, required")
            << json::dump(refused) << true << QStringList{"Version 2.0.0 is available (required).", packaged};
    }
    void updateOffer() {
        QFETCH(QByteArray, offer);
        QFETCH(bool, packageManager);
        QFETCH(QStringList, texts);
        AppStateFixture f;
        f.signedIn();
        f.updater().installer =
            packageManager ? platform::UpdateInstaller::packageManager : platform::UpdateInstaller::program;
        f.app->update = json::parse(offer);
        Shown<UpdateBanner> s(*f.app);
        f.app->notify();
        QCOMPARE(shownTexts(s.card), texts);
        // The information state has no button at all: nothing to press that would download a file.
        QCOMPARE(bool(s.card->findChild<QAbstractButton*>()) &&
                     s.card->findChild<QAbstractButton*>()->isVisibleTo(s.card),
                 !packageManager);
    }

    void downloadOpensOnlyWebAddresses() {
        FakeOpener opener;
        AppStateFixture f;
        f.signedIn();
        f.updater().installer = platform::UpdateInstaller::program;
        f.app->update = Json{{"available", true}, {"version", "2.0.0"}};
        Shown<UpdateBanner> s(*f.app);
        f.app->notify();
        auto* button = s.card->findChild<QAbstractButton*>();
        QCOMPARE(button->text(), QString("Download"));
        button->click();
        (*f.app->update)["download_url"] = "http://x.test/o.exe";
        f.app->notify();
        button->click();
        QTRY_COMPARE(opener.calls().size(), 1);
        QCOMPARE(opener.calls()[0], QStringList{"http://x.test/o.exe"});
    }

    void downloadProgress_data() {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("line");
        QTest::newRow("42 %") << 0.42 << "Downloading version 1.2.0\u2026 42%";
        QTest::newRow("0.999") << 0.999 << "Downloading version 1.2.0\u2026 100%";
    }
    void downloadProgress() {
        QFETCH(double, progress);
        QFETCH(QString, line);
        AppStateFixture f;
        f.signedIn();
        f.updater().installer = platform::UpdateInstaller::program;
        f.app->update = Json{{"available", true}, {"version", "1.2.0"}, {"notes", "n"}};
        Shown<UpdateBanner> s(*f.app);
        f.app->downloadProgress = progress;
        f.app->notify();
        QCOMPARE(shownTexts(s.card), QStringList{line});
        const auto* bar = s.card->findChild<ProgressLine*>();
        QVERIFY(bar->isVisibleTo(s.card));
        QCOMPARE(bar->value(), progress);
        f.app->downloadProgress.reset();
        f.app->notify();
        QCOMPARE(shownTexts(s.card), (QStringList{"Version 1.2.0 is ready.", "n", "[Download]"}));
        QVERIFY(!bar->isVisibleTo(s.card));
    }
};

QTEST_MAIN(TestUiCards)
#include "test_ui_cards.moc"
