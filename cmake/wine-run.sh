#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest and the test programs, quietly,
# in a Wine prefix of the build's own (made on first use).
set -euo pipefail
export WINEDEBUG=-all
export WINEPREFIX=${HUELOFT_WINEPREFIX:-${TMPDIR:-/tmp}/hueloft-wine-$(id -u)}
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
[[ -x $wine ]] || wine=$(command -v wine64 || command -v wine)
server=$(dirname "$wine")/wineserver
[[ -x $server ]] || server=$(command -v wineserver)
# The server is started here, detached from this program's output: one that a
# test's own Wine started would hold the test's output pipes open (and CTest
# waiting) until it quits. It stays a minute after its last client.
"$server" -p60 </dev/null >/dev/null 2>&1 || true
exec "$wine" "$@"
