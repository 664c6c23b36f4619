// The cards' choices and texts, without widgets.
#include "app/ui/screens/home_model.h"
#include "app/ui/screens/timer_model.h"
#include "app/ui/widgets/text_limit.h"

#include <QFloat16> // complete, so that QCOMPARE can weigh its overloads against Json
#include <QLineEdit>
#include <QTest>
#include <ctime>

using namespace std::chrono;
using timer_model::Choice;

namespace {

Json entry(Json projectId, Json taskId, const char* label) {
    Json e = Json::object();
    if (!projectId.is_discarded())
        e["project_id"] = projectId;
    if (!taskId.is_discarded())
        e["task_id"] = taskId;
    e["label"] = label;
    return e;
}
const Json missing = Json(Json::value_t::discarded);

QStringList labels(const std::vector<Json>& entries) {
    QStringList out;
    for (const Json& e : entries)
        out << json::qtext(e, "label");
    return out;
}

Instant localTime(int h, int m, int s) {
    QDateTime t(QDate(2024, 5, 6), QTime(h, m, s), Qt::LocalTime);
    return Instant(milliseconds(t.toMSecsSinceEpoch()));
}

} // namespace

class TestUiCardTexts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void tasksMineFirstInConfigurationOrder() {
        const Json project = {{"id", "p"},
                              {"tasks",
                               {{{"id", "a"}, {"title", "A"}, {"mine", false}},
                                {{"id", "b"}, {"title", "B"}, {"mine", true}},
                                {{"id", "c"}, {"title", "C"}},
                                {{"title", "no id"}, {"mine", true}},
                                {{"id", "d"}, {"title", "D"}, {"mine", true}}}}};
        const std::vector<Choice> expected{{std::nullopt, "Any task", std::nullopt},
                                           {"b", "B  \u00B7 yours", std::nullopt},
                                           {"d", "D  \u00B7 yours", std::nullopt},
                                           {"a", "A", std::nullopt},
                                           {"c", "C", std::nullopt}};
        QVERIFY(timer_model::taskChoices(project) == expected);
        QCOMPARE(timer_model::taskChoices(Json{{"id", "p"}, {"tasks", nullptr}}).size(), 1u);
    }

    void projectChoicesSkipProjectsWithoutId() {
        const Json projects = Json::array({{{"id", "p1"}, {"name", "Web"}, {"color", "#FF0000"}},
                                           {{"name", "broken"}},
                                           7,
                                           {{"id", "p2"}, {"name", "App"}}});
        const std::vector<Choice> expected{{std::nullopt, "No project", std::nullopt},
                                           {"p1", "Web", "#FF0000"},
                                           {"p2", "App", std::nullopt}};
        QVERIFY(timer_model::projectChoices(&projects) == expected);
        QVERIFY(timer_model::findProject(&projects, QString("p2")) == &projects[3]);
        QVERIFY(!timer_model::findProject(&projects, QString("gone")));
        QVERIFY(!timer_model::findProject(&projects, std::nullopt));
        QVERIFY(!timer_model::findProject(nullptr, QString("p2")));
    }

    void swapChips_data() {
        QTest::addColumn<QString>("runningProject");
        QTest::addColumn<QString>("runningTask"); // "" = null
        QTest::addColumn<QStringList>("chips");
        QTest::newRow("running on the first of four") << "p1"
                                                      << "t1" << QStringList{"B", "C", "D"};
        QTest::newRow("running on the third") << "p2"
                                              << "" << QStringList{"A", "B", "D"};
        QTest::newRow("running on none of them") << "p9"
                                                 << "" << QStringList{"A", "B", "C"};
        QTest::newRow("same project, other task") << "p1"
                                                  << "t2" << QStringList{"A", "B", "C"};
    }
    void swapChips() {
        QFETCH(QString, runningProject);
        QFETCH(QString, runningTask);
        QFETCH(QStringList, chips);
        // Entry C has no "task_id" at all and matches a running timer whose task is null.
        const std::vector<Json> recent{entry("p1", "t1", "A"), entry("p1", nullptr, "B"),
                                       entry("p2", missing, "C"), entry(nullptr, nullptr, "D")};
        const Json running = {
            {"project_id", runningProject.toStdString()},
            {"task_id", runningTask.isEmpty() ? Json(nullptr) : Json(runningTask.toStdString())}};
        QCOMPARE(labels(timer_model::swapChips(recent, running)), chips);
    }

    void recentChipsAreTheFirstThree() {
        std::vector<Json> recent;
        QVERIFY(timer_model::recentChips(recent).empty());
        for (const char* l : {"A", "B", "C", "D", "E"})
            recent.push_back(entry("p", nullptr, l));
        QCOMPARE(labels(timer_model::recentChips(recent)), (QStringList{"A", "B", "C"}));
    }

    void runningTitle_data() {
        QTest::addColumn<QByteArray>("running");
        QTest::addColumn<QString>("title");
        QTest::newRow("project and task")
            << QByteArray(R"({"project":"Web","task":"Design"})") << "Web \u00B7 Design";
        QTest::newRow("null task") << QByteArray(R"({"project":"Web","task":null})") << "Web";
        QTest::newRow("no project") << QByteArray(R"({"project":null,"task":null,"color":null})")
                                    << "No project";
    }
    void runningTitle() {
        QFETCH(QByteArray, running);
        QFETCH(QString, title);
        QCOMPARE(timer_model::runningTitle(*json::parse(running)), title);
    }

    void activity_data() {
        QTest::addColumn<int>("percent"); // -1 = none
        QTest::addColumn<double>("fill");
        QTest::addColumn<bool>("low");
        QTest::addColumn<QString>("line");
        QTest::newRow("none") << -1 << 0.0 << true << "Measuring this 10-minute block\u2026";
        QTest::newRow("0") << 0 << 0.0 << true << "Active 0% of this 10-minute block";
        QTest::newRow("49") << 49 << 0.49 << true << "Active 49% of this 10-minute block";
        QTest::newRow("50") << 50 << 0.5 << false << "Active 50% of this 10-minute block";
        QTest::newRow("100") << 100 << 1.0 << false << "Active 100% of this 10-minute block";
    }
    void activity() {
        QFETCH(int, percent);
        QFETCH(double, fill);
        QFETCH(bool, low);
        QFETCH(QString, line);
        const auto p = percent < 0 ? std::nullopt : std::optional<int>(percent);
        QCOMPARE(home_model::activityFill(p), fill);
        QCOMPARE(home_model::activityLow(p), low);
        QCOMPARE(home_model::activityLine(p), line);
    }

    void eightScreenshotsListSix() {
        Json visible = Json::array();
        for (int i = 0; i < 8; ++i)
            visible.push_back({{"key", std::to_string(i)}});
        const auto rows = home_model::shotRows(visible);
        QCOMPARE(rows.size(), 6u);
        QCOMPARE(rows.front()["key"], Json("0"));
        QCOMPARE(rows.back()["key"], Json("5"));
    }

    void deleteUntilThenKept() {
        const Instant taken = localTime(14, 3, 20);
        const Json record = {{"taken_at", timefmt::iso(taken)},
                             {"delete_until", timefmt::iso(taken + minutes(10))},
                             {"status", "pending"}};
        QCOMPARE(timefmt::localHm(taken), QString("14:03"));
        QCOMPARE(home_model::deleteLabel(record, taken), QString("Delete (until 14:13)"));
        QCOMPARE(home_model::deleteLabel(record, taken + minutes(10) - microseconds(1)),
                 QString("Delete (until 14:13)"));
        QVERIFY(!home_model::deleteLabel(record, taken + minutes(10)));
        // The deadline is compared as an instant, whatever zone it was written in.
        const Json offset = {{"delete_until", "2024-05-06T14:13:20.000+02:00"}};
        QVERIFY(home_model::deleteLabel(offset, taken));
        QVERIFY(!home_model::deleteLabel(offset, taken + minutes(10)));
        QVERIFY(!home_model::deleteLabel(Json{{"delete_until", "soon"}}, taken));
        QCOMPARE(home_model::shotStatus(record), QString("Waiting to send"));
        QCOMPARE(home_model::shotStatus(Json{{"status", "sent"}}), QString("Sent"));
    }

    void shotsSchedule() {
        QCOMPARE(home_model::shotsSchedule("blurred", "5\u201315"), QString("Blurred, every 5\u201315 min"));
        QCOMPARE(home_model::shotsSchedule("full", "10"), QString("every 10 min"));
    }

    void roundedPercent_data() {
        QTest::addColumn<double>("p");
        QTest::addColumn<qint64>("percent");
        QTest::newRow("0.999") << 0.999 << qint64(100);
        QTest::newRow("0.42") << 0.42 << qint64(42);
        QTest::newRow("half up from 0.005") << 0.005 << qint64(1);
        QTest::newRow("half up from 0.025") << 0.025 << qint64(3);
        QTest::newRow("half up from 0.425") << 0.425 << qint64(43);
        QTest::newRow("0") << 0.0 << qint64(0);
        QTest::newRow("1") << 1.0 << qint64(100);
    }
    void roundedPercent() {
        QFETCH(double, p);
        QFETCH(qint64, percent);
        QCOMPARE(home_model::roundedPercent(p), percent);
    }

    void offerTexts_data() {
        QTest::addColumn<QByteArray>("offer");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("notes"); // "" = none
        QTest::newRow("required") << QByteArray(
                                         R"({"version":"2.0.0","mandatory":true,"notes":"Faster sync"})")
                                  << "Version 2.0.0 is ready (required)."
                                  << "Faster sync";
        QTest::newRow("mandatory as a text is not true")
            << QByteArray(R"({"version":"1.2.0","mandatory":"true","notes":""})") << "Version 1.2.0 is ready."
            << "";
        QTest::newRow("version as a number, notes not a text")
            << QByteArray(R"({"version":2,"notes":["x"]})") << "Version 2 is ready."
            << "";
    }
    void offerTexts() {
        QFETCH(QByteArray, offer);
        QFETCH(QString, line);
        QFETCH(QString, notes);
        const Json u = *json::parse(offer);
        QCOMPARE(home_model::offerLine(u), line);
        QCOMPARE(home_model::offerNotes(u).value_or(QString()), notes);
    }

    // The banner's choice: install, download, or (where the package manager installs new versions) only a
    // line of information and no button.
    void offerView_data() {
        QTest::addColumn<QByteArray>("offer");
        QTest::addColumn<bool>("packageManager");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("action"); // "" = no button
        QTest::addColumn<QString>("info");   // "" = none
        const QByteArray installable = json::dump(Json{{"available", true},
                                                       {"version", "1.2.0"},
                                                       {"download_url", "https://x.test/o.exe"},
                                                       {"sha256", std::string(64, 'a')},
                                                       {"mandatory", true}});
        const QByteArray refused = json::dump(
            Json{{"available", true}, {"version", "1.2.0"}, {"download_url", "https://x.test/o.msi"}});
        const QString packaged =
            QStringLiteral("Your system's package manager installs it. Tracking goes on until then.");
        QTest::newRow("installs itself") << installable << false << "Version 1.2.0 is ready (required)."
                                         << "Install update"
                                         << "";
        QTest::newRow("refused: the browser downloads it") << refused << false << "Version 1.2.0 is ready."
                                                           << "Download"
                                                           << "";
        QTest::newRow("package manager, installable elsewhere")
            << installable << true << "Version 1.2.0 is available (required)."
            << "" << packaged;
        QTest::newRow("package manager, refused") << refused << true << "Version 1.2.0 is available."
                                                  << "" << packaged;
    }
    void offerView() {
        QFETCH(QByteArray, offer);
        QFETCH(bool, packageManager);
        QFETCH(QString, line);
        QFETCH(QString, action);
        QFETCH(QString, info);
        const home_model::OfferView view = home_model::offerView(
            *json::parse(offer),
            packageManager ? platform::UpdateInstaller::packageManager : platform::UpdateInstaller::program);
        QCOMPARE(view.line, line);
        QCOMPARE(view.action.value_or(QString()), action);
        QCOMPARE(view.info.value_or(QString()), info);
    }

    void downloadLine() {
        QCOMPARE(home_model::downloadLine(Json{{"version", "1.2.0"}}, 0.42),
                 QString("Downloading version 1.2.0\u2026 42%"));
    }

    void awayTexts() {
        const IdlePrompt prompt{localTime(10, 58, 40), localTime(11, 23, 45)};
        QCOMPARE(home_model::awayTitle(prompt), QString("You were away for 25m"));
        QCOMPARE(home_model::awaySentence(prompt),
                 QString("No keyboard or mouse from 10:58 to 11:23. Should this time count as work?"));
    }

    void privacyItemsSkipNonTexts() {
        const Json privacy = {{"recorded", {"Apps", 3, nullptr, {{"a", 1}}, "Sites"}},
                              {"not_recorded", "Keys"}};
        QCOMPARE(home_model::privacyItems(privacy, "recorded"), (QStringList{"Apps", "Sites"}));
        QCOMPARE(home_model::privacyItems(privacy, "not_recorded"), QStringList());
        QCOMPARE(home_model::privacyItems(Json::object(), "recorded"), QStringList());
    }

    // The limit counts code points: 300 emoji fit a 300-character note; the next character is refused,
    // typed or pasted, and a paste that would pass the limit keeps what fits.
    void limitCountsCodePoints_data() {
        QTest::addColumn<QString>("unit");
        QTest::newRow("letters") << "a";
        QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x98\x80");
    }
    void limitCountsCodePoints() {
        QFETCH(QString, unit);
        QLineEdit field;
        limitCodePoints(&field, home_model::kMaxNote);
        field.insert(unit.repeated(299));
        QTest::keyClicks(&field, "x");
        QCOMPARE(codePoints(field.text()), 300);
        QTest::keyClicks(&field, "y");
        field.insert(unit);
        QCOMPARE(codePoints(field.text()), 300);
        QVERIFY(field.text().endsWith("x"));
        field.backspace();
        field.insert(unit + unit);
        QCOMPARE(codePoints(field.text()), 300);
        QVERIFY(field.text().endsWith(unit) && !field.text().endsWith("x"));
    }
};

QTEST_MAIN(TestUiCardTexts)
#include "test_ui_card_texts.moc"
