#include "app/ui/screens/timer_card.h"

#include "app/core/async.h"
#include "app/core/durations.h"
#include "app/state/app_state.h"
#include "app/ui/follow_state.h"
#include "app/ui/screens/home_model.h"
#include "app/ui/screens/timer_model.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/buttons.h"
#include "app/ui/widgets/chip.h"
#include "app/ui/widgets/color_dot.h"
#include "app/ui/widgets/elided_label.h"
#include "app/ui/widgets/eyebrow.h"
#include "app/ui/widgets/flow_layout.h"
#include "app/ui/widgets/focus_order.h"
#include "app/ui/widgets/labeled_chooser.h"
#include "app/ui/widgets/labeled_field.h"
#include "app/ui/widgets/panel.h"
#include "app/ui/widgets/text_limit.h"
#include "app/ui/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

std::optional<QString> valueOf(const QVariant& data) {
    return data.isValid() ? std::optional<QString>(data.toString()) : std::nullopt;
}

QVariant dataOf(const std::optional<QString>& value) {
    return value ? QVariant(*value) : QVariant();
}

// The note is emptied only when the start completed normally; an unexpected failure escapes before it.
QCoro::Task<> startAndClear(AppState& app, QPointer<QLineEdit> note, std::optional<QString> project,
                            std::optional<QString> task, QString text) {
    auto start = app.startTimer(std::move(project), std::move(task), std::optional<QString>(std::move(text)));
    co_await std::move(start);
    if (note)
        note->clear();
}

QVBoxLayout* column(QWidget* box) {
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    return layout;
}

} // namespace

TimerCard::TimerCard(AppState& app, QWidget* parent) : QWidget(parent), app_(app), panel_(new Panel(this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel_);
    _buildForm();
    _buildRunning();
    followState(this, app_, [this] { _sync(); });
}

QString TimerCard::note() const {
    return noteField_->edit()->text();
}

void TimerCard::_buildForm() {
    form_ = new QWidget(panel_);
    panel_->body()->addWidget(form_);
    formLayout_ = column(form_);
    formLayout_->addWidget(new Eyebrow(QStringLiteral("Start a timer"), form_));

    recent_.box = new QWidget(form_);
    recent_.flow = new FlowLayout(recent_.box, 8);
    recent_.flow->setContentsMargins(0, 0, 0, 0);
    recent_.box->hide();
    formLayout_->addWidget(recent_.box);

    projectChooser_ = new LabeledChooser(QStringLiteral("Project"), form_);
    formLayout_->addWidget(projectChooser_);
    connect(projectChooser_, &QComboBox::activated, this, [this](int index) {
        const auto chosen = valueOf(projectChooser_->itemData(index));
        task_.reset();
        if (chosen != project_ || !taskChooser_) {
            project_ = chosen;
            _rebuildTasks();
        } else if (taskChooser_) {
            taskChooser_->selectValue(QVariant());
        }
    });

    noteField_ = new LabeledField(QStringLiteral("What are you working on?"), form_);
    limitCodePoints(noteField_->edit(), home_model::kMaxNote);
    formLayout_->addWidget(noteField_);

    startButton_ = new FilledButton(QStringLiteral("Start timer"), form_);
    startButton_->setSymbol(symbols::play);
    connect(startButton_, &QAbstractButton::clicked, this, &TimerCard::_start);
    formLayout_->addWidget(startButton_);

    auto* footnote = themedLabel(11, QFont::Normal, theme::inkFaint, form_, true);
    footnote->setText(
        QStringLiteral("Shortcut: Ctrl+Alt+S starts or stops the timer, Ctrl+Alt+T opens Orvalen."));
    footnote->setAlignment(Qt::AlignHCenter);
    formLayout_->addWidget(footnote);
}

