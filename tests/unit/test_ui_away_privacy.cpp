// The away-time overlay and the privacy dialog.
#include "app/ui/screens/away_overlay.h"
#include "app/ui/screens/privacy_dialog.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/chip.h"
#include "tests/support/app_state_fixture.h"
#include "tests/support/ui_find.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <ctime>

using namespace std::chrono;

namespace {

Instant localTime(int h, int m, int s = 0) {
    return Instant(
        milliseconds(QDateTime(QDate(2024, 5, 6), QTime(h, m, s), Qt::LocalTime).toMSecsSinceEpoch()));
}

QStringList shownTexts(const QWidget* root) {
    QStringList out;
    for (const QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisibleTo(root) && !l->text().isEmpty())
            out << l->text();
    return out;
}

QAbstractButton* button(const QWidget* root, const QString& text) {
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

QStringList highlighted(const AwayOverlay* overlay) {
    QStringList out;
    for (const Chip* chip : overlay->findChildren<Chip*>())
        if (chip->fill() != QColor(theme::inset))
            out << chip->text();
    return out;
}

struct AwayFixture {
    AppStateFixture f;
    QWidget host;
    QWidget* topBar = new QWidget(&host);
    AwayPrompter* prompter;

    AwayFixture() {
        f.signedIn(fixture::state(true));
        f.route("POST", "/v1/tracker/idle", TestReply::json(200, Json::object()));
        host.resize(400, 700);
        topBar->setGeometry(0, 0, 400, 56);
        prompter = new AwayPrompter(*f.app, &host);
        host.show();
    }
    void ask(Instant start, Instant end) {
        f.app->idlePrompt = IdlePrompt{start, end};
        f.app->notify();
    }
    QLineEdit* reason() const { return prompter->overlay()->findChild<QLineEdit*>(); }
};

} // namespace

class TestUiAwayPrivacy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        qputenv("TZ", "Europe/Berlin");
        tzset();
        buildTheme(*qApp);
    }

    void overlayCoversEverythingWhileAsked() {
        AwayFixture a;
        QVERIFY(!a.prompter->overlay());
        a.ask(localTime(10, 58), localTime(11, 23));
        AwayOverlay* overlay = a.prompter->overlay();
        QVERIFY(overlay && overlay->isVisible());
        QCOMPARE(overlay->geometry(), a.host.rect());
        QCOMPARE(a.host.childAt(10, 10), overlay); // the top bar cannot be reached
        QCOMPARE(shownTexts(overlay).mid(1, 2),
                 (QStringList{"You were away for 25m",
                              "No keyboard or mouse from 10:58 to 11:23. Should this time count as work?"}));
        QVERIFY(button(overlay, "Yes, I was working") && button(overlay, "No, remove it from my timer"));

        // A newer question changes the texts and keeps the reason typed so far.
        QTest::keyClicks(a.reason(), "Lunch");
        a.ask(localTime(10, 58), localTime(12, 0));
        QCOMPARE(a.prompter->overlay(), overlay);
        QCOMPARE(shownTexts(overlay)[1], QString("You were away for 1h 2m"));
        QCOMPARE(a.reason()->text(), QString("Lunch"));

        a.f.app->idlePrompt.reset();
        a.f.app->notify();
        QVERIFY(!a.prompter->overlay());
        a.ask(localTime(10, 58), localTime(11, 23));
        QCOMPARE(a.reason()->text(), QString()); // released with the overlay that went
    }

    void reasonChipHighlight() {
        AwayFixture a;
        a.ask(localTime(10, 58), localTime(11, 23));
        AwayOverlay* overlay = a.prompter->overlay();
        QCOMPARE(highlighted(overlay), QStringList());
        button(overlay, "Break")->click();
        QCOMPARE(a.reason()->text(), QString("Break"));
        QCOMPARE(highlighted(overlay), QStringList{"Break"});
        a.reason()->end(false);
        QTest::keyClicks(a.reason(), "s");
        QCOMPARE(highlighted(overlay), QStringList());
        a.reason()->clear();
        QTest::keyClicks(a.reason(), "Phone call");
        QCOMPARE(highlighted(overlay), QStringList{"Phone call"});
        QTest::keyClicks(a.reason(), QString(250, QChar('x')));
        QCOMPARE(a.reason()->text().size(), 200);
    }

    void answers_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QByteArray>("reason"); // as sent, JSON
        QTest::newRow("yes with a reason") << "Yes, I was working" << true << QByteArray(R"("Meeting")");
        QTest::newRow("no sends no reason") << "No, remove it from my timer" << false << QByteArray("null");
    }
    void answers() {
        QFETCH(QString, answer);
        QFETCH(bool, keep);
        QFETCH(QByteArray, reason);
        AwayFixture a;
        a.ask(localTime(10, 58), localTime(11, 23));
        button(a.prompter->overlay(), "Meeting")->click();
        a.f.app->busy = true; // never disabled while another action runs
        a.f.app->notify();
        QVERIFY(button(a.prompter->overlay(), answer)->isEnabled());
        a.f.app->busy = false;
        button(a.prompter->overlay(), answer)->click();
        QTRY_COMPARE(a.f.requestsTo("/v1/tracker/idle").size(), 1);
        const Json body = a.f.requestsTo("/v1/tracker/idle")[0].json();
        QCOMPARE(body["decision"], Json(keep ? "kept" : "removed"));
        QCOMPARE(body["reason"], *json::parse(reason));
        QTRY_VERIFY(!a.prompter->overlay());
    }

    void privacyLists_data() {
        QTest::addColumn<QByteArray>("privacy");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("read");
        const QString closing = "Your manager sees your hours and activity percentage. You can see the same "
                                "on your own dashboard.";
        QTest::newRow("none") << QByteArray("{}")
                              << QStringList{"What Orvalen records", "RECORDED", "NEVER RECORDED", closing}
                              << QStringList{};
        QTest::newRow("entries, non-texts skipped")
            << QByteArray(R"({"recorded":["Apps",7,"Sites"],"not_recorded":[null,"Keys"]})")
            << QStringList{"What Orvalen records", "RECORDED", "Apps", "Sites",
                           "NEVER RECORDED",       "Keys",     closing}
            << QStringList{"Recorded: Apps", "Recorded: Sites", "Never recorded: Keys"};
    }
    void privacyLists() {
        QFETCH(QByteArray, privacy);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, read);
        QWidget window;
        window.resize(400, 700);
        window.show();
        QPointer<PrivacyDialog> dialog = openPrivacyDialog(&window, *json::parse(privacy));
        // Eyebrows may hold their caption in upper case.
        const QStringList shown = shownTexts(dialog);
        QCOMPARE(shown.size(), texts.size());
        for (const QString& t : texts)
            QVERIFY2(shown.contains(t, Qt::CaseInsensitive), qPrintable(t));
        // A screen reader leaves out one- and two-word labels when it reads a dialog through: each entry
        // carries the caption of its list.
        QStringList entries;
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (l->accessibleName().contains(QStringLiteral("ecorded: ")))
                entries << ui::accessibleName(l);
        QCOMPARE(entries, read);
        // Short lists show whole: nothing to scroll.
        auto* scroll = dialog->findChild<QScrollArea*>();
        QTRY_VERIFY(scroll->widget()->isVisible());
        QTest::qWait(20);
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
    }

    void privacyCloses_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Got it") << "button";
        QTest::newRow("Esc") << "esc";
        QTest::newRow("click outside") << "outside";
    }
    void privacyCloses() {
        QFETCH(QString, how);
        QWidget window;
        window.resize(400, 700);
        window.show();
        QPointer<PrivacyDialog> dialog = openPrivacyDialog(&window, Json::object());
        QVERIFY(dialog->isVisible());
        if (how == "button")
            button(dialog, "Got it")->click();
        else if (how == "esc")
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!dialog);
    }

    // A privacy text with a word longer than the line wraps inside the card: nothing is cut at its edge,
    // the closing sentence included, and the text is read out without the invisible breaks.
    void longWordWraps() {
        QWidget window;
        window.resize(400, 700);
        window.show();
        const std::string word(200, 'W');
        auto* dialog = openPrivacyDialog(&window, Json{{"recorded", Json::array({"Apps", word})}});
        auto* scroll = dialog->findChild<QScrollArea*>();
        QWidget* content = scroll->widget();
        QTRY_VERIFY(content->isVisible());
        QTest::qWait(20);
        QVERIFY2(
            content->width() <= scroll->viewport()->width(),
            qPrintable(QStringLiteral("%1 > %2").arg(content->width()).arg(scroll->viewport()->width())));
        bool named = false;
        for (QLabel* l : content->findChildren<QLabel*>()) {
            if (!l->isVisibleTo(content))
                continue;
            QVERIFY(l->geometry().right() < content->width());
            QVERIFY(l->height() >= l->heightForWidth(l->width()));
            named |= l->accessibleName() == QStringLiteral("Recorded: ") + QString::fromStdString(word);
        }
        QVERIFY(named);
    }

    void tallPrivacyScrolls() {
        QWidget window;
        window.resize(400, 560);
        window.show();
        Json many = Json::array();
        for (int i = 0; i < 40; ++i)
            many.push_back("Entry " + std::to_string(i));
        auto* dialog = openPrivacyDialog(&window, Json{{"recorded", many}});
        QTRY_VERIFY(dialog->card()->geometry().bottom() <= window.height());
        auto* scroll = dialog->findChild<QScrollArea*>();
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        QVERIFY(button(dialog, "Got it")->isVisible());
    }
};

QTEST_MAIN(TestUiAwayPrivacy)
#include "test_ui_away_privacy.moc"
