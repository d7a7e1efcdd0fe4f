#!/bin/sh
# Installs what is missing, builds and runs every test: the normal build's
# suite, a recorded match checked by the other compiler's replay tool, the
# same suite under the sanitizers, the fuzz harnesses and the
# Windows build under Wine
# (scripts/test-stages.sh says how each is built and run).
set -e
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh all
. scripts/test-stages.sh

configure_normal
build_folder build
test_normal

configure_other_compiler
build_other_compiler
test_other_compiler

configure_sanitize
build_folder build-asan
test_sanitize

configure_fuzz
build_folder build-fuzz
test_fuzz

test_windows
