#!/bin/bash
# context_menu_create.sh FOLDER FILE: on an X server of its own with a window manager, the
# installed ctxhost in FOLDER chooses the context menu's command for FILE, and Return is pressed
# in the save dialog of the Quenlow.exe that the command starts. Ends when Quenlow.exe has
# ended: status 0, or 1 when something did not come.
#
# Every wait is measured on the clock, not counted in rounds: on a loaded machine a round of
# xdotool and sleep takes many times its nominal tenth of a second, and the whole script has to
# end, with its reason, well inside the test's own time limit.
set -u
folder=$1
file=$2

deadline=$((SECONDS + 220))
fail() {
    echo "$*" >&2
    [ -n "${own_display:-}" ] && echo "windows of Quenlow.exe: $(xdotool search --onlyvisible \
        --classname Quenlow.exe getwindowname %@ 2>/dev/null)" >&2
    ps -eo pid,ppid,stat,etime,args 2>/dev/null | grep -E 'Quenlow|Corvale|gs |ctxhost' | grep -v grep >&2
    exit 1
}
# Bounded itself: no xdotool command may outlast the script's deadline.
xdo() { timeout -k 2 20 xdotool "$@" 2>/dev/null; }
# A zombie is no longer running, though kill -0 still finds it.
running() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "${state#Z}" = "$state" ]
}

# The server picks a free display and names it when it is ready: no display number is guessed
# and no signal can come before it is waited for, as with xvfb-run under load.
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
server=$!
wm=
trap 'kill $wm $server 2>/dev/null; wait $wm $server 2>/dev/null; rm -rf "$work"' EXIT
until grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; do
    kill -0 $server 2>/dev/null || fail "the X server did not start"
    [ $SECONDS -lt $((deadline - 180)) ] || fail "the X server did not come up"
    sleep 0.1
done
own_display=:$(cat "$work/display")
export DISPLAY=$own_display
unset XAUTHORITY

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    [ $SECONDS -lt $((deadline - 170)) ] || fail "the window manager did not come up"
    sleep 0.1
done

"$folder/ctxhost" --invoke 1 "$file" || fail "ctxhost failed"

window=
until [ -n "$window" ]; do
    [ $SECONDS -lt $((deadline - 120)) ] || fail "Quenlow.exe showed no window"
    sleep 0.1
    window=$(xdo search --onlyvisible --classname Quenlow.exe | head -n 1)
done
pid=$(xdo getwindowpid "$window")
[ -n "$pid" ] || fail "the window of Quenlow.exe names no process"

# Return goes to the dialog once it is the active window; a key that came before the dialog was
# ready to take it is pressed again while that same dialog is still shown.
pressed=0
while running "$pid"; do
    [ $SECONDS -lt $deadline ] || {
        kill -9 "$pid" 2>/dev/null
        fail "Quenlow.exe did not end after Return was pressed $pressed times"
    }
    if xdo search --onlyvisible --classname Quenlow.exe | grep -qx "$window"; then
        xdo windowactivate --sync "$window"
        if [ "$(xdo getactivewindow)" = "$window" ]; then
            xdo key Return
            pressed=$((pressed + 1))
            sleep 3
            continue
        fi
    fi
    sleep 0.2
done
exit 0
