#!/usr/bin/python3
"""Helpers for the end-to-end tests: reading screenshots, X screen grabs and
the disk audio driver's output, and closing a window the way a window manager
asks it to."""
import math
import struct
import sys


def read_bmp(path):
    """Returns (width, height, rows of 0xRRGGBB) of a 24- or 32-bit BMP."""
    data = open(path, "rb").read()
    if data[:2] != b"BM":
        raise SystemExit(f"{path}: not a BMP")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bpp = struct.unpack_from("<H", data, 28)[0]
    if bpp not in (24, 32):
        raise SystemExit(f"{path}: {bpp} bits per pixel")
    step = bpp // 8
    stride = (width * step + 3) & ~3
    rows = []
    for y in range(abs(height)):
        src = y if height < 0 else abs(height) - 1 - y
        base = offset + src * stride
        rows.append([data[base + x * step + 2] << 16 | data[base + x * step + 1] << 8 | data[base + x * step]
                     for x in range(width)])
    return width, abs(height), rows


def read_xwd(path):
    """Returns (width, height, rows of 0xRRGGBB) of a TrueColor XWD dump."""
    data = open(path, "rb").read()
    fields = struct.unpack_from(">25I", data, 0)
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bpp, stride = fields[7], fields[11], fields[12]
    masks = fields[14:17]
    ncolors = fields[19]
    base = header_size + ncolors * 12
    if bpp != 32:
        raise SystemExit(f"{path}: {bpp} bits per pixel")
    fmt = "<" if byte_order == 0 else ">"

    def channel(value, mask):
        shift = (mask & -mask).bit_length() - 1
        return (value & mask) >> shift

    rows = []
    for y in range(height):
        row = struct.unpack_from(f"{fmt}{width}I", data, base + y * stride)
        rows.append([channel(v, masks[0]) << 16 | channel(v, masks[1]) << 8 | channel(v, masks[2]) for v in row])
    return width, height, rows


def describe(rows, box):
    """Counts of black, white, flash-white and coloured pixels in box."""
    x0, y0, x1, y1 = box
    counts = {"pixels": 0, "black": 0, "flash": 0, "colour": 0, "distinct": set()}
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            p = rows[y][x]
            r, g, b = p >> 16, (p >> 8) & 255, p & 255
            counts["pixels"] += 1
            counts["black"] += p == 0
            counts["flash"] += p == 0xFAFAFA
            counts["colour"] += max(r, g, b) - min(r, g, b) > 24
            counts["distinct"].add(p)
    counts["distinct"] = len(counts["distinct"])
    return counts


INSIDE = (10, 10, 305, 189)


def outside_nonblack(rows, width, height):
    return sum(1 for y in range(height) for x in range(width)
               if not (10 <= x <= 305 and 10 <= y <= 189) and rows[y][x] != 0)


def cmd_image(args):
    """image KIND PATH: prints size and the counts inside the presented rect."""
    kind, path = args
    width, height, rows = (read_bmp if kind == "bmp" else read_xwd)(path)
    c = describe(rows, INSIDE)
    print(f"size={width}x{height} pixels={c['pixels']} black={c['black']} flash={c['flash']} "
          f"colour={c['colour']} distinct={c['distinct']} outside={outside_nonblack(rows, width, height)}")


