#!/usr/bin/env python3
"""DOSBox check of the text screen and the settings file: runs SCRSET.COM under the
DOS test harness for a few settings files and compares the text page at its key
wait, cell by cell, with the page the boxes, texts and settings must give."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

BLANK = (0x20, 0x07)

# Settings files (None: no INF\test.inf; "dir": a directory in its place) and the
# language, chtimer1 and chtimer2 they give.
CASES = [
    ("mixed keys",
     b"xx language=[english]\r\nchtimer1=[ 250]\r\nchtimer2=[$12C]\r\nchtimer2=[abc]\r\n",
     b"english", 250, 300),
    ("LF-only lines and a Ctrl-Z",
     b"chtimer1=[250]\nlanguage=[dos]\n\r\nchtimer2=[400]\r\n\x1achtimer1=[999]\r\n",
     b"dos", 300, 400),
    ("no settings file", None, b"russian", 300, 500),
    ("directory in the file's place", "dir", b"russian", 300, 500),
]

SINGLE = {"h": 196, "v": 179, "tl": 218, "bl": 192, "tr": 191, "br": 217}
DOUBLE = {"h": 205, "v": 186, "tl": 201, "bl": 200, "tr": 187, "br": 188}


def expected_page(language, chtimer1, chtimer2):
    page = [BLANK] * 2000

    def put(column, row, char, attr):
        index = (row - 1) * 80 + (column - 1)
        if 0 <= index < 2000 and 1 <= column <= 80:
            page[index] = (char, attr)

    def text(column, row, chars, attr):
        for i, c in enumerate(chars):
            index = (row - 1) * 80 + (column - 1) + i
            if index < 2000:
                page[index] = (c, attr)

    def box(codes, left, top, right, bottom, frame, back):
        # What the frame and fill must look like, told cell by cell: full blocks in
        # the background, the frame one column inside, corners over the lines.
        for c in range(left, right + 1):
            for r in range(top, bottom + 1):
                put(c, r, 219, back)
        if codes is None:
            return
        attr = (back * 16 + frame) % 256
        for c in range(left + 1, right):
            put(c, top, codes["h"], attr)
            put(c, bottom, codes["h"], attr)
        for r in range(top + 1, bottom):
            put(left + 1, r, codes["v"], attr)
            put(right - 1, r, codes["v"], attr)
        put(left + 1, top, codes["tl"], attr)
        put(left + 1, bottom, codes["bl"], attr)
        put(right - 1, top, codes["tr"], attr)
        put(right - 1, bottom, codes["br"], attr)

    text(1, 1, language, 0x1F)
    text(1, 2, str(chtimer1).encode(), 0x07)
    text(11, 2, str(chtimer2).encode(), 0x07)
    box(SINGLE, 10, 5, 20, 8, 1, 3)
    box(DOUBLE, 30, 5, 35, 8, 15, 1)
    box(None, 40, 5, 42, 6, 1, 0xCE)
    box(SINGLE, 50, 5, 60, 5, 1, 3)
    box(SINGLE, 65, 5, 67, 8, 1, 3)
    put(1, 25, 219, 0x2A)  # rows 26 to 255 lie past the page
    text(75, 3, b"ABCDEFGHIJ", 0x4E)  # runs on into row 4
    text(79, 25, b"WX", 0x4E)  # "YZ" would lie past the page
    return page


def run_case(images, work, name, settings, language, chtimer1, chtimer2):
    folder = os.path.join(work, "c")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for image in ("HARNESS.COM", "SCRSET.COM"):
        shutil.copy(os.path.join(images, image), folder)
    if settings == "dir":
        os.makedirs(os.path.join(folder, "INF", "TEST.INF"))
    elif settings is not None:
        os.makedirs(os.path.join(folder, "INF"))
        with open(os.path.join(folder, "INF", "TEST.INF"), "wb") as f:
            f.write(settings)
    with open(os.path.join(folder, "CASE.TXT"), "wb") as f:
        f.write(b"target SCRSET.COM\r\ntail 00 0D\r\nkey 1C0D\r\n")
    conf = os.path.join(work, "case.conf")
    with open(conf, "w") as f:
        f.write(f"[cpu]\ncycles=max\n[autoexec]\nmount c \"{folder}\"\nc:\nHARNESS.COM\nexit\n")
    env = dict(os.environ, HOME=work, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    subprocess.run(["timeout", "60", "dosbox", "-conf", conf, "-noconsole"], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    log = os.path.join(folder, "HARNESS.LOG")
    if not os.path.exists(log):
        return [f"{name}: no HARNESS.LOG"]
    records = {}
    with open(log) as f:
        for line in f:
            words = line.split()
            if words:
                records.setdefault(words[0], words[1:])
    problems = []
    if "end" not in records:
        problems.append(f"{name}: harness log incomplete")
    if records.get("return") != ["000D"]:
        problems.append(f"{name}: return {records.get('return')}, expected 000D (Enter's character)")
    screen = records.get("screen")
    if not screen or len(screen) < 2 or len(screen[1]) != 8000:
        return problems + [f"{name}: no screen at the key wait"]
    data = bytes.fromhex(screen[1])
    actual = [(data[i], data[i + 1]) for i in range(0, 4000, 2)]
    expected = expected_page(language, chtimer1, chtimer2)
    for i, (want, got) in enumerate(zip(expected, actual)):
        if want != got:
            problems.append(f"{name}: cell ({i % 80 + 1},{i // 80 + 1}) expected "
                            f"{want[0]}/{want[1]:02X}h, got {got[0]}/{got[1]:02X}h")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("images", help="folder with HARNESS.COM and SCRSET.COM (dos build's dostest/)")
    args = parser.parse_args()
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        for case in CASES:
            problems = run_case(args.images, work, *case)
            for problem in problems[:20]:
                print(problem)
            print(("FAIL " if problems else "ok   ") + case[0])
            failed += bool(problems)
    print(f"{len(CASES) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
