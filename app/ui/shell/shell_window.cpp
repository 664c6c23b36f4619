#include "app/ui/shell/shell_window.h"

#include "app/ui/shell/hot_key_filter.h"
#include "platform/host.h"
#include "platform/shell.h"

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
}

ShellWindow::~ShellWindow() = default;

void ShellWindow::applyReadyOptions() {
    setWindowState(Qt::WindowNoState);
    resize(400, 700);
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    setMinimumSize(360, 560);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0x10, 0x16, 0x2F));
    setPalette(colours);
    setAutoFillBackground(true);
    setWindowTitle(QStringLiteral("Orvalen"));
}

bool ShellWindow::setDarkFrame() {
    return platform::setDarkFrame(nativeDisplayConnection(), static_cast<std::uintptr_t>(winId()), true);
}

void ShellWindow::showWhenDrawn() {
#ifdef Q_OS_WIN
    // Transparent until the first paint has reached the screen. (X11 window managers map a window with
    // its background already set, and ignore opacity without a compositor.)
    hiddenUntilDrawn_ = true;
    setWindowOpacity(0.0);
#endif
    show();
}

void ShellWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (hiddenUntilDrawn_) {
        hiddenUntilDrawn_ = false;
        // After this event the frame is flushed to the window; only then may it become visible.
        QTimer::singleShot(0, this, [this] { setWindowOpacity(1.0); });
    }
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
    } else {
        stack_->setCurrentWidget(loading_);
    }
}

QWidget* ShellWindow::content() const {
    return page_ ? page_.data() : loading_;
}

void ShellWindow::closeEvent(QCloseEvent* event) {
    if (!preventClose_) {
        event->accept();
        return;
    }
    event->ignore();
    Q_EMIT closeRequested();
}
