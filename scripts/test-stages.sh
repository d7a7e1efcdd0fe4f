# The stages of the test command, shared by scripts/test.sh and
# scripts/stress-tests.sh: how each build folder is configured and how its
# tests run. Sourced from the repository's top folder.
#
# Every cmake call names every option its build needs, whatever an earlier
# command (sh scripts/play.sh, a configuration by hand) left in the folder's
# cache. QUELM_JOBS sets the parallel jobs (default: the processors this
# process may run on). With QUELM_TEST_REPORTS set to a folder, each ctest run
# also writes its results there as JUnit XML (normal.xml, sanitize.xml,
# fuzz.xml).

jobs=${QUELM_JOBS:-$(nproc)}
root=$(pwd)

configure_normal() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELM_TESTS=ON -DQUELM_BENCH=ON \
    -DQUELM_SANITIZE=OFF -DQUELM_FUZZ=OFF
}

configure_sanitize() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELM_TESTS=ON -DQUELM_BENCH=OFF \
    -DQUELM_SANITIZE=ON -DQUELM_FUZZ=OFF
}

configure_fuzz() {
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELM_FUZZ=ON -DQUELM_TESTS=OFF \
    -DQUELM_BENCH=OFF -DQUELM_SANITIZE=OFF -DCMAKE_CXX_COMPILER=clang++
}

# The replay tool alone, built by the other compiler (clang; the normal build
# is gcc's): it must play the normal build's recorded match to every hash.
configure_other_compiler() {
  cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELM_TESTS=OFF -DQUELM_BENCH=OFF \
    -DQUELM_SANITIZE=OFF -DQUELM_FUZZ=OFF -DCMAKE_CXX_COMPILER=clang++
}

build_other_compiler() {
  cmake --build build-clang -j"$jobs" --target quelm-skydrift quelm-play-replay quelm-make-demo-content
}

build_folder() {
  cmake --build "$1" -j"$jobs"
}

# The normal build's tests; further arguments go to ctest (e.g. -L e2e). A
# folder where ctest finds no test at all is a failure, not a pass.
test_normal() {
  [ -z "$QUELM_TEST_REPORTS" ] || set -- --output-junit "$QUELM_TEST_REPORTS/normal.xml" "$@"
  (cd build && ctest --no-tests=error --output-on-failure -j"$jobs" "$@")
}

# A match recorded by each compiler's build of the game, verified by the
# other compiler's build of the replay tool (tests/e2e/test_match_replay.py).
test_other_compiler() {
  (
    cd build/tests &&
    QUELM_BUILD_DIR=$root/build QUELM_SOURCE_DIR=$root QUELM_OTHER_COMPILER_BUILD_DIR=$root/build-clang \
      /usr/bin/python3 "$root/tests/e2e/test_match_replay.py" &&
    QUELM_BUILD_DIR=$root/build-clang QUELM_SOURCE_DIR=$root QUELM_OTHER_COMPILER_BUILD_DIR=$root/build \
      /usr/bin/python3 "$root/tests/e2e/test_match_replay.py"
  )
}

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer:
# any report (a bad read or write, a leak, undefined behaviour) fails its test.
# Leaks inside third-party libraries are listed in tests/lsan.supp. The tests
# that measure the game's CPU time and memory growth are left out: the
# sanitizers' own cost (and their quarantine of freed memory) is what they
# would measure.
test_sanitize() {
  [ -z "$QUELM_TEST_REPORTS" ] || set -- --output-junit "$QUELM_TEST_REPORTS/sanitize.xml" "$@"
  (
    cd build-asan &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    LSAN_OPTIONS=suppressions=$root/tests/lsan.supp \
      ctest --no-tests=error --output-on-failure -j"$jobs" \
        -E '^e2e\.test_(frame_pacing|network_soak)$' "$@"
  )
}

# The fuzz harnesses (clang, libFuzzer): first every input that once broke one,
# then each harness for 30 seconds from the seed corpus.
test_fuzz() {
  if [ -n "$QUELM_TEST_REPORTS" ]; then
    set -- --output-junit "$QUELM_TEST_REPORTS/fuzz.xml"
  else
    set --
  fi
  ctest --test-dir build-fuzz/fuzz --no-tests=error --output-on-failure "$@"
  corpus=build-fuzz/ci-corpus
  rm -rf "$corpus"
  sh fuzz/make_corpus.sh build-fuzz "$corpus"
  (
    . "$root/fuzz/fuzz_env.sh"
    mkdir -p "$corpus/work"
    cd "$corpus/work"
    # Each harness fuzzes for 30 s of its own; as many run at once as there
    # are jobs, so more harnesses cost the CI machine no more than its cores.
    for harness in "$root"/build-fuzz/fuzz/fuzz_*; do
      [ -f "$harness" ] && [ -x "$harness" ] && printf '%s\n' "$harness"
    done | xargs -P "$jobs" -I{} sh -c '
      harness=$1 corpus=$2 limits=$3
      name=$(basename "$harness")
      mkdir -p "../$name"
      if "$harness" $limits -timeout=10 -max_total_time=30 -print_final_stats=1 \
          -artifact_prefix="$corpus/$name-" "../$name" >"../$name.log" 2>&1; then
        echo "fuzzed $name for 30 s: $(grep -a -E "^#[0-9]+" "../$name.log" | tail -n 1)"
      else
        tail -n 60 "../$name.log"
        echo "$name failed; its log is $corpus/$name.log" >&2
        exit 255
      fi
    ' sh {} "$root/$corpus" "$QUELM_FUZZ_LIMITS"
  )
}

# The Windows build (scripts/make-windows.sh: the libraries from Debian's
# source packages, cached, the game, its packages), its unit tests under Wine
# and the Windows program under Wine beside this Linux build: menu, match,
# saved settings, a pack in Windows case, network play in both roles and the
# installer. The Wine prefix is made once before the tests share it, one at a
# time.
test_windows() {
  if [ -n "$QUELM_TEST_REPORTS" ]; then
    set -- --output-junit "$QUELM_TEST_REPORTS/windows.xml"
  else
    set --
  fi
  QUELM_JOBS=$jobs sh scripts/make-windows.sh
  sh scripts/wine-run.sh wineboot -i >/dev/null 2>&1 || true
  # A Wine started without a display keeps none for the programs after it.
  sh scripts/wine-run.sh --wineserver -w
  (cd build-windows/game && ctest --no-tests=error --output-on-failure -j"$jobs" "$@")
}
