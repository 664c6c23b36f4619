// Renders the sign-in and home screens in typical states to PNG files, so a person can look at them.
// Runs a real AppState against a local scripted service and a fixed clock; use scripts/screenshots.sh,
// which runs it on Xvfb with the real X11 platform at scale 1 and 1.5.
//
//   render_screens <output folder> <suffix>     e.g. render_screens shots @1x

#include "app/service/sent_journal.h"
#include "app/state/app_messages.h"
#include "app/ui/screens/home_screen.h"
#include "app/ui/screens/login_screen.h"
#include "app/ui/screens/sent_dialog.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/labeled_field.h"
#include "tests/support/app_state_fixture.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTextStream>

namespace {

QString outDir;
QString suffix;
int failures = 0;

void _shoot(QWidget& screen, const QString& name) {
    screen.setWindowTitle(QStringLiteral("Orvalen"));
    screen.resize(400, 700);
    screen.show();
    if (!QTest::qWaitForWindowExposed(&screen))
        ++failures;
    QTest::qWait(150);
    const QString file = QDir(outDir).filePath(name + suffix + QStringLiteral(".png"));
    if (!screen.grab().save(file))
        ++failures;
    QTextStream(stdout) << file << '\n';
}

Json _late(int lateMinutes, int worked) {
    Json st = fixture::state(true, nullptr, worked);
    st["attendance"]["summary"]["late_minutes"] = lateMinutes;
    return st;
}

StartAtLoginLink _link() {
    return {[] { return true; }, [](bool) {}};
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        QTextStream(stderr) << "usage: render_screens <output folder> <suffix>\n";
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[1]);
    suffix = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(outDir);
    qputenv("TZ", "UTC");
    buildTheme(app);

