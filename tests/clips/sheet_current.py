"""docs/sounds.png shows the set this build makes: the digest it carries (a PNG text chunk, plain or compressed,
written by tools/sound_sheet.cpp) is the digest of the set's MP3s, names and bytes in order.
Usage: sheet_current.py <clip folder> <png>"""
import hashlib
import os
import struct
import sys
import zlib


def png_text(path, key):
    data = open(path, 'rb').read()
    at = 8
    while at < len(data):
        (length,) = struct.unpack('>I', data[at:at + 4])
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        if kind in (b'tEXt', b'zTXt'):
            name, _, value = body.partition(b'\0')
            if kind == b'zTXt':  # a method byte (0: deflate), then the compressed text
                value = zlib.decompress(value[1:])
            if name == key.encode():
                return value.decode('latin-1')
        at += 12 + length
    return None


def set_digest(folder):
    h = hashlib.sha256()
    for name in sorted(n for n in os.listdir(folder) if n.endswith('.mp3')):
        h.update(name.encode())
        h.update(open(os.path.join(folder, name), 'rb').read())
    return h.hexdigest()


folder, png = sys.argv[1], sys.argv[2]
shown = png_text(png, 'quellon-clips-sha256')
made = set_digest(folder)
if shown != made:
    print(f'{png} shows another set ({shown}) than this build makes ({made}): '
          'run scripts/make_sound_sheet.sh')
    sys.exit(1)
print(f'{png} shows this set')
