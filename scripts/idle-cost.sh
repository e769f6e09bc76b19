#!/usr/bin/env bash
# What the program costs while it only polls: under a private X server (Xvfb), against the simulator
# on loopback, each page brought to the front in turn (Ctrl+Tab), the CPU clock ticks the process used
# over SECONDS and its resident memory.
#   scripts/idle-cost.sh [SECONDS] [FIRST_PAGE] [LAST_PAGE]     (pages count from 0; defaults 30 0 9)
# The program runs on a private session bus and joins the accessibility bus, as it does on a desktop
# with a screen reader on; IDLE_A11Y=0 runs it without any session bus.
# IDLE_LOG_LINES=N starts it with an "Events.txt" of N lines (10000 is the most the log loads).
# Needs xvfb and xdotool (and dbus-daemon, at-spi2-core for the accessibility bus) and a build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
first=${2:-0}
last=${3:-9}
a11y=${IDLE_A11Y:-1}
log_lines=${IDLE_LOG_LINES:-0}
pages=("Vorelix" "General Settings" "Data" "Port 1" "Port 2" "Port 3" "Port 4" "Modbus and related" "About" "Log")

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    # The program writes its files as it closes; they go with the folder only once it has.
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# The simulator and the X server each take a free port or display and say which.
: >"$work/hubsim.log"
build/bin/hubsim --tcp 0 --lifetime $((seconds * 12 + 120)) >>"$work/hubsim.log" 2>&1 &
pids+=($!)
source scripts/lib/hubsim-port.sh
if ! hubsim_port "$work/hubsim.log" "$!"; then
    echo "$0: the simulator did not start listening:" >&2
    cat "$work/hubsim.log" >&2
    exit 1
fi
# Xvfb writes the display's number once it takes connections; if it ends first, read finds nothing.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1700x1000x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
if ! read -r display <"$work/display"; then
    echo "$0: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
mkdir -m 700 "$work/run"
export DISPLAY=:$display XDG_RUNTIME_DIR=$work/run

bus="off"
unset DBUS_SESSION_BUS_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON QT_QPA_PLATFORM
if [ "$a11y" = 1 ]; then
    # The session bus starts the accessibility bus when asked for its address. Qt joins it only when a
    # screen reader is on, or when told to, as here.
    exec 3< <(dbus-daemon --session --address="unix:dir=$work/run" --fork --nopidfile --print-address=1 \
        --print-pid=1)
    read -r DBUS_SESSION_BUS_ADDRESS <&3
    read -r busPid <&3
    exec 3<&-
    pids+=("$busPid")
    export DBUS_SESSION_BUS_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
    bus="on"
else
    # Without this libdbus would start a session bus of its own for the display.
    export DBUS_SESSION_BUS_ADDRESS=disabled:
fi

mkdir -p "$work/data/VorelixProjects"
printf '[TForm1]\r\nEdit1.Text=127\r\nEdit2.Text=0\r\nEdit3.Text=0\r\nEdit4.Text=1\r\nEdit16.Text=%s\r\nRadioButton1.Checked=True\r\n' \
    "$port" >"$work/data/VorelixProjects/Settings.ini"
awk -v n="$log_lines" 'BEGIN { for (i = 1; i <= n; i++)
    printf "13/12/2026 10:41:%02d : Modbus Ex (H): 17 - Timeout: no reply from the unit (repeated %d times)\r\n", i % 60, i }' \
    >"$work/data/VorelixProjects/Events.txt"
launched=$(date +%s%N)
XDG_DATA_HOME="$work/data" build/bin/vorelixview >"$work/app.log" 2>&1 &
app=$!
pids=("$app" "${pids[@]}")
# From the launch until the window is on the screen, the process's own start included.
xdotool search --sync --onlyvisible --pid "$app" >/dev/null 2>&1
shown_ms=$((($(date +%s%N) - launched) / 1000000))
sleep 6
window=$(xdotool search --pid "$app" | tail -1)

ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
hz=$(getconf CLK_TCK)
echo "# $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); $hz ticks a second; ${seconds}s a page;" \
    "accessibility bus $bus; a log of $log_lines lines at start; window shown ${shown_ms} ms after launch"
for ((page = 0; page <= last; page++)); do
    if ((page >= first)); then
        sleep 3
        before=$(ticks)
        sleep "$seconds"
        used=$(($(ticks) - before))
        rss=$(awk '/VmRSS/{print $2}' "/proc/$app/status")
        awk -v p="${pages[$page]}" -v t="$used" -v hz="$hz" -v s="$seconds" -v r="$rss" \
            -v l="$(cut -d' ' -f1 /proc/loadavg)" \
            'BEGIN { printf "%-20s %5d ticks  %5.2f%% of a core  %6.1f MB resident  load %s\n", p, t, 100 * t / (hz * s), r / 1024, l }'
    fi
    # Keys sent to a window without the focus never reach its focus widget: the page would not change.
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key ctrl+Tab 2>/dev/null
done
