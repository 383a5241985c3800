# Sourced by scripts/test-e2e and scripts/test-e2e-wayland: the program build both suites run,
# and the sanitizers' reports when that build is sanitized.
#
# The program comes from build-e2e/, configured here for the dev service's port. With
# VELLOMAR_E2E_BUILD set, it comes from that build folder instead, used as it is configured,
# which must be for VELLOMAR_URL=http://127.0.0.1:<port> with VELLOMAR_FAKE_CAPTURE_DEVICES=ON
# and VELLOMAR_TEST_HOOKS=ON (scripts/test-all hands over its sanitized build-asan/).

# Sets `build` to the program's build folder, brings the program up to date and exports
# VELLOMAR_E2E_BUILD for the suite. $1 names the suite in messages.
e2e_program_build() {
    local suite=$1
    if [ -n "${VELLOMAR_E2E_BUILD:-}" ]; then
        build="$(cd "$VELLOMAR_E2E_BUILD" && pwd)"
        local url
        url=$(sed -n 's/^VELLOMAR_URL:[A-Z]*=//p' "$build/CMakeCache.txt")
        if [ "$url" != "http://127.0.0.1:$port" ]; then
            echo "$suite: $build is built for VELLOMAR_URL=$url, not http://127.0.0.1:$port" >&2
            return 1
        fi
        local option
        for option in VELLOMAR_FAKE_CAPTURE_DEVICES VELLOMAR_TEST_HOOKS; do
            if ! grep -q "^$option:BOOL=ON" "$build/CMakeCache.txt"; then
                echo "$suite: $build is not built with $option=ON" >&2
                return 1
            fi
        done
    else
        build="$repo/build-e2e"
        local generator=()
        if command -v ninja >/dev/null 2>&1 && [ ! -f "$build/CMakeCache.txt" ]; then
            generator=(-G Ninja)
        fi
        cmake -S "$repo" -B "$build" "${generator[@]}" \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DVELLOMAR_URL="http://127.0.0.1:$port" \
            -DVELLOMAR_FONT_CACHE_DIR="$repo/.cache/font" \
            -DVELLOMAR_FAKE_CAPTURE_DEVICES=ON \
            -DVELLOMAR_TEST_HOOKS=ON \
            -DVELLOMAR_BUILD_TESTS=OFF >/dev/null
    fi
    # The second program is the same one for the service at https (the certificate tests).
    cmake --build "$build" --target vellomar-desktop vellomar-desktop-https --parallel "$(nproc)"
    export VELLOMAR_E2E_BUILD="$build"
}

