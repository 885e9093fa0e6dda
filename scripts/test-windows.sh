#!/usr/bin/env bash
# The Windows side: cross-builds VexalPathfinder64.dll, checks what it imports and exports, runs
# the C-style host, the MSVC-ABI host and an installed-package host under Wine, and compiles the
# notifications library's Windows platform files that need neither Qt nor the Windows Runtime.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=$(nproc)
BUILD=build/windows
TRIPLE=x86_64-w64-mingw32

find_wine() {
  local candidate
  for candidate in $(dpkg -L wine64 2>/dev/null | grep -E '/wine64$') /usr/lib/wine/wine64 \
                   "$(command -v wine64 || true)" "$(command -v wine || true)"; do
    if [[ -n "$candidate" && -x "$candidate" && ! -d "$candidate" ]]; then
      echo "$candidate"
      return 0
    fi
  done
  return 1
}

if ! command -v $TRIPLE-g++ >/dev/null || ! command -v clang++ >/dev/null || ! command -v lld-link >/dev/null ||
   ! command -v llvm-dlltool >/dev/null || ! find_wine >/dev/null; then
  bash scripts/deps.sh
fi
WINE=$(find_wine) || { echo "wine64 not found" >&2; exit 1; }
WINESERVER=$(dirname "$WINE")/wineserver
[[ -x $WINESERVER ]] || WINESERVER=$(command -v wineserver || true)
OBJDUMP=$TRIPLE-objdump

echo "-- cross build"
cmake -S "$ROOT" -B $BUILD -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVEXAL_BUILD_TESTS=OFF -DVEXAL_BUILD_NOTIFICATIONS=OFF \
  -DVEXAL_BUILD_TOOLS=OFF -DVEXAL_BUILD_BENCH=OFF -DVEXAL_WINDOWS_TESTS=ON >/dev/null
cmake --build $BUILD -j "$JOBS"

echo "-- imports and exports of the DLL"
cmake -DOBJDUMP=$OBJDUMP -DDLL=$BUILD/pathfinder/VexalPathfinder64.dll -P tests/windows/CheckDll.cmake

TMP=$(mktemp -d)
OUR_PREFIX=""
cleanup() {
  # Stops only the wineserver of this run's own prefix.
  if [[ -n "$OUR_PREFIX" && -n "$WINESERVER" ]]; then WINEPREFIX=$OUR_PREFIX "$WINESERVER" -k 2>/dev/null || true; fi
  rm -rf "$TMP"
}
trap cleanup EXIT

echo "-- installed package, consumed by a host built with the same cross compiler"
cmake --install $BUILD --prefix "$TMP/prefix" >/dev/null
for f in bin/VexalPathfinder64.dll lib/libVexalPathfinder64.dll.a include/VexalPathfinder.h \
         lib/cmake/VexalPathfinder64/VexalPathfinder64Config.cmake; do
  [[ -f $TMP/prefix/$f ]] || { echo "the install lacks $f" >&2; exit 1; }
done
cmake -S tests/install/host -B "$TMP/host" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$TMP/prefix" -DCMAKE_FIND_ROOT_PATH="$TMP/prefix" \
  -DCMAKE_EXE_LINKER_FLAGS=-static >/dev/null
cmake --build "$TMP/host" >/dev/null
mkdir -p "$TMP/package-run"
cp "$TMP/host/package_host.exe" "$TMP/prefix/bin/VexalPathfinder64.dll" "$TMP/package-run/"

echo "-- Windows programs under Wine"
OUR_PREFIX=$TMP/wineprefix
# Wine keeps its server socket under TMPDIR; inside our folder it goes with the rest.
export WINEPREFIX=$OUR_PREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TMPDIR=$TMP/tmp
mkdir -p "$WINEPREFIX" "$TMPDIR"
"$WINE" wineboot -i >/dev/null 2>&1 || true
failed=0
run_wine() {  # run_wine DIR PROGRAM
  echo "   $2"
  if ! (cd "$1" && timeout 300 "$WINE" "./$2"); then
    echo "FAILED under Wine: $2" >&2
    failed=1
  fi
}
run_wine $BUILD/wine abi_host.exe
run_wine $BUILD/wine msvc_host.exe
run_wine "$TMP/package-run" package_host.exe

echo "-- notifications: Windows platform files without Qt or Windows Runtime"
# A file that includes a Qt or a Windows Runtime header needs what these machines lack.
shopt -s nullglob
sources=()
for f in notifications/platform/win/*.cpp; do
  if grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](winrt/|Q[A-Za-z]*[>/"]|Qt)' "$f"; then
    echo "   (not built here: $f)"
  else
    sources+=("$f")
  fi
done
if ((${#sources[@]})); then
  CXX=$(command -v $TRIPLE-g++-posix || command -v $TRIPLE-g++)
  for f in "${sources[@]}"; do
    echo "   $f"
    "$CXX" -std=c++17 -fsyntax-only -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast \
      -Wcast-align -Woverloaded-virtual -Werror -Inotifications/platform/win/include \
      -Inotifications/platform/win -Inotifications/platform -Inotifications/include -Inotifications "$f" ||
      failed=1
  done
elif [[ -f notifications/CMakeLists.txt ]]; then
  echo "no Windows platform files to compile in notifications/platform/win" >&2
  failed=1
else
  echo "   (no notifications library yet)"
fi

if ((failed)); then
  echo "== Windows tests FAILED" >&2
  exit 1
fi
echo "== Windows tests passed"
