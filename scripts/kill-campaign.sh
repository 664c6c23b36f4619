#!/usr/bin/env bash
# Kills the application core with SIGKILL at random moments while it saves and flushes a large outbox against
# the development service, restarts it, and checks after every kill that "tracker.json" is whole, is a
# version that was saved, and that nothing saved before the kill is lost. At the end the outbox is drained
# and the service's list shows whether every item arrived and how many were sent twice.
#
#   bash scripts/kill-campaign.sh [KILLS] [DEVSERVER] [DRIVER] [MAX_WAIT]
#
# Defaults: 1000 kills, the build's binaries, a kill at a random moment up to 2.5 s after each start.
set -euo pipefail

kills=${1:-1000}
root=$(cd "$(dirname "$0")/.." && pwd)
# The Release tree's binaries, or the sanitizer tree's where the Release tree has no suite (after test.sh).
tree=$root/build/linux
[ -x "$tree/tests/e2e/orvalen-kill-driver" ] || tree=$root/build/sanitize
devserver=${2:-$tree/devserver/orvalen-devserver}
driver=${3:-$tree/tests/e2e/orvalen-kill-driver}
max_wait=${4:-2.5}
work=$(mktemp -d)
service_pid=
cleanup() {
    if [ -n "$service_pid" ]; then
        kill "$service_pid" 2>/dev/null || true
        wait "$service_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

"$devserver" --host 127.0.0.1 --port 0 --data "$work/service" --admin-token e2e-admin-token \
    --demo-email dana@acme.test --demo-password 'correct horse 42' --timezone UTC >"$work/service.out" 2>&1 &
service_pid=$!
for _ in $(seq 150); do
    grep -q '^listening on ' "$work/service.out" && break
    sleep 0.1
done
url=$(sed -n 's/^listening on //p' "$work/service.out" | head -n 1)
[ -n "$url" ] || { echo "the development service did not start" >&2; cat "$work/service.out" >&2; exit 1; }

program=$work/program
log=$work/saves.log
mkdir -p "$program"
killed=0 exited=0 failed=0
for ((i = 1; i <= kills; i++)); do
    "$driver" run "$program" "$url" "$log" >>"$work/driver.out" 2>&1 &
    pid=$!
    sleep "$(awk -v r="$RANDOM" -v m="$max_wait" 'BEGIN { printf "%.3f", 0.05 + r / 32767 * m }')"
    if kill -KILL "$pid" 2>/dev/null; then
        killed=$((killed + 1))
    else
        exited=$((exited + 1)) # it ended on its own before the kill: a failure worth reading
        tail -n 5 "$work/driver.out" >&2
    fi
    wait "$pid" 2>/dev/null || true
    if ! out=$("$driver" check "$program" "$url" "$log" 2>&1); then
        failed=$((failed + 1))
        echo "after kill $i: $out" >&2
    fi
    if ((i % 100 == 0)); then
        echo "$i kills, ended before the kill $exited, checks failed $failed"
    fi
done

"$driver" drain "$program" "$url" "$log"
status=0
"$driver" account "$program" "$url" "$log" "$killed" || status=1
echo "kills $killed, ended before the kill $exited, checks failed $failed"
[ "$exited" -eq 0 ] && [ "$failed" -eq 0 ] || status=1
exit "$status"
