#include "app/ui/widgets/eyebrow.h"

#include "app/ui/theme.h"

Eyebrow::Eyebrow(const QString& caption, QWidget* parent) : QLabel(parent) {
    QFont f = theme::font(11, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor(theme::accent));
    setPalette(pal);
    setTextFormat(Qt::PlainText);
    setCaption(caption);
}

void Eyebrow::setCaption(const QString& caption) {
    const QString shown = caption.toUpper();
    if (text() == shown)
        return;
    setText(shown);
    // Read out as written, not spelled as capitals.
    setAccessibleName(caption);
}
