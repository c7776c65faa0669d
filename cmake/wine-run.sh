#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest and the test programs, quietly,
# in a Wine prefix of the build's own (made on first use).
set -euo pipefail
export WINEDEBUG=-all
export WINEPREFIX=${HUELOFT_WINEPREFIX:-${TMPDIR:-/tmp}/hueloft-wine-$(id -u)}
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
[[ -x $wine ]] || wine=$(command -v wine64 || command -v wine)
exec "$wine" "$@"
