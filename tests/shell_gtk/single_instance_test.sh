#!/usr/bin/env bash
# A second launch hands its arguments (unchanged, whatever they look like) and working
# directory to the running instance and ends with status 0; links among them reach the
# deep-link handler first. Activation over D-Bus is a reopen. Without a session bus every launch runs alone, with one
# diagnostic line. Run under xvfb-run and dbus-run-session; $1 is the driver program.
set -u
driver=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# Reads lines from the first instance until one equals $1; fails after 20 s.
read_until() {
    local line
    while IFS= read -r -t 20 -u "${first[0]}" line; do
        got+="$line"$'\n'
        [ "$line" = "$1" ] && return 0
    done
    fail "no line '$1' from the first instance; got:"$'\n'"$got"
    return 1
}

got=""
coproc first { exec "$driver" "vellomar://auth?token_hash=first&state=s" 2>"$work/first.err"; }
first_pid=$first_PID
read_until "ready" || { kill "$first_pid"; exit 1; }
read_until "deep-link vellomar://auth?token_hash=first&state=s"

(cd "$work" && exec "$driver" -- --gapplication-service \
    "vellomar://auth?token_hash=a%2Bb&state=s#frag" "two  words" -x "" >"$work/second.out" \
    2>"$work/second.err")
status=$?
[ "$status" -eq 0 ] || fail "the second launch ended with status $status: $(cat "$work/second.err")"
[ -s "$work/second.out" ] && fail "the second launch ran on its own: $(cat "$work/second.out")"
read_until "cwd $work"

# A desktop launcher activates a running application over D-Bus: that is a reopen.
gdbus call --session --dest app.vellomar.desktop.instancetest \
    --object-path /app/vellomar/desktop/instancetest \
    --method org.freedesktop.Application.Activate "{}" >/dev/null ||
    fail "the running instance cannot be activated"
read_until "reopen"

kill -TERM "$first_pid"
read_until "exit 0"
wait "$first_pid"
status=$?
[ "$status" -eq 0 ] || fail "SIGTERM ended the first instance with status $status"

expected="ready
deep-link vellomar://auth?token_hash=first&state=s
deep-link vellomar://auth?token_hash=a%2Bb&state=s#frag
second-instance
arg --
arg --gapplication-service
arg vellomar://auth?token_hash=a%2Bb&state=s#frag
arg two  words
arg -x
arg 
cwd $work
reopen
exit 0
"
[ "$got" = "$expected" ] || fail "the first instance saw:"$'\n'"$got"$'\n'"expected:"$'\n'"$expected"
grep -q "single instance unavailable" "$work/first.err" && fail "a bus was there: $(cat "$work/first.err")"

# No session bus: the launch runs as its own instance and says why once.
got=""
coproc first { DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" exec "$driver" 2>"$work/alone.err"; }
first_pid=$first_PID
if read_until "ready"; then
    kill -TERM "$first_pid"
    read_until "exit 0"
fi
wait "$first_pid"
count=$(grep -c "^\[vellomar\] single instance unavailable: no D-Bus session bus$" "$work/alone.err")
[ "$count" -eq 1 ] || fail "expected one diagnostic line, got: $(cat "$work/alone.err")"

[ "$failed" -eq 0 ] && echo "single instance: all checks passed"
exit "$failed"
