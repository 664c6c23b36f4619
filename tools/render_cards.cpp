// Pictures of the home screen's cards, the away-time overlay and the privacy sheet in fixed states, for
// people to look at: render_cards <output folder> <suffix> writes one PNG per case at the scale of the run
// (scripts/screenshots.sh runs it on Xvfb at scale 1 and 1.5). The state comes from a real application
// state on a fake clock and a local scripted service.
#include "app/ui/screens/activity_card.h"
#include "app/ui/screens/away_overlay.h"
#include "app/ui/screens/home_screen.h"
#include "app/ui/screens/privacy_dialog.h"
#include "app/ui/screens/shots_card.h"
#include "app/ui/screens/timer_card.h"
#include "app/ui/screens/update_banner.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/labeled_chooser.h"
#include "tests/support/app_state_fixture.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <cstdio>
#include <ctime>
#include <functional>

using namespace std::chrono;

namespace {

QString outDir;
QString suffix;

Instant localTime(int h, int m, int s = 0) {
    return Instant(
        milliseconds(QDateTime(QDate(2024, 5, 6), QTime(h, m, s), Qt::LocalTime).toMSecsSinceEpoch()));
}

Json projects() {
    return Json::array(
        {{{"id", "p1"},
          {"name", "Website relaunch"},
          {"color", "#6366F1"},
          {"tasks",
           {{{"id", "t1"}, {"title", "Design review"}, {"mine", false}},
            {{"id", "t2"}, {"title", "Landing page"}, {"mine", true}}}}},
         {{"id", "p2"}, {"name", "Mobile app"}, {"color", "#F59E0B"}, {"tasks", Json::array()}},
         {{"id", "p3"}, {"name", "Internal"}, {"tasks", Json::array()}}});
}

Json recent() {
    return Json::array(
        {{{"project_id", "p1"},
          {"task_id", "t2"},
          {"note", nullptr},
          {"label", "Website relaunch \u00B7 Landing page"}},
         {{"project_id", "p2"}, {"task_id", nullptr}, {"note", nullptr}, {"label", "Mobile app"}},
         {{"project_id", nullptr}, {"task_id", nullptr}, {"note", nullptr}, {"label", "No project"}}});
}

Json running() {
    return {{"started_at", "2024-05-06T07:54:51.000Z"},
            {"project_id", "p1"},
            {"project", "Website relaunch"},
            {"color", "#6366F1"},
            {"task_id", "t2"},
            {"task", "Landing page"},
            {"note", "Hero section and pricing table"}};
}

// A signed-in state whose configuration holds the demo projects.
struct Scene {
    AppStateFixture f;
    explicit Scene(Json st = fixture::state(true, nullptr, 0, 95)) {
        Json config = fixture::config(st);
        config["projects"] = projects();
        config["privacy"] = {
            {"recorded",
             {"Hours on the clock and on the timer", "Active share of each 10-minute block",
              "Applications and web sites in use", "Blurred screenshots"}},
            {"not_recorded",
             {"What you type", "Private messages and passwords", "Your camera or microphone"}}};
        f.standardRoutes(st);
        f.route("GET", AppStateFixture::configPath(), TestReply::json(200, config));
        f.seedSession(config);
        waitTask(f.app->init());
        // The first pass's heartbeat would replace what a case sets.
        while (f.app->syncing)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        f.store->data["recent"] = recent();
    }
};

// The window's background with `content` in a 400-wide column, saved as NAME.png. With a height, the
// content fills the whole window (overlays); without, the picture ends under the content.
void shoot(const QString& name, QWidget* content, int height = 0, std::function<void(QWidget&)> after = {}) {
    QWidget page;
    page.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&page);
    const int margin = height > 0 ? 0 : 16;
    column->setContentsMargins(margin, margin, margin, margin);
    content->setParent(&page);
    column->addWidget(content, 1);
    page.resize(400, height > 0 ? height : 900);
    page.show();
    QApplication::processEvents();
    if (after)
        after(page);
    QApplication::processEvents();
    QRect area = page.rect();
    if (height == 0) {
        column->setStretch(0, 0);
        column->addStretch(1);
        QApplication::processEvents();
        area.setHeight(content->geometry().bottom() + 1 + margin);
    }
    const QString file = QDir(outDir).filePath(name + suffix + QStringLiteral(".png"));
    if (qEnvironmentVariableIsSet("RENDER_DEBUG"))
        std::printf("%s visible=%d hidden=%d geo=%d,%d %dx%d\n", qPrintable(name), content->isVisible(),
                    content->isHidden(), content->x(), content->y(), content->width(), content->height());
    page.grab(area).save(file);
    std::printf("%s\n", qPrintable(file));
}

