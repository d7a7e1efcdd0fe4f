# Sanitizer settings shared by every fuzz run (sourced by scripts/test.sh and
# scripts/fuzz-long.sh; $root is the source tree).
#
# A picture file can declare many megapixels in a few bytes; the decoders are
# then asked for huge buffers. One allocation above 32 MiB fails (returns null)
# instead of ending the run, so the harnesses keep their speed and memory bound;
# the game's own pictures are far below that.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1:allocator_may_return_null=1:max_allocation_size_mb=32
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
SDL_VIDEODRIVER=dummy
SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS SDL_VIDEODRIVER SDL_AUDIODRIVER
unset DISPLAY
# libFuzzer's own limits: above the largest allocation allowed above.
QUELM_FUZZ_LIMITS="-rss_limit_mb=4096 -malloc_limit_mb=4096 -timeout=30"
