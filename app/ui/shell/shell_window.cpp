#include "app/ui/shell/shell_window.h"

#include "app/ui/shell/hot_key_filter.h"
#include "app/ui/widgets/focus_order.h"
#include "platform/host.h"
#include "platform/shell.h"
#include "platform/working_set.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

ShellWindow::ShellWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Orvalen"));
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    loading_ = new QWidget(this);
    auto* column = new QVBoxLayout(loading_);
    auto* spinner = new QProgressBar(loading_);
    spinner->setRange(0, 0); // busy indicator
    spinner->setTextVisible(false);
    spinner->setFixedWidth(120);
    spinner->setAccessibleName(QStringLiteral("Loading"));
    column->addStretch();
    column->addWidget(spinner, 0, Qt::AlignCenter);
    column->addStretch();
    stack_->addWidget(loading_);

    // Long enough that reopening the window right after closing it finds everything still in memory.
    trimTimer_ = new QTimer(this);
    trimTimer_->setSingleShot(true);
    trimTimer_->setInterval(std::chrono::seconds(10));
    connect(trimTimer_, &QTimer::timeout, this, [this] {
        if (!isVisible() || isMinimized())
            platform::trimWorkingSet();
    });
    trimTimer_->start(); // started minimised: the window may never be shown
}

ShellWindow::~ShellWindow() = default;

namespace {
constexpr QSize kReadySize(400, 700);
constexpr QSize kMinimumSize(360, 560);
} // namespace

QRect ShellWindow::readyGeometry(const QRect& available, const QMargins& frame) {
    const QSize frameExtra(frame.left() + frame.right(), frame.top() + frame.bottom());
    // 1366 × 768 at 125 % leaves about 580 logical pixels of height: 700 would push the title bar off.
    const QSize client = kReadySize.boundedTo(available.size() - frameExtra).expandedTo(kMinimumSize);
    QRect outer(QPoint(), client + frameExtra);
    outer.moveCenter(available.center());
    // Too big even at the minimum: the title bar stays on the screen so the window can be moved.
    if (outer.top() < available.top())
        outer.moveTop(available.top());
    if (outer.left() < available.left())
        outer.moveLeft(available.left());
    return QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), client);
}

void ShellWindow::applyReadyOptions() {
    setWindowState(Qt::WindowNoState);
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        resize(kReadySize);
    } else {
        QMargins frame;
        if (QWindow* handle = windowHandle())
            frame = handle->frameMargins();
#ifdef Q_OS_WIN
        if (frame.isNull())
            frame = QMargins(8, 31, 8, 8); // a standard frame, before the native window reports its own
#endif
        const QRect client = readyGeometry(screen->availableGeometry(), frame);
        resize(client.size());
        move(client.topLeft() - QPoint(frame.left(), frame.top()));
    }
    setMinimumSize(kMinimumSize);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0x10, 0x16, 0x2F));
    setPalette(colours);
    setAutoFillBackground(true);
    setWindowTitle(QStringLiteral("Orvalen"));
    fitPending_ = true;
}

void ShellWindow::_fitFrameToScreen() {
    // On X11 the window manager's frame is known only once it has put the window in it: a window placed
    // without it (700 high on a 1366 × 768 screen at 125 %) had its bottom below the screen's edge.
    QWindow* handle = windowHandle();
    QScreen* screen = this->screen();
    if (!handle || !screen || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QMargins frame = handle->frameMargins();
    const QRect available = screen->availableGeometry();
    if (frame.isNull() || available.contains(frameGeometry()))
        return;
    const QRect client = readyGeometry(available, frame);
    resize(client.size());
    move(client.topLeft() - QPoint(frame.left(), frame.top()));
}

bool ShellWindow::setDarkFrame() {
    return platform::setDarkFrame(nativeDisplayConnection(), static_cast<std::uintptr_t>(winId()), true);
}

namespace {
// Longest wait for the first expose before the window is made visible anyway: a window that is never
// exposed (covered, on a disconnected screen) must still not stay invisible for good.
constexpr int kRevealFallbackMs = 750;
} // namespace

void ShellWindow::showWhenDrawn() {
    // The reveal hangs on the top-level's expose, not on this widget's own paint: a page that fills the
    // window paints over it, and then this widget gets no paint event at all.
    hiddenUntilDrawn_ = true;
#ifdef Q_OS_WIN
    // (X11 window managers map a window with its background already set, and ignore opacity without a
    // compositor.)
    setWindowOpacity(0.0);
#endif
    winId(); // the native window exists, so its expose can be watched from the first one
    if (QWindow* handle = windowHandle()) {
        watchedWindow_ = handle;
        handle->installEventFilter(this);
    }
    show();
    QTimer::singleShot(kRevealFallbackMs, this, [this] { reveal(true); });
}

bool ShellWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::Expose && hiddenUntilDrawn_ &&
        watchedWindow_->isExposed()) {
        // The expose is handled after this filter: the backing store is painted and flushed to the
        // window then. The queued call runs once that is done.
        QTimer::singleShot(0, this, [this] { reveal(false); });
    }
    return QWidget::eventFilter(watched, event);
}

void ShellWindow::reveal(bool byFallback) {
    if (!hiddenUntilDrawn_)
        return;
    hiddenUntilDrawn_ = false;
    if (watchedWindow_)
        watchedWindow_->removeEventFilter(this);
    watchedWindow_.clear();
#ifdef Q_OS_WIN
    setWindowOpacity(1.0);
#endif
    if (fitPending_) {
        fitPending_ = false;
        _fitFrameToScreen();
    }
    Q_EMIT wasRevealed(byFallback);
}

bool ShellWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (platform::isThemeChangeMessage(eventType.constData(), message))
        setDarkFrame();
    return QWidget::nativeEvent(eventType, message, result);
}

void ShellWindow::setContent(QWidget* page) {
    if (page_ == page)
        return;
    if (page_) {
        stack_->removeWidget(page_);
        page_->deleteLater();
    }
    page_ = page;
    if (page) {
        stack_->addWidget(page);
        stack_->setCurrentWidget(page);
        // The keyboard goes into the new page, even when it replaces the loading page of a window that is
        // already shown: to the field a page names (the sign-in screen), else to its first control, so a
        // screen reader says where the user now is.
        if (page->focusProxy())
            page->setFocus(Qt::OtherFocusReason);
        else if (QWidget* first = focus_order::first(page))
            first->setFocus(Qt::OtherFocusReason);
    } else {
        stack_->setCurrentWidget(loading_);
    }
}

QWidget* ShellWindow::content() const {
    return page_ ? page_.data() : loading_;
}

void ShellWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    trimTimer_->start();
}

void ShellWindow::trimLater() {
    if (!isVisible() || isMinimized())
        trimTimer_->start();
}

void ShellWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!isMinimized())
        trimTimer_->stop();
}

void ShellWindow::closeEvent(QCloseEvent* event) {
    if (!preventClose_) {
        event->accept();
        return;
    }
    event->ignore();
    Q_EMIT closeRequested();
}
