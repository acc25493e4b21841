#!/usr/bin/env python3
"""Writes the result column of tests/data/engine-vectors.tsv.

A second implementation of Varnelle's block cipher, written apart from
the program's engine (engine/) and without reading it, so that a fault in the
engine is not shared here. It does the bit work as the program does: bits are
the characters "0" and "1", a position past the end of a text reads as the
empty text, and sub-key n + 1 is PC-2 of sub-key n.

    python3 tests/data/generate/engine_vectors.py           rewrite the file
    python3 tests/data/generate/engine_vectors.py --check F  compare F's results

The rows (op, password_hex, block_hex) are read from the file and kept in
their order; only result_hex is computed. Python 3, standard library only;
not run by CI.
"""

import argparse
import sys
from pathlib import Path

VECTORS = Path(__file__).resolve().parent.parent / "engine-vectors.tsv"
HEADER = ["op", "password_hex", "block_hex", "result_hex"]
# The test's reader takes the first line as the header and skips "#" lines
# after it, so the label goes second.
LABEL = ("# result_hex written by tests/data/generate/engine_vectors.py, a "
         "separate implementation of the cipher, not by the program's engine")
ROUNDS = 16

# FIPS PUB 46 tables, in the standard's reading order.
IP = [58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
      62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
      57, 49, 41, 33, 25, 17, 9, 1, 59, 51, 43, 35, 27, 19, 11, 3,
      61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7]
IP_INVERSE = [40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
              38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
              36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
              34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9, 49, 17, 57, 25]
E = [32, 1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 9, 8, 9, 10, 11, 12, 13,
     12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25,
     24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1]
P = [16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
     2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30, 6, 22, 11, 4, 25]
PC1 = [57, 49, 41, 33, 25, 17, 9, 1, 58, 50, 42, 34, 26, 18,
       10, 2, 59, 51, 43, 35, 27, 19, 11, 3, 60, 52, 44, 36,
       63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22,
       14, 6, 61, 53, 45, 37, 29, 21, 13, 5, 28, 20, 12, 4]
PC2 = [14, 17, 11, 24, 1, 5, 3, 28, 15, 6, 21, 10,
       23, 19, 12, 4, 26, 8, 16, 7, 27, 20, 13, 2,
       41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
       44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32]
S_BOXES = [
    [14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7,
     0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8,
     4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0,
     15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13],
    [15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10,
     3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15,
     13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9],
    [10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8,
     13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1,
     13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7,
     1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12],
    [7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15,
     13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9,
     10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4,
     3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14],
    [2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9,
     14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6,
     4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14,
     11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3],
    [12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11,
     10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8,
     9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6,
     4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13],
    [4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1,
     13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6,
     1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2,
     6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12],
    [13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7,
     1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2,
     7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8,
     2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11],
]


def table_text(entries):
    """The program keeps its tables as two-digit decimal texts."""
    return "".join("%02d" % entry for entry in entries)


def char_at(text, position):
    """Character `position` (from 1); past the end it is the empty text."""
    return text[position - 1] if 1 <= position <= len(text) else ""


def mid(text, start, count):
    return text[start - 1:start - 1 + count]


def permute_by_table(table, entries, source):
    result = ""
    for k in range(1, 2 * entries, 2):
        result += char_at(source, int(mid(table, k, 2)))
    return result


def exclusive_or(a, b, length):
    # Characters are compared as texts: an empty one differs from a bit and
    # equals another empty one.
    return "".join("0" if char_at(a, i) == char_at(b, i) else "1"
                   for i in range(1, length + 1))


def convert_to_binary(dec):
    """The binary-digit number of dec (14 gives 1110)."""
    result, exponent = 0, 0
    while dec != 0:
        result += (dec % 2) * 10 ** exponent
        exponent += 1
        dec //= 2
    return result


def pad_to_width(piece, width):
    pad_count = (width + 1) - len(piece)
    if pad_count > 1:
        piece = "0" * (pad_count - 1) + piece
    return piece


