// The cards and overlays in their places on the home screen.
#include "app/ui/screens/away_overlay.h"
#include "app/ui/screens/home_screen.h"
#include "app/ui/screens/privacy_dialog.h"
#include "app/ui/screens/shots_card.h"
#include "app/ui/screens/timer_card.h"
#include "app/ui/screens/top_bar.h"
#include "app/ui/screens/update_banner.h"
#include "app/ui/theme.h"
#include "tests/support/app_state_fixture.h"
#include "tests/support/ui_find.h"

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
        h.f.app->shotKeeper->configure("blurred", 5, 15);
        h.f.app->update = Json{{"available", true}, {"version", "1.2.0"}};
        h.f.app->notify();
        QVERIFY(h.one<ShotsCard>()->isVisible());
        QVERIFY(h.one<UpdateBanner>()->isVisible());
        h.f.app->shotKeeper->configure("off", 5, 15);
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

    void privacySheetFromItsLink() {
        Home h;
        ui::find<QPushButton>(h.screen.get(), "What Orvalen records")->click();
        auto* sheet = h.one<PrivacyDialog>();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->geometry(), h.screen->rect());
        QVERIFY(ui::find<QWidget>(sheet, "Apps")); // the fixture's "recorded" list
    }
};

QTEST_MAIN(TestUiHomeCards)
#include "test_ui_home_cards.moc"
