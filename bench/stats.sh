# The talwick-stats rows of bench/run, sourced by it once its own table is printed: the same
# build, the same work directory, the same large log ($LOG), hyperfine medians, peak RSS by
# /usr/bin/time -v. Prints its own table and targets.
#
# Rows:
#   import of the large log into an empty history, against talwick -Q on it plus sqlite3 loading
#   the same entries from CSV into a table with the same key and indexes: the rows the import
#   inserts, in its order (written out by bench_entries, which numbers the sessions with the
#   import's own code; the log repeats itself, and every entry talwick counts is a row);
#   top --days 30 on histories of 100,000 and 10,000,000 entries (the same entries a day, so the
#   period holds the same entries in both: the index finds them without a scan);
#   top over all of the 10,000,000-entry history against sqlite3's own GROUP BY on it.

stats_bin="$build/stats/talwick-stats"
[ -x "$stats_bin" ] || { say "the build made no talwick-stats"; exit 1; }
command -v sqlite3 >/dev/null 2>&1 || { say "bench/run needs the Debian package sqlite3"; exit 1; }
sw="$work/s"
mkdir -p "$sw"
stats_runs="${BENCH_STATS_RUNS:-$runs}"
load_at_start="$(cut -d ' ' -f 1-3 /proc/loadavg)"

# time_of COMMAND [PREPARE]: the median of hyperfine's runs, in seconds.
time_of() {
  local args=(--warmup 1 --runs "$stats_runs" --style none --export-json "$sw/t.json")
  [ -z "${2:-}" ] || args+=(--prepare "$2")
  (cd "$sw" && hyperfine "${args[@]}" "$1" >/dev/null)
  python3 -c 'import json; print("%.6f" % json.load(open("'"$sw"'/t.json"))["results"][0]["median"])'
}

schema="CREATE TABLE entries(day INTEGER NOT NULL, time INTEGER NOT NULL, area INTEGER NOT NULL,
 caller INTEGER NOT NULL, session_day INTEGER NOT NULL, session_time INTEGER NOT NULL,
 repeat INTEGER NOT NULL DEFAULT 0,
 PRIMARY KEY(day, time, area, caller, session_day, session_time, repeat)) WITHOUT ROWID;
CREATE INDEX entries_by_area ON entries(area, day);"

say "talwick-stats: import"
import_cmd="$stats_bin --db $sw/I.DB import -q $LOG"
T_import="$(time_of "$import_cmd" "rm -f $sw/I.DB $sw/I.DB-wal $sw/I.DB-shm")"
rm -f "$sw"/I.DB*
(cd "$sw" && /usr/bin/time -v -o "$sw/import.rss" $stats_bin --db $sw/I.DB import $LOG \
   > "$sw/import.txt")
RSS_import="$(awk -F': ' '/Maximum resident set size/ {print $2}' "$sw/import.rss")"
import_summary="$(cat "$sw/import.txt")"
entries_big="$(sqlite3 "$sw/I.DB" 'SELECT count(*) FROM entries')"
"$build/stats/bench_entries" "$LOG" > "$sw/entries.csv"
csv_rows="$(wc -l < "$sw/entries.csv")"
if [ "$csv_rows" != "$entries_big" ]; then
  WARNINGS+=("bench_entries wrote $csv_rows rows where the history holds $entries_big: the sqlite3 load is not of the same entries")
fi
printf '%s\n.mode csv\n.import %s entries\n' "$schema" "$sw/entries.csv" > "$sw/load.sql"
T_load="$(time_of "sqlite3 $sw/L.DB < $sw/load.sql" "rm -f $sw/L.DB")"
T_tq="$(time_of "$talwick $LOG -Q > $sw/screen.txt" "rm -f $sw/TALWICK.*")"
rm -f "$sw"/I.DB* "$sw"/L.DB "$sw/entries.csv"

# A history of COUNT entries, PER_DAY a day up to today, 200 areas, 3,000 callers.
make_history() {
  local file="$1" count="$2" per_day="$3"
  rm -f "$file"*
  "$stats_bin" --db "$file" import -q /dev/null
  sqlite3 "$file" "PRAGMA journal_mode=WAL; BEGIN;
    WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 200)
      INSERT INTO areas(id, name) SELECT k, 'AREA_' || k FROM n;
    WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 3000)
      INSERT INTO callers(id, name) SELECT k, 'CALLER ' || k FROM n;
    WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < $count - 1)
      INSERT INTO entries(day, time, area, caller, session_day, session_time) SELECT
        CAST(julianday('now') - julianday('1900-01-01') AS INTEGER) - k / $per_day,
        (k * 7919) % 86400, 1 + (k * 104729) % 200, 1 + (k * 1299709) % 3000,
        CAST(julianday('now') - julianday('1900-01-01') AS INTEGER) - k / $per_day,
        (k * 7919) % 86400 FROM n;
    COMMIT;" >/dev/null
}
say "talwick-stats: histories of 100,000 and 10,000,000 entries"
per_day=$((100000 / 30))
make_history "$sw/S.DB" 100000 "$per_day"
make_history "$sw/B.DB" 10000000 "$per_day"
T_small30="$(time_of "$stats_bin --db $sw/S.DB top --days 30 > /dev/null")"
T_big30="$(time_of "$stats_bin --db $sw/B.DB top --days 30 > /dev/null")"
T_bigall="$(time_of "$stats_bin --db $sw/B.DB top > /dev/null")"
T_group="$(time_of "sqlite3 $sw/B.DB 'SELECT area, count(*), count(DISTINCT nullif(caller, 0)), min(day), max(day) FROM entries GROUP BY area' > /dev/null")"

printf '\ntalwick-stats (%s of the large log; %s entries in its history):\n\n' \
  "$import_summary" "$entries_big"
printf '| %-50s | %9s |\n' "row" "median s"
printf '|%s|%s|\n' "$(printf -- '-%.0s' {1..52})" "$(printf -- '-%.0s' {1..10}):"
srow() { printf '| %-50s | %9.3f |\n' "$1" "$2"; }
srow "import LOG into an empty history" "$T_import"
srow "talwick -Q LOG" "$T_tq"
srow "sqlite3: the same $entries_big entries, from CSV" "$T_load"
srow "top --days 30, 100,000 entries" "$T_small30"
srow "top --days 30, 10,000,000 entries" "$T_big30"
srow "top, all of 10,000,000 entries" "$T_bigall"
srow "sqlite3: GROUP BY area on 10,000,000 entries" "$T_group"
printf '\nPeak RSS of the import: %s MiB\n' "$(mib "$RSS_import")"
printf 'Load average: %s at the start of these rows, %s at their end\n' "$load_at_start" \
  "$(cut -d ' ' -f 1-3 /proc/loadavg)"
printf '\nTargets:\n\n'
target "import <= 1.5 x (talwick -Q + sqlite3 CSV load)" "$T_import <= 1.5 * ($T_tq + $T_load)" \
  "($(calc "'%.2f' % ($T_import / ($T_tq + $T_load))") x)"
target "top --days 30: 10M entries <= 2 x 100,000" "$T_big30 <= 2 * $T_small30" \
  "($(calc "'%.2f' % ($T_big30 / $T_small30)") x)"
target "top over 10M entries <= 1.5 x sqlite3 GROUP BY" "$T_bigall <= 1.5 * $T_group" \
  "($(calc "'%.2f' % ($T_bigall / $T_group)") x)"
target "import peak RSS < 32 MiB" "$RSS_import < 32 * 1024" "($(mib "$RSS_import") MiB)"
