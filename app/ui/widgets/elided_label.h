#pragma once
// One line of text that is cut with "…" when the column is narrower than the text, and never makes the
// window wider. The full text stays the accessible name, and is the tooltip while the line is cut.

#include <QColor>
#include <QWidget>

class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(const QFont& font, const QColor& colour, QWidget* parent = nullptr);

    // Repaint and relayout only when something changed. The last `keep` characters are cut only when
    // nothing else is left to cut (the office hours after a long company name).
    void setText(const QString& text, qsizetype keep = 0);
    void setColour(const QColor& colour);
    void setAlignment(Qt::Alignment alignment);
    QString text() const { return text_; }
    QColor colour() const { return colour_; }
    // What is painted at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _syncToolTip();

    QString text_;
    qsizetype keep_ = 0;
    QColor colour_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};
