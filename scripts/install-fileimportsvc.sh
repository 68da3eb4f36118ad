#!/usr/bin/env bash
# Installs fileimportsvc as a systemd service that runs as an unprivileged account of its
# own. Run as root (make install-fileimportsvc does it with sudo); see --help.
set -euo pipefail
umask 022

usage() {
  cat <<'EOF'
Usage: install-fileimportsvc.sh [options]           (as root)
       install-fileimportsvc.sh --uninstall [options]

Installs the file import service: the program, the systemd unit
quillchart-fileimport.service, the system account quillchart-import (user and
group, no login shell, no home), the watched folder and impo_file.ini. Then
enables and starts the service when systemd runs on this computer.

  --login NAME         the database login the service connects with (a user of the
                       Office Staff kind); needed when impo_file.ini is written
  --password-stdin     read that login's password from standard input (one line);
                       otherwise it is asked at the terminal without echo. It is
                       never taken from the command line, and impo_file.ini keeps
                       it encrypted
  --dsn NAME           the ODBC data source (default quillchart)
  --folder DIR         the watched folder (default /srv/quillchart/import)
  --types LIST         the file kinds imported: pdf,jpg,rtf (the default) or a part
  --encryption-key KEY the key the password is encrypted under (default: the
                       service's own)
  --replace-config     write impo_file.ini again; an existing one is otherwise kept
  --system-dsn         write the data source as a system data source (/etc/odbc.ini)
                       for the local server made by quillchart-db
  --data-dir DIR       with --system-dsn: that server's data folder (default: the
                       one quillchart-db uses for root, /var/lib/quillchart)
  --prefix DIR         where the program goes, in DIR/bin (default /usr/local)
  --config-dir DIR     where impo_file.ini goes (default /etc/quillchart/fileimport)
  --account NAME       the service's account and group (default quillchart-import)
  --build-dir DIR      the build tree to take the programs from (default build)
  --root DIR           stage every file under DIR (for packaging): no account is
                       made, files get the account as owner only when it exists
                       here, and systemctl is not called
  --uninstall          remove the unit and the program (found through the unit);
                       the watched folder with its files, impo_file.ini and the log
                       stay
  -h, --help           show this text

The data source: the service's account has no home folder, so it reads only system
data sources. Either give --system-dsn (the local server of quillchart-db), or add a
section for the server to /etc/odbc.ini as `quillchart-db write-dsn` writes it to a
user's ~/.odbc.ini. A data source never holds a login or password.

Where things go:
  PREFIX/bin/fileimportsvc
  /etc/systemd/system/quillchart-fileimport.service
  CONFIG-DIR/impo_file.ini                 readable by the account and root only
  /var/log/quillchart-fileimport/impo_file.log  (and the journal:
                                           journalctl -u quillchart-fileimport)
  FOLDER                                   owned by the account, mode 3770

Accounts that drop files (a scanner's) join the account's group:
  usermod -aG quillchart-import SCANNER-ACCOUNT     (takes effect at its next login)
Their files must be readable by the group (umask 0027 or 0002, not 0077).
EOF
}

die() { echo "install-fileimportsvc: $*" >&2; exit 1; }

repo=$(cd "$(dirname "$0")/.." && pwd)
unit_name=quillchart-fileimport.service
prefix=/usr/local
folder=/srv/quillchart/import
folder_given=0
config_dir=/etc/quillchart/fileimport
account=quillchart-import
login=""
dsn=quillchart
types=pdf,jpg,rtf
encryption_key=""
encryption_key_given=0
password_stdin=0
replace_config=0
system_dsn=0
data_dir=""
build_dir=build
root=""
uninstall=0

# Sets value from "--option=value" or from the next argument.
takes_value() {
  if [ "$has_value" -eq 0 ]; then
    [ $# -ge 2 ] || die "$option needs a value"
    value=$2
    shift_by=2
  fi
}

while [ $# -gt 0 ]; do
  option=$1
  value=""
  case $option in
    --*=*) value=${option#*=}; option=${option%%=*}; has_value=1 ;;
    *) has_value=0 ;;
  esac
  shift_by=1
  case $option in
    --login) takes_value "$@"; login=$value ;;
    --dsn) takes_value "$@"; dsn=$value ;;
    --folder) takes_value "$@"; folder=$value; folder_given=1 ;;
    --types) takes_value "$@"; types=$value ;;
    --encryption-key) takes_value "$@"; encryption_key=$value; encryption_key_given=1 ;;
    --data-dir) takes_value "$@"; data_dir=$value ;;
    --prefix) takes_value "$@"; prefix=$value ;;
    --config-dir) takes_value "$@"; config_dir=$value ;;
    --account) takes_value "$@"; account=$value ;;
    --build-dir) takes_value "$@"; build_dir=$value ;;
    --root) takes_value "$@"; root=$value ;;
    --password-stdin) password_stdin=1 ;;
    --replace-config) replace_config=1 ;;
    --system-dsn) system_dsn=1 ;;
    --uninstall) uninstall=1 ;;
    -h|--help) usage; exit 0 ;;
    *) die "unknown option $option (see --help)" ;;
  esac
  shift "$shift_by"
