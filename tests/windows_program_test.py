#!/usr/bin/env python3
"""Whole-program tests of the Windows build, run under wine beside the Linux build.

veldrix.exe converts the round-trip pictures of the Linux suite, and pictures in every form and
layout the reader takes, into the same MAG bytes as the Linux build, with the same transcript
(time stamps aside) in both redirected encodings: Shift-JIS when the console's code page is 932
(wine in the ja_JP.UTF-8 locale), UTF-8 otherwise. It takes Japanese names and names that code
page 932 lacks, fails with the Linux build's report and status 255 (missing drives, a full disk
in the same pass), answers --help and --version, edits its answer line in a console (wine in
tmux) and gives the console its modes back on every way out, and mag2png.exe writes the Linux
build's PNG and its texts in CR LF, and leaves no temporary file when a console event ends it. A
MAG name with another hard link is replaced, never written through. The zip holds both programs,
README.txt, LICENSE.txt and THIRD-PARTY-NOTICES.txt (the notices of the libraries linked in),
and the programs import only the system's DLLs.

  windows_program_test.py WINDOWS_BUILD LINUX_BUILD LOCALE_DIR

LOCALE_DIR holds the ja_JP.UTF-8 locale (made with localedef when it is missing). The wine prefix
and its running wineserver come from the environment (WINEPREFIX), as CTest sets them; so does
the full disk (VELDRIX_FULL_DISK, VELDRIX_FULL_DRIVE), for the tests whose names hold full_disk,
and the headers of the libraries linked in (VELDRIX_PNG_H, VELDRIX_ZLIB_H, VELDRIX_IMAGEQUANT_H),
whose licences and versions the zip's notices must give.
"""

import collections
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

WINDOWS_BUILD, LINUX_BUILD, LOCALE_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
del sys.argv[1:4]

VELDRIX_EXE = os.path.join(WINDOWS_BUILD, "veldrix.exe")
MAG2PNG_EXE = os.path.join(WINDOWS_BUILD, "mag2png.exe")
VELDRIX = os.path.join(LINUX_BUILD, "veldrix")
MAG2PNG = os.path.join(LINUX_BUILD, "mag2png")
WRITE_PICTURES = os.path.join(LINUX_BUILD, "write_round_trip_pictures")
CONSOLE_EVENT = os.path.join(WINDOWS_BUILD, "console_event.exe")
SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sample", "SAMPLE.BMP")
LICENSE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "LICENSE")
DEBIAN_COPYRIGHT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cmake",
                                "debian_copyright")

# The outside conditions of every run: the artist's name for the MAG header, no TMP (work files
# in the current directory on Linux; Windows gives wine's temporary folder), a known locale.
BASE_ENV = {k: v for k, v in os.environ.items() if k not in ("TMP", "USER", "LANG", "LANGUAGE")}
BASE_ENV["USER"] = "artist"
BASE_ENV["WINEDEBUG"] = "-all"

# Console events by their numbers, and the status of a process that mag2png's handler of them
# ends, as Windows's own handler ends a console program (STATUS_CONTROL_C_EXIT); wine hands the
# low 8 bits of a status on to Unix.
CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT = 1, 2
ENDED_BY_CONSOLE_EVENT = 0xC000013A
# The console input modes that veldrix.exe turns off while it runs: line input, echo, processed
# input.
LINE_ECHO_PROCESSED = 0x2 | 0x4 | 0x1
PROCESSED_OUTPUT = 0x1  # on while it runs

SHIFT_JIS = "shift_jis"
UTF8 = "utf8"


def ensure_japanese_locale():
    if not os.path.isdir(os.path.join(LOCALE_DIR, "ja_JP.UTF-8")):
        os.makedirs(LOCALE_DIR, exist_ok=True)
        subprocess.run(["localedef", "-i", "ja_JP", "-f", "UTF-8",
                        os.path.join(LOCALE_DIR, "ja_JP.UTF-8")], check=True)


def linux_env(encoding):
    env = dict(BASE_ENV)
    env["LC_ALL"] = "C" if encoding == SHIFT_JIS else "C.UTF-8"
    return env


def wine_env(encoding):
    env = dict(BASE_ENV)
    # wine takes the Unix side (arguments, names, the terminal) in the locale's UTF-8; the
    # Japanese locale makes its code pages 932.
    if encoding == SHIFT_JIS:
        env["LOCPATH"] = LOCALE_DIR
        env["LC_ALL"] = "ja_JP.UTF-8"
    else:
        env["LC_ALL"] = "C.UTF-8"
    return env


def run_linux(args, cwd, encoding, stdin=b""):
    return subprocess.run([VELDRIX] + args, cwd=cwd, env=linux_env(encoding), input=stdin,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)


def run_wine(program, args, cwd, encoding, stdin=b""):
    return subprocess.run(["wine", program] + args, cwd=cwd, env=wine_env(encoding), input=stdin,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)


def masked(transcript):
    """The transcript with its time stamps masked (the clock moves between two runs)."""
    return re.sub(rb"\d\d:\d\d:\d\d  ", b"HH:MM:SS  ", transcript)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class TmuxConsole:
    """A command run in a terminal of tmux, where wine gives the program a real console; the
    status of the command shows as STATUS=N once it ends."""

    started = 0

    def __init__(self, test, folder, command):
        self.test = test
        TmuxConsole.started += 1
        self.tmux = ["tmux", "-L", "veldrix-windows-%d-%d" % (os.getpid(), TmuxConsole.started)]
        env = wine_env(UTF8)
        env.pop("TMUX", None)
        subprocess.run(self.tmux + ["new-session", "-d", "-s", "t", "-x", "100", "-y", "30", "-c",
                                    folder, command + "; echo STATUS=$?; sleep 600"],
                       check=True, env=env)
        test.addCleanup(subprocess.run, self.tmux + ["kill-server"], stderr=subprocess.DEVNULL)

    def screen(self):
        return subprocess.run(self.tmux + ["capture-pane", "-p", "-t", "t"], check=True,
                              stdout=subprocess.PIPE).stdout.decode()

    def keys(self, *sent, literal=False):
        subprocess.run(self.tmux + ["send-keys", "-t", "t"] + (["-l"] if literal else []) +
                       list(sent), check=True)

    def wait_for(self, pattern, sending=None):
        """The screen once it shows `pattern`; the test fails when it never does. The key
        `sending`, when given, is sent again and again until then (a program may drop keys
        typed before it waits for one)."""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            shown = self.screen()
            if re.search(pattern, shown, re.M):
                return shown
            if sending:
                self.keys(sending)
            time.sleep(0.2)
        self.test.fail("the screen never showed %r:\n%s" % (pattern, self.screen()))


