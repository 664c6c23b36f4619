#!/usr/bin/env bash
# Runs one test beside a real screen reader: Orca, with speech-dispatcher writing every utterance as one
# line to $ORVALEN_SPEECH_FILE instead of speaking it (no sound card: ALSA's null device), and a window
# manager so that focus moves as on a desktop. Meant to run inside with-a11y-session.sh (its own display,
# session bus and throwaway home, where both files go unless named). Orca's debug log, which names every
# event it reacted to and everything it said, goes to $ORVALEN_ORCA_DEBUG. Everything started here is
# stopped by its process id when the test ends.
set -euo pipefail
export ORVALEN_SPEECH_FILE="${ORVALEN_SPEECH_FILE:-$HOME/speech.txt}"
export ORVALEN_ORCA_DEBUG="${ORVALEN_ORCA_DEBUG:-$HOME/orca-debug.txt}"
: >"$ORVALEN_SPEECH_FILE"

printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$HOME/.asoundrc"
conf="$XDG_CONFIG_HOME/speech-dispatcher"
mkdir -p "$conf/modules"
cat >"$conf/speechd.conf" <<EOF
AddModule "tofile" "sd_generic" "tofile.conf"
DefaultModule tofile
DefaultLanguage "en"
LanguageDefaultModule "en" "tofile"
AudioOutputMethod "alsa"
DisableAutoSpawn
EOF
# One line per utterance: the generic module hands each text to the shell in single quotes (escaping any
# of its own), and the helper appends it with its line breaks made spaces, in one write, since the module
# may still be writing one utterance when it starts the next.
# shellcheck disable=SC2016 # expanded when the helper runs
printf '#!/bin/sh\nprintf "%%s\\n" "$(tr "\\n" " ")" >>"$ORVALEN_SPEECH_FILE"\n' >"$conf/utter"
chmod +x "$conf/utter"
cat >"$conf/modules/tofile.conf" <<EOF
GenericExecuteSynth "printf %s \'\$DATA\' | '$conf/utter'"
GenericCmdDependency "printf"
AddVoice "en" "MALE1" "en"
GenericLanguage "en" "en" "utf-8"
EOF

# Orca runs once per user: a second one refuses to start, and "--replace" would end every other one,
# another test's included. Tests beside a screen reader take turns.
# (Nothing started here keeps the lock's descriptor, so the turn ends with this script.)
exec 9>"${TMPDIR:-/tmp}/orvalen-screen-reader.lock"
flock 9

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

openbox --sm-disable >/dev/null 2>&1 9>&- &
pids+=($!)
# Ours is the only one: Orca's client would otherwise start one of its own that outlives the test.
speech-dispatcher --run-single --timeout 0 --config-dir "$conf" >/dev/null 2>&1 9>&- &
pids+=($!)
socket="$XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock"
for _ in $(seq 200); do
  [ -S "$socket" ] && break
  sleep 0.05
done
if [ ! -S "$socket" ]; then echo "speech-dispatcher did not start" >&2; exit 1; fi
# Orca's own settings start from its defaults in the throwaway home.
orca --debug-file="$ORVALEN_ORCA_DEBUG" >/dev/null 2>&1 9>&- &
pids+=($!)

status=0
"$@" 9>&- || status=$?
exit "$status"
