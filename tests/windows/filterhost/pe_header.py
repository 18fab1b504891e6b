"""The headers of a PE file for a machine (i386 or amd64) and nothing after
them: a library of that bitness as far as its header says, for the test of
the host's bitness message.

    python3 pe_header.py OUT MACHINE
"""
import struct
import sys


def main():
    path, machine = sys.argv[1:3]
    code = {"i386": 0x14C, "amd64": 0x8664}[machine]
    header = bytearray(64)
    header[0:2] = b"MZ"
    header[60:64] = struct.pack("<I", 64)
    with open(path, "wb") as out:
        out.write(bytes(header) + b"PE\0\0" + struct.pack("<H", code) + bytes(18))


if __name__ == "__main__":
    main()