# The DLLs that every Windows has, which the programs link to (README: Windows).
SYSTEM_DLLS = ["KERNEL32.dll", "msvcrt.dll"]
OBJDUMP = os.environ.get("VELDRIX_OBJDUMP", "x86_64-w64-mingw32-objdump")


def imported_dlls(program):
    """The DLLs a program imports, sorted, as objdump reads its import table."""
    dump = subprocess.run([OBJDUMP, "-p", program], check=True, stdout=subprocess.PIPE).stdout
    return sorted(re.findall(r"^\s*DLL Name: (\S+)$", dump.decode(), re.M))


# The headers of the libraries linked into the programs, as tools/build_windows.sh builds them,
# and the copyright files of Debian's packages of the runtimes linked in.
PNG_H = os.environ.get("VELDRIX_PNG_H", os.path.join(WINDOWS_BUILD, "deps", "include", "png.h"))
ZLIB_H = os.environ.get("VELDRIX_ZLIB_H", "/usr/x86_64-w64-mingw32/include/zlib.h")
IMAGEQUANT_H = os.environ.get("VELDRIX_IMAGEQUANT_H",
                              os.path.join(WINDOWS_BUILD, "deps", "include", "libimagequant.h"))
GCC_COPYRIGHT = "/usr/share/doc/gcc-mingw-w64-base/copyright"
MINGW_COPYRIGHT = "/usr/share/doc/mingw-w64-x86-64-dev/copyright"


def words(text):
    """The text's words, one blank between each: notices compare whatever their line breaks."""
    return " ".join(text.split())


def passage(path, first, last):
    """The lines of a text file from the one holding `first` to the next one holding `last`,
    without the leading stars of a C comment."""
    with open(path, encoding="utf-8") as text:
        lines = text.read().splitlines()
    start = next(i for i, line in enumerate(lines) if first in line)
    end = next(i for i in range(start, len(lines)) if last in lines[i])
    return "\n".join(re.sub(r"^\s*\*", "", line) for line in lines[start:end + 1])


def header_string(path, macro):
    """The string a header #defines as `macro`."""
    with open(path, encoding="utf-8") as header:
        return re.search(r'^#define %s\s+"([^"]*)"' % macro, header.read(), re.M).group(1)


def debian_licence(path, name):
    """The text of the licence `name` in a copyright file in Debian's machine-readable format."""
    with open(path, encoding="utf-8") as copyright_file:
        paragraph = re.search(r"^License: %s\n((?: .*\n)+)" % re.escape(name),
                              copyright_file.read(), re.M).group(1)
    return "\n".join("" if line == " ." else line[1:] for line in paragraph.splitlines())


# --- Whole-program cases run on both builds ---

MAKE_SAMPLE = os.path.join(LINUX_BUILD, "make_sample")
# The full disk (a small tmpfs) as the Linux build sees it, and as drive T: of the prefix, when
# the test set-up gives one (windows_program_tests_full_disk).
FULL_DISK = os.environ.get("VELDRIX_FULL_DISK")
FULL_DRIVE = os.environ.get("VELDRIX_FULL_DRIVE", "T:") + "\\"
FULL = "the full disk"
ELSEWHERE = "a folder of its own"


class ProgramCase:
    """One run of veldrix on both builds: wine in the given redirected encoding, the Linux build
    in `linux` (by default the same: the C locale, whose bytes pass unchanged, for Shift-JIS).
    Arguments, answers and file names are text, given to each side in its own encoding. `files`
    maps names to bitmaps (a path, or make_sample's arguments); `tmp` is a name for TMP, FULL or
    ELSEWHERE, or None (no TMP); `folder` is FULL when the files and the current directory are
    on the full disk. `shows` is a text that the Linux build's transcript holds, so that the
    case is known to do what its label says."""

    def __init__(self, label, encoding, args=(), answers=None, files=None, linux=None, tmp=None,
                 folder=None, shows=None):
        self.label, self.encoding, self.args, self.answers = label, encoding, list(args), answers
        self.files = files or {}
        self.linux = linux or encoding
        self.tmp, self.folder = tmp, folder
        self.shows = shows

    def __repr__(self):
        return self.label


def charset(encoding):
    """The Python codec of a side's outside bytes (cp932: 0x5C is the backslash, as on Windows)."""
    return "cp932" if encoding == SHIFT_JIS else "utf-8"


def decoded(data, encoding):
    return data.decode(charset(encoding), "surrogateescape")


def carried_back(windows, linux):
    """The Windows text with the user-defined codes that a Shift-JIS transcript shows (F040 on,
    U+E000 on as cp932 decodes them) in place of the characters that the UTF-8 transcript of the
    Linux build shows there: one code for each character, handed out in order from F040."""
    if len(windows) != len(linux):
        return windows
    codes = {}
    for w, l in zip(windows, linux):
        if "\ue000" <= w <= "\ue757" and w != l:
            if codes.setdefault(w, l) != l:
                return windows
    if sorted(codes) != [chr(0xE000 + i) for i in range(len(codes))]:
        return windows
    if len(set(codes.values())) != len(codes):
        return windows
    return "".join(codes.get(c, c) for c in windows)


def listing(folder, encoding):
    """The names in `folder` (bytes on disk) as the side's text, each with its bytes."""
    found = {}
    for name in os.listdir(os.fsencode(folder)):
        path = os.path.join(os.fsencode(folder), name)
        found[decoded(name, encoding)] = read(path) if os.path.isfile(path) else None
    return found


def empty_full_disk():
    assert os.path.ismount(FULL_DISK), FULL_DISK
    for name in os.listdir(FULL_DISK):
        path = os.path.join(FULL_DISK, name)
        shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)


