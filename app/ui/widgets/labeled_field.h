#pragma once
// An outlined one-line text field: `inset` fill, 12 px padding, radius 10; border 1 px `line`, 1.5 px
// `accent` with focus, `danger` while it shows an error. The label sits inside while the field is empty
// and without focus, and floats onto the top border otherwise. An error text can show under the field.

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;

class LabeledField : public QWidget {
    Q_OBJECT
public:
    explicit LabeledField(const QString& label, QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    QString label() const { return label_; }
    // A control at the field's end (for example the password's eye button).
    void addTrailing(QWidget* widget);
    // Shown under the field while not empty.
    void setError(const QString& message);
    QString error() const;
    // The faint hint inside the empty field once the label has floated up.
    void setHint(const QString& hint);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool _floating() const;
    void _place();
    QRectF _frame() const;

    QString label_;
    QString hint_;
    QWidget* box_;
    QHBoxLayout* row_;
    QLineEdit* edit_;
    QLabel* error_;
};
