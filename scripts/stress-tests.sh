#!/bin/sh
# Runs the test command, or only its end-to-end tests, N times pinned to two
# processors, as a small CI machine would run them, and prints each failure
# with its log.
#
#   sh scripts/stress-tests.sh N [e2e|all]
#
# e2e (the default): the end-to-end tests of the normal and of the sanitizer
# build, both configured and built first (with QUELM_JOBS jobs, default all
# processors). all: the whole of `sh scripts/test.sh`, builds included.
# QUELM_STRESS_CPUS picks the two processors (default 0,1; taskset's list
# form). Each run's logs, JUnit reports and the pictures a failing wait saved
# go to build/stress/<time>/run-<n>/. Exits non-zero when any run failed.
set -e
cd "$(dirname "$0")/.."
runs=$1
mode=${2:-e2e}
case "$runs" in
  ''|*[!0-9]*|0) echo "usage: sh scripts/stress-tests.sh N [e2e|all]" >&2; exit 2 ;;
esac
case "$mode" in
  e2e|all) ;;
  *) echo "usage: sh scripts/stress-tests.sh N [e2e|all]" >&2; exit 2 ;;
esac
cpus=${QUELM_STRESS_CPUS:-0,1}
out=$(pwd)/build/stress/$(date +%Y%m%d-%H%M%S)
mkdir -p "$out"

# Prints every failed test of the JUnit reports given: its name, its output as
# ctest kept it, and the pictures its waits saved.
print_failures() {
  /usr/bin/python3 - "$@" <<'PYTHON'
import re
import sys
import xml.etree.ElementTree as ET

for path in sys.argv[1:]:
    try:
        cases = ET.parse(path).getroot().iter("testcase")
    except (OSError, ET.ParseError) as error:
        print("(no report %s: %s)" % (path, error))
        continue
    for case in cases:
        if case.get("status") != "fail":
            continue
        output = case.findtext("system-out") or ""
        print("=" * 78)
        print("FAILED %s (%.1f s)" % (case.get("name"), float(case.get("time") or 0)))
        print("-" * 78)
        print(output.rstrip())
        pictures = re.findall(r"picture saved: (\S+)", output)
        if pictures:
            print("-" * 78)
            print("pictures:")
            for picture in pictures:
                print("  " + picture)
        print("=" * 78)
PYTHON
}

if [ "$mode" = e2e ]; then
  sh scripts/install-deps.sh all
  . scripts/test-stages.sh
  configure_normal >/dev/null
  build_folder build >/dev/null
  configure_sanitize >/dev/null
  build_folder build-asan >/dev/null
fi

failed=0
i=1
while [ "$i" -le "$runs" ]; do
  run=$out/run-$i
  mkdir -p "$run/pictures"
  if [ "$mode" = e2e ]; then
    stages="normal sanitize"
  else
    stages="all"
  fi
  for stage in $stages; do
    log=$run/$stage.log
    start=$(date +%s)
    # The jobs inside follow the two processors, as on a machine that has two.
    if [ "$stage" = all ]; then
      set -- sh scripts/test.sh
    else
      set -- sh -c ". scripts/test-stages.sh && test_$stage -L e2e"
    fi
    if env -u QUELM_JOBS QUELM_TEST_REPORTS="$run" QUELM_E2E_ARTIFACTS="$run/pictures" \
        taskset -c "$cpus" "$@" >"$log" 2>&1; then
      echo "run $i of $runs, $stage: passed in $(( $(date +%s) - start )) s"
    else
      failed=$((failed + 1))
      echo "run $i of $runs, $stage: FAILED after $(( $(date +%s) - start )) s; log $log"
      if [ "$stage" = all ]; then
        reports=$(ls "$run"/*.xml 2>/dev/null || true)
      else
        reports=$(ls "$run/$stage.xml" 2>/dev/null || true)
      fi
      failures=$( [ -z "$reports" ] || print_failures $reports)
      if [ -n "$failures" ]; then
        echo "$failures"
      else
        # No test failed: a build, ctest itself or the fuzzing did.
        tail -n 80 "$log"
      fi
    fi
  done
  i=$((i + 1))
done
echo "logs in $out"
if [ "$failed" -ne 0 ]; then
  echo "$failed of the runs failed"
  exit 1
fi
echo "every run passed"
