#!/usr/bin/env bash
# The main job: builds the pathfinder and the host tool, then runs vexal-path (with no
# arguments: a path on the embedded map). Arguments are passed on to vexal-path.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --runtime
cmake -S . -B build/run -DCMAKE_BUILD_TYPE=Release -DVEXAL_BUILD_TESTS=OFF -DVEXAL_BUILD_NOTIFICATIONS=OFF \
  -DVEXAL_BUILD_BENCH=OFF >/dev/null
cmake --build build/run -j "$(nproc)" --target vexal-path >/dev/null
exec "$(find build/run -type f -name vexal-path -perm -u+x | head -n 1)" "$@"
