#pragma once
// The one top-level window: what fills it, its start-up options, and closing turned into a request
// that the shell answers (hide) while closing is prevented.

#include <QPointer>
#include <QWidget>

class QStackedLayout;

class ShellWindow final : public QWidget {
    Q_OBJECT
public:
    explicit ShellWindow(QWidget* parent = nullptr);
    ~ShellWindow() override;

    // Options applied when the window is ready, in this order: normal state (leaves full screen,
    // maximised and minimised), 400 × 700, centred, minimum 360 × 560, background, title.
    void applyReadyOptions();
    // Asks the system for the dark frame; false when it refused. The window's own colours are dark
    // whatever the user's app theme, so the frame is always asked dark, and again when the system's
    // colours change (Windows may then redraw the frame in its default colours).
    bool setDarkFrame();
    // Shows the window once its first frame is drawn, so no empty (white) window flashes before it.
    void showWhenDrawn();

    void setPreventClose(bool prevent) { preventClose_ = prevent; }
    bool preventClose() const { return preventClose_; }

    // The page that fills the window; the previous one is deleted. Null shows the loading page.
    void setContent(QWidget* page);
    QWidget* content() const;
    QWidget* loadingPage() const { return loading_; }

Q_SIGNALS:
    // The user asked to close the window while closing is prevented.
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QStackedLayout* stack_;
    QWidget* loading_;
    QPointer<QWidget> page_;
    bool preventClose_ = false;
    bool hiddenUntilDrawn_ = false;
};
