#!/usr/bin/env bash
# Makes the seed corpus of every fuzz target, and the dictionaries of the text formats, from files
# that our own writers (the seed maker, the skin compiler) and the reference tools (sox, lame,
# twolame, id3v2, oggenc, mpcenc, ffmpeg, zip) make here and now.
#
#   make_corpus.sh SOURCE_DIR BUILD_DIR
#
# Writes BUILD_DIR/fuzz/corpus/<target>/ (one folder per target, replaced whole) and
# BUILD_DIR/fuzz/dict/<target>.dict.
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
corpus=$build/fuzz/corpus
dicts=$build/fuzz/dict
work=$(mktemp -d "${TMPDIR:-/tmp}/wavorium-corpus-XXXXXX")
trap 'rm -rf "$work"' EXIT
q="-loglevel error -y -nostdin"
export SOX_OPTS=-R # the same seeds on every build: sox dithers with a fresh seed otherwise

seed() { # seed TARGET FILE...: copies the files into the target's corpus
    local target=$1
    shift
    mkdir -p "$work/corpus/$target"
    cp "$@" "$work/corpus/$target/"
}
utf16() { # utf16 FILE TEXT: the text as UTF-16LE without a signature
    printf '%b' "$2" | iconv -f UTF-8 -t UTF-16LE > "$1"
}
utf16_bom() { # utf16_bom FILE TEXT: the text as UTF-16LE after its signature
    { printf '\xff\xfe'; printf '%b' "$2" | iconv -f UTF-8 -t UTF-16LE; } > "$1"
}
dict_words() { # dict_words: each line of stdin as a dictionary entry
    sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' -e 's/.*/"&"/'
}
dict_words16() { # dict_words16: each line of stdin as a UTF-16LE dictionary entry
    while IFS= read -r word; do
        printf '"'
        printf '%s' "$word" | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 | tr -s ' \n' ' ' \
            | sed -e 's/^ //' -e 's/ $//' -e 's/\([0-9a-f][0-9a-f]\)/\\x\1/g' -e 's/ //g'
        printf '"\n'
    done
}
# The names our readers of a format look up: the u"Name" literals of their sources.
names_in() {
    grep -oh 'u"[A-Za-z_][A-Za-z0-9_]*"' "$@" | sed -e 's/^u"//' -e 's/"$//' | sort -u
}

mkdir -p "$work/dev" "$work/snd"
cd "$work/snd"

# --- Our own writers: settings, bookmarks, playlists.
WAVORIUM_DEVICE="$work/dev" WAVORIUM_AUDIO=null WAVORIUM_PRESENTER=headless "$build/fuzz/fuzz_seed_maker"
d=$work/dev
seed settings_load "$d/settings_default.xml" "$d/settings_changed.xml"
seed bookmark_file "$d/bookmarks.wav.bm" "$d/one.wav.bm"
seed playlist_m3u "$d/list.m3u"
seed playlist_asx "$d/list.asx"
seed playlist_mtr "$d/list.mtr"
seed playlist_log "$d/list.log" "$d/list.m3u" "$d/list.asx" "$d/list.mtr"
seed xml_load "$d/settings_changed.xml" "$d/bookmarks.wav.bm" "$d/list.asx" "$d/list.mtr" "$d/list.log"
# An 8-bit M3U as a person writes it, with relative and absolute paths.
printf '#EXTM3U\r\n#EXTINF:12,Artist - Title\r\none.wav\r\n#EXTINF:-1,\r\n\\My Documents\\two.mp3\r\n' > m3u8.m3u
seed playlist_m3u m3u8.m3u

# --- Sounds: sources, then each coded form, short so that every run of a target is quick.
sox -n -r 8000 -c 1 -b 16 m8.wav synth 0.3 sine 300-900 gain -3
sox -n -r 22050 -c 2 -b 16 s22.wav synth 0.3 sine 440 sine 660 gain -2
sox -n -r 11025 -c 1 -b 8 m11_8.wav synth 0.2 sine 500 gain -4
sox -n -r 44100 -c 2 -b 16 s44.wav synth 0.4 sine 200-2000 gain -1
sox m8.wav -e ms-adpcm adpcm_sox.wav
sox s22.wav -e ms-adpcm adpcm_sox_stereo.wav
ffmpeg $q -i m8.wav -c:a adpcm_ms adpcm_ffmpeg.wav
sox m8.wav -e gsm-full-rate gsm_sox.wav
ffmpeg $q -i m8.wav -c:a gsm_ms gsm_ffmpeg.wav
ffmpeg $q -i m8.wav -c:a pcm_s16le pcm_ffmpeg.wav
seed wav_header m8.wav s22.wav m11_8.wav adpcm_sox.wav adpcm_sox_stereo.wav adpcm_ffmpeg.wav \
    gsm_sox.wav gsm_ffmpeg.wav pcm_ffmpeg.wav

