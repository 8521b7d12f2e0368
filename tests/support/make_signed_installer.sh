#!/usr/bin/env bash
# Makes throwaway certificates and small Authenticode-signed Windows programs for tests.
#
# Usage: make_signed_installer.sh OUTPUT_DIR
#
# Needs openssl, osslsigncode and x86_64-w64-mingw32-gcc. The 32-bit (PE32) programs are built with
# i686-w64-mingw32-gcc when it is installed, otherwise with the 64-bit compiler in -m32 mode linked
# by GNU ld's i386pe emulation.
#
# Writes into OUTPUT_DIR (created if missing; existing files are replaced):
#   ca.pem, ca.key          the trust anchor: a self-signed CA "O=Quillmere Test,CN=Quillmere Test Root"
#   signing.pem, signing.key
#                           code-signing certificate issued by ca.pem, subject
#                           "CN=Quillmere Installer Signing,O=Quillmere" (RFC 2253), keyUsage
#                           digitalSignature, extendedKeyUsage codeSigning
#   unsigned.exe            a small 64-bit (PE32+) console program, not signed
#   signed.exe              unsigned.exe signed by signing.pem, SHA-256 (the valid installer)
#   signed-sha1.exe         the same, SHA-1 image hash and signature digest
#   overlay-signed.exe      unsigned.exe with the 3 bytes AA BB CC of overlay data appended, signed like
#                           signed.exe (the signer pads the file with zeros to 8 bytes before the table)
#   unsigned32.exe          a small 32-bit (PE32) program, not signed
#   signed32.exe            unsigned32.exe signed by signing.pem, SHA-256
#   intermediate.pem        a CA issued by ca.pem
#   signed-intermediate.exe signed by a code-signing certificate (expected subject) issued by
#                           intermediate.pem; the signature carries the intermediate
#   other-ca.pem            a second CA that is not in ca.pem
#   other-ca-signed.exe     signed by a certificate with the expected subject issued by other-ca.pem
#   selfsigned.exe          signed by a self-signed code-signing certificate with the expected subject
#   noeku.exe               signed by a certificate issued by ca.pem with the expected subject but no
#                           extended key usage extension
#   serverauth.exe          the same with extendedKeyUsage serverAuth only
#   wrongsigner.exe         signed by a valid code-signing certificate issued by ca.pem whose subject
#                           is "CN=Someone Else Signing,O=Someone Else"
#   signed-sha384.exe, signed-sha512.exe
#                           signed like signed.exe with SHA-384 / SHA-512 image hash and signature digest
#   ca-signer.exe           signed by a certificate issued by ca.pem with the expected subject and
#                           codeSigning that is itself a CA (basicConstraints CA:true)
#   serverauth-intermediate.exe
#                           signed by a code-signing certificate (expected subject) issued by an
#                           intermediate CA whose extended key usage is serverAuth only
#   codesign-intermediate.exe
#                           the same through an intermediate CA whose extended key usage is codeSigning
#   rsa1024.exe             signed by a code-signing certificate issued by ca.pem with a 1024-bit RSA key
#   dsa1024.exe, ec-p192.exe, ec-p256.exe
#                           the same with a DSA 1024-bit, an EC P-192 and an EC P-256 key
#   signed-md5.exe          signed.exe's program signed with an MD5 image hash and signature digest
#   sha1-cert.exe, md5-cert.exe
#                           signed (SHA-256) by a code-signing certificate that ca.pem signed with
#                           SHA-1 / MD5
#   sha1-intermediate.exe   signed through an intermediate CA that ca.pem signed with SHA-1
#   timestamped.exe         signed.exe with an RFC 3161 time stamp (built-in authority, tsa.pem)
#   unauthenticated-blob.exe
#                           signed.exe with osslsigncode's unauthenticated blob attribute
#   nested.exe              signed.exe with a second, nested SHA-1 signature (an unauthenticated attribute)
#   signed-v1.4.exe, signed-v1.6.exe
#                           the console program with a version resource declaring product version
#                           1.4.0.0 / 1.6.0.0 (file version 9.8.7.6, to tell the two apart), signed
#                           like signed.exe
# Certificates are valid from now for ten years and signed with SHA-256 unless said otherwise. Keys
# are RSA 2048 without a passphrase, except those named above.
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 OUTPUT_DIR" >&2
  exit 2
fi
out=$1
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in openssl osslsigncode x86_64-w64-mingw32-gcc x86_64-w64-mingw32-windres; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is not installed" >&2; exit 1; }
done