done

# Paths go into the unit file and the INI as they are: plain absolute paths only.
check_path() {
  [[ $2 =~ ^/[A-Za-z0-9._/+-]*$ ]] && [[ ! $2 =~ (^|/)\.\.?(/|$) ]] ||
    die "$1 must be an absolute path of letters, digits and . _ / + - only: '$2'"
}
check_path --prefix "$prefix"
check_path --folder "$folder"
check_path --config-dir "$config_dir"
[ "$folder" != / ] || die "--folder cannot be /"
# The service has a /tmp of its own (PrivateTmp), so nothing of it may live in the shared one.
for path in "$prefix" "$folder" "$config_dir"; do
  case $path/ in
    /tmp/*|/var/tmp/*) die "$path is in /tmp or /var/tmp, which the service does not see" ;;
  esac
done
[[ $account =~ ^[a-z_][a-z0-9_-]{0,31}$ ]] || die "--account is not a valid account name: '$account'"
[[ $dsn =~ ^[A-Za-z0-9_.-]+$ ]] || die "--dsn may hold letters, digits and _ . - only: '$dsn'"
[ -z "$login" ] || [[ $login =~ ^[A-Za-z0-9_.@-]+$ ]] ||
  die "--login may hold letters, digits and _ . @ - only: '$login'"
[ "$encryption_key_given" -eq 0 ] || [[ $encryption_key =~ ^[[:print:]]+$ && $encryption_key != " "* && $encryption_key != *" " ]] ||
  die "--encryption-key must be printable text without blanks at either end"
if [ -n "$root" ]; then
  root=$(realpath -m "$root")
  [ "$root" != / ] || root=""
fi
file_PDF=0 file_JPG=0 file_RTF=0
IFS=, read -r -a type_list <<<"$types"
[ ${#type_list[@]} -gt 0 ] || die "--types names no file kind"
for kind in "${type_list[@]}"; do
  case ${kind,,} in
    pdf) file_PDF=1 ;;
    jpg|jpeg) file_JPG=1 ;;
    rtf) file_RTF=1 ;;
    *) die "--types takes pdf, jpg and rtf: '$kind'" ;;
  esac
done

staging=0
[ -z "$root" ] || staging=1
is_root=0
[ "$(id -u)" -eq 0 ] && is_root=1
[ "$staging" -eq 1 ] || [ "$is_root" -eq 1 ] || die "run as root (or stage with --root DIR)"
systemd_running=0
[ "$staging" -eq 0 ] && [ -d /run/systemd/system ] && systemd_running=1

binary_dest=$root$prefix/bin/fileimportsvc
unit_dest=$root/etc/systemd/system/$unit_name
ini_dest=$root$config_dir/impo_file.ini
log_dir=/var/log/quillchart-fileimport

if [ "$uninstall" -eq 1 ]; then
  # The installed unit says where the program and the folders are.
  if [ -f "$unit_dest" ]; then
    installed=$(sed -n 's/^ExecStart=//p' "$unit_dest" | head -n 1)
    [[ $installed != */bin/fileimportsvc ]] || binary_dest=$root$installed
    installed=$(sed -n 's/^Environment=QUILLCHART_CONFIG_DIR=//p' "$unit_dest" | head -n 1)
    [ -z "$installed" ] || ini_dest=$root$installed/impo_file.ini
    installed=$(sed -n 's/^ReadWritePaths=//p' "$unit_dest" | head -n 1)
    [ -z "$installed" ] || folder=$installed
  fi
  if [ "$systemd_running" -eq 1 ]; then
    systemctl disable --now "$unit_name" 2>/dev/null || true
  fi
  rm -f "$unit_dest" "$binary_dest"
  [ "$systemd_running" -eq 0 ] || systemctl daemon-reload
  echo "Removed $unit_dest and $binary_dest."
  echo "Kept: the watched folder $root$folder and its files, $ini_dest and $log_dir."
  exit 0
