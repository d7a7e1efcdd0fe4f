#!/bin/sh
# Builds the golden replay with another compiler or target and runs it.
#
# Usage: check_golden.sh SOURCE_DIR BUILD_DIR COMPILER [FLAGS]. Exit 0 when
# every pinned hash agrees, 1 when one does not or the build fails, 77 (a
# skip) when the compiler is missing or this processor cannot run the target
# (FLAGS naming -march=x86-64-v3 needs AVX2 and FMA).
set -u
source_dir=$1
build_dir=$2
compiler=$3
flags=${4:-}

command -v "$compiler" >/dev/null 2>&1 || { echo "no $compiler: skipped"; exit 77; }
case "$flags" in
    *x86-64-v3*)
        for feature in avx2 fma bmi2; do
            grep -qw "$feature" /proc/cpuinfo || { echo "no $feature here: skipped"; exit 77; }
        done
        ;;
esac

cmake -S "$source_dir/tests/golden" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_FLAGS="$flags" \
    -DQUELM_SOURCE_DIR="$source_dir" >"$build_dir.log" 2>&1 &&
    cmake --build "$build_dir" >>"$build_dir.log" 2>&1 || {
        cat "$build_dir.log" >&2
        exit 1
    }
"$build_dir/quelm-golden-replay"
