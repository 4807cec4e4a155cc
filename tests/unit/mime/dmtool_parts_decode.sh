#!/bin/sh
# dmtool parts and dmtool decode on the MIME fixtures: every part listed
# with its type and name, and every expected part decoded byte for byte.
# Usage: dmtool_parts_decode.sh DMTOOL FIXTURE-DIR
set -eu
dmtool=$1
dir=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail=0

"$dmtool" parts "$dir/mixed.eml" > "$out/parts"
for want in '^-  multipart/mixed  7bit  4 parts$' \
            '^    0\.1  text/html  base64  charset=utf-8  264 bytes$' \
            '^  1  application/pdf  base64  name="Bericht für März.pdf"  784 bytes$' \
            '^  2  image/png  base64  name="éléphant.png"  1008 bytes$' \
            '^  3  text/plain  7bit  charset=us-ascii  name="résumé-notes.txt"  18 bytes$'; do
  grep -q "$want" "$out/parts" || { echo "parts: no line matching $want"; cat "$out/parts"; fail=1; }
done
"$dmtool" parts "$dir/digest.eml" | grep -q '^  1  message/rfc822  7bit  from="René <rene@example.net>" subject="Second message"' ||
  { echo "digest parts not listed as messages"; fail=1; }

for f in "$dir"/*.decoded*; do
  base=${f%.decoded*}
  n=${f##*.decoded}
  "$dmtool" decode "$base" "$n" "$out/got" || { echo "decode $base $n failed"; fail=1; continue; }
  cmp -s "$f" "$out/got" || { echo "decode $base $n: wrong bytes"; fail=1; }
done
"$dmtool" decode "$dir/latin1.eml" 0 - --utf8 | grep -q 'Ça va très bien' || { echo "--utf8 text"; fail=1; }
if "$dmtool" decode "$dir/mixed.eml" 9 "$out/none" 2>/dev/null; then echo "part 9 does not exist"; fail=1; fi

# One numbering: the "-" that parts shows for a multipart is what decode takes.
printf 'Content-Type: multipart/mixed; boundary=b\n\nno parts here\n' > "$out/empty.eml"
"$dmtool" parts "$out/empty.eml" | grep -q '^-  multipart/mixed  7bit  14 bytes$' || { echo "empty multipart not listed as -"; fail=1; }
"$dmtool" decode "$out/empty.eml" - - | grep -q '^no parts here$' || { echo "decode - of a multipart without parts"; fail=1; }
"$dmtool" decode "$dir/mixed.eml" - "$out/none" 2>&1 | grep -q 'is a multipart' || { echo "decode - of a multipart with parts"; fail=1; }
# Quotes and backslashes in a name cannot end the field.
printf 'Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain; name="a \\"q\\" \\\\.txt"\n\nx\n--b--\n' > "$out/quote.eml"
"$dmtool" parts "$out/quote.eml" | grep -qF '  0  text/plain  7bit  name="a \"q\" \\.txt"  1 bytes' || { echo "quotes in names not escaped"; "$dmtool" parts "$out/quote.eml"; fail=1; }
# A command's --help is its usage.
for c in newmail decode parts; do
  "$dmtool" $c --help | grep -q "^usage: dmtool $c " || { echo "$c --help"; fail=1; }
done
exit $fail
