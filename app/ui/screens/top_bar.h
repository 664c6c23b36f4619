#pragma once
// The home screen's top bar: logo, status chip and the menu (dashboard, sync, start at login, sign-out,
// quitting where there is no tray to quit from, version). The menu is made once and refreshed only as it
// opens, so ticks never disturb it while open.

#include "app/ui/screens/home_screen.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class AppState;
class IconButton;
class QAction;
class QMenu;
class Sheet;
class StatusPill;

class TopBar : public QWidget {
    Q_OBJECT
public:
    // sheetHost: the widget the sign-out dialog covers (the whole home screen).
    TopBar(AppState& app, StartAtLoginLink startAtLogin, QWidget* sheetHost, QWidget* parent = nullptr);

    void sync();
    QMenu* menu() const { return menu_; }
    // Offers "Quit Orvalen" in the menu whenever shown() says so as the menu opens (the shell: while there
    // is no tray icon, whose menu is otherwise the only way to quit).
    void offerQuit(std::function<bool()> shown, std::function<void()> quit);
    // The open sign-out dialog, if any.
    Sheet* signOutSheet() const { return signOut_; }

private:
    void _refreshMenu();
    void _openMenu();
    void _confirmSignOut();

    AppState& app_;
    StartAtLoginLink startAtLogin_;
    QWidget* sheetHost_;
    StatusPill* pill_;
    IconButton* menuButton_;
    QMenu* menu_;
    QAction* startup_;
    QAction* signOutAction_;
    QAction* quitAction_;
    std::function<bool()> quitShown_;
    std::function<void()> quit_;
    QPointer<Sheet> signOut_;
};
