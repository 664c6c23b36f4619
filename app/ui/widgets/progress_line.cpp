#include "app/ui/widgets/progress_line.h"

#include "app/ui/theme.h"
#include "app/ui/widgets/painting.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

namespace {

// A progress bar for assistive tools: named by its owner ("Activity"), its share as a value in percent.
class LineAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit LineAccessible(ProgressLine* line) : QAccessibleWidget(line, QAccessible::ProgressBar) {}
    ProgressLine* line() const { return static_cast<ProgressLine*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return QStringLiteral("%1%").arg(line()->percent());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return line()->percent(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

QAccessibleInterface* lineFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("ProgressLine"))
        return new LineAccessible(static_cast<ProgressLine*>(object));
    return nullptr;
}

} // namespace

ProgressLine::ProgressLine(int height, qreal radius, QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(theme::accent) {
    static const bool installed = (QAccessible::installFactory(lineFactory), true);
    Q_UNUSED(installed);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int ProgressLine::percent() const {
    return qRound(value_ * 100);
}

void ProgressLine::setValue(qreal share, const QColor& fill) {
    const qreal clamped = std::clamp(share, 0.0, 1.0);
    if (qFuzzyCompare(1.0 + clamped, 1.0 + value_) && fill == fill_)
        return;
    const int before = percent();
    value_ = clamped;
    fill_ = fill;
    if (percent() != before) {
        QAccessibleValueChangeEvent event(this, percent());
        QAccessible::updateAccessibility(&event);
    }
    update();
}

void ProgressLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF bounds = rect();
    const qreal radius = std::min(radius_, bounds.height() / 2);
    painting::box(p, *this, bounds, radius, QColor(theme::inset));
    if (value_ <= 0)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(bounds, radius, radius);
    p.setClipPath(track);
    QPainterPath filled;
    filled.addRoundedRect(QRectF(0, 0, bounds.width() * value_, bounds.height()), radius, radius);
    p.fillPath(filled, fill_);
}