fi

case $build_dir in /*) ;; *) build_dir=$(pwd)/$build_dir ;; esac
binary=$build_dir/apps/fileimportsvc/fileimportsvc
[ -x "$binary" ] || die "no $binary; build it first (make build, or make install-fileimportsvc)"
[ -f "$repo/fileimportsvc/$unit_name" ] || die "no unit template $repo/fileimportsvc/$unit_name"

# An existing impo_file.ini is kept unless --replace-config; its folder is the one watched.
write_ini=1
if [ -e "$ini_dest" ] && [ "$replace_config" -eq 0 ]; then
  write_ini=0
  [ -f "$ini_dest" ] && [ ! -L "$ini_dest" ] || die "$ini_dest is not a regular file"
  ini_folder=$(sed -n 's/^[[:space:]]*source_folder[[:space:]]*=[[:space:]]*//Ip' "$ini_dest" |
               head -n 1 | sed 's/[[:space:]]*$//')
  if [ -n "$ini_folder" ] && [ "$ini_folder" != "$folder" ]; then
    [ "$folder_given" -eq 0 ] ||
      die "$ini_dest watches $ini_folder, not $folder; edit it or give --replace-config"
    check_path "source_folder of $ini_dest" "$ini_folder"
    folder=$ini_folder
  fi
fi

# The password first, so that a cancelled prompt leaves nothing half done.
encrypted=""
if [ "$write_ini" -eq 1 ]; then
  [ -n "$login" ] || die "impo_file.ini is to be written: give the database login with --login"
  password=""
  if [ "$password_stdin" -eq 1 ]; then
    IFS= read -r password || true
  elif [ -t 0 ]; then
    IFS= read -r -s -p "Database password of $login: " password || true
    echo >&2
    IFS= read -r -s -p "The same again: " again || true
    echo >&2
    [ "$password" = "$again" ] || die "the two passwords differ"
    unset again
  else
    die "no terminal to ask the password at: give --password-stdin and the password on standard input"
  fi
  password=${password%$'\r'}
  [ -n "$password" ] || die "no password given"
  key_ini=$(mktemp)
  trap 'rm -f "$key_ini"' EXIT
  if [ "$encryption_key_given" -eq 1 ]; then
    printf '[cfg]\nencryption_key=%s\n' "$encryption_key" >"$key_ini"
  fi
  # printf is a shell builtin: the password reaches the program through a pipe only.
  encrypted=$(printf '%s\n' "$password" | "$binary" --encrypt-password "$key_ini") ||
    die "the password could not be encrypted"
  unset password
fi

# The account: a system user and group, no login shell, no home.
account_exists() { getent passwd "$account" >/dev/null && getent group "$account" >/dev/null; }
if [ "$staging" -eq 0 ]; then
  getent group "$account" >/dev/null || groupadd --system "$account"
  getent passwd "$account" >/dev/null ||
    useradd --system --gid "$account" --no-create-home --home-dir /nonexistent \
      --shell /usr/sbin/nologin --comment "Quillchart file import service" "$account"
fi
chown_ok=0
[ "$is_root" -eq 1 ] && account_exists && chown_ok=1
give_to() { # OWNER:GROUP PATH...
  local owner=$1
  shift
  if [ "$chown_ok" -eq 1 ]; then chown "$owner" "$@"; fi
}

# The program.
install -d -m 0755 "$(dirname "$binary_dest")"
install -m 0755 "$binary" "$binary_dest"
[ "$is_root" -eq 0 ] || chown root:root "$binary_dest"

