# What the tests that use varnelle.exe as a user would share: Wine drawing
# through X on a virtual screen of the test's own (Xvfb), in the prefix made
# for them (cmake/wine-x11-prefix), driven with xdotool; waits on what the
# screen or the disk shows, never on time alone.
#
# Sourced. The caller sets `test_name`, `work` (a folder of its own, made
# empty here) and WINEPREFIX (cmake/wine-x11-prefix made it), then calls
# start_wine_on_x11; everything started here is stopped on exit.
# test_name, work and (in cli) varnelle_cli are the caller's.
# shellcheck shell=bash disable=SC2154
set -euo pipefail
export WINEDEBUG=-all
wine=$(command -v wine64 || command -v wine)

# The layouts are in twips; the prefix draws at 96 DPI, 15 twips a pixel.
twips_per_pixel=15
# A window that should be up (or gone) within this many seconds is a fault;
# a slow machine running other tests beside takes a few.
window_seconds=60
password='Secret#1'

screen_pid=""
started_pids=()
wine_on_x11_prefix=""

stop_wine_on_x11() {
  local pid
  for pid in "${started_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  # The prefix's server takes every program of the prefix with it (one
  # started by `wine start` is no child of ours).
  if [ -n "$wine_on_x11_prefix" ]; then
    WINEPREFIX="$wine_on_x11_prefix" wineserver -k 2>/dev/null || true
    WINEPREFIX="$wine_on_x11_prefix" timeout 30 wineserver -w 2>/dev/null || true
  fi
  if [ -n "$screen_pid" ]; then
    kill "$screen_pid" 2>/dev/null || true
  fi
}
trap stop_wine_on_x11 EXIT

visible_windows() {
  local window
  for window in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    printf '"%s" ' "$(xdotool getwindowname "$window" 2>/dev/null)"
  done
}

# Ends the test with the reason, a picture of the screen and the windows up.
fail() {
  echo "$test_name: $*" >&2
  if [ -n "${DISPLAY:-}" ] && [ -n "$screen_pid" ]; then
    import -window root "$work/screen-at-failure.png" 2>/dev/null &&
      echo "$test_name: the screen then: $work/screen-at-failure.png" >&2
    echo "$test_name: the windows then: $(visible_windows)" >&2
  fi
  exit 1
}

# Checks COMMAND every tenth of a second until it succeeds; after SECONDS it
# fails, saying what it waited for.
wait_for() {
  local what=$1 seconds=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "waited $seconds s for $what"
    sleep 0.1
  done
}

# The screen (Xvfb tells the display number it took once it takes
# connections), and the prefix's server kept up until the end.
start_wine_on_x11() {
  wine_on_x11_prefix=${WINEPREFIX:?WINEPREFIX names no prefix}
  local tool
  for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || fail "needs $tool (scripts/setup installs it)"
  done
  [ -f "$wine_on_x11_prefix/system.reg" ] || fail "no Wine prefix at $wine_on_x11_prefix"
  rm -rf "$work"
  mkdir -p "$work"
  # A display number from 57 up that no screen holds (others' tests may
  # count on the low ones); Xvfb tells the number once it takes
  # connections, or ends, should another have taken it meanwhile.
  local display_fifo="$work/display-number" number="" tried
  mkfifo "$display_fifo"
  for tried in $(seq 57 99); do
    [ -e "/tmp/.X$tried-lock" ] || [ -e "/tmp/.X11-unix/X$tried" ] && continue
    Xvfb ":$tried" -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_fifo" >/dev/null 2>&1 &
    screen_pid=$!
    read -r number <"$display_fifo" || true
    [ -n "$number" ] && break
    screen_pid=""
  done
  [ -n "$number" ] || fail "Xvfb did not start on any display from :57 to :99"
  export DISPLAY=":$number"
  wineserver -p </dev/null >/dev/null 2>&1 || fail "the Wine server did not start in $WINEPREFIX"
}

