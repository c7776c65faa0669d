#!/usr/bin/env bash
# Times each get and put of a 4096 x 4096 region through PNG (in process, the
# pair loaded, as the window runs them) against Pillow and ImageMagick
# converting the same pixels at their default settings: BMP -> PNG for a get
# (the get's own BMP output), PNG -> BMP for a put (our PNG). Pillow is timed
# inside Python (open, decode, save), `convert` as a whole process with its
# resource limits raised (Debian's policy refuses the 16384-pixel-wide 4-bit
# image and sends large ones to a disk cache).
# Targets: ours faster than both, every get at most 0.6 x Pillow's time; our
# PNG no more than 10 % larger than theirs.
# A put does more than convert (it also writes the region into the pair), so
# the rows "conv" show our PNG -> BMP conversion alone beside theirs, for
# information (ours writes the working format, 32 bits a pixel, where Pillow
# writes a grey image as an 8-bit BMP).
# Then the sample frame buffer (docs/sample/make_sample_vram.py): each get of
# the whole of it against `optipng -o2` of the same image, target at most
# 1.2 x optipng's size.
# Last, each put of a 16384 x 16384 one-bit PNG into a 1024 x 512 pair, each in
# a process of its own: target, peak memory within the pair plus twice the
# part of the image that lands.
# Usage: bench/png_bench.sh [BUILD_DIR] (default build/release); RUNS=3
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${RUNS:-3}
bin="$build/bench/png_bench"
python=/usr/bin/python3
convert=/usr/bin/convert
optipng=/usr/bin/optipng
[[ -x "$bin" ]] || { echo "build first: $bin is missing" >&2; exit 1; }
[[ -x "$convert" ]] || { echo "ImageMagick's convert is missing (package imagemagick)" >&2; exit 1; }
[[ -x "$optipng" ]] || { echo "optipng is missing (package optipng)" >&2; exit 1; }
"$python" -c 'import PIL' 2>/dev/null || { echo "Pillow is missing (package python3-pil)" >&2; exit 1; }

dir=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$dir"' EXIT
echo "Region 4096 x 4096 of a built pair, files in $dir; medians of $runs runs"
cat >"$dir/policy.xml" <<'XML'
<policymap>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="width" value="64KP"/>
  <policy domain="resource" name="height" value="64KP"/>
  <policy domain="resource" name="area" value="4GP"/>
</policymap>
XML
export MAGICK_CONFIGURE_PATH="$dir"
"$bin" "$dir" "$runs" >"$dir/ours.txt"

median() { sort -g | sed -n "$(((runs + 1) / 2))p"; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.4f", ns / 1e9 }'; }

printf '\n%-13s %-4s %9s %9s %9s %8s %8s\n' case dir ours Pillow convert "vs Pil" "vs IM"
all_fast=1
gets_fast=1
all_small=1
sizes=""
while read -r name get put conv ours_size; do
  # Pillow: get = BMP -> PNG, put = PNG -> BMP.
  read -r pil_get pil_put < <("$python" - "$dir/$name" "$runs" <<'PY'
import sys, time
from PIL import Image
base, runs = sys.argv[1], int(sys.argv[2])
def med(f):
    t = []
    for _ in range(runs):
        s = time.perf_counter(); f(); t.append(time.perf_counter() - s)
    return sorted(t)[len(t) // 2]
def get():
    with Image.open(base + ".bmp") as im: im.save(base + "-pil.png")
def put():
    with Image.open(base + ".png") as im: im.save(base + "-pil.bmp")
print("%.4f %.4f" % (med(get), med(put)))
PY
)
  im_get=() im_put=()
  for _ in $(seq "$runs"); do
    s=$(date +%s%N); "$convert" "$dir/$name.bmp" "$dir/$name-im.png"; e=$(date +%s%N); im_get+=("$(seconds $((e - s)))")
    s=$(date +%s%N); "$convert" "$dir/$name.png" "$dir/$name-im.bmp"; e=$(date +%s%N); im_put+=("$(seconds $((e - s)))")
  done
  ig=$(printf '%s\n' "${im_get[@]}" | median)
  ip=$(printf '%s\n' "${im_put[@]}" | median)
  for d in get put conv; do
    case $d in
      get) o=$get p=$pil_get i=$ig ;;
      put) o=$put p=$pil_put i=$ip ;;
      conv) o=$conv p=$pil_put i=$ip ;;
    esac
    awk -v n="$name" -v d="$d" -v o="$o" -v p="$p" -v i="$i" 'BEGIN {
      printf "%-13s %-4s %9.3f %9.3f %9.3f %8.2f %8.2f\n", n, d, o, p, i, o / p, o / i }'
    [[ $d == conv ]] && continue  # for information: not what a command does
    awk -v o="$o" -v p="$p" -v i="$i" 'BEGIN { exit !(o < p && o < i) }' || all_fast=0
    [[ $d == get ]] && { awk -v o="$o" -v p="$p" 'BEGIN { exit !(o <= 0.6 * p) }' || gets_fast=0; }
  done
  ps=$(stat -c %s "$dir/$name-pil.png")
  is=$(stat -c %s "$dir/$name-im.png")
  sizes+="$(awk -v n="$name" -v o="$ours_size" -v p="$ps" -v i="$is" 'BEGIN {
    printf "%-13s %12d %12d %12d %8.3f %8.3f", n, o, p, i, o / p, o / i }')"$'\n'
  awk -v o="$ours_size" -v p="$ps" -v i="$is" 'BEGIN { exit !(o <= 1.10 * p && o <= 1.10 * i) }' || all_small=0
