// The timer card against a real application state: both faces, the live state and busy.
#include "app/core/durations.h"
#include "app/ui/screens/timer_card.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/chip.h"
#include "app/ui/widgets/elided_label.h"
#include "app/ui/widgets/labeled_chooser.h"
#include "app/ui/widgets/labeled_field.h"
#include "app/ui/widgets/panel.h"
#include "tests/support/app_state_fixture.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace std::chrono;

namespace {

Json project1() {
    return {{"id", "p1"},
            {"name", "Website"},
            {"color", "#FF0000"},
            {"tasks",
             {{{"id", "a"}, {"title", "A"}, {"mine", false}},
              {{"id", "b"}, {"title", "B"}, {"mine", true}},
              {{"id", "c"}, {"title", "C"}, {"mine", false}},
              {{"id", "d"}, {"title", "D"}, {"mine", true}}}}};
}

Json configWithTasks(Json st) {
    Json c = fixture::config(std::move(st));
    c["projects"][0] = project1();
    return c;
}

Json recentEntry(Json project, Json task, const char* label) {
    return {{"project_id", project}, {"task_id", task}, {"note", nullptr}, {"label", label}};
}

QStringList items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

QStringList chipTexts(const QWidget* root) {
    QStringList out;
    for (const Chip* chip : root->findChildren<Chip*>())
        if (chip->isVisibleTo(root))
            out << chip->text();
    return out;
}

// A visible control by its accessible name, or by the name a screen reader reads for it (on Linux a
// chooser's name is its current text, so choosers are found by the property).
template <typename T> T* byName(const QWidget* root, const QString& name) {
    for (T* w : root->findChildren<T*>()) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        const bool named = w->accessibleName() == name || (face && face->text(QAccessible::Name) == name);
        if (named && w->isVisibleTo(root))
            return w;
    }
    return nullptr;
}

// A signed-in application state with the card shown in a window.
struct CardFixture {
    AppStateFixture f;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    TimerCard* card = nullptr;

    explicit CardFixture(Json st = fixture::state()) {
        f.standardRoutes(st);
        f.route("GET", AppStateFixture::configPath(), TestReply::json(200, configWithTasks(st)));
        f.seedSession(configWithTasks(st));
        waitTask(f.app->init());
        QTRY_VERIFY_WITH_TIMEOUT(!f.app->syncing, 5000);
        f.server->clearRequests();
        window->resize(400, 700);
        card = new TimerCard(*f.app, window.get());
        card->setGeometry(0, 0, 400, 600);
        window->show();
    }
    void setRecent(std::initializer_list<Json> entries) {
        f.store->data["recent"] = Json(entries);
        f.app->notify();
    }
    LabeledChooser* project() const { return byName<LabeledChooser>(card, "Project"); }
    LabeledChooser* task() const { return byName<LabeledChooser>(card, "Task"); }
    QLineEdit* note() const { return byName<QLineEdit>(card, "What are you working on?"); }
    QPushButton* button(const char* text) const { return byName<QPushButton>(card, text); }
    void choose(QComboBox* box, int index) {
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            f.clock.advance(seconds(1));
            f.tick();
        }
    }
};

} // namespace

