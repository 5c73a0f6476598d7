#!/usr/bin/env bash
# Measures the processor time that a program waiting for a key takes: starts key_echo (or the
# program given) in a private tmux server at 80x25, lets it settle, samples its CPU time from
# /proc/PID/stat over a few seconds and prints the share of one core. Fails above the limit.
#
#   scripts/measure_idle_cpu.sh [PROGRAM] [SECONDS]
#   (PROGRAM defaults to build/release/tests/e2e/key_echo; SECONDS to 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/release/tests/e2e/key_echo}
seconds=${2:-5}
limit_percent=1

[ -x "$program" ] || { echo "measure_idle_cpu: no program at $program (build it first)" >&2; exit 2; }
command -v tmux >/dev/null || { echo "measure_idle_cpu: tmux is needed" >&2; exit 2; }

socket="fontmend-idle-$$"
conf=$(mktemp)
socket_path=
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -f "$conf" $socket_path' EXIT
printf 'set -g status off\nset -g default-terminal tmux-256color\n' > "$conf"
LANG=C.UTF-8 tmux -u -L "$socket" -f "$conf" new-session -d -s idle -x 80 -y 25 \
  "exec env LANG=C.UTF-8 $(printf '%q' "$program")"

pid=$(tmux -L "$socket" display-message -p -t idle '#{pane_pid}')
socket_path=$(tmux -L "$socket" display-message -p '#{socket_path}')  # a killed server leaves it
sleep 1  # past start-up: only the wait is measured

cpu_ticks() {  # utime + stime, fields 14 and 15 of /proc/PID/stat (after the command name)
  local stat
  stat=$(cat "/proc/$pid/stat") || { echo "measure_idle_cpu: the program ended" >&2; exit 2; }
  stat=${stat##*) }
  set -- $stat
  echo $(( ${12} + ${13} ))
}

before=$(cpu_ticks)
sleep "$seconds"
after=$(cpu_ticks)
ticks_per_second=$(getconf CLK_TCK)
percent=$(awk -v t=$((after - before)) -v hz="$ticks_per_second" -v s="$seconds" \
  'BEGIN { printf "%.2f", 100 * t / (hz * s) }')
echo "idle CPU of $(basename "$program") over ${seconds} s: ${percent}% of one core" \
  "($((after - before)) ticks of 1/${ticks_per_second} s)"
awk -v p="$percent" -v l="$limit_percent" 'BEGIN { exit !(p < l) }' ||
  { echo "measure_idle_cpu: above ${limit_percent}%" >&2; exit 1; }
