// What each caller does with each kind of failure: the whole table, from thrown exceptions.
#include "app/service/api.h"
#include "app/state/failure_policy.h"

#include <QTest>
#include <array>

using failure_policy::Caller;
using failure_policy::Outcome;

Q_DECLARE_METATYPE(failure_policy::Caller)
Q_DECLARE_METATYPE(failure_policy::Outcome)

namespace {

// The failures of the table's columns, as the service client throws them.
constexpr std::array<const char*, 8> kFailures = {"offline", "401", "403", "404", "408", "429", "500", "TLS"};

std::exception_ptr thrown(const QString& failure) {
    if (failure == QLatin1String("offline"))
        return std::make_exception_ptr(OfflineException());
    if (failure == QLatin1String("TLS"))
        return std::make_exception_ptr(TransportError("The certificate of the service is not trusted"));
    return std::make_exception_ptr(ApiException(failure.toInt(), QStringLiteral("refused")));
}

} // namespace

class TestFailurePolicy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void outcome_data() {
        QTest::addColumn<Caller>("caller");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<Outcome>("expected");
        constexpr Outcome end = Outcome::endSession, queue = Outcome::queue, off = Outcome::offline,
                          show = Outcome::show, drop = Outcome::drop, on = Outcome::passOn;
        struct Row {
            const char* name;
            Caller caller;
            std::array<Outcome, kFailures.size()> outcomes; // in the order of kFailures
        };
        const Row table[] = {
            //                                        offline 401   403   404   408    429    500    TLS
            {"start-up", Caller::startUp, /*       */ {off, end, end, end, show, show, show, show}},
            {"sign-in", Caller::signIn, /*         */ {show, show, show, show, show, show, show, show}},
            {"pass", Caller::pass, /*              */ {off, end, end, show, show, show, show, on}},
            {"action", Caller::action, /*          */ {queue, end, show, show, show, show, show, on}},
            {"away record", Caller::awayRecord, /* */ {queue, end, drop, drop, queue, queue, queue, on}},
            {"screenshot", Caller::screenshot, /*  */ {off, end, show, show, show, show, show, show}},
            {"shot deletion", Caller::shotDeletion, {show, end, show, show, show, show, show, show}},
        };
        for (const Row& row : table)
            for (std::size_t i = 0; i < kFailures.size(); ++i)
                QTest::addRow("%s, %s", row.name, kFailures[i])
                    << row.caller << QString::fromLatin1(kFailures[i]) << row.outcomes[i];
    }
    void outcome() {
        QFETCH(Caller, caller);
        QFETCH(QString, failure);
        QFETCH(Outcome, expected);
        QCOMPARE(failure_policy::outcome(caller, failure_policy::classify(thrown(failure))), expected);
    }
};

QTEST_GUILESS_MAIN(TestFailurePolicy)
#include "test_failure_policy.moc"
