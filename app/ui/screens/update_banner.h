#pragma once
// The update notice: the offer with its install or download button and notes (or, where another installs
// new versions, a line that says who, and no button), or the download's progress while an installation
// runs. The home screen shows it only while an offer is available.

#include <QWidget>

class AppState;
class LinkButton;
class ProgressLine;
class QLabel;

class UpdateBanner : public QWidget {
    Q_OBJECT
public:
    explicit UpdateBanner(AppState& app, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _act();
    void _sync();

    AppState& app_;
    QLabel* line_;
    LinkButton* action_;
    QLabel* info_;
    QLabel* notes_;
    ProgressLine* bar_;
};
