#!/bin/sh
# Raw data for a few layouts: binary, decimal and hexadecimal text.
set -eu
out=$1
printf '\005\002\004\000' > "$out/rgb-binary"; head -c 200 /dev/zero | tr '\0' '\177' >> "$out/rgb-binary"
printf '\003\002\003\004' > "$out/gray16-decimal"; printf '65535\n7\n1\n2\n3\n4\n5\n6\n' >> "$out/gray16-decimal"
printf '\002\001\000\010' > "$out/bits-hex"; printf '0001\n0000\n0001\n0000\n' >> "$out/bits-hex"