lame --quiet -t -b 128 s44.wav cbr44.mp3
lame --quiet -V 4 s44.wav vbr44.mp3 # with its tag frame
lame --quiet -t -b 64 --resample 22.05 s22.wav mpeg2_22.mp3
lame --quiet -t -b 16 --resample 8 m8.wav mpeg25_8.mp3
twolame --quiet -b 192 s44.wav layer2.mp2
cp mpeg2_22.mp3 tagged.mp3
id3v2 -1 -t "Title Word" -a "Some Artist" -A "An Album" -y 2021 -c "A comment" -T 7 -g 17 tagged.mp3
seed mp3_frames cbr44.mp3 vbr44.mp3 mpeg2_22.mp3 mpeg25_8.mp3 layer2.mp2 tagged.mp3
seed id3v1 tagged.mp3 mpeg25_8.mp3
tail -c 128 tagged.mp3 > tag_only.bin
seed id3v1 tag_only.bin

oggenc --quiet -q 1 -o vorbis22.ogg s22.wav
oggenc --quiet -q 0 -o vorbis8.ogg m8.wav
seed vorbis_reader vorbis22.ogg vorbis8.ogg

mpcenc --silent --overwrite --telephone s44.wav mpc44.mpc > /dev/null 2>&1
seed mpc_reader mpc44.mpc

ffmpeg $q -i m8.wav -c:a wmav2 -b:a 32k wmav2.wma
ffmpeg $q -i s22.wav -c:a wmav1 -b:a 48k wmav1.wma
seed wma_open wmav2.wma wmav1.wma

