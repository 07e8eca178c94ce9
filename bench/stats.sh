# The talwick-stats rows of bench/run, sourced by it once its own table is printed: the same
# build, the same work directory, hyperfine medians, peak RSS by /usr/bin/time -v. Prints its
# own table and targets.
#
# Rows, on two archives of gen.py's archive mode (a busy board's logs, one a month, dates
# advancing): three years (2024 to 2026) and ten years (2017 to 2026):
#   the import of all of an archive's logs in one command into an empty history, no --today
#   (each log dated by its name), against talwick -Q over the same logs (one file of them all)
#   and against the fastest loading of the same rows into SQLite that we know (sqlite3 copying
#   every table of the history, row for row in key order, from the history attached into
#   tables of the same layout: journal_mode=OFF, synchronous=OFF, locking_mode=EXCLUSIVE, a
#   256 MiB cache; no parsing, no checks);
#   its peak RSS and the history's bytes per entry;
#   one more night (the first day after the archive) into the archive's history and into an
#   empty one (the copy of the history synced before each run, as a history at rest is);
#   every whole-history view (top, trend, hours, weekdays, bulletin, html) against talwick -Q;
#   top --days 30 (a period) on both archives: the same days of entries in both.
# The random-order row: the repeating large log ($LOG, blocks of dates in random order, over
# more than a year) imported with --today, against talwick -Q on it.
#
# BENCH_ARCHIVE_YEARS: the archives' years [3 10].

stats_bin="$build/stats/talwick-stats"
[ -x "$stats_bin" ] || { say "the build made no talwick-stats"; exit 1; }
command -v sqlite3 >/dev/null 2>&1 || { say "bench/run needs the Debian package sqlite3"; exit 1; }
sw="$work/s"
mkdir -p "$sw"
stats_runs="${BENCH_STATS_RUNS:-$runs}"
archive_years="${BENCH_ARCHIVE_YEARS:-3 10}"
load_at_start="$(cut -d ' ' -f 1-3 /proc/loadavg)"

# time_of COMMAND [PREPARE]: the median of hyperfine's runs, in seconds.
time_of() {
  local args=(--warmup 1 --runs "$stats_runs" --style none --export-json "$sw/t.json")
  [ -z "${2:-}" ] || args+=(--prepare "$2")
  (cd "$sw" && hyperfine "${args[@]}" "$1" >/dev/null 2> >(grep -v -e "less than 5 ms" -e "^ *$" >&2))
  python3 -c 'import json; print("%.6f" % json.load(open("'"$sw"'/t.json"))["results"][0]["median"])'
}
rss_of() {
  (cd "$sw" && /usr/bin/time -v -o "$sw/rss.txt" sh -c "$1" > /dev/null)
  awk -F': ' '/Maximum resident set size/ {print $2}' "$sw/rss.txt"
}

fast_load="PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;
PRAGMA cache_size=-262144;"
# fast_load_of HISTORY: the SQL that copies every table of HISTORY, as fast as sqlite3 can.
fast_load_of() {
  printf '%s\nATTACH %s AS h;\nBEGIN;\n' "$fast_load" "'$1'"
  sqlite3 "$1" "SELECT sql || ';' FROM sqlite_master WHERE type = 'table'
    AND name NOT LIKE 'sqlite_%' ORDER BY name"
  sqlite3 "$1" "SELECT 'INSERT INTO main.' || name || ' SELECT * FROM h.' || name || ';'
    FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"
  printf 'COMMIT;\n'
}

declare -A ST SN
stats_rows() {
  local years="$1" start=$((2027 - $1))
  local dir="$sw/a$years" history="$sw/A$years.DB"
  say "talwick-stats: an archive of $years years"
  python3 "$gen" archive "$dir" "$years" --start "$start-01" --jobs "$(nproc)"
  cat "$dir"/max-*.log > "$sw/all$years.log"
  SN[bytes$years]="$(cat "$dir"/max-*.log | wc -c)"
  ST[import$years]="$(time_of "$stats_bin --db $history import -q $dir/max-*.log" \
    "rm -f $history $history-wal $history-shm")"
  rm -f "$history"*
  SN[rss$years]="$(rss_of "$stats_bin --db $history import $dir/max-*.log > $sw/import$years.txt")"
  SN[summary$years]="$(cat "$sw/import$years.txt")"
  sqlite3 "$history" 'PRAGMA wal_checkpoint(TRUNCATE)' >/dev/null
  SN[entries$years]="$(sqlite3 "$history" 'SELECT count(*) FROM entries')"
  SN[size$years]="$(stat -c %s "$history")"
  ST[tq$years]="$(time_of "$talwick $sw/all$years.log -Q > $sw/screen.txt" "rm -f $sw/TALWICK.*")"
  SN[rows$years]="$(sqlite3 "$history" "SELECT (SELECT count(*) FROM sessions)
    + (SELECT count(*) FROM loose_entries) + (SELECT count(*) FROM day_area_counts)
    + (SELECT count(*) FROM caller_area_counts) + (SELECT count(*) FROM day_hours)")"
  fast_load_of "$history" > "$sw/load.sql"
  ST[load$years]="$(time_of "sqlite3 $sw/L.DB < $sw/load.sql" "rm -f $sw/L.DB")"
  rm -f "$sw/L.DB"
  # The next night: the first day after the archive.
  python3 "$gen" archive "$sw/next" 1 --start 2027-01 --jobs 2
  grep -a '^. 01 Jan ' "$sw/next/max-202701.log" > "$sw/max-20270101.log" || true
  ST[night_full$years]="$(time_of "$stats_bin --db $sw/N.DB import -q $sw/max-20270101.log" \
    "cp $history $sw/N.DB && sync $sw/N.DB; rm -f $sw/N.DB-wal $sw/N.DB-shm")"
  ST[night_empty$years]="$(time_of "$stats_bin --db $sw/E.DB import -q $sw/max-20270101.log" \
    "rm -f $sw/E.DB $sw/E.DB-wal $sw/E.DB-shm")"
  rm -rf "$sw/next" "$sw"/N.DB* "$sw"/E.DB*
  for view in top trend hours weekdays bulletin html; do
    ST[$view$years]="$(time_of "$stats_bin --db $history $view > /dev/null")"
  done
  ST[top30_$years]="$(time_of "$stats_bin --db $history --today 2026-12-31 top --days 30 > /dev/null")"
  rm -rf "$dir" "$sw/all$years.log"
}
for years in $archive_years; do stats_rows "$years"; done

