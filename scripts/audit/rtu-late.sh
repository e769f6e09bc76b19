#!/usr/bin/env bash
# A serial slave answers one read late (or with a spoilt checksum) while the program polls it through a
# pty pair that it opens as COM101 (a fake ttyUSB0). Counts the late replies, the requests that came
# while one was held, and how many of those the program took the late reply for; prints the errors the
# event log got.
#   scripts/audit/rtu-late.sh SECONDS --late 1.55        (also 1.7, 2.5, ...)
#   scripts/audit/rtu-late.sh SECONDS --badcrc 979
# Needs socat and a build in build/. Runs headless; KEEP=1 keeps the logs.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:?seconds}
shift

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    if [ -n "${KEEP:-}" ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

mkdir -p "$work/sys/class/tty/ttyUSB0/device" "$work/dev" "$work/data/VorelixProjects"
socat pty,raw,echo=0,link="$work/program-end" pty,raw,echo=0,link="$work/slave-end" 2>"$work/socat.log" &
pids+=($!)
for _ in $(seq 50); do [ -e "$work/slave-end" ] && [ -e "$work/program-end" ] && break; sleep 0.1; done
ln -s "$(readlink -f "$work/program-end")" "$work/dev/ttyUSB0"
python3 scripts/audit/rtu-slave.py "$work/slave-end" "$work/slave.log" "$@" &
pids+=($!)
for _ in $(seq 50); do [ -e "$work/slave.log" ] && break; sleep 0.1; done
printf '[TForm1]\r\nRadioButton1.Checked=False\r\nRadioButton3.Checked=False\r\nEdit6.Text=101\r\n' \
    >"$work/data/VorelixProjects/Settings.ini"

XDG_DATA_HOME="$work/data" VORELIX_SYSFS_ROOT="$work/sys" VORELIX_DEV_ROOT="$work/dev" QT_QPA_PLATFORM=offscreen \
    build/bin/vorelixview >"$work/app.log" 2>&1 &
app=$!
pids=("$app" "${pids[@]}")
echo "# $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); slave: $*"
sleep "$seconds"
kill -TERM "$app"
wait "$app" || true
sleep 0.3
cat "$work/slave.log.counts"
grep -h "TAKEN" "$work/slave.log" || true
echo "errors logged:"
grep -a "Modbus Ex" "$work/data/VorelixProjects/Events.txt" | cut -d' ' -f5- | sed 's/(H): [0-9]* -/(H): handle -/' |
    sort | uniq -c || true