expected_subject="/O=Quillmere/CN=Quillmere Installer Signing"
days=3650

cat >"$work/ext.cnf" <<'EOF'
[req]
distinguished_name = dn
[dn]
[ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[codesign]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[noeku]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
[serverauth]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
[ca_signer]
basicConstraints = critical, CA:true
keyUsage = critical, digitalSignature, keyCertSign
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ca_serverauth]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ca_codesign]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[tsa]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
EOF

# self_signed NAME SUBJECT SECTION: NAME.pem / NAME.key, self-signed with the extensions of SECTION.
self_signed() {
  openssl req -x509 -newkey rsa:2048 -nodes -days "$days" -subj "$2" \
    -config "$work/ext.cnf" -extensions "$3" -keyout "$out/$1.key" -out "$out/$1.pem" 2>/dev/null
}

# issue NAME SUBJECT ISSUER SECTION [KEY [DIGEST]]: NAME.pem / NAME.key issued by ISSUER.pem with
# SECTION's extensions, a key made by `openssl req -newkey KEY` (default rsa:2048), signed by the
# issuer with DIGEST (default sha256).
issue() {
  openssl req -new -newkey "${5:-rsa:2048}" -nodes -subj "$2" -keyout "$out/$1.key" -out "$work/$1.csr" 2>/dev/null
  openssl x509 -req -in "$work/$1.csr" -CA "$out/$3.pem" -CAkey "$out/$3.key" -set_serial "0x$(openssl rand -hex 8)" \
    -days "$days" "-${6:-sha256}" -extfile "$work/ext.cnf" -extensions "$4" -out "$out/$1.pem" 2>/dev/null
}

# sign CERT_CHAIN_PEM KEY DIGEST INPUT OUTPUT [OSSLSIGNCODE_OPTION...]
sign() {
  rm -f "$5"
  osslsigncode sign -certs "$1" -key "$2" -h "$3" -n "Quillmere Setup" "${@:6}" -in "$4" -out "$5" >/dev/null
}

# sign_as NAME OUTPUT [DIGEST [INPUT]]: INPUT (default unsigned.exe) signed with NAME.pem and NAME.key,
# DIGEST (default sha256), as OUTPUT in the output directory.
sign_as() {
  sign "$out/$1.pem" "$out/$1.key" "${3:-sha256}" "${4:-$out/unsigned.exe}" "$out/$2"
}

# sign_through NAME INTERMEDIATE OUTPUT: unsigned.exe signed with NAME.key, the signature carrying
# NAME.pem and then INTERMEDIATE.pem, as OUTPUT.
sign_through() {
  cat "$out/$1.pem" "$out/$2.pem" >"$work/chain-$1.pem"
  sign "$work/chain-$1.pem" "$out/$1.key" sha256 "$out/unsigned.exe" "$out/$3"
}

self_signed ca "/O=Quillmere Test/CN=Quillmere Test Root" ca
issue signing "$expected_subject" ca codesign
issue intermediate "/O=Quillmere Test/CN=Quillmere Test Intermediate" ca ca
issue signing-via-intermediate "$expected_subject" intermediate codesign
self_signed other-ca "/O=Other Test/CN=Other Test Root" ca
issue other-ca-signing "$expected_subject" other-ca codesign
self_signed selfsigned "$expected_subject" codesign
issue noeku "$expected_subject" ca noeku
issue serverauth "$expected_subject" ca serverauth
issue wrongsigner "/O=Someone Else/CN=Someone Else Signing" ca codesign
issue ca-signer "$expected_subject" ca ca_signer
issue intermediate-serverauth "/O=Quillmere Test/CN=Quillmere Test Web Intermediate" ca ca_serverauth
issue signing-via-serverauth "$expected_subject" intermediate-serverauth codesign
issue intermediate-codesign "/O=Quillmere Test/CN=Quillmere Test Code Intermediate" ca ca_codesign
issue signing-via-codesign "$expected_subject" intermediate-codesign codesign
issue rsa1024 "$expected_subject" ca codesign rsa:1024
openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -out "$work/dsa1024.param" 2>/dev/null
issue dsa1024 "$expected_subject" ca codesign "dsa:$work/dsa1024.param"
openssl ecparam -name prime192v1 -out "$work/p192.param"
issue ec-p192 "$expected_subject" ca codesign "ec:$work/p192.param"
openssl ecparam -name prime256v1 -out "$work/p256.param"
issue ec-p256 "$expected_subject" ca codesign "ec:$work/p256.param"
issue sha1-cert "$expected_subject" ca codesign rsa:2048 sha1
issue md5-cert "$expected_subject" ca codesign rsa:2048 md5
issue intermediate-sha1 "/O=Quillmere Test/CN=Quillmere Test SHA-1 Intermediate" ca ca rsa:2048 sha1
issue signing-via-sha1 "$expected_subject" intermediate-sha1 codesign
issue tsa "/O=Quillmere Test/CN=Quillmere Test Time Stamps" ca tsa

