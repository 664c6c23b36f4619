#include "app/ui/follow_state.h"

#include "app/state/app_state.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace {

// Lives as a child of the screen, so it ends with it.
class Follower final : public QObject {
public:
    Follower(QWidget* screen, std::function<void()> sync, FollowOptions options)
        : QObject(screen), screen_(screen), sync_(std::move(sync)), byWindow_(options.byWindow),
          stale_(!options.synced) {
        screen->installEventFilter(this);
    }

    void changed() {
        // Cleared before the sync, so that a sync showing the screen does not run again at its show.
        stale_ = !(byWindow_ ? screen_->window()->isVisible() : screen_->isVisible());
        if (!stale_)
            sync_();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == screen_ && event->type() == QEvent::Show && stale_) {
            stale_ = false;
            sync_();
        }
        return false;
    }

private:
    QWidget* screen_;
    std::function<void()> sync_;
    bool byWindow_;
    bool stale_;
};

} // namespace

void followState(QWidget* screen, AppState& app, std::function<void()> sync, FollowOptions options) {
    auto* follower = new Follower(screen, std::move(sync), options);
    QObject::connect(&app, &AppState::changed, follower, [follower] { follower->changed(); });
}