def wide_mag(width, height):
    """A MAG file of `width` (a multiple of 8) by `height` pixels in 16 colours, one unit 12 34
    repeated: in the top row every unit but the first copies its left neighbour, every row below
    copies the row above. Flag A comes first and is all zero below the second row."""
    flag_bytes = width // 8
    flag_a = bytearray((flag_bytes * height + 7) // 8)
    for bit in range(2 * flag_bytes):
        flag_a[bit // 8] |= 0x80 >> bit % 8
    flag_a += b"\0" * (len(flag_a) % 2)
    flag_b = b"\x01" + b"\x11" * (flag_bytes - 1) + b"\x45" + b"\x55" * (flag_bytes - 1)
    a = 80
    b = a + len(flag_a)
    p = b + len(flag_b)
    header = struct.pack("<4xHHHHIIIII", 0, 0, width - 1, height - 1, a, b, len(flag_b), p, 2)
    return b"MAKI02  WIDE\x1a" + header + b"\x77" * 48 + bytes(flag_a) + flag_b + b"\x12\x34"


class WindowsProgramTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="veldrix-windows-", dir=WINDOWS_BUILD)
        self.addCleanup(shutil.rmtree, self.dir, True)

    def folder(self, name):
        path = os.path.join(self.dir, name)
        os.makedirs(path)
        return path

    def copy_into(self, folder, source, name):
        shutil.copyfile(source, os.path.join(folder, name))

    def test_round_trip_pictures_give_the_linux_mag_files_and_transcripts(self):
        # The round-trip pictures (P01...) in both encodings; then, in UTF-8 only (the reader
        # knows no encoding, and each conversion costs tens of milliseconds under wine),
        # pictures in every form and layout the reader takes and a few it skips (F01...): the
        # same files made, of the same bytes, with the same transcript.
        pictures = self.folder("pictures")
        listed = subprocess.run([WRITE_PICTURES, pictures], check=True, stdout=subprocess.PIPE)
        every = [line.split()[0] for line in listed.stdout.decode().splitlines()]
        self.assertGreater(len(every), 80)
        for encoding in (SHIFT_JIS, UTF8):
            names = every if encoding == UTF8 else [n for n in every if n.startswith("P")]
            self.assertGreater(len(names), 20)
            # One interactive run converts them all: the names come on a redirected input.
            answers = "".join(n + "\r\n" for n in names).encode() + b"\r\n"
            with self.subTest(encoding=encoding):
                linux, windows = self.folder("linux-" + encoding), self.folder("win-" + encoding)
                for n in names:
                    for folder in (linux, windows):
                        self.copy_into(folder, os.path.join(pictures, n + ".BMP"), n + ".BMP")
                on_linux = run_linux([], linux, encoding, answers)
                on_windows = run_wine(VELDRIX_EXE, [], windows, encoding, answers)
                self.assertEqual(on_linux.returncode, 0, on_linux.stdout)
                self.assertEqual(on_windows.returncode, 0, on_windows.stderr)
                self.assertEqual(masked(on_windows.stdout), masked(on_linux.stdout))
                self.assertEqual(sorted(os.listdir(windows)), sorted(os.listdir(linux)))
                made = [n for n in names if os.path.exists(os.path.join(linux, n + ".MAG"))]
                self.assertGreater(len(made), len(names) // 2)
                arrow = "\u2192".encode("utf-8") if encoding == UTF8 else b"\x81\xa8"
                # The closing line of each, and the line of each picture reduced.
                reduced = on_windows.stdout.count(b"reduce colours")
                self.assertEqual(on_windows.stdout.count(arrow), len(made) + reduced)
                for n in made:
                    self.assertEqual(read(os.path.join(windows, n + ".MAG")),
                                     read(os.path.join(linux, n + ".MAG")), n)

    def test_names_in_japanese_and_names_code_page_932_lacks(self):
        # 絵 is in code page 932; été and ß are not, and travel as user-defined codes.
        for name in ("\u7d75", "\u00e9t\u00e9", "stra\u00dfe"):
            with self.subTest(name=name):
                linux, windows = self.folder("linux-" + name), self.folder("win-" + name)
                for folder in (linux, windows):
                    self.copy_into(folder, SAMPLE, name + ".bmp")
                on_linux = run_linux([name], linux, UTF8)
                on_windows = run_wine(VELDRIX_EXE, [name], windows, UTF8)
                self.assertEqual(on_windows.returncode, 0, on_windows.stdout)
                self.assertEqual(masked(on_windows.stdout), masked(on_linux.stdout))
                self.assertEqual(sorted(os.listdir(windows)), sorted(os.listdir(linux)))
                mag = [f for f in os.listdir(windows) if f.lower().endswith(".mag")]
                self.assertEqual(len(mag), 1)
                self.assertEqual(read(os.path.join(windows, mag[0])),
                                 read(os.path.join(linux, mag[0])))

    def test_a_failure_gives_the_report_and_status_255(self):
        # A MAG file that may not be written: the same report on both, in both encodings.
        for encoding in (SHIFT_JIS, UTF8):
            with self.subTest(encoding=encoding):
                linux, windows = self.folder("linux-" + encoding), self.folder("win-" + encoding)
                for folder in (linux, windows):
                    self.copy_into(folder, SAMPLE, "PIC.BMP")
                    self.copy_into(folder, SAMPLE, "PIC.MAG")
                    os.chmod(os.path.join(folder, "PIC.MAG"), 0o444)
                on_linux = run_linux(["PIC"], linux, encoding)
                on_windows = run_wine(VELDRIX_EXE, ["PIC"], windows, encoding)
                self.assertEqual(on_linux.returncode, 255)
                self.assertEqual(on_windows.returncode, 255)
                self.assertIn(b"Path/File access error in module VELDRIX", on_windows.stdout)
                self.assertEqual(on_windows.stdout, on_linux.stdout)

    def test_a_device_name_is_refused(self):
        windows = self.folder("win")
        for name in ("CON", "nul", "com1"):
            with self.subTest(name=name):
                on_windows = run_wine(VELDRIX_EXE, [name], windows, UTF8)
                self.assertEqual(on_windows.returncode, 255)
                self.assertIn(b"Path/File access error in module VELDRIX", on_windows.stdout)
        self.assertEqual(os.listdir(windows), [])

    def test_mag2png_refuses_a_device_name_as_veldrix_does(self):
        folder = self.folder("png-device")
        self.copy_into(folder, SAMPLE, "SAMPLE.BMP")
        self.assertEqual(run_linux(["SAMPLE"], folder, UTF8).returncode, 0)
        before = sorted(os.listdir(folder))
        for name in ("COM1.png", "nul", "lpt2.PNG"):
            with self.subTest(name=name):
                on_windows = run_wine(MAG2PNG_EXE, ["SAMPLE.MAG", name], folder, UTF8)
                self.assertEqual(on_windows.returncode, 1, on_windows.stderr)
                self.assertIn(("mag2png: " + name + ": cannot write").encode(), on_windows.stderr)
                self.assertEqual(sorted(os.listdir(folder)), before)
        on_windows = run_wine(MAG2PNG_EXE, ["CON"], folder, UTF8)
        self.assertEqual(on_windows.returncode, 1, on_windows.stderr)
        self.assertIn(b"mag2png: CON: cannot read", on_windows.stderr)

    def test_a_name_in_the_long_form_is_taken(self):
        # "\\?\Z:\...": wine's drive Z: is the root of the Unix file system.
        linux, windows = self.folder("linux"), self.folder("win")
        for folder in (linux, windows):
            self.copy_into(folder, SAMPLE, "PIC.BMP")
        long_form = "\\\\?\\Z:" + windows.replace("/", "\\") + "\\PIC"
        on_linux = run_linux(["PIC"], linux, UTF8)
        on_windows = run_wine(VELDRIX_EXE, [long_form], windows, UTF8)
        self.assertEqual(on_windows.returncode, 0, on_windows.stdout)
        self.assertEqual(sorted(os.listdir(windows)), sorted(os.listdir(linux)))
        self.assertEqual(read(os.path.join(windows, "PIC.MAG")),
                         read(os.path.join(linux, "PIC.MAG")))

    def test_a_mag_name_with_another_hard_link_is_replaced_not_written_through(self):
        # Wine shows a Unix symbolic link as the file it leads to, so only hard links can be
        # tested here (the Win32 host's symbolic links: host/win32_host_test.cc).
        for other in ("OTHER.DAT", "PIC.BMP"):
            with self.subTest(other=other):
                linux, windows = self.folder("linux-" + other), self.folder("win-" + other)
                for folder in (linux, windows):
                    self.copy_into(folder, SAMPLE, "PIC.BMP")
                    with open(os.path.join(folder, "OTHER.DAT"), "wb") as f:
                        f.write(b"another file's bytes")
                    os.link(os.path.join(folder, other), os.path.join(folder, "PIC.MAG"))
                before = read(os.path.join(windows, other))
                on_linux = run_linux(["PIC"], linux, UTF8)
                on_windows = run_wine(VELDRIX_EXE, ["PIC"], windows, UTF8)
                self.assertEqual(on_windows.returncode, 0, on_windows.stdout)
                self.assertEqual(masked(on_windows.stdout), masked(on_linux.stdout))
                self.assertEqual(read(os.path.join(windows, other)), before)
                self.assertEqual(os.stat(os.path.join(windows, other)).st_nlink, 1)
                self.assertEqual(read(os.path.join(windows, "PIC.MAG")),
                                 read(os.path.join(linux, "PIC.MAG")))

    def test_help_and_version_as_on_linux(self):
        for args in (["--help"], ["--version"]):
            with self.subTest(args=args):
                on_linux = run_linux(args, self.dir, UTF8)
                on_windows = run_wine(VELDRIX_EXE, args, self.dir, UTF8)
                self.assertEqual(on_windows.returncode, 0)
                self.assertEqual(on_windows.stdout, on_linux.stdout)
                self.assertTrue(on_windows.stdout)

    def test_usage_errors_as_on_linux_in_cr_lf(self):
        for number, args in enumerate((["--bogus", "PIC"], ["--colours", "12", "PIC"],
                                       ["--200-line=1"], ["--colours"])):
            with self.subTest(args=args):
                windows, linux = self.folder(f"usage-w{number}"), self.folder(f"usage-l{number}")
                for folder in (windows, linux):
                    self.copy_into(folder, SAMPLE, "PIC.BMP")
                on_linux = run_linux(args, linux, UTF8)
                on_windows = run_wine(VELDRIX_EXE, args, windows, UTF8)
                self.assertEqual(on_linux.returncode, 2)
                self.assertEqual(on_windows.returncode, 2)
                self.assertEqual(on_windows.stdout, b"")
                self.assertEqual(on_windows.stderr, on_linux.stderr.replace(b"\n", b"\r\n"))
                self.assertEqual(sorted(os.listdir(windows)), ["PIC.BMP"])

    def test_mag2png_writes_the_linux_png(self):
        folder = self.folder("png")
        self.copy_into(folder, SAMPLE, "SAMPLE.BMP")
        self.assertEqual(run_linux(["SAMPLE"], folder, UTF8).returncode, 0)
        subprocess.run([MAG2PNG, "SAMPLE.MAG", "linux.png"], cwd=folder, check=True)
        on_windows = run_wine(MAG2PNG_EXE, ["SAMPLE.MAG"], folder, UTF8)
        self.assertEqual(on_windows.returncode, 0, on_windows.stderr)
        self.assertEqual(read(os.path.join(folder, "SAMPLE.PNG")),
                         read(os.path.join(folder, "linux.png")))

    def run_mag2png_on_a_stream(self, windows, folder, tmp, mag):
        """mag2png reading `mag` on standard input into OUT.PNG in `folder`, its scratch file in
        `tmp` (TMPDIR on Linux; TMP on Windows, which wine gives a program only through cmd)."""
        if not windows:
            env = linux_env(UTF8)
            env["TMPDIR"] = tmp
            return subprocess.run([MAG2PNG, "-", "OUT.PNG"], cwd=folder, env=env, input=mag,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
        return subprocess.run(["wine", "cmd", "/c", "set", "TMP=" + tmp + "&&", MAG2PNG_EXE, "-",
                               "OUT.PNG"], cwd=folder, env=wine_env(UTF8), input=mag,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)

    def test_mag2png_keeps_a_long_stream_in_a_scratch_file(self):
        # 8 MiB of flag A before flag B: 4 MiB of it stay in memory, the rest goes to the scratch
        # file in the temporary folder, which is empty again afterwards; the PNG is Linux's.
        mag = wide_mag(65536, 8192)
        pngs = {}
        for windows in (False, True):
            side = "windows" if windows else "linux"
            folder = self.folder("stream-" + side)
            scratch = self.folder("scratch-" + side)
            tmp = "Z:" + scratch.replace("/", "\\") if windows else scratch
            ran = self.run_mag2png_on_a_stream(windows, folder, tmp, mag)
            self.assertEqual(ran.returncode, 0, ran.stderr)
            self.assertEqual(os.listdir(scratch), [], side)
            self.assertEqual(os.listdir(folder), ["OUT.PNG"], side)
            pngs[side] = read(os.path.join(folder, "OUT.PNG"))
        self.assertEqual(pngs["windows"], pngs["linux"])

    def test_mag2png_scratch_file_on_the_full_disk(self):
        # Run as windows_program_tests_full_disk, which mounts the disk (or is skipped).
        if FULL_DISK is None:
            self.skipTest("the full disk is windows_program_tests_full_disk's")
        mag = wide_mag(65536, 8192)
        for windows in (False, True):
            side = "windows" if windows else "linux"
            empty_full_disk()
            self.addCleanup(empty_full_disk)
            folder = self.folder("full-" + side)
            tmp = FULL_DRIVE if windows else FULL_DISK
            ran = self.run_mag2png_on_a_stream(windows, folder, tmp, mag)
            self.assertEqual(ran.returncode, 1, side)
            line_end = b"\r\n" if windows else b"\n"
            self.assertEqual(ran.stderr, b"mag2png: " + tmp.encode() +
                             b": cannot write the scratch file (No space left on device)" +
                             line_end)
            self.assertEqual(os.listdir(FULL_DISK), [], side)
            self.assertEqual(os.listdir(folder), [], side)

    def test_a_console_session_edits_the_answer_and_converts(self):
        # wine gives the program a real console inside tmux: keys one by one, no echo.
        folder = self.folder("console")
        self.copy_into(folder, SAMPLE, "SAMPLE.BMP")
        self.copy_into(folder, SAMPLE, "\u7d75.bmp")
        console = TmuxConsole(self, folder, "wine '%s'" % VELDRIX_EXE)
        wait_for, keys = console.wait_for, console.keys
        wait_for(r"^bmp-name:$")
        keys("X", "A", "M", "P", "L", "X")
        wait_for(r"^bmp-name:XAMPLX$")
        keys("BSpace", "E")  # XAMPLE
        wait_for(r"^bmp-name:XAMPLE$")
        # Home as the terminal sends it to wine's console, then Delete and the right letter.
        keys("\x1b[H", literal=True)
        keys("Delete", "S")
        wait_for(r"^bmp-name:SAMPLE$")
        keys("Left", "Left", "Right", "End", "Enter")
        wait_for(r"end \( 128118 \u2192 52795 \[ 41\.2%\] \)")
        wait_for(r"^bmp-name:$")
        keys("\u7d75", literal=True)  # a Japanese character, one key
        wait_for(r"^bmp-name:\u7d75$")
        keys("Enter")
        wait_for(r"(?s)end \(.*end \(.*^bmp-name:$")
        keys("Enter")
        wait_for(r"^STATUS=0$")
        reference = self.folder("reference")
        self.copy_into(reference, SAMPLE, "SAMPLE.BMP")
        self.assertEqual(run_linux(["SAMPLE"], reference, UTF8).returncode, 0)
        expected = read(os.path.join(reference, "SAMPLE.MAG"))
        self.assertEqual(read(os.path.join(folder, "SAMPLE.MAG")), expected)
        self.assertEqual(read(os.path.join(folder, "\u7d75.MAG")), expected)

    def test_console_keys_and_the_closing_prompt_as_on_linux(self):
        # The same keys typed into veldrix.exe (wine in tmux) and into the Linux build in a
        # terminal of its own, side by side: the same screens. Each step is the keys, then what
        # the screen shows once they are taken; a key sent with `again` is sent until then.
        steps = collections.namedtuple("steps", "keys shows again", defaults=((), None, None))
        sessions = [
            ("Esc clears the answer; a failure's report, then the closing prompt", [
                steps(["X", "Y", "Z"], r"^bmp-name:XYZ$"),
                steps(["Escape"], r"^bmp-name:$"),
                steps(["S", "A", "M", "P", "L", "E", "Enter"], r"(?s)end \(.*^bmp-name:$"),
                steps(["Q", ":", "P", "I", "C", "Enter"],
                      r"(?s)Device unavailable.*^Hit any key to return to system$"),
                steps(shows=r"^STATUS=255$", again="x"),
            ]),
            ("Ctrl+C with the cursor inside the answer: *Break* at its end", [
                steps(["p", "i", "c", "Left", "Left"], r"^bmp-name:pic$"),
                steps(["C-c"], r"(?s)\*Break\*.*^Hit any key to return to system$"),
                steps(shows=r"^STATUS=0$", again="Enter"),
            ]),
            ("Ctrl+C after Esc", [
                steps(["a", "b"], r"^bmp-name:ab$"),
                steps(["Escape"], r"^bmp-name:$"),
                steps(["C-c"], r"(?s)\*Break\*.*^Hit any key to return to system$"),
                steps(shows=r"^STATUS=0$", again="x"),
            ]),
        ]
        for label, session in sessions:
            with self.subTest(session=label):
                consoles = []
                for command in ("'%s'" % VELDRIX, "wine '%s'" % VELDRIX_EXE):
                    folder = self.folder("keys-%d-%d" % (sessions.index((label, session)),
                                                         len(consoles)))
                    self.copy_into(folder, SAMPLE, "SAMPLE.BMP")
                    consoles.append(TmuxConsole(self, folder, command))
                for console in consoles:
                    console.wait_for(r"^bmp-name:$")
                for step in session:
                    for console in consoles:
                        if step.keys:
                            console.keys(*step.keys)
                    for console in consoles:
                        console.wait_for(step.shows, sending=step.again)
                # The screens up to the status line (keys sent again may follow it).
                linux, windows = (re.sub(r"\d\d:\d\d:\d\d  ", "HH:MM:SS  ",
                                         re.search(r"(?s).*^STATUS=\d+$", c.screen(), re.M)[0])
                                  for c in consoles)
                self.assertEqual(windows, linux)

    def mag_waiting_in_a_fifo(self, folder):
        """PIC.MAG in `folder` as a FIFO that gives a MAG file's header and a part of flag A and
        stays open, so that mag2png waits with its temporary file made; PIC.PNG an older
        picture, which must come out as it was."""
        if not hasattr(self, "sample_mag"):
            made = self.folder("sample-mag")
            self.copy_into(made, SAMPLE, "SAMPLE.BMP")
            self.assertEqual(run_linux(["SAMPLE"], made, UTF8).returncode, 0)
            self.sample_mag = read(os.path.join(made, "SAMPLE.MAG"))
        with open(os.path.join(folder, "PIC.PNG"), "wb") as f:
            f.write(b"an older picture")
        fifo = os.path.join(folder, "PIC.MAG")
        os.mkfifo(fifo)
        writer = os.open(fifo, os.O_RDWR)  # open at once, without a reader
        self.addCleanup(os.close, writer)
        os.write(writer, self.sample_mag[:200])

    def test_mag2png_removes_its_temporary_file_when_a_console_event_ends_it(self):
        # Ctrl+C typed in the terminal, which wine raises as the event; Ctrl+Break and the
        # closing of the window, which wine does not raise, delivered by console_event.exe as
        # Windows delivers them. The handler's work for each event: mag2png/win32_files_test.cc.
        for label, event in (("Ctrl+C", None), ("Ctrl+Break", CTRL_BREAK_EVENT),
                             ("closing the window", CTRL_CLOSE_EVENT)):
            with self.subTest(event=label):
                folder = self.folder("mag2png-" + label)
                self.mag_waiting_in_a_fifo(folder)
                if event is None:
                    console = TmuxConsole(self, folder, "wine '%s' PIC.MAG" % MAG2PNG_EXE)
                    deadline = time.monotonic() + 60
                    while not any(n.startswith(".mag2png-") for n in os.listdir(folder)):
                        self.assertLess(time.monotonic(), deadline, "no temporary file made")
                        time.sleep(0.05)
                    console.keys("C-c")
                    # (The terminal shows ^C before it.)
                    shown = console.wait_for(r"STATUS=\d+$")
                    status = int(re.search(r"STATUS=(\d+)$", shown, re.M).group(1))
                    expected = ENDED_BY_CONSOLE_EVENT & 0xFF
                else:
                    run = run_wine(CONSOLE_EVENT, [str(event), "file:.mag2png-*", MAG2PNG_EXE,
                                                   "PIC.MAG"], folder, UTF8)
                    self.assertEqual(run.returncode, 0, run.stdout)
                    shown = run.stdout.decode()
                    status = int(re.search(r"status: (\w+)", shown).group(1), 16)
                    expected = ENDED_BY_CONSOLE_EVENT
                self.assertEqual(sorted(os.listdir(folder)), ["PIC.MAG", "PIC.PNG"])
                self.assertEqual(read(os.path.join(folder, "PIC.PNG")), b"an older picture")
                self.assertEqual(status, expected, shown)

    def test_veldrix_gives_the_console_its_modes_back_on_every_way_out(self):
        # console_event.exe runs veldrix.exe in its console (wine's, in tmux) and shows the
        # console's modes before, while veldrix.exe waits at its prompt, and after it ended;
        # Ctrl+Break and the closing of the window it delivers itself, as Windows does.
        # A way is a key at the prompt, the answer to the closing prompt, and veldrix.exe's
        # status. (Both programs write to the screen at once: lines may come in either order.)
        # The output mode without processed output, which veldrix.exe turns on, is the start
        # of some.
        Way = collections.namedtuple("Way", "label event output args key answer status")
        ways = [Way("the end", "none", "", [], "Enter", None, 0),
                Way("a failure", "none", "2", ["PIC"], None, "x", 255),
                Way("Ctrl+C", "none", "", [], "C-c", "x", 0),
                # The status is the system's default handler's: wine's differs from Windows's.
                Way("Ctrl+Break", str(CTRL_BREAK_EVENT), "", [], None, None, None),
                Way("closing the window", str(CTRL_CLOSE_EVENT), "2", [], None, None, None)]
        for way in ways:
            with self.subTest(way=way.label):
                folder = self.folder("modes-" + way.label)
                self.copy_into(folder, SAMPLE, "PIC.BMP")
                self.copy_into(folder, SAMPLE, "PIC.MAG")
                os.chmod(os.path.join(folder, "PIC.MAG"), 0o444)  # the failure's
                # The report is read from a log: on the screen veldrix.exe's prompt, drawn
                # while console_event.exe writes, may land inside one of its lines.
                log = os.path.join(self.folder("modes-log-" + way.label), "modes.txt")
                console = TmuxConsole(self, folder, "wine '%s' --log '%s' %s %s modes '%s' %s" % (
                    CONSOLE_EVENT, "Z:" + log.replace("/", "\\"),
                    "--output-mode " + way.output if way.output else "",
                    way.event, VELDRIX_EXE, " ".join(way.args)))
                deadline = time.monotonic() + 60
                while b"modes during: " not in (read(log) if os.path.exists(log) else b""):
                    self.assertLess(time.monotonic(), deadline, console.screen())
                    time.sleep(0.05)
                if way.key:
                    console.wait_for(r"bmp-name:")
                    console.keys(way.key)
                if way.answer:
                    console.wait_for(r"Hit any key to return to system")
                shown = console.wait_for(r"STATUS=0$", sending=way.answer)
                shown = read(log).decode()
                modes = {when: (int(i, 16), int(o, 16)) for when, i, o in
                         re.findall(r"modes (before|during|after): (\w+) (\w+)", shown)}
                self.assertEqual(sorted(modes), ["after", "before", "during"], shown)
                self.assertEqual(modes["before"][0] & LINE_ECHO_PROCESSED, LINE_ECHO_PROCESSED)
                self.assertEqual(modes["during"][0] & LINE_ECHO_PROCESSED, 0, shown)
                self.assertEqual(modes["during"][1] & PROCESSED_OUTPUT, PROCESSED_OUTPUT, shown)
                if way.output:
                    self.assertEqual(modes["before"][1], int(way.output, 16), shown)
                self.assertEqual(modes["after"], modes["before"], shown)
                status = re.search(r"status: (\w+)", shown)
                self.assertTrue(status, shown)
                if way.status is not None:
                    self.assertEqual(int(status.group(1), 16), way.status, shown)

    def test_the_zip_holds_both_programs_the_readme_the_licence_and_the_notices(self):
        zips = [f for f in os.listdir(WINDOWS_BUILD) if re.fullmatch(r"veldrix-.*-win64\.zip", f)]
        self.assertEqual(len(zips), 1, zips)
        top = zips[0][:-len(".zip")]
        with zipfile.ZipFile(os.path.join(WINDOWS_BUILD, zips[0])) as packed:
            self.assertEqual(sorted(packed.namelist()),
                             [top + "/LICENSE.txt", top + "/README.txt",
                              top + "/THIRD-PARTY-NOTICES.txt", top + "/mag2png.exe",
                              top + "/veldrix.exe"])
            readme = packed.read(top + "/README.txt")
            licence = packed.read(top + "/LICENSE.txt")
            notices = packed.read(top + "/THIRD-PARTY-NOTICES.txt")
            unpacked = self.folder("unpacked")
            packed.extractall(unpacked)
        for text in (readme, licence, notices):
            text.decode("utf-8")
            self.assertTrue(text.endswith(b"\r\n"))
            self.assertEqual(text.count(b"\n"), text.count(b"\r\n"))
            self.assertEqual(text.count(b"\r"), text.count(b"\r\n"))
        # The licence is the GPL's text, in Windows' line ends.
        with open(LICENSE, "rb") as source:
            self.assertEqual(licence, source.read().replace(b"\n", b"\r\n"))
        self.assertIn(b"THIRD-PARTY-NOTICES.txt", readme)
        # The notices of what is linked in: each licence in full as the library's header or
        # the copyright file of its Debian package gives it, and the copyright lines.
        notices = words(notices.decode("utf-8"))
        self.assertNotRegex(notices, r"@[A-Z_]+@")
        expected = [
            "libpng " + header_string(PNG_H, "PNG_LIBPNG_VER_STRING"),
            passage(PNG_H, "COPYRIGHT NOTICE, DISCLAIMER, and LICENSE", "be appreciated."),
            "zlib " + header_string(ZLIB_H, "ZLIB_VERSION"),
            passage(ZLIB_H, "Copyright (C)", "madler@alumni.caltech.edu"),
            "libimagequant " + header_string(IMAGEQUANT_H, "LIQ_VERSION_STRING"),
            "libimagequant © 2009-2018 by Kornel Lesiński, under the GNU General Public License",
            "© 1989, 1991 by Jef Poskanzer. © 1997, 2000, 2002 by Greg Roelofs.",
            debian_licence(DEBIAN_COPYRIGHT, "MIT"),  # pam.h's, as the Debian package gives it
            passage(GCC_COPYRIGHT, "GCC RUNTIME LIBRARY EXCEPTION",
                    "requirements of the license of GCC."),
            "Copyright 2009-2016 the mingw-w64 project, under the Zope Public License",
            debian_licence(MINGW_COPYRIGHT, "ZPL-2.1"),
            debian_licence(MINGW_COPYRIGHT, "public-domain"),
            "Copyright 1997-2001 Lucent Technologies",
            debian_licence(MINGW_COPYRIGHT, "Lucent"),  # gdtoa's
            debian_licence(MINGW_COPYRIGHT, "Keith-Marshall"),  # printf's
            "Copyright 2011-2016 mingw-w64 project",  # winpthreads
            debian_licence(MINGW_COPYRIGHT, "expat"),
            "Copyright 2010 Lockless Inc.",  # winpthreads' pthread.h
            debian_licence(MINGW_COPYRIGHT, "BSD-3-clause-Lockless"),
        ]
        for notice in map(words, expected):
            with self.subTest(notice=notice[:60]):
                self.assertTrue(notice in notices, "THIRD-PARTY-NOTICES.txt lacks: " + notice)
        # Linked statically: the programs, built and in the zip, need no DLL beyond the system's.
        for program in (VELDRIX_EXE, MAG2PNG_EXE, os.path.join(unpacked, top, "veldrix.exe"),
                        os.path.join(unpacked, top, "mag2png.exe")):
            with self.subTest(program=program):
                self.assertEqual(imported_dlls(program), SYSTEM_DLLS)

    # --- Whole-program cases on both builds ---

    def bitmap(self, source):
        """A bitmap file: SAMPLE or another path as it is, or one that make_sample writes."""
        if isinstance(source, str):
            return source
        made = os.path.join(self.dir, "made-" + "-".join(source) + ".BMP")
        if not os.path.exists(made):
            subprocess.run([MAKE_SAMPLE, made] + list(source), check=True)
        return made

    def run_on(self, case, windows, folder):
        """Runs the case on one build in `folder`, made ready; returns the finished process."""
        given = charset(case.encoding if windows else case.linux)
        for name, source in case.files.items():
            path = os.path.join(os.fsencode(folder), name.encode("utf-8" if windows else given))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            shutil.copyfile(self.bitmap(source), path)
        stdin = case.answers.encode(given) if case.answers is not None else b""
        tmp = case.tmp
        if tmp == ELSEWHERE:
            tmp = os.path.join(self.dir, "tmp-" + ("windows" if windows else "linux"))
            os.makedirs(tmp)
            tmp = "Z:" + tmp.replace("/", "\\") if windows else tmp
        elif tmp == FULL:
            tmp = FULL_DRIVE if windows else FULL_DISK
        if not windows:
            env = linux_env(case.linux)
            if tmp is not None:
                env["TMP"] = tmp
            args = [a.encode(given) for a in case.args]
            return subprocess.run([VELDRIX] + args, cwd=folder, env=env, input=stdin,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
        # wine gives a program the prefix's TMP, not the Unix one: cmd sets it.
        command = ["wine", VELDRIX_EXE] if tmp is None else [
            "wine", "cmd", "/c", "set", "TMP=" + tmp + "&&", VELDRIX_EXE]
        return subprocess.run(command + case.args, cwd=folder, env=wine_env(case.encoding),
                              input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=300)

    def check_as_on_linux(self, case):
        """The case on both builds: the same status, transcript (time stamps aside; each in its
        encoding), files and file bytes, on the full disk too."""
        ran, files = {}, {}
        for windows in (False, True):
            side = "windows" if windows else "linux"
            if case.folder == FULL:
                folder = FULL_DISK
            else:
                folder = self.folder("%s-%s" % (side, re.sub(r"\W", "_", case.label)))
            if FULL in (case.folder, case.tmp):
                empty_full_disk()
                self.addCleanup(empty_full_disk)
            ran[side] = self.run_on(case, windows, folder)
            encoding = UTF8 if windows else case.linux
            files[side] = listing(folder, encoding)
            if case.tmp == FULL and case.folder != FULL:
                files[side]["the work directory"] = listing(FULL_DISK, encoding)
            if FULL in (case.folder, case.tmp):
                empty_full_disk()
        linux, windows = ran["linux"], ran["windows"]
        linux_text = decoded(masked(linux.stdout), case.linux)
        windows_text = decoded(masked(windows.stdout), case.encoding)
        if case.shows is not None:
            self.assertIn(case.shows, linux_text)
        self.assertEqual(windows.returncode, linux.returncode, windows_text)
        self.assertEqual(carried_back(windows_text, linux_text), linux_text)
        self.assertEqual(decoded(windows.stderr, case.encoding), decoded(linux.stderr, case.linux))
        self.assertEqual(files["windows"], files["linux"])

    def test_whole_program_cases_as_on_linux(self):
        cases = [
            ProgramCase("a name with a blank, one argument", UTF8, ["my pic.bmp"],
                        files={"my pic.bmp": SAMPLE}, shows="41.2%"),
            ProgramCase("a folder with a blank, by \\", UTF8, ["my dir\\pic"],
                        files={"my dir/PIC.BMP": SAMPLE}, shows="41.2%"),
            ProgramCase("an answer in quotes with a blank", UTF8, answers='"my pic"\r\n\r\n',
                        files={"my pic.bmp": SAMPLE}, shows="41.2%"),
            ProgramCase("a missing drive", UTF8, ["Q:\\PIC"], shows="Device unavailable"),
            ProgramCase("a missing drive at the prompt", SHIFT_JIS, answers="Q:PIC\r\n",
                        shows="Device unavailable"),
            ProgramCase("work files on a missing drive", UTF8, ["PIC"], files={"PIC.BMP": SAMPLE},
                        tmp="Q:\\", shows="Device unavailable"),
            ProgramCase("a Japanese name in code page 932", SHIFT_JIS, ["\u7d75"],
                        files={"\u7d75.bmp": SAMPLE}, shows="41.2%"),
            # 表 and ソ end in 0x5C, the backslash; ｱ is one byte.
            ProgramCase("Shift-JIS answers in code page 932", SHIFT_JIS,
                        answers="\u8868\r\n\u30bd\uff71\r\n\r\n",
                        files={"\u8868.bmp": SAMPLE, "\u30bd\uff71.BMP": SAMPLE},
                        shows="\u30bd\uff71"),
            # Code page 932 lacks é and ¥ (its 0x5C is the backslash): user-defined codes inside,
            # written as they are into a Shift-JIS transcript.
            ProgramCase("\u00e9 and \u00a5 in code page 932", SHIFT_JIS, ["\u00e9t\u00e9\u00a5"],
                        files={"\u00e9t\u00e9\u00a5.bmp": SAMPLE}, linux=UTF8,
                        shows="\u00e9T\u00e9\u00a5"),
        ]
        for case in cases:
            with self.subTest(case=case.label):
                self.check_as_on_linux(case)

    def test_a_full_disk_as_on_linux(self):
        # Run as windows_program_tests_full_disk, which mounts the disk (or is skipped).
        if FULL_DISK is None:
            self.skipTest("the full disk is windows_program_tests_full_disk's")
        big, flat = ("noise", "1280", "800"), ("flat", "1600", "1200")
        cases = [
            ProgramCase("work files fill it in the first pass", UTF8, ["BIG"],
                        files={"BIG.BMP": big}, tmp=FULL, shows="Disk full"),
            ProgramCase("work files fill it at the prompt, in Shift-JIS", SHIFT_JIS,
                        answers="BIG\r\n", files={"BIG.BMP": big}, tmp=FULL, shows="Disk full"),
            ProgramCase("work files fill it while the flags are split", UTF8, ["FLAT"],
                        files={"FLAT.BMP": flat}, tmp=FULL, shows="flag_b\r\n\r\nDisk full"),
            ProgramCase("the MAG file fills it", UTF8, ["PIC"],
                        files={"PIC.BMP": ("noise", "640", "400")}, tmp=ELSEWHERE, folder=FULL,
                        shows="make mag\r\n\r\nDisk full"),
        ]
        for case in cases:
            with self.subTest(case=case.label):
                self.check_as_on_linux(case)

    def test_mag2png_texts_as_on_linux_in_cr_lf(self):
        # mag2png.exe writes its texts with the C runtime in text mode, so its lines end in CR LF
        # as Windows programs' do (and veldrix's everywhere); the words and statuses are Linux's.
        folder = self.folder("mag2png-texts")
        self.copy_into(folder, SAMPLE, "SAMPLE.BMP")
        self.assertEqual(run_linux(["SAMPLE"], folder, UTF8).returncode, 0)
        with open(os.path.join(folder, "CUT.MAG"), "wb") as f:
            f.write(read(os.path.join(folder, "SAMPLE.MAG"))[:200])
        for args in ([], ["--help"], ["--version"], ["--help", "x"], ["a", "b", "c"],
                     ["MISSING.MAG"], ["SAMPLE.BMP"], ["CUT.MAG"], ["SAMPLE.MAG", "no/x.png"],
                     ["-"]):
            with self.subTest(args=args):
                on_linux = subprocess.run([MAG2PNG] + args, cwd=folder, env=linux_env(UTF8),
                                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE, timeout=60)
                on_windows = run_wine(MAG2PNG_EXE, args, folder, UTF8)
                self.assertTrue(on_linux.stdout + on_linux.stderr)
                self.assertEqual(on_windows.returncode, on_linux.returncode)
                for linux, windows in ((on_linux.stdout, on_windows.stdout),
                                       (on_linux.stderr, on_windows.stderr)):
                    self.assertNotIn(b"\r", linux)
                    self.assertEqual(windows.count(b"\n"), windows.count(b"\r\n"), windows)
                    self.assertEqual(windows.count(b"\r"), windows.count(b"\r\n"), windows)
                    self.assertEqual(windows.replace(b"\r\n", b"\n"), linux)
        # A PNG on standard output is no text: its bytes as they are.
        mag = read(os.path.join(folder, "SAMPLE.MAG"))
        on_linux = subprocess.run([MAG2PNG, "-"], input=mag, stdout=subprocess.PIPE, check=True)
        on_windows = run_wine(MAG2PNG_EXE, ["-"], folder, UTF8, mag)
        self.assertEqual(on_windows.returncode, 0, on_windows.stderr)
        self.assertEqual(on_windows.stdout, on_linux.stdout)

if __name__ == "__main__":
    ensure_japanese_locale()
    unittest.main(verbosity=2)