void TimerCard::_buildRunning() {
    running_ = new QWidget(panel_);
    panel_->body()->addWidget(running_);
    auto* layout = column(running_);
    layout->addWidget(new Eyebrow(QStringLiteral("Timer running"), running_));

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    dot_ = new ColorDot(10, running_);
    title_ = new ElidedLabel(theme::font(14, QFont::Bold), QColor(theme::ink), running_);
    titleRow->addWidget(dot_, 0, Qt::AlignVCenter);
    titleRow->addWidget(title_, 1);
    layout->addLayout(titleRow);

    runningNote_ = themedLabel(12.5, QFont::Normal, theme::inkSoft, running_, true);
    runningNote_->hide();
    layout->addWidget(runningNote_);

    swaps_.box = new QWidget(running_);
    swaps_.flow = new FlowLayout(swaps_.box, 8);
    swaps_.flow->setContentsMargins(0, 0, 0, 0);
    swaps_.box->hide();
    layout->addWidget(swaps_.box);

    auto* clockRow = new QHBoxLayout;
    elapsed_ = themedLabel(30, QFont::ExtraBold, theme::ink, running_);
    stopButton_ = new FilledButton(QStringLiteral("Stop"), running_);
    stopButton_->setFill(QColor(theme::danger));
    stopButton_->setMinimumWidth(96);
    connect(stopButton_, &QAbstractButton::clicked, this,
            [this] { startDetached(app_.stopTimer(), "Stop timer"); });
    clockRow->addWidget(elapsed_, 1, Qt::AlignVCenter);
    clockRow->addWidget(stopButton_, 0, Qt::AlignVCenter);
    layout->addLayout(clockRow);
    running_->hide();
}

void TimerCard::_sync() {
    const auto running = app_.running();
    std::vector<Json> chips =
        running ? timer_model::swapChips(app_.recent(), *running) : timer_model::recentChips(app_.recent());
    const bool primary = _parkFocus(bool(running), chips);
    if (running) {
        _syncRunning(*running, std::move(chips));
    } else {
        panel_->setStripe(std::nullopt);
        _syncForm(std::move(chips));
    }
    if (form_->isVisibleTo(panel_) == bool(running))
        form_->setVisible(!running);
    if (running_->isVisibleTo(panel_) != bool(running))
        running_->setVisible(bool(running));
    if (primary) {
        // The keyboard goes to the face's main button; while that waits for the service it stays on the
        // card itself and moves on when the button is back.
        QWidget* button = running ? static_cast<QWidget*>(stopButton_) : startButton_;
        (button->isEnabled() ? button : this)->setFocus(Qt::OtherFocusReason);
    }
}

bool TimerCard::_parkFocus(bool running, const std::vector<Json>& chips) {
    QWidget* focus = window()->focusWidget();
    if (focus == this)
        return true;
    if (!focus || !isAncestorOf(focus))
        return false;
    // A control that is about to be hidden, disabled or replaced would hand the keyboard to the next one
    // in the window (perhaps a screenshot's "Delete"): it is parked on the card before that happens.
    QWidget* leaving = running ? form_ : running_;
    const ChipRow& row = running ? swaps_ : recent_;
    const bool hidden = leaving->isVisibleTo(panel_) && leaving->isAncestorOf(focus);
    const bool disabled = app_.busy && qobject_cast<QAbstractButton*>(focus) && focus->isEnabled();
    const bool replaced = chips != row.entries && row.box->isAncestorOf(focus);
    if (!hidden && !disabled && !replaced)
        return false;
    setFocus(Qt::OtherFocusReason);
    return true;
}

void TimerCard::_syncChips(ChipRow& row, const std::vector<Json>& entries, const char* symbol) {
    if (entries != row.entries) {
        row.flow->clear();
        row.chips.clear();
        for (const Json& entry : entries) {
            auto* chip = new Chip(json::qtext(entry, "label"), row.box);
            chip->setSymbol(QString::fromLatin1(symbol), QColor(theme::accent));
            connect(chip, &QAbstractButton::clicked, this,
                    [this, entry] { startDetached(app_.switchTo(entry), "Switch timer"); });
            row.flow->addWidget(chip);
            chip->show();
            row.chips.push_back(chip);
        }
        row.entries = entries;
        row.box->setVisible(!entries.empty());
        focus_order::follow(this);
    }
    for (Chip* chip : row.chips)
        chip->setEnabled(!app_.busy);
}

