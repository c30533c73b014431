#!/usr/bin/env bash
# Builds and runs every test twice: an optimised release build with g++,
# then a debug build with clang++, AddressSanitizer and
# UndefinedBehaviorSanitizer, so that every run exercises both compilers.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 4)

run() {
  local dir=$1 cxx=$2 cc=$3; shift 3
  # A build tree configured with another compiler starts afresh.
  if [ -f "$dir/CMakeCache.txt" ] &&
     ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=.*/$cxx\$" "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
  fi
  # Quiet, but for the compiler check's decision.
  cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" "$@" |
    { grep -F 'Dropped-call check' || true; }
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600 | tee "$dir/ctest.log"
  # CTest shows no output of a skipped test: say why each one was skipped.
  sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$dir/ctest.log" | while read -r t; do
    why=$(ctest --test-dir "$dir" -R "^${t}\$" -V 2>&1 | grep -A1 ': Skipped$' | tail -n 1 | sed 's/^[0-9]*: //')
    echo "Skipped: $t: ${why:-no reason given}"
  done
}

run build-release g++ gcc -DCMAKE_BUILD_TYPE=Release
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run build-asan clang++ clang -DCMAKE_BUILD_TYPE=Debug -DXSECT_SANITIZE=ON
