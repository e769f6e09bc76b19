#!/usr/bin/env bash
# "Apply to Port" while writes wait on a slow serial line, as a window manager sees it. An RTU slave
# answers every request after 0.6 s (rtu-slave.py --delay) through a pty pair that the program opens as
# COM101; the program runs on an X server of its own (Xvfb). "Reset All" is clicked RESETS times, then
# "Apply to Port", while wm-ping.py asks the window every 50 ms whether it answers. Prints the ping
# summary, the requests the slave got around the Apply, and how long a SIGTERM then took to end the
# program.
#   scripts/audit/apply-ping.sh [RESETS]          (default 4; 1 for one write waiting)
# Needs Xvfb, xdotool, socat, /usr/bin/python3 with python3-xlib, and a build in build/ (VORELIX_BIN
# picks another program). The clicks go to fixed places of the window at its first size on a 1600x1200
# screen. KEEP=1 keeps the logs.
set -euo pipefail
cd "$(dirname "$0")/../.."
resets=${1:-4}
program=${VORELIX_BIN:-build/bin/vorelixview}
display=:$((60 + RANDOM % 200))
source scripts/audit/common.sh

Xvfb "$display" -screen 0 1600x1200x24 >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
start_slave_on_com101 --delay 0.6

export DISPLAY=$display
start_program "$program"
echo "# $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); $program; $resets x Reset All, then Apply"
sleep 4

/usr/bin/python3 scripts/audit/wm-ping.py "$app" 9 0.05 "$work/ping.log" 2>"$work/ping.summary" &
ping=$!
sleep 1
xdotool mousemove 30 13 click 1                  # the "Vorelix" page
sleep 0.3
xdotool mousemove 1069 572 click --repeat "$resets" --delay 60 1 # "Reset All"
xdotool mousemove 523 13 click 1                 # "Modbus and related"
applied=$(date +%s.%N)
xdotool mousemove 69 304 click 1                 # "Apply to Port"
wait "$ping" || true
cat "$work/ping.summary"
grep -c lost "$work/ping.log" | sed 's/^/lost pings: /' || true

echo "slave (seconds on its clock); Apply clicked at $(python3 -c "print(round($applied - $slave_started, 2))"):"
grep -E "request|late" "$work/slave.log" | awk -v from="$(python3 -c "print($applied - $slave_started - 1)")" '$1 >= from' |
    head -12

term=$(date +%s.%N)
kill -TERM "$app"
wait "$app" || true
echo "SIGTERM to exit: $(python3 -c "print(round(($(date +%s.%N) - $term) * 1000))") ms"
