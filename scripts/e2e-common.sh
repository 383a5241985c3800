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
    cmake --build "$build" --target vellomar-desktop --parallel "$(nproc)"
    export VELLOMAR_E2E_BUILD="$build"
}

# When the build is sanitized, every process of the program writes its reports to a file of
# its own in $1 (made empty here). The libraries' known lifetime allocations are suppressed,
# each with its reason in the file, which matches them by whole allocation stacks: recorded
# with the slow unwinder, since the system libraries keep no frame pointers, 20 frames deep
# (the libraries' frames are within that; each frame more costs time on every allocation).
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
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$sanitizer_reports/ubsan${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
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
