#!/usr/bin/env python3
"""Writes fuzz/ppf_corpus: small PPF patches of each version, laid out from
the format's notes, each after the two bytes that give the image's size in
KiB (64 KiB here). Usage: fuzz/make_ppf_corpus.py"""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "ppf_corpus")
os.makedirs(out, exist_ok=True)
for name in os.listdir(out):
    os.remove(os.path.join(out, name))


def ppf(version, undo=False, block=False, diz=b""):
    data = b"PPF%d0" % version + bytes([version - 1]) + b"corpus".ljust(50, b" ")
    if version == 2:
        data += struct.pack("<I", 65536) + bytes(range(256)) * 4
    elif version == 3:
        data += bytes([0, 1 if block else 0, 1 if undo else 0, 0])
        if block:
            data += bytes(range(256)) * 4
    for offset, new in ((0x9330, b"\x01\x02\x03"), (0x100, b"\xAA" * 20)):
        data += struct.pack("<Q" if version == 3 else "<I", offset) + bytes([len(new)]) + new
        if version == 3 and undo:
            data += b"\x00" * len(new)
    if diz:
        data += b"@BEGIN_FILE_ID.DIZ" + diz + b"@END_FILE_ID.DIZ"
        data += struct.pack("<I" if version == 2 else "<H", len(diz))
    return data


cases = {
    "ppf1": ppf(1),
    "ppf2": ppf(2),
    "ppf2-diz": ppf(2, diz=b"Hueloft\r\n"),
    "ppf3": ppf(3),
    "ppf3-undo-block": ppf(3, undo=True, block=True),
    "ppf3-undo-diz": ppf(3, undo=True, diz=b"text"),
}
for name, data in cases.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(struct.pack("<H", 64) + data)
