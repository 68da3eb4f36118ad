#!/bin/sh
# Builds the RTF reader fuzz target with clang and runs it.
#   text/fuzz/run-fuzz.sh [seconds] [work-dir] [libFuzzer options...]
# The working corpus starts from the test files and the kept corpus; new crashes land in
# the work directory as crash-* files.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-600}
work=${2:-$root/build-fuzz-text}
shift $(($# < 2 ? $# : 2))

mkdir -p "$work/corpus"
cp "$root"/text/tests/data/rtf/*.rtf "$work/corpus/"
cp "$here"/corpus/* "$work/corpus/" 2>/dev/null || true

# shellcheck disable=SC2046
clang++ -std=c++20 -O1 -g -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I "$root" $(pkg-config --cflags Qt6Gui) -o "$work/rtf_read_fuzzer" \
    "$here/rtf_read_fuzzer.cpp" "$root/text/rtf_unit.cpp" \
    $(pkg-config --libs Qt6Gui)

cd "$work"
# One job: the build machines are shared.
exec ./rtf_read_fuzzer -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -timeout=10 -print_final_stats=1 -dict="$here/rtf.dict" "$@" corpus
