"""The shipped 32-bit Tindrel.exe, read byte for byte: headers, hardening, imports and
resources. With --64, a 64-bit release build of the same program.

    /usr/bin/python3 check_exe.py PATH/Tindrel.exe [--64] [unittest options]

Debian's pefile finds the sections, imports and resource directory; the version record is
walked here from its raw bytes, because its block order is part of what is checked and
pefile's parsed view does not keep it.
"""

import struct
import sys
import unittest
import xml.etree.ElementTree as ET

import pefile

EXE = None  # set from the command line
WIDE = False  # --64: a 64-bit build

RT_BITMAP, RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 2, 3, 14, 16, 24

# DLLs that come with every Windows; a MinGW runtime DLL (libstdc++-6, libgcc_s_*,
# libwinpthread-1) or anything else would have to travel with the program.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "comdlg32.dll",
    "advapi32.dll", "shell32.dll", "shlwapi.dll", "ole32.dll", "oleaut32.dll",
    "msvcrt.dll", "version.dll", "uxtheme.dll", "winmm.dll", "ntdll.dll",
}

STRINGS = [
    ("Comments", "What will happen to your computers at the passing of the new Millennium?"),
    ("CompanyName", "Brisvane"),
    ("ProductName", "Tindrel"),
    ("FileVersion", "1.00"),
    ("ProductVersion", "1.00"),
    ("InternalName", "Tindrel"),
    ("OriginalFilename", "Tindrel.exe"),
]


def setUpModule():
    global PE
    PE = pefile.PE(EXE)


def resources(type_id):
    """{resource id: [(language, bytes)]} of one resource type."""
    found = {}
    for rtype in PE.DIRECTORY_ENTRY_RESOURCE.entries:
        if rtype.id != type_id:
            continue
        for entry in rtype.directory.entries:
            key = entry.id if entry.id is not None else str(entry.name)
            for lang in entry.directory.entries:
                data = lang.data.struct
                found.setdefault(key, []).append(
                    (lang.id, PE.get_data(data.OffsetToData, data.Size)))
    return found


def only_resource(type_id, res_id):
    """The bytes of resource `res_id` of `type_id`, which must exist in one language only."""
    found = resources(type_id).get(res_id, [])
    if len(found) != 1:
        raise AssertionError(f"resource {res_id} of type {type_id}: {len(found)} languages")
    return found[0][1]


# The version record: nested nodes of (wLength, wValueLength, wType, key, value, children).

class Node:
    def __init__(self, key, wtype, value, children):
        self.key, self.type, self.value, self.children = key, wtype, value, children

    def text(self):
        # wValueLength of a text node counts UTF-16 units, its closing NUL included.
        raw = self.value.decode("utf-16-le")
        if not raw.endswith("\0") or "\0" in raw[:-1]:
            raise ValueError(f"{self.key}: value {raw!r} is not one NUL-terminated text")
        return raw[:-1]


def align4(offset):
    return (offset + 3) & ~3


def parse_node(data, offset):
    """One node at `offset`; returns (Node, offset of the byte after it)."""
    length, value_length, wtype = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    if length < 6 or end > len(data):
        raise ValueError(f"node at {offset}: length {length} runs past the record")
    key_start = pos = offset + 6
    while data[pos:pos + 2] != b"\0\0":
        pos += 2
        if pos >= end:
            raise ValueError(f"node at {offset}: key without end")
    key = data[key_start:pos].decode("utf-16-le")
    pos = align4(pos + 2)
    size = value_length * 2 if wtype == 1 else value_length
    value = data[pos:pos + size]
    if pos + size > end:
        raise ValueError(f"{key}: value runs past its node")
    pos = align4(pos + size)
    children = []
    while pos < end:
        child, pos = parse_node(data, pos)
        if pos > end:
            raise ValueError(f"{child.key} runs past its parent {key}")
        children.append(child)
        pos = align4(pos)
    return Node(key, wtype, value, children), end


def parse_version_record(data):
    root, end = parse_node(data, 0)
    if align4(end) < len(data.rstrip(b"\0")):
        raise ValueError(f"{len(data) - end} bytes after the record")
    return root


class Headers(unittest.TestCase):

    def test_a_32_bit_windows_gui_program_or_64_bit_with_64(self):
        machine, magic = (("IMAGE_FILE_MACHINE_AMD64", pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS)
                          if WIDE else
                          ("IMAGE_FILE_MACHINE_I386", pefile.OPTIONAL_HEADER_MAGIC_PE))
        self.assertEqual(PE.FILE_HEADER.Machine, pefile.MACHINE_TYPE[machine])
        self.assertEqual(PE.OPTIONAL_HEADER.Magic, magic)
        self.assertEqual(PE.OPTIONAL_HEADER.Subsystem,
                         pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])
        self.assertTrue(PE.is_exe())
        self.assertFalse(PE.is_dll())

    def test_image_version_1_0(self):
        self.assertEqual((PE.OPTIONAL_HEADER.MajorImageVersion,
                          PE.OPTIONAL_HEADER.MinorImageVersion), (1, 0))


