#!/usr/bin/env bash
# The flycar executable from the outside: exit statuses, the settings support command, the state
# dump, the same dump from two headless runs with the same seed, the quality preset's choice, and
# real-time pacing.
set -u
flycar="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail=0
check() {  # check DESCRIPTION COMMAND...
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; fail=1; fi
}

"$flycar" --headless --scene NoSuchScene --data-dir "$dir" >"$dir/out" 2>&1
check "unknown scene exits with 2" test $? -eq 2
check "unknown scene lists the registered scenes" grep -q "registered scenes:.*Startup" "$dir/out"

"$flycar" settings set VireoTotal_Money 500 --data-dir "$dir" >"$dir/set" 2>&1
check "settings set prints what it changed" grep -qx "VireoTotal_Money = 500" "$dir/set"
"$flycar" settings set-string SceneName Main --data-dir "$dir" >/dev/null 2>&1
"$flycar" settings list --data-dir "$dir" >"$dir/list" 2>&1
check "settings list shows both keys" grep -q 'SceneName = "Main"' "$dir/list"
check "settings list shows the integer" grep -qx "VireoTotal_Money = 500" "$dir/list"
"$flycar" settings set Mode notanumber --data-dir "$dir" >/dev/null 2>&1
check "a value that is not an integer is refused" test $? -eq 2
"$flycar" settings get Mode --data-dir "$dir" >"$dir/get" 2>&1
check "the refused value was not written" grep -q "Mode is not set" "$dir/get"

touch "$dir/a-file"
for action in "set VireoTotal_Money 5" "set-string SceneName Main"; do
  "$flycar" settings $action --data-dir "$dir/a-file" >"$dir/unsaved" 2>&1
  status=$?
  check "settings $action into an unusable folder exits non-zero" test $status -ne 0
  check "settings $action into an unusable folder says it was not saved" grep -q "was not saved" "$dir/unsaved"
done

for frames in -1 18446744073709551616 12x; do
  "$flycar" --headless --frames "$frames" --data-dir "$dir" >"$dir/out" 2>&1
  check "--frames $frames is refused with 2" test $? -eq 2
done
check "a refused --frames says what it needs" grep -q "whole number" "$dir/out"
for traffic in 1e2 2.5 x; do
  "$flycar" --headless --frames 1 --traffic "$traffic" --data-dir "$dir" >"$dir/out" 2>&1
  check "--traffic $traffic is refused" test $? -ne 0
  check "--traffic $traffic says it needs a whole number" grep -q "traffic: needs a whole number from 0 to 200, not '$traffic'" "$dir/out"
done
"$flycar" --headless --frames 1 --traffic 201 --data-dir "$dir" >"$dir/out" 2>&1
check "--traffic 201 is refused as out of range" grep -q "not in range" "$dir/out"
printf '[ (x)]\n' >"$dir/bad.toml"
printf 'feedHost = "127.0.0.1:9"\n' >"$dir/good.toml"
mkfifo "$dir/fifo.toml"
for file in "$dir/missing.toml" "$dir/bad.toml" "$dir" "$dir/fifo.toml" /dev/zero; do
  timeout 60 "$flycar" --headless --frames 1 --deployment "$file" --data-dir "$dir" >"$dir/out" 2>&1
  status=$?
  name="$(basename "$file")"
  check "--deployment $name that cannot be used stops with 2" test $status -eq 2
  check "--deployment $name names the file" grep -q "deployment file" "$dir/out"
  if [[ "$file" == "$dir/fifo.toml" || "$file" == /dev/zero ]]; then
    check "--deployment $name is refused as no regular file" grep -q "is not a regular file" "$dir/out"
  fi
done
"$flycar" --headless --frames 1 --offline --deployment "$dir/good.toml" --data-dir "$dir/good" >"$dir/out" 2>&1
check "a good --deployment file is read at start" grep -q "deployment from .*good.toml.*feed https://127.0.0.1:9" "$dir/out"

for run in 1 2; do
  "$flycar" --headless --frames 30 --seed 7 --data-dir "$dir/run$run" --dump-state "$dir/dump$run.json" >/dev/null 2>&1
  check "headless run $run exits with 0" test $? -eq 0
