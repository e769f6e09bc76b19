#!/usr/bin/env bash
# A long run of the program (headless) against a peer that fails, with what must stay bounded sampled
# along the way and judged at the end.
#   scripts/soak.sh MODE SECONDS [SAMPLE_SECONDS]
# MODE: dead    nothing listens at the hub's address (every connect is refused)
#       silent  the simulator takes the connection and never answers
#       flap    the simulator is killed and started again on the same port, up UP_S, down DOWN_S
#               (environment, default 5 and 3 seconds)
# Every sample prints the seconds run, resident memory, the Modbus queue's length (from the control's
# debug lines), the lines of "Events.txt" and, for flap, the reconnect times measured since the last
# sample (from the simulator being ready to the link reported connected). The summary judges: resident
# memory after the first minute grows by at most 2 MB (runs of two minutes or more), the queue stays
# within the poll's distinct reads, "Events.txt" within its bound of 1001 lines, and every reconnect takes
# at most 2 s without "Apply to Port". Exits non-zero when a judgement fails.
set -euo pipefail
cd "$(dirname "$0")/.."
# The program and the simulator come from build/bin, or from VORELIX_BIN_DIR.
bin=${VORELIX_BIN_DIR:-build/bin}
mode=${1:?usage: $0 dead|silent|flap SECONDS [SAMPLE_SECONDS]}
duration=${2:?give the run time in seconds}
sample=${3:-10}
up_s=${UP_S:-5}
down_s=${DOWN_S:-3}
case "$mode" in dead | silent | flap) ;; *) echo "unknown mode $mode" >&2; exit 2 ;; esac

work=$(mktemp -d)
sim=""
app=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null || true
    [ -n "$sim" ] && kill "$sim" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' TERM INT HUP

port=0
now_ms() { date +%s%3N; }
# Milliseconds since midnight: of now, and of the first "connected" line of the control at or after a time.
ms_of_day() { date +%H:%M:%S.%3N | awk -F'[:.]' '{ print (($1 * 60 + $2) * 60 + $3) * 1000 + $4 }'; }
connected_after() {
    awk -v since="$1" '/- connected/ { split($2, t, /[:.]/); at = ((t[1] * 60 + t[2]) * 60 + t[3]) * 1000 + t[4]
                                       if (at >= since) { print at; exit } }' "$work/app.log"
}


