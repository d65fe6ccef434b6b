#!/usr/bin/env bash
# What a large progress store costs at every start: a headless run of one frame on a store of
# MIB mebibytes (many keys) beside the same run on a fresh folder, run in turn. Prints the medians
# of wall time and peak memory, their ratios, and the size of last-run.replay.
# Usage: tools/store_startup.sh [tiderun] [MIB] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
game="${1:-$root/build/release/tiderun}"
mib="${2:-50}"
runs="${3:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 - "$work/big/progress.db" "$mib" <<'PY'
import os, sqlite3, sys
path, mib = sys.argv[1], int(sys.argv[2])
os.makedirs(os.path.dirname(path), exist_ok=True)
db = sqlite3.connect(path)
db.executescript(
    "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL CHECK (kind IN (0, 1)), "
    "value INTEGER NOT NULL CHECK (value BETWEEN -2147483648 AND 2147483647)) STRICT, WITHOUT "
    "ROWID; PRAGMA application_id=1413763667; PRAGMA user_version=1;")
pad = "k" * 200
n = 0
while os.path.getsize(path) < mib << 20:
    db.executemany("INSERT INTO kv VALUES (?, 0, ?)", ((f"{pad}{n + i}", i) for i in range(20000)))
    db.commit()
    n += 20000
db.close()
PY
scene="$root/tests/fixtures/app/ball.json"
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
one() {  # folder -> "seconds kib"
  /usr/bin/time -f '%e %M' -o "$work/t" "$game" --headless --scene-file "$scene" --frames 1 \
    --data-dir "$1" >/dev/null 2>&1
  cat "$work/t"
}
: >"$work/fresh"
: >"$work/large"
for _ in $(seq "$runs"); do
  rm -rf "$work/empty"
  one "$work/empty" >>"$work/fresh"
  one "$work/big" >>"$work/large"
done
fs=$(awk '{print $1}' "$work/fresh" | median); fk=$(awk '{print $2}' "$work/fresh" | median)
ls=$(awk '{print $1}' "$work/large" | median); lk=$(awk '{print $2}' "$work/large" | median)
replay=$(stat -c %s "$work/big/last-run.replay")
echo "store start-up: fresh folder ${fs} s ${fk} KiB; $(du -m "$work/big/progress.db" | cut -f1) MB" \
  "store ${ls} s ${lk} KiB; last-run.replay ${replay} bytes (medians of $runs)"
awk -v a="$ls" -v b="$fs" -v c="$lk" -v d="$fk" \
  'BEGIN {printf "ratio large/fresh: time %.2f, memory %.2f\n", (b > 0 ? a / b : 0), c / d}'