done
check "the dump holds nodes and settings" grep -q '"settings"' "$dir/dump1.json"
# Two installs differ only in their random analytics install id.
for run in 1 2; do grep -v '"AnalyticsInstallId"' "$dir/dump$run.json" >"$dir/dump$run.same"; done
check "each install has an analytics install id" grep -q '"AnalyticsInstallId": "[0-9a-f]\{32\}"' "$dir/dump1.json"
check "two runs with the same seed give the same dump" cmp -s "$dir/dump1.same" "$dir/dump2.same"
check "the dump holds the globals" grep -q '"timeScale"' "$dir/dump1.json"

# Without the network: PLAY OFFLINE shows after five seconds on the no-internet panel and leads
# to the menu; a dump in the middle of the script carries the settings as the exit dump does.
printf 'wait 5.2\nclick PlayOffline\nwait 2\ndump %s\nquit\n' "$dir/offline.json" >"$dir/offline.script"
"$flycar" --headless --realtime --offline --script "$dir/offline.script" --data-dir "$dir/offline" >"$dir/offline.out" 2>&1
check "an offline run reaches PLAY OFFLINE and exits with 0" test $? -eq 0
check "PLAY OFFLINE leads to the menu" grep -q '"scene": "Splash"' "$dir/offline.json"
check "a script's dump holds the settings" grep -q '"settings"' "$dir/offline.json"
check "the offline run syncs nothing" test "$(grep -c 'sync with the spreadsheet' "$dir/offline.out")" -eq 0

# A feed host on a closed port: the failed sync is a warning, and the menu still loads.
printf 'feedHost = "http://127.0.0.1:9"\n' >"$dir/closed.toml"
printf 'wait 6\ndump %s\nquit\n' "$dir/closed.json" >"$dir/closed.script"
"$flycar" --headless --realtime --deployment "$dir/closed.toml" --script "$dir/closed.script" --data-dir "$dir/closed" >"$dir/closed.out" 2>&1
if grep -q "Internet is not Connected" "$dir/closed.out"; then
  echo "skipped: the feed host on a closed port (this machine has no network interface up)"
else
  check "with the feed host closed the menu loads" grep -q '"scene": "Splash"' "$dir/closed.json"
  check "a sync that cannot reach its host is a warning" grep -q 'warn.*sync with the spreadsheet service failed' "$dir/closed.out"
  check "and not an error" test "$(grep -ci 'error.*sync with the spreadsheet' "$dir/closed.out")" -eq 0
fi

for frameTime in 0 -0.05 abc 0.05x 1 nan; do
  "$flycar" --headless --frames 1 --frame-time "$frameTime" --data-dir "$dir" >"$dir/out" 2>&1
  check "--frame-time $frameTime is refused with 2" test $? -eq 2
done
check "a refused --frame-time says what it needs" grep -q "frame-time needs seconds" "$dir/out"
printf 'wait 1\n' >"$dir/wait.script"
"$flycar" --headless --frame-time 0.05 --script "$dir/wait.script" --data-dir "$dir/slow" >"$dir/out" 2>&1
check "a run at --frame-time 0.05 exits with 0" test $? -eq 0
check "a second at --frame-time 0.05 takes 20 frames" grep -q "script finished after 21 frames" "$dir/out"

"$flycar" --headless --frames 1 --quality ultra --data-dir "$dir" >/dev/null 2>&1
check "--quality ultra is refused" test $? -ne 0
"$flycar" settings set-string Quality low --data-dir "$dir/quality" >/dev/null 2>&1
"$flycar" --headless --frames 1 --data-dir "$dir/quality" --dump-state "$dir/low.json" >/dev/null 2>&1
tr -d ' \n' <"$dir/low.json" >"$dir/low.flat"
check "the setting Quality chooses the preset" grep -q '"quality":{"preset":"low","reason":"choseninthesettings"}' "$dir/low.flat"
"$flycar" --headless --frames 1 --quality high --data-dir "$dir/quality" --dump-state "$dir/high.json" >/dev/null 2>&1
tr -d ' \n' <"$dir/high.json" >"$dir/high.flat"
check "--quality wins over the setting" grep -q '"quality":{"preset":"high","reason":"chosenby--quality"}' "$dir/high.flat"

start=$(date +%s%N)
"$flycar" --headless --realtime --frames 60 --data-dir "$dir/realtime" >/dev/null 2>&1
check "a real-time headless run exits with 0" test $? -eq 0
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
check "a real-time headless run paces 60 frames over a second of wall time" test "$elapsed_ms" -ge 950
exit $fail
