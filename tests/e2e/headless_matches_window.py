#!/usr/bin/env python3
"""The headless picture is the window's picture.

Starts the shipped program on the demo package under the X display of the test run, reads the view's window
back (xwd) and compares it with what `kavro-inspect render` draws of the same package at the program's start
camera, at the view's size, until the two agree or time runs out.

Usage: headless_matches_window.py KAVROROAD KAVRO_INSPECT PACKAGE
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

# Per channel, out of 255: drivers round alike, but the two contexts need not agree to the last bit.
PIXEL_TOLERANCE = 24
# Share of the pixels that may differ by more (edges of lines and text).
OUTLIER_SHARE = 0.01
MEAN_TOLERANCE = 2.0


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def run(args, env, stdin=None):
    r = subprocess.run(args, env=env, input=stdin, capture_output=True, text=True, timeout=600)
    if r.returncode != 0:
        fail("%s: exit %d\n%s%s" % (" ".join(args), r.returncode, r.stdout, r.stderr))
    return r.stdout


def read_xwd(data):
    """Width, height and rows of (r, g, b) of a ZPixmap window dump of 24 or 32 bits a pixel."""
    fields = struct.unpack(">25I", data[:100])
    header_size, file_version, pixmap_format, depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14:17]
    colours = fields[19]
    if file_version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        fail("unexpected window dump: version %d, format %d, %d bits" % (file_version, pixmap_format,
                                                                         bits_per_pixel))
    start = header_size + colours * 12
    step = bits_per_pixel // 8
    shift = lambda mask: (mask & -mask).bit_length() - 1
    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + width * step]
        row = []
        for x in range(width):
            b = line[x * step:x * step + step]
            v = int.from_bytes(b, "little" if byte_order == 0 else "big")
            row.append(((v & red_mask) >> rs, (v & green_mask) >> gs, (v & blue_mask) >> bs))
        rows.append(row)
    return width, height, rows


def read_bmp(data):
    """Width, height and rows of (r, g, b) of an uncompressed BMP of 24 or 32 bits a pixel."""
    if data[:2] != b"BM":
        fail("unexpected picture from kavro-inspect")
    offset = struct.unpack("<I", data[10:14])[0]
    width, height, _, bits, compression = struct.unpack("<iiHHI", data[18:34])
    if bits not in (24, 32) or compression not in (0, 3):
        fail("unexpected picture from kavro-inspect: %d bits, compression %d" % (bits, compression))
    step = bits // 8
    stride = (width * step + 3) & ~3
    rows = []
    for y in range(abs(height)):
        line = data[offset + y * stride:offset + y * stride + width * step]
        rows.append([(line[x * step + 2], line[x * step + 1], line[x * step]) for x in range(width)])
    if height > 0:
        rows.reverse()
    return width, abs(height), rows


def view_window(env):
    """The id and size of the program's GL view: the largest window without windows of its own inside the
    program's largest top-level window."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True).stdout
    windows = []
    for line in tree.splitlines():
        m = re.match(r"(\s*)(0x[0-9a-f]+) .*\(\"kavroroad\" \"kavroroad\"\)\s+(\d+)x(\d+)\+", line)
        if m:
            windows.append((len(m.group(1)), m.group(2), int(m.group(3)), int(m.group(4))))
    if not windows:
        return None
    top = min(depth for depth, _, _, _ in windows)
    main = max((w for w in windows if w[0] == top), key=lambda w: w[2] * w[3])
    inside = [w for w in windows[windows.index(main) + 1:]]
    # Down to the next window at the main window's depth.
    for k, w in enumerate(inside):
        if w[0] <= top:
            inside = inside[:k]
            break
    # Native child widgets make their ancestors native too, so the view is the largest window that holds
    # no other.
    leaves = [w for k, w in enumerate(inside) if k + 1 == len(inside) or inside[k + 1][0] <= w[0]]
    if not leaves:
        return None
    view = max(leaves, key=lambda w: w[2] * w[3])
    return view[1], view[2], view[3]