void writeThumb(const QString& path, QColor a, QColor b) {
    QImage image(320, 180, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), a);
    p.fillRect(QRect(0, 0, 320, 28), b);
    p.fillRect(QRect(20, 50, 180, 100), b.lighter(130));
    p.end();
    image.save(path);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QApplication app(argc, argv);
    buildTheme(app);
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    suffix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(outDir);

    {
        Scene s;
        auto* card = new TimerCard(*s.f.app);
        shoot("timer_form", card, 0, [&](QWidget&) {
            auto* project = card->findChild<LabeledChooser*>();
            project->setCurrentIndex(1);
            Q_EMIT project->activated(1);
            QApplication::processEvents();
        });
    }
    {
        Scene s(fixture::state(true, running(), 0, 95));
        shoot("timer_running", new TimerCard(*s.f.app));
    }
    for (int percent : {49, 73}) {
        Scene s;
        Block block;
        block.started_at = blockStart(s.f.clock.now());
        block.active_seconds = percent * 3;
        block.idle_seconds = (100 - percent) * 3;
        s.f.acc().openBlock = block;
        shoot(QStringLiteral("activity_%1").arg(percent), new ActivityCard(*s.f.app));
    }
    {
        Scene s;
        s.f.shotKeeper().configure("blurred", 5, 15);
        QTemporaryDir thumbs;
        const Instant newest = localTime(14, 3, 20);
        Json list = Json::array();
        const QColor colours[] = {QColor("#1E3A8A"), QColor("#14532D"), QColor("#7C2D12")};
        for (int i = 0; i < 3; ++i) {
            const QString path = thumbs.filePath(QStringLiteral("t%1.jpg").arg(i));
            if (i < 2)
                writeThumb(path, colours[i], colours[(i + 1) % 3]);
            const Instant taken = newest - minutes(9 * i);
            list.push_back({{"key", std::to_string(1000 + i)},
                            {"taken_at", timefmt::iso(taken)},
                            {"delete_until", timefmt::iso(taken + minutes(10))},
                            {"status", i == 0 ? "pending" : "sent"},
                            {"thumb", path.toStdString()}});
        }
        s.f.store->data["shots"] = list;
        s.f.clock.set(newest + seconds(40));
        shoot("shots_3_rows", new ShotsCard(*s.f.app));
    }
    {
        Scene s;
        s.f.app->update =
            Json{{"available", true},
                 {"version", "1.2.0"},
                 {"mandatory", true},
                 {"download_url", "https://example.com/OrvalenSetup-1.2.0.exe"},
                 {"sha256", std::string(64, 'a')},
                 {"notes", "Faster sync after the computer wakes up; fixes for the tray menu."}};
        s.f.updater().installer = platform::UpdateInstaller::program; // the program installs it (Windows)
        shoot("update_offer", new UpdateBanner(*s.f.app));
        // Where the package manager installs new versions (Linux): the offer as information only.
        s.f.updater().installer = platform::UpdateInstaller::packageManager;
        shoot("update_packaged", new UpdateBanner(*s.f.app));
        s.f.updater().installer = platform::UpdateInstaller::program;
        s.f.app->downloadProgress = 0.42;
        shoot("update_42", new UpdateBanner(*s.f.app));
    }
    {
        Scene s(fixture::state(true, running(), 0, 95));
        auto* home = new HomeScreen(*s.f.app, StartAtLoginLink{[] { return true; }, [](bool) {}});
        shoot("away_overlay", home, 700, [&](QWidget&) {
            s.f.app->idlePrompt = IdlePrompt{localTime(10, 58), localTime(11, 23)};
            s.f.app->notify();
            QApplication::processEvents();
            home->findChild<AwayOverlay*>()->findChild<QLineEdit*>()->setText("Break");
        });
    }
    {
        Scene s;
        auto* home = new HomeScreen(*s.f.app, StartAtLoginLink{[] { return true; }, [](bool) {}});
        shoot("privacy_dialog", home, 700, [&](QWidget&) { openPrivacyDialog(home, s.f.app->privacy()); });
    }
    return 0;
}
