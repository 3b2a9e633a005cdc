#!/usr/bin/env python3
"""Converts bitmaps of several sizes and forms and prints, for each: the wall time and peak
resident memory of the conversion, the MAG file's size, the system calls the conversion makes,
and the conversion's wall time as a multiple of the time `cp` takes to copy the same bitmap,
measured in the same run, the time of the conversion's file calls alone and its ratio to `cp`,
the load average when the row was measured, and the instructions per pixel of one conversion
counted by callgrind (valgrind knows no AVX-512, so the count is that of the AVX2 lanes;
--instructions chooses the rows). Pictures stored in RLE4, RLE8 or 8 bits uncompressed are also
timed against the same picture stored in 4 bits uncompressed, and against `cp` of that 4-bit
bitmap, their file calls alone too. A picture of 16 colours at 4096 x 4096 is timed as a 24-bit
bitmap against its 4-bit bitmap, as a palette PNG and an RGB PNG against pngtopnm of the same
file (libpng alone), and in 256 colours against 16; a photograph-like picture's reduction to 16
colours is timed beside `pngquant --posterize 4 16` with both results' PSNR (at most 1.5 x its
time, at most 1.5 dB below). Each table states its goal and whether each row meets it. Then, for
mag2png, the wall time and peak resident memory of turning MAG files of the widest and the
tallest pictures into PNG files.
Last, the 4096 x 4096 picture converted by the web page in headless Chromium beside the native
conversion of the same file timed again with it (tools/test_web.sh's browser and server;
--no-web leaves it out).

    python3 tools/benchmark.py [--repeat N] [--no-web] [--instructions WHICH] [--write FILE]

--instructions some (the default) counts the instructions of the rows of at most 4096 x 4096
pixels, all of every row, none of no row.

With --write FILE (BENCHMARK.md at the top of the tree is the one kept in the repository) the
figures also go into FILE as Markdown, replacing it, under a heading that records when and where
they were measured: the date, the processor and its cores, the load average at the start and at
the end, the runs per figure and the commit built.

Builds a release build in build-bench/ first. Times are the best of N runs (default 5), memory
the largest. System calls are counted with `strace -c -f` where it is installed and allowed;
otherwise the count is that of the file service calls on the in-memory host (marked "in
memory"), which leaves out what the process itself needs to start.

"File calls alone" is the time of the same file calls with no computing: the least any conversion
with those work files can take. The conversion must write its four work files (VELDRIX.FLG,
.PIC, .FLA, .FLB), read them back and remove them, where cp makes a single copy in the kernel.
One conversion's opens, reads, writes, seeks, truncations, closes and removals of the files in
its directory are recorded with `strace -f -e trace=...` and made again, in the same order, of
the same sizes (the bytes written are filler), with the same open flags, by tools/replay_calls
in the same directory, with the bitmap and the MAG file of the run before as the conversion
finds them; its process start is in the time as the conversion's is. The replays are timed with
the conversions and copies in turn, so that they share the load. Where strace is missing the
column shows a dash."""

import argparse
import ast
import datetime
import os
import platform
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")
CROWD = 100_000  # other files in the current directory for the crowded case
# The goals: a conversion takes at most this many times as long as `cp` of the bitmap (of the
# same picture as a 4-bit uncompressed bitmap for the other forms), and the sample needs at most
# this many system calls.
GOAL_AGAINST_CP = 2.0
GOAL_SAMPLE_CALLS = 432
# The rows whose instructions --instructions some counts: callgrind runs some 50 times slower.
CHEAP_PIXELS = 4096 * 4096

# Everything the benchmark prints, kept for --write.
PRINTED = []


def emit(text=""):
    print(text, flush=True)
    PRINTED.append(text)


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release",
                    "-DVELDRIX_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j", "4"], check=True,
                   stdout=subprocess.DEVNULL)


def tool(name):
    return os.path.join(BUILD, name)


def timed(argv, cwd, env):
    """Runs argv through the measure tool; returns (wall seconds, peak resident KiB)."""
    run = subprocess.run([tool("measure")] + argv, cwd=cwd, env=env, check=True,
                         capture_output=True, text=True)
    out = run.stdout.split()
    if out[2] != "0":
        sys.exit(f"{argv} failed with status {out[2]}\n{run.stderr}")
    return float(out[0]), int(out[1])


