# shellcheck shell=bash
# Sourced by the audit scripts that run the program against a serial slave; run from the repository root.
# A work folder that goes when the script ends (KEEP=1 keeps it), with every process listed in pids.

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    if [ -n "${KEEP:-}" ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# A pty pair whose one end is ttyUSB0 (COM101) of a fake device tree under $work and whose other end
# rtu-slave.py serves with the options given (its log $work/slave.log, started at $slave_started); the
# settings in the data folder open COM101.
start_slave_on_com101() {
    mkdir -p "$work/sys/class/tty/ttyUSB0/device" "$work/dev" "$work/data/VorelixProjects"
    socat pty,raw,echo=0,link="$work/program-end" pty,raw,echo=0,link="$work/slave-end" 2>"$work/socat.log" &
    pids+=($!)
    for _ in $(seq 50); do [ -e "$work/slave-end" ] && [ -e "$work/program-end" ] && break; sleep 0.1; done
    ln -s "$(readlink -f "$work/program-end")" "$work/dev/ttyUSB0"
    # shellcheck disable=SC2034 # for the script that sources this
    slave_started=$(date +%s.%N)
    python3 scripts/audit/rtu-slave.py "$work/slave-end" "$work/slave.log" "$@" &
    pids+=($!)
    for _ in $(seq 50); do [ -e "$work/slave.log" ] && break; sleep 0.1; done
    printf '[TForm1]\r\nRadioButton1.Checked=False\r\nRadioButton3.Checked=False\r\nEdit6.Text=101\r\n' \
        >"$work/data/VorelixProjects/Settings.ini"
}

# The program given, in the background as $app (output in $work/app.log), with its data folder and device
# tree under $work.
start_program() {
    XDG_DATA_HOME="$work/data" VORELIX_SYSFS_ROOT="$work/sys" VORELIX_DEV_ROOT="$work/dev" \
        "$@" >"$work/app.log" 2>&1 &
    app=$!
    pids=("$app" "${pids[@]}")
}
