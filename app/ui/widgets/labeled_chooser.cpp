#include "app/ui/widgets/labeled_chooser.h"

#include "app/ui/theme.h"
#include "app/ui/widgets/painting.h"
#include "app/ui/widgets/plain_text.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStylePainter>
#include <algorithm>

namespace {

constexpr qreal kRadius = 10;
constexpr int kPad = 12;
constexpr int kLabelRoom = 8;    // above the border, for the upper half of the label
constexpr int kFrameHeight = 48; // as tall as the outlined text fields
constexpr int kDot = 9;
constexpr int kChevron = 10;

// Draws the dot at whatever size and pixel ratio the view asks for, so it never blurs.
class DotEngine : public QIconEngine {
public:
    explicit DotEngine(QColor colour) : colour_(colour) {}
    void paint(QPainter* p, const QRect& rect, QIcon::Mode, QIcon::State) override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(colour_);
        const qreal d = std::min(rect.width(), rect.height());
        p->drawEllipse(QRectF(rect.x() + (rect.width() - d) / 2, rect.y() + (rect.height() - d) / 2, d, d));
        p->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pm;
    }
    QIconEngine* clone() const override { return new DotEngine(colour_); }

private:
    QColor colour_;
};

// What a screen reader asks a chooser: its name is its label ("Project"), its value the chosen entry. The
// toolkit's own interface names a chooser by its entry on Linux and exposes the entry nowhere else, and
// Orca reads a chooser's value only from its text, so the entry is offered as the (read-only) text too.
class ChooserAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ChooserAccessible(LabeledChooser* chooser) : QAccessibleWidget(chooser, QAccessible::ComboBox) {}

    LabeledChooser* chooser() const { return static_cast<LabeledChooser*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            return chooser()->label();
        case QAccessible::Value:
            return chooser()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = chooser()->view()->isVisible();
        return s;
    }

    // The list of entries, as the toolkit's own chooser has it.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(chooser()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == chooser()->view() ? 0 : -1;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name != showMenuAction() && name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        if (chooser()->view()->isVisible())
            chooser()->hidePopup();
        else
            chooser()->showPopup();
    }

    // The text: the chosen entry, read only.
    QString text(int start, int end) const override {
        return chooser()->currentText().mid(start, end - start);
    }
    int characterCount() const override { return int(chooser()->currentText().size()); }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }
};

QAccessibleInterface* chooserFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("LabeledChooser"))
        return new ChooserAccessible(static_cast<LabeledChooser*>(object));
    return nullptr;
}

} // namespace

QIcon dotIcon(const QColor& colour, int) {
    return QIcon(new DotEngine(colour));
}

LabeledChooser::LabeledChooser(const QString& label, QWidget* parent) : QComboBox(parent), label_(label) {
    static const bool installed = (QAccessible::installFactory(chooserFactory), true);
    Q_UNUSED(installed);
    setAccessibleName(label);
    buddy_ = new QLabel(label, parent);
    buddy_->setBuddy(this);
    buddy_->hide();
    setFont(theme::font(14));
    setIconSize(QSize(kDot, kDot));
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    view()->setTextElideMode(Qt::ElideRight);
    // The list drops below the chooser with a dozen rows and scrolls (combobox-popup: 0); the style's own
    // list over the chooser takes no row limit and opens as tall as the screen for a long project list.
    setMaxVisibleItems(12);
    setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; } "
                                 "QComboBox QAbstractItemView { background: #182046; color: #EEF1F8; "
                                 "border: 1px solid #2A3458; outline: 0; padding: 4px; "
                                 "selection-background-color: rgba(20, 184, 166, 64); "
                                 "selection-color: #EEF1F8; }"));
}

LabeledChooser::~LabeledChooser() {
    delete buddy_;
}

bool LabeledChooser::event(QEvent* event) {
    // The buddy label follows the chooser into every new parent, staying hidden.
    if (event->type() == QEvent::ParentChange && buddy_ && buddy_->parentWidget() != parentWidget()) {
        buddy_->setParent(parentWidget());
        buddy_->hide();
    }
    return QComboBox::event(event);
}

void LabeledChooser::addEntry(const QString& text, const QVariant& value, std::optional<QColor> dot) {
    if (dot)
        addItem(dotIcon(*dot, kDot), oneLine(text), value);
    else
        addItem(oneLine(text), value);
}

int LabeledChooser::selectValue(const QVariant& value) {
    const int index = findData(value);
    if (index != currentIndex()) {
        const QSignalBlocker block(this);
        setCurrentIndex(index);
    }
    return index;
}

void LabeledChooser::showPopup() {
    QComboBox::showPopup();
    QWidget* popup = view()->window();
    if (popup == window())
        return;
    const QRect inside(window()->mapToGlobal(QPoint(0, 0)), window()->size());
    QRect g = popup->geometry();
    const int widest = std::min(width(), inside.width());
    if (g.width() <= widest && g.left() >= inside.left() && g.right() <= inside.right())
        return;
    g.setWidth(std::min(g.width(), widest));
    g.moveLeft(std::clamp(mapToGlobal(QPoint(0, 0)).x(), inside.left(), inside.right() + 1 - g.width()));
    popup->setGeometry(g);
}

QSize LabeledChooser::sizeHint() const {
    return {QComboBox::sizeHint().width(), kLabelRoom + kFrameHeight};
}

QSize LabeledChooser::minimumSizeHint() const {
    return {QComboBox::minimumSizeHint().width(), kLabelRoom + kFrameHeight};
}

void LabeledChooser::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF frame = QRectF(rect()).adjusted(0, kLabelRoom, 0, 0);
    const bool focused = hasFocus();
    const QColor border = focused ? QColor(theme::accent) : QColor(theme::line);
    const qreal width = painting::crispWidth(focused ? 1.5 : 1.0, devicePixelRatioF());
    painting::box(p, *this, frame, kRadius, QColor(theme::inset));

    const QFont labelFont = theme::font(12);
    const QFontMetricsF lfm(labelFont);
    const qreal labelWidth = lfm.horizontalAdvance(label_);
    p.save();
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    QPainterPath gap;
    gap.addRect(QRectF(kPad - 4, 0, labelWidth + 8, kLabelRoom * 2));
    p.setClipPath(outside.subtracted(gap));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(painting::roundedBox(frame, kRadius, width));
    p.restore();
    p.setFont(labelFont);
    p.setPen(QColor(theme::inkSoft));
    p.drawText(QRectF(kPad, kLabelRoom - lfm.height() / 2, labelWidth + 1, lfm.height()),
               Qt::AlignLeft | Qt::AlignVCenter, label_);

    // The chosen entry: its dot, its text cut to the room left before the chevron.
    qreal x = kPad + 2; // where a text field's text starts
    const qreal mid = frame.center().y();
    const QIcon icon = itemIcon(currentIndex());
    if (!icon.isNull()) {
        icon.paint(&p, QRect(int(x), qRound(mid - kDot / 2.0), kDot, kDot));
        x += kDot + 8;
    }
    const qreal chevronX = frame.right() - kPad - kChevron;
    p.setFont(font());
    p.setPen(QColor(isEnabled() ? theme::ink : theme::inkFaint));
    const QRectF textRect(x, frame.top(), chevronX - 8 - x, frame.height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(currentText(), Qt::ElideRight, int(textRect.width())));

    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(theme::inkSoft), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal h = kChevron / 2.0;
    QPolygonF chevron{{chevronX, mid - h / 2}, {chevronX + h, mid + h / 2}, {chevronX + 2 * h, mid - h / 2}};
    p.drawPolyline(chevron);
}
