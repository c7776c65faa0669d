#!/usr/bin/env bash
# Checks the unpacked Windows zip as Windows would load it: every DLL that a
# program or DLL in it imports is in the programs' folder or is one of
# Windows' own; the programs have the subsystems they need (hueloft.exe
# windowed, the rest console programs); the console programs load none of
# Qt's DLLs (hueloft.com starts hueloft.exe for the window); nothing carries
# symbols or debug information; the README and the licences are there.
# Usage: check_zip.sh OBJDUMP UNPACKED_FOLDER
set -euo pipefail
objdump=${1:?usage: check_zip.sh OBJDUMP UNPACKED_FOLDER}
folder=${2:?usage: check_zip.sh OBJDUMP UNPACKED_FOLDER}
cd "$folder"

# Part of every Windows since 7 (api-ms-win-* are its API sets).
windows_dlls=$(printf ' %s' advapi32.dll authz.dll comdlg32.dll d3d9.dll d3d11.dll d3d12.dll dwmapi.dll \
  dwrite.dll dxgi.dll gdi32.dll imm32.dll kernel32.dll mpr.dll msvcrt.dll netapi32.dll ole32.dll oleaut32.dll \
  setupapi.dll shcore.dll shell32.dll shlwapi.dll user32.dll userenv.dll uxtheme.dll version.dll winmm.dll \
  ws2_32.dll wtsapi32.dll)" "
failures=0
fail() { echo "check_zip.sh: $*" >&2; failures=$((failures + 1)); }

shopt -s nullglob globstar nocaseglob
binaries=(**/*.exe **/*.com **/*.dll)
((${#binaries[@]})) || fail "no programs in $folder"
shipped=" $(for b in *.dll; do printf '%s ' "${b,,}"; done)"
for binary in "${binaries[@]}"; do
  headers=$("$objdump" -p -h -t "$binary")
  while read -r dll; do
    dll=${dll,,}
    [[ $shipped == *" $dll "* || $windows_dlls == *" $dll "* || $dll == api-ms-win-* ]] ||
      fail "$binary loads $dll, which is neither in the zip nor part of Windows"
  done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
  if [[ $binary == *.com || $binary == gaps*.exe ]]; then
    grep -qi 'DLL Name: *Qt6' <<<"$headers" && fail "$binary loads Qt's DLLs, which only the window needs"
  fi
  grep -q '\.debug' <<<"$headers" && fail "$binary has debug sections"
  grep -qx 'no symbols' <<<"$headers" || fail "$binary has symbols"
done

subsystem() { "$objdump" -p "$1" | sed -n 's/^Subsystem[[:space:]]*[0-9a-f]*[[:space:]]*(\(.*\))$/\1/p'; }
for program in *.exe *.com; do
  want="Windows CUI"
  [[ $program == hueloft.exe && -f hueloft.com ]] && want="Windows GUI"
  [[ $(subsystem "$program") == "$want" ]] || fail "$program is a '$(subsystem "$program")' program, not '$want'"
done

[[ -s README.txt ]] || fail "README.txt is missing"
for licence in hueloft libspng libdeflate libzstd xz-utils flac; do
  [[ -s licences/$licence.txt ]] || fail "licences/$licence.txt is missing"
done
if [[ -f hueloft.com ]]; then
  for file in Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll \
    licences/qt6-base.txt licences/common-licenses/LGPL-3.txt; do
    [[ -s $file ]] || fail "$file is missing"
  done
fi
((failures == 0)) || exit 1
echo "$(echo "${binaries[@]}" | wc -w) programs and DLLs, each loading only what is in the zip or in Windows"
