// Screenshots as the application state drives them: taking one when due, announcing and sending it, and
// the user's deletion with its messages.

#include "app/core/async.h"
#include "app/service/api.h"
#include "app/shots/shots.h"
#include "app/state/app_state.h"

#include <QDateTime>
#include <exception>

namespace {

const QString kShotFailed = QStringLiteral("A screenshot could not be taken or sent: ");

// The reason as a short sentence.
QString sentence(QString text) {
    text = text.trimmed();
    if (text.isEmpty())
        text = QStringLiteral("an unexpected error occurred");
    if (!text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!')) &&
        !text.endsWith(QLatin1Char('?')))
        text += QLatin1Char('.');
    return text;
}

} // namespace

QString AppState::_hm(const QString& timestamp) {
    const auto t = timefmt::parseIso(timestamp.toStdString());
    if (!t)
        return {};
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(t->time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(millis).toLocalTime().toString(QStringLiteral("HH:mm"));
}

void AppState::_shootIfDue(Instant now) {
    if (shotKeeper->due(now))
        startDetached(_shoot(now), "Screenshot");
}

QCoro::Task<> AppState::_shoot(Instant now) {
    const std::uint64_t mine = session;
    std::optional<ApiException> refused;
    try {
        const std::optional<Json> record = co_await shotKeeper->take(now);
        _stillIn(mine);
        if (!record)
            co_return;
        notice = QStringLiteral("Screenshot taken at ") + _hm(json::qtext(*record, "taken_at")) +
                 QStringLiteral(". You can delete it until ") + _hm(json::qtext(*record, "delete_until")) +
                 QStringLiteral(".");
        notify();
        co_await shotKeeper->upload(api, deviceId().value_or(QString()));
        _stillIn(mine);
    } catch (const SessionOver&) {
        co_return;
    } catch (const OfflineException&) {
        if (session == mine)
            online = false;
    } catch (const ApiException& e) {
        if (session != mine)
            co_return;
        if (e.statusCode == 401)
            refused = e;
        else
            error = kShotFailed + e.message; // the service's text as it is
    } catch (const std::bad_alloc&) {
        error = kShotFailed + sentence(QStringLiteral("there was not enough memory"));
    } catch (const std::exception& e) {
        error = kShotFailed + sentence(QString::fromUtf8(e.what()));
    }
    // The sign-in is no longer valid: the upload ends the session like any request of a pass.
    if (refused && session == mine)
        co_await _endSessionFor(*refused);
    notify();
}

QCoro::Task<> AppState::deleteShot(QString key) {
    error.reset();
    notice.reset();
    const std::uint64_t mine = session;
    std::optional<ApiException> refused;
    try {
        co_await shotKeeper->remove(api, key);
        _stillIn(mine);
        notice = QStringLiteral("Screenshot deleted. Your manager only sees that one was deleted.");
    } catch (const SessionOver&) {
    } catch (const UnknownShot&) {
        // Nothing to delete (already gone from the list): no message.
    } catch (const OfflineException&) {
        error = QStringLiteral("You need to be online to delete a screenshot that was already sent.");
    } catch (const ApiException& e) {
        if (e.statusCode == 401)
            refused = e;
        else
            error = e.message;
    } catch (const std::exception& e) {
        error =
            QStringLiteral("The screenshot could not be deleted: ") + sentence(QString::fromUtf8(e.what()));
    }
    if (refused && session == mine)
        co_await _endSessionFor(*refused);
    notify();
}

void AppState::_reportUploadFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException&) {
        throw;
    } catch (const OfflineException&) {
        throw;
    } catch (const std::bad_alloc&) {
        error = kShotFailed + sentence(QStringLiteral("there was not enough memory"));
    } catch (const std::exception& e) {
        error = kShotFailed + sentence(QString::fromUtf8(e.what()));
    }
}