done <"$dir/ours.txt"

printf '\n%-13s %12s %12s %12s %8s %8s\n' "PNG bytes" ours Pillow convert "vs Pil" "vs IM"
printf '%s' "$sizes"
printf '\n%-13s %9s %9s %8s\n' "PNG read" checked "no Adler" "check"
"$bin" "$dir" "$runs" adler | awk '{ printf "%-13s %9.3f %9.3f %7.1f%%\n", $1, $2, $3, 100 * ($2 - $3) / $3 }'
echo "(\"check\": what verifying the zlib stream's Adler-32 adds to decoding the PNG)"

# The sample frame buffer: smooth tiles, a font, a scene and palette lines.
"$python" "$root/docs/sample/make_sample_vram.py" "$dir/sample" >/dev/null
printf '\n%-13s %9s %12s %12s %8s\n' "sample 1024 x 512" "ours s" "ours bytes" "optipng -o2" ratio
sample_small=1
while read -r name get ours_size; do
  "$optipng" -quiet -o2 -force -out "$dir/sample-$name-opt.png" "$dir/sample-$name.png"
  os=$(stat -c %s "$dir/sample-$name-opt.png")
  awk -v n="$name" -v t="$get" -v o="$ours_size" -v p="$os" 'BEGIN {
    printf "%-17s %9.4f %12d %12d %8.3f\n", n, t, o, p, o / p }'
  awk -v o="$ours_size" -v p="$os" 'BEGIN { exit !(o <= 1.2 * p) }' || sample_small=0
done < <("$bin" sample "$dir/sample.bmp" "$dir" "$runs")

# A put of an image far larger than the pair.
"$bin" big-make "$dir/big.png"
printf '\n%-25s %9s %11s %11s\n' "put of 16384 x 16384" seconds "peak MiB" "bound MiB"
big_small=1
for put in img-put8 "img-put8 palette" img-put4 "img-put4 palette" img-put15 img-put24; do
  read -r t m b < <("$bin" big "$dir/big.png" $put)
  printf '%-25s %9.3f %11.1f %11.1f\n' "$put" "$t" "$m" "$b"
  awk -v m="$m" -v b="$b" 'BEGIN { exit !(m <= b) }' || big_small=0
done

met() { [[ $1 == 1 ]] && echo met || echo NOT met; }
echo
echo "Time target, ours faster than both in every get and put row: $(met $all_fast)"
echo "Get target, every get at most 0.6 x Pillow's time: $(met $gets_fast)"
echo "Size target, ours at most 1.10 x both in every row: $(met $all_small)"
echo "Sample target, every get at most 1.2 x optipng -o2's size: $(met $sample_small)"
echo "Large put target, peak memory within the pair plus twice what lands: $(met $big_small)"
