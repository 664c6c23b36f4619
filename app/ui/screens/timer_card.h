#pragma once
// The timer card: the start form while no timer runs, the running view while one does. It keeps only the
// user's unfinished choices (project, task, note); everything else follows the application state in place.

#include "app/core/json.h"

#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

class AppState;
class Chip;
class ColorDot;
class ElidedLabel;
class FilledButton;
class FlowLayout;
class LabeledChooser;
class LabeledField;
class Panel;
class QLabel;
class QVBoxLayout;

class TimerCard : public QWidget {
    Q_OBJECT
public:
    explicit TimerCard(AppState& app, QWidget* parent = nullptr);

    // The live state.
    std::optional<QString> selectedProject() const { return project_; }
    std::optional<QString> selectedTask() const { return task_; }
    QString note() const;

private:
    struct ChipRow {
        QWidget* box = nullptr;
        FlowLayout* flow = nullptr;
        std::vector<Json> entries;
        std::vector<Chip*> chips;
    };

    // Brings the card in line with the application state; touches only what changed.
    void _sync();
    void _buildForm();
    void _buildRunning();
    // Moves the keyboard onto the card when its focused control is about to go; true when the face's main
    // button should take it afterwards.
    bool _parkFocus(bool running, const std::vector<Json>& chips);
    void _syncForm(std::vector<Json> chips);
    void _syncRunning(const Json& running, std::vector<Json> chips);
    void _syncChips(ChipRow& row, const std::vector<Json>& entries, const char* symbol);
    void _syncProjects();
    void _rebuildTasks();
    void _start();

    AppState& app_;
    Panel* panel_;
    QWidget* form_ = nullptr;
    QWidget* running_ = nullptr;

    // Start form.
    QVBoxLayout* formLayout_ = nullptr;
    ChipRow recent_;
    LabeledChooser* projectChooser_ = nullptr;
    LabeledChooser* taskChooser_ = nullptr; // made afresh whenever the selected project changes
    LabeledField* noteField_ = nullptr;
    FilledButton* startButton_ = nullptr;
    // The list the project chooser was filled from: its configuration, where it was and its length (for
    // comparison only: it is never read through).
    std::uint64_t projectsGeneration_ = ~std::uint64_t(0);
    const Json* projectsList_ = nullptr;
    std::size_t projectsCount_ = 0;
    // The selected project as found in the configuration of that generation.
    struct Selected {
        std::optional<QString> id;
        std::uint64_t generation = 0;
        const Json* project = nullptr;
    };
    std::optional<Selected> selected_;
    const Json* _selectedProject();
    Json tasksShown_;

    // Running view.
    ColorDot* dot_ = nullptr;
    ElidedLabel* title_ = nullptr;
    QLabel* runningNote_ = nullptr;
    ChipRow swaps_;
    QLabel* elapsed_ = nullptr;
    FilledButton* stopButton_ = nullptr;

    std::optional<QString> project_;
    std::optional<QString> task_;
};