    {
        AppStateFixture f;
        waitTask(f.app->init());
        {
            LoginScreen screen(*f.app);
            _shoot(screen, QStringLiteral("login-empty"));
        }
        {
            f.app->error = messages::cannotReach();
            f.app->notify();
            LoginScreen screen(*f.app);
            screen.findChildren<QLineEdit*>().at(0)->setText(QStringLiteral("ada@example.com"));
            _shoot(screen, QStringLiteral("login-error"));
        }
        {
            f.app->error.reset();
            f.app->busy = true;
            LoginScreen screen(*f.app);
            const auto edits = screen.findChildren<QLineEdit*>();
            edits.at(0)->setText(QStringLiteral("ada@example.com"));
            edits.at(1)->setText(QStringLiteral("correct horse"));
            edits.at(1)->setFocus();
            f.app->notify();
            _shoot(screen, QStringLiteral("login-busy"));
        }
    }
    {
        AppStateFixture f;
        f.signedIn(fixture::state(false));
        HomeScreen screen(*f.app, _link());
        _shoot(screen, QStringLiteral("home-idle"));
    }
    {
        AppStateFixture f;
        f.signedIn(_late(12, 47));
        HomeScreen screen(*f.app, _link());
        _shoot(screen, QStringLiteral("home-late"));
    }
    {
        AppStateFixture f;
        f.signedIn(fixture::state(true, nullptr, 125));
        f.app->online = false;
        f.app->lastSyncAt = fixture::start();
        f.outbox().addAction("/v1/time/timer/start", Json::object());
        f.outbox().addAction("/v1/time/timer/stop", Json::object());
        f.app->notice = messages::offlineSaved();
        f.app->notify();
        HomeScreen screen(*f.app, _link());
        _shoot(screen, QStringLiteral("home-offline"));
    }
    {
        // The README's picture: clocked in with a timer running, the activity and screenshot cards below.
        AppStateFixture f;
        f.signedIn(fixture::state(true, fixture::runningRecord(), 152));
        f.shotKeeper().configure("blurred", 5, 15);
        const QString thumb = f.folder() + QStringLiteral("/1714988580000_t.jpg");
        QImage picture(400, 225, QImage::Format_RGB32);
        picture.fill(QColor(0x2B, 0x4C, 0x7E));
        QPainter(&picture).fillRect(30, 30, 200, 120, QColor(0xE8, 0xEC, 0xF4));
        picture.save(thumb);
        f.store->data["shots"] = Json::array({Json{{"key", "1714988580000"},
                                                   {"taken_at", "2024-05-06T09:43:00.000Z"},
                                                   {"delete_until", "2024-05-06T09:53:00.000Z"},
                                                   {"blurred", true},
                                                   {"width", 1600},
                                                   {"height", 900},
                                                   {"status", "uploaded"},
                                                   {"thumb", thumb.toStdString()}}});
        f.store->data["recent"] = Json::array(
            {Json{{"project_id", "p1"},
                  {"task_id", "t1"},
                  {"note", nullptr},
                  {"label", "Website \u00B7 Design"}},
             Json{{"project_id", "p2"}, {"task_id", nullptr}, {"note", nullptr}, {"label", "Mobile"}}});
        f.clock.set(fixture::start() + std::chrono::minutes(47));
        f.app->notify();
        HomeScreen screen(*f.app, _link());
        _shoot(screen, QStringLiteral("home-running"));
    }
    {
        // "What was sent" over the home screen: a waiting block and summary, sent work and screenshots.
        AppStateFixture f;
        f.signedIn(fixture::state(true, nullptr, 85));
        f.apps().setTitles(true);
        f.journal().setTitles(true);
        const QString thumb = f.folder() + QStringLiteral("/1714987380000_t.jpg");
        QImage picture(400, 225, QImage::Format_RGB32);
        picture.fill(QColor(0x2B, 0x4C, 0x7E));
        QPainter(&picture).fillRect(30, 30, 200, 120, QColor(0xE8, 0xEC, 0xF4));
        picture.save(thumb);
        const auto at = [&](int minute) { return fixture::start() + std::chrono::minutes(minute); };
        const auto blockAt = [](const char* start, int active, int score) {
            return Json{{"started_at", start},
                        {"active_seconds", active},
                        {"idle_seconds", 600 - active},
                        {"keyboard_seconds", active / 3},
                        {"mouse_seconds", active - active / 3},
                        {"pattern_score", score}};
        };
        f.journal().record(QStringLiteral("/v1/attendance/clock-in"),
                           Json{{"source", "tracker"}, {"at", "2024-05-06T08:58:12.000Z"}}, at(0));
        f.journal().record(QStringLiteral("/v1/tracker/activity"),
                           Json{{"blocks", Json::array({blockAt("2024-05-06T09:00:00.000Z", 512, 4)})}},
                           at(10));
        f.journal().record(QStringLiteral("/v1/tracker/apps"),
                           Json{{"started_at", "2024-05-06T09:00:00.000Z"},
                                {"items",
                                 {{{"app", "Visual Studio Code"},
                                   {"site", nullptr},
                                   {"title", "app_state.cpp"},
                                   {"seconds", 402}},
                                  {{"app", "Google Chrome"},
                                   {"site", "GitHub"},
                                   {"title", "Pull requests"},
                                   {"seconds", 131}}}}},
                           at(10));
        f.journal().record(QStringLiteral("/v1/tracker/screenshots"),
                           Json{{"taken_at", "2024-05-06T09:03:00.000Z"}}, at(3));
        f.store->data["shots"] = Json::array({Json{{"key", "1714986180000"},
                                                   {"taken_at", "2024-05-06T09:03:00.000Z"},
                                                   {"delete_until", "2024-05-06T09:13:00.000Z"},
                                                   {"blurred", true},
                                                   {"width", 1600},
                                                   {"height", 900},
                                                   {"status", "uploaded"},
                                                   {"thumb", thumb.toStdString()}}});
        f.outbox().putBlock(blockAt("2024-05-06T09:10:00.000Z", 301, 11));
        f.outbox().addAction("/v1/tracker/idle", Json{{"device_id", "dev-1"},
                                                      {"started_at", "2024-05-06T09:12:00.000Z"},
                                                      {"ended_at", "2024-05-06T09:19:00.000Z"},
                                                      {"decision", "kept"},
                                                      {"reason", "Phone call"}});
        f.clock.set(at(21));
        f.app->notify();
        HomeScreen screen(*f.app, _link());
        _shoot(screen, QStringLiteral("home-links"));
        openSentDialog(&screen, *f.app);
        _shoot(screen, QStringLiteral("sent-view"));
    }
    return failures == 0 ? 0 : 1;
}