# The Windows name of a file of this machine (Wine's drive Z: is /).
windows_path() {
  local path
  path=$(realpath -m "$1")
  echo "Z:${path//\//\\}"
}

# varnelle-cli.exe with the password, as the reference for the bytes.
cli() {  # command arguments...
  local command=$1
  shift
  printf '%s\n' "$password" | "$wine" "$varnelle_cli" "$command" --quiet --password-file - "$@" >/dev/null ||
    fail "varnelle-cli $command $* failed"
}

# The first visible X window whose name is matched by the pattern: in `found`.
window_named() {
  found=$(xdotool search --onlyvisible --limit 1 --name "$1" 2>/dev/null) && [ -n "$found" ]
}

# The program's password window (it has no caption): in `found`.
password_window_up() {
  found=$(xdotool search --onlyvisible --limit 1 --classname '^varnelle\.exe$' 2>/dev/null) && [ -n "$found" ]
}

# The main window: "Varnelle", 5280 x 3975 twips inside the frame Wine
# draws (X has no window manager here); in `main_window`, with its inner
# area's corner in `inner_left` and `inner_top`.
main_window_width=$((5280 / twips_per_pixel))
main_window_height=$((3975 / twips_per_pixel))
most_frame_width=16
most_frame_height=48
main_window_up() {
  local window WIDTH=0 HEIGHT=0
  for window in $(xdotool search --onlyvisible --name '^Varnelle$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)" || continue
    if [ "${WIDTH:-0}" -ge "$main_window_width" ] && [ "$WIDTH" -le $((main_window_width + most_frame_width)) ] &&
       [ "${HEIGHT:-0}" -ge "$main_window_height" ] && [ "$HEIGHT" -le $((main_window_height + most_frame_height)) ]; then
      main_window=$window
      # The frame is as wide left as right and below.
      inner_left=$(((WIDTH - main_window_width) / 2))
      inner_top=$((HEIGHT - main_window_height - inner_left))
      return 0
    fi
  done
  return 1
}

# A box of the program's ("Varnelle") other than the main window: in `found`.
message_box_up() {
  local window
  for window in $(xdotool search --onlyvisible --name '^Varnelle$' 2>/dev/null); do
    if [ "$window" != "${main_window:-}" ]; then
      found=$window
      return 0
    fi
  done
  return 1
}
no_message_box() { ! message_box_up; }

# Keys go to the window X gives the focus to (there is no window manager).
type_into() {  # window text
  xdotool windowfocus --sync "$1"
  xdotool type --delay 20 "$2"
}

# The password typed twice in the password window, by the keyboard alone
# (Text1, Tab to its Ok, Tab on to Text2, Tab to the second Ok), and the
# main window up after the hand-over.
give_password() {
  wait_for "the password window" "$window_seconds" password_window_up
  type_into "$found" "$password"
  xdotool key Tab space Tab
  xdotool type --delay 20 "$password"
  xdotool key Tab space
  wait_for "the main window after the password" "$window_seconds" main_window_up
}

# A click in the middle of a control of the main window, given by its place
# in the layout (left, top, width, height in twips).
click_main_window() {
  local x=$((inner_left + ($1 + $3 / 2) / twips_per_pixel)) y=$((inner_top + ($2 + $4 / 2) / twips_per_pixel))
  xdotool mousemove --sync --window "$main_window" "$x" "$y" click 1
}
click_encrypt_a_file() { click_main_window 2258 1275 1455 615; }
click_decrypt_a_file() { click_main_window 2273 1995 1455 615; }
click_quit() { click_main_window 3840 3360 1215 375; }

# The closing message of a command, answered with Enter.
close_the_message() {
  wait_for "the closing message" "$window_seconds" message_box_up
  xdotool windowfocus --sync "$found"
  xdotool key Return
  wait_for "the closing message to go" "$window_seconds" no_message_box
}