# When the build is sanitized, every process of the program writes its reports to a file of
# its own in $1 (made empty here). The libraries' known lifetime allocations are suppressed,
# each with its reason in the file, which matches them by whole allocation stacks: recorded
# with the slow unwinder, since the system libraries keep no frame pointers, 20 frames deep
# (the libraries' frames are within that; each frame more costs time on every allocation).
# The undefined-behaviour reports that are not faults are suppressed the same way, each with
# its reason (tests/sanitizers/ubsan.supp).
# Options already in ASAN_OPTIONS, LSAN_OPTIONS and UBSAN_OPTIONS come after these
# (malloc_context_size=40 for deeper stacks in a report, say). Sets `sanitizer_reports` to the folder, or to nothing.
e2e_sanitizers_start() {
    sanitizer_reports=""
    if ! grep -q '^VELLOMAR_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
        return 0
    fi
    sanitizer_reports=$1
    rm -rf "$sanitizer_reports"
    mkdir -p "$sanitizer_reports"
    export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0:malloc_context_size=20:log_path=$sanitizer_reports/asan${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$repo/tests/sanitizers/ubsan.supp:log_path=$sanitizer_reports/ubsan${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
    export LSAN_OPTIONS="suppressions=$repo/tests/sanitizers/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
}

# Prints every report the sanitizers wrote and fails when there is one.
e2e_sanitizers_check() {
    if [ -z "$sanitizer_reports" ] || [ -z "$(ls -A "$sanitizer_reports")" ]; then
        return 0
    fi
    echo "the sanitizers reported faults in the program:"
    local report
    for report in "$sanitizer_reports"/*; do
        echo "--- ${report#"$repo/"}"
        head -80 "$report"
    done
    return 1
}

# Stops the suite with one line when the dev service's port or the provider's is taken (by
# another run, say), before any test starts: otherwise every test would fail on it. $1 names
# the suite.
e2e_ports_free() {
    local suite=$1 p
    for p in "$port" "$auth_port"; do
        if (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
            echo "$suite: port $p on 127.0.0.1 is taken; stop what holds it, or set VELLOMAR_E2E_PORT and VELLOMAR_E2E_AUTH_PORT to free ports" >&2
            return 1
        fi
    done
}

# Runs pytest with the given arguments, with a report of what ran in $junit_dir, and sets
# `status`.
e2e_pytest() {
    junit_dir=$(mktemp -d)
    status=0
    /usr/bin/python3 -m pytest --junitxml="$junit_dir/run.xml" "$@" || status=$?
}

# Runs the suite of the current folder in $1 shards at once, each in a network namespace of its
# own: its loopback holds its own dev service on the same ports, and a default route to a
# device that leads nowhere makes GIO's network monitor see the network as the machine's does
# (loopback alone would read as offline). The dev service's ports are kept out of the local
# port range, so no closing client connection of an earlier test can hold one when a later
# test's dev service listens there. Each shard has its own X server, buses, temporary
# folder and artefact folder ($2/shard-N/, with its pytest output in pytest.log); the tests are
# dealt out in collection order, so a test file's slow variants spread over the shards. Sets
# `status` as e2e_pytest does. Needs root for the namespace and the device: without it the
# suite runs as one shard, here.
e2e_pytest_sharded() {
    local shards=$1 artefacts=$2
    if ! unshare --net true 2>/dev/null || [ ! -w /dev/net/tun ]; then
        echo "e2e: no network namespace of our own (needs root): one shard"
        e2e_pytest
        return
    fi
    junit_dir=$(mktemp -d)
    status=0
    # A test file that fails to load stops the run here, as it would stop an unsharded one.
    local listing ids=()
    listing=$(/usr/bin/python3 -m pytest --collect-only -q 2>&1) || status=$?
    if [ "$status" -ne 0 ]; then
        echo "$listing"
        return
    fi
    mapfile -t ids < <(grep '::' <<<"$listing")
    local shard pids=() i
    for ((shard = 0; shard < shards; shard++)); do
        local mine=()
        for ((i = shard; i < ${#ids[@]}; i += shards)); do
            mine+=("${ids[i]}")
        done
        local dir="$artefacts/shard-$((shard + 1))"
        mkdir -p "$dir"
        unshare --net sh -c 'ip link set lo up &&
            echo "${VELLOMAR_E2E_PORT:-47801},${VELLOMAR_E2E_AUTH_PORT:-47802}" \
                >/proc/sys/net/ipv4/ip_local_reserved_ports &&
            ip tuntap add dev nowhere0 mode tun &&
            ip addr add 10.254.0.1/24 dev nowhere0 && ip link set nowhere0 up &&
            ip route add default dev nowhere0 && exec "$@"' sh \
            env VELLOMAR_E2E_SHARD="$shard" VELLOMAR_E2E_ARTIFACTS="$dir" \
            /usr/bin/python3 -m pytest --junitxml="$junit_dir/shard-$shard.xml" \
            --basetemp="$junit_dir/tmp-$shard" "${mine[@]}" >"$dir/pytest.log" 2>&1 &
        pids+=($!)
        echo "e2e: shard $((shard + 1)) of $shards: ${#mine[@]} tests (log: $dir/pytest.log)"
    done
    for ((shard = 0; shard < shards; shard++)); do
        local code=0
        wait "${pids[shard]}" || code=$?
        echo "--- shard $((shard + 1)) of $shards"
        cat "$artefacts/shard-$((shard + 1))/pytest.log"
        # A failure outranks a shard that ran nothing (5).
        if [ "$code" -ne 0 ] && { [ "$status" -eq 0 ] || [ "$status" -eq 5 ]; }; then
            status=$code
        fi
    done
}

# The suite's last line: "all tests passed" only when some test ran and nothing failed; "no
# tests ran" when none did (--collect-only, a -k that matches nothing, every test skipped).
# $1 names the suite, $2 is the artefact folder. Exits with the final status.
e2e_finish() {
    local suite=$1 artefacts=$2 ran
    ran=$(/usr/bin/python3 - "$junit_dir" <<'PYTHON'
import sys
import xml.etree.ElementTree as ET
from pathlib import Path
ran = 0
for report in Path(sys.argv[1]).glob("*.xml"):
    try:
        cases = ET.parse(report).getroot().iter("testcase")
    except (ET.ParseError, OSError):
        cases = []
    ran += sum(1 for case in cases if case.find("skipped") is None)
print(ran)
PYTHON
)
    rm -rf "$junit_dir"
    e2e_sanitizers_check || [ "$status" -ne 0 ] || status=1
    if [ "$status" -eq 5 ] || { [ "$status" -eq 0 ] && [ "$ran" -eq 0 ]; }; then
        echo "$suite: no tests ran"
    elif [ "$status" -eq 0 ]; then
        echo "$suite: all tests passed ($ran tests, artefacts in $artefacts/)"
    else
        echo "$suite: FAILED with pytest status $status (logs and screenshots in $artefacts/)"
    fi
    exit "$status"
}