# The watched folder: the account's, writable by its group (the accounts that drop files),
# setgid so that dropped files keep the group, sticky so that a dropping account removes
# only its own files (the service, owning the folder, removes any), nothing for others.
folder_dest=$root$folder
[ ! -L "$folder_dest" ] || die "$folder_dest is a symbolic link; name the folder itself"
mkdir -p "$folder_dest"
give_to "$account:$account" "$folder_dest"
chmod 3770 "$folder_dest"

# The configuration: impo_file.ini for the account and root only (the account's group
# holds the dropping accounts, so it gets nothing).
install -d -m 0755 "$root$config_dir"
if [ "$write_ini" -eq 1 ]; then
  ini_new=$(umask 077 && mktemp "$root$config_dir/.impo_file.ini.XXXXXX")
  {
    printf '[cfg]\n'
    printf 'source_folder=%s\n' "$folder"
    printf 'user_name=%s\n' "$login"
    printf 'password=%s\n' "$encrypted"
    printf 'file_PDF=%s\nfile_JPG=%s\nfile_RTF=%s\n' "$file_PDF" "$file_JPG" "$file_RTF"
    printf 'checking_time=3\nservice_name=QCSRVFI\n'
    printf 'database_name=%s\n' "$dsn"
    printf 'wait_time=5000\n'
    if [ "$encryption_key_given" -eq 1 ]; then printf 'encryption_key=%s\n' "$encryption_key"; fi
  } >"$ini_new"
  give_to "$account:$account" "$ini_new"
  chmod 0600 "$ini_new"
  mv -f "$ini_new" "$ini_dest"
  echo "Wrote $ini_dest."
else
  give_to "$account:$account" "$ini_dest"
  chmod 0600 "$ini_dest"
  echo "Kept $ini_dest (--replace-config writes it again)."
fi

# The unit, with this installation's paths and account.
install -d -m 0755 "$(dirname "$unit_dest")"
unit_new=$(mktemp "$(dirname "$unit_dest")/.$unit_name.XXXXXX")
sed -e "s|^User=.*|User=$account|" \
    -e "s|^Group=.*|Group=$account|" \
    -e "s|^Environment=QUILLCHART_CONFIG_DIR=.*|Environment=QUILLCHART_CONFIG_DIR=$config_dir|" \
    -e "s|^ExecStart=.*|ExecStart=$prefix/bin/fileimportsvc|" \
    -e "s|^ReadWritePaths=.*|ReadWritePaths=$folder|" \
    "$repo/fileimportsvc/$unit_name" >"$unit_new"
chmod 0644 "$unit_new"
[ "$is_root" -eq 0 ] || chown root:root "$unit_new"
mv -f "$unit_new" "$unit_dest"

# The data source, for the account: a system one.
if [ "$system_dsn" -eq 1 ]; then
  qcdb=$build_dir/apps/quillchart-db/quillchart-db
  [ -x "$qcdb" ] || die "no $qcdb; build it first"
  sysini_dir=/etc
  [ "$staging" -eq 0 ] || sysini_dir=$root/etc
  install -d -m 0755 "$sysini_dir"
  [ -e "$sysini_dir/odbc.ini" ] || install -m 0644 /dev/null "$sysini_dir/odbc.ini"
  ODBCSYSINI=$sysini_dir "$qcdb" write-dsn --system --dsn "$dsn" ${data_dir:+--data-dir "$data_dir"}
elif [ "$staging" -eq 0 ] && ! grep -qs "^[[:space:]]*\[$dsn\]" /etc/odbc.ini; then
  echo "Note: /etc/odbc.ini has no data source \"$dsn\"; the service's account reads only system"
  echo "data sources. Give --system-dsn for the local server, or add one (see --help)."
fi

echo "Installed $binary_dest and $unit_dest; watched folder $folder (account $account)."
if [ "$staging" -eq 1 ]; then
  echo "Staged under $root: no account made, systemctl not called."
elif [ "$systemd_running" -eq 1 ]; then
  systemctl daemon-reload
  systemctl enable "$unit_name"
  systemctl restart "$unit_name"
  echo "Started; its log: $log_dir/impo_file.log and journalctl -u ${unit_name%.service}"
else
  echo "systemd does not run here (a container?): the service is installed but not started."
  echo "Where systemd runs: systemctl daemon-reload && systemctl enable --now $unit_name"
fi
echo "Accounts that drop files join the group: usermod -aG $account ACCOUNT"
