#include "app/ui/follow_state.h"

#include "app/state/app_state.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace {

// Lives as a child of the screen, so it ends with it.
class Follower final : public QObject {
public:
    Follower(QWidget* screen, std::function<void()> sync)
        : QObject(screen), screen_(screen), sync_(std::move(sync)) {
        screen->installEventFilter(this);
    }

    void changed() {
        if (screen_->isVisible())
            sync_();
        else
            stale_ = true;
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
    bool stale_ = false;
};

} // namespace

void followState(QWidget* screen, AppState& app, std::function<void()> sync) {
    auto* follower = new Follower(screen, std::move(sync));
    QObject::connect(&app, &AppState::changed, follower, [follower] { follower->changed(); });
}