def start_camera(inspect, package, folder, env):
    """Where the program puts the eye on opening: GridSize / 200 x 5000 m along both axes, 2 m above the
    ground, looking along +x."""
    with zipfile.ZipFile(package) as z:
        name = [n for n in z.namelist() if n.lower().endswith(".rd")][0]
        z.extract(name, folder)
    scene = os.path.join(folder, name)
    with open(scene, "rb") as f:
        text = f.read().decode("latin-1")
    nx = int(re.search(r"\bGridSizeX\s*=\s*(\d+)", text).group(1))
    nz = int(re.search(r"\bGridSizeZ\s*=\s*(\d+)", text).group(1))
    x, z = nx / 200.0 * 5000.0, nz / 200.0 * 5000.0
    ground = float(run([inspect, "height", scene], env, stdin="%r %r\n" % (x, z)).split()[0])
    y = ground + 2
    return "%r,%r,%r" % (x, y + 0.1, z), "%r,%r,%r" % (x + 2, y, z)


def compare(seen, drawn, width, height):
    """Mean largest channel difference, and the number of pixels beyond the tolerance."""
    total = 0
    outliers = 0
    for y in range(height):
        for x in range(width):
            d = max(abs(a - b) for a, b in zip(seen[y][x], drawn[y][x]))
            total += d
            outliers += d > PIXEL_TOLERANCE
    return total / (width * height), outliers


def main():
    if len(sys.argv) != 4:
        fail(__doc__)
    host, inspect, package = sys.argv[1:]
    if not os.environ.get("DISPLAY"):
        print("SKIP: no X display")
        return 0
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(tmp, "config"), TMPDIR=os.path.join(tmp, "t"),
                   HOME=tmp)
        os.makedirs(env["TMPDIR"])
        eye, at = start_camera(inspect, package, tmp, env)
        program = subprocess.Popen([host, package], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        # A loaded machine may hold a half-opened picture still for seconds: rather than guess when the
        # window is done, keep comparing it with the headless picture until they agree or time runs out.
        picture = os.path.join(tmp, "headless.bmp")
        drawn_size, drawn = None, None
        result = None
        try:
            deadline = time.time() + 240
            while True:
                if time.time() > deadline:
                    break
                if program.poll() is not None:
                    fail("the program ended with %d" % program.returncode)
                time.sleep(1)
                window = view_window(env)
                if not window:
                    continue
                shot = subprocess.run(["xwd", "-silent", "-id", window[0]], env=env,
                                      capture_output=True).stdout
                if len(shot) < 100:
                    continue
                width, height, seen = read_xwd(shot)
                if len({p for row in seen[::16] for p in row[::16]}) <= 8:
                    continue
                if drawn_size != (width, height):
                    run([inspect, "render", package, picture, "--size", "%dx%d" % (width, height), "--eye", eye,
                         "--at", at], env)
                    with open(picture, "rb") as f:
                        w, h, drawn = read_bmp(f.read())
                    if (w, h) != (width, height):
                        fail("picture %dx%d, window %dx%d" % (w, h, width, height))
                    drawn_size = (width, height)
                result = compare(seen, drawn, width, height)
                if result[0] <= MEAN_TOLERANCE and result[1] <= OUTLIER_SHARE * width * height:
                    break
        finally:
            program.terminate()
            program.wait(30)
        if result is None:
            fail("the program's view never showed a picture")
        mean, outliers = result
        print("view %dx%d at eye %s: mean difference %.2f, %d pixels beyond %d" % (width, height, eye, mean,
                                                                                   outliers, PIXEL_TOLERANCE))
        if mean > MEAN_TOLERANCE or outliers > OUTLIER_SHARE * width * height:
            for path, rows in (("window.ppm", seen), ("headless.ppm", drawn)):
                keep = os.path.join(os.environ.get("KAVRO_E2E_KEEP", tmp), path)
                with open(keep, "wb") as f:
                    f.write(b"P6 %d %d 255\n" % (width, height))
                    f.write(bytes(c for row in rows for p in row for c in p))
            fail("the headless picture differs from the window's")
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
