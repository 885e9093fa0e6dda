#!/usr/bin/env bash
# Runs scripts/test.sh as on a machine without git, from a source tarball: the tree's files
# (git's list, no .git) are copied into a temporary folder, and test.sh runs there with a PATH
# on which there is no git.
#   scripts/test-without-git.sh [STAGE...]      default: format release
set -euo pipefail
cd "$(dirname "$0")/.."
STAGES=("$@")
((${#STAGES[@]})) || STAGES=(format release)

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/src" "$WORK/bin"
# The tarball: what is committed, with the working tree's changes.
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$WORK/src"
[[ ! -e $WORK/src/.git ]] || { echo "the copy has a .git" >&2; exit 1; }

# Every program of the usual folders except git's.
IFS=: read -r -a folders <<<"$PATH"
for folder in "${folders[@]}"; do
  [[ -d $folder ]] || continue
  for program in "$folder"/*; do
    name=$(basename "$program")
    [[ $name == git || $name == git-* || -e $WORK/bin/$name ]] && continue
    [[ -x $program && ! -d $program ]] && ln -s "$program" "$WORK/bin/$name"
  done
done
if PATH=$WORK/bin command -v git >/dev/null; then
  echo "git is still on the PATH" >&2
  exit 1
fi

echo "-- scripts/test.sh ${STAGES[*]} in $WORK/src, without git"
cd "$WORK/src"
PATH=$WORK/bin bash scripts/test.sh "${STAGES[@]}"
