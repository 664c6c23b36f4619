#include "app/ui/widgets/labeled_field.h"

#include "app/ui/theme.h"
#include "app/ui/widgets/accessibility_events.h"
#include "app/ui/widgets/painting.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr qreal kRadius = 10;
constexpr int kPad = 12;
// Room above the border for the upper half of the floating label.
constexpr int kLabelRoom = 8;
constexpr int kEditHeight = 24;
} // namespace

LabeledField::LabeledField(const QString& label, QWidget* parent)
    : QWidget(parent), label_(label), box_(new QWidget(this)), row_(new QHBoxLayout(box_)),
      edit_(new QLineEdit(box_)), error_(new QLabel(this)) {
    // What the field tells assistive tools passes the filter: a password's characters as bullets, the
    // caret after the news that the field has the keyboard.
    accessibility_events::install();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(box_);
    column->addWidget(error_);

    // 12 px around the text; a trailing button up to 28 px high fits in the same height, so every
    // field is equally tall.
    row_->setContentsMargins(kPad, kLabelRoom + kPad - 2, kPad - 6, kPad - 2);
    row_->setSpacing(4);
    row_->addWidget(edit_, 1, Qt::AlignVCenter);
    box_->setFixedHeight(kLabelRoom + 2 * (kPad - 2) + 28);

    edit_->setFrame(false);
    edit_->setFont(theme::font(14));
    edit_->setFixedHeight(kEditHeight);
    edit_->setTextMargins(0, 0, 0, 0);
    edit_->setAccessibleName(label);
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, QColor(theme::ink));
    pal.setColor(QPalette::PlaceholderText, QColor(theme::inkSoft));
    edit_->setPalette(pal);
    edit_->installEventFilter(this);
    setFocusProxy(edit_);
    // A stop of its own, so that a change of the tab order moves the field and its line edit together.
    setFocusPolicy(Qt::StrongFocus);
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Only the change between empty and not empty moves the label.
        if (text.size() <= 1)
            _place();
    });

    error_->setFont(theme::font(12));
    QPalette errorPal = error_->palette();
    errorPal.setColor(QPalette::WindowText, QColor(theme::danger));
    error_->setPalette(errorPal);
    error_->setContentsMargins(kPad, 0, kPad, 0);
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    error_->hide();

    box_->installEventFilter(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _place();
}

void LabeledField::addTrailing(QWidget* widget) {
    widget->setParent(box_);
    row_->addWidget(widget, 0, Qt::AlignVCenter);
}

void LabeledField::setError(const QString& message) {
    if (message == error_->text())
        return;
    error_->setText(message);
    error_->setVisible(!message.isEmpty());
    edit_->setAccessibleDescription(message);
    box_->update();
}

QString LabeledField::error() const {
    return error_->text();
}

void LabeledField::setHint(const QString& hint) {
    hint_ = hint;
    _place();
}

void LabeledField::_place() {
    // At rest the label is the line edit's own placeholder, so it sits exactly where the text will;
    // floating, the label is painted on the border and the placeholder becomes the faint hint.
    const bool floating = _floating();
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::PlaceholderText, QColor(floating ? theme::inkFaint : theme::inkSoft));
    edit_->setPalette(pal);
    edit_->setPlaceholderText(floating ? hint_ : label_);
    box_->update();
}

bool LabeledField::_floating() const {
    return edit_->hasFocus() || !edit_->text().isEmpty();
}

QRectF LabeledField::_frame() const {
    return QRectF(box_->rect()).adjusted(0, kLabelRoom, 0, 0);
}

bool LabeledField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        _place();
    } else if (watched == box_ && event->type() == QEvent::MouseButtonPress) {
        edit_->setFocus(Qt::MouseFocusReason);
    } else if (watched == box_ && event->type() == QEvent::Paint) {
        QPainter p(box_);
        const QRectF frame = _frame();
        const bool focused = edit_->hasFocus();
        const bool failed = !error_->text().isEmpty();
        const QColor border = failed    ? QColor(theme::danger)
                              : focused ? QColor(theme::accent)
                                        : QColor(theme::line);
        const qreal width = painting::crispWidth(focused ? 1.5 : 1.0, box_->devicePixelRatioF());
        painting::box(p, *box_, frame, kRadius, QColor(theme::inset));

        const bool floating = _floating();
        const QFont labelFont = theme::font(floating ? 12 : 14);
        const QFontMetricsF fm(labelFont);
        const qreal labelWidth = fm.horizontalAdvance(label_);
        // The border leaves a gap behind the floating label.
        p.save();
        if (floating) {
            QPainterPath outside;
            outside.addRect(QRectF(box_->rect()));
            QPainterPath gap;
            gap.addRect(QRectF(kPad - 4, 0, labelWidth + 8, kLabelRoom * 2));
            p.setClipPath(outside.subtracted(gap));
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(border, width));
        p.setBrush(Qt::NoBrush);
        p.drawPath(painting::roundedBox(frame, kRadius, width));
        p.restore();

        p.setFont(labelFont);
        p.setPen(QColor(theme::inkSoft));
        if (floating) {
            p.drawText(QRectF(kPad, kLabelRoom - fm.height() / 2, labelWidth + 1, fm.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, label_);
        } else {
            const QRect editRect = edit_->geometry();
            p.drawText(QRectF(editRect.x(), editRect.y(), editRect.width(), editRect.height()),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(label_, Qt::ElideRight, editRect.width()));
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void LabeledField::paintEvent(QPaintEvent*) {}
