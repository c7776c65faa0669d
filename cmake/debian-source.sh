#!/usr/bin/env bash
# Unpacks the Debian source package NAME=VERSION into a cache folder outside
# the build and prints that folder: the sources come through apt-get from the
# archives this machine's own apt configuration names, checked by apt against
# the archive's signed indexes, so no address is written anywhere here.
#
# Usage: debian-source.sh NAME VERSION
# The cache is $HUELOFT_CACHE (default: $XDG_CACHE_HOME/hueloft or
# ~/.cache/hueloft); a package once unpacked is not fetched again. apt's
# setup is left as it is: the deb-src lists live in the cache, made from the
# same archives as the system's own "deb" entries.
set -euo pipefail
name=${1:?usage: debian-source.sh NAME VERSION}
version=${2:?usage: debian-source.sh NAME VERSION}

cache=${HUELOFT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/hueloft}/debian-sources
tree="$cache/${name}_${version}"
mkdir -p "$cache"
# Builds running side by side share the cache: one fetches at a time.
exec 9>"$cache/.lock"
flock 9

if [[ -f "$tree/.unpacked" ]]; then
  echo "$tree"
  exit 0
fi

apt_dir="$cache/apt"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/archives/partial"
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir"
  -o "Dir::Cache::archives=$apt_dir/archives"
  -o "APT::Sandbox::User=$(id -un)"
  -o "Debug::NoLocking=1"
)

# The system's "deb" entries, as "deb-src" entries of the same archives.
: >"$apt_dir/sources.list"
if [[ -f /etc/apt/sources.list ]]; then
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >>"$apt_dir/sources.list"
fi
rm -f "$apt_dir/sources.list.d/"*
for file in /etc/apt/sources.list.d/*.sources; do
  [[ -f $file ]] || continue
  sed 's/^Types:.*$/Types: deb-src/' "$file" >"$apt_dir/sources.list.d/$(basename "$file")"
done
for file in /etc/apt/sources.list.d/*.list; do
  [[ -f $file ]] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >"$apt_dir/sources.list.d/$(basename "$file")"
done

# The source indexes are read again once a day.
stamp="$apt_dir/lists/.updated"
if [[ ! -f $stamp || -n $(find "$stamp" -mmin +1440) ]]; then
  apt-get "${apt_options[@]}" -qq update >&2
  touch "$stamp"
fi

work=$(mktemp -d "$cache/.fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get "${apt_options[@]}" -qq source --download-only "$name=$version" >&2)
dsc=("$work"/*.dsc)
[[ -f ${dsc[0]} ]] || { echo "debian-source.sh: apt-get gave no .dsc for $name=$version" >&2; exit 1; }
rm -rf "$tree"
dpkg-source -x "${dsc[0]}" "$work/tree" >&2
touch "$work/tree/.unpacked"
mv "$work/tree" "$tree"
echo "$tree"
