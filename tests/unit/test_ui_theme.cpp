// Theme colours and fonts, and opening web addresses.
#include "app/ui/links.h"
#include "app/ui/theme.h"
#include "tests/support/fakes/fake_opener.h"
#include "tests/support/wait.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTest>

class TestUiTheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { buildTheme(*qApp); }

    void hexColors_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("none");
        QTest::addColumn<QRgb>("argb");
        QTest::newRow("none") << QString() << true << QRgb(0xFF94A3B8);
        QTest::newRow("lower case") << "#14b8a6" << false << QRgb(0xFF14B8A6);
        QTest::newRow("upper case") << "#14B8A6" << false << QRgb(0xFF14B8A6);
        QTest::newRow("without #") << "14B8A6" << false << QRgb(0xFF14B8A6);
        QTest::newRow("with alpha") << "#8014B8A6" << false << QRgb(0x8014B8A6);
        QTest::newRow("a second # is not hex") << "#14#B8A6" << false << QRgb(0xFF94A3B8);
        QTest::newRow("longer: low 32 bits") << "#AB8014B8A6" << false << QRgb(0x8014B8A6);
        QTest::newRow("colour name") << "teal" << false << QRgb(0xFF94A3B8);
        QTest::newRow("sign inside") << "#-14B8A6" << false << QRgb(0xFF94A3B8);
    }
    void hexColors() {
        QFETCH(QString, text);
        QFETCH(bool, none);
        QFETCH(QRgb, argb);
        const QColor c = hexColor(none ? std::nullopt : std::optional<QString>(text));
        QCOMPARE(c.rgba(), argb);
    }

    void launches_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address"); // empty: nothing is started
        QTest::newRow("https") << "https://example.com/app"
                               << "https://example.com/app";
        QTest::newRow("http") << "http://127.0.0.1:8787/forgot"
                              << "http://127.0.0.1:8787/forgot";
        QTest::newRow("scheme in capitals") << "HTTPS://Example.com/a"
                                            << "https://example.com/a";
        QTest::newRow("normalised space") << "https://example.com/a b"
                                          << "https://example.com/a%20b";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "";
        QTest::newRow("mailto") << "mailto:a@example.com"
                                << "";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
        QTest::newRow("own scheme") << "orvalen://open"
                                    << "";
        QTest::newRow("no scheme") << "example.com"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("not parseable") << "http://[::1"
                                       << "";
    }
    void launches() {
        QFETCH(QString, text);
        QFETCH(QString, address);
        const auto launch = urlLaunchFor(text);
        if (address.isEmpty()) {
            QVERIFY(!launch);
            return;
        }
        QVERIFY(launch);
        QCOMPARE(launch->program, QStringLiteral("xdg-open"));
        QCOMPARE(launch->arguments, QStringList{address});
    }

    // The opener gets the address as one argument, exactly; no shell sees it.
    void opensWithoutShell() {
        FakeOpener opener;
        const QString marker = opener.folder() + QStringLiteral("/pwned");
        const QString url =
            QStringLiteral("https://example.com/?q=$(touch%20") + marker + QStringLiteral(");a=`id`");
        waitTask(openUrl(url));
        waitTask(openUrl(QStringLiteral("mailto:someone@example.com")));
        const auto calls = opener.calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first(), QStringList{*urlLaunchFor(url)->arguments.begin()});
        QVERIFY(calls.first().first().contains(QStringLiteral("$(touch")));
        QVERIFY(!QFile::exists(marker));
    }

    void missingOpenerReportsNothing() {
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", "/nonexistent");
        waitTask(openUrl(QStringLiteral("https://example.com")));
        qputenv("PATH", path);
    }

    // Without "Segoe UI" the packaged stand-in is used, and digits have one width so times do not jitter.
    void fontsAndDigits() {
        const QFont f = theme::font(28, QFont::ExtraBold);
        const QString family = QFontInfo(f).family();
        QVERIFY2(family == QLatin1String(theme::fontFamily) || family == QLatin1String(theme::fallbackFamily),
                 qPrintable(family));
        const QFontMetricsF fm(f);
        for (char d = '1'; d <= '9'; ++d)
            QCOMPARE(fm.horizontalAdvance(QChar(d)), fm.horizontalAdvance(QChar('0')));
        QCOMPARE(QFontInfo(theme::font(12.5)).pixelSize(), 13); // 12.5 px rounds in the font engine
    }
};

QTEST_MAIN(TestUiTheme)
#include "test_ui_theme.moc"
