#!/bin/sh
# Builds the ISF decoder fuzz target with clang and runs it.
#   ink/fuzz/run-fuzz.sh [seconds] [work-dir] [libFuzzer options...]
# The working corpus starts from the test files and the kept regression corpus; new
# crashes land in the work directory as crash-* files.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-600}
work=${2:-$root/build-fuzz}
shift $(($# < 2 ? $# : 2))

mkdir -p "$work/corpus"
cp "$root"/ink/tests/data/isf/*.isf "$root"/ink/tests/data/isf/*.dat "$work/corpus/"
cp "$root"/ink/tests/data/fuzz-corpus/* "$work/corpus/" 2>/dev/null || true

clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I "$root" -o "$work/isf_decode_fuzzer" \
    "$here/isf_decode_fuzzer.cpp" \
    "$root/ink/ink_model.cpp" "$root/ink/isf_bits.cpp" "$root/ink/isf_codec.cpp" \
    "$root/ink/isf_compression.cpp" "$root/ink/isf_container.cpp"

cd "$work"
# One job: the build machines are shared.
exec ./isf_decode_fuzzer -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -timeout=10 -print_final_stats=1 "$@" corpus
