#!/usr/bin/env python3
"""Builds TEPIMOLA.ZIP, the stand-in payload, from the documentation files in doc/.

The archive is laid out byte by byte (stored entries, fixed DOS timestamps, no extra fields),
so the same doc files always give the same archive. Its comment pads it to the length the
program expects and ends in a few characters chosen so that the archive's payload text has
the expected checksum.
"""

import itertools
import pathlib
import struct
import sys
import zlib

HERE = pathlib.Path(__file__).resolve().parent
DOC_DIR = HERE / "doc"

ARCHIVE_LENGTH = 9836
PAYLOAD_CHECKSUM = 214

# Archive order, with the DOS modification time of each entry (even seconds only).
ENTRIES = [
    ("LIESMICH.TXT", (1995, 6, 12, 14, 32, 10)),
    ("FEHLER.TXT", (1995, 6, 12, 14, 47, 36)),
]

COMMENT_TEXT = b"TEPIMOLA - Anleitung und Fehlerliste. Bitte zuerst LIESMICH.TXT lesen."
COMMENT_PAD = b" "
TAIL_ALPHABET = b"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
TAIL_LENGTH = 4

VERSION_MADE_BY = 20  # 2.0, made on MS-DOS (high byte 0)
VERSION_NEEDED = 10  # stored entries need nothing newer
INTERNAL_TEXT = 1  # the entries are text files
EXTERNAL_ARCHIVE = 0x20  # DOS attribute "archive"
MAX_COLUMNS = 78


def dos_date_time(stamp):
    year, month, day, hour, minute, second = stamp
    date = (year - 1980) << 9 | month << 5 | day
    time = hour << 11 | minute << 5 | second // 2
    return date, time


def read_doc(name):
    """The file's bytes, refused unless every line ends in CR LF and fits a DOS screen."""
    data = (DOC_DIR / name).read_bytes()
    lines = data.split(b"\r\n")
    if lines[-1] != b"" or any(b"\n" in line or b"\r" in line for line in lines):
        sys.exit(f"{name}: every line must end in CR LF (was the file converted?)")
    for number, line in enumerate(lines, 1):
        if len(line) > MAX_COLUMNS:
            sys.exit(f"{name}: line {number} is longer than {MAX_COLUMNS} characters")
    return data


def archive_body():
    """Local entries and central directory; returns (bytes, entry count, directory size)."""
    local = bytearray()
    central = bytearray()
    for name, stamp in ENTRIES:
        data = read_doc(name)
        encoded_name = name.encode("ascii")
        date, time = dos_date_time(stamp)
        crc = zlib.crc32(data)
        offset = len(local)
        local += struct.pack(
            "<IHHHHHIIIHH", 0x04034B50, VERSION_NEEDED, 0, 0, time, date, crc,
            len(data), len(data), len(encoded_name), 0)
        local += encoded_name + data
        central += struct.pack(
            "<IHHHHHHIIIHHHHHII", 0x02014B50, VERSION_MADE_BY, VERSION_NEEDED, 0, 0, time,
            date, crc, len(data), len(data), len(encoded_name), 0, 0, 0, INTERNAL_TEXT,
            EXTERNAL_ARCHIVE, offset)
        central += encoded_name
    return bytes(local + central), len(ENTRIES), len(central)


END_RECORD_FORMAT = "<IHHHHIIH"


def end_record(count, directory_size, directory_offset, comment_length):
    """The end of central directory record, without the comment that follows it."""
    return struct.pack(END_RECORD_FORMAT, 0x06054B50, 0, 0, count, count, directory_size,
                       directory_offset, comment_length)


def payload_checksum(data):
    """The checksum of the payload text of `data`: every symbol's value, modulo 256."""
    total = 0
    for start in range(0, len(data), 4):
        group = data[start:start + 4]
        total += sum(byte // 86 * 3 ** i for i, byte in enumerate(group))
        total += sum(byte % 86 for byte in group)
    return total & 255


def build_archive():
    body, count, directory_size = archive_body()
    comment_length = ARCHIVE_LENGTH - len(body) - struct.calcsize(END_RECORD_FORMAT)
    padding = comment_length - len(COMMENT_TEXT) - TAIL_LENGTH
    if padding < 0:
        sys.exit(f"the doc files are {-padding} bytes too long for {ARCHIVE_LENGTH} bytes")
    head = (body + end_record(count, directory_size, len(body) - directory_size, comment_length)
            + COMMENT_TEXT + COMMENT_PAD * padding)
    # Groups of four bytes add up independently, so only the groups the tail touches change.
    split = len(head) // 4 * 4
    fixed = payload_checksum(head[:split])
    for tail in itertools.product(TAIL_ALPHABET, repeat=TAIL_LENGTH):
        if (fixed + payload_checksum(head[split:] + bytes(tail))) & 255 == PAYLOAD_CHECKSUM:
            archive = head + bytes(tail)
            assert len(archive) == ARCHIVE_LENGTH
            assert payload_checksum(archive) == PAYLOAD_CHECKSUM
            return archive
    sys.exit("no comment tail reaches the checksum; change COMMENT_TEXT or TAIL_ALPHABET")


def main():
    output = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else HERE / "TEPIMOLA.ZIP"
    output.write_bytes(build_archive())


if __name__ == "__main__":
    main()