class TestUiTimerCard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { buildTheme(*qApp); }

    // A choice made before the card heard of a change to the configuration reads the configuration as it
    // is: the privacy texts arriving for a configuration without them (an insertion moves the document's
    // values), or a new document installed while its save is on its way.
    void choiceAfterPrivacyTextsArrived() {
        CardFixture c;
        c.f.app->config->erase("privacy");
        c.f.setConfig(Json(*c.f.app->config));
        c.f.app->notify();
        c.choose(c.project(), 1);
        Json reply = fixture::heartbeatReply(fixture::state());
        reply["privacy"] = Json{{"recorded", {"Apps"}}};
        c.f.applyHeartbeat(reply);
        c.choose(c.project(), 2); // a project without tasks, no notification in between
        QVERIFY(!c.task());
    }
    void choiceAfterConfigurationReplaced() {
        CardFixture c;
        Json next = configWithTasks(fixture::state());
        next["projects"][0]["tasks"] = Json::array({{{"id", "z"}, {"title", "Zed"}, {"mine", false}}});
        c.f.setConfig(next);
        c.choose(c.project(), 1);
        QVERIFY(c.task());
        QCOMPARE(items(c.task()), (QStringList{"Any task", "Zed"}));
    }

    void startFormChoices() {
        CardFixture c;
        QCOMPARE(chipTexts(c.card), QStringList());
        c.setRecent({recentEntry("p1", "a", "R1"), recentEntry("p2", nullptr, "R2"),
                     recentEntry(nullptr, nullptr, "R3"), recentEntry("p1", "b", "R4"),
                     recentEntry("p1", "c", "R5")});
        QCOMPARE(chipTexts(c.card), (QStringList{"R1", "R2", "R3"}));

        QCOMPARE(items(c.project()), (QStringList{"No project", "Website", "Mobile"}));
        QVERIFY(!c.task());
        c.choose(c.project(), 1);
        QCOMPARE(c.card->selectedProject(), QString("p1"));
        QCOMPARE(items(c.task()), (QStringList{"Any task", "B  \u00B7 yours", "D  \u00B7 yours", "A", "C"}));
        c.choose(c.task(), 2);
        QCOMPARE(c.card->selectedTask(), QString("d"));

        // Another project resets the task; "No project" hides the chooser; back again starts at "Any task".
        c.choose(c.project(), 2);
        QVERIFY(!c.card->selectedTask());
        QVERIFY(!c.task()); // Mobile has no tasks
        c.choose(c.project(), 1);
        QCOMPARE(c.task()->currentText(), QString("Any task"));
        c.choose(c.task(), 1);
        c.choose(c.project(), 0);
        QVERIFY(!c.card->selectedProject());
        QVERIFY(!c.card->selectedTask());
        QVERIFY(!c.task());
    }

    void projectThatLeftTheConfigurationFallsBackToNone() {
        CardFixture c;
        c.choose(c.project(), 1);
        c.choose(c.task(), 1);
        (*c.f.app->config)["projects"].erase(0);
        c.f.app->notify();
        QVERIFY(!c.card->selectedProject());
        QVERIFY(!c.card->selectedTask());
        QCOMPARE(c.project()->currentText(), QString("No project"));
        QVERIFY(!c.task());
    }

    void liveStateSurvivesTicks() {
        CardFixture c;
        c.choose(c.project(), 1);
        c.choose(c.task(), 3);
        QTest::keyClicks(c.note(), "draft");
        LabeledChooser* task = c.task();
        task->showPopup();
        QVERIFY(task->view()->isVisible());
        c.ticks(5);
        QCOMPARE(c.task(), task);
        QVERIFY(task->view()->isVisible());
        task->hidePopup();
        QCOMPARE(c.card->selectedProject(), QString("p1"));
        QCOMPARE(c.card->selectedTask(), QString("a"));
        QCOMPARE(c.task()->currentText(), QString("A"));
        QCOMPARE(c.note()->text(), QString("draft"));
    }

    void noteTakesThreeHundredCharacters() {
        CardFixture c;
        QTest::keyClicks(c.note(), QString(301, QChar('n')));
        QCOMPARE(c.note()->text().size(), 300);
    }

    // A paste that would pass the limit keeps what fits, cut at the end of the pasted text and never
    // inside a character.
    void pasteKeepsWhatFits_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        const QString n295(295, QLatin1Char('n'));
        const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("at the end") << n295 << 295 << QString(10, QLatin1Char('p'))
                                    << n295 + QString(5, QLatin1Char('p'));
        QTest::newRow("in the middle")
            << n295 << 5 << QStringLiteral("abcdefgh")
            << QString(5, QLatin1Char('n')) + "abcde" + QString(290, QLatin1Char('n'));
        QTest::newRow("emoji count once") << QString(298, QLatin1Char('n')) << 298 << smile + smile + smile
                                          << QString(298, QLatin1Char('n')) + smile + smile;
        QTest::newRow("full: nothing added")
            << QString(300, QLatin1Char('n')) << 300 << QStringLiteral("x") << QString(300, QLatin1Char('n'));
    }
    void pasteKeepsWhatFits() {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        CardFixture c;
        c.note()->setText(before);
        c.note()->setCursorPosition(cursor);
        c.note()->insert(pasted);
        QCOMPARE(c.note()->text(), after);
    }

    // Started online: the note empties; after the stop the start form shows the same choices again.
    void startThenStop() {
        CardFixture c;
        auto runs = std::make_shared<bool>(false);
        const auto flip = [runs](bool on) {
            return [runs, on](const TestRequest&) {
                *runs = on;
                return TestReply::json(200, Json::object());
            };
        };
        c.f.route("POST", "/v1/time/timer/start", flip(true));
        c.f.route("POST", "/v1/time/timer/stop", flip(false));
        c.f.route("POST", "/v1/tracker/heartbeat", [runs](const TestRequest&) {
            const Json running = *runs ? fixture::runningRecord() : Json(nullptr);
            return TestReply::json(200, fixture::heartbeatReply(fixture::state(false, running)));
        });
        c.choose(c.project(), 1);
        c.choose(c.task(), 1);
        QTest::keyClicks(c.note(), "layout");
        c.button("Start timer")->click();
        QTRY_VERIFY(c.button("Stop"));
        const Json body = c.f.requestsTo("/v1/time/timer/start")[0].json();
        QCOMPARE(body["project_id"], Json("p1"));
        QCOMPARE(body["task_id"], Json("b"));
        QCOMPARE(body["note"], Json("layout"));

        c.button("Stop")->click();
        QTRY_VERIFY(c.button("Start timer"));
        QCOMPARE(c.note()->text(), QString());
        QCOMPARE(c.project()->currentText(), QString("Website"));
        QCOMPARE(c.task()->currentText(), QString("B  \u00B7 yours"));
    }

    // Start and Stop pressed from the keyboard: the keyboard stays on the card's main button through the
    // face switch and the wait (Stop disabled while busy), never passing to the next control of the window,
    // here a destructive one as a screenshot's "Delete" is.
    void keyboardStaysOnTheMainButton() {
        CardFixture c;
        auto runs = std::make_shared<bool>(false);
        const auto flip = [runs](bool on) {
            return [runs, on](const TestRequest&) {
                *runs = on;
                return TestReply::json(200, Json::object()).after(milliseconds(150));
            };
        };
        c.f.route("POST", "/v1/time/timer/start", flip(true));
        c.f.route("POST", "/v1/time/timer/stop", flip(false));
        c.f.route("POST", "/v1/tracker/heartbeat", [runs](const TestRequest&) {
            const Json running = *runs ? fixture::runningRecord() : Json(nullptr);
            return TestReply::json(200, fixture::heartbeatReply(fixture::state(false, running)));
        });
        c.setRecent({recentEntry("p1", "a", "R1")});
        auto* decoy = new QPushButton(QStringLiteral("Delete"), c.window.get());
        decoy->setGeometry(0, 640, 100, 40);
        decoy->show();
        int deletes = 0;
        connect(decoy, &QPushButton::clicked, [&deletes] { ++deletes; });
        c.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(c.window.get()));
        QStringList visited;
        const auto spy = connect(qApp, &QApplication::focusChanged, [&visited](QWidget*, QWidget* now) {
            visited << (now ? now->objectName() + QLatin1Char(':') + now->metaObject()->className() : "none");
        });

        c.button("Start timer")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(c.f.app->busy);
        QVERIFY(!decoy->hasFocus());
        QTRY_VERIFY(c.button("Stop") && c.button("Stop")->isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), c.button("Stop"));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); // Stop, disabled while it is sent
        QVERIFY(c.f.app->busy && !c.button("Stop")->isEnabled());
        QVERIFY(!decoy->hasFocus());
        QTRY_VERIFY(c.button("Start timer") && c.button("Start timer")->isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), c.button("Start timer"));

        // A focused recent-timer chip goes disabled and then away with the switch: the same.
        c.card->findChild<Chip*>()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(c.button("Stop") && c.button("Stop")->isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), c.button("Stop"));
        disconnect(spy);
        QVERIFY2(!visited.join(',').contains(":QPushButton"), qPrintable(visited.join(", ")));
        QCOMPARE(deletes, 0);
    }

    void runningView_data() {
        QTest::addColumn<QByteArray>("running");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("note"); // "" = no note line
        QTest::addColumn<QStringList>("swaps");
        const Json onFirst = {{"started_at", "2024-05-06T07:54:51.000Z"},
                              {"project_id", "p1"},
                              {"project", "Website"},
                              {"color", "#FF0000"},
                              {"task_id", "a"},
                              {"task", "A"},
                              {"note", "layout"}};
        const Json bare = {{"started_at", "2024-05-06T07:54:51.000Z"},
                           {"project_id", nullptr},
                           {"project", nullptr},
                           {"color", nullptr},
                           {"task_id", nullptr},
                           {"task", nullptr},
                           {"note", ""}};
        QTest::newRow("on the first recent entry") << json::dump(onFirst) << "Website \u00B7 A"
                                                   << "#ff0000"
                                                   << "layout" << QStringList{"R2", "R3", "R4"};
        QTest::newRow("without project, task or colour") << json::dump(bare) << "No project"
                                                         << "#94a3b8"
                                                         << "" << QStringList{"R1", "R2", "R4"};
    }
    void runningView() {
        QFETCH(QByteArray, running);
        QFETCH(QString, title);
        QFETCH(QString, colour);
        QFETCH(QString, note);
        QFETCH(QStringList, swaps);
        CardFixture c(fixture::state(false, *json::parse(running)));
        c.setRecent({recentEntry("p1", "a", "R1"), recentEntry("p2", nullptr, "R2"),
                     recentEntry(nullptr, nullptr, "R3"), recentEntry("p1", "b", "R4")});
        QVERIFY(!c.project() && !c.note());
        const auto* panel = c.card->findChild<Panel*>();
        QCOMPARE(panel->stripe()->name(), colour);
        QCOMPARE(c.card->findChild<ElidedLabel*>()->text(), title);
        QCOMPARE(chipTexts(c.card), swaps);
        QLabel* noteLabel = nullptr;
        for (QLabel* l : c.card->findChildren<QLabel*>())
            if (l->isVisibleTo(c.card) && l->text() == note)
                noteLabel = l;
        QCOMPARE(bool(noteLabel), !note.isEmpty());
        // 09:00:00 on the fake clock, started 07:54:51.
        bool elapsedShown = false;
        for (QLabel* l : c.card->findChildren<QLabel*>())
            elapsedShown |= l->isVisibleTo(c.card) && l->text() == "1:05:09";
        QVERIFY(elapsedShown);
    }

    void busyDisablesActionsOnly() {
        CardFixture c;
        c.setRecent({recentEntry("p1", "a", "R1")});
        c.choose(c.project(), 1);
        c.f.app->busy = true;
        c.f.app->notify();
        QVERIFY(!c.button("Start timer")->isEnabled());
        for (const Chip* chip : c.card->findChildren<Chip*>())
            QVERIFY(!chip->isEnabled());
        QVERIFY(c.project()->isEnabled() && c.task()->isEnabled() && c.note()->isEnabled());
        QTest::keyClicks(c.note(), "x");
        QCOMPARE(c.note()->text(), QString("x"));
        c.f.app->busy = false;
        c.f.app->notify();
        QVERIFY(c.button("Start timer")->isEnabled());
    }

    // The elapsed time must not jitter as its digits change.
    void elapsedDigitsHaveEqualWidth() {
        const QFontMetricsF fm(theme::font(30, QFont::ExtraBold));
        for (char d = '1'; d <= '9'; ++d)
            QCOMPARE(fm.horizontalAdvance(QChar(d)), fm.horizontalAdvance(QChar('0')));
    }
};

QTEST_MAIN(TestUiTimerCard)
#include "test_ui_timer_card.moc"
