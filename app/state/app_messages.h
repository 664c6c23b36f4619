#pragma once
// Texts the application state shows to the user, in one place.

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
// Saving fails (a full or read-only disk); shown until a save succeeds again.
inline QString cannotSave() {
    return QStringLiteral("Orvalen can't save on this computer: the disk is full or read-only. Your work is "
                          "kept in memory until it can be saved.");
}
// A user action queued for later whose save failed.
inline QString queuedNotSaved() {
    return QStringLiteral(
        "This will be sent to Orvalen later, but it couldn't be saved on this computer yet.");
}
// A user action queued behind work the service refuses for now (a server error, a request to wait).
inline QString savedBehindRefused() {
    return QStringLiteral(
        "The Orvalen server can't take your changes right now. This is saved on this computer "
        "and will be sent when the server accepts them.");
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
// Away time: the user's reason when it was kept as work, and the length cut from the timer.
inline QString awayKept(const QString& reason) {
    return QStringLiteral("Away time kept as work: ") + reason + QStringLiteral(".");
}
inline QString awayRemoved(const QString& length) {
    return QStringLiteral("Removed ") + length + QStringLiteral(" of away time from your timer.");
}

// Screenshots: the notice after one is taken (local "HH:MM" times), and the deletion's messages.
inline QString shotTaken(const QString& takenAt, const QString& deleteUntil) {
    return QStringLiteral("Screenshot taken at ") + takenAt + QStringLiteral(". You can delete it until ") +
           deleteUntil + QStringLiteral(".");
}
inline QString shotFailed(const QString& reason) {
    return QStringLiteral("A screenshot could not be taken or sent: ") + reason;
}
inline QString shotDeleted() {
    return QStringLiteral("Screenshot deleted. Your manager only sees that one was deleted.");
}
inline QString shotDeletionOffline() {
    return QStringLiteral("You need to be online to delete a screenshot that was already sent.");
}
inline QString shotNotDeleted(const QString& reason) {
    return QStringLiteral("The screenshot could not be deleted: ") + reason;
}
// A local failure's reason as a short sentence ("there was not enough memory.").
inline QString sentence(QString text) {
    text = text.trimmed();
    if (text.isEmpty())
        text = QStringLiteral("an unexpected error occurred");
    if (!text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!')) &&
        !text.endsWith(QLatin1Char('?')))
        text += QLatin1Char('.');
    return text;
}

inline QString unexpected() {
    return QStringLiteral("Something went wrong. Try again in a minute.");
}
inline QString failure(const std::exception& e) {
    const QString text = QString::fromUtf8(e.what()).trimmed();
    return text.isEmpty() ? unexpected() : text;
}

// The session ended while work of its account waited to be sent: the reason, and that the work is kept.
inline QString sessionEndedWorkKept(const QString& reason, int count) {
    if (count <= 0)
        return reason;
    const QString kept =
        count == 1
            ? QStringLiteral("1 item of your work is kept on this computer and will be sent when you "
                             "sign in again.")
            : QStringLiteral("%1 items of your work are kept on this computer and will be sent when you "
                             "sign in again.")
                  .arg(count);
    return messages::sentence(reason) + QLatin1Char(' ') + kept;
}

} // namespace messages
