#include "app/ui/shell/hot_key_filter.h"

#include <QGuiApplication>
#include <QTimer>

HotKeyFilter::HotKeyFilter(std::unique_ptr<platform::GlobalHotKeys> hotKeys, QObject* parent)
    : QObject(parent), hotKeys_(std::move(hotKeys)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
    hotKeys_->setOnPressed([this](int id) { fire(id); });
}

HotKeyFilter::~HotKeyFilter() {
    hotKeys_->setOnPressed(nullptr);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

std::size_t HotKeyFilter::add(std::vector<Binding> bindings) {
    std::size_t added = 0;
    for (Binding& binding : bindings) {
        // A new id for every registration; Windows leaves 1 to 0xBFFF to applications.
        const int id = nextId_;
        nextId_ = nextId_ % 0xBFFF + 1;
        const platform::HotKey hotKey{id, binding.key};
        if (platform::addInOrder(*hotKeys_, std::span(&hotKey, 1)) != 1)
            break;
        actions_[id] = std::move(binding.action);
        ++added;
    }
    return added;
}

void HotKeyFilter::removeAll() {
    hotKeys_->removeAll();
    actions_.clear();
}

bool HotKeyFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    const std::optional<int> id = hotKeys_->match(eventType.constData(), message);
    return id && fire(*id);
}

bool HotKeyFilter::fire(int id) {
    auto it = actions_.find(id);
    if (it == actions_.end())
        return false;
    // Out of the native event handling: the action may show windows or start requests.
    QTimer::singleShot(0, this, [action = it->second] { action(); });
    return true;
}
