// Renders the sign-in and home screens in typical states to PNG files, so a person can look at them.
// Runs a real AppState against a local scripted service and a fixed clock; use scripts/screenshots.sh,
// which runs it on Xvfb with the real X11 platform at scale 1 and 1.5.
//
//   render_screens <output folder> <suffix>     e.g. render_screens shots @1x

#include "app/core/app_messages.h"
#include "app/ui/screens/home_screen.h"
#include "app/ui/screens/login_screen.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/labeled_field.h"
#include "tests/support/app_state_fixture.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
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
        f.app->outbox->addAction("/v1/time/timer/start", Json::object());
        f.app->outbox->addAction("/v1/time/timer/stop", Json::object());
        f.app->notice = messages::offlineSaved();
        f.app->notify();
        HomeScreen screen(*f.app, _link());
        _shoot(screen, QStringLiteral("home-offline"));
    }
    return failures == 0 ? 0 : 1;
}
