#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/:
small PNG, BMP and TGA images of every kind the decoders handle (and a few
they refuse), and operation sequences for the stream target. Deterministic,
so the seeds can be regenerated and compared."""
import os
import random
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png(width, height, depth, colour, rows, palette=None, interlace=0):
    out = b"\x89PNG\r\n\x1a\n"
    out += png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace))
    if palette:
        out += png_chunk(b"PLTE", bytes(c for rgb in palette for c in rgb))
    raw = b"".join(b"\x00" + r for r in rows)
    out += png_chunk(b"IDAT", zlib.compress(raw))
    return out + png_chunk(b"IEND", b"")


def samples_per_pixel(colour):
    return {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]


def png_image(width, height, depth, colour, palette=None):
    bits = width * depth * samples_per_pixel(colour)
    row_bytes = (bits + 7) // 8
    rows = [bytes((x * 7 + y * 13) & 0xFF for x in range(row_bytes)) for y in range(height)]
    if colour == 3:
        limit = len(palette)
        if depth == 8:
            rows = [bytes(b % limit for b in r) for r in rows]
        else:
            rows = [bytes(0 for _ in r) for r in rows]
    return png(width, height, depth, colour, rows, palette)


def adam7_grey(width, height):
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
              (0, 1, 1, 2)]
    raw = b""
    for x0, y0, dx, dy in passes:
        cols = (width - x0 + dx - 1) // dx
        rows = (height - y0 + dy - 1) // dy
        if cols > 0 and rows > 0:
            raw += (b"\x00" + bytes(range(cols))) * rows
    out = b"\x89PNG\r\n\x1a\n"
    out += png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 1))
    out += png_chunk(b"IDAT", zlib.compress(raw))
    return out + png_chunk(b"IEND", b"")


def bmp(width, height, bits, palette=None, top_down=False):
    row = ((width * bits + 31) // 32) * 4
    pixels = bytes((i * 5) & 0xFF for i in range(row * height))
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in (palette or []))
    offset = 14 + 40 + len(colours)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, 0,
                       len(pixels), 2835, 2835, len(palette or []), 0)
    head = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    return head + info + colours + pixels


def tga(width, height, depth, image_type=2, colour_map=None, entry_bits=24, image_id=b"",
        top_down=False):
    entries = colour_map or []
    entry_bytes = entry_bits // 8
    header = struct.pack("<BBBHHBHHHHBB", len(image_id), 1 if entries else 0, image_type, 0,
                         len(entries), entry_bits if entries else 0, 0, 0, width, height, depth,
                         0x20 if top_down else 0)
    cmap = b"".join(struct.pack("<I", e)[:entry_bytes] for e in entries)
    pixels = bytes((i * 3) & 0xFF for i in range(width * height * depth // 8))
    return header + image_id + cmap + pixels


def image_seeds():
    grey = [(i, i, i) for i in range(16)]
    seeds = {
        "png_rgb8": png_image(8, 6, 8, 2),
        "png_rgba8": png_image(5, 4, 8, 6),
        "png_grey1": png_image(9, 3, 1, 0),
        "png_grey4": png_image(7, 3, 4, 0),
        "png_grey16": png_image(4, 4, 16, 0),
        "png_rgb16": png_image(3, 3, 16, 2),
        "png_palette8": png_image(6, 6, 8, 3, grey),
        "png_palette4": png_image(10, 2, 4, 3, grey),
        "png_palette2": png_image(10, 2, 2, 3, grey[:4]),
        "png_grey_alpha": png_image(3, 3, 8, 4),
        "png_interlaced": adam7_grey(9, 9),
        "bmp_24": bmp(5, 3, 24),
        "bmp_32": bmp(3, 3, 32),
        "bmp_8": bmp(7, 2, 8, grey),
        "bmp_4": bmp(9, 2, 4, grey),
        "bmp_1": bmp(17, 2, 1, grey[:2]),
        "bmp_top_down": bmp(4, 4, 24, top_down=True),
        "tga_24": tga(4, 3, 24),
        "tga_32_top": tga(3, 2, 32, top_down=True),
        "tga_16": tga(5, 2, 16),
        "tga_8_map24": tga(4, 4, 8, 1, [0x102030 + i for i in range(6)], 24, b"an image id"),
        "tga_8_map16": tga(4, 4, 8, 1, [0x7C00 | i for i in range(4)], 16),
        "tga_8_map32": tga(2, 2, 8, 1, [0xFF000000 | i for i in range(3)], 32),
        "tga_8_grey": tga(3, 3, 8, 2),
        "tga_rle": tga(2, 2, 24, 10),
        # Headers that claim far more pixels than the data hold.
        "png_huge_claim": png(16384, 16384, 8, 6, [b"\x00" * 8]),
        "bmp_huge_claim": bmp(3, 3, 32)[:18] + struct.pack("<ii", 60000, 60000) + bmp(3, 3, 32)[26:],
        "tga_huge_claim": tga(2, 2, 32)[:12] + struct.pack("<HH", 65535, 65535) + tga(2, 2, 32)[16:],
    }
    data = os.path.join(HERE, "..", "data")
    for name in sorted(os.listdir(data)):
        path = os.path.join(data, name)
        if name.endswith(".png") and os.path.getsize(path) <= 4096:
            with open(path, "rb") as f:
                seeds["data_" + name.replace(".", "_")] = f.read()
    return seeds


def surface_seeds():
    """Argument bytes (two target formats, crop x, y, w, h, scale w, h)
    followed by an image; a few images are larger than one texture."""
    images = image_seeds()
    wide = [bytes((x * 7 + y * 13) & 0xFF for x in range(300 * 3)) for y in range(270)]
    indexed = [bytes((x + y * 3) & 0xFF for x in range(260)) for y in range(258)]
    grey = [(i, i, i) for i in range(256)]
    images.update({
        "png_rgb_300x270": png(300, 270, 8, 2, wide),
        "png_palette_260x258": png(260, 258, 8, 3, indexed, grey),
        "tga_16_red": tga(3, 2, 16)[:18] + struct.pack("<H", 0x7C00) * 6,
    })
    arguments = [bytes([0, 18, 1, 1, 2, 2, 16, 9]), bytes([12, 17, 0xFE, 0, 5, 3, 200, 3]),
                 bytes([16, 8, 0, 0, 0, 4, 1, 1]), bytes([14, 10, 3, 0xFF, 60, 70, 95, 40])]
    seeds = {}
    for i, (name, body) in enumerate(sorted(images.items())):
        seeds[name] = arguments[i % len(arguments)] + body
    return seeds


def stream_seeds():
    rng = random.Random(20261222)
    seeds = {}
    for kind in range(3):
        for n in range(4):
            ops = bytes([kind]) + bytes(rng.randrange(256) for _ in range(48 + 32 * n))
            seeds["ops_%d_%d" % (kind, n)] = ops
        # Writes first, so later reads and seeks meet data.
        seeds["ops_%d_write_then_read" % kind] = bytes(
            [kind, 1, 16] + list(range(16)) + [2, 4, 0, 0, 200, 0, 6, 0x16, 0x26, 12, 3, 4, 13, 2, 0, 2])
    return seeds


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, body in sorted(seeds.items()):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(body)


if __name__ == "__main__":
    write("imageloader_fuzz", image_seeds())
    write("streams_fuzz", stream_seeds())
    write("surface_fuzz", surface_seeds())
    sys.exit(0)
