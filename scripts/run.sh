#!/usr/bin/env bash
# The main job: builds the pathfinder and the host tool, then runs vexal-path (with no
# arguments: a path on the embedded map). Arguments are passed on to vexal-path, which runs in
# the caller's folder, so relative --map, --png, --scen and --write paths mean what they say.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$ROOT/scripts/deps.sh" --runtime
cmake -S "$ROOT" -B "$ROOT/build/run" -DCMAKE_BUILD_TYPE=Release -DVEXAL_BUILD_TESTS=OFF \
  -DVEXAL_BUILD_NOTIFICATIONS=OFF -DVEXAL_BUILD_BENCH=OFF >/dev/null
cmake --build "$ROOT/build/run" -j "$(nproc)" --target vexal-path >/dev/null
exec "$(find "$ROOT/build/run" -type f -name vexal-path -perm -u+x | head -n 1)" "$@"
