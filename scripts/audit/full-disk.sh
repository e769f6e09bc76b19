#!/usr/bin/env bash
# The data folder on a nearly full file system (a 64 KiB tmpfs with FREE KiB left), a start and SIGTERM.
#   scripts/audit/full-disk.sh settings [FREE]   a "Settings.ini" of 10,057 bytes; after the run: the
#                                                sizes of "Settings.ini" and "Events.txt", whether each
#                                                ends with a whole line, whether "Settings.ini" is as it was
#   scripts/audit/full-disk.sh log-first [FREE]  "Events.txt" holds 7 long lines, so the start-up's third
#                                                line is the log's tenth and its save is the first write
#                                                to fail; the space comes back before SIGTERM. Shows
#                                                which hub the settings name before and after.
# Needs root (mount) and a build in build/. Runs headless.
set -euo pipefail
cd "$(dirname "$0")/../.."
case=${1:?settings or log-first}
free=${2:-4}

work=$(mktemp -d)
mnt=$work/mnt
mkdir -p "$mnt"
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
    umount "$mnt" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mount -t tmpfs -o size=64k tmpfs "$mnt"
data=$mnt/VorelixProjects
mkdir -p "$data"

python3 - "$case" "$data" <<'PY'
import sys
case, data = sys.argv[1], sys.argv[2]
head = ("[Vorelix]\r\nApplication=AutoCreated\r\n[TForm1]\r\nEdit1.Text=127\r\nEdit2.Text=0\r\nEdit3.Text=0\r\n"
        "Edit4.Text=1\r\nEdit16.Text=15099\r\nRadioButton1.Checked=True\r\nRadioButton3.Checked=False\r\n"
        "[Port Descriptions]\r\nPort 1=Boiler house\r\n")
if case == "settings":
    body, i = head, 0
    while len(body) < 10057 - 60:
        body += "Note%04d=a line that only makes the file as long as the audit's\r\n" % i
        i += 1
    body += "Last=" + "x" * (10057 - len(body) - 7) + "\r\n"
    assert len(body) == 10057
    open(data + "/Settings.ini", "w", newline="").write(body)
else:
    open(data + "/Settings.ini", "w", newline="").write(head)
    with open(data + "/Events.txt", "w", newline="") as f:
        for i in range(7):
            f.write("01 Dec 2026 10:00:%02d : an earlier entry %s\r\n" % (i, "z" * 900))
PY
cp "$data/Settings.ini" "$work/Settings.before"
avail=$(df -k --output=avail "$mnt" | tail -1)
dd if=/dev/zero of="$mnt/filler" bs=1k count=$((avail - free)) status=none 2>/dev/null || true
echo "# load $(cut -d' ' -f1-3 /proc/loadavg); $(df -k --output=avail "$mnt" | tail -1) KiB free"
ls -l "$data" | tail -n +2

XDG_DATA_HOME=$mnt QT_QPA_PLATFORM=offscreen build/bin/vorelixview >"$work/app.log" 2>&1 &
app=$!
sleep 4
if [ "$case" = log-first ]; then
    rm "$mnt/filler"
    echo "(space freed before SIGTERM)"
fi
sleep 1
kill -TERM "$app"
wait "$app" || true
app=
echo "after SIGTERM:"
ls -l "$data" | tail -n +2
for f in Settings.ini Events.txt; do
    [ -f "$data/$f" ] || continue
    last=$(tail -c 2 "$data/$f" | od -An -c | tr -s ' ')
    echo "$f: $(stat -c %s "$data/$f") bytes, ends with:$last"
done
cmp -s "$work/Settings.before" "$data/Settings.ini" && echo "Settings.ini: as it was" || echo "Settings.ini: changed"
if [ "$case" = log-first ]; then
    echo "hub named before: $(grep -a 'Edit[1-4]\.\|Edit16\.\|RadioButton1' "$work/Settings.before" | tr -d '\r' | tr '\n' ' ')"
    echo "hub named after:  $(grep -a 'Edit[1-4]\.\|Edit16\.\|RadioButton1' "$data/Settings.ini" | tr -d '\r' | tr '\n' ' ')"
fi
echo "errors logged:"
grep -a "Exception" "$data/Events.txt" | cut -c1-200 || true
grep -v QStandardPaths "$work/app.log" || true
