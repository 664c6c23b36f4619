// The shared widget kit: wrapping chip rows, in-window dialogs, the elided line.
#include "app/ui/theme.h"
#include "app/ui/widgets/banner.h"
#include "app/ui/widgets/buttons.h"
#include "app/ui/widgets/chip.h"
#include "app/ui/widgets/elided_label.h"
#include "app/ui/widgets/flow_layout.h"
#include "app/ui/widgets/labeled_chooser.h"
#include "app/ui/widgets/labeled_field.h"
#include "app/ui/widgets/logo.h"
#include "app/ui/widgets/plain_text.h"
#include "app/ui/widgets/progress_line.h"
#include "app/ui/widgets/sheet.h"
#include "app/ui/widgets/shot_thumb.h"
#include "app/ui/widgets/status_pill.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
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

    // While a sheet is up, what it covers is disabled, so neither a key, a click nor an assistive tool's
    // action reaches it; a second cover over the first does the same to the first. Closing the covers
    // gives back exactly what they took (a control the program had disabled stays disabled). The sheet's
    // card is a modal dialog named by its title for assistive tools.
    void coversDisableWhatIsBelow() {
        QWidget host;
        host.resize(400, 700);
        auto* below = new QWidget(&host);
        auto* menu = new IconButton(QStringLiteral("more_vert"), Qt::white, QStringLiteral("Menu"), below);
        auto* off = new TextButton(QStringLiteral("Off"), &host);
        off->setEnabled(false);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QPointer<Sheet> first = new Sheet(&host, QStringLiteral("Sign out?"));
        first->addButton(new TextButton(QStringLiteral("Cancel")), false);
        first->open();
        QVERIFY(!menu->isEnabled() && !below->isEnabled());
        QAccessibleInterface* menuFace = QAccessible::queryAccessibleInterface(menu);
        QVERIFY(menuFace->state().disabled);

        QAccessibleInterface* card = QAccessible::queryAccessibleInterface(first->card());
        QCOMPARE(card->role(), QAccessible::Dialog);
        QVERIFY(card->state().modal);
        QCOMPARE(card->text(QAccessible::Name), QStringLiteral("Sign out?"));

        QPointer<Sheet> second = new Sheet(&host, QStringLiteral("What was sent"));
        second->addButton(new TextButton(QStringLiteral("Close")), false);
        second->open();
        QVERIFY(!first->isEnabled());
        second->answer(false);
        QVERIFY(first->isEnabled());
        QVERIFY(!menu->isEnabled());
        first->answer(false);
        QVERIFY(menu->isEnabled() && below->isEnabled());
        QVERIFY(!off->isEnabled());
        QVERIFY(!menuFace->state().disabled);

        // A cover that is deleted outright (the away overlay when its question goes) gives back too.
        auto* third = new Sheet(&host, QStringLiteral("Third"));
        third->open();
        QVERIFY(!menu->isEnabled());
        delete third;
        QVERIFY(menu->isEnabled());
    }

    // Return and Enter press a focused button as Space does, on every kind of button.
    void returnPressesTheFocusedButton_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("key");
        for (const char* kind : {"filled", "text", "icon", "chip"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, Return").arg(kind))) << kind << int(Qt::Key_Return);
            QTest::newRow(qPrintable(QStringLiteral("%1, Enter").arg(kind))) << kind << int(Qt::Key_Enter);
        }
    }
    void returnPressesTheFocusedButton() {
        QFETCH(QString, kind);
        QFETCH(int, key);
        QWidget host;
        QAbstractButton* button = nullptr;
        if (kind == "filled")
            button = new FilledButton(QStringLiteral("Sign in"), &host);
        else if (kind == "text")
            button = new TextButton(QStringLiteral("Cancel"), &host);
        else if (kind == "icon")
            button = new IconButton(QStringLiteral("eye"), Qt::white, QStringLiteral("Show password"), &host);
        else
            button = new Chip(QStringLiteral("Lunch"), &host);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::keyClick(button, Qt::Key(key));
        QCOMPARE(clicked.size(), 1);
        QTest::keyClick(button, Qt::Key(key), Qt::ShiftModifier); // not a plain press
        QCOMPARE(clicked.size(), 1);
        button->setEnabled(false);
        QTest::keyClick(button, Qt::Key(key));
        QCOMPARE(clicked.size(), 1);
    }

    // A name with line breaks or tabs shows on one line wherever names are shown.
    void namesStayOnOneLine() {
        const QString name = QStringLiteral("Web\nsite\tredesign\r\nphase 2");
        const QString shown = QStringLiteral("Web site redesign  phase 2");
        QCOMPARE(oneLine(name), shown);
        ElidedLabel label(theme::font(14), Qt::white);
        label.setText(name);
        QCOMPARE(label.text(), shown);
        QCOMPARE(Chip(name).text(), shown);
        LabeledChooser chooser(QStringLiteral("Project"));
        chooser.addEntry(name, QStringLiteral("p1"));
        QCOMPARE(chooser.itemText(0), shown);
    }

    // The open list of a chooser stays inside the window however long an entry is, cut with "…".
    void openChooserStaysInTheWindow() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(16, 16, 16, 16);
        auto* chooser = new LabeledChooser(QStringLiteral("Project"));
        layout->addWidget(chooser);
        layout->addStretch(1);
        chooser->addEntry(QStringLiteral("No project"), QVariant());
        chooser->addEntry(QString(156, QLatin1Char('W')), QStringLiteral("p1"), QColor(Qt::red));
        window.resize(400, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        chooser->showPopup();
        QWidget* popup = chooser->view()->window();
        QTRY_VERIFY(popup->isVisible());
        const QRect inside(window.mapToGlobal(QPoint(0, 0)), window.size());
        QVERIFY2(inside.contains(popup->geometry()),
                 qPrintable(QStringLiteral("%1 px wide at %2").arg(popup->width()).arg(popup->x())));
        QCOMPARE(chooser->view()->textElideMode(), Qt::ElideRight);
        chooser->hidePopup();
    }

    // A company's 500 projects open as a list of a dozen rows that scrolls, not one as tall as the screen;
    // the chosen entry is in view.
    void longListOpensCapped() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* chooser = new LabeledChooser(QStringLiteral("Project"));
        layout->addWidget(chooser);
        layout->addStretch(1);
        for (int i = 0; i < 500; ++i)
            chooser->addEntry(QStringLiteral("Project %1").arg(i), QString::number(i), QColor(Qt::red));
        chooser->selectValue(QStringLiteral("250"));
        window.resize(400, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        chooser->showPopup();
        QWidget* popup = chooser->view()->window();
        QTRY_VERIFY(popup->isVisible());
        const int row = chooser->view()->sizeHintForRow(0);
        QVERIFY2(popup->height() <= 13 * row + 24,
                 qPrintable(QStringLiteral("%1 px for rows of %2 px").arg(popup->height()).arg(row)));
        const QRect current = chooser->view()->visualRect(chooser->view()->currentIndex());
        QVERIFY(chooser->view()->viewport()->rect().intersects(current));
        chooser->hidePopup();
    }

    // A very long message is cut after a few lines with "…"; its whole text is the tooltip and the
    // accessible name. Words too long for a line break instead of running out of the box.
    void longMessageIsCapped() {
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        // The keyboard elsewhere: the box it is on shows all of its message.
        layout->addWidget(new QPushButton(QStringLiteral("Elsewhere")));
        auto* banner = new Banner;
        layout->addWidget(banner);
        layout->addStretch(1);
        QString message;
        for (int i = 0; i < 120; ++i)
            message += QStringLiteral("The service said something long. ");
        message += QStringLiteral("<b>end</b>");
        banner->setMessage(message, Qt::red);
        column.resize(368, 700);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        const int line = banner->fontMetrics().lineSpacing();
        QVERIFY2(banner->height() <= Banner::kMaxLines * line + 20 + 4,
                 qPrintable(QString::number(banner->height())));
        QVERIFY(banner->text().endsWith(QChar(0x2026)));
        QCOMPARE(banner->accessibleName(), message);
        QCOMPARE(banner->toolTip(), plainToolTip(message));
        QVERIFY(banner->toolTip().contains(QStringLiteral("&lt;b&gt;end")));

        const QString word(100, QLatin1Char('x'));
        banner->setMessage(word, Qt::red);
        QTRY_VERIFY(banner->height() > 2 * line);
        QVERIFY(banner->heightForWidth(banner->width()) <= banner->height());
        QCOMPARE(banner->toolTip(), QString()); // it fits in four lines: nothing cut, no tooltip
        QCOMPARE(banner->text().remove(QChar(0x200B)), word);
    }

    // A tooltip reads as the text given, whatever it holds: shown as rich text, it renders to the same.
    void plainTooltips_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("ordinary") << "Orvalen · tracking Website";
        QTest::newRow("ampersand") << "R&D";
        QTest::newRow("markup") << "Orvalen · tracking <h1>BIG</h1><font color=red>";
        QTest::newRow("an entity") << "a &lt;b&gt; c";
        QTest::newRow("markup after a line break") << "first\n<b>second</b>";
    }
    void plainTooltips() {
        QFETCH(QString, text);
        const QString tip = plainToolTip(text);
        if (!Qt::mightBeRichText(tip)) {
            QCOMPARE(tip, text);
            return;
        }
        QTextDocument shown;
        shown.setHtml(tip);
        QCOMPARE(shown.toPlainText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')), text);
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
        QCOMPARE(label->toolTip(), label->text()); // cut: the whole line is a hover away
        label->setText(QStringLiteral("Hi Ada"));
        QCOMPARE(label->toolTip(), QString());
    }

    // A kept end (the office hours) stays whole while the text before it is cut; when even the end does
    // not fit, the whole line is cut as usual.
    void elidedLineKeepsItsEnd_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("endShown");
        QTest::newRow("room for the hours") << 260 << true;
        QTest::newRow("not even the hours fit") << 60 << false;
    }
    void elidedLineKeepsItsEnd() {
        QFETCH(int, width);
        QFETCH(bool, endShown);
        const QString hours = QStringLiteral(" \u00B7 Office hours 09:00\u201318:00");
        ElidedLabel label(theme::font(12.5), QColor(theme::inkSoft));
        label.setText(QString(80, QLatin1Char('A')) + hours, hours.size());
        label.resize(width, 20);
        const QString shown = label.shownText();
        QVERIFY(shown.contains(QChar(0x2026)));
        QCOMPARE(shown.endsWith(hours), endShown);
        QVERIFY(label.fontMetrics().horizontalAdvance(shown) <= width);
        QCOMPARE(label.toolTip(), label.text());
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

    // A cut right-to-left name ends in "…" on its left, where it was cut; a left-to-right one on its right.
    // The three dots are the only ink that low and short at that end of the line.
    void cutNameEllipsisAtItsEnd_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dotsLeft");
        QTest::newRow("left to right") << QStringLiteral("Website relaunch and design review") << false;
        QTest::newRow("right to left")
            << QString::fromUtf8("\u05e2\u05d9\u05e6\u05d5\u05d1 \u05d0\u05ea\u05e8 "
                                 "\u05de\u05d7\u05d3\u05e9 \u05d5\u05e1\u05e7\u05d9\u05e8\u05d4")
            << true;
    }
    void cutNameEllipsisAtItsEnd() {
        QFETCH(QString, text);
        QFETCH(bool, dotsLeft);
        ElidedLabel label(theme::font(14), QColor(Qt::white));
        label.setText(text);
        label.resize(90, label.sizeHint().height());
        QVERIFY(label.shownText().endsWith(QChar(0x2026)));
        QImage image(label.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        label.render(&image);
        // The columns with ink, and how tall the ink is in the outermost few of them.
        QList<int> inked;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qGray(image.pixel(x, y)) > 100) {
                    inked << x;
                    break;
                }
        QVERIFY(!inked.isEmpty());
        const auto inkHeight = [&image](int from, int to) {
            int top = image.height(), bottom = -1;
            for (int x = from; x <= to; ++x)
                for (int y = 0; y < image.height(); ++y)
                    if (qGray(image.pixel(x, y)) > 100) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            return bottom - top + 1;
        };
        const int left = inkHeight(inked.first(), inked.first() + 2);
        const int right = inkHeight(inked.last() - 2, inked.last());
        const int dots = dotsLeft ? left : right;
        const int letters = dotsLeft ? right : left;
        QVERIFY2(dots * 2 < letters,
                 qPrintable(
                     QStringLiteral("ink %1 px high at the left, %2 px at the right").arg(left).arg(right)));
    }

    // A screen reader hears a chooser as its label, its role and the chosen entry: the entry is its value
    // and its text (where Orca reads a chooser's value); its list and "ShowMenu" stay as the toolkit has
    // them.
    void chooserSaysItsChoice() {
        QWidget window;
        auto* chooser = new LabeledChooser(QStringLiteral("Project"), &window);
        chooser->addEntry(QStringLiteral("No project"), QVariant());
        chooser->addEntry(QStringLiteral("Website relaunch"), QStringLiteral("p1"), QColor(Qt::red));
        window.show();
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(chooser);
        QCOMPARE(face->role(), QAccessible::ComboBox);
        for (const QString& entry : {QStringLiteral("No project"), QStringLiteral("Website relaunch")}) {
            chooser->selectValue(entry == QStringLiteral("No project") ? QVariant() : QVariant("p1"));
            QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Project"));
            QCOMPARE(face->text(QAccessible::Value), entry);
            QAccessibleTextInterface* text = face->textInterface();
            QVERIFY(text);
            QCOMPARE(text->characterCount(), entry.size());
            QCOMPARE(text->text(0, text->characterCount()), entry);
        }
        QCOMPARE(face->childCount(), 1);
        QCOMPARE(face->child(0)->object(), chooser->view());
        QCOMPARE(face->indexOfChild(face->child(0)), 0);
        QVERIFY(face->state().expandable && !face->state().expanded);
        QAccessibleActionInterface* actions = face->actionInterface();
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        QTRY_VERIFY(chooser->view()->isVisible());
        QVERIFY(face->state().expanded);
        chooser->hidePopup();
    }

    // Painted texts and pictures are read as what they are, never as nameless fillers; a progress bar keeps
    // the name its owner gives and reads its share as its value.
    void paintedWidgetsReadAsWhatTheyAre() {
        QWidget window;
        auto* line = new ElidedLabel(theme::font(12), QColor(theme::ink), &window);
        line->setText(QStringLiteral("Hi Ada"));
        auto* pill = new StatusPill(&window);
        pill->setState(QStringLiteral("Tracking"), QColor(theme::accent), QStringLiteral("Synced"));
        auto* logo = new Logo(24, &window);
        auto* thumb = new ShotThumb(&window);
        auto* bar = new ProgressLine(8, 6, &window);
        bar->setAccessibleName(QStringLiteral("Activity"));
        bar->setValue(0.734, QColor(theme::accent));
        window.show();
        const auto face = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w); };
        QCOMPARE(face(line)->role(), QAccessible::StaticText);
        QCOMPARE(face(line)->text(QAccessible::Name), QStringLiteral("Hi Ada"));
        QCOMPARE(face(pill)->role(), QAccessible::StaticText);
        QCOMPARE(face(pill)->text(QAccessible::Name), QStringLiteral("Tracking"));
        QCOMPARE(face(pill)->text(QAccessible::Description), QStringLiteral("Synced"));
        QCOMPARE(face(logo)->role(), QAccessible::Graphic);
        QCOMPARE(face(logo)->text(QAccessible::Name), QStringLiteral("Orvalen"));
        QCOMPARE(face(thumb)->role(), QAccessible::Graphic);
        QCOMPARE(face(thumb)->text(QAccessible::Name), QStringLiteral("Screenshot thumbnail"));
        QCOMPARE(face(bar)->role(), QAccessible::ProgressBar);
        QCOMPARE(face(bar)->text(QAccessible::Name), QStringLiteral("Activity"));
        QCOMPARE(face(bar)->text(QAccessible::Value), QStringLiteral("73%"));
        QCOMPARE(face(bar)->valueInterface()->currentValue().toInt(), 73);
        QCOMPARE(face(bar)->valueInterface()->maximumValue().toInt(), 100);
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
