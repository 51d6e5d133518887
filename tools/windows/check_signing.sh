#!/usr/bin/env bash
# Signing as an organisation with its own certificate meets it: a throwaway
# self-signed code-signing certificate, the installer and the portable zip
# packed with it, and every program checked against it, the installed ones
# and the uninstaller among them.
#   tools/windows/check_signing.sh PROGRAMS_BUILD_DIR WORK_DIR
set -euo pipefail
build=$(realpath "${1:?build directory}")
work=$(realpath -m "${2:?work directory}")
here=$(realpath "$(dirname "$0")")
fail() { echo "signing: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/certificate"
certificate=$work/certificate
# The password is made here and stays in a file of the work folder.
head -c 24 /dev/urandom | base64 >"$certificate/password"
openssl req -x509 -newkey rsa:3072 -nodes -days 2 -subj "/CN=ZOT throwaway code signing" \
  -addext extendedKeyUsage=codeSigning -keyout "$certificate/key.pem" -out "$certificate/cert.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$certificate/key.pem" -in "$certificate/cert.pem" \
  -passout "file:$certificate/password" -out "$certificate/signing.p12"

(cd "$build" && ZOT_SIGN_PKCS12=$certificate/signing.p12 ZOT_SIGN_PASSWORD_FILE=$certificate/password \
  cpack -B "$work/packages" >/dev/null) || fail "packing with the certificate failed"
mkdir -p "$work/portable"
unzip -q "$work"/packages/zot-update-*-windows-portable.zip -d "$work/portable"
for program in "$work"/portable/*/*.exe; do
  osslsigncode verify -CAfile "$certificate/cert.pem" -in "$program" >/dev/null 2>&1 ||
    fail "${program##*/} in the portable zip is not signed"
done
"$here/check_installer.sh" "$(ls "$work"/packages/zot-update-*-setup.exe)" "$work" "$certificate/cert.pem"
