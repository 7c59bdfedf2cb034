#!/usr/bin/env bash
# Two headless sessions started at once, beside the one this test runs in, each keep a display of their own: a mark
# each sets on its root window is still its own once the other has set its mark, three rounds over. The session this
# runs in stands for the user's own desktop: its mark is untouched too.
set -euo pipefail
rig="$(cd "$(dirname "$0")/../.." && pwd)/scripts/rig"
[ -n "${VEYRA_RIG:-}" ] || { echo "skipped: needs the headless session of scripts/rig"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/two-rigs.XXXXXX")
trap 'rm -rf "$work"' EXIT
outer="outer-$$"
# An X server forgets its root window's properties when its last client leaves: each session keeps one connected,
# and sets its mark only once that one has said the property's first value (so it is connected).
xprop -root -spy VEYRA_RIG_MARK >"$work/outer.spy" 2>&1 &
spy=$!
trap 'kill $spy 2>/dev/null; rm -rf "$work"' EXIT
until [ -s "$work/outer.spy" ]; do sleep 0.05; done
xprop -root -f VEYRA_RIG_MARK 8s -set VEYRA_RIG_MARK "$outer"

# One session: sets its mark, says so, waits until the other has set its own, then reads its mark back.
session_body='
  set -eu
  xprop -root -spy VEYRA_RIG_MARK >"$2/$1.spy" 2>&1 &
  until [ -s "$2/$1.spy" ]; do sleep 0.05; done
  xprop -root -f VEYRA_RIG_MARK 8s -set VEYRA_RIG_MARK "$1"
  touch "$2/$1.set"
  deadline=$(( $(date +%s) + 60 ))
  until [ -e "$2/$3.set" ]; do
    [ "$(date +%s)" -lt "$deadline" ] || { echo "the other session never set its mark" >&2; exit 1; }
    sleep 0.05
  done
  xprop -root VEYRA_RIG_MARK >"$2/$1.read"
  kill $! 2>/dev/null || true
'

failures=0
for round in 1 2 3; do
  rm -f "$work"/[ab]*
  env -u VEYRA_RIG_NAMESPACE -u VEYRA_RIG "$rig" sh -c "$session_body" sh "a$round" "$work" "b$round" \
    >"$work/a.log" 2>&1 &
  a=$!
  env -u VEYRA_RIG_NAMESPACE -u VEYRA_RIG "$rig" sh -c "$session_body" sh "b$round" "$work" "a$round" \
    >"$work/b.log" 2>&1 &
  b=$!
  wait $a || { echo "round $round: session a failed"; cat "$work/a.log"; failures=$((failures + 1)); continue; }
  wait $b || { echo "round $round: session b failed"; cat "$work/b.log"; failures=$((failures + 1)); continue; }
  for side in a b; do
    if ! grep -q "\"$side$round\"" "$work/$side$round.read"; then
      echo "round $round: session $side reads another session's mark: $(cat "$work/$side$round.read")"
      failures=$((failures + 1))
    fi
  done
done

if ! xprop -root VEYRA_RIG_MARK | grep -q "\"$outer\""; then
  echo "the surrounding session's display was changed: $(xprop -root VEYRA_RIG_MARK)"
  failures=$((failures + 1))
fi
[ $failures -eq 0 ]
