#!/usr/bin/env bash
# The source tree's layers: the engine includes nothing of the plugins or the game, the plugins
# nothing of the game, and no two folders of the game include each other (the game's folders
# form a ladder; where a lower folder needs something of a higher one, an interface in the lower
# folder stands between them, see game/README.md). Prints every offending include.
set -u
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
cd "$root" || exit 2
fail=0

upward() {  # upward LAYER FORBIDDEN-PREFIX
  local found
  found="$(grep -rn --include='*.h' --include='*.cpp' "#include \"$2/" "$1" || true)"
  if [[ -n "$found" ]]; then
    echo "FAILED: $1 includes $2:"; echo "$found"; fail=1
  else
    echo "ok: $1 includes nothing of $2"
  fi
}
upward engine plugins
upward engine game
upward plugins game

# Folder → folder edges of the game, then every pair that points both ways.
edges="$(grep -rHo --include='*.h' --include='*.cpp' '#include "game/[a-z_]*/' game |
  sed -E 's#^game/([a-z_]+)/[^:]*:\#include "game/([a-z_]+)/#\1 \2#' | awk '$1 != $2' | sort -u)"
pairs="$(awk '{ e[$1 " " $2] = 1 } END { for (k in e) { split(k, p, " "); if ((p[2] " " p[1]) in e && p[1] < p[2]) print p[1] " <-> " p[2] } }' <<<"$edges")"
if [[ -n "$pairs" ]]; then
  echo "FAILED: game folders that include each other:"; echo "$pairs"; fail=1
else
  echo "ok: no two game folders include each other ($(wc -l <<<"$edges") edges)"
fi
exit $fail
