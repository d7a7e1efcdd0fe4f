#!/bin/sh
# Seed corpora for the fuzz harnesses, one folder per harness:
#
#   sh fuzz/make_corpus.sh <build-dir> <out-dir>
#
# <build-dir> holds quelm-make-demo-content (any build of the game); the demo
# content it draws gives quelm.ini, the player.ini files and the pictures.
# Small pictures from ImageMagick (an independent encoder) and hand-made wire
# messages are added; pictures over 64 KiB are left out, because the largest
# seed sets libFuzzer's input length and big inputs make every run slow.
set -e
if [ $# -ne 2 ]; then
  echo "usage: $0 <build-dir> <out-dir>" >&2
  exit 2
fi
build=$1
out=$2
here=$(cd "$(dirname "$0")/.." && pwd)
content=$(mktemp -d)
trap 'rm -rf "$content"' EXIT
"$build/quelm-make-demo-content" "$content" >/dev/null

mkdir -p "$out/fuzz_settings" "$out/fuzz_character" "$out/fuzz_image" "$out/fuzz_wire" \
  "$out/fuzz_sound" "$out/fuzz_sim_state" "$out/fuzz_rollback_records" "$out/fuzz_agreement" \
  "$out/fuzz_replay"

# --- saved match states ----------------------------------------------------------
# An all-zero state is a state (fighters at the centre, nothing due), then one
# step of fighter 1 holding right and up and one of a pause.
head -c 524 /dev/zero >"$out/fuzz_sim_state/still.bin"
cp "$out/fuzz_sim_state/still.bin" "$out/fuzz_sim_state/steps.bin"
printf '\040\001\000\000\000\000\000\000\000\000\000\000\000\010\000\000\000\000\000\000\000\000\000\000' \
  >>"$out/fuzz_sim_state/steps.bin"

# --- settings --------------------------------------------------------------------
cp "$content/quelm.ini" "$out/fuzz_settings/demo.ini"
printf 'PLAYMODE=server\r\nLOCALPORT=65535\r\nSCREEN_SIZE=1024x768\r\nPLAYERNAME="a b"\r\nPAUSE=F10\r\nQUIT=ESCAPE' \
  >"$out/fuzz_settings/short.ini"
printf 'fullscreen=YES\nplaysound=No\nGRAVITY=.5.5\nAIRCONTROL=-1\nBACKGROUND="x.bmp' \
  >"$out/fuzz_settings/odd.ini"

# --- characters ------------------------------------------------------------------
for dir in "$content"/Characters/*/; do
  name=$(basename "$dir")
  cp "$dir/player.ini" "$out/fuzz_character/$name.ini"
done
printf '1\nATTACK=0\nDEATH=0\nDAMAGE=0\nTAUNT=0\nSTAND{FILE="s" AMOUNT=1 LOOPTIMES=INF SPEED=0.1 PHYSICS 0 0 1 1 0 0 0 0}' \
  >"$out/fuzz_character/minimal.ini"
printf '2\nattack=0 death=0 damage=0 taunt=0\nSTAND { AMOUNT=2 LOOPTIMES =3 SPEED=.2 PHYSICS 0,0,1,1,.5,.5,1,1 0 0 1 1 -0.25 0 1 1 }\nATTACKLOW { AMOUNT=1' \
  >"$out/fuzz_character/cut.ini"

# --- pictures ----------------------------------------------------------------------
find "$content" \( -name '*.dds' -o -name '*.bmp' -o -name '*.png' \) -size -64k |
  while read -r picture; do
    folder=$(dirname "$picture")
    prefix=demo
    [ "$folder" = "$content" ] || prefix=$(basename "$folder")
    cp "$picture" "$out/fuzz_image/${prefix}_$(basename "$picture")"
  done
if command -v convert >/dev/null 2>&1; then
  # The forms the game opens, and the ones SDL_image would take in their place.
  convert -size 5x3 gradient:red-blue -alpha set -channel A -evaluate set 50% \
    -define dds:compression=dxt5 -define dds:mipmaps=0 "$out/fuzz_image/im_dxt5.dds"
  convert -size 6x6 gradient:green-white -define dds:compression=dxt1 -define dds:mipmaps=0 \
    "$out/fuzz_image/im_dxt1.dds"
  convert -size 4x2 gradient:yellow-black -define dds:compression=none -define dds:mipmaps=0 \
    "$out/fuzz_image/im_rgb.dds"
  convert -size 7x3 gradient: -type truecolor BMP3:"$out/fuzz_image/im_24.bmp"
  convert -size 7x3 gradient: -type palette BMP3:"$out/fuzz_image/im_8.bmp"
  convert -size 4x4 gradient:red-blue -alpha set "$out/fuzz_image/im.png"
  convert -size 4x4 gradient:red-blue "$out/fuzz_image/im.tga"
  convert -size 8x8 gradient:red-blue -quality 50 "$out/fuzz_image/im.jpg"
fi

# --- sounds ----------------------------------------------------------------------
find "$content" -name '*.wav' -size -64k | while read -r sound; do
  cp "$sound" "$out/fuzz_sound/$(basename "$(dirname "$sound")")_$(basename "$sound")"
done
if command -v sox >/dev/null 2>&1; then
  sox -n -r 8000 -c 1 -b 8 "$out/fuzz_sound/sox_u8.wav" synth 0.01 sine 440
  sox -n -r 11025 -c 2 -b 16 "$out/fuzz_sound/sox_s16_stereo.wav" synth 0.01 sine 300
  sox -n -r 8000 -c 1 -e a-law "$out/fuzz_sound/sox_alaw.wav" synth 0.01 sine 500
fi

# --- wire ---------------------------------------------------------------------------
# A harness input is one byte choosing the receiving thread, then reads: a byte
# giving the read's length minus one, and that many bytes.
w="$out/fuzz_wire"
hello='\020\000\002\000\001\006\000abc\020\006\000Ken'
position='\017\000\002\000\002\000\010\000\000\000\277\000\000\000\000'
pause='\006\000\001\000\040\001'
text='\012\000\001\000\004\007\000hiya'
printf "\\000\\017$hello" >"$w/hello"
printf "\\001\\016$position\\016$position" >"$w/positions"
# A position message cut after its first 7 bytes.
printf '\000\006\017\000\002\000\002\000\010\007\000\000\000\277\000\000\000\000' >"$w/split"
printf "\\000\\035$hello$position\\005$pause" >"$w/together"
printf "\\000\\011$text\\000\\003\\003\\004\\000\\000\\000" >"$w/text_and_empty"
printf '\000\003\004\000\001\000\100\005\005\000\001\000\001' >"$w/unknown_type"
# Two peer notes, the second claiming more health than the first.
note90='\044\000\001\000\004\040\000QS1 health=90 over=0 paused=0'
note95='\044\000\001\000\004\040\000QS1 health=95 over=0 paused=1'
printf "\\000\\043$note90\\043$note95" >"$w/notes_rising"

# --- the shared match's records, back to back ----------------------------------------
r="$out/fuzz_rollback_records"
start='\100\011\000\005\000\000\000\000\002'
end='\100\011\000\006\144\000\000\000\002'
checksum='\100\020\000\002\036\000\000\000\001\002\003\004\005\006\007\010'
input='\100\032\000\001\000\000\000\000\377\377\377\377\001\002\040\000\001\000\377\377\100\000\000\000\000\000'
state1='\100\016\000\010\001\000\000\000\004\000\000\000ab'
state2='\100\016\000\010\001\000\000\000\004\000\002\000cd'
printf "$start$input$checksum$end" >"$r/match"
printf "$state1$state2" >"$r/state"
printf "$input" | head -c 20 >"$r/cut_input"
# A datagram of the side channel (token 0), and the same records as a stream of messages.
printf "QSU1\\000\\000\\000\\000\\000\\000\\000\\000\\036\\000\\001\\000$input" >"$r/datagram"
printf "\\015\\000\\001\\000$start\\036\\000\\001\\000$input" >"$r/messages"

# --- agreement texts and netplay.ini -------------------------------------------------
a="$out/fuzz_agreement"
printf 'QSR1 offer rules=1 hz=60 delay=2 window=8 udp=1 char=00000000deadbeef nonce=0123456789abcdef' >"$a/offer"
printf 'QSR1 offer rules=1 hz=60 delay=auto window=8 udp=0 char=00000000deadbeef nonce=0123456789abcdef' >"$a/offer_auto"
printf 'QSR1 accept rules=1 delay=3 window=8 seed=ffffffffffffffff gravity=3f800000 air=00000000 udp=4041 token=0000000000000001 char=fedcba9876543210' >"$a/accept"
printf 'QSR1 go' >"$a/go"
printf 'QSR1 no reason=pack' >"$a/no"
printf 'ROLLBACK=yes\r\nINPUTDELAY=auto\r\nUDP=no\r\n' >"$a/netplay.ini"
printf 'rollback = no\ninputdelay=8\nudp=yes' >"$a/netplay_lower.ini"

# --- rollback session ----------------------------------------------------------------
# A seed (2 bytes), the side (1), the delay (1), then operations: 0 a tick with
# a 6-byte input, 1 an INPUT (flags and offsets, advantage, count, 32 inputs),
# 2 a checksum, 3 a DESYNC, 4 a STATE, 5 an END, 6 a tick that steps nothing.
r="$out/fuzz_rollback_session"
mkdir -p "$r"
tick='\000\040\000\000\000\000\000'
inputs='\001\000\020\000\020\000\010'
printf "\\001\\000\\001\\002$tick$tick$tick$inputs$tick$tick" >"$r/ticks_and_inputs"
printf "\\002\\000\\000\\002$tick$tick\\002\\001\\001\\002\\003\\004\\005\\006\\007\\010\\003\\036\\000\\000\\000$tick\\004\\024\\001\\000\\006" >"$r/desync_and_state"
printf "\\003\\000\\001\\000$tick\\005\\003\\000\\000\\000\\002\\006" >"$r/end"
echo "fuzz_rollback_session: $(ls "$r" | wc -l) seeds"


# --- replays ----------------------------------------------------------------------
# A network match of 130 steps as the game records one: the header, the start
# state, runs of both players' inputs, three hashes, four overrides of
# fighter 2, a winner.
# Its first 400 bytes stand for a file that a crash cut short.
r="$out/fuzz_replay"
{
  printf '\121\123\113\131\122\105\120\114\001\000\001\000\000\000\003\376\377\377\377\052\000\000\000\000'
  printf '\000\000\000\000\000\000\077\012\327\243\074\001\001\003\113\145\156\227\254\147\101\334\167\040'
  printf '\110\003\113\145\156\227\254\147\101\334\167\040\110\001\141\000\000\000\000\000\000\000\000\000'
  printf '\001\142\000\000\000\000\000\000\000\000\000\005\014\002\000\000\000\277\000\000\000\000\000\000'
  printf '\000\000\000\000\000\000\000\000\310\102\000\000\000\000\000\000\000\000\000\001\000\000\000\000'
  printf '\000\000\000\000\000\377\377\377\377\000\000\000\000\000\000\000\077\000\000\000\000\000\000\000'
  printf '\000\000\000\000\000\000\000\310\102\000\000\000\000\000\000\000\000\001\001\001\000\000\000\000'
  printf '\000\000\000\000\377\377\377\377\000\000\000\000\000\000\000\300\000\000\000\300\315\314\114\075'
  printf '\000\000\000\300\000\000\000\300\315\314\114\075\000\000\000\300\000\000\000\300\315\314\114\075'
  printf '\000\000\000\300\000\000\000\300\315\314\114\075\000\000\000\300\000\000\000\300\315\314\114\075'
  printf '\000\000\000\300\000\000\000\300\315\314\114\075\000\000\000\300\000\000\000\300\315\314\114\075'
  printf '\000\000\000\300\000\000\000\300\315\314\114\075\000\000\000\300\000\000\000\300\315\314\114\075'
  printf '\000\000\000\300\000\000\000\300\315\314\114\075\000\000\000\300\000\000\000\300\315\314\114\075'
  printf '\000\000\000\300\000\000\000\300\315\314\114\075\000\000\000\300\000\000\000\300\315\314\114\075'
  printf '\000\000\000\300\000\000\000\300\315\314\114\075\000\000\000\300\000\000\000\300\315\314\114\075'
  printf '\000\000\000\300\000\000\000\300\315\314\114\075\000\000\000\300\000\000\000\300\315\314\114\075'
  printf '\000\000\000\300\000\000\000\300\315\314\114\075\000\000\000\300\000\000\000\300\315\314\114\075'
  printf '\000\000\000\300\000\000\000\300\315\314\114\075\000\000\000\300\000\000\000\300\315\314\114\075'
  printf '\000\000\000\300\000\000\000\300\315\314\114\075\000\000\000\300\000\000\000\300\315\314\114\075'
  printf '\000\000\000\300\000\000\000\300\315\314\114\075\000\000\000\300\000\000\000\300\315\314\114\075'
  printf '\000\000\000\300\000\000\000\300\315\314\114\075\000\000\000\300\000\000\000\300\315\314\114\075'
  printf '\000\000\000\300\000\000\000\300\315\314\114\075\000\000\000\300\000\000\000\300\315\314\114\075'
  printf '\000\000\000\300\000\000\000\300\315\314\114\075\000\000\000\300\000\000\000\300\315\314\114\075'
  printf '\000\000\000\300\000\000\000\300\315\314\114\075\000\000\000\000\000\000\000\000\000\000\100\100'
  printf '\000\000\200\077\000\000\000\000\000\000\000\100\000\000\000\000\000\000\000\000\052\000\000\000'
  printf '\000\000\000\000\001\000\001\001\001\000\002\000\050\333\175\021\032\316\327\063\001\001\040\000'
  printf '\012\003\026\017\000\014\160\210\017\000\232\231\231\276\236\102\001\001\001\001\000\000\000\000'
  printf '\001\001\001\010\001\024\001\001\040\000\012\001\001\010\001\012\003\014\000\017\004\000\000\000'
  printf '\000\260\013\066\272\226\001\000\012\002\074\333\356\320\331\104\027\233\056\001\001\040\000\012'
  printf '\001\001\010\001\024\003\011\000\000\004\020\000\000\000\216\000\001\001\040\000\012\001\001\010'
  printf '\001\024\002\170\212\025\030\141\215\025\256\241\001\001\040\000\012\004\002\202\001'
} >"$r/network_match.qsr"
head -c 400 "$r/network_match.qsr" >"$r/cut_short.qsr"


for harness in fuzz_settings fuzz_character fuzz_image fuzz_wire fuzz_sound fuzz_sim_state fuzz_rollback_records \
  fuzz_agreement fuzz_replay; do
  echo "$harness: $(ls "$out/$harness" | wc -l) seeds"
done
# Inputs that once crashed a harness seed it too.
if [ -d "$here/tests/fuzz_regressions" ]; then
  for dir in "$here"/tests/fuzz_regressions/*/; do
    [ -d "$dir" ] || continue
    harness=$(basename "$dir")
    mkdir -p "$out/$harness"
    cp "$dir"* "$out/$harness/" 2>/dev/null || true
  done
fi
