#pragma once
// A card's caption: upper case, 11 px bold, letter spacing 1.6, in `accent`.

#include <QLabel>

class Eyebrow : public QLabel {
    Q_OBJECT
public:
    explicit Eyebrow(const QString& caption = {}, QWidget* parent = nullptr);
    void setCaption(const QString& caption);
};
