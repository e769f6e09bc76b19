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
source scripts/audit/common.sh

start_slave_on_com101 "$@"
QT_QPA_PLATFORM=offscreen start_program build/bin/vorelixview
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