void TimerCard::_syncForm(std::vector<Json> chips) {
    _syncChips(recent_, chips, symbols::play);
    _syncProjects();
    startButton_->setEnabled(!app_.busy);
}

void TimerCard::_syncProjects() {
    // The chooser is filled only when the configuration was replaced or its list changed its length, and
    // the list is read where it is, never copied: a company may have 10^5 projects.
    const Json* list = app_.projectList();
    const std::size_t count = list ? list->size() : 0;
    if (app_.configGeneration() != projectsGeneration_ || list != projectsList_ || count != projectsCount_) {
        projectsGeneration_ = app_.configGeneration();
        projectsList_ = list;
        projectsCount_ = count;
        selected_.reset();
        const QSignalBlocker block(projectChooser_);
        projectChooser_->clear();
        for (const auto& choice : timer_model::projectChoices(list))
            projectChooser_->addEntry(choice.text, dataOf(choice.value),
                                      choice.value ? std::optional<QColor>(hexColor(choice.color))
                                                   : std::nullopt);
    }
    // A project that left the configuration is no longer offered: the selection falls back to none.
    const Json* project = _selectedProject();
    if (!project)
        project_.reset();
    projectChooser_->selectValue(dataOf(project_));

    const Json tasks =
        project ? json::find(*project, "tasks") ? *json::find(*project, "tasks") : Json() : Json();
    if (tasks != tasksShown_ || bool(taskChooser_) != (project && tasks.is_array() && !tasks.empty()))
        _rebuildTasks();
    if (task_ && (!project || !timer_model::hasTask(*project, *task_)))
        task_.reset();
    if (taskChooser_)
        taskChooser_->selectValue(dataOf(task_));
}

const Json* TimerCard::_selectedProject() {
    // Looked up once per selection and configuration, not at every change notification; a pointer into the
    // configuration is good for its generation only (a user's choice may come before the notification of
    // a new one).
    const std::uint64_t generation = app_.configGeneration();
    if (!selected_ || selected_->id != project_ || selected_->generation != generation)
        selected_ = Selected{project_, generation, timer_model::findProject(app_.projectList(), project_)};
    return selected_->project;
}

void TimerCard::_rebuildTasks() {
    const bool hadFocus = taskChooser_ && taskChooser_->hasFocus();
    if (taskChooser_) {
        taskChooser_->hide();
        taskChooser_->deleteLater();
        taskChooser_ = nullptr;
    }
    const Json* project = _selectedProject();
    const Json* tasks = project ? json::find(*project, "tasks") : nullptr;
    tasksShown_ = tasks ? *tasks : Json();
    const auto choices = project ? timer_model::taskChoices(*project) : std::vector<timer_model::Choice>{};
    if (choices.size() < 2)
        return;
    taskChooser_ = new LabeledChooser(QStringLiteral("Task"), form_);
    for (const auto& choice : choices)
        taskChooser_->addEntry(choice.text, dataOf(choice.value));
    taskChooser_->selectValue(dataOf(task_));
    connect(taskChooser_, &QComboBox::activated, this,
            [this, chooser = taskChooser_](int index) { task_ = valueOf(chooser->itemData(index)); });
    formLayout_->insertWidget(formLayout_->indexOf(projectChooser_) + 1, taskChooser_);
    taskChooser_->show();
    focus_order::follow(this);
    if (hadFocus)
        taskChooser_->setFocus();
}

void TimerCard::_start() {
    startDetached(startAndClear(app_, noteField_->edit(), project_, task_, note()), "Start timer");
}

void TimerCard::_syncRunning(const Json& running, std::vector<Json> chips) {
    const auto colourText = json::text(running, "color");
    const QColor colour =
        hexColor(colourText ? std::optional<QString>(json::qstr(*colourText)) : std::nullopt);
    panel_->setStripe(colour);
    dot_->setColour(colour);
    title_->setText(timer_model::runningTitle(running));
    const QString note = json::qtext(running, "note");
    showText(runningNote_, note, !note.isEmpty());
    _syncChips(swaps_, chips, symbols::swap);
    showText(elapsed_, fmtElapsed(app_.runningFor()));
    stopButton_->setEnabled(!app_.busy);
}
