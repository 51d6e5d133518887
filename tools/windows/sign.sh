#!/usr/bin/env bash
# Signs a Windows executable in place (Authenticode, SHA-256) with Debian's
# osslsigncode when a certificate is given, and does nothing otherwise:
#   ZOT_SIGN_PKCS12         a PKCS#12 file holding the key and certificate
#   ZOT_SIGN_PASSWORD_FILE  a file holding its password
#   ZOT_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server (optional)
# The password is read from its file by osslsigncode: it is never on a
# command line or in a log.
#   tools/windows/sign.sh FILE.exe
set -euo pipefail
file=${1:?executable}
[ -n "${ZOT_SIGN_PKCS12:-}" ] || exit 0
[ -f "$ZOT_SIGN_PKCS12" ] || { echo "sign: no certificate file at \$ZOT_SIGN_PKCS12" >&2; exit 1; }
[ -f "${ZOT_SIGN_PASSWORD_FILE:-}" ] || { echo "sign: set ZOT_SIGN_PASSWORD_FILE to the file with its password" >&2; exit 1; }
timestamp=()
[ -n "${ZOT_SIGN_TIMESTAMP_URL:-}" ] && timestamp=(-ts "$ZOT_SIGN_TIMESTAMP_URL")
signed=$file.signed
rm -f "$signed"
osslsigncode sign -pkcs12 "$ZOT_SIGN_PKCS12" -readpass "$ZOT_SIGN_PASSWORD_FILE" -h sha256 \
  -n "ZOT WiFi-Q8R Firmware Update" "${timestamp[@]}" -in "$file" -out "$signed" >/dev/null \
  || { rm -f "$signed"; echo "sign: signing ${file##*/} failed" >&2; exit 1; }
mv "$signed" "$file"
