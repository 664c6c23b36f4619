// The activity side of the tick: input sample, idle step, pattern detector, the 10-minute block.

#include "app/core/async.h"
#include "app/service/outbox.h"
#include "app/service/sent_journal.h"
#include "app/state/app_state.h"

ActivityAccumulator& AppState::accumulator() {
    if (!acc)
        acc = std::make_unique<ActivityAccumulator>([this](const Block& block) { _onBlock(block); },
                                                    [this](Instant window) { return _heldBlock(window); });
    return *acc;
}

std::optional<Block> AppState::_heldBlock(Instant window) const {
    // A queued copy is newer than a sent one, but after a clock set back either may hold more.
    const std::string key = timefmt::iso(window);
    std::optional<Block> held;
    const auto consider = [&held](const Json& body) {
        if (auto b = Block::fromJson(body); b && (!held || b->counted() > held->counted()))
            held = b;
    };
    for (const auto& item : outbox->items)
        if (item->kind == "block" && json::text(item->body, "started_at") == key)
            consider(item->body);
    if (const Json* sent = journal->sentWindow("block", key))
        consider(*sent);
    return held;
}

IdleTracker& AppState::idleTracker() {
    if (!idle)
        idle = std::make_unique<IdleTracker>([this](Instant start, Instant end) { _onIdleEnd(start, end); });
    return *idle;
}

std::optional<Block> AppState::liveBlock() const {
    if (!acc)
        return std::nullopt;
    return acc->openBlock;
}

void AppState::_senseInput(Instant now) {
    if (!inputProbe)
        inputProbe = platform::makeInputProbe();
    const std::optional<InputSample> reading = inputProbe->read();
    // A sleep is measured by the system's clocks, whatever this desktop tells of input.
    _noteSleep(now);
    if (!reading) {
        // Neither active nor idle: no away period starts or ends on a guess, and the block counts nothing.
        accumulator().unmeasured(now);
        return;
    }
    const InputSample& sample = *reading;
    const ActivityFlags flags = idleTracker().step(sample, now);
    patterns.feed(now, sample, flags.active, flags.keyboard);
    ActivityAccumulator& blocks = accumulator();
    blocks.sample(now, flags.active, flags.keyboard, flags.mouse);
    if (blocks.openBlock)
        blocks.openBlock->pattern_score = patterns.score();
}

void AppState::_senseInputStopped() {
    // An away period still running when tracking stops is dropped without a prompt.
    if (idle)
        idle->awayStart.reset();
    if (acc && acc->openBlock)
        acc->flush();
}

void AppState::_queueOpenBlock() {
    if (acc && acc->openBlock && acc->openBlock->counted() > 0)
        outbox->putBlock(acc->openBlock->toJson());
}

void AppState::_onBlock(const Block& block) {
    outbox->putBlock(block.toJson());
    startDetached(_persist(), "Saving a closed activity block");
}

void AppState::_resumeQueuedWindows() {
    std::optional<Block> newestBlock;
    const Json* newestApps = nullptr;
    std::optional<Instant> newestAppsStart;
    for (const auto& item : outbox->items) {
        if (item->kind == "block") {
            if (auto b = Block::fromJson(item->body);
                b && (!newestBlock || b->started_at > newestBlock->started_at))
                newestBlock = b;
        } else if (item->kind == "apps") {
            const auto started = json::text(item->body, "started_at");
            const auto start = started ? timefmt::parseIso(*started) : std::nullopt;
            if (start && (!newestAppsStart || *start > *newestAppsStart)) {
                newestAppsStart = start;
                newestApps = &item->body;
            }
        }
    }
    if (newestBlock)
        accumulator().lastClosed = newestBlock;
    if (newestApps)
        appTracker().resumeFrom(*newestApps);
}

void AppState::_dropSessionWork() {
    // Nothing measured in this session may reach the next one: neither the open block and window
    // (titles included) nor an away period, which would otherwise span the signed-out time.
    if (acc)
        acc->forget();
    if (apps)
        apps->drop();
    if (idle)
        idle->awayStart.reset();
    patterns = PatternDetector();
    idlePrompt.reset();
}

bool AppState::refreshDesktopLimits() {
    if (!inputProbe)
        inputProbe = platform::makeInputProbe();
    const platform::Capability input = inputProbe->capability();
    std::vector<DesktopLimit> limits;
    const auto add = [&limits](const char* measure, platform::Capability capability) {
        if (!capability.available())
            limits.push_back({QString::fromUtf8(measure), std::move(capability)});
    };
    // Without an idle time, an away period cannot be noticed, so it stays in the working time.
    if (!input.available())
        add("Working time", platform::Capability::unavailable("Time away from the computer is not noticed."));
    add("Activity", input);
    if (apps && apps->enabled)
        add("Applications and titles",
            foregroundProbe ? foregroundProbe->capability() : platform::Capability::unavailable({}));
    if (shotKeeper && shotKeeper->mode != QLatin1String("off"))
        add("Screenshots", shotKeeper->capability());
    add("Shortcuts", shortcuts);
    add("Tray", tray);
    if (limits == desktopLimits)
        return false;
    desktopLimits = std::move(limits);
    return true;
}