say "talwick-stats: the repeating log (random-order)"
ST[import_random]="$(time_of "$stats_bin --db $sw/R.DB import -q --today 1991-12-31 $LOG" \
  "rm -f $sw/R.DB $sw/R.DB-wal $sw/R.DB-shm")"
rm -f "$sw"/R.DB*
ST[tq_random]="$(time_of "$talwick $LOG -Q > $sw/screen.txt" "rm -f $sw/TALWICK.*")"

printf '\ntalwick-stats, archives of one log a month (gen.py archive):\n\n'
srow() { printf '| %-58s | %9s | %9s |\n' "$1" "$2" "$3"; }
srow "row" "median s" "x talwick"
printf '|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..60})" "$(printf -- '-%.0s' {1..10}):" \
  "$(printf -- '-%.0s' {1..10}):"
ratio() { calc "'%.2f' % ($1 / $2)"; }
for years in $archive_years; do
  tq="${ST[tq$years]}"
  srow "$years years: talwick -Q over the logs ($(calc "'%.0f' % (${SN[bytes$years]} / 1e6)") MB)" \
    "$tq" "1.00"
  srow "$years years: import, one command, no --today" "${ST[import$years]}" \
    "$(ratio "${ST[import$years]}" "$tq")"
  srow "$years years: sqlite3, the history's ${SN[rows$years]} rows, fastest load" \
    "${ST[load$years]}" "$(ratio "${ST[load$years]}" "$tq")"
  srow "$years years: one more night into its history" "${ST[night_full$years]}" "-"
  srow "$years years: the same night into an empty history" "${ST[night_empty$years]}" "-"
  for view in top trend hours weekdays bulletin html; do
    srow "$years years: $view, all of the history" "${ST[$view$years]}" \
      "$(ratio "${ST[$view$years]}" "$tq")"
  done
  srow "$years years: top --days 30" "${ST[top30_$years]}" "-"
done
srow "repeating log: import --today (random-order dates)" "${ST[import_random]}" \
  "$(ratio "${ST[import_random]}" "${ST[tq_random]}")"
srow "repeating log: talwick -Q" "${ST[tq_random]}" "1.00"
printf '\n'
for years in $archive_years; do
  printf '%s years: %s; history %s bytes, %s bytes per entry; peak RSS of the import %s MiB\n' \
    "$years" "${SN[summary$years]}" "${SN[size$years]}" \
    "$(calc "'%.1f' % (${SN[size$years]} / ${SN[entries$years]})")" "$(mib "${SN[rss$years]}")"
done
printf 'Load average: %s at the start of these rows, %s at their end\n' "$load_at_start" \
  "$(cut -d ' ' -f 1-3 /proc/loadavg)"
printf '\nTargets (the three-year archive):\n\n'
y=3
case " $archive_years " in *" 3 "*) ;; *) y="${archive_years%% *}" ;; esac
target "import <= 10 x talwick -Q" "${ST[import$y]} <= 10 * ${ST[tq$y]}" \
  "($(ratio "${ST[import$y]}" "${ST[tq$y]}") x)"
target "import peak RSS < 32 MiB" "${SN[rss$y]} < 32 * 1024" "($(mib "${SN[rss$y]}") MiB)"
target "history <= 15 bytes per entry" "${SN[size$y]} <= 15 * ${SN[entries$y]}" \
  "($(calc "'%.1f' % (${SN[size$y]} / ${SN[entries$y]})") bytes)"
target "one more night <= 1.5 x into an empty history" \
  "${ST[night_full$y]} <= 1.5 * ${ST[night_empty$y]}" \
  "($(ratio "${ST[night_full$y]}" "${ST[night_empty$y]}") x)"
for view in top trend hours weekdays bulletin html; do
  target "$view, all of the history <= 2 x talwick -Q" "${ST[$view$y]} <= 2 * ${ST[tq$y]}" \
    "($(ratio "${ST[$view$y]}" "${ST[tq$y]}") x)"
done
