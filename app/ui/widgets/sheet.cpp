#include "app/ui/widgets/sheet.h"

#include "app/ui/theme.h"
#include "app/ui/widgets/painting.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr const char* kDialogCard = "orvalenDialogCard";

// Assistive tools meet the card as what it is: a modal dialog named by its title.
class DialogAccessible : public QAccessibleWidget {
public:
    explicit DialogAccessible(QWidget* card) : QAccessibleWidget(card, QAccessible::Dialog) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.modal = true;
        return s;
    }
};

QAccessibleInterface* dialogFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->property(kDialogCard).toBool())
        return new DialogAccessible(widget);
    return nullptr;
}

QWidget* withDialogFactory(QWidget* parent) {
    static const bool installed = (QAccessible::installFactory(dialogFactory), true);
    Q_UNUSED(installed);
    return parent;
}

class SheetCard : public QWidget {
public:
    // The factory is in place before the card exists, so no plain interface is ever made for it.
    explicit SheetCard(QWidget* parent) : QWidget(withDialogFactory(parent)) {
        setProperty(kDialogCard, true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        painting::box(p, *this, rect(), 14, QColor(theme::surface), QColor(theme::line), 1.0);
    }
};

} // namespace

Sheet::Sheet(QWidget* host, const QString& title)
    : Cover(host, theme::tint(theme::inset, 0.72)), card_(new SheetCard(this)), body_(new QVBoxLayout),
      buttons_(new QHBoxLayout) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->addStretch(1);
    outer->addWidget(card_, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    card_->setMaximumWidth(340);
    card_->setMinimumWidth(std::min(300, host->width() - 40));
    card_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    card_->setAccessibleName(title);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(22, 20, 22, 14);
    column->setSpacing(10);

    auto* heading = new QLabel(title, card_);
    heading->setFont(theme::font(18, QFont::ExtraBold));
    heading->setTextFormat(Qt::PlainText);
    column->addWidget(heading);

    body_->setSpacing(8);
    column->addLayout(body_);
    column->addSpacing(6);
    buttons_->setSpacing(8);
    buttons_->addStretch(1);
    column->addLayout(buttons_);
    hide();
}

void Sheet::addButton(QAbstractButton* button, bool yes) {
    button->setParent(card_);
    buttons_->addWidget(button);
    connect(button, &QAbstractButton::clicked, this, [this, yes] { answer(yes); });
}

void Sheet::open() {
    returnFocus_ = QApplication::focusWidget();
    setGeometry(parentWidget()->rect());
    show();
    raise();
    focusNextPrevChild(true);
}

void Sheet::answer(bool yes) {
    if (done_)
        return;
    done_ = true;
    hide();
    if (returnFocus_ && returnFocus_->isVisible())
        returnFocus_->setFocus(Qt::OtherFocusReason);
    deleteLater();
    Q_EMIT answered(yes);
}

void Sheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        answer(false);
        return;
    }
    Cover::keyPressEvent(event);
}

void Sheet::mousePressEvent(QMouseEvent* event) {
    // The second press of a double click (the one that opened the sheet) is not an answer.
    const bool second = event->flags().testFlag(Qt::MouseEventCreatedDoubleClick);
    if (!second && !card_->geometry().contains(event->position().toPoint()))
        answer(false);
    event->accept();
}

void Sheet::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}
