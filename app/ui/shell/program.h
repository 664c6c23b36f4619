#pragma once
// The program entry: prepares the window, the shortcuts and start at login, opens the state file,
// creates the service client, AppState and the shell, then starts AppState.init and runs the event loop.

#include <QStringList>

class QApplication;

// arguments: the command line without the program's own name. Returns the process's exit code.
int runProgram(QApplication& qtApp, const QStringList& arguments);
