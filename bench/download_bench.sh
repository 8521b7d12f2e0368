#!/usr/bin/env bash
# Installer download on loopback: the libcurl download service (bench/download_driver_bench, with
# the installer's transfer settings) against `curl -o`, side by side, on a 512 MiB file served by
# bench/download_server_bench (sendfile, so the server is never the bottleneck). Prints MB/s and
# CPU seconds (user + system, from /usr/bin/time) per run and the median of the runs. A second
# part cuts the first 10 responses off and counts the body bytes the server sent for one download.
#
#   bench/download_bench.sh [BUILD_DIR]      (default: build; env RUNS=3, SIZE_MIB=512)
# DRIVER_ARGS adds options to the driver, e.g. DRIVER_ARGS="--buffer 64" to try another receiveBufferKiB.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${RUNS:-3}
size_mib=${SIZE_MIB:-512}
server_bin=$build/bench/download_server_bench
driver_bin=$build/bench/download_driver_bench
for bin in "$server_bin" "$driver_bin"; do
  [[ -x $bin ]] || { echo "missing $bin: build the targets download_server_bench and download_driver_bench" >&2; exit 1; }
done
command -v curl >/dev/null && [[ -x /usr/bin/time ]] || { echo "needs curl and /usr/bin/time" >&2; exit 1; }

work=$(mktemp -d /tmp/qm-download-bench.XXXXXX)
server_pid=""
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source_file=$work/setup.exe
size=$((size_mib * 1024 * 1024))
echo "creating a ${size_mib} MiB file"
head -c "$size" /dev/urandom > "$source_file"
cat "$source_file" > /dev/null   # into the page cache

start_server() {  # extra server options...
  rm -f "$work/port" "$work/stats"
  "$server_bin" --file "$source_file" --port-file "$work/port" --stats "$work/stats" "$@" &
  server_pid=$!
  for _ in $(seq 100); do [[ -s $work/port ]] && break; sleep 0.05; done
  url="http://127.0.0.1:$(cat "$work/port")/setup.exe"
}
stop_server() { kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=""; }

# One timed run: prints "seconds cpu_seconds".
timed() {
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; return 1; }
  awk '{printf "%.3f %.3f\n", $1, $2 + $3}' "$work/time"
}
check_copy() { cmp -s "$source_file" "$1" || { echo "downloaded file differs from the source: $1" >&2; exit 1; }; rm -f "$1"; }
calc() { awk "BEGIN {printf \"%.6f\", $1}"; }
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

start_server
echo
echo "throughput, ${size_mib} MiB over loopback, $runs runs each, interleaved"
printf '%-8s %4s %10s %10s %8s\n' client run seconds "MB/s" "cpu s"
: > "$work/curl.txt"; : > "$work/driver.txt"
for run in $(seq "$runs"); do
  read -r secs cpu < <(timed curl -s -o "$work/curl.out" "$url")
  check_copy "$work/curl.out"
  echo "$secs $cpu" >> "$work/curl.txt"
  printf '%-8s %4d %10.3f %10.1f %8.3f\n' curl "$run" "$secs" "$(calc "$size / $secs / 1000000")" "$cpu"
  read -r secs cpu < <(timed "$driver_bin" "$url" "$work/driver.out" ${DRIVER_ARGS:-})
  check_copy "$work/driver.out"
  echo "$secs $cpu" >> "$work/driver.txt"
  printf '%-8s %4d %10.3f %10.1f %8.3f\n' service "$run" "$secs" "$(calc "$size / $secs / 1000000")" "$cpu"
done
stop_server
curl_secs=$(cut -d' ' -f1 "$work/curl.txt" | median); curl_cpu=$(cut -d' ' -f2 "$work/curl.txt" | median)
drv_secs=$(cut -d' ' -f1 "$work/driver.txt" | median); drv_cpu=$(cut -d' ' -f2 "$work/driver.txt" | median)
echo
printf 'median  curl    %8.1f MB/s  %6.3f cpu s\n' "$(calc "$size / $curl_secs / 1000000")" "$curl_cpu"
printf 'median  service %8.1f MB/s  %6.3f cpu s\n' "$(calc "$size / $drv_secs / 1000000")" "$drv_cpu"
printf 'service/curl: speed %.3fx (target >= 0.95), cpu %.3fx (target <= 1.10)\n' \
  "$(calc "$curl_secs / $drv_secs")" "$(calc "$drv_cpu / $curl_cpu")"

# Resume after 10 cut connections: the first 10 responses end after size/11 bytes each, so the
# download needs 11 requests; every byte already on disk must not be fetched again.
drops=10
start_server --drops "$drops" --drop-after $((size / (drops + 1)))
"$driver_bin" "$url" "$work/driver.out" ${DRIVER_ARGS:-} --retries "$drops" --retry-delay 0 2>"$work/stderr" || { cat "$work/stderr" >&2; exit 1; }
check_copy "$work/driver.out"
stop_server
read -r served responses < <(sed 's/body_bytes=//; s/responses=//' "$work/stats")
echo
echo "after $drops dropped connections: $responses responses, $served body bytes served for a $size-byte file"
printf 'bytes fetched / file size: %.5f (target <= 1.01)\n' "$(calc "$served / $size")"