def convert_to_decimal(group_bits):
    def b(k):
        return int(group_bits[k - 1]) if k <= len(group_bits) else 0
    if len(group_bits) == 2:
        return 2 * b(1) + b(2)
    if len(group_bits) == 4:
        return 8 * b(1) + 4 * b(2) + 2 * b(3) + b(4)
    return sum(b(k) << (8 - k) for k in range(1, 9))


def convert_text_to_bits(source_text):
    bits = ""
    for character in source_text:
        bits += pad_to_width(str(convert_to_binary(ord(character))), 8)
    return bits


def convert_bits_to_text(work):
    return "".join(chr(convert_to_decimal(mid(work, start, 8)))
                   for start in range(1, 65, 8))


class Cipher:
    def __init__(self):
        self.ip_table = table_text(IP)
        self.ip_inverse_table = table_text(IP_INVERSE)
        self.e_table = table_text(E)
        self.p_table = table_text(P)
        self.s_boxes = [table_text(box) for box in S_BOXES]
        self.pc1_table = table_text(PC1)
        self.pc2_table = table_text(PC2)

    def sub_keys(self, password):
        key_bits = convert_text_to_bits(password)
        key_bits = permute_by_table(self.pc1_table, 56, key_bits)
        keys = []
        for _ in range(ROUNDS):
            key_bits = permute_by_table(self.pc2_table, 48, key_bits)
            keys.append(key_bits)
        return keys

    def sbox_step(self, work):
        round_output = ""
        for sbox_no, start in enumerate(range(1, 49, 6)):
            group = mid(work, start, 6)
            row = convert_to_decimal(char_at(group, 1) + char_at(group, 6))
            column = convert_to_decimal(mid(group, 2, 4))
            position = 2 * (16 * row + column) + 1
            value = int(mid(self.s_boxes[sbox_no], position, 2))
            round_output += pad_to_width(str(convert_to_binary(value)), 4)
        return round_output

    def transform(self, password, block_text, decrypting):
        """password and block_text are texts of characters 0 to 255."""
        work = permute_by_table(self.ip_table, 64,
                                convert_text_to_bits(block_text))
        left_half = "".join(char_at(work, i) for i in range(1, 33))
        right_half = "".join(char_at(work, 32 + i) for i in range(1, 33))
        keys = self.sub_keys(password)
        order = range(ROUNDS, 0, -1) if decrypting else range(1, ROUNDS + 1)
        for round_no in order:
            work = permute_by_table(self.e_table, 48, right_half)
            work = exclusive_or(work, keys[round_no - 1], 48)
            work = self.sbox_step(work)
            work = permute_by_table(self.p_table, 32, work)
            left_half, right_half = right_half, exclusive_or(left_half, work, 32)
        work = permute_by_table(self.ip_inverse_table, 64, right_half + left_half)
        return convert_bits_to_text(work)


def to_text(hex_column):
    return bytes.fromhex(hex_column).decode("latin-1")


def to_hex(text):
    return text.encode("latin-1").hex()


def result_hex(cipher, op, password_hex, block_hex):
    if op not in ("encrypt", "decrypt"):
        raise ValueError("unknown op %r" % op)
    return to_hex(cipher.transform(to_text(password_hex), to_text(block_hex),
                                   op == "decrypt"))