def cmd_frame(args):
    """frame PATH SCALE: where the enlarged frame lies in an XWD grab.

    Prints the bounding box of every non-black pixel, whether each
    SCALE x SCALE block of it is one colour (sharp enlargement), and, read at
    one pixel per block, how many bright pixels the text line's rows hold and
    whether the frame is a flash."""
    path, scale = args[0], int(args[1])
    width, height, rows = read_xwd(path)
    x0, y0, x1, y1 = width, height, -1, -1
    for y in range(height):
        row = rows[y]
        if any(row):
            y0 = min(y0, y)
            y1 = y
            x0 = min(x0, next(x for x in range(width) if row[x]))
            x1 = max(x1, max(x for x in range(width) if row[x]))
    if x1 < 0:
        print(f"size={width}x{height} box=none blocky=0 text=0 flash=0")
        return
    # The box starts at the presented rectangle's corner, 10 pixels into the frame.
    blocky = 1
    for y in range(y0, y1 + 1):
        by = y0 + (y - y0) // scale * scale
        for x in range(x0, x1 + 1):
            if rows[y][x] != rows[by][x0 + (x - x0) // scale * scale]:
                blocky = 0
                break
        if not blocky:
            break

    def logical(lx, ly):  # frame coordinates
        return rows[y0 + (ly - 10) * scale][x0 + (lx - 10) * scale]

    def bright(p):
        return min(p >> 16, (p >> 8) & 255, p & 255) > 150

    text = sum(bright(logical(x, y)) for y in range(170, 178) for x in range(10, 306))
    flash = sum(bright(logical(x, y)) for y in range(40, 140) for x in range(10, 306)) > 296 * 100 // 2
    print(f"size={width}x{height} box={x0},{y0},{x1},{y1} blocky={blocky} text={text} flash={int(flash)}")


def cmd_pointer_free(args):
    """pointer_free: 1 when no client holds the pointer grabbed."""
    from Xlib import X, display
    d = display.Display()
    status = d.screen().root.grab_pointer(False, 0, X.GrabModeAsync, X.GrabModeAsync, 0, 0, X.CurrentTime)
    if status == X.GrabSuccess:
        d.ungrab_pointer(X.CurrentTime)
    d.sync()
    print(1 if status == X.GrabSuccess else 0)


def cmd_audio(args):
    """audio PATH SECONDS_PER_WINDOW: RMS (dBFS) of each window of S16 stereo."""
    path, window = args[0], float(args[1])
    data = open(path, "rb").read()
    frames = len(data) // 4
    per = int(44100 * window)
    out = []
    for start in range(0, frames - per + 1, per):
        samples = struct.unpack_from(f"<{per * 2}h", data, start * 4)
        rms = math.sqrt(sum(s * s for s in samples) / len(samples)) / 32768.0
        out.append(f"{20 * math.log10(rms) if rms > 0 else -200:.1f}")
    print(" ".join(out))


def cmd_close(args):
    """close WINDOW_ID: sends WM_DELETE_WINDOW, as a window manager does."""
    from Xlib import X, display, protocol
    d = display.Display()
    window = d.create_resource_object("window", int(args[0]))
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event, event_mask=X.NoEventMask)
    d.flush()


def cmd_flashes(args):
    """flashes SECONDS: grabs the root window for SECONDS and prints the
    times (seconds from the first grab) at which a white flash begins, then
    the number of grabs."""
    import array
    import time
    from Xlib import X, display
    d = display.Display()
    root = d.screen().root
    geometry = root.get_geometry()
    start = time.monotonic()
    onsets, grabs, flashing = [], 0, False
    while time.monotonic() - start < float(args[0]):
        now = time.monotonic() - start
        data = root.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF).data
        words = array.array("I", data)
        white = sum(1 for v in words if v & 0xFFFFFF == 0xFAFAFA)
        grabs += 1
        # A flash fills the presented rectangle: most of the screen.
        now_flashing = white > len(words) * 3 // 4
        if now_flashing and not flashing:
            onsets.append(f"{now:.3f}")
        flashing = now_flashing
    print(" ".join(onsets))
    print(grabs)


def cmd_cover(args):
    """cover SECONDS: shows a white window over the whole screen for SECONDS,
    then takes it away, as another program's window would come and go."""
    import time
    from Xlib import X, display
    d = display.Display()
    screen = d.screen()
    geometry = screen.root.get_geometry()
    cover = screen.root.create_window(0, 0, geometry.width, geometry.height, 0, screen.root_depth,
                                      background_pixel=screen.white_pixel, override_redirect=True)
    cover.map()
    d.sync()
    time.sleep(float(args[0]))
    cover.destroy()
    d.sync()


def cmd_host(args):
    """host WxH: a window of another program's, as a screensaver host makes
    one: white (what shows of it was not drawn into), unmanaged. Prints its
    id, then reads "resize W H" and "destroy" lines from standard input."""
    from Xlib import display
    d = display.Display()
    screen = d.screen()
    width, height = (int(v) for v in args[0].split("x"))
    window = screen.root.create_window(0, 0, width, height, 0, screen.root_depth,
                                       background_pixel=screen.white_pixel, override_redirect=True)
    window.map()
    d.sync()
    print(window.id, flush=True)
    for line in sys.stdin:
        words = line.split()
        if words[:1] == ["resize"]:
            window.configure(width=int(words[1]), height=int(words[2]))
        elif words[:1] == ["destroy"]:
            window.destroy()
            d.sync()
            break
        d.sync()
        print("done", flush=True)


if __name__ == "__main__":
    {"image": cmd_image, "audio": cmd_audio, "close": cmd_close, "frame": cmd_frame,
     "pointer_free": cmd_pointer_free, "flashes": cmd_flashes, "cover": cmd_cover, "host": cmd_host}[sys.argv[1]](sys.argv[2:])
