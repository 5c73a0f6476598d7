#!/usr/bin/env bash
# Measures fontmend on a bare pseudo-terminal of 80x25: the time from start to the first full
# screen (median of RUNS runs, beside that of a minimal ncursesw program that paints 80x25 once,
# and their ratio), the bytes sent to the terminal for a typed character and for
# Left, Right and Backspace at the prompt, and the share of a processor core that the waiting
# prompt takes over IDLE_SECONDS. Fails when that share is 1% or more.
#
#   scripts/measure_terminal.sh [BUILD_FOLDER] [RUNS] [IDLE_SECONDS]
#   (BUILD_FOLDER defaults to build/release, configured and built when needed; RUNS to 10;
#   IDLE_SECONDS to 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${2:-10}
idle_seconds=${3:-5}
limit_percent=1

[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target fontmend pty-meter minimal-screen >/dev/null

report=$("$build/tests/run/pty-meter" "$build/driver/fontmend" "$runs" "$idle_seconds" \
  "$build/tests/run/minimal-screen")
echo "$report"
percent=$(sed -n 's/^waiting prompt: \([0-9.]*\)%.*/\1/p' <<<"$report")
awk -v p="$percent" -v l="$limit_percent" 'BEGIN { exit !(p != "" && p < l) }' ||
  { echo "measure_terminal: the waiting prompt takes ${limit_percent}% of a core or more" >&2; exit 1; }