def check_tables(cipher):
    """Mistyped tables would pass unseen: hold them to FIPS PUB 46 first.

    Standard DES (rotated key halves) on these tables must give the
    published answers; the program's own schedule differs only in its
    sub-keys."""
    for box in S_BOXES:
        for row in range(4):
            assert sorted(box[16 * row:16 * row + 16]) == list(range(16))
    assert sorted(IP) == list(range(1, 65))
    assert all(IP_INVERSE[IP[i] - 1] == i + 1 for i in range(64))
    assert sorted(P) == list(range(1, 33))
    published = [("133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"),
                 ("0e329232ea6d0d73", "8787878787878787", "0000000000000000"),
                 ("0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"),
                 ("0000000000000000", "0000000000000000", "8ca64de9c1b123a7"),
                 ("ffffffffffffffff", "ffffffffffffffff", "7359b2163e4edc58"),
                 ("3000000000000000", "1000000000000001", "958e6e627a05557b"),
                 ("1111111111111111", "1111111111111111", "f40379ab9e0ec533"),
                 ("0123456789abcdef", "1111111111111111", "17668dfc7292532d"),
                 ("1111111111111111", "0123456789abcdef", "8a5ae1f81ab8f2dd"),
                 ("fedcba9876543210", "0123456789abcdef", "ed39d950fa74bcc4")]
    rotations = [1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1]
    for key_hex, plain_hex, cipher_hex in published:
        cd = permute_by_table(cipher.pc1_table, 56,
                              convert_text_to_bits(to_text(key_hex)))
        c, d, keys = cd[:28], cd[28:], []
        for shift in rotations:
            c, d = c[shift:] + c[:shift], d[shift:] + d[:shift]
            keys.append(permute_by_table(cipher.pc2_table, 48, c + d))
        work = permute_by_table(cipher.ip_table, 64,
                                convert_text_to_bits(to_text(plain_hex)))
        left, right = work[:32], work[32:]
        for key in keys:
            f = cipher.sbox_step(exclusive_or(
                permute_by_table(cipher.e_table, 48, right), key, 48))
            f = permute_by_table(cipher.p_table, 32, f)
            left, right = right, exclusive_or(left, f, 32)
        out = permute_by_table(cipher.ip_inverse_table, 64, right + left)
        assert to_hex(convert_bits_to_text(out)) == cipher_hex, key_hex


def check_schedule(cipher):
    """The sub-key lengths every 8-character password gives."""
    lengths = [len(key) for key in cipher.sub_keys("abcdefgh")]
    assert lengths == [48, 41, 35, 30, 26, 22, 19, 17,
                       16, 15, 14, 13, 12, 11, 10, 9], lengths
    pc1_output = "".join(chr(33 + i) for i in range(56))  # distinct marks
    key = pc1_output
    for _ in range(ROUNDS):
        key = permute_by_table(cipher.pc2_table, 48, key)
    assert key == "".join(pc1_output[i - 1]
                          for i in (14, 24, 1, 52, 4, 55, 30, 47, 19)), key


def read_rows(path):
    """(line number, [op, password_hex, block_hex, result_hex]) per row."""
    lines = path.read_text(encoding="ascii").splitlines()
    if not lines or lines[0].split("\t") != HEADER:
        sys.exit("%s: the first line is not the header %s"
                 % (path, "\t".join(HEADER)))
    rows = []
    for number, line in enumerate(lines[1:], start=2):
        if not line or line.startswith("#"):
            continue
        row = line.split("\t")
        if len(row) != len(HEADER):
            sys.exit("%s:%d: expected %d columns" % (path, number, len(HEADER)))
        rows.append((number, row))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", type=Path, metavar="FILE",
                        help="compare the results in FILE instead of writing")
    arguments = parser.parse_args()

    cipher = Cipher()
    check_tables(cipher)
    check_schedule(cipher)

    path = arguments.check or VECTORS
    rows = read_rows(path)
    computed = [row[:3] + [result_hex(cipher, *row[:3])] for _, row in rows]

    if arguments.check:
        differing = 0
        for (number, row), mine in zip(rows, computed):
            if row[3] != mine[3]:
                differing += 1
                print("%s:%d: %s %s %s: file %s, computed %s"
                      % (path, number, *row[:3], row[3], mine[3]))
        print("%d rows, %d agree, %d differ"
              % (len(rows), len(rows) - differing, differing))
        return 1 if differing else 0

    text = "\n".join(["\t".join(HEADER), LABEL]
                     + ["\t".join(row) for row in computed]) + "\n"
    path.write_text(text, encoding="ascii")
    print("wrote %d rows to %s" % (len(rows), path))
    return 0


if __name__ == "__main__":
    sys.exit(main())
