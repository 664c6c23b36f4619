// The cards and overlays in their places on the home screen.
#include "app/ui/screens/away_overlay.h"
#include "app/ui/screens/home_screen.h"
#include "app/ui/screens/privacy_dialog.h"
#include "app/ui/screens/shots_card.h"
#include "app/ui/screens/timer_card.h"
#include "app/ui/screens/top_bar.h"
#include "app/ui/screens/update_banner.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/status_pill.h"
#include "tests/support/app_state_fixture.h"
#include "tests/support/ui_find.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

using namespace std::chrono;

namespace {

struct Home {
    AppStateFixture f;
    std::unique_ptr<HomeScreen> screen;

    Home() {
        f.signedIn(fixture::state(true));
        screen = std::make_unique<HomeScreen>(*f.app, StartAtLoginLink{[] { return false; }, [](bool) {}});
        screen->resize(400, 700);
        screen->show();
    }
    template <typename T> T* one() const { return screen->findChild<T*>(); }
};

} // namespace

class TestUiHomeCards : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { buildTheme(*qApp); }

    void shotsCardAndUpdateNoticeFollowTheState() {
        Home h;
        QVERIFY(h.one<TimerCard>()->isVisible());
        QVERIFY(!h.one<ShotsCard>()->isVisible()); // mode "off"
        QVERIFY(!h.one<UpdateBanner>()->isVisible());
        h.f.shotKeeper().configure("blurred", 5, 15);
        h.f.app->update = Json{{"available", true}, {"version", "1.2.0"}};
        h.f.app->notify();
        QVERIFY(h.one<ShotsCard>()->isVisible());
        QVERIFY(h.one<UpdateBanner>()->isVisible());
        h.f.shotKeeper().configure("off", 5, 15);
        (*h.f.app->update)["available"] = "yes"; // only the boolean true shows the notice
        h.f.app->notify();
        QVERIFY(!h.one<ShotsCard>()->isVisible());
        QVERIFY(!h.one<UpdateBanner>()->isVisible());
    }

    void awayOverlayCoversTheTopBar() {
        Home h;
        h.f.app->idlePrompt = IdlePrompt{h.f.clock.now() - minutes(25), h.f.clock.now()};
        h.f.app->notify();
        auto* overlay = h.one<AwayOverlay>();
        QVERIFY(overlay && overlay->isVisible());
        QCOMPARE(overlay->geometry(), h.screen->rect());
        TopBar* bar = h.screen->topBar();
        const QPoint centre = bar->mapTo(h.screen.get(), bar->rect().center());
        QWidget* hit = h.screen->childAt(centre);
        QVERIFY(hit == overlay || overlay->isAncestorOf(hit));
        QVERIFY(overlay->isAncestorOf(h.screen->focusWidget())); // the reason field
    }

    // Until the away question is answered, nothing behind it can be used: not by a key, a click or an
    // assistive tool ("Menu", the status chip, "Clock out" are all unavailable). Answered, all come back.
    void awayOverlayLeavesNothingReachable() {
        Home h;
        h.f.route("POST", "/v1/tracker/idle", TestReply::json(200, Json::object()));
        QWidget* menu = ui::find<QWidget>(h.screen.get(), "Menu");
        QWidget* clockOut = ui::find<QPushButton>(h.screen.get(), "Clock out");
        QWidget* chip = h.one<StatusPill>();
        QVERIFY(menu && clockOut && chip);
        const QList<QWidget*> behind{menu, clockOut, chip};
        for (QWidget* w : behind)
            QVERIFY(w->isEnabled());
        h.f.app->idlePrompt = IdlePrompt{h.f.clock.now() - minutes(25), h.f.clock.now()};
        h.f.app->notify();
        for (QWidget* w : behind) {
            QVERIFY2(!w->isEnabled(), w->metaObject()->className());
            QVERIFY(QAccessible::queryAccessibleInterface(w)->state().disabled);
        }
        ui::find<QPushButton>(h.one<AwayOverlay>(), "Yes, I was working")->click();
        QTRY_VERIFY(!h.one<AwayOverlay>());
        for (QWidget* w : behind)
            QVERIFY(w->isEnabled());
    }

    // A double click on the link opens the dialog once and leaves it open (the second press lands on the
    // dialog's backdrop, which would otherwise close it).
    void doubleClickOpensThePrivacyDialog() {
        Home h;
        QVERIFY(QTest::qWaitForWindowExposed(h.screen.get()));
        auto* link = ui::find<QPushButton>(h.screen.get(), "What Orvalen records");
        const QPoint at = link->mapTo(h.screen->window(), link->rect().center());
        QTest::mouseDClick(h.screen->windowHandle(), Qt::LeftButton, {}, at);
        QTest::qWait(50);
        auto* sheet = h.one<PrivacyDialog>();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(h.screen->findChildren<PrivacyDialog*>().size(), 1);
    }

    // "What Orvalen records" sits in the middle of the column, "What was sent" centred on the line below.
    void linksCentred() {
        Home h;
        QVERIFY(QTest::qWaitForWindowExposed(h.screen.get()));
        auto* records = ui::find<QPushButton>(h.screen.get(), "What Orvalen records");
        auto* sent = ui::find<QPushButton>(h.screen.get(), "What was sent");
        QWidget* page = records->parentWidget();
        const int middle = page->width() / 2;
        QVERIFY(std::abs(records->geometry().center().x() - middle) <= 1);
        QVERIFY(std::abs(sent->geometry().center().x() - middle) <= 1);
        QVERIFY(sent->geometry().top() >= records->geometry().bottom());
    }

    void privacySheetFromItsLink() {
        Home h;
        ui::find<QPushButton>(h.screen.get(), "What Orvalen records")->click();
        auto* sheet = h.one<PrivacyDialog>();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->geometry(), h.screen->rect());
        QVERIFY(ui::find<QWidget>(sheet, "Recorded: Apps")); // the fixture's "recorded" list
    }
};

QTEST_MAIN(TestUiHomeCards)
#include "test_ui_home_cards.moc"
