#!/usr/bin/env bash
# Installs, builds and starts the program.
#   scripts/run.sh                     against the hub simulator, started here on a free port of 127.0.0.1
#                                      (the one it reports) and stopped on exit
#   scripts/run.sh --hub HOST[:PORT]   against a hub on the network (Modbus TCP/IP, port 502 by default);
#                                      HOST is an IPv4 address or a name that resolves to one
#   scripts/run.sh --own               with your own settings and data folder, no simulator
# The first two keep their settings in build/demo-data, so your own settings are left alone. A --hub
# the program cannot use is refused (status 2) before anything is installed, built or started.
# For tests, the one seam: VORELIX_BIN_DIR=DIR takes vorelixview and hubsim from DIR and installs and
# builds nothing; VORELIX_DEMO_DATA=DIR keeps the demo data folder there instead of build/demo-data.
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: $0 [--hub HOST[:PORT] | --own]"
refuse() {
    echo "$0: $*" >&2
    echo "$usage" >&2
    exit 2
}

# The program's settings hold the hub as four numbers (an IPv4 address) and a port: the address in
# o1..o4, the port in port.
ipv4_of() {
    local -a octets
    IFS=. read -r -a octets <<<"$1."
    [ "${#octets[@]}" = 4 ] || return 1
    local o
    for o in "${octets[@]}"; do
        [[ "$o" =~ ^[0-9]{1,3}$ ]] || return 1
        ((10#$o <= 255)) || return 2
    done
    o1=$((10#${octets[0]})) o2=$((10#${octets[1]})) o3=$((10#${octets[2]})) o4=$((10#${octets[3]}))
}
take_hub() {
    local hub=$1 host resolved status=0
    why="the program's settings hold the hub as an IPv4 address (four numbers 0..255) and a port 1..65535"
    case "$hub" in
        \[* | *:*:*) refuse "'$hub' is an IPv6 address; $why" ;;
        *:*) host=${hub%:*} port=${hub##*:} ;;
        *) host=$hub port=502 ;;
    esac
    if ! [[ "$port" =~ ^[0-9]{1,5}$ ]] || ((10#$port < 1 || 10#$port > 65535)); then
        refuse "in '$hub' the port after the colon must be a number from 1 to 65535, not '$port'" \
            "(leave out ':PORT' for 502); $why"
    fi
    port=$((10#$port))
    if [[ "$host" =~ ^[0-9.]+$ ]]; then
        ipv4_of "$host" || status=$?
        [ "$status" = 2 ] && refuse "'$host' has a number past 255; $why"
        [ "$status" = 0 ] || refuse "'$host' is not four numbers joined by dots; $why"
    elif [[ "$host" =~ ^[A-Za-z0-9][A-Za-z0-9._-]*$ ]]; then
        resolved=$(timeout 30 getent ahostsv4 "$host" | awk 'NR == 1 { print $1 }') || true
        ipv4_of "$resolved" || refuse "'$host' does not resolve to an IPv4 address; $why"
    else
        refuse "no host name or IPv4 address in '$hub'; $why"
    fi
}

mode=sim
case "${1:-}" in
    --hub) [ $# = 2 ] || refuse "--hub takes one HOST[:PORT]"; mode=hub; take_hub "$2" ;;
    --own) [ $# = 1 ] || refuse "--own takes nothing after it"; mode=own ;;
    -h | --help) echo "$usage"; exit 0 ;;
    *) [ $# = 0 ] || refuse "unknown argument '$1'" ;;
esac

bin=${VORELIX_BIN_DIR:-}
if [ -z "$bin" ]; then
    scripts/install-deps.sh
    scripts/build.sh
    bin=build/bin
fi

if [ "$mode" = own ]; then
    exec "$bin/vorelixview"
fi

demo=${VORELIX_DEMO_DATA:-$PWD/build/demo-data}
mkdir -p "$demo/VorelixProjects"

if [ "$mode" = sim ]; then
    # The simulator binds a port the system picks and says which; the program gets that port and no other.
    sim_log="$demo/hubsim.log"
    : >"$sim_log" # here, since the simulator's own redirection may come after the first look at it
    "$bin/hubsim" --tcp 0 >>"$sim_log" 2>&1 &
    sim_pid=$!
    trap 'kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true' EXIT
    o1=127 o2=0 o3=0 o4=1
    source scripts/lib/hubsim-port.sh
    if ! hubsim_port "$sim_log" "$sim_pid"; then
        echo "$0: the hub simulator ($bin/hubsim) did not start listening on 127.0.0.1 within 10 s;" \
            "the program is not started. What it said:" >&2
        sed 's/^/    /' "$sim_log" >&2
        exit 1
    fi
    echo "hub simulator listening on 127.0.0.1:$port (its output: $sim_log)"
fi

printf '[Vorelix]\r\nApplication=AutoCreated\r\n[TForm1]\r\nEdit1.Text=%s\r\nEdit2.Text=%s\r\nEdit3.Text=%s\r\nEdit4.Text=%s\r\nEdit16.Text=%s\r\nRadioButton1.Checked=True\r\nRadioButton3.Checked=False\r\n' \
    "$o1" "$o2" "$o3" "$o4" "$port" >"$demo/VorelixProjects/Settings.ini"
# A signal to the script closes the program as closing its window does, waits while it saves its files,
# and ends the script with the signal's status (the EXIT trap then stops the simulator). The program is
# the last job started, and $! names it from the moment it is. It is sent SIGTERM whatever the script
# had: a job in the background ignores SIGINT.
close_program() {
    kill -TERM "${!:-}" 2>/dev/null || true
    wait "${!:-}" 2>/dev/null || true
    exit $((128 + $1))
}
trap 'close_program 15' TERM
trap 'close_program 2' INT
trap 'close_program 1' HUP
XDG_DATA_HOME="$demo" "$bin/vorelixview" &
wait $!
