#!/bin/bash
# Builds the seed corpora of the fuzz targets from the replies under examples/ and from rows
# of the reply target's own query.
#   fuzz/seed.sh [corpus-dir] [fuzz-build-dir]
# Defaults: build/fuzz/corpus and build/fuzz. One directory per target (reply, reply_columns,
# query_definition, sr_parser, string_parser, sync_parsers, base64); files are named by the hash
# of their content.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/fuzz/corpus}
bin=${2:-$root/build/fuzz}
mkdir -p "$out"/{reply,reply_columns,query_definition,sr_parser,string_parser,sync_parsers,base64}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# put <target> : stdin becomes one corpus file.
put() {
  local f="$tmp/one" h
  cat > "$f"
  [ -s "$f" ] || return 0
  h=$(sha1sum < "$f" | cut -c1-40)
  mv "$f" "$out/$1/$h"
}
# each <target> [prefix] : every line of stdin becomes one corpus file.
each() {
  local line
  while IFS= read -r line || [ -n "$line" ]; do
    [ -n "$line" ] && printf '%s%s' "${2:-}" "$line" | put "$1"
  done
}

replies=$(find "$root/examples" -name 'reply*.txt' | sort)
generated="$tmp/generated.txt"
if [ -x "$bin/fuzz/fuzz_seed_reply" ]; then
  "$bin/fuzz/fuzz_seed_reply" 24 1 > "$generated"
else
  echo "seed.sh: $bin/fuzz/fuzz_seed_reply not built; seeding from examples only" >&2
  : > "$generated"
fi
all="$tmp/all.txt"
cat $replies "$generated" > "$all"
# matches <regex> : every match in the replies, once (none is not an error).
matches() { { grep -oE "$1" "$all" || true; } | sort -u; }

# Reply target: whole replies, single rows, and a few rows with CRLF and without final LF.
for f in $replies "$generated"; do
  [ -s "$f" ] && put reply < "$f"
done
each reply < "$all"
head -n 3 "$generated" | sed 's/$/\r/' | put reply
head -n 2 "$generated" | head -c -1 | put reply
# Beyond one 64 KiB read chunk (the target reads such inputs in real chunks): rows that run
# across the chunk boundary, and one row with a field longer than a chunk.
for _ in $(seq 40); do cat "$all"; done > "$tmp/many.txt"
head -c 75000 "$tmp/many.txt" | put reply
{ head -n 1 "$all" | tr -d '\n'; printf ',%s\n' "$(head -c 70000 /dev/zero | tr '\0' a)"; } | put reply

# Reply rows under column descriptions of their own: a count byte (columns - 1), one byte per
# column (bits 0-1 kind text/int/bool/uuid, 2-3 list depth, 4-5 parser none/string/string with
# empty default/relation), then the reply.
columns_attributes=$'\x07\x00\x00\x03\x01\x02\x04\x00\x01'
columns_relations=$'\x07\x00\x03\x04\x04\x05\x34\x05\x05'
for f in $replies "$generated"; do
  case "$f" in
    *relation*|*path*|"$generated") h=$columns_relations ;;
    *) h=$columns_attributes ;;
  esac
  { printf '%s' "$h"; head -n 4 "$f"; } | put reply_columns
done

# Query definitions: the examples' own.
for f in $(find "$root/examples" -name 'query*.json' | sort); do put query_definition < "$f"; done

# Semantic-relation fields: the seven tokens between the braces of a field.
matches '\{(businessobject|connection|[a-z]+),[^{}]*\}' | sed 's/^{//; s/}$//' | each sr_parser
printf 'businessobject,Part,%s,%s,%s,%s,TRUE' 0123456789ABCDEF0123456789ABCDEF 0123456789ABCDEF0123456789ABCDEF \
  0123456789ABCDEF0123456789ABCDEF AAAAAAAAAAAAAAAAAAAAAAAAAAAAA123 | put sr_parser

# String parser: first byte = separator (low 7 bits) and default-when-empty flag (high bit).
each string_parser ',' < "$all"
matches '\{[^{}]*;[^{}]*\}' | sed 's/^{//; s/}$//' | each string_parser ';'
printf '\xac' | put string_parser

# Synchronization texts: attribute names, LF, values.
pair() { printf '%s\n%s' "$1" "$2" | put sync_parsers; }
pair 'V_Name;V_Revision;XP_Part_Ext.V_Mass' 'Name1;A;3.5'
pair 'V_Name' 'a\;b\\c'
matches '[A-Za-z_][A-Za-z0-9_]*(\.[A-Za-z_][A-Za-z0-9_]*)?(;[A-Za-z_][A-Za-z0-9_.]*)+' | awk 'NR <= 50' |
  while IFS= read -r names; do pair "$names" 'v1;v\;2;v3'; done

# Base64: private data texts, with and without their leading character.
matches '[A-Za-z0-9+/]{8,}={0,2}' | awk 'NR <= 200' | while IFS= read -r b; do
  printf '%s' "$b" | put base64
  printf '%s' "${b:1}" | put base64
done
printf 'SGVsbG8=' | put base64

for t in reply reply_columns query_definition sr_parser string_parser sync_parsers base64; do
  echo "$t: $(ls "$out/$t" | wc -l) seeds"
done
