#!/usr/bin/env bash
# Runs a reader fuzz target for a number of seconds from its starting corpus:
# bmp_reader_fuzz from fuzz/corpus plus the public BMP test files beside the
# project, png_reader_fuzz from fuzz/png_corpus (made by make_png_corpus.cpp),
# tim_reader_fuzz from fuzz/tim_corpus (made by make_tim_corpus.cpp),
# savestate_reader_fuzz from fuzz/state_corpus (made by make_state_corpus.cpp),
# drawing_list_fuzz from fuzz/drawing_corpus (made by make_drawing_corpus.cpp),
# disc_reader_fuzz from fuzz/disc_corpus, chd_reader_fuzz from fuzz/chd_corpus
# (made by make_chd_corpus.sh),
# ppf_reader_fuzz from fuzz/ppf_corpus (patches of each version, laid out by
# make_ppf_corpus.py),
# the palette file, frame buffer and recipe targets from their corpora made by
# make_corpora.sh.
# Exits non-zero on any crash, leak, sanitizer report, hang or memory blow-up.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
target=${1:?usage: run_fuzz.sh FUZZ_BINARY [SECONDS]}
seconds=${2:-60}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
max_len=8192
case $(basename "$target") in
  png_reader_fuzz*)
    cp "$here"/png_corpus/* "$work/corpus/"
    ;;
  savestate_reader_fuzz*)
    # Packed states of a few MiB of data: the largest seed is about 11 KiB.
    cp "$here"/state_corpus/* "$work/corpus/"
    max_len=16384
    ;;
  palette_file_fuzz*)
    cp "$here"/palette_corpus/* "$work/corpus/"
    ;;
  frame_buffer_fuzz*)
    cp "$here"/frame_buffer_corpus/* "$work/corpus/"
    ;;
  recipe_fuzz*)
    cp "$here"/recipe_corpus/* "$work/corpus/"
    ;;
  tim_reader_fuzz*)
    cp "$here"/tim_corpus/* "$work/corpus/"
    ;;
  drawing_list_fuzz*)
    cp "$here"/drawing_corpus/* "$work/corpus/"
    ;;
  disc_reader_fuzz*)
    # The head of an image vcdxbuild made (from sector 16: volume descriptors
    # and directories), as an .iso and as raw sectors, two cue sheets and a
    # journal of one sector in the old layout and in the marked one.
    cp "$here"/disc_corpus/* "$work/corpus/"
    max_len=16384
    ;;
  ppf_reader_fuzz*)
    cp "$here"/ppf_corpus/* "$work/corpus/"
    ;;
  chd_reader_fuzz*)
    cp "$here"/chd_corpus/* "$work/corpus/"
    max_len=16384
    ;;
  *)
    cp "$here"/corpus/* "$work/corpus/"
    suite="$here/../tests/data/bmpsuite"
    if [[ -d "$suite" ]]; then
      # Only the smaller files: the fuzzer mutates best from short inputs.
      find "$suite" -name '*.bmp' -size -20k -exec cp {} "$work/corpus/" \;
    fi
    ;;
esac
echo "Fuzzing for ${seconds}s from $(ls "$work/corpus" | wc -l) inputs"
"$target" "$work/corpus" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 2>"$work/log" || {
  tail -n 60 "$work/log"
  echo "The fuzzer found a problem; inputs that show it:" >&2
  for f in "$work"/artifacts/*; do
    [[ -e "$f" ]] || continue
    mkdir -p "$here/../build/fuzz-findings"
    cp "$f" "$here/../build/fuzz-findings/"
    echo "  build/fuzz-findings/$(basename "$f")" >&2
  done
  exit 1
}
grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units)' "$work/log" || true
echo "Fuzzing found nothing."
