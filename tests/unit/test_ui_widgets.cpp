// The shared widget kit: wrapping chip rows, in-window dialogs, the elided line.
#include "app/ui/theme.h"
#include "app/ui/widgets/buttons.h"
#include "app/ui/widgets/chip.h"
#include "app/ui/widgets/elided_label.h"
#include "app/ui/widgets/flow_layout.h"
#include "app/ui/widgets/labeled_chooser.h"
#include "app/ui/widgets/labeled_field.h"
#include "app/ui/widgets/sheet.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

class TestUiWidgets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { buildTheme(*qApp); }

    // Chips wrap onto further lines in a 360-px column; none is wider than the column.
    void chipsWrap() {
        QWidget row;
        auto* flow = new FlowLayout(&row);
        for (const char* label : {"Website · Design", "Mobile · Review", "Internal", "Sales call",
                                  "A project with a remarkably long name that cannot fit · and its task"})
            flow->addWidget(new Chip(QString::fromUtf8(label)));
        const int oneLine = flow->sizeHint().height();
        QVERIFY(flow->heightForWidth(2000) == oneLine);
        QVERIFY(flow->heightForWidth(360) >= 3 * oneLine);
        row.resize(360, flow->heightForWidth(360));
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        for (QWidget* chip : row.findChildren<Chip*>()) {
            QVERIFY(chip->geometry().right() < 360);
            QVERIFY(chip->geometry().bottom() < row.height());
        }
    }

    // In a scrolling column the wrapped row is as tall as its lines, not as wide as its chips.
    void chipsInsideScrollArea() {
        QScrollArea area;
        area.setWidgetResizable(true);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* inner = new QWidget;
        auto* column = new QVBoxLayout(inner);
        auto* chips = new QWidget;
        auto* flow = new FlowLayout(chips);
        for (int i = 0; i < 8; ++i)
            flow->addWidget(new Chip(QStringLiteral("Project %1 · Task").arg(i)));
        column->addWidget(chips);
        column->addStretch();
        area.setWidget(inner);
        area.resize(360, 500);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QTRY_VERIFY(chips->height() > 2 * 30);
        QVERIFY(inner->width() <= 360);
    }

    void sheetAnswers_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes button") << "yes" << true;
        QTest::newRow("no button") << "no" << false;
        QTest::newRow("Esc") << "esc" << false;
        QTest::newRow("press outside") << "outside" << false;
    }
    void sheetAnswers() {
        QFETCH(QString, how);
        QFETCH(bool, yes);
        QWidget host;
        host.resize(400, 700);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QPointer<Sheet> sheet = new Sheet(&host, QStringLiteral("Sign out?"));
        auto* no = new TextButton(QStringLiteral("Cancel"));
        auto* ok = new FilledButton(QStringLiteral("Sign out"));
        sheet->addButton(no, false);
        sheet->addButton(ok, true);
        QSignalSpy answered(sheet.data(), &Sheet::answered);
        sheet->open();
        QCOMPARE(sheet->geometry(), host.rect());
        if (how == QLatin1String("yes"))
            QTest::mouseClick(ok, Qt::LeftButton);
        else if (how == QLatin1String("no"))
            QTest::mouseClick(no, Qt::LeftButton);
        else if (how == QLatin1String("esc"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(answered.size(), 1);
        QCOMPARE(answered.first().first().toBool(), yes);
        QTRY_VERIFY(sheet.isNull());
    }

    // Tab and Shift+Tab cycle inside the dialog and never reach the controls behind it.
    void sheetKeepsFocus() {
        QWidget host;
        auto* behind = new QLineEdit(&host);
        host.resize(400, 700);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        host.activateWindow();
        behind->setFocus();
        auto* sheet = new Sheet(&host, QStringLiteral("Sign out?"));
        sheet->addButton(new TextButton(QStringLiteral("Cancel")), false);
        sheet->addButton(new FilledButton(QStringLiteral("Sign out")), true);
        sheet->open();
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), i % 2 ? Qt::Key_Backtab : Qt::Key_Tab);
            QVERIFY(QApplication::focusWidget() != behind);
            QVERIFY(sheet->isAncestorOf(QApplication::focusWidget()));
        }
        sheet->answer(false);
        QVERIFY(behind->hasFocus()); // the keyboard goes back where it was
    }

    // A long text never widens its column; it is cut with an ellipsis and read out in full.
    void elidedLine() {
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        auto* label = new ElidedLabel(theme::font(22, QFont::ExtraBold), QColor(theme::ink));
        label->setText(QStringLiteral("Hi ") + QString(200, QLatin1Char('W')));
        layout->addWidget(label);
        QVERIFY(column.minimumSizeHint().width() < 100);
        column.resize(360, 100);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QVERIFY(label->shownText().endsWith(QChar(0x2026)));
        QCOMPARE(label->accessibleName(), label->text());
    }

    // The label names the field for a screen reader; an error shows under it and describes it.
    // A chooser is named for screen readers by a label that has it as its buddy, wherever the chooser is
    // put: built inside its parent or moved there by a layout. The label never shows.
    void chooserNamedByItsLabel() {
        QWidget first;
        auto* inside = new LabeledChooser(QStringLiteral("Project"), &first);
        auto* moved = new LabeledChooser(QStringLiteral("Task"));
        QWidget second;
        auto* layout = new QVBoxLayout(&second);
        layout->addWidget(moved);
        second.show();
        first.show();
        for (LabeledChooser* chooser : {inside, moved}) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(chooser);
            QVERIFY(iface);
            const auto labels = iface->relations(QAccessible::Label);
            QCOMPARE(labels.size(), 1);
            QCOMPARE(labels.first().first->text(QAccessible::Name), chooser->label());
            QVERIFY(labels.first().first->state().invisible);
        }
        // The label goes with its chooser.
        QPointer<QObject> label = QAccessible::queryAccessibleInterface(moved)
                                      ->relations(QAccessible::Label)
                                      .first()
                                      .first->object();
        delete moved;
        QVERIFY(label.isNull());
    }

    void fieldLabelAndError() {
        LabeledField field(QStringLiteral("Work email"));
        QCOMPARE(field.edit()->accessibleName(), QStringLiteral("Work email"));
        field.setError(QStringLiteral("Enter your work email"));
        QCOMPARE(field.edit()->accessibleDescription(), QStringLiteral("Enter your work email"));
        field.setError(QString());
        QVERIFY(field.error().isEmpty());
    }
};

QTEST_MAIN(TestUiWidgets)
#include "test_ui_widgets.moc"
