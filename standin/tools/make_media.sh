#!/usr/bin/env bash
# Regenerates the stand-in's short audio clips (the tests' songs) and cover
# images. The full-length songs are not made here: the stand-in makes them
# from their recipes (standin_song_synth.h) into its song cache.
#
# The generated files are committed, so this only needs to run again when the
# set of clips or covers changes. Every clip has its own melody and timbre so
# that a listener (or a waveform) can tell which song is playing. After a run,
# update "duracion" and "tamano_bytes" in data/songs.json from the table this
# script prints (tst_standin_server checks the sizes).
#
# Needs: sox, lame and gst-launch-1.0 (gstreamer1.0-plugins-good).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
clips="$here/media/clips"
covers="$here/media/covers"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$clips" "$covers"

RATE=22050

# melody NAME WAVEFORM NOTE_SECONDS NOTE...
# Writes $tmp/NAME.wav: one note after another, short fades so notes don't click.
melody() {
  local name="$1" wave="$2" len="$3"; shift 3
  local parts=() i=0
  for n in "$@"; do
    sox -q -n -r "$RATE" -c 1 -b 16 "$tmp/$name-$i.wav" \
      synth "$len" "$wave" "$n" fade q 0.02 "$len" 0.05 gain -8
    parts+=("$tmp/$name-$i.wav")
    i=$((i + 1))
  done
  sox -q "${parts[@]}" "$tmp/$name.wav"
}

# mp3 NAME  -> 64 kbit/s CBR mono MP3. The encoder's Info tag carries the
# exact duration and the encoder's delay and padding, so a decoder trims them
# and one clip follows another without the padding's silence between them.
mp3() {
  lame --silent --cbr -b 64 -m m "$tmp/$1.wav" "$clips/$1.mp3"
}

melody pista_1 sine     0.5  A3 C4 E4 A4 E4 C4           # 3.0 s, soft sine arpeggio
melody pista_2 square   0.25 E4 G4 B4 E5 B4 G4 E4 B3     # 2.0 s, chiptune run
melody pista_3 triangle 0.5  D4 F4 A4 D5 A4 F4 D4        # 3.5 s
melody pista_4 sawtooth 0.4  G3 B3 D4 G4 D4 B3 G3 D3 G3 B3  # 4.0 s
melody pista_5 pluck    0.5  C4 E4 G4 C5 G4              # 2.5 s, plucked string
melody pista_6 trapezium 0.375 F4 A4 C5 F5 C5 A4 F4 C4   # 3.0 s

for c in pista_1 pista_2 pista_3 pista_4 pista_5 pista_6; do mp3 "$c"; done

# Album covers: 64x64 JPEG, a distinct test pattern each.
i=1
for p in smpte circular checkers-8 zone-plate spokes pinwheel; do
  gst-launch-1.0 -q videotestsrc pattern="$p" num-buffers=1 \
    ! video/x-raw,width=64,height=64 ! videoconvert ! jpegenc quality=80 \
    ! filesink location="$covers/$i.jpg"
  i=$((i + 1))
done

# Artist pictures: 64x64 PNG, one flat colour each.
i=1
for colour in 0xffc0392b 0xff2980b9 0xff27ae60 0xff8e44ad 0xfff39c12 0xff16a085; do
  gst-launch-1.0 -q videotestsrc pattern=solid-color foreground-color="$colour" num-buffers=1 \
    ! video/x-raw,width=64,height=64 ! videoconvert ! pngenc \
    ! filesink location="$covers/artista_$i.png"
  i=$((i + 1))
done

printf '%-14s %10s %12s\n' clip bytes duration_ms
for f in "$clips"/*; do
  # Duration as a player sees it: decode the file back and count samples.
  gst-launch-1.0 -q filesrc location="$f" ! decodebin ! audioconvert ! wavenc \
    ! filesink location="$tmp/decoded.wav"
  ms="$(soxi -D "$tmp/decoded.wav" 2>/dev/null | awk '{ printf "%d", $1 * 1000 + 0.5 }')"
  printf '%-14s %10s %12s\n' "$(basename "$f")" "$(stat -c %s "$f")" "$ms"
done
du -sh "$here/media"
