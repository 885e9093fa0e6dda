#!/usr/bin/env bash
# Checks the format, then builds and runs every test: a Release build, a clang build, an
# address+undefined sanitizer build, a thread sanitizer build of the tests where threads meet, the
# fuzz targets, and the Windows cross build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
bash scripts/deps.sh
JOBS=$(nproc)

build() {  # build DIR [cmake args...] (a later -DCMAKE_BUILD_TYPE wins)
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

echo "== format: every C++ file as .clang-format says"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

echo "== release build"
build build/release -DCMAKE_BUILD_TYPE=Release
ctest --test-dir build/release --output-on-failure -j "$JOBS"

echo "== clang build (the binary interface must hold on every compiler we build with)"
build build/clang -DCMAKE_CXX_COMPILER=clang++ -DVEXAL_BUILD_BENCH=OFF -DVEXAL_BUILD_TOOLS=OFF
ctest --test-dir build/clang --output-on-failure -j "$JOBS" -LE nosan

echo "== address and undefined behaviour sanitizers"
build build/asan -DVEXAL_SANITIZE=address,undefined -DVEXAL_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build/asan --output-on-failure -j "$JOBS" -LE nosan

echo "== thread sanitizer"
build build/tsan -DVEXAL_SANITIZE=thread -DVEXAL_BUILD_BENCH=OFF -DVEXAL_BUILD_TOOLS=OFF
ctest --test-dir build/tsan --output-on-failure -j "$JOBS" -L tsan

echo "== fuzz targets, 60 s each, all at once"
bash scripts/fuzz.sh 60

if [[ -x scripts/test-windows.sh ]]; then
  echo "== Windows cross build under Wine"
  bash scripts/test-windows.sh
fi
echo "== all test runs passed"
