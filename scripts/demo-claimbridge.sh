#!/usr/bin/env bash
# make demo-claimbridge: the local demo database (as make demo makes it), an EZClaim database
# kept as a SQLite file beside it with the demo's patients that have open bills, and
# claimbridge on both. Log in as the front-desk user of the demo logins.
set -euo pipefail
build=${1:-build}
tool=$build/apps/quillchart-db/quillchart-db

set +e
"$tool" status >/dev/null
state=$?
set -e
case $state in
  4) echo "Creating the local demo server..."
     "$tool" init </dev/null ;;
  3) "$tool" start ;;
esac
"$tool" upgrade
"$tool" write-dsn
"$tool" seed-demo

data=$("$tool" status | sed -n 's/.*data folder //p')
ezclaim=$data/ezclaim-demo.sqlite
office=$(awk '$3 == "Office" {print $1; exit}' "$data/demo-logins.txt")
password=$(awk -v login="$office" '$1 == login {print $2; exit}' "$data/demo-logins.txt")
printf '%s\n' "$password" | "$build/apps/claimbridge/ezclaim-fixture" "$ezclaim" 300 \
    --copy-patients-of "$office"

# claimbridge reads quillez.ini from its folder; point it at the demo's EZClaim file.
config=$build/apps/claimbridge
cat > "$config/quillez.ini" <<INI
[EZClaim]
datafile=$ezclaim
use_local_ezclaim_database=false
[Quillchart]
patient_type=1
INI

echo
echo "Demo logins (kept in $data/demo-logins.txt):"
"$tool" demo-logins
echo
echo "EZClaim demo database: $ezclaim"
echo "claimbridge: log in as $office; tick 'Open Patient List' on both sides."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display here. On a desktop session run: $build/apps/claimbridge/claimbridge"
  exit 0
fi
exec "$build/apps/claimbridge/claimbridge"