sim_ready_ms=0
start_sim() {
    : >"$work/hubsim.log"
    local extra=()
    [ "$mode" = silent ] && extra=(--delay 3600000)
    "$bin/hubsim" --tcp "$port" --lifetime $((duration + 120)) "${extra[@]}" >"$work/hubsim.log" 2>&1 &
    sim=$!
    for _ in $(seq 250); do
        grep -q listening "$work/hubsim.log" 2>/dev/null && break
        sleep 0.02
    done
    # The first start takes a free port; every later one comes back on it.
    port=$(sed -n 's/.*listening tcp 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/hubsim.log" | head -n 1)
    sim_ready_ms=$(now_ms)
    sim_ready_day=$(ms_of_day)
}
stop_sim() {
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
    sim=""
}

# A dead peer is a port that was free a moment ago: the simulator takes one and goes.
start_sim
[ "$mode" = dead ] && stop_sim

data="$work/data/VorelixProjects"
mkdir -p "$data"
printf '[TForm1]\r\nEdit1.Text=127\r\nEdit2.Text=0\r\nEdit3.Text=0\r\nEdit4.Text=1\r\nEdit16.Text=%s\r\nRadioButton1.Checked=True\r\n' \
    "$port" >"$data/Settings.ini"
QT_QPA_PLATFORM=offscreen XDG_DATA_HOME="$work/data" QT_LOGGING_RULES="vorelix.modbus.debug=true" \
    QT_MESSAGE_PATTERN='%{time yyyy-MM-dd HH:mm:ss.zzz} %{message}' \
    "$bin/vorelixview" >"$work/app.log" 2>&1 &
app=$!
started=$(now_ms)

echo "# soak $mode for ${duration}s against 127.0.0.1:$port; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# seconds rss_kb queue events_lines reconnect_ms"
samples="$work/samples"
: >"$samples"
reconnects="$work/reconnects"
: >"$reconnects"
next_flip=$((started + up_s * 1000))
seen=0
current=0
pending_ready=0
next_sample=$((started + sample * 1000))
end=$((started + duration * 1000))
while [ "$(now_ms)" -lt "$end" ]; do
    if ! kill -0 "$app" 2>/dev/null; then
        echo "the program ended early" >&2
        tail -20 "$work/app.log" >&2
        exit 1
    fi
    t=$(now_ms)
    if [ "$mode" = flap ] && [ "$t" -ge "$next_flip" ]; then
        if [ -n "$sim" ]; then
            stop_sim
            next_flip=$((t + down_s * 1000))
        else
            start_sim
            pending_ready=$sim_ready_day
            next_flip=$((sim_ready_ms + up_s * 1000))
        fi
    fi
    if [ "$pending_ready" -gt 0 ]; then
        # The simulator's readiness is seen only some milliseconds late, and the program may connect in
        # that moment: a connect up to half a second before it counts (the last drop is seconds earlier).
        back=$(connected_after $((pending_ready - 500)))
        if [ -n "$back" ]; then
            took=$((back - pending_ready))
            echo $((took < 0 ? 0 : took)) >>"$reconnects"
            pending_ready=0
        elif [ "$(ms_of_day)" -gt $((pending_ready + up_s * 1000)) ]; then
            echo "none" >>"$reconnects"
            pending_ready=0
        fi
    fi
    if [ "$t" -ge "$next_sample" ]; then
        rss=$(awk '/VmRSS/{print $2}' "/proc/$app/status")
        # The longest queue the control reported since the last sample.
        total=$(wc -l <"$work/app.log")
        read -r queue current < <(tail -n +$((seen + 1)) "$work/app.log" | head -n $((total - seen)) |
            awk -v current="$current" 'BEGIN { m = current }
                / Modbus TCP\/IP / { current = 0; if (match($0, /[0-9]+ requests? waiting/)) current = substr($0, RSTART) + 0
                                     if (current > m) m = current }
                END { print m, current }')
        seen=$total
        lines=$( [ -f "$data/Events.txt" ] && wc -l <"$data/Events.txt" || echo 0)
        recent=$(tr '\n' ' ' <"$reconnects")
        : >"$reconnects"
        echo "$(((t - started) / 1000)) $rss ${queue:-0} $lines ${recent:--}" | tee -a "$samples"
        next_sample=$((next_sample + sample * 1000))
    fi
    sleep 0.1
done

kill "$app"
wait "$app" 2>/dev/null || true
app=""
final_lines=$( [ -f "$data/Events.txt" ] && wc -l <"$data/Events.txt" || echo 0)

awk -v duration="$duration" -v final_lines="$final_lines" -v mode="$mode" '
    { t = $1; rss = $2; q = $3; ev = $4
      if (t >= 60 && base == "") base = rss
      if (t >= 60 && rss > top) top = rss
      if (q > qmax) qmax = q
      if (ev > evmax) evmax = ev
      for (i = 5; i <= NF; i++) if ($i != "-") { n++; if ($i == "none") lost++; else { if ($i > rmax) rmax = $i; sum += $i } } }
    END {
      if (final_lines > evmax) evmax = final_lines
      ok = 1
      printf "summary: mode %s, %d s", mode, duration
      if (base != "") { printf ", resident %d kB at 60 s, at most %d kB after (growth %d kB)", base, top, top - base
                         if (duration >= 120 && top - base > 2048) ok = 0 }
      printf ", longest queue %d, Events.txt at most %d lines (%d at the end)", qmax, evmax, final_lines
      if (qmax > 20 || evmax > 1001) ok = 0
      if (mode == "flap") { printf ", %d reconnects, longest %d ms, mean %d ms, %d never back", n - lost, rmax, (n - lost) ? sum / (n - lost) : 0, lost
                            if (lost > 0 || rmax > 2000 || n == 0) ok = 0 }
      print ok ? ": PASS" : ": FAIL"
      exit ok ? 0 : 1
    }' "$samples"
