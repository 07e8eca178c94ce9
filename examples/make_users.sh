#!/usr/bin/env bash
# Writes a small sample user file (USER.BBS layout: 180-byte records) to the file named by the
# first parameter: a handful of callers, some last on today or yesterday, with various last
# message and file areas.
set -euo pipefail
out="${1:?usage: make_users.sh FILE}"

# The text cut to WIDTH, then bytes of code 0 up to WIDTH.
text() {
  local s="${1:0:$2}"
  printf '%s' "$s"
  head -c $(($2 - ${#s})) /dev/zero
}
byte() { printf "\\x$(printf %02x $(($1 & 255)))"; }
le16() { byte "$1"; byte $(($1 >> 8)); }
# An area "37" is stored as "7" then "3".
area() { printf '%s' "${1:1:1}${1:0:1}"; }

# NAME CITY LDATE MSG-AREA FILE-AREA CALLS PRIV [LENGTH-BYTE]
# The length byte says 180-byte records: 9, or 0 in a record an older board wrote.
record() {
  text "$1" 36; text "$2" 36; text "$1" 21; text "555-0100" 15
  le16 0; le16 60; text "PASSWORD" 16; le16 "$6"; le16 1; le16 0; le16 0
  area "$4"; byte 1; byte 0; le16 "$7"
  text "$3" 19; byte "${8:-9}"; le16 0; le16 0; le16 "$6"; le16 0; le16 0
  area "$5"; byte 80; byte 24; le16 0; le16 0
}

export LC_ALL=C
today="$(date +'%e %b %y')"
yesterday="$(date -d yesterday +'%e %b %y' 2>/dev/null || date -v-1d +'%e %b %y')"
{
  record "Aldo Quern" "Quern's Hollow" "$today 08:15:00" 01 01 412 100
  record "Ned Quellbrook" "Quellbrook Mill" "$yesterday 22:40:12" 12 03 97 50
  record "Mary Smith" "Eastfield" "$today 19:02:44" 37 05 31 30
  record "John Doe" "Westbrook" "12 Jul 91 10:00:00" 05 01 4 10 0
  record "Pat Kowalski" "Northgate" "30 Jun 91 17:45:09" 01 02 18 30
  record "Lee Chang" "Southport" "$yesterday 06:30:00" 22 01 250 30
} >"$out"
