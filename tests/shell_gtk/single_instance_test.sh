#!/usr/bin/env bash
# A second launch hands its arguments (unchanged, whatever they look like) and working
# directory to the running instance and ends with status 0; links among them reach the
# deep-link handler first. Activation over D-Bus is a reopen. A second launch needs no display.
# Without a session bus, or with one that never answers, every launch runs alone, with one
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

# Starts an instance with its session bus at the socket $1 and its standard error in $2, ends
# it once it is ready, and checks that it said once why it runs alone; $3 names the bus in a
# failure.
runs_alone() {
    local count
    got=""
    coproc first { DBUS_SESSION_BUS_ADDRESS="unix:path=$1" exec "$driver" 2>"$2"; }
    first_pid=$first_PID
    if read_until "ready"; then
        kill -TERM "$first_pid"
        read_until "exit 0"
    fi
    wait "$first_pid"
    count=$(grep -c "^\[vellomar\] single instance unavailable: no D-Bus session bus$" "$2")
    [ "$count" -eq 1 ] || fail "expected one diagnostic line$3, got: $(cat "$2")"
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

# A second launch from where no display can be opened still hands over.
got=""
coproc first { exec "$driver" 2>"$work/first.err"; }
first_pid=$first_PID
read_until "ready" || { kill "$first_pid"; exit 1; }
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY "$driver" "vellomar://auth?token_hash=t&state=s" \
    >"$work/headless.out" 2>"$work/headless.err")
status=$?
[ "$status" -eq 0 ] || fail "a second launch without a display ended with $status: $(cat "$work/headless.err")"
read_until "cwd $work"
kill -TERM "$first_pid"
read_until "exit 0"
wait "$first_pid"
case "$got" in
*"deep-link vellomar://auth?token_hash=t&state=s"*) ;;
*) fail "the link of the second launch without a display did not arrive: $got" ;;
esac
# A first launch without a display ends at once with its reason.
env -u DISPLAY -u WAYLAND_DISPLAY "$driver" >"$work/nodisplay.out" 2>&1
status=$?
[ "$status" -eq 2 ] && grep -q "^build failed: cannot open a display$" "$work/nodisplay.out" ||
    fail "a first launch without a display ended with $status: $(cat "$work/nodisplay.out")"

# A session bus that accepts connections and then stays silent (a hung bus daemon): after a
# bounded wait the launch runs as its own instance, as without a bus.
/usr/bin/python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(16)
held = []
while True:
    held.append(s.accept()[0])
' "$work/hung-bus" &
hung_pid=$!
for _ in $(seq 1 50); do [ -S "$work/hung-bus" ] && break; sleep 0.1; done
runs_alone "$work/hung-bus" "$work/hung.err" " with a silent bus"
kill "$hung_pid"

# No session bus: the launch runs as its own instance and says why once.
runs_alone "$work/no-bus" "$work/alone.err" ""

[ "$failed" -eq 0 ] && echo "single instance: all checks passed"
exit "$failed"
