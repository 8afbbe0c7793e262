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
id=org.flycarcity.FlycarCity
share="$dir/prefix/share"
check "the launcher entry is in share/applications" test -f "$share/applications/$id.desktop"
check "the launcher starts flycar" grep -qx "Exec=flycar" "$share/applications/$id.desktop"
check "the launcher names its icon" grep -qx "Icon=$id" "$share/applications/$id.desktop"
check "the icon is in the hicolor theme" test -f "$share/icons/hicolor/scalable/apps/$id.svg"
check "the software-centre description is in share/metainfo" test -f "$share/metainfo/$id.metainfo.xml"
check "the manual page is in section 6" test -f "$share/man/man6/flycar.6"
check "the licence is installed" grep -q "MIT License" "$share/doc/flycar/LICENSE"
check "the content is in share/flycar" test -f "$share/flycar/demo/deployment.toml"
check "the launcher entry is valid" desktop-file-validate "$share/applications/$id.desktop"
check "the description is valid" appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml"
check "the manual page reads" sh -c "man -l '$share/man/man6/flycar.6' 2>&1 | grep -q 'drive and fly through an endless city'"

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
