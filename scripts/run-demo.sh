#!/usr/bin/env bash
# Builds the client and runs it against the demo content site (demo/server.py: the pages of demo/,
# the generated movies, music and video of the build's demo-media/) on http://127.0.0.1:8765, the
# client's compiled-in content address. The guestbook keeps its messages in build/demo-data/.
#
# --update: the site publishes version 1.6 and a small installer signed by a throwaway certificate
# authority made on the spot (build/demo-update/), served slowly so that the progress shows; the
# client trusts that authority only for this run. A Linux client cannot install that Windows
# installer: it says once that version 1.6 is out (and again under 帮助 → 在线升级) and offers nothing.
#
# With a display ($DISPLAY set) the client runs until you quit it (menu 文件 → 退出程序, or the tray
# item 退出). Without one, the script starts a virtual display, waits until the client has shown its
# window and loaded the home page, saves a screenshot to build/demo-screenshot.png and stops.
# Ctrl-C stops the client, the site and the virtual display.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
update=0
case "${1:-}" in
  "") ;;
  --update) update=1 ;;
  *) echo "usage: $0 [--update]" >&2; exit 2 ;;
esac
if ((update)) && [[ -z "${DISPLAY:-}" ]]; then
  echo "run-demo: --update is for a person to walk through; it needs a display (\$DISPLAY)" >&2
  exit 2
fi
build="$here/build"
site_port=8765
screen_size=1024x768x24
load_timeout=120   # seconds to wait for the window and the home page
settle_seconds=2   # after the banners play, for the page to finish painting

pids=()            # background processes of this script, stopped in reverse order
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    stop_tree "${pids[i]}"
  done
  pids=()
}
trap cleanup EXIT
trap 'echo "run-demo: interrupted" >&2; exit 130' INT TERM

# Stops a process and everything it started (the client starts WebEngine helper processes): asks the
# process to end, gives it five seconds, then kills whatever of its tree is left.
descendants() {
  local child
  for child in $(pgrep -P "$1" 2>/dev/null || true); do
    echo "$child"
    descendants "$child"
  done
}
stop_tree() {
  local pid=$1 tree
  tree=$(descendants "$pid")
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  # shellcheck disable=SC2086  # one pid a word
  kill -KILL "$pid" $tree 2>/dev/null || true
}

wait_for() {  # wait_for SECONDS DESCRIPTION COMMAND...: polls COMMAND every 0.25 s
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    if ((SECONDS >= deadline)); then
      echo "run-demo: gave up waiting for $what after ${seconds}s" >&2
      return 1
    fi
    sleep 0.25
  done
}

"$here/scripts/bootstrap.sh"

echo "run-demo: building the client in $build"
cmake -S "$here" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target quillmere demo_media
client="$build/bin/quillmere"
client_log="$build/demo-client.log"

# The demo site.
site_log="$build/demo-site.log"
port_file="$build/demo-site.port"
rm -f "$site_log" "$port_file"
site_args=(--media "$build/demo-media" --data "$build/demo-data")
client_env=()
if ((update)); then
  update_dir="$build/demo-update"
  rm -rf "$update_dir"
  mkdir -p "$update_dir"
  echo "run-demo: making a throwaway certificate authority and a signed installer in $update_dir"
  bash "$here/tests/support/make_signed_installer.sh" "$update_dir/keys" >/dev/null
  # 256 KiB of padding after the program, signed again: big enough for the progress bar to move.
  head -c 262144 /dev/urandom | cat "$update_dir/keys/unsigned.exe" - >"$update_dir/padded.exe"
  osslsigncode sign -certs "$update_dir/keys/signing.pem" -key "$update_dir/keys/signing.key" -h sha256 \
    -n "Quillmere Setup" -in "$update_dir/padded.exe" -out "$update_dir/setup.exe" >/dev/null
  printf '[网络连接]\r\nInternet=1\r\n[当前版本]\r\nVersion=1.6\r\n' | iconv -f UTF-8 -t GBK >"$update_dir/up.txt"
  site_args+=(--update "$update_dir" --installer-rate 24576)
  client_env+=(QUILLMERE_TRUST_ANCHORS="$update_dir/keys/ca.pem")
  mkdir -p "$update_dir/work"
