#!/usr/bin/env bash
# test-sample.sh SAMPLE_TOOL: the sample tool writes a collection whose
# nodes follow the catalogue's layout (categories in group 0, words under
# their category's id, Shift_JIS text), and it never replaces a file.
set -euo pipefail
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$tool" "$dir"
python3 - "$dir/pelumo.vek" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:4] == b"VEK\0" and struct.unpack_from("<H", data, 4)[0] == 1, "bad file header"
pos, ids, words = 512 + 36, [], {}
while pos < len(data):
    key, length = struct.unpack_from("<ii", data, pos)
    record = data[pos + 36:pos + 36 + length]
    if key == 0:
        assert length == 68, f"category record of {length} bytes"
        ids.append(struct.unpack_from("<i", record)[0])
        record[4:].split(b"\0")[0].decode("cp932")
    else:
        assert length == 192, f"word record of {length} bytes"
        assert key in ids, f"word filed under unknown category {key}"
        for field in (record[:64], record[64:]):
            assert field[-1] == 0, "text field without terminator"
            text = field.split(b"\0")[0]
            assert text, "empty text field"
            text.decode("cp932")
        words[key] = words.get(key, 0) + 1
    pos += 36 + length
assert pos == len(data), "trailing bytes after the last node"
assert ids == list(range(1, len(ids) + 1)) and len(ids) >= 3, f"category ids {ids}"
assert set(words) == set(ids), "a category without words"
PY

before=$(sha256sum "$dir/pelumo.vek")
if "$tool" "$dir" 2>/dev/null; then
  echo "the sample tool replaced an existing pelumo.vek" >&2
  exit 1
fi
[ "$(sha256sum "$dir/pelumo.vek")" = "$before" ] || { echo "existing pelumo.vek was changed" >&2; exit 1; }
echo "sample collection ok"
