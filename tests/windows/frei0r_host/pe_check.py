#!/usr/bin/python3 -B
"""fendrel.dll's headers as a Windows frei0r host finds them: it exports the
frei0r functions, by name, and nothing else, imports only system DLLs, has
no link time in its headers (the same sources give the same bytes), and asks
for a movable base and no executable data. With --stripped, as the release
ships it, it also has no symbols and no debug sections; strip writes
SOURCE_DATE_EPOCH into the file header as its time, which is then allowed.

    pe_check.py [--stripped] [--bits 32|64] FENDREL.dll...

--bits also checks the machine it is built for.
"""
import argparse
import sys

import pefile

FREI0R_FUNCTIONS = {"f0r_init", "f0r_deinit", "f0r_get_plugin_info", "f0r_get_param_info", "f0r_construct",
                    "f0r_destruct", "f0r_set_param_value", "f0r_get_param_value", "f0r_update"}
SYSTEM_DLLS = {"KERNEL32.DLL", "MSVCRT.DLL"}
MACHINES = {32: 0x14C, 64: 0x8664}


def section_name(pe, section):
    """A section's name; a long one ("/N") is read from the string table,
    which follows the symbols."""
    name = section.Name.rstrip(b"\0")
    if not name.startswith(b"/"):
        return name.decode()
    table = pe.FILE_HEADER.PointerToSymbolTable + 18 * pe.FILE_HEADER.NumberOfSymbols
    start = table + int(name[1:])
    return pe.__data__[start:pe.__data__.find(b"\0", start)].decode()


def problems(path, stripped, bits):
    pe = pefile.PE(path)
    found = []
    if bits and pe.FILE_HEADER.Machine != MACHINES[bits]:
        found.append(f"is for machine {pe.FILE_HEADER.Machine:#x}, not {bits}-bit x86")
    exports = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    names = {s.name.decode() for s in exports.symbols if s.name} if exports else set()
    if names != FREI0R_FUNCTIONS or len(exports.symbols) != len(FREI0R_FUNCTIONS):
        found.append(f"exports {sorted(names)}, not exactly {sorted(FREI0R_FUNCTIONS)}")
    if exports and pe.get_string_at_rva(exports.struct.Name) != b"fendrel.dll":
        found.append(f"its export table names it {pe.get_string_at_rva(exports.struct.Name)!r}")
    imports = {i.dll.decode().upper() for i in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
    if not imports <= SYSTEM_DLLS:
        found.append(f"imports {sorted(imports - SYSTEM_DLLS)} beside the system DLLs")
    if hasattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT"):
        found.append("has delayed imports")
    times = {} if stripped else {"the file header": pe.FILE_HEADER.TimeDateStamp}
    if exports:
        times["the export table"] = exports.struct.TimeDateStamp
    found += [f"{where} holds the time {value}" for where, value in times.items() if value != 0]
    flags = pe.OPTIONAL_HEADER.DllCharacteristics
    for flag, what in ((0x40, "a movable base"), (0x100, "no executable data")):
        if not flags & flag:
            found.append(f"does not ask for {what}")
    if stripped:
        if pe.FILE_HEADER.NumberOfSymbols:
            found.append(f"has {pe.FILE_HEADER.NumberOfSymbols} symbols")
        debug = [name for name in (section_name(pe, s) for s in pe.sections) if name.startswith(".debug")]
        if debug:
            found.append(f"has debug sections {debug}")
    return [f"{path}: {p}" for p in found]


def main():
    parser = argparse.ArgumentParser(prog="pe_check.py", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--stripped", action="store_true")
    parser.add_argument("--bits", type=int, choices=sorted(MACHINES))
    parser.add_argument("dll", nargs="+")
    args = parser.parse_args()
    found = [p for path in args.dll for p in problems(path, args.stripped, args.bits)]
    for p in found:
        print(p, file=sys.stderr)
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
