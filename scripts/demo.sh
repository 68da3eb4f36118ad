#!/usr/bin/env bash
# make demo: a local demo database (created on first use) and doctordesk on it.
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

echo
echo "Demo logins (kept in $("$tool" status | sed -n 's/.*data folder //p')/demo-logins.txt):"
"$tool" demo-logins
echo

program=$build/apps/doctordesk/doctordesk
if [ ! -x "$program" ]; then
  echo "doctordesk is not part of this build yet; the database is ready for 'isql quillchart <login> <password>'."
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display here. On a desktop session run: $program"
  exit 0
fi
exec "$program"
