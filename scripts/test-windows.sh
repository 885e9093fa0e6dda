#!/usr/bin/env bash
# The Windows side: cross-builds VexalPathfinder64.dll and VexalNotifications64.dll, checks what
# they import and export, and runs under Wine the C-style host, the MSVC-ABI host, hosts built
# against the installed packages and the notifications host (two passes).
# The notifications DLL needs the Qt 5 and Windows Runtime projection kits of ../shared/sdk
# (VEXAL_SDK_DIR overrides); without them it is skipped, with a message, and only its platform
# files that need neither are compiled.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${VEXAL_JOBS:-$(nproc)}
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
   ! command -v llvm-dlltool >/dev/null || ! command -v xz >/dev/null || ! find_wine >/dev/null; then
  bash scripts/deps.sh
fi
WINE=$(find_wine) || { echo "wine64 not found" >&2; exit 1; }
WINESERVER=$(dirname "$WINE")/wineserver
[[ -x $WINESERVER ]] || WINESERVER=$(command -v wineserver || true)
OBJDUMP=$TRIPLE-objdump

# Unpacks a kit into the build folder once; a stamp of the tarball's checksum says when to redo it.
unpack_kit() {  # unpack_kit TARBALL -> the folder it was unpacked into
  local tarball=$1 name sum dir
  name=$(basename "$tarball" .tar.xz)
  dir=$ROOT/$BUILD/kits/$name
  sum=$(sha256sum "$tarball" | cut -d' ' -f1)
  if [[ "$(cat "$dir.stamp" 2>/dev/null)" != "$sum" ]]; then
    rm -rf "$dir" "$dir.stamp"
    mkdir -p "$dir"
    tar -xJf "$tarball" -C "$dir"
    echo "$sum" >"$dir.stamp"
  fi
  echo "$dir"
}

SDK=$(realpath -m "${VEXAL_SDK_DIR:-$ROOT/../shared/sdk}")
QT_KIT=$SDK/qt5core-5.15-mingw64.tar.xz
WINRT_KIT=$SDK/winrt-headers-mingw64.tar.xz
NOTIFICATIONS=OFF
KIT_ARGS=(-DVEXAL_BUILD_NOTIFICATIONS=OFF -DCMAKE_FIND_ROOT_PATH=)
if [[ -f $QT_KIT && -f $WINRT_KIT ]]; then
  echo "-- kits: Qt 5 Core and the Windows Runtime projection from $SDK"
  QT_ROOT=$(find "$(unpack_kit "$QT_KIT")" -path '*/lib/cmake/Qt5/Qt5Config.cmake' -print -quit)
  WINRT_BASE=$(find "$(unpack_kit "$WINRT_KIT")" -path '*/winrt/base.h' -print -quit)
  [[ -n $QT_ROOT && -n $WINRT_BASE ]] || { echo "the kits in $SDK are not laid out as expected" >&2; exit 1; }
  QT_ROOT=${QT_ROOT%/lib/cmake/Qt5/Qt5Config.cmake}
  WINRT_INCLUDE=${WINRT_BASE%/winrt/base.h}
  NOTIFICATIONS=ON
  KIT_ARGS=(-DVEXAL_BUILD_NOTIFICATIONS=ON -DCMAKE_FIND_ROOT_PATH="$QT_ROOT" -DVEXAL_WINRT_INCLUDE_DIR="$WINRT_INCLUDE")
else
  echo "-- VexalNotifications64.dll is SKIPPED: the Qt 5 and Windows Runtime projection kits are not in $SDK" \
       "($(basename "$QT_KIT"), $(basename "$WINRT_KIT")); the pathfinder DLL is still built and tested"
fi

echo "-- cross build"
cmake -S "$ROOT" -B $BUILD -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVEXAL_BUILD_TESTS=OFF "${KIT_ARGS[@]}" \
  -DVEXAL_BUILD_TOOLS=OFF -DVEXAL_BUILD_BENCH=OFF -DVEXAL_WINDOWS_TESTS=ON >/dev/null
