#!/usr/bin/env bash
# The throwaway database server of a test run.
#   test-db.sh start DIR TOOL   create a server, one login of each user kind, an
#                               odbcinst.ini/odbc.ini pair and DIR/test-env.ini
#   test-db.sh stop DIR TOOL    stop the server and remove its files
#   test-db.sh tool DIR TOOL ARGS...   run quillchart-db on the test server
# The server's files live under /tmp so that the account running the server can
# reach them even when the build tree sits in a private home folder.
set -euo pipefail

action=$1 dir=$2 tool=$3
shift 3

cluster_of() { cat "$dir/cluster-path" 2>/dev/null || true; }

stop_server() {
  local cluster
  cluster=$(cluster_of)
  if [ -n "$cluster" ] && [ -d "$cluster" ]; then
    "$tool" --data-dir "$cluster/data" stop || true
    rm -rf "$cluster"
  fi
  rm -f "$dir/cluster-path"
}

case "$action" in
start)
  stop_server
  rm -rf "$dir"
  mkdir -p "$dir"
  chmod 700 "$dir"
  cluster=$(mktemp -d /tmp/qc-testdb.XXXXXX)
  chmod 711 "$cluster"
  echo "$cluster" > "$dir/cluster-path"

  driver=$(dpkg -L odbc-postgresql 2>/dev/null | grep '/psqlodbcw\.so$' | head -n 1)
  [ -n "$driver" ] || { echo "psqlODBC (odbc-postgresql) is not installed" >&2; exit 1; }
  cat > "$dir/odbcinst.ini" <<INI
[PostgreSQL Unicode]
Description=PostgreSQL ODBC driver (Unicode version)
Driver=$driver
CommLog=0
Debug=0
INI
  export ODBCSYSINI=$dir ODBCINI=$dir/odbc.ini
  : > "$ODBCINI"

  # Logon windows take at most 20 characters.
  pw() { head -c 12 /dev/urandom | base64 | tr -d '/+=' ; }
  admin_pw=$(pw) doctor_pw=$(pw) doctor2_pw=$(pw) office_pw=$(pw)
  QUILLCHART_ADMIN_PASSWORD=$admin_pw "$tool" --data-dir "$cluster/data" --port 0 --admin-login qc_admin init >/dev/null
  add() { QUILLCHART_ADMIN_PASSWORD=$4 "$tool" --data-dir "$cluster/data" add-user --login "$1" --kind "$2" --last-name "$3" --first-name Test; }
  add qc_doctor 2 Doctor "$doctor_pw"
  add qc_doctor2 2 Doctortwo "$doctor2_pw"
  add qc_office 4 Office "$office_pw"
  port=$(sed -n 's/^port=//p' "$cluster/data/quillchart-db.ini")

  umask 077
  cat > "$dir/test-env.ini" <<INI
[database]
dsn=quillchart
port=$port
data_dir=$cluster/data
socket_dir=$cluster/data/cluster
[sysadmin]
login=qc_admin
password=$admin_pw
[medical]
login=qc_doctor
password=$doctor_pw
[medical2]
login=qc_doctor2
password=$doctor2_pw
[office]
login=qc_office
password=$office_pw
INI
  echo "test server on 127.0.0.1 port $port"
  ;;
stop)
  stop_server
  ;;
tool)
  exec "$tool" --data-dir "$(cluster_of)/data" "$@"
  ;;
*)
  echo "usage: $0 start|stop|tool DIR TOOL [ARGS]" >&2
  exit 2
  ;;
esac
