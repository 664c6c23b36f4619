#pragma once
// The screens' and sheets' scrolling columns: frameless, vertical only, the background showing through.

#include <QScrollArea>

// A vertical scroll area without a frame whose viewport paints nothing of its own.
class ScrollArea : public QScrollArea {
public:
    explicit ScrollArea(QWidget* parent = nullptr);
};

// A sheet's scrolling content: as tall as its content up to the room the sheet leaves; scrolls beyond that.
class FitScrollArea : public ScrollArea {
public:
    // name: what an assistive tool calls the scrolling part.
    FitScrollArea(const QString& name, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 60}; }
};
