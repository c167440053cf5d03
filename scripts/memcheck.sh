#!/usr/bin/env bash
# Memory checking: the test suite against a build instrumented with
# AddressSanitizer and UndefinedBehaviorSanitizer (invalid reads and writes,
# use after free, undefined behaviour such as signed overflow), then every
# routine under valgrind's leak checker (memory definitely lost in our code).
set -euo pipefail
cd "$(dirname "$0")/.."

lib=$(mktemp -d)
trap 'rm -rf "$lib"' EXIT
R_MAKEVARS_USER="$PWD/scripts/sanitizers.mk" MAKEFLAGS=-j2 R CMD INSTALL --preclean --no-test-load -l "$lib" . >/dev/null
R CMD INSTALL --preclean . >/dev/null 2>&1 || true  # leave the working tree's objects unsanitized

asan=$(gcc -print-file-name=libasan.so)
ubsan=$(gcc -print-file-name=libubsan.so)
echo "== test suite under AddressSanitizer and UndefinedBehaviorSanitizer"
# R itself keeps memory until exit, so leaks are left to valgrind below; an
# allocation too large to serve fails as it would without the sanitizer.
LD_PRELOAD="$asan $ubsan" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 R_LIBS="$lib" \
  Rscript scripts/run-tests.R

echo "== every routine under valgrind"
log=$(mktemp)
R -d "valgrind --leak-check=full --errors-for-leak-kinds=definite --error-exitcode=3 --log-file=$log" \
  --vanilla --slave -f scripts/memcheck-calls.R
if grep -q "definitely lost: [1-9]" "$log" && grep -A30 "definitely lost in" "$log" | grep -q scattershape; then
  grep -B2 -A30 "definitely lost in" "$log" | head -80
  echo "memory definitely lost in scattershape"; exit 1
fi
if grep -q -E "Invalid (read|write)|uninitialised" "$log" && grep -B2 -A20 -E "Invalid (read|write)|uninitialised" "$log" | grep -q scattershape; then
  grep -B2 -A20 -E "Invalid (read|write)|uninitialised" "$log" | head -80
  echo "memory errors in scattershape"; exit 1
fi
grep -E "ERROR SUMMARY|definitely lost" "$log"
echo "memcheck clean"
