#pragma once
// The update notice: the offer with its install or download button and notes, or the download's progress
// while an installation runs. The home screen shows it only while an offer is available.

#include <QWidget>

class AppState;
class LinkButton;
class ProgressLine;
class QLabel;

class UpdateBanner : public QWidget {
    Q_OBJECT
public:
    explicit UpdateBanner(AppState& app, QWidget* parent = nullptr);
    void sync();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _act();

    AppState& app_;
    QLabel* line_;
    LinkButton* action_;
    QLabel* notes_;
    ProgressLine* bar_;
    bool stale_ = true;
};
