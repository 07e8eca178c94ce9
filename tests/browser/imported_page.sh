#!/bin/sh
# The page talwick-stats makes of an imported log whose area names and area list are hostile,
# checked by the parser and in Chromium like the test publications.
#   imported_page.sh TALWICK_STATS PYTHON PAGE_CHECK AREAS OUT_DIR
set -eu
stats=$1 python=$2 check=$3 areas=$4 out=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# Sessions of four callers; area N is entered in the first N sessions: entries 4, 3, 2, 1.
{
  n=0
  for caller in "Aldo Quern" "Ivo Marchetti" "Dora Finch" "Una Vale"; do
    n=$((n + 1))
    printf '+ 0%s Aug 20:00:00 MAX  %s calling (2400 baud)\n' "$n" "$caller"
    printf ': 0%s Aug 20:00:10 MAX  Msg.area <a&b"c'"'"'d>\n' "$n"
    [ $n -le 3 ] && printf ': 0%s Aug 20:00:20 MAX  Msg.area caf\220_bar\n' "$n"
    [ $n -le 2 ] && printf ': 0%s Aug 20:00:30 MAX  Msg.area </td></tr>\n' "$n"
    [ $n -le 1 ] && printf ': 0%s Aug 20:00:40 MAX  Msg.area FIDONEWS\n' "$n"
    printf '+ 0%s Aug 20:05:00 MAX  %s off-line. Calls=1, Len=5\n' "$n" "$caller"
  done
} >"$work/DAY.LOG"
printf '%s\n' '<A&B"C'"'"'D> <script>alert(1)</script> & "quoted"' \
  'UNREAD_AREA "><img src=x onerror=alert(2)>' >"$work/AREAS.LST"

cd "$work"
"$stats" --db "$work/TALWICK.DB" import --today 2026-08-07 --sysop Jane_Doe -q DAY.LOG
"$stats" --db "$work/TALWICK.DB" html --areas AREAS.LST -o imported.html
for word in Aldo Quern Marchetti Dora Finch Una Vale; do
  if grep -q "$word" imported.html; then
    echo "FAIL: the page names the caller $word"
    exit 1
  fi
done
cp imported.html "$out/imported.html"
"$python" "$check" markup "$out/imported.html" "$areas"
"$python" "$check" browser "$out/imported.html" "$areas" "$out"

# The pages of the last 7, 30 and 365 days, with the board's name: every chart spans the whole
# period (weeks or months without entries included) up to its end.
for days in 7 30 365; do
  "$stats" --db "$work/TALWICK.DB" html --days $days --today 2026-08-07 --areas AREAS.LST \
    --title 'K'"$(printf '\303\244')"'se & <Co> BBS' -o "$out/imported-$days.html"
  grep -q '<p class="board">K'"$(printf '\303\244')"'se &amp; &lt;Co&gt; BBS</p>' \
    "$out/imported-$days.html" || { echo "FAIL: no board name on the $days-day page"; exit 1; }
  "$python" "$check" markup "$out/imported-$days.html" "$areas"
  "$python" "$check" browser "$out/imported-$days.html" "$areas" "$out"
done