fi
python3 "$here/demo/server.py" "${site_args[@]}" --port "$site_port" --port-file "$port_file" --log "$site_log" &
pids+=($!)
server_pid=$!
server_up() { [[ -s "$port_file" ]] || ! kill -0 "$server_pid" 2>/dev/null; }
wait_for 15 "the demo site" server_up
if ! kill -0 "$server_pid" 2>/dev/null; then
  echo "run-demo: the demo site could not start on 127.0.0.1:$site_port (is the port in use?)" >&2
  exit 1
fi
echo "run-demo: demo site on http://127.0.0.1:$site_port/ (request log: $site_log)"

# The client's current directory takes the downloaded installer and the replacement script.
client_dir="$build"
if ((update)); then
  client_dir="$update_dir/work"
fi

# WebEngine refuses to run as root with its sandbox on.
if [[ $(id -u) -eq 0 ]]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

if [[ -n "${DISPLAY:-}" ]]; then
  echo "run-demo: starting the client on display $DISPLAY (output: $client_log); quit it to end the demo"
  (cd "$client_dir" && exec env "${client_env[@]}" "$client" >"$client_log" 2>&1) &
  pids+=($!)
  status=0
  wait "${pids[-1]}" || status=$?
  echo "run-demo: the client ended with exit code $status"
  exit 0
fi

# No display: a virtual one, a screenshot once the home page has loaded, then stop.
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "run-demo: $tool is missing (scripts/bootstrap.sh installs it)" >&2; exit 1; }
done
display_file=$(mktemp)
Xvfb -displayfd 9 -screen 0 "$screen_size" -nolisten tcp -noreset 9>"$display_file" 2>/dev/null &
pids+=($!)
display_ready() { [[ -s "$display_file" ]]; }
wait_for 15 "the virtual display" display_ready
DISPLAY=":$(head -n1 "$display_file")"
export DISPLAY
rm -f "$display_file"
echo "run-demo: no display given; using virtual display $DISPLAY ($screen_size)"

(cd "$client_dir" && exec env "${client_env[@]}" "$client" >"$client_log" 2>&1) &
pids+=($!)
client_pid=$!

client_alive() { kill -0 "$client_pid" 2>/dev/null; }
main_window() { xdotool search --onlyvisible --name '^Quillmere$' 2>/dev/null | head -n1; }
window_shown() { [[ -n "$(main_window)" ]] || ! client_alive; }
home_requested() { grep -q '"/Index1.asp"' "$site_log" 2>/dev/null || ! client_alive; }
wait_for "$load_timeout" "the client's window" window_shown || true
wait_for "$load_timeout" "the home page request" home_requested || true

screenshot="$build/demo-screenshot.png"
if ! client_alive; then
  echo "run-demo: the client ended before the home page loaded (see $client_log and $site_log)" >&2
  exit 1
fi
window=$(main_window)
if [[ -z "$window" ]] || ! grep -q '"/Index1.asp"' "$site_log"; then
  timeout 60 import -silent -window root "$screenshot"
  echo "run-demo: the client did not show its window with the home page; the whole screen is in $screenshot" >&2
  exit 1
fi
# Cut the window's area from the whole screen: "import -window ID" looks the window up itself and,
# when that fails, waits for a mouse click to choose one.
eval "$(xdotool getwindowgeometry --shell "$window")"  # sets X, Y, WIDTH, HEIGHT
window_shot() { timeout 60 import -silent -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$screenshot"; }
# The wide banner's player starts a while after the home page on a busy machine: wait until its
# area (below the menu bar, 152..652 x 23..87 of the window) shows a movie of many colours.
banner_playing() {
  window_shot 2>/dev/null || return 1
  local colours
  colours=$(convert "$screenshot" -crop 480x40+162+33 +repage -format %k info: 2>/dev/null || echo 0)
  ((colours >= 8)) || ! client_alive
}
wait_for "$load_timeout" "the banners to play" banner_playing || true
sleep "$settle_seconds"
window_shot
echo "run-demo: screenshot of the client's window: $screenshot"
