#!/bin/sh
# Installs what is missing, builds and runs every test.
set -e
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake -S . -B build
cmake --build build -j"$(nproc)"
cd build && ctest --output-on-failure -j"$(nproc)"
cd ..

# The Windows build (scripts/make-windows.sh: the libraries from Debian's
# source packages, cached, the game, its packages), its unit tests under Wine
# and the Windows program under Wine beside this Linux build: menu, match,
# saved settings, a pack in Windows case, network play in both roles and the
# installer. The Wine prefix is made once before the tests share it, one at a
# time.
sh scripts/make-windows.sh
sh scripts/wine-run.sh wineboot -i >/dev/null 2>&1 || true
# A Wine started without a display keeps none for the programs after it.
sh scripts/wine-run.sh --wineserver -w
(cd build-windows/game && ctest --output-on-failure -j"$(nproc)")

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer:
# any report (a bad read or write, a leak, undefined behaviour) fails its test.
# Leaks inside third-party libraries are listed in tests/lsan.supp. The tests
# that measure the game's CPU time and memory growth are left out: the
# sanitizers' own cost (and their quarantine of freed memory) is what they
# would measure.
root=$(pwd)
cmake -S . -B build-asan -DQUELM_SANITIZE=ON -DQUELM_BENCH=OFF
cmake --build build-asan -j"$(nproc)"
(
  cd build-asan
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$root/tests/lsan.supp \
    ctest --output-on-failure -j"$(nproc)" -E '^e2e\.test_(frame_pacing|network_soak)$'
)

# The fuzz harnesses (clang, libFuzzer): first every input that once broke one,
# then each harness for 30 seconds from the seed corpus.
cmake -S . -B build-fuzz -DQUELM_FUZZ=ON -DQUELM_TESTS=OFF -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz -j"$(nproc)"
ctest --test-dir build-fuzz/fuzz --output-on-failure
corpus=build-fuzz/ci-corpus
rm -rf "$corpus"
sh fuzz/make_corpus.sh build-fuzz "$corpus"
(
  . "$root/fuzz/fuzz_env.sh"
  mkdir -p "$corpus/work"
  cd "$corpus/work"
  for harness in "$root"/build-fuzz/fuzz/fuzz_*; do
    [ -f "$harness" ] && [ -x "$harness" ] || continue
    name=$(basename "$harness")
    echo "fuzzing $name for 30 s"
    mkdir -p "../$name"
    "$harness" $QUELM_FUZZ_LIMITS -timeout=10 -max_total_time=30 -print_final_stats=1 \
      -artifact_prefix="$root/$corpus/$name-" "../$name" >"../$name.log" 2>&1 || {
        tail -n 60 "../$name.log"
        echo "$name failed; its log is $corpus/$name.log" >&2
        exit 1
      }
    grep -a -E '^#[0-9]+' "../$name.log" | tail -n 1
  done
)
