#pragma once
// A drop-down chooser in the look of the outlined text fields: `inset` fill, radius 10, 1 px `line`
// border (1.5 px `accent` with focus) and its label floating on the top border, since a chooser always
// shows a value. Entries may carry a round colour dot before their text; long texts are cut with "…".

#include <QColor>
#include <QComboBox>
#include <QPointer>
#include <optional>

class QLabel;

class LabeledChooser : public QComboBox {
    Q_OBJECT
public:
    explicit LabeledChooser(const QString& label, QWidget* parent = nullptr);
    ~LabeledChooser() override;

    QString label() const { return label_; }
    // An entry whose data is its value (an invalid QVariant for none) and, when given, a dot of this colour.
    void addEntry(const QString& text, const QVariant& value, std::optional<QColor> dot = std::nullopt);
    // Selects the entry with this value without emitting the user's choice; -1 when none matches.
    int selectValue(const QVariant& value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The open list is as wide as the chooser (never wider than the window); long entries are cut.
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString label_;
    // On Linux a chooser's accessible name is its current entry, and screen readers learn what it is for
    // from a label that names it as its buddy. The painted label has no widget of its own, so a hidden
    // one beside the chooser (a sibling: that is where the toolkit looks) carries the relation.
    QPointer<QLabel> buddy_;
};

// A round dot of the colour, as an icon that stays sharp at any pixel ratio.
QIcon dotIcon(const QColor& colour, int diameter);
