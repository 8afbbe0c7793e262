#!/usr/bin/env bash
# A desktop install into a temporary prefix: the files land where XDG desktops find them, and the
# installed game runs headless from there, finding its content beside itself.
set -u
build="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail=0
check() {  # check DESCRIPTION COMMAND...
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; fail=1; fi
}

cmake --install "$build" --prefix "$dir/prefix" >"$dir/install.log" 2>&1
check "cmake --install succeeds" test $? -eq 0
check "the executable is in bin" test -x "$dir/prefix/bin/flycar"
check "the launcher entry is in share/applications" test -f "$dir/prefix/share/applications/flycar.desktop"
check "the launcher starts flycar with its icon" grep -qx "Exec=flycar" "$dir/prefix/share/applications/flycar.desktop"
check "the launcher names its icon" grep -qx "Icon=flycar" "$dir/prefix/share/applications/flycar.desktop"
check "the icon is in the hicolor theme" test -f "$dir/prefix/share/icons/hicolor/scalable/apps/flycar.svg"
check "the content is in share/flycar" test -f "$dir/prefix/share/flycar/demo/deployment.toml"
if command -v desktop-file-validate >/dev/null; then
  check "the launcher entry is valid" desktop-file-validate "$dir/prefix/share/applications/flycar.desktop"
fi

# Run from elsewhere, so nothing is found by accident in the working folder.
cd "$dir"
"$dir/prefix/bin/flycar" --headless --frames 60 --scene Main --data-dir "$dir/data" \
  --deployment demo/deployment.toml --dump-state "$dir/dump.json" >"$dir/run.log" 2>&1
check "the installed game runs headless" test $? -eq 0
check "it loaded the level" grep -q '"Main Camera"' "$dir/dump.json"
check "it finds its content beside itself" grep -q "game content in $dir/prefix/share/flycar\$" "$dir/run.log"
check "it takes the deployment file from its installed content" \
  grep -q "deployment file $dir/prefix/share/flycar/demo/deployment.toml from the game's content" "$dir/run.log"
[ $fail -eq 0 ] || { cat "$dir/run.log" | tail -20; exit 1; }