# The programs: a console program with the C runtime (several sections), and a 32-bit one without.
cat >"$work/hello.c" <<'EOF'
#include <stdio.h>
int main(void) { puts("Quillmere setup"); return 0; }
EOF
cat >"$work/tiny.c" <<'EOF'
int start(void) { return 42; }
EOF
x86_64-w64-mingw32-gcc -O2 -s -o "$out/unsigned.exe" "$work/hello.c"
# versioned A,B,C,D: the console program declaring product version A.B.C.D, as
# $work/versioned-A,B,C,D.exe.
versioned() {
  cat >"$work/version.rc" <<RC
1 VERSIONINFO
FILEVERSION 9,8,7,6
PRODUCTVERSION $1
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "080404b0"
    BEGIN
      VALUE "ProductName", "Quillmere Setup"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x804, 1200
  END
END
RC
  x86_64-w64-mingw32-windres "$work/version.rc" -O coff -o "$work/version.o"
  x86_64-w64-mingw32-gcc -O2 -s -o "$work/versioned-$1.exe" "$work/hello.c" "$work/version.o"
}
if command -v i686-w64-mingw32-gcc >/dev/null; then
  i686-w64-mingw32-gcc -O2 -s -nostdlib -Wl,--entry=_start -o "$out/unsigned32.exe" "$work/tiny.c"
else
  x86_64-w64-mingw32-gcc -m32 -O2 -c -o "$work/tiny32.o" "$work/tiny.c"
  ld -m i386pe -s --entry=_start --subsystem console -o "$out/unsigned32.exe" "$work/tiny32.o"
fi

sign_as signing signed.exe
sign_as signing signed-sha1.exe sha1
sign_as signing signed32.exe sha256 "$out/unsigned32.exe"
{ cat "$out/unsigned.exe"; printf '\xaa\xbb\xcc'; } >"$work/overlay.exe"
sign_as signing overlay-signed.exe sha256 "$work/overlay.exe"
sign_through signing-via-intermediate intermediate signed-intermediate.exe
sign_as other-ca-signing other-ca-signed.exe
sign_as selfsigned selfsigned.exe
sign_as noeku noeku.exe
sign_as serverauth serverauth.exe
sign_as wrongsigner wrongsigner.exe
sign_as signing signed-sha384.exe sha384
sign_as signing signed-sha512.exe sha512
sign_as ca-signer ca-signer.exe
sign_through signing-via-serverauth intermediate-serverauth serverauth-intermediate.exe
sign_through signing-via-codesign intermediate-codesign codesign-intermediate.exe
sign_as rsa1024 rsa1024.exe
sign_as dsa1024 dsa1024.exe
sign_as ec-p192 ec-p192.exe
sign_as ec-p256 ec-p256.exe
sign_as signing signed-md5.exe md5
sign_as sha1-cert sha1-cert.exe
sign_as md5-cert md5-cert.exe
sign_through signing-via-sha1 intermediate-sha1 sha1-intermediate.exe
sign "$out/signing.pem" "$out/signing.key" sha256 "$out/unsigned.exe" "$out/timestamped.exe" \
  -TSA-certs "$out/tsa.pem" -TSA-key "$out/tsa.key" -TSA-time "$(date +%s)"
sign "$out/signing.pem" "$out/signing.key" sha256 "$out/unsigned.exe" "$out/unauthenticated-blob.exe" -addUnauthenticatedBlob
rm -f "$out/nested.exe"
osslsigncode sign -nest -certs "$out/signing.pem" -key "$out/signing.key" -h sha1 -in "$out/signed.exe" \
  -out "$out/nested.exe" >/dev/null
versioned 1,4,0,0
sign_as signing signed-v1.4.exe sha256 "$work/versioned-1,4,0,0.exe"
versioned 1,6,0,0
sign_as signing signed-v1.6.exe sha256 "$work/versioned-1,6,0,0.exe"
