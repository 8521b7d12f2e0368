#!/usr/bin/env bash
# Makes the demo site's generated files into OUT_DIR: a short piece of music synthesised with sox and
# encoded as MP3 with lame, the Flash movies (make_swfs.py, the music inside the player movie), and
# the web-TV clip (ffmpeg test pattern with a tone, WebM: VP8 video, Opus sound).
#
# Usage: make_media.sh OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: make_media.sh OUT_DIR}
for tool in sox lame ffmpeg python3; do
  command -v "$tool" >/dev/null || { echo "make_media: $tool is missing (scripts/bootstrap.sh installs it)" >&2; exit 1; }
done
mkdir -p "$out/mp3" "$out/tv"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rate=22050
# The tune: a pentatonic melody over a plucked bass, four bars, played twice (about 9 seconds).
melody=(E4 G4 A4 G4  E4 D4 C4 D4  E4 G4 C5 A4  G4 E4 D4 C4)
bass=(C3 C3 A2 A2  F2 F2 G2 G2  C3 C3 A2 A2  G2 G2 C3 C3)
parts=()
for round in 1 2; do
  for i in "${!melody[@]}"; do
    note="$work/n$round-$i.wav"
    sox -n -r "$rate" -c 1 -b 16 "$work/m.wav" synth 0.28 pluck "${melody[i]}" fade 0 0.28 0.08
    sox -n -r "$rate" -c 1 -b 16 "$work/b.wav" synth 0.28 triangle "${bass[i]}" fade 0.01 0.28 0.1 gain -9
    sox -m "$work/m.wav" "$work/b.wav" "$note"
    parts+=("$note")
  done
done
sox "${parts[@]}" "$work/tune.wav" reverb 30 gain -n -3
samples=$(soxi -s "$work/tune.wav")
# No Xing/Info frame and no ID3 tag: the player movie carries bare MP3 frames.
lame --quiet -t --noreplaygain -m m -b 48 --resample 22.05 "$work/tune.wav" "$out/mp3/liuxi.mp3"

python3 "$here/make_swfs.py" --out "$out" --mp3 "$out/mp3/liuxi.mp3" --mp3-rate "$rate" --mp3-samples "$samples"

# Six seconds of the test pattern with a 660 Hz tone that beeps twice a second.
ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=480x270:rate=25:duration=6" \
  -f lavfi -i "sine=frequency=660:beep_factor=2:duration=6:sample_rate=48000" \
  -c:v libvpx -b:v 400k -deadline realtime -cpu-used 8 -c:a libopus -b:a 48k -shortest "$out/tv/liuxi-tv.webm"
ls -l "$out/mp3" "$out/tv" "$out/guanggao"