cmake --build $BUILD -j "$JOBS"

echo "-- imports and exports of the DLLs"
cmake -DOBJDUMP=$OBJDUMP -DDLL=$BUILD/pathfinder/VexalPathfinder64.dll -P tests/windows/CheckDll.cmake
if [[ $NOTIFICATIONS == ON ]]; then
  # Qt, the shared C++ runtime it shares with us, the system's COM, registry, shell-string and
  # Windows Runtime sets; nothing else.
  NOTIFICATIONS_IMPORTS="Qt5Core.dll;libstdc++-6.dll;libgcc_s_seh-1.dll;libwinpthread-1.dll;KERNEL32.dll"
  NOTIFICATIONS_IMPORTS+=";msvcrt.dll;ADVAPI32.dll;ole32.dll;OLEAUT32.dll;SHLWAPI.dll"
  NOTIFICATIONS_IMPORTS+=";api-ms-win-core-winrt-l1-1-0.dll;api-ms-win-core-winrt-error-l1-1-1.dll"
  cmake -DOBJDUMP=$OBJDUMP -DDLL=$BUILD/notifications/VexalNotifications64.dll \
    -DIMPORTS="$NOTIFICATIONS_IMPORTS" -DEXPORTS="ProcessDesktopNotification;SetupJumpList" \
    -P tests/windows/CheckDll.cmake
fi

TMP=$(mktemp -d)
OUR_PREFIXES=()
cleanup() {
  # Stops only the wineservers of this run's own prefixes.
  local prefix
  for prefix in "${OUR_PREFIXES[@]}"; do
    if [[ -n "$WINESERVER" ]]; then WINEPREFIX=$prefix "$WINESERVER" -k 2>/dev/null || true; fi
  done
  rm -rf "$TMP"
}
trap cleanup EXIT

echo "-- installed package, consumed by a host built with the same cross compiler"
cmake --install $BUILD --prefix "$TMP/prefix" >/dev/null
installed=(bin/VexalPathfinder64.dll lib/libVexalPathfinder64.dll.a include/VexalPathfinder.h
           lib/cmake/VexalPathfinder64/VexalPathfinder64Config.cmake share/vexal/mingw-w64-x86_64.cmake)
