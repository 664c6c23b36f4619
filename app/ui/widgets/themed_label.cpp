#include "app/ui/widgets/themed_label.h"

#include "app/ui/theme.h"

QLabel* themedLabel(qreal px, int weight, QRgb colour, QWidget* parent, bool wrap) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(theme::font(px, weight));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(colour));
    label->setPalette(pal);
    if (wrap) {
        label->setWordWrap(true);
        // Wrapped text takes the column's width instead of asking for its own.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
        label->setMinimumWidth(1);
    }
    return label;
}

void showText(QLabel* label, const QString& text, bool visible) {
    if (label->text() != text)
        label->setText(text);
    if (label->isHidden() == visible)
        label->setVisible(visible);
}
