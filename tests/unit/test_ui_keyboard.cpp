// The home screen by keyboard alone: Tab walks the controls as they read on screen, the keyboard lands
// somewhere useful whenever the program moves it, and the focus ring is drawn there.
#include "app/ui/screens/away_overlay.h"
#include "app/ui/screens/home_screen.h"
#include "app/ui/screens/privacy_dialog.h"
#include "app/ui/screens/top_bar.h"
#include "app/ui/shell/shell_window.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/focus_order.h"
#include "app/ui/widgets/focus_ring.h"
#include "tests/support/app_state_fixture.h"
#include "tests/support/ui_find.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

using namespace std::chrono;
using fixture::state;

namespace {

Json recentEntry(const std::string& project, const std::string& label) {
    return Json{{"project_id", project}, {"task_id", nullptr}, {"note", nullptr}, {"label", label}};
}

Json shot(const std::string& key, Instant taken) {
    return {{"key", key},
            {"taken_at", timefmt::iso(taken)},
            {"delete_until", timefmt::iso(taken + minutes(10))},
            {"status", "sent"},
            {"thumb", ""}};
}

struct Keyboard {
    AppStateFixture f;
    std::unique_ptr<HomeScreen> screen;
    std::shared_ptr<bool> clockedIn = std::make_shared<bool>(false);
    std::shared_ptr<bool> runs = std::make_shared<bool>(false);

    explicit Keyboard(Json st = state()) {
        *clockedIn = st["attendance"]["clocked_in"].get<bool>();
        f.signedIn(st);
        const auto flip = [](std::shared_ptr<bool> flag, bool on) {
            return [flag, on](const TestRequest&) {
                *flag = on;
                return TestReply::json(200, Json::object());
            };
        };
        f.route("POST", "/v1/attendance/clock-in", flip(clockedIn, true));
        f.route("POST", "/v1/attendance/clock-out", flip(clockedIn, false));
        f.route("POST", "/v1/time/timer/start", flip(runs, true));
        f.route("POST", "/v1/time/timer/stop", flip(runs, false));
        f.route("POST", "/v1/tracker/heartbeat", [this](const TestRequest&) {
            return TestReply::json(200, fixture::heartbeatReply(state(
                                            *clockedIn, *runs ? fixture::runningRecord() : Json(nullptr))));
        });
        screen = std::make_unique<HomeScreen>(*f.app, StartAtLoginLink{[] { return false; }, [](bool) {}});
        screen->resize(400, 700);
        screen->show();
        screen->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(screen.get()));
    }

    QAbstractButton* button(const QString& name) const {
        return ui::find<QAbstractButton>(screen.get(), name);
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
    // Where a control is on the scrolling page, whatever the page is scrolled to.
    QRect placeOf(QWidget* w) const {
        QWidget* page = screen->scrollArea()->widget();
        return QRect(w->mapTo(page, QPoint(0, 0)), w->size());
    }
    // Tab from the first control until the keyboard comes back to it.
    QList<QWidget*> tabWalk() const {
        QList<QWidget*> stops;
        focus_order::first(screen.get())->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 60; ++i) {
            if (stops.contains(focus()))
                break;
            stops << focus();
            QTest::keyClick(focus(), Qt::Key_Tab);
        }
        return stops;
    }
};

QString nameOf(QWidget* w) {
    const QString name = ui::accessibleName(w);
    return name.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : name;
}

// The focus ring is a light line just inside the control's edge; nothing else the theme paints there is
// nearly as light (borders are `line`, fills `accent` at most).
bool ringDrawn(QWidget* w) {
    const QImage image = w->grab().toImage();
    const qreal dpr = image.devicePixelRatio();
    int light = 0;
    for (int y = image.height() / 3; y < image.height() * 2 / 3; ++y)
        for (int x = 0; x < int(3 * dpr); ++x)
            light += QColor(image.pixel(x, y)).lightness() > 200 ? 1 : 0;
    return light > image.height() / 6;
}

} // namespace

class TestUiKeyboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        qputenv("TZ", "UTC");
        tzset();
        buildTheme(*qApp);
    }

    // Tab goes top to bottom, and left to right within a row, through whatever the screen shows: recent
    // chips, the task chooser made for a project, a running timer's swap chips, screenshot rows that came
    // one after another (newest listed first). The scrolling page is no stop of its own.
    void tabFollowsTheScreen_data() {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("project");
        QTest::newRow("start form, a project with tasks") << false << true;
        QTest::newRow("start form, no project") << false << false;
        QTest::newRow("timer running") << true << false;
    }
    void tabFollowsTheScreen() {
        QFETCH(bool, running);
        QFETCH(bool, project);
        Keyboard k(state(true, running ? fixture::runningRecord() : Json(nullptr)));
        k.f.store->data["recent"] = Json::array(
            {recentEntry("p1", "Website"), recentEntry("p2", "Mobile"), recentEntry("p3", "Internal")});
        k.f.shotKeeper().configure("plain", 5, 15);
        // Made oldest first, as they arrive; listed newest first.
        for (int i = 0; i < 3; ++i) {
            Json shots = k.f.store->data.value("shots", Json::array());
            shots.insert(shots.begin(), shot(std::to_string(10 + i), k.f.clock.now() - minutes(6 - 2 * i)));
            k.f.store->data["shots"] = shots;
            k.f.app->notify();
        }
        if (project) {
            auto* chooser = k.screen->findChild<QComboBox*>();
            const int website = chooser->findText(QStringLiteral("Website"));
            QVERIFY(website > 0);
            chooser->setCurrentIndex(website);
            Q_EMIT chooser->activated(website);
        }
        k.f.app->notify();
        // Rows and chips just made are placed once their layouts have run.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

        const QList<QWidget*> stops = k.tabWalk();
        QStringList names;
        for (QWidget* w : stops)
            names << nameOf(w);
        QVERIFY2(!names.contains(QStringLiteral("ScrollArea")), qPrintable(names.join(", ")));
        QCOMPARE(names.first(), QStringLiteral("Menu"));
        QCOMPARE(names.at(1), QStringLiteral("Clock out"));
        QCOMPARE(names.last(), QStringLiteral("What was sent"));
        QCOMPARE(names.at(names.size() - 2), QStringLiteral("What Orvalen records"));
        QCOMPARE(names.filter(QStringLiteral("Delete (until")).size(), 3);
        QCOMPARE(names.contains(QStringLiteral("What are you working on?")), !running);
        if (project)
            QVERIFY2(names.contains(QStringLiteral("Task")), qPrintable(names.join(", ")));
        for (qsizetype i = 1; i < stops.size(); ++i) {
            const QRect a = k.placeOf(stops[i - 1]);
            const QRect b = k.placeOf(stops[i]);
            const bool nextRow = b.top() >= a.bottom() - 2;
            const bool sameRow = b.top() < a.bottom() && a.top() < b.bottom() && b.left() >= a.right() - 2;
            QVERIFY2(nextRow || sameRow, qPrintable(QStringLiteral("%1 (%2,%3) before %4 (%5,%6): %7")
                                                        .arg(names[i - 1])
                                                        .arg(a.x())
                                                        .arg(a.y())
                                                        .arg(names[i])
                                                        .arg(b.x())
                                                        .arg(b.y())
                                                        .arg(names.join(", "))));
        }
    }

    // Where the program moves the keyboard itself, the new control shows the ring when the user was on the
    // keyboard, and not after a click.
    void ringAfterTheProgramMovesTheKeyboard_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("Clock in, Return") << "Clock in"
                                          << "Clock out" << true;
        QTest::newRow("Clock in, click") << "Clock in"
                                         << "Clock out" << false;
        QTest::newRow("Start timer, Space") << "Start timer"
                                            << "Stop" << true;
        QTest::newRow("Start timer, click") << "Start timer"
                                            << "Stop" << false;
        QTest::newRow("privacy dialog, Escape") << "What Orvalen records"
                                                << "What Orvalen records" << true;
    }
    void ringAfterTheProgramMovesTheKeyboard() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, byKeyboard);
        Keyboard k;
        QAbstractButton* button = k.button(from);
        QVERIFY(button);
        k.screen->scrollArea()->ensureWidgetVisible(button);
        if (byKeyboard) {
            button->setFocus(Qt::TabFocusReason);
            QVERIFY(ringDrawn(button));
            QTest::keyClick(button, from == QStringLiteral("Start timer") ? Qt::Key_Space : Qt::Key_Return);
        } else {
            QTest::mouseClick(button, Qt::LeftButton);
        }
        if (from == QStringLiteral("What Orvalen records")) {
            auto* dialog = k.screen->findChild<PrivacyDialog*>();
            QVERIFY(dialog && dialog->isVisible());
            // The keyboard went into the dialog, to its scrolling list, and the ring shows it there.
            QVERIFY(dialog->isAncestorOf(k.focus()));
            QTRY_VERIFY(ringDrawn(k.focus()));
            QTest::keyClick(k.focus(), Qt::Key_Escape);
            QTRY_VERIFY(!k.screen->findChild<PrivacyDialog*>());
        }
        QTRY_VERIFY(k.button(to) && k.button(to)->isEnabled() && k.focus() == k.button(to));
        QCOMPARE(ringDrawn(k.button(to)), byKeyboard);
    }

    // The away question is a dialog named by its caption with the question as its description; the keyboard
    // goes into it, and back where it was once the question is answered.
    void awayQuestionIsADialog() {
        Keyboard k(state(true));
        k.f.route("POST", "/v1/tracker/idle", TestReply::json(200, Json::object()));
        QAbstractButton* clockOut = k.button(QStringLiteral("Clock out"));
        clockOut->setFocus(Qt::TabFocusReason);
        k.f.app->idlePrompt = IdlePrompt{k.f.clock.now() - minutes(25), k.f.clock.now()};
        k.f.app->notify();
        auto* overlay = k.screen->findChild<AwayOverlay*>();
        QVERIFY(overlay && overlay->isAncestorOf(k.focus()));
        QWidget* dialog = nullptr;
        for (QWidget* w : overlay->findChildren<QWidget*>())
            if (QAccessible::queryAccessibleInterface(w)->role() == QAccessible::Dialog)
                dialog = w;
        QVERIFY(dialog && dialog->isAncestorOf(k.focus()));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(dialog);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Welcome back"));
        QVERIFY(face->state().modal);
        QVERIFY2(face->text(QAccessible::Description)
                     .startsWith(QStringLiteral("You were away for 25m. No keyboard")),
                 qPrintable(face->text(QAccessible::Description)));
        QTest::keyClick(ui::find<QAbstractButton>(overlay, QStringLiteral("Yes, I was working")),
                        Qt::Key_Return);
        QTRY_VERIFY(!k.screen->findChild<AwayOverlay*>());
        QCOMPARE(k.focus(), clockOut);
        QVERIFY(ringDrawn(clockOut));
    }

    // The column is as tall as what it shows, in every state: no room to scroll into below the links, so
    // the top of the page comes back as soon as the content gets shorter.
    void columnEndsWithItsContent_data() {
        QTest::addColumn<bool>("clockedIn");
        QTest::addColumn<bool>("running");
        QTest::newRow("not tracking") << false << false;
        QTest::newRow("clocked in") << true << false;
        QTest::newRow("timer running") << true << true;
    }
    void columnEndsWithItsContent() {
        QFETCH(bool, clockedIn);
        QFETCH(bool, running);
        Keyboard k(state(clockedIn, running ? fixture::runningRecord() : Json(nullptr)));
        k.screen->resize(400, 560);
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget* page = k.screen->scrollArea()->widget();
        // The links, or below them the "On this desktop" card where this machine's desktop limits a measure.
        QWidget* last = k.button(QStringLiteral("What was sent"));
        int contentBottom = last->mapTo(page, QPoint(0, last->height())).y();
        for (const QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible())
                contentBottom = std::max(contentBottom, child->geometry().bottom() + 1);
        QVERIFY2(
            page->height() <= std::max(contentBottom + 20, k.screen->scrollArea()->viewport()->height()),
            qPrintable(QStringLiteral("page %1, content ends at %2").arg(page->height()).arg(contentBottom)));
    }

    // A refused start shows its error strip at the top of the column: it is brought into view, and the
    // button that failed stays in view too when both fit.
    void refusedStartKeepsItsStripInView() {
        Keyboard k(state(true));
        k.f.route("POST", "/v1/time/timer/start",
                  TestReply::json(422, Json{{"detail", "Timers are closed for today."}}));
        k.screen->resize(400, 460);
        QAbstractButton* start = k.button(QStringLiteral("Start timer"));
        start->setFocus(Qt::TabFocusReason);
        k.screen->scrollArea()->ensureWidgetVisible(start);
        QTRY_VERIFY(k.screen->scrollArea()->verticalScrollBar()->value() > 0);
        QTest::keyClick(start, Qt::Key_Return);
        QTRY_COMPARE(k.f.app->error.value_or(QString()), QStringLiteral("Timers are closed for today."));
        QWidget* viewport = k.screen->scrollArea()->viewport();
        const auto inView = [viewport](QWidget* w) {
            return viewport->rect().contains(QRect(w->mapTo(viewport, QPoint(0, 0)), w->size()));
        };
        QWidget* strip = nullptr;
        for (QWidget* w : k.screen->findChildren<QWidget*>())
            if (w->isVisible() && ui::accessibleName(w) == QStringLiteral("Timers are closed for today."))
                strip = w;
        QVERIFY(strip);
        QTRY_VERIFY(inView(strip));
        const int span =
            start->mapTo(viewport, QPoint(0, start->height())).y() - strip->mapTo(viewport, QPoint()).y();
        QCOMPARE(inView(start), span <= viewport->height());
    }

    // The menu opened from the keyboard starts on its first entry; opened with a click, on none.
    void menuOpenedByKeyboardHasAnActiveEntry_data() {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("Return") << true;
        QTest::newRow("click") << false;
    }
    void menuOpenedByKeyboardHasAnActiveEntry() {
        QFETCH(bool, byKeyboard);
        Keyboard k;
        QAbstractButton* button = k.button(QStringLiteral("Menu"));
        if (byKeyboard) {
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Return);
        } else {
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QMenu* menu = k.screen->topBar()->menu();
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(menu->activeAction() ? menu->activeAction()->text() : QString(),
                 byKeyboard ? QStringLiteral("Open my dashboard") : QString());
        menu->close();
    }

    // A page put into the window hands the keyboard to its first control (the sign-in screen names its
    // own field), and Tab goes round the page from there.
    void newPageTakesTheKeyboard() {
        AppStateFixture f;
        f.signedIn(state());
        ShellWindow window;
        window.resize(400, 700);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* home = new HomeScreen(*f.app, StartAtLoginLink{[] { return false; }, [](bool) {}});
        window.setContent(home);
        QVERIFY(home->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(ui::accessibleName(QApplication::focusWidget()), QStringLiteral("Menu"));
        // In the window, Tab comes round to the first control again, past every stop of the screen.
        QStringList names;
        for (int i = 0; i < 40 && (names.isEmpty() || names.first() != nameOf(QApplication::focusWidget()));
             ++i) {
            names << nameOf(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(names, (QStringList{"Menu", "Clock in", "Project", "What are you working on?", "Start timer",
                                     "What Orvalen records", "What was sent"}));
    }
};

QTEST_MAIN(TestUiKeyboard)
#include "test_ui_keyboard.moc"
