#!/usr/bin/env bash
# Plays every shipped course headless with the autoplay bot and fails when one is not finished
# within its limit (its time limit, or twice its par when untimed) and within two falls, or when
# the camera showed the route point the bot was heading for in fewer than 95% of its frames (inside
# the view at 16:9 and not behind the course).
# Usage: tools/bot_check.sh [path/to/tiderun]   (default build/debug/tiderun)
set -euo pipefail
cd "$(dirname "$0")/.."
game=${1:-build/debug/tiderun}
[[ -x $game ]] || { echo "bot check: $game is not built" >&2; exit 2; }
count=$(find content/courses -name 'course[0-9][0-9].json' | wc -l)
(( count > 0 )) || { echo "bot check: no courses under content/courses" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Each run is bounded: the bot gives up a few seconds of play past the course's limit, and the
# frame count caps a run that never starts.
play() {
  local n=$1
  timeout 600 "$game" --headless --autoplay --level "$n" --frames 30000 --seed "$n" \
    --data-dir "$out/data$n" >"$out/$n.log" 2>&1
  echo $? >"$out/$n.rc"
}
export -f play
export game out
seq 1 "$count" | xargs -P "${BOT_JOBS:-$(nproc)}" -I{} bash -c 'play {}'

failed=0
blind=0
for n in $(seq 1 "$count"); do
  rc=$(cat "$out/$n.rc")
  verdict=$(grep "^autoplay: course $n " "$out/$n.log" | grep -m1 -v " camera: " || true)
  camera=$(grep -m1 "^autoplay: course $n camera: " "$out/$n.log" || true)
  seen=$(sed -n 's/.* in view in \([0-9.]*\)% .*/\1/p' <<<"$camera")
  if [[ $rc != 0 || -z $verdict ]]; then
    failed=$((failed + 1))
    echo "FAIL ${verdict:-autoplay: course $n: no verdict (exit $rc)}"
    grep -E "^autoplay: (fell|the course|Course)" "$out/$n.log" | sed 's/^/     /' || true
  else
    echo "ok   $verdict"
  fi
  if [[ -z $seen ]] || awk -v s="$seen" 'BEGIN { exit !(s < 95) }'; then
    blind=$((blind + 1))
    echo "FAIL ${camera:-autoplay: course $n: no camera figure}"
  else
    echo "ok   $camera"
  fi
done
if (( failed > 0 || blind > 0 )); then
  (( failed > 0 )) && echo "bot check: $failed of $count courses not finished in time within two falls"
  (( blind > 0 )) && echo "bot check: on $blind of $count courses the camera lost the way"
  exit 1
fi
echo "bot check: all $count courses finished in time within two falls, the way in view"
