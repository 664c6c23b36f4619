// What assistive tools are told, read where the platform's bridge reads it: the interfaces it asks.
#include "app/ui/widgets/scroll_area.h"

#include <QAccessible>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

class TestUiAccessibility : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A scroll area's children are its viewport and its visible scroll bars, so their number drops when
    // the area is hidden (a page swapped out). An assistive tool that counted them a moment earlier and
    // asks for the last one gets nothing, not whatever lies past the end of the list.
    void scrollAreaChildGoneWithItsBar() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* area = new ScrollArea(&window);
        column->addWidget(area);
        auto* content = new QWidget;
        content->setMinimumHeight(2000);
        area->setWidget(content);
        window.resize(300, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(area);
        QCOMPARE(face->role(), QAccessible::Client);
        QTRY_COMPARE(face->childCount(), 2);
        QAccessibleInterface* bar = face->child(1);
        QVERIFY(bar && bar->object() == area->verticalScrollBar()->parentWidget());
        QCOMPARE(face->indexOfChild(bar), 1);
        QCOMPARE(face->child(0)->object(), area->viewport());

        area->hide();
        QCOMPARE(face->childCount(), 1);
        QCOMPARE(face->child(1), nullptr);
        QCOMPARE(face->child(-1), nullptr);
        QCOMPARE(face->indexOfChild(bar), -1);
    }
};

QTEST_MAIN(TestUiAccessibility)
#include "test_ui_accessibility.moc"