# --- Pictures: the decoder tests' BMP files, each behind the byte that sets the read size.
for f in "$src"/tests/platform/fixtures/bmp/*.bmp; do
    name=$(basename "$f")
    { printf '\x00'; cat "$f"; } > "whole_$name"
    { printf '\x01'; cat "$f"; } > "pieces_$name"
    seed bmp_decoder "whole_$name" "pieces_$name"
done

# --- A skin made by the skin compiler, with the bitmap the target provides ("bg"), and its ZIP.
mkdir -p skin
ffmpeg $q -f lavfi -i color=c=gray:s=4x4 -frames:v 1 -pix_fmt bgr24 skin/bg.bmp
cat > skin/fuzz.src <<'SKIN'
skin "Wavorium_500"
devices "P"
workarea 240 268
workarea 480 536
bitmap bg
font small "9 0 0 0 Tahoma"
font big "12 1 0 0 Tahoma"
form Main
  point Size 240 268
  int StartPosition 2
  picture Background bg
  control btnPlay Button
    point Position 10 10
    point Size 4 4
    picture Normal bg 0 0 1 1 3 3 4 4 stretch
    picture Pressed bg
    string Text "Play"
    font Font small
    color Text 0 0 0
  end
  control txtTime Frame
    point Position 10 30
    string Text "00:00"
    font Font big
  end
end
form Dlg
  variant Dlg
    point Size 240 268
    string Devices "P"
    control btnOk Button
      string Action "BUTTON_OK"
    end
  end
  variant DlgWide
    point Size 320 188
    int Fullscreen 1
  end
end
section ButtonKind
  int Border 2
  color Face 200 200 200 0
end
SKIN
"$build/bin/skinc" -q --no-asks skin/fuzz.src -o skin/fuzz.skin --zip skin/fuzz.zip --zip-add skin/bg.bmp
seed skin_loader skin/fuzz.skin
seed zip_walk skin/fuzz.zip
(cd skin && zip -q -0 stored.zip fuzz.src bg.bmp)
seed zip_walk skin/stored.zip

# --- UTF-16 texts: paths, numbers and lines, language files.
utf16 p1 '\\My Documents\\a.wav'
utf16 p2 '%my_documents%\\Songs\\..\\b.mp3'
utf16 p3 '/Storage Card/x.y.z/'
utf16 p4 '%app_path%name.ext'
utf16 p5 '..\\..\\\\a\\.\\b\\'
seed paths p1 p2 p3 p4 p5
utf16 n1 '12.5\r\n-3e4\n0x10 7\r\n'
utf16 n2 ' +0.25,1.5e-3\n\n\r-.5\r'
utf16 n3 '2147483647 -2147483648 99999999999 1e308 1e-400\n'
seed scan_double_read_line n1 n2 n3
utf16_bom lng1 'skin_ProgramName=Wavorium\r\nmsg_Error Something went wrong\r\n=empty key\r\nkey_only\r\n'
printf 'skin_ProgramName=Wavorium\nmsg_Two=two words \n# comment\n' > lng2
seed properties lng1 lng2

# --- Dictionaries.
mkdir -p "$work/dict"
xml_syntax() {
    printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '<' '</' '/>' '>' '="' '"' '<!--' '-->' \
        '<![CDATA[' ']]>' '&amp;' '&lt;' '&#x20AC;' '&#65;' 'encoding="UTF-16"' ' '
}
xml_names=$(names_in "$src"/document/*.cpp "$src"/audio/bookmark.cpp "$src"/foundation/xml*.cpp)
xml_dict=$({ xml_syntax; printf "%s\n" "$xml_names"; } | dict_words)
for target in xml_load settings_load bookmark_file playlist_asx playlist_mtr playlist_log; do
    printf "%s\n" "$xml_dict" > "$work/dict/$target.dict"
done
printf '%s\n' '#EXTM3U' '#EXTINF:' ',' '-1' '\' '/' '..' '.wav' '.mp3' | dict_words > "$work/dict/playlist_m3u.dict"
printf '%s\n' '#EXTM3U' '#EXTINF:' '<ASX' '<Log' '<multitracker' | dict_words >> "$work/dict/playlist_log.dict"
{
    printf '%s\n' '\' '/' '..' '.' ':' '*' '?' '"' '<' '>' '|'
    grep -oh 'u"%[a-z_]*%"' "$src"/foundation/path.cpp | sed -e 's/^u"//' -e 's/"$//'
} | dict_words16 > "$work/dict/paths.dict"
printf '%s\n' '0x' 'e' 'E' '-' '+' '.' ',' ' ' '2147483648' '1e308' | dict_words16 > "$work/dict/scan_double_read_line.dict"
printf '"\\x0d\\x00\\x0a\\x00"\n"\\x0a\\x00"\n' >> "$work/dict/scan_double_read_line.dict"
printf '%s\n' '=' ' ' '#' 'skin_ProgramName' | dict_words > "$work/dict/properties.dict"
printf '%s\n' '=' ' ' 'skin_ProgramName' | dict_words16 >> "$work/dict/properties.dict"

# --- The shell's messages: a client's usual session and the shell's input, as the reader's frames.
le32() { # le32 N...: each number as 4 little-endian bytes
    local n
    for n in "$@"; do
        printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((n & 255)) $((n >> 8 & 255)) $((n >> 16 & 255)) $((n >> 24 & 255)))"
    done
}
mkdir -p "$work/shell"
{ printf '\x07'; le32 1 8 1 1234 2 12 65536 240 320 3 20 65536 0 0 240 26 4 8 65537 1 6 0 5 4 65536; } > "$work/shell/client_session"
{ printf '\x80'; le32 64 28 65536 513 10 20 1 0 0 64 28 65536 514 10 20 0 0 0; } > "$work/shell/shell_input"
{ printf '\x00'; le32 2 12 65536 0 320 3 20 65536 5 5 5 9 999 0 2 4096 1; } > "$work/shell/refused"
seed shell_messages "$work/shell/client_session" "$work/shell/shell_input" "$work/shell/refused"

# OBEX replies: a control byte (bit 0: a CONNECT reply; the rest: the piece size), then the reply.
mkdir -p "$work/obex"
printf '\x01\xa0\x00\x07\x10\x00\x04\x00' > "$work/obex/connect"
printf '\x03\xa0\x00\x0c\x10\x00\x04\x00\xcb\x00\x00\x00\x01' > "$work/obex/connect_id"
printf '\x00\x90\x00\x03' > "$work/obex/put_continue"
seed obex_reply "$work/obex/connect" "$work/obex/connect_id" "$work/obex/put_continue"

# Command channel replies: a control byte (bit 0: the status reply), then the shared stack as
# another process left it, its used length first: a bool true; a status record (state 2, an
# empty path, the 20 format bytes, 61 s) under the bool true; the bool false alone.
mkdir -p "$work/remote"
{ printf '\x00'; le32 1; printf '\x01'; } > "$work/remote/bool_true"
{ printf '\x01'; le32 557 2; head -c 520 /dev/zero; le32 1000 10 2 44100 16 128 1 61000; printf '\x01'; } \
    > "$work/remote/status"
{ printf '\x01'; le32 1; printf '\x00'; } > "$work/remote/status_refused"
seed remote_replies "$work/remote/bool_true" "$work/remote/status" "$work/remote/status_refused"

# Every target must have seeds: a missing one means the script fell behind the targets.
for f in "$src"/fuzz/*.cpp; do
    target=$(basename "$f" .cpp)
    if [ -z "$(ls -A "$work/corpus/$target" 2>/dev/null)" ]; then
        echo "make_corpus.sh: no seeds for fuzz target $target" >&2
        exit 1
    fi
done

rm -rf "$corpus" "$dicts"
mkdir -p "$(dirname "$corpus")"
mv "$work/corpus" "$corpus"
mv "$work/dict" "$dicts"
