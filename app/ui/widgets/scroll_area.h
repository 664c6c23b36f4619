#pragma once
// The screens' and sheets' scrolling columns: frameless, vertical only, the background showing through.

#include <QScrollArea>

// A vertical scroll area without a frame whose viewport paints nothing of its own.
class ScrollArea : public QScrollArea {
public:
    explicit ScrollArea(QWidget* parent = nullptr);
};

// The content of a scrolling column: exactly as tall as its layout needs at the width it is given (the
// viewport's), never taller. A plain widget's minimum height is measured at its narrowest, where every
// wrapped line wraps most, and the scroll area would keep that much room below the content.
class ScrollPage : public QWidget {
public:
    using QWidget::QWidget;
    QSize minimumSizeHint() const override;
};

// A sheet's scrolling content: as tall as its content up to the room the sheet leaves; scrolls beyond that.
class FitScrollArea : public ScrollArea {
public:
    // name: what an assistive tool calls the scrolling part. Reached by the keyboard, it shows the focus
    // ring around the list.
    FitScrollArea(const QString& name, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 60}; }

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool ring_ = false;
};
