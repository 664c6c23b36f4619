// Where the shell's window goes when it is ready: the size held to the screen's available area (with
// its frame), never below the minimum, and the title bar on the screen.
#include "app/ui/shell/shell_window.h"

#include <QtTest>

class TestShellWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readyGeometry_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("client");
        const QMargins windows(8, 31, 8, 8);
        // 1920 × 1080 at 100 %, taskbar 40: all of it fits, centred.
        QTest::newRow("full size") << QRect(0, 0, 1920, 1040) << windows << QRect(760, 181, 400, 700);
        // 1366 × 768 at 125 %: 1093 × 584 logical; the frame leaves 545, below the minimum: the
        // minimum, with the title bar at the top of the screen.
        QTest::newRow("1366x768 at 125%") << QRect(0, 0, 1093, 584) << windows << QRect(347, 31, 400, 560);
        // 1920 × 1080 at 150 %: 1280 × 688 logical; the height shrinks to what the frame leaves.
        QTest::newRow("1920x1080 at 150%") << QRect(0, 0, 1280, 688) << windows << QRect(440, 31, 400, 649);
        // Narrow and low: the width still fits, the height keeps the minimum.
        QTest::newRow("below the minimum") << QRect(0, 0, 800, 500) << windows << QRect(200, 31, 400, 560);
        QTest::newRow("narrow") << QRect(0, 0, 380, 1000) << windows << QRect(8, 161, 364, 700);
        // A second screen to the right, above the first's top.
        QTest::newRow("second screen")
            << QRect(1920, -200, 1280, 688) << windows << QRect(2360, -169, 400, 649);
        // No frame known (X11 without a window manager).
        QTest::newRow("no frame") << QRect(0, 0, 1024, 768) << QMargins() << QRect(312, 34, 400, 700);
    }

    void readyGeometry() {
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(QRect, client);
        const QRect placed = ShellWindow::readyGeometry(available, frame);
        QCOMPARE(placed, client);
        // The title bar is always reachable.
        QVERIFY(placed.top() - frame.top() >= available.top());
        QVERIFY(placed.left() - frame.left() >= available.left());
    }
};

QTEST_MAIN(TestShellWindow)
#include "test_shell_window.moc"
