#!/usr/bin/env bash
# Seeds the demo on a private server of its own, twice, and checks the charts' handwriting:
# ink, pictures and the ink samples, each readable, and nothing added by the second run.
#   seed_demo_test.sh QUILLCHART_DB INKTOOL SAMPLE_DIR
set -euo pipefail
tool=$1 inktool=$2 samples=$3

work=$(mktemp -d /tmp/qc-demotest.XXXXXX)
chmod 711 "$work"
export ODBCSYSINI=$work ODBCINI=$work/odbc.ini
: > "$ODBCINI"
cleanup() { "$tool" --data-dir "$work/data" stop >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT

QUILLCHART_ADMIN_PASSWORD=$(head -c 12 /dev/urandom | base64 | tr -d '/+=') \
  "$tool" --data-dir "$work/data" --port 0 --admin-login qc_admin init >/dev/null
"$tool" --data-dir "$work/data" seed-demo >/dev/null
"$tool" --data-dir "$work/data" seed-demo >"$work/second-run.txt"

port=$(sed -n 's/^port=//p' "$work/data/quillchart-db.ini")
sql() { psql -h "$work/data/cluster" -p "$port" -U quillchart_dba -d quillchart -qAtX -c "$1"; }

fail() { echo "FAIL: $*" >&2; exit 1; }

[ ! -s "$work/second-run.txt" ] || fail "a second seed-demo changed something: $(cat "$work/second-run.txt")"

# JPEG starts with FF D8; ISF with a tag byte of 0 and a size.
jpeg=$(sql "SELECT count(*) FROM quillchart.table_progress_notes WHERE substr(image_note, 1, 2) = '\xffd8'::bytea")
ink=$(sql "SELECT count(*) FROM quillchart.table_progress_notes WHERE substr(image_note, 1, 1) = '\x00'::bytea")
text_only=$(sql "SELECT count(*) FROM quillchart.table_progress_notes WHERE image_note IS NULL AND text_note <> ''")
[ "$jpeg" -gt 0 ] || fail "no demo note is kept as a picture"
[ "$ink" -gt 0 ] || fail "no demo note holds ink"
[ "$text_only" -gt 0 ] || fail "no demo note is text only"
empty=$(sql "SELECT count(*) FROM quillchart.table_progress_notes WHERE image_note IS NULL AND text_note = ''")
[ "$empty" -eq 0 ] || fail "$empty demo notes hold neither text nor handwriting"

# Every ink payload decodes, the samples with the strokes of their files.
n=0
for id in $(sql "SELECT pn_id FROM quillchart.table_progress_notes WHERE substr(image_note, 1, 1) = '\x00'::bytea"); do
  sql "SELECT encode(image_note, 'hex') FROM quillchart.table_progress_notes WHERE pn_id = $id" \
    | xxd -r -p > "$work/note.isf"
  "$inktool" info "$work/note.isf" > "$work/info.txt" || fail "note $id does not decode"
  grep -q '^strokes: [1-9]' "$work/info.txt" || fail "note $id has no strokes"
  n=$((n + 1))
done
for sample in wpftest_inkcanvas_inkcollection.isf libisfqt_signature.isf; do
  hex=$(xxd -p "$samples/$sample" | tr -d '\n')
  copies=$(sql "SELECT count(*) FROM quillchart.table_progress_notes WHERE image_note = decode('$hex', 'hex')")
  [ "$copies" -gt 0 ] || fail "no demo note holds the sample $sample as it is"
done
# The billing form finds demo codes of each table.
codes=$(sql "SELECT (SELECT count(*) FROM quillchart.icd9diag WHERE billable) > 100
                AND (SELECT count(*) FROM quillchart.hcpcs) > 20
                AND (SELECT count(*) FROM quillchart.cpt_code) > 20")
[ "$codes" = t ] || fail "the demo code tables are nearly empty"
# The demo forms: designs with their paper, and a filled consent form in a chart of each doctor.
forms=$(sql "SELECT (SELECT count(*) FROM quillchart.table_formstudio WHERE substr(form_image, 1, 2) = '\xffd8'::bytea) >= 3
                AND (SELECT count(DISTINCT user_id) FROM quillchart.table_forms_filed WHERE ink IS NOT NULL) = 2")
[ "$forms" = t ] || fail "the demo forms or their filed copies are missing"
# Three days later the demo still opens on a day sheet of today, and tomorrow's list follows.
on_day() {
  sql "SELECT count(*) FROM quillchart.table_appointments a JOIN quillchart.table_users u
         ON u.user_id = a.doctor_id
       WHERE u.login_name IN ('dr_smith', 'dr_jones') AND a.a_date = current_date + $1"
}
today_before=$(on_day 0)
tomorrow_before=$(on_day 1)
[ "$today_before" -gt 0 ] || fail "no demo appointments today"
sql "UPDATE quillchart.table_appointments SET a_date = a_date - 3, created_at = created_at - interval '3 days'
       WHERE a_date IN (current_date, current_date + 1);
     UPDATE quillchart.demo_version SET applied_at = applied_at - interval '3 days'"
"$tool" --data-dir "$work/data" seed-demo >/dev/null
[ "$(on_day 0)" -eq "$today_before" ] \
  || fail "the demo day did not move to today"
[ "$(on_day 1)" -eq "$tomorrow_before" ] \
  || fail "tomorrow's demo appointments did not move with today's"
"$tool" --data-dir "$work/data" seed-demo >"$work/third-run.txt"
[ ! -s "$work/third-run.txt" ] || fail "the demo day moved twice: $(cat "$work/third-run.txt")"

echo "demo notes: $ink with ink ($n decoded), $jpeg as pictures, $text_only text only"
