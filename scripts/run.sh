#!/usr/bin/env bash
# Installs, builds and starts the program.
#   scripts/run.sh                 against the hub simulator (started here, stopped on exit)
#   scripts/run.sh --hub HOST[:PORT]   against a hub on the network (Modbus TCP/IP, port 502 by default)
#   scripts/run.sh --own           with your own settings and data folder, no simulator
# The first two keep their settings in build/demo-data, so your own settings are left alone.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=sim
hub=""
case "${1:-}" in
    --hub) mode=hub; hub="${2:?give the hub as HOST[:PORT]}" ;;
    --own) mode=own ;;
    "") ;;
    *) echo "usage: $0 [--hub HOST[:PORT] | --own]" >&2; exit 2 ;;
esac

scripts/install-deps.sh
scripts/build.sh

if [ "$mode" = own ]; then
    exec build/bin/vorelixview
fi

sim_port=15020
if [ "$mode" = sim ]; then
    host=127.0.0.1
    port=$sim_port
    build/bin/hubsim --tcp "$port" &
    sim_pid=$!
    trap 'kill $sim_pid 2>/dev/null || true' EXIT
else
    host="${hub%%:*}"
    port=502
    [ "$hub" != "$host" ] && port="${hub##*:}"
fi

IFS=. read -r o1 o2 o3 o4 <<<"$host"
demo="$PWD/build/demo-data"
mkdir -p "$demo/VorelixProjects"
printf '[Vorelix]\r\nApplication=AutoCreated\r\n[TForm1]\r\nEdit1.Text=%s\r\nEdit2.Text=%s\r\nEdit3.Text=%s\r\nEdit4.Text=%s\r\nEdit16.Text=%s\r\nRadioButton1.Checked=True\r\nRadioButton3.Checked=False\r\n' \
    "$o1" "$o2" "$o3" "$o4" "$port" >"$demo/VorelixProjects/Settings.ini"
XDG_DATA_HOME="$demo" build/bin/vorelixview
