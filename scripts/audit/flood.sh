#!/usr/bin/env bash
# A peer floods the program's Modbus TCP connection with read replies that answer nothing. Measures
# whether the window keeps answering a window manager's ping (every 50 ms), the CPU the main thread
# uses, and how long SIGTERM takes to end the program.
#   scripts/audit/flood.sh burst [SECONDS]     4 MB at once (window watched for SECONDS, 40 by default)
#   scripts/audit/flood.sh rate [SECONDS]      about 4 MB/s for SECONDS (20 by default)
#   add --answer to have the peer also answer the program's own requests
# Needs xvfb and python3-xlib, and a build in build/.
set -euo pipefail
cd "$(dirname "$0")/../.."
mode=${1:?burst or rate}
default=$([ "$mode" = burst ] && echo 40 || echo 20)
seconds=${2:-$default}
extra=${3:-}

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

port=$((20000 + RANDOM % 20000))
python3 scripts/audit/flood-peer.py "$port" "$mode" "$seconds" $extra >"$work/peer.log" 2>&1 &
pids+=($!)
display=:$((300 + RANDOM % 300))
Xvfb "$display" -screen 0 1700x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display XDG_RUNTIME_DIR=$work
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

mkdir -p "$work/data/VorelixProjects"
printf '[TForm1]\r\nEdit1.Text=127\r\nEdit2.Text=0\r\nEdit3.Text=0\r\nEdit4.Text=1\r\nEdit16.Text=%s\r\nRadioButton1.Checked=True\r\n' \
    "$port" >"$work/data/VorelixProjects/Settings.ini"
unset QT_QPA_PLATFORM
XDG_DATA_HOME="$work/data" build/bin/vorelixview >"$work/app.log" 2>&1 &
app=$!
pids=("$app" "${pids[@]}")

main_ticks() { awk '{print $14 + $15}' "/proc/$app/task/$app/stat"; }
echo "# $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); peer: $mode $extra"
sleep 1
before=$(main_ticks)
watched=$([ "$mode" = burst ] && echo "$seconds" || echo $((seconds + 5)))
/usr/bin/python3 scripts/audit/wm-ping.py "$app" "$watched" 0.05 "$work/ping.log"
used=$(($(main_ticks) - before))
echo "main thread: $used ticks of $(getconf CLK_TCK) a second over ${watched}s"
echo "resident: $(awk '/VmRSS/{print $2}' "/proc/$app/status") kB"
kill -TERM "$app"
t0=$(date +%s%N)
wait "$app" || true
echo "SIGTERM to exit: $((($(date +%s%N) - t0) / 1000000)) ms"
echo "connections the peer accepted: $(grep -c accepted "$work/peer.log")"
