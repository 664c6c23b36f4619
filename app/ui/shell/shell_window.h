#pragma once
// The one top-level window: what fills it, its start-up options, and closing turned into a request
// that the shell answers (hide) while closing is prevented.

#include <QPointer>
#include <QWidget>
#include <QWindow>

class QStackedLayout;
class QTimer;

class ShellWindow final : public QWidget {
    Q_OBJECT
public:
    explicit ShellWindow(QWidget* parent = nullptr);
    ~ShellWindow() override;

    // Options applied when the window is ready, in this order: normal state (leaves full screen,
    // maximised and minimised), 400 × 700 (smaller when the screen's available area cannot hold it with
    // its frame, never below the minimum), centred with the title bar on the screen, minimum 360 × 560,
    // background, title.
    void applyReadyOptions();
    // Where the ready window goes: its client area, given the screen's available area and the frame's
    // margins around the client area.
    static QRect readyGeometry(const QRect& available, const QMargins& frame);
    // Asks the system for the dark frame; false when it refused. The window's own colours are dark
    // whatever the user's app theme, so the frame is always asked dark, and again when the system's
    // colours change (Windows may then redraw the frame in its default colours).
    bool setDarkFrame();
    // Shows the window once its first frame is drawn, so no empty (white) window flashes before it.
    // On Windows the window stays transparent until the first expose of the top-level has been handled
    // (its backing store is then flushed), or a short fallback time has passed, whichever comes first.
    void showWhenDrawn();
    // False between showWhenDrawn() and the first frame presented.
    bool revealed() const { return !hiddenUntilDrawn_; }

    // After work that used much memory for a moment (a screenshot's frame and encoding): while the window
    // is hidden, the memory is given back a while later, as after hiding.
    void trimLater();

    void setPreventClose(bool prevent) { preventClose_ = prevent; }
    bool preventClose() const { return preventClose_; }

    // The page that fills the window; the previous one is deleted. Null shows the loading page.
    void setContent(QWidget* page);
    QWidget* content() const;
    QWidget* loadingPage() const { return loading_; }

Q_SIGNALS:
    // The user asked to close the window while closing is prevented.
    void closeRequested();
    // The first frame after showWhenDrawn() is on screen (byFallback: the expose never came in time).
    void wasRevealed(bool byFallback);

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QStackedLayout* stack_;
    QWidget* loading_;
    QPointer<QWidget> page_;
    bool preventClose_ = false;
    bool hiddenUntilDrawn_ = false;
    // The ready options were applied and the frame around the window is not known yet.
    bool fitPending_ = false;
    QPointer<QWindow> watchedWindow_;
    // Hidden (or minimised, or started so) for a while: the memory only the window used is given back.
    QTimer* trimTimer_;

    void reveal(bool byFallback);
    // Moves and shrinks the window, as the ready options would have with its real frame, when that frame
    // reaches past the screen's available area.
    void _fitFrameToScreen();
};
