#pragma once
// Texts the application core shows to the user, in one place.

#include <QString>
#include <exception>

namespace messages {

inline QString sessionEnded() {
    return QStringLiteral("Your session ended. Please sign in again.");
}
inline QString cannotReach() {
    return QStringLiteral("Can't reach Orvalen. Check your internet connection and try again.");
}
inline QString offlineSaved() {
    return QStringLiteral("You're offline. This is saved and will be sent when you're back online.");
}
inline QString notApplied() {
    return QStringLiteral("Some saved changes could not be applied: ");
}
inline QString signInNotKept() {
    return QStringLiteral(
        "Your sign-in can't be saved on this computer, so you'll need to sign in again next time.");
}
// Window titles were left out or application summaries combined so that the work waiting to be sent stays
// small.
inline QString summariesFolded() {
    return QStringLiteral(
        "Some window titles were left out to keep the work waiting to be sent small. The time "
        "in each application is kept.");
}
// At sign-in with another account than the one whose work was left unsent on this computer.
inline QString leftWorkDiscarded(int count) {
    return count == 1
               ? QStringLiteral("1 unsent item of the previous account on this computer was discarded.")
               : QStringLiteral("%1 unsent items of the previous account on this computer were discarded.")
                     .arg(count);
}
// A reply from the service that lacks what the program needs (for example no "state" object).
inline QString badReply() {
    return QStringLiteral("The Orvalen server sent a reply this version can't read. Try again in a minute.");
}
// The readable text of a failure that is neither offline nor a service error (TLS, a refused plain-http
// request, a file that cannot be written).
inline QString failure(const std::exception& e) {
    const QString text = QString::fromUtf8(e.what()).trimmed();
    return text.isEmpty() ? QStringLiteral("Something went wrong. Try again in a minute.") : text;
}

} // namespace messages
