#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Quillchart needs.
# Quiet and quick when everything is already there; safe to run again.
set -euo pipefail

packages=(
  # build tools
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  # Qt 6: widgets, printing, PDF writing; the offscreen and X11 platforms
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  # showing PDF documents
  libpoppler-qt6-dev
  # database access: unixODBC with its installer library, psqlODBC, SQLite ODBC, MDB Tools, libpq
  unixodbc unixodbc-dev odbcinst odbc-postgresql libsqliteodbc odbc-mdbtools libpq-dev
  # the database server
  postgresql-15 postgresql-client-15
  # encrypted backups and the server's TLS certificate
  libssl-dev openssl
  # pictures, e-mail
  libturbojpeg0-dev libjpeg62-turbo-dev libcurl4-openssl-dev
  # handwriting recognition: Tesseract's library and English data; stroke fonts for test ink
  # and for the samples the stroke reader learns digits from
  libtesseract-dev tesseract-ocr-eng hershey-fonts-data
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev xxd
  # looking at windows and documents
  xvfb xauth poppler-utils
  # the scanning program of the scanned documents tests: scanimage with SANE's test device
  sane-utils
  # systemd-analyze, which checks the file import service's unit in the installer's test
  systemd
  # the local SMTP server of the e-mail tests; a second RTF reader for interoperability tests
  python3-aiosmtpd unrtf
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "These packages are missing and this is not root: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