# Every DLL a program of the host needs, beside the host's executable once it is built. The hosts
# link the default way, as a host following docs/host-guide.md does: they import the compiler's
# shared runtime, so vexal_copy_runtime_dlls must bring it even for a pathfinder-only host.
runtime=(libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
needed=(VexalPathfinder64.dll "${runtime[@]}")
HOST_ROOTS="$TMP/prefix"
if [[ $NOTIFICATIONS == ON ]]; then
  installed+=(bin/VexalNotifications64.dll lib/libVexalNotifications64.dll.a include/VexalNotifications.h
              include/VexalPlatformTypes.h lib/cmake/VexalNotifications64/VexalNotifications64Config.cmake
              bin/Qt5Core.dll "${runtime[@]/#/bin/}")
  HOST_ROOTS+=";$QT_ROOT"
fi
for f in "${installed[@]}"; do
  [[ -f $TMP/prefix/$f ]] || { echo "the install lacks $f" >&2; exit 1; }
done
# build_host DIR [cmake args...]: tests/install/host with the installed toolchain file, as a host
# outside this tree builds; the projection headers come from the package's default (the folder
# the library was built with).
build_host() {
  local dir=$1 f
  shift
  cmake -S tests/install/host -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$TMP/prefix/share/vexal/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$TMP/prefix" "$@" >/dev/null
  cmake --build "$dir" >/dev/null
  for f in "${needed[@]}"; do
    [[ -f $dir/$f ]] || { echo "vexal_copy_runtime_dlls left $f out of $dir" >&2; exit 1; }
  done
  echo "   $(basename "$dir"): package_host.exe imports" \
    $($OBJDUMP -p "$dir/package_host.exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
}
# A host that knows only the pathfinder package: nothing of the notifications package may bring
# the runtime for it.
build_host "$TMP/host-pathfinder" -DCMAKE_FIND_ROOT_PATH="$TMP/prefix" -DEXPECT_NOTIFICATIONS=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_VexalNotifications64=ON
if [[ $NOTIFICATIONS == ON ]]; then
  needed+=(VexalNotifications64.dll Qt5Core.dll)
  build_host "$TMP/host" -DCMAKE_FIND_ROOT_PATH="$HOST_ROOTS" -DEXPECT_NOTIFICATIONS=ON
fi

echo "-- Windows programs under Wine"
# Wine keeps its server socket under TMPDIR; inside our folder it goes with the rest.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TMPDIR=$TMP/tmp
mkdir -p "$TMPDIR"
boot_prefix() {  # boot_prefix DIR: a fresh Wine prefix of this run
  mkdir -p "$1"
  WINEPREFIX=$1 "$WINE" wineboot -i >/dev/null 2>&1 || true
  # Services left from the boot session answer COM's service start only after a timeout (3 s at
  # every class registration, 10 s at every exit); a new session starts them cleanly.
  if [[ -n "$WINESERVER" ]]; then WINEPREFIX=$1 timeout 120 "$WINESERVER" -w || true; fi
}
failed=0
run_wine() {  # run_wine DIR PROGRAM [ARGS...]
  local dir=$1; shift
  echo "   $*"
  if ! (cd "$dir" && timeout 300 "$WINE" "./$1" "${@:2}"); then
    echo "FAILED under Wine: $*" >&2
    failed=1
  fi
}
PATHFINDER_PREFIX=$TMP/wineprefix
NOTIFICATIONS_PREFIX=$TMP/wineprefix-notifications
OUR_PREFIXES+=("$PATHFINDER_PREFIX")
boot_prefix "$PATHFINDER_PREFIX" &
if [[ $NOTIFICATIONS == ON ]]; then
  OUR_PREFIXES+=("$NOTIFICATIONS_PREFIX")
  boot_prefix "$NOTIFICATIONS_PREFIX" &
fi
wait
export WINEPREFIX=$PATHFINDER_PREFIX
run_wine $BUILD/wine abi_host.exe
run_wine $BUILD/wine msvc_host.exe
run_wine "$TMP/host-pathfinder" package_host.exe
[[ $NOTIFICATIONS == OFF ]] || run_wine "$TMP/host" package_host.exe

if [[ $NOTIFICATIONS == ON ]]; then
  echo "-- notifications under Wine (a prefix of their own; the host sets up each pass's registry)"
  export WINEPREFIX=$NOTIFICATIONS_PREFIX
  run_wine "$TMP/host" notifications_host.exe
  run_wine $BUILD/wine-notifications notifications_host.exe plain
  run_wine $BUILD/wine-notifications notifications_host.exe standin
else
  echo "-- notifications: Windows platform files without Qt or Windows Runtime"
  # A file that includes a Qt or a Windows Runtime header needs what these machines lack.
  shopt -s nullglob
  sources=()
  for f in notifications/windows/platform/win/*.cpp; do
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
        -Wcast-align -Woverloaded-virtual -Werror -Inotifications/windows/platform \
        -Inotifications/windows -Inotifications/include -Inotifications "$f" ||
        failed=1
    done
  elif [[ -f notifications/CMakeLists.txt ]]; then
    echo "no Windows platform files to compile in notifications/windows/platform/win" >&2
    failed=1
  else
    echo "   (no notifications library yet)"
  fi
fi

if ((failed)); then
  echo "== Windows tests FAILED" >&2
  exit 1
fi
echo "== Windows tests passed"
