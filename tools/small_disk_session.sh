#!/usr/bin/env bash
# A bot session on a small disk: mounts an empty tmpfs of SIZE (default 2m), plays COURSES courses
# (default 30) in one headless run with the data folder there, as a player's run (progress store,
# analytics, last-run.replay), then prints the coins the run earned against the coins the store
# holds afterwards, and the files' sizes. Needs root (or CAP_SYS_ADMIN) for the mount.
# Usage: tools/small_disk_session.sh [tiderun] [COURSES] [SIZE]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
game="${1:-$root/build/release/tiderun}"
courses="${2:-30}"
size="${3:-2m}"
work="$(mktemp -d)"
disk="$work/disk"
mkdir -p "$disk"
cleanup() {
  mountpoint -q "$disk" && umount "$disk"
  rm -rf "$work"
}
trap cleanup EXIT
mount -t tmpfs -o "size=$size,mode=0700" tmpfs "$disk"
data="$disk/tiderun"
set +e
"$game" --headless --autoplay --level 1 --courses "$courses" --keep-progress --seed 1 \
  --data-dir "$data" >"$work/out" 2>"$work/err"
status=$?
set -e
finished=$(grep -c '^autoplay: course [0-9]* finished' "$work/out" || true)
earned=$((finished * 25))  # every completion pays 25 coins
echo "small_disk_session: $courses courses on a $size disk, exit status $status"
echo "files:"
(cd "$data" && ls -l --time-style=+ | awk 'NR > 1 {printf "  %-22s %9d bytes\n", $NF, $5}')
df -k "$disk" | awk 'NR == 2 {printf "  disk: %d KiB of %d KiB used\n", $3, $2}'
# Read back from a copy: the store's log travels with it, and nothing is written to the full disk.
cp -a "$data" "$work/copy"
saved=$(python3 -c 'import sqlite3, sys
row = sqlite3.connect(sys.argv[1]).execute("SELECT value FROM kv WHERE key = ?", ("MyBalance",)).fetchone()
print(row[0] if row else "")' "$work/copy/progress.db" 2>&1 || echo "unreadable")
saved=${saved:-0}
warnings=$(grep -c . "$work/err" || true)
echo "courses finished: $finished; coins earned: $earned; coins saved: $saved"
echo "warning and error lines: $warnings"
grep -v '^$' "$work/err" | sort | uniq -c | sort -rn | head -8 | sed 's/^/  /'