def replay(calls, cwd, env):
    """The wall time of tools/replay_calls making the file calls listed in `calls` again in cwd,
    where the conversion that made them ran."""
    return timed([tool("replay_calls"), calls], cwd, env)[0]


def system_calls(argv, cwd, env, bitmap):
    """The system calls of one run of argv: (count, how it was counted)."""
    strace = shutil.which("strace")
    if strace:
        with tempfile.NamedTemporaryFile("r", suffix=".strace") as summary:
            run = subprocess.run([strace, "-c", "-f", "-o", summary.name] + argv, cwd=cwd,
                                 env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            total = re.search(r"^\s*100\.00\s+\S+\s+\S+\s+(\d+)\s+(?:\d+\s+)?total$",
                              summary.read(), re.MULTILINE)
            if run.returncode == 0 and total:
                return int(total.group(1)), "strace"
    out = subprocess.run([tool("host_calls"), bitmap], check=True, capture_output=True,
                         text=True).stdout.split()
    return int(out[0]), "in memory"


# The file calls the replay makes again, as strace -e trace= names them.
FILE_CALLS = "read,write,pread64,pwrite64,openat,unlinkat,ftruncate,lseek,close"
TRACED_CALL = r"^(?:\d+\s+)?(" + FILE_CALLS.replace(",", "|") + r")\("
TRACED_LINE = re.compile(TRACED_CALL + r"(.*)\)\s+=\s+(-?\d+)(?:\s.*)?$")
QUOTED = r'"((?:[^"\\]|\\.)*)"'  # a name as strace prints it, in C's escapes
CALL_ARGUMENTS = {
    "openat": r"(AT_FDCWD|\d+), " + QUOTED + r", ([\w|]+)(?:, (0[0-7]*))?",
    "unlinkat": r"(AT_FDCWD|\d+), " + QUOTED + r", (\w+)",
    "read": r"(\d+), .*, (\d+)",
    "write": r"(\d+), .*, (\d+)",
    "pread64": r"(\d+), .*, (\d+), (\d+)",
    "pwrite64": r"(\d+), .*, (\d+), (\d+)",
    "lseek": r"(\d+), (-?\d+), (SEEK_\w+)",
    "ftruncate": r"(\d+), (\d+)",
    "close": r"(\d+)",
}
REPLAY_NAMES = {"read": "read", "write": "write", "pread64": "pread", "pwrite64": "pwrite",
                "lseek": "lseek", "ftruncate": "ftruncate", "close": "close"}


def replay_list(log):
    """The file calls of a strace log (strace -f -e trace=FILE_CALLS) as tools/replay_calls
    reads them: those on the files the conversion names relative to its directory, in their
    order, with the traced descriptors as they were numbered. The dynamic loader's files, the
    time zone and the console (absolute paths, descriptors 0 to 2) are left out, and so is every
    call on a descriptor the list does not open; a descriptor's number is the list's again from
    its close to its next open. Opens that failed are kept: they cost a lookup."""
    ours = set()
    calls = []
    for line in log:
        traced = TRACED_LINE.match(line)
        if not traced:
            if re.match(TRACED_CALL, line):
                sys.exit(f"cannot read this strace line: {line.strip()}")
            continue  # signals, exits, other processes' ends
        name, arguments, result = traced.group(1), traced.group(2), int(traced.group(3))
        fields = re.fullmatch(CALL_ARGUMENTS[name], arguments)
        if not fields:
            sys.exit(f"cannot read this strace line: {line.strip()}")
        fields = fields.groups()
        if name in ("openat", "unlinkat"):
            directory, path = fields[0], ast.literal_eval(f'b"{fields[1]}"').decode()
            if path.startswith("/") or (directory != "AT_FDCWD" and int(directory) not in ours):
                continue
            directory = "cwd" if directory == "AT_FDCWD" else directory
            if name == "openat":
                # O_NONBLOCK changes nothing for a file on disk.
                flags = "|".join(f for f in fields[2].split("|") if f != "O_NONBLOCK")
                mode = int(fields[3], 8) if fields[3] else 0
                calls.append(f"open {directory} {flags} {mode} {result} {path}")
                if result >= 0:
                    ours.add(result)
            else:
                calls.append(f"unlink {directory} {fields[2]} {result} {path}")
            continue
        if int(fields[0]) not in ours:
            continue
        calls.append(" ".join([REPLAY_NAMES[name]] + list(fields) + [str(result)]))
        if name == "close":
            ours.discard(int(fields[0]))
    return calls


def record_calls(argv, cwd, env, out):
    """Records the file calls of one run of argv with strace and writes them into the open file
    `out` for tools/replay_calls; False where strace is missing or cannot trace. argv runs once
    before, so that the run recorded finds the directory as every timed run but the first finds
    it: with the MAG file of the run before, which the conversion truncates and removes first."""
    strace = shutil.which("strace")
    if not strace:
        return False
    subprocess.run(argv, cwd=cwd, env=env, check=True, stdout=subprocess.DEVNULL)
    with tempfile.NamedTemporaryFile("r", suffix=".strace") as log:
        run = subprocess.run([strace, "-f", "-e", "trace=" + FILE_CALLS, "-o", log.name] + argv,
                             cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        if run.returncode != 0:
            return False
        calls = replay_list(log)
    if not calls:
        return False
    out.write("\n".join(calls) + "\n")
    out.flush()
    return True


def instructions(argv, cwd, env):
    """The instructions of one run of argv as callgrind counts them, or None without valgrind."""
    valgrind = shutil.which("valgrind")
    if not valgrind:
        return None
    run = subprocess.run([valgrind, "--tool=callgrind", "--callgrind-out-file=/dev/null"] + argv,
                         cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         text=True)
    collected = re.search(r"Collected : (\d+)", run.stderr)
    return int(collected.group(1)) if run.returncode == 0 and collected else None


def per_pixel(count, width, height):
    return "\u2014" if count is None else f"{count / (width * height):.1f}"


def load_now():
    return f"{os.getloadavg()[0]:.1f}"


def against_goal(ratio):
    return "yes" if ratio <= GOAL_AGAINST_CP else "no"


def file_calls_alone(floors, cp_wall):
    """The columns of the replayed file calls: their best time and its ratio to cp's."""
    if not floors:
        return "| \u2014 | \u2014 |"
    return f"| {min(floors):.4f} s | {min(floors) / cp_wall:.1f} x |"


def short_bitmap(path, width, height):
    """A bitmap of the given size that ends after its header and palette: 118 bytes, every row
    past the end of the file."""
    header = bytearray(118)
    header[0:2] = b"BM"
    struct.pack_into("<iiiiiihh", header, 2, 118, 0, 118, 40, width, height, 1, 4)
    for i in range(16):
        header[54 + 4 * i:58 + 4 * i] = bytes([i * 16, 255 - i * 15, i * 7, 0])
    with open(path, "wb") as f:
        f.write(header)


def crowd(directory, count):
    for i in range(count):
        open(os.path.join(directory, f"other{i:06d}.dat"), "wb").close()


# (label, how to make the bitmap: kind, size and make_sample's form, other files in the current
# directory)
CASES = [
    ("640 x 400 picture (the sample)", ("picture", 640, 400, "4bit"), 0),
    ("640 x 400 noise", ("noise", 640, 400, "4bit"), 0),
    ("4096 x 4096 picture", ("picture", 4096, 4096, "4bit"), 0),
    ("4096 x 4096 noise", ("noise", 4096, 4096, "4bit"), 0),
    ("4096 x 4096 picture, RLE4", ("picture", 4096, 4096, "rle4"), 0),
    ("4096 x 4096 picture, RLE8", ("picture", 4096, 4096, "rle8"), 0),
    ("4096 x 4096 picture, 8 bits", ("picture", 4096, 4096, "8bit"), 0),
    ("32760 x 2048 picture", ("picture", 32760, 2048, "4bit"), 0),
    ("32760 x 2048 noise", ("noise", 32760, 2048, "4bit"), 0),
    ("32760 x 2048 picture, RLE4", ("picture", 32760, 2048, "rle4"), 0),
    ("32760 x 2048 picture, RLE8", ("picture", 32760, 2048, "rle8"), 0),
    ("32760 x 2048 picture, 8 bits", ("picture", 32760, 2048, "8bit"), 0),
    ("32760 x 32767, in a 118-byte file", ("short", 32760, 32767, "4bit"), 0),
    (f"640 x 400 picture, among {CROWD:,} other files", ("picture", 640, 400, "4bit"), CROWD),
]


# The forms timed against the same picture as a 4-bit uncompressed bitmap, at each size.
FORM_SIZES = [(2048, 2048), (4096, 4096)]
FORMS = ["rle4", "rle8", "8bit"]
FORM_NAMES = {"rle4": "RLE4", "rle8": "RLE8", "8bit": "8 bits"}


def forms_table(repeat, env, which):
    """Each form's conversion against `cp` of the same picture as a 4-bit uncompressed bitmap,
    the copies and the conversions of one size taken in turn, so that they share the load."""
    emit(f"\n| picture, form | BMP bytes | wall time | cp of the 4-bit bitmap | ratio to cp "
         f"| goal \u2264 {GOAL_AGAINST_CP:g} x | file calls alone | its ratio to cp "
         "| instructions / pixel | load average |")
    emit("|---|---:|---:|---:|---:|:---:|---:|---:|---:|---:|")
    for width, height in FORM_SIZES:
        with tempfile.TemporaryDirectory() as work:
            plain = os.path.join(work, "PLAIN.BMP")
            subprocess.run([tool("make_sample"), plain, "picture", str(width), str(height), "1",
                            "4bit"], check=True)
            folders, call_lists = {}, {}
            for form in FORMS:
                folders[form] = os.path.join(work, form)
                os.mkdir(folders[form])
                subprocess.run([tool("make_sample"), os.path.join(folders[form], "BENCH.BMP"),
                                "picture", str(width), str(height), "1", form], check=True)
                call_lists[form] = os.path.join(work, form + ".calls")
                with open(call_lists[form], "w") as out:
                    if not record_calls([tool("veldrix"), "bench"], folders[form], env, out):
                        call_lists[form] = None
            copies, walls = [], {form: [] for form in FORMS}
            floors = {form: [] for form in FORMS}
            for _ in range(repeat):
                copies.append(timed(["cp", plain, os.path.join(work, "COPY.BMP")], work, env)[0])
                for form in FORMS:
                    if call_lists[form]:
                        floors[form].append(replay(call_lists[form], folders[form], env))
                    walls[form].append(timed([tool("veldrix"), "bench"], folders[form], env)[0])
            cp_wall = min(copies)
            for form in FORMS:
                wall = min(walls[form])
                count = None
                if which == "all" or (which == "some" and width * height <= CHEAP_PIXELS):
                    count = instructions([tool("veldrix"), "bench"], folders[form], env)
                size = os.path.getsize(os.path.join(folders[form], "BENCH.BMP"))
                emit(f"| {width} x {height} picture, {FORM_NAMES[form]} | {size:,} | {wall:.4f} s | "
                     f"{cp_wall:.4f} s | {wall / cp_wall:.1f} x | {against_goal(wall / cp_wall)} "
                     f"{file_calls_alone(floors[form], cp_wall)} "
                     f"{per_pixel(count, width, height)} | {load_now()} |")


def picture_rows(bmp):
    """The palette (red, green, blue triples) and the rows, top row first, a byte an index, of an
    uncompressed 8-bit bitmap stored bottom row first, as make_sample writes it."""
    with open(bmp, "rb") as f:
        data = f.read()
    offset, info = struct.unpack_from("<II", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    entries = (offset - 14 - info) // 4
    palette = [(data[14 + info + 4 * i + 2], data[14 + info + 4 * i + 1], data[14 + info + 4 * i])
               for i in range(entries)]
    stride = (width + 3) // 4 * 4
    rows = [data[offset + (height - 1 - y) * stride:][:width] for y in range(height)]
    return width, height, palette, rows


def write_24_bit_bitmap(path, width, height, palette, rows):
    stride = (3 * width + 3) // 4 * 4
    table = [bytes((b, g, r)) for r, g, b in palette]
    body = bytearray()
    for row in reversed(rows):
        line = b"".join(table[i] for i in row)
        body += line + bytes(stride - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    header += struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + body)


def write_png(path, width, height, palette, rows, indexed):
    """A PNG file of the picture: 8-bit palette indices, or 8-bit RGB."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    table = [bytes(c) for c in palette]
    raw = bytearray()
    for row in rows:
        raw += b"\0" + (bytes(row) if indexed else b"".join(table[i] for i in row))
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8,
                                                             3 if indexed else 2, 0, 0, 0))
    if indexed:
        out += chunk(b"PLTE", b"".join(table))
    out += chunk(b"IDAT", zlib.compress(bytes(raw), 6)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(out)


def pictures_table(repeat, env):
    """The picture of 16 colours at 4096 x 4096 as a 24-bit bitmap against the same picture as a
    4-bit bitmap, as a palette PNG and an RGB PNG against libpng alone reading the same file
    (pngtopnm, where netpbm is installed), and the 4-bit bitmap made into a 256-colour MAG file
    against the same made into a 16-colour one; each pair timed in turn, so they share the
    load."""
    width = height = 4096
    pngtopnm = shutil.which("pngtopnm")
    emit(f"\n| 4096 x 4096 picture of 16 colours | file bytes | wall time | peak memory "
         f"| compared with | its time | ratio | goal \u2264 {GOAL_AGAINST_CP:g} x | load average |")
    emit("|---|---:|---:|---:|---|---:|---:|:---:|---:|")
    with tempfile.TemporaryDirectory() as work:
        def folder(name):
            os.mkdir(os.path.join(work, name))
            return os.path.join(work, name)
        plain, eight = folder("plain"), os.path.join(work, "EIGHT.BMP")
        subprocess.run([tool("make_sample"), os.path.join(plain, "BENCH.BMP"), "picture",
                        str(width), str(height), "1", "4bit"], check=True)
        subprocess.run([tool("make_sample"), eight, "picture", str(width), str(height), "1",
                        "8bit"], check=True)
        w, h, palette, rows = picture_rows(eight)
        true_colour, indexed, rgb = folder("true"), folder("indexed"), folder("rgb")
        write_24_bit_bitmap(os.path.join(true_colour, "BENCH.BMP"), w, h, palette, rows)
        write_png(os.path.join(indexed, "BENCH.PNG"), w, h, palette, rows, True)
        write_png(os.path.join(rgb, "BENCH.PNG"), w, h, palette, rows, False)
        veldrix = tool("veldrix")
        rows_out = [
            ("24-bit BMP", true_colour, [veldrix, "bench"], "the 4-bit BMP",
             (plain, [veldrix, "bench"])),
            ("palette PNG", indexed, [veldrix, "bench.png"], "pngtopnm",
             (indexed, [pngtopnm, "BENCH.PNG"]) if pngtopnm else None),
            ("RGB PNG", rgb, [veldrix, "bench.png"], "pngtopnm",
             (rgb, [pngtopnm, "BENCH.PNG"]) if pngtopnm else None),
            ("4-bit BMP, --colours 256", plain, [veldrix, "--colours", "256", "bench"],
             "the same in 16 colours", (plain, [veldrix, "bench"])),
        ]
        for label, where, argv, against, other in rows_out:
            runs, others = [], []
            for _ in range(repeat):
                runs.append(timed(argv, where, env))
                if other:
                    # pngtopnm's output is the picture itself: into the null device.
                    others.append(timed(["sh", "-c", '"$0" "$@" >/dev/null'] + other[1]
                                        if other[1][0] == pngtopnm else other[1], other[0], env))
            wall = min(r[0] for r in runs)
            peak = max(r[1] for r in runs)
            name = [n for n in os.listdir(where) if n.startswith("BENCH.") and n != "BENCH.MAG"][0]
            size = os.path.getsize(os.path.join(where, name))
            if others:
                base = min(o[0] for o in others)
                compared = (f"| {against} | {base:.4f} s | {wall / base:.1f} x "
                            f"| {against_goal(wall / base)} |")
            else:
                compared = f"| {against} (not installed) | \u2014 | \u2014 | \u2014 |"
            emit(f"| {label} | {size:,} | {wall:.4f} s | {peak / 1024:.1f} MiB {compared} "
                 f"{load_now()} |")


REDUCTION_SIZES = [(1024, 768), (4096, 4096)]
GOAL_REDUCTION_TIME = 1.5  # at most this many times pngquant's time
GOAL_REDUCTION_PSNR = 1.5  # and at most this many dB below its PSNR


def reduction_table(repeat):
    """The reduction of a photograph-like true-colour picture to 16 colours beside
    `pngquant --posterize 4 16` on the same picture, each timed in turn (tools/measure_reduction);
    with the PSNR of each result to the picture. Left out where pngquant is not installed."""
    if not shutil.which("pngquant"):
        emit("\nThe reduction beside pngquant: not measured (pngquant is not installed).")
        return
    emit(f"\n| reduction to 16 colours, diffusion | ours | peak memory | PSNR | pngquant "
         f"| peak memory | PSNR | time ratio | goal \u2264 {GOAL_REDUCTION_TIME:g} x, "
         f"\u2265 \u2212{GOAL_REDUCTION_PSNR:g} dB | load average |")
    emit("|---|---:|---:|---:|---:|---:|---:|---:|:---:|---:|")
    for width, height in REDUCTION_SIZES:
        with tempfile.TemporaryDirectory() as work:
            out = subprocess.run([tool("measure_reduction"), str(width), str(height), "16",
                                  "diffusion", work, str(min(repeat, 3))], check=True,
                                 capture_output=True, text=True).stdout
            found = dict(re.findall(r"^\s*(reduction|pngquant)\s+(.*)$", out, re.MULTILINE))
            figures = {}
            for who, text in found.items():
                m = re.match(r"([\d.]+) s\s+(\d+) KiB\s+PSNR ([\d.]+) dB", text)
                figures[who] = (float(m.group(1)), int(m.group(2)), float(m.group(3)))
            ours, theirs = figures["reduction"], figures["pngquant"]
            ratio = ours[0] / theirs[0]
            met = ratio <= GOAL_REDUCTION_TIME and ours[2] >= theirs[2] - GOAL_REDUCTION_PSNR
            emit(f"| {width} x {height} | {ours[0]:.3f} s | {ours[1] / 1024:.1f} MiB "
                 f"| {ours[2]:.2f} dB | {theirs[0]:.3f} s | {theirs[1] / 1024:.1f} MiB "
                 f"| {theirs[2]:.2f} dB | {ratio:.2f} x | {'yes' if met else 'no'} "
                 f"| {load_now()} |")


def sparse_mag(path, width, height):
    """A 16-colour MAG file of one unit repeated: in the top row every unit but the first copies
    its left neighbour, every row below copies the row above. Flag A below the second row is all
    zero and left as a hole, so the file takes a few KiB on disk whatever its height."""
    flag_bytes = width // 8
    flag_a = (flag_bytes * height + 7) // 8
    flag_a += flag_a % 2
    bits = 2 * flag_bytes  # the top two rows' flag bytes are all set
    set_bits = b"\xff" * (bits // 8) + (bytes([0xFF << (8 - bits % 8) & 0xFF]) if bits % 8 else b"")
    flag_b = b"\x01" + b"\x11" * (flag_bytes - 1) + b"\x45" + b"\x55" * (flag_bytes - 1)
    header = struct.pack("<4xHHHHIIIII", 0, 0, width - 1, height - 1, 80, 80 + flag_a,
                         len(flag_b), 80 + flag_a + len(flag_b), 2)
    with open(path, "wb") as f:
        f.write(b"MAKI02  BENCH\x1a" + header + bytes(range(48)) + set_bits)
        f.seek(14 + 80 + flag_a)
        f.write(flag_b + b"\x12\x34")


# (label, width, height, runs): mag2png on sparse MAG files
MAG2PNG_CASES = [
    ("65536 x 1024 (the widest rows)", 65536, 1024, None),
    ("8 x 65536 (the most rows)", 8, 65536, None),
    ("65536 x 65536, in a sparse file", 65536, 65536, 1),
]


def mag2png_table(repeat, env):
    emit("\n| mag2png: MAG file | MAG bytes | PNG bytes | wall time | peak memory |")
    emit("|---|---:|---:|---:|---:|")
    for label, width, height, runs in MAG2PNG_CASES:
        with tempfile.TemporaryDirectory() as work:
            mag = os.path.join(work, "BENCH.MAG")
            sparse_mag(mag, width, height)
            results = [timed([tool("mag2png"), "BENCH.MAG"], work, env)
                       for _ in range(runs or repeat)]
            wall = min(r[0] for r in results)
            peak = max(r[1] for r in results)
            png = os.path.getsize(os.path.join(work, "BENCH.PNG"))
            emit(f"| {label} | {os.path.getsize(mag):,} | {png:,} | {wall:.3f} s | "
                  f"{peak / 1024:.1f} MiB |")


# The bitmap the web page converts too, beside the native conversion.
WEB_CASE = "4096 x 4096 picture"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--no-web", action="store_true")
    parser.add_argument("--instructions", choices=["some", "all", "none"], default="some",
                        help="the rows whose instructions callgrind counts (default: those of "
                        "at most 4096 x 4096 pixels)")
    parser.add_argument("--write", metavar="FILE",
                        help="also write the figures into FILE as Markdown (BENCHMARK.md)")
    args = parser.parse_args()
    started = datetime.datetime.now(datetime.timezone.utc)
    load_at_start = os.getloadavg()
    built = commit()
    build()
    veldrix = tool("veldrix")
    cp = shutil.which("cp")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "USER": "bench", "LC_ALL": "C"}
    emit("| bitmap | BMP bytes | MAG bytes | wall time | peak memory | system calls | cp time "
          f"| ratio to cp | goal \u2264 {GOAL_AGAINST_CP:g} x | file calls alone "
          "| its ratio to cp | instructions / pixel | load average |")
    emit("|---|---:|---:|---:|---:|---:|---:|---:|:---:|---:|---:|---:|---:|")
    walls = {}
    sample_calls = None
    for label, (kind, width, height, form), others in CASES:
        with tempfile.TemporaryDirectory() as work, \
                tempfile.NamedTemporaryFile("w", suffix=".calls") as call_list:
            bmp = os.path.join(work, "BENCH.BMP")
            if kind == "short":
                short_bitmap(bmp, width, height)
            else:
                subprocess.run([tool("make_sample"), bmp, kind, str(width), str(height), "1",
                                form], check=True)
            crowd(work, others)
            # A copy of 118 bytes says nothing about the conversion of a large image, nor do
            # its file calls. The list of calls lies outside the directory, which stays as the
            # runs find it.
            replaying = kind != "short" and record_calls([veldrix, "bench"], work, env, call_list)
            runs, copies, floors = [], [], []
            for _ in range(args.repeat):
                if replaying:
                    floors.append(replay(call_list.name, work, env))
                runs.append(timed([veldrix, "bench"], work, env))
                if kind != "short":
                    copies.append(timed([cp, bmp, os.path.join(work, "COPY.BMP")], work, env))
            calls, counted = system_calls([veldrix, "bench"], work, env, bmp)
            if label == CASES[0][0]:
                sample_calls = (calls, counted)
            count = None
            if args.instructions == "all" or (args.instructions == "some" and others == 0 and
                                              width * height <= CHEAP_PIXELS):
                count = instructions([veldrix, "bench"], work, env)
            wall = min(r[0] for r in runs)
            peak = max(r[1] for r in runs)
            walls[label] = wall
            if label == WEB_CASE:
                # Under the name the native runs give it: the page's command line is the name.
                web_bitmap = os.path.join(tempfile.mkdtemp(), "BENCH.BMP")
                shutil.copy(bmp, web_bitmap)
            mag_size = os.path.getsize(os.path.join(work, "BENCH.MAG"))
            note = "" if counted == "strace" else " (in memory)"
            against_cp = "| \u2014 | \u2014 | \u2014 | \u2014 | \u2014 |"
            if copies:
                cp_wall = min(c[0] for c in copies)
                against_cp = (f"| {cp_wall:.4f} s | {wall / cp_wall:.1f} x "
                              f"| {against_goal(wall / cp_wall)} "
                              f"{file_calls_alone(floors, cp_wall)}")
            emit(f"| {label} | {os.path.getsize(bmp):,} | {mag_size:,} | {wall:.3f} s | "
                  f"{peak / 1024:.1f} MiB | {calls:,}{note} {against_cp} "
                  f"{per_pixel(count, width, height)} | {load_now()} |")
    calls, counted = sample_calls
    emit(f"\nThe sample's system calls: {calls:,}"
         + ("" if counted == "strace" else " (in memory)")
         + f", goal \u2264 {GOAL_SAMPLE_CALLS} ("
         + ("met" if calls <= GOAL_SAMPLE_CALLS else "missed") + ").")
    forms_table(args.repeat, env, args.instructions)
    pictures_table(args.repeat, env)
    reduction_table(args.repeat)
    emit()
    for label, (kind, width, height, form), _ in CASES:
        if form != "4bit":
            plain = walls[label.split(",")[0]]
            emit(f"- {label}: {walls[label] / plain:.2f} x the time of the picture in 4 bits "
                  "uncompressed")
    crowded = walls[CASES[-1][0]] / walls[CASES[0][0]]
    emit(f"\nAmong {CROWD:,} other files the sample takes {crowded:.1f} x its time in an empty "
          "directory.")
    mag2png_table(args.repeat, env)
    if not args.no_web:
        web_row(web_bitmap, args.repeat, env)
    if args.write:
        write_report(args.write, started, load_at_start, built, args)


def processor():
    """The processor's model name as the kernel gives it, or what platform knows."""
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine()


def commit():
    """The commit the benchmark built, marked when the tree had changes beside it."""
    def git(*argv):
        return subprocess.run(["git", "-C", ROOT] + list(argv), capture_output=True,
                              text=True).stdout.strip()
    head = git("rev-parse", "--short", "HEAD")
    if not head:
        return "unknown (no git checkout)"
    return head + (" with uncommitted changes" if git("status", "--porcelain",
                                                      "--untracked-files=no") else "")


def load_text(load):
    return " / ".join(f"{value:.2f}" for value in load)


def write_report(path, started, load_at_start, built, args):
    """Writes what the run printed into `path` as Markdown, under the circumstances of the run,
    so that figures never go without their date, machine and load."""
    web = "left out (--no-web)" if args.no_web else "included"
    lines = [
        "# Benchmark",
        "",
        "Written by `python3 tools/benchmark.py"
        + (f" --repeat {args.repeat}" if args.repeat != 5 else "")
        + (" --no-web" if args.no_web else "")
        + f" --write {os.path.basename(path)}`; each run replaces this file, so it is not edited"
        " by hand. What each figure means is described in tools/benchmark.py and in HACKING.md"
        " (Benchmark).",
        "",
        f"- Date: {started:%Y-%m-%d %H:%M} UTC",
        f"- Machine: {processor()}, {os.cpu_count()} cores, {platform.system()} "
        f"{platform.release()}",
        f"- Load average (1, 5, 15 minutes): {load_text(load_at_start)} at the start, "
        f"{load_text(os.getloadavg())} at the end",
        f"- Times: best of {args.repeat} runs; memory: the largest of them; the web page: {web}",
        f"- Commit: {built}, release build in build-bench/",
        "",
        "## Figures",
        "",
    ]
    with open(path, "w", encoding="utf-8") as report:
        report.write("\n".join(lines + "\n".join(PRINTED).strip("\n").split("\n")) + "\n")


def web_row(bitmap, repeat, env):
    """The 4096 x 4096 picture converted on the web page in headless Chromium beside the native
    conversion of the same file, both measured together so that they share the machine's load:
    native best of `repeat` just before and just after the page's runs (the process's whole life,
    from its start to its end), the page's best of `repeat` (the worker's time for the program's
    run, and the time to the card being done)."""
    subprocess.run(["bash", os.path.join(ROOT, "tools", "build_web.sh")], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["bash", os.path.join(ROOT, "tools", "ensure_packages.sh"), "chromium"],
                   check=True, stdout=subprocess.DEVNULL)
    directory = os.path.dirname(bitmap)

    def native():
        return min(timed([tool("veldrix"), "bench"], directory, env)[0] for _ in range(repeat))

    before = native()
    page_env = dict(os.environ, BITMAP=bitmap, REPEAT=str(repeat))
    worker, card = (float(t) for t in subprocess.run(
        ["bash", os.path.join(ROOT, "tools", "with_web_server.sh"), "node",
         os.path.join(ROOT, "web", "benchmark.mjs")],
        cwd=ROOT, env=page_env, check=True, capture_output=True, text=True).stdout.split()[-2:])
    native_wall = min(before, native())
    load = os.getloadavg()[0]
    shutil.rmtree(directory)
    emit(f"\n4096 x 4096 picture, native and on the web page, measured together (load average "
          f"{load:.1f}):\n")
    emit("| native | web page: the program's run in the worker | page / native "
          "| web page: file chosen to card done |")
    emit("|---:|---:|---:|---:|")
    emit(f"| {native_wall:.3f} s | {worker:.3f} s | {worker / native_wall:.2f} x | {card:.3f} s |")


if __name__ == "__main__":
    main()
