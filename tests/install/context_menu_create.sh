#!/bin/bash
# context_menu_create.sh FOLDER FILE: on the display it is given (run it under xvfb-run), a
# window manager comes up, the installed ctxhost in FOLDER chooses the context menu's command
# for FILE, and Return is pressed in the save dialog of the Quenlow.exe that the command
# starts. Ends when Quenlow.exe has ended: status 0, or 1 when something did not come.
set -u
folder=$1
file=$2

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null; wait $wm 2>/dev/null' EXIT
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done

"$folder/ctxhost" --invoke 1 "$file" || exit 1

window=
for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --classname Quenlow.exe 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "Quenlow.exe showed no window" >&2
    exit 1
fi
pid=$(xdotool getwindowpid "$window")
xdotool windowactivate --sync "$window" key Return

for _ in $(seq 1200); do
    kill -0 "$pid" 2>/dev/null || exit 0
    sleep 0.1
done
echo "Quenlow.exe did not end: $(xdotool search --onlyvisible --classname Quenlow.exe getwindowname %@ 2>/dev/null)" >&2
kill -9 "$pid"
exit 1
