#include "app/ui/widgets/sheet.h"

#include "app/ui/theme.h"
#include "app/ui/widgets/painting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

class SheetCard : public QWidget {
public:
    using QWidget::QWidget;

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
    if (!card_->geometry().contains(event->position().toPoint()))
        answer(false);
    event->accept();
}
