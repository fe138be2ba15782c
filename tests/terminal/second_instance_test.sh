#!/usr/bin/env bash
# Two starts of the real program for one user: the second raises the first
# through wmctrl and ends with 0, touching nothing; a "--type=" run goes on
# beside; the first writes its settings on SIGTERM and releases the lock last.
set -u
prog=$1
tmp=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done; rm -rf "$tmp"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

export HOME=$tmp/home QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$HOME/Vantrelle" "$tmp/bin" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The theme already applied, so the first instance has nothing to save at start.
settings='[V24]\nPort=/dev/ttyS9\n[Terminal_Colors]\nLastAppliedTheme=Standard (VN)\n[Mine]\nx=1\n'
printf "$settings" > "$HOME/Vantrelle/settings.ini"
before=$(sha256sum "$HOME/Vantrelle/settings.ini")
cat > "$tmp/bin/wmctrl" <<EOS
#!/bin/sh
echo "\$@" >> "$tmp/wmctrl.log"
EOS
chmod +x "$tmp/bin/wmctrl"
lock=$HOME/Vantrelle/.vantrelle.lock

"$prog" >"$tmp/first.log" 2>&1 &
first=$!; pids+=("$first")
for _ in $(seq 100); do
  [ -e "$lock" ] && ! flock -n "$lock" true 2>/dev/null && break
  sleep 0.1
done
flock -n "$lock" true 2>/dev/null && fail "first instance holds no lock"

PATH=$tmp/bin:$PATH timeout 20 "$prog" >"$tmp/second.log" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "second start exited $rc"
for _ in $(seq 50); do [ -s "$tmp/wmctrl.log" ] && break; sleep 0.1; done
[ "$(cat "$tmp/wmctrl.log" 2>/dev/null)" = "-a Vantrelle" ] || fail "wmctrl not called as '-a Vantrelle'"
[ "$(sha256sum "$HOME/Vantrelle/settings.ini")" = "$before" ] || fail "second start changed settings.ini"
[ -e "$HOME/Vantrelle/Save/qso.json" ] && fail "second start wrote qso.json"

# A secondary run goes on beside the first and leaves its lock alone.
"$prog" --type=renderer >"$tmp/third.log" 2>&1 &
third=$!; pids+=("$third")
sleep 1
kill -0 "$third" 2>/dev/null || fail "--type= run did not keep running"
kill -TERM "$third"; wait "$third"
flock -n "$lock" true 2>/dev/null && fail "--type= run released the first instance's lock"

# Restore the original file: the secondary run saved its settings too.
printf "$settings" > "$HOME/Vantrelle/settings.ini"
kill -TERM "$first"
wait "$first"; rc=$?
[ $rc -eq 0 ] || fail "first instance exited $rc on SIGTERM"
grep -q '^Port=/dev/ttyS9$' "$HOME/Vantrelle/settings.ini" || fail "settings lost"
grep -q '^\[Mine\]$' "$HOME/Vantrelle/settings.ini" || fail "foreign section lost"
grep -q '^MyCall=MYCALL$' "$HOME/Vantrelle/settings.ini" || fail "settings not written at stop"
[ "$(stat -c %a "$HOME/Vantrelle/settings.ini")" = 600 ] || fail "settings.ini mode"
flock -n "$lock" true || fail "lock still held after the first instance ended"
qso=$HOME/Vantrelle/Save/qso.json
[ -e "$qso" ] || fail "qso.json not written at stop"
[ "$(stat -c %.9Y "$HOME/Vantrelle/settings.ini" | tr -d .)" -le "$(stat -c %.9Y "$qso" | tr -d .)" ] \
  || fail "qso.json written before settings.ini"
echo "second instance test passed"
