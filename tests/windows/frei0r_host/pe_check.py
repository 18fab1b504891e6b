#!/usr/bin/python3 -B
"""fendrel.dll's headers as a Windows frei0r host finds them: it exports the
frei0r functions, by name, and nothing else, imports only system DLLs, has
no link time in its headers (the same sources give the same bytes), and asks
for a movable base and no executable data. With --stripped, it also has no
symbol table and no debug sections, as the release ships it.

    pe_check.py [--stripped] FENDREL.dll...
"""
import argparse
import sys

import pefile

FREI0R_FUNCTIONS = {"f0r_init", "f0r_deinit", "f0r_get_plugin_info", "f0r_get_param_info", "f0r_construct",
                    "f0r_destruct", "f0r_set_param_value", "f0r_get_param_value", "f0r_update"}
SYSTEM_DLLS = {"KERNEL32.DLL", "MSVCRT.DLL"}


def problems(path, stripped):
    pe = pefile.PE(path)
    found = []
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
    times = {"the file header": pe.FILE_HEADER.TimeDateStamp}
    if exports:
        times["the export table"] = exports.struct.TimeDateStamp
    found += [f"{where} holds the time {value}" for where, value in times.items() if value != 0]
    flags = pe.OPTIONAL_HEADER.DllCharacteristics
    for flag, what in ((0x40, "a movable base"), (0x100, "no executable data")):
        if not flags & flag:
            found.append(f"does not ask for {what}")
    if stripped:
        if pe.FILE_HEADER.NumberOfSymbols or pe.FILE_HEADER.PointerToSymbolTable:
            found.append("has a symbol table")
        debug = [s.Name.rstrip(b"\0").decode() for s in pe.sections if s.Name.startswith(b".debug")]
        if debug:
            found.append(f"has debug sections {debug}")
    return [f"{path}: {p}" for p in found]


def main():
    parser = argparse.ArgumentParser(prog="pe_check.py", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--stripped", action="store_true")
    parser.add_argument("dll", nargs="+")
    args = parser.parse_args()
    found = [p for path in args.dll for p in problems(path, args.stripped)]
    for p in found:
        print(p, file=sys.stderr)
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