class Hardening(unittest.TestCase):
    """What Windows and a reviewer read from a release program's header."""

    def test_aslr_dep_and_terminal_server_aware(self):
        wanted = ["DYNAMIC_BASE", "NX_COMPAT", "TERMINAL_SERVER_AWARE"]
        if WIDE:
            wanted.append("HIGH_ENTROPY_VA")
        flags = PE.OPTIONAL_HEADER.DllCharacteristics
        missing = [name for name in wanted
                   if not flags & pefile.DLL_CHARACTERISTICS[f"IMAGE_DLLCHARACTERISTICS_{name}"]]
        self.assertEqual(missing, [], f"DllCharacteristics {flags:#06x}")

    def test_relocations_to_move_the_image(self):
        self.assertIn(b".reloc", [s.Name.rstrip(b"\0") for s in PE.sections])
        directory = PE.OPTIONAL_HEADER.DATA_DIRECTORY[
            pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
        self.assertGreater(directory.Size, 0)
        self.assertFalse(PE.FILE_HEADER.Characteristics
                         & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_RELOCS_STRIPPED"])

    def test_needs_windows_vista_as_its_imports_do(self):
        header = PE.OPTIONAL_HEADER
        self.assertEqual((header.MajorOperatingSystemVersion, header.MinorOperatingSystemVersion,
                          header.MajorSubsystemVersion, header.MinorSubsystemVersion),
                         (6, 0, 6, 0))
        kernel32 = {i.name.decode() for e in PE.DIRECTORY_ENTRY_IMPORT
                    if e.dll.decode().lower() == "kernel32.dll" for i in e.imports if i.name}
        # The program's own locale calls; the runtime's GetTickCount64 comes and goes with
        # the MinGW-w64 release (Debian 12's imports it, Debian 13's does not).
        self.assertLessEqual({"GetLocaleInfoEx", "GetTimeFormatEx"}, kernel32)

    def test_stack_protector(self):
        # libssp: its failure report, and the random guard it draws through ADVAPI32.
        with open(EXE, "rb") as f:
            self.assertIn(b"stack smashing detected", f.read())
        advapi32 = {i.name.decode() for e in PE.DIRECTORY_ENTRY_IMPORT
                    if e.dll.decode().lower() == "advapi32.dll" for i in e.imports if i.name}
        self.assertIn("CryptGenRandom", advapi32)


class Imports(unittest.TestCase):

    def imports(self):
        return {entry.dll.decode().lower(): {i.name.decode() for i in entry.imports if i.name}
                for entry in PE.DIRECTORY_ENTRY_IMPORT}

    def test_only_dlls_that_come_with_windows(self):
        dlls = set(self.imports())
        self.assertLessEqual(dlls, SYSTEM_DLLS, f"imports {sorted(dlls)}")
        self.assertFalse(hasattr(PE, "DIRECTORY_ENTRY_DELAY_IMPORT"), "delay-loaded DLLs")

    def test_set_window_pos_from_user32(self):
        imports = self.imports()
        self.assertIn("SetWindowPos", imports.get("user32.dll", set()))
        others = [dll for dll, names in imports.items()
                  if dll != "user32.dll" and "SetWindowPos" in names]
        self.assertEqual(others, [])


class VersionRecord(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.root = parse_version_record(only_resource(RT_VERSION, 1))

    def test_fixed_fields(self):
        self.assertEqual(self.root.key, "VS_VERSION_INFO")
        self.assertEqual(len(self.root.value), 52)
        (signature, _struct_version, file_ms, file_ls, product_ms, product_ls, flags_mask,
         flags, os_, file_type, subtype, date_ms, date_ls) = struct.unpack("<13I",
                                                                           self.root.value)
        self.assertEqual(signature, 0xFEEF04BD)
        self.assertEqual((file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF),
                         (1, 0, 0, 0), "file version")
        self.assertEqual((product_ms >> 16, product_ms & 0xFFFF,
                          product_ls >> 16, product_ls & 0xFFFF), (1, 0, 0, 0),
                         "product version")
        self.assertEqual((flags_mask, flags), (0, 0))
        self.assertEqual(os_, 0x4, "VOS__WINDOWS32")
        self.assertEqual((file_type, subtype), (1, 0), "VFT_APP, no subtype")
        self.assertEqual((date_ms, date_ls), (0, 0))

    def test_translation_block_first_then_the_strings(self):
        self.assertEqual([child.key for child in self.root.children],
                         ["VarFileInfo", "StringFileInfo"])
        var_file_info = self.root.children[0]
        self.assertEqual([v.key for v in var_file_info.children], ["Translation"])
        language, codepage = struct.unpack("<HH", var_file_info.children[0].value)
        self.assertEqual((hex(language), hex(codepage)), ("0x409", "0x4b0"))

    def test_one_string_table_with_the_seven_strings_in_order(self):
        blocks = [child for child in self.root.children if child.key == "StringFileInfo"]
        self.assertEqual(len(blocks), 1)
        string_file_info = blocks[0]
        self.assertEqual([t.key for t in string_file_info.children], ["040904B0"])
        table = string_file_info.children[0]
        self.assertEqual([(s.key, s.type, s.text()) for s in table.children],
                         [(key, 1, text) for key, text in STRINGS])


class Icon(unittest.TestCase):

    def test_group_1_holds_30001_at_32_and_30002_at_16_in_16_colours(self):
        group = only_resource(RT_GROUP_ICON, 1)
        reserved, kind, count = struct.unpack_from("<HHH", group)
        self.assertEqual((reserved, kind, count), (0, 1, 2))
        entries = [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i) for i in range(count)]
        # width, height, colours, reserved, planes, bits per pixel, bytes, image id
        self.assertEqual([(e[0], e[1], e[2], e[4], e[5], e[7]) for e in entries],
                         [(32, 32, 16, 1, 4, 30001), (16, 16, 16, 1, 4, 30002)])
        for entry in entries:
            image = only_resource(RT_ICON, entry[7])
            self.assertEqual(len(image), entry[6], f"length of icon {entry[7]}")

    def test_each_image_is_a_4_bit_dib_with_its_mask(self):
        self.assertEqual(sorted(resources(RT_ICON)), [30001, 30002], "icon images")
        for image_id, size in ((30001, 32), (30002, 16)):
            with self.subTest(image=image_id):
                image = only_resource(RT_ICON, image_id)
                header, width, height, planes, bits, compression = struct.unpack_from(
                    "<IiiHHI", image)
                self.assertEqual((header, width, height, planes, bits, compression),
                                 (40, size, 2 * size, 1, 4, 0))
                colour_row = (size * 4 + 31) // 32 * 4
                mask_row = (size + 31) // 32 * 4
                self.assertEqual(len(image), 40 + 16 * 4 + size * (colour_row + mask_row))


class Logo(unittest.TestCase):

    def test_101_at_66_by_114_and_102_at_twice_that_in_24_bits(self):
        bitmaps = resources(RT_BITMAP)
        self.assertEqual(sorted(bitmaps), [101, 102])
        for res_id, (width, height) in ((101, (66, 114)), (102, (132, 228))):
            with self.subTest(bitmap=res_id):
                image = only_resource(RT_BITMAP, res_id)
                header, w, h, planes, bits, compression = struct.unpack_from("<IiiHHI", image)
                self.assertEqual((header, w, abs(h), planes, bits, compression),
                                 (40, width, height, 1, 24, 0))
                row = (width * 3 + 3) // 4 * 4
                self.assertGreaterEqual(len(image), 40 + row * height)


class Manifest(unittest.TestCase):
    """Resource 1 of RT_MANIFEST, which Windows reads when it starts the program."""

    ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
    ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
    COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"
    SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
    SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"

    @classmethod
    def setUpClass(cls):
        cls.root = ET.fromstring(only_resource(RT_MANIFEST, 1))

    def settings(self, tag):
        found = self.root.findall(f"{self.ASM_V3}application/{self.ASM_V3}windowsSettings/{tag}")
        self.assertEqual(len(found), 1, tag)
        return found[0].text.strip()

    def test_per_monitor_v2_then_per_monitor_then_system_aware(self):
        self.assertEqual(self.root.tag, f"{self.ASM_V1}assembly")
        # Windows 10 1607 and later take the first value they know.
        self.assertEqual([v.strip() for v in self.settings(f"{self.SETTINGS_2016}dpiAwareness")
                          .split(",")], ["PerMonitorV2", "PerMonitor"])
        # Earlier: per monitor on 8.1 ("/pm"), aware of the system's dpi from Vista on.
        self.assertEqual(self.settings(f"{self.SETTINGS_2005}dpiAware"), "true/pm")

    def test_supported_systems_from_vista_to_11(self):
        ids = [e.get("Id").lower() for e in self.root.iter(f"{self.COMPAT}supportedOS")]
        self.assertEqual(ids, [
            "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Vista
            "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
            "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
            "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
            "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10 and 11
        ])

    def test_runs_as_invoker_without_ui_access(self):
        levels = self.root.findall(
            f"{self.ASM_V3}trustInfo/{self.ASM_V3}security/{self.ASM_V3}requestedPrivileges/"
            f"{self.ASM_V3}requestedExecutionLevel")
        self.assertEqual([(e.get("level"), e.get("uiAccess")) for e in levels],
                         [("asInvoker", "false")])

    def test_classic_controls_no_common_controls_6(self):
        self.assertEqual(list(self.root.iter(f"{self.ASM_V1}dependency")), [])

    def test_functions_newer_than_the_oldest_system_are_not_imported(self):
        # Looked up at run time instead, so that the program starts where they are missing.
        user32 = {imp.name.decode() for entry in PE.DIRECTORY_ENTRY_IMPORT
                  if entry.dll.decode().lower() == "user32.dll"
                  for imp in entry.imports if imp.name}
        self.assertEqual(user32 & {"GetDpiForWindow", "AdjustWindowRectExForDpi"}, set())


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    EXE = sys.argv.pop(1)
    if "--64" in sys.argv:
        sys.argv.remove("--64")
        WIDE = True
    unittest.main(verbosity=2)
