#!/usr/bin/python3
"""Joins a list of images into one PDF, one page per image, in list order.

    python img2pdf.py CImages2Pdf LIST OUTPUT

LIST is a UTF-8 file with one image path per line (LF line ends). After each image has been
taken into the document the script prints "Current image[k/n]" (k counted from 1) and flushes,
so that the program can show progress. OUTPUT is written only once every image has been read;
the exit code is 0 only when the whole PDF has been written, and any failure ends the script
with a non-zero code and one line on standard error.

The images are embedded by img2pdf (its own PDF writer) without re-encoding where it can (JPEG as it is, PNG without
transparency and with 8 bits or fewer per sample). What img2pdf refuses or would keep apart
(transparency, grey or colour with alpha, 16- and 32-bit and floating-point samples, other
modes) is first flattened by Pillow onto white, as 8-bit RGB or grey at the same brightness.
A multi-frame image (animated GIF, multi-page TIFF) gives its first frame only.
Every page has the image's pixel size at 96 dpi, whatever resolution the file claims, so
images of one width give pages of one width.
"""

import io
import os
import stat
import sys

# This file shares its name with the library: the library is looked for without this folder.
_HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:] = [p for p in sys.path if os.path.abspath(p or os.curdir) != _HERE]

import img2pdf  # noqa: E402
from PIL import Image, ImageChops  # noqa: E402

COMMAND = "CImages2Pdf"
PAGE_DPI = (96, 96)

# Modes img2pdf embeds as they are (given no transparency and no more than 8 bits a sample).
_PLAIN_MODES = {"1", "L", "RGB", "CMYK", "P"}
_ALPHA_MODES = {"RGBA", "LA", "PA", "RGBa", "La"}


class ScriptError(Exception):
    """A failure reported as one line on standard error."""


def _png_bit_depth(data):
    # The bit depth byte of the IHDR chunk, which must come first in a PNG.
    if data[:8] == b"\x89PNG\r\n\x1a\n" and len(data) > 24:
        return data[24]
    return 8


def _needs_flattening(data):
    """Whether img2pdf should get a flattened copy instead of the file's own bytes."""
    with Image.open(io.BytesIO(data)) as im:
        if im.mode in _ALPHA_MODES or "transparency" in im.info:
            return True
        if im.mode not in _PLAIN_MODES:
            return True  # 16- and 32-bit grey, floats, YCbCr, LAB, HSV ...
        if im.format == "PNG" and _png_bit_depth(data) > 8:
            return True
        if im.format == "TIFF":
            bits = im.tag_v2.get(258, (8,))  # BitsPerSample
            if max(bits if isinstance(bits, tuple) else (bits,)) > 8:
                return True
    return False


def _sample_bits(im):
    """Bits of an integer grey sample wider than 8 bits, as the file stores it."""
    if im.format == "TIFF":
        bits = im.tag_v2.get(258, (16,))  # BitsPerSample
        return max(bits if isinstance(bits, tuple) else (bits,))
    return 16  # PNG, PNM


def _byte_planes(wide):
    """The bytes of the signed 32-bit samples of an "I" image as "L" images, least significant
    first, then a fifth that repeats the sign (255 where a sample is negative, else 0)."""
    planes = list(Image.frombytes("RGBA", wide.size, wide.tobytes("raw", "I")).split())
    if sys.byteorder == "big":
        planes.reverse()
    return planes + [planes[3].point([255 if v >= 128 else 0 for v in range(256)])]


def _shifted_byte(planes, shift):
    """(sample >> shift) & 255 of every sample, the sign shifted in from the top."""
    byte, bits = divmod(shift, 8)
    low = planes[min(byte, 4)]
    if bits == 0:
        return low.copy()
    high = planes[min(byte + 1, 4)]
    # The two parts share no bit: adding them is or-ing them.
    return ImageChops.add_modulo(low.point([v >> bits for v in range(256)]),
                                 high.point([(v << (8 - bits)) & 255 for v in range(256)]))


def _differs_from(planes, key):
    """255 where a sample is not `key`, else 0."""
    same = None
    for plane, byte in zip(planes, (key & 0xFFFFFFFF).to_bytes(4, "little")):
        equal = plane.point([255 if v == byte else 0 for v in range(256)])
        same = equal if same is None else ImageChops.darker(same, equal)
    return ImageChops.invert(same)


def _to_eight_bit(im):
    """The frame as 8-bit grey or RGB, with or without alpha, keeping its brightness."""
    if im.mode.startswith("I"):
        # Wide integer samples: keep the high byte (a plain convert("L") would clip at 255).
        # Pillow holds 32-bit samples as signed integers; shifting and masking still gives
        # the high byte of the unsigned sample. The samples are taken apart into their bytes,
        # which lookup tables shift: no table holds every 32-bit sample, and ImageMath.eval is
        # deprecated while older Pillow lacks what replaces it.
        wide = im if im.mode == "I" else im.convert("I")
        planes = _byte_planes(wide)
        eight = _shifted_byte(planes, max(_sample_bits(im) - 8, 0))
        key = im.info.get("transparency")
        if isinstance(key, int):
            # The transparent grey is a wide sample: it becomes an alpha channel, since
            # several wide greys share one high byte.
            eight.putalpha(_differs_from(planes, key))
        return eight
    if im.mode == "F":
        # Floating-point samples run from 0 to the file's largest sample value (1.0 unless
        # the file says otherwise).
        top = im.tag_v2.get(341, 1.0) if im.format == "TIFF" else 1.0  # SMaxSampleValue
        top = max(top) if isinstance(top, tuple) else top
        scale = 255.0 / top if top > 0 else 255.0
        return im.point(lambda v: v * scale).convert("L")
    return im


def _flatten(data):
    """The first frame of the image as a PNG of 8-bit RGB or grey, alpha composed on white."""
    with Image.open(io.BytesIO(data)) as im:
        im.seek(0)
        frame = _to_eight_bit(im)
        grey = frame.mode in ("1", "L", "LA", "La")
        if frame.mode in _ALPHA_MODES or "transparency" in frame.info:
            # Composed in RGBA whatever the mode: Pillow composes no other mode (grey with
            # alpha included), and grey comes back as grey.
            background = Image.new("RGBA", frame.size, (255, 255, 255, 255))
            background.alpha_composite(frame.convert("RGBA"))
            frame = background.convert("L" if grey else "RGB")
        else:
            frame = frame.convert("L" if grey else "RGB")
        out = io.BytesIO()
        frame.save(out, format="PNG", compress_level=1)
        return out.getvalue()


class _Page:
    """One listed image, read by img2pdf through read() when its turn comes."""

    def __init__(self, job, index, path):
        self.job = job
        self.index = index
        self.path = path

    def read(self):
        try:
            with open(self.path, "rb") as f:
                data = f.read()
        except OSError as e:
            raise ScriptError("cannot read image %s: %s" % (self._name(), e.strerror or e))
        self.job.current = self.index
        try:
            if self.index in self.job.flatten or _needs_flattening(data):
                self.job.flatten.add(self.index)
                return _flatten(data)
        except Image.UnidentifiedImageError:
            raise ScriptError("cannot read image %s: unknown or broken image file" % self._name())
        except (OSError, ValueError, SyntaxError, Image.DecompressionBombError) as e:
            raise ScriptError("cannot read image %s: %s" % (self._name(), e))
        return data

    def _name(self):
        return self.path.decode("utf-8", "replace")


class _Job:
    def __init__(self, paths):
        self.paths = paths
        self.current = -1
        self.reported = 0     # progress lines printed so far
        self.flatten = set()  # images that img2pdf gets flattened

    def layout(self, width, height, dpi):
        # img2pdf lays out each image right after reading it: the image is in the document.
        k = self.current + 1
        if k > self.reported:
            self.reported = k
            print("Current image[%d/%d]" % (k, len(self.paths)), flush=True)
        return img2pdf.default_layout_fun(width, height, PAGE_DPI)

    def write(self, out):
        """Writes the PDF into the open file. img2pdf reads every image before it writes
        anything: an image it refuses as it is gets flattened and the document is started
        again."""
        while True:
            pages = [_Page(self, i, p) for i, p in enumerate(self.paths)]
            if out.tell():
                out.seek(0)
                out.truncate()
            try:
                img2pdf.convert(pages, first_frame_only=True, layout_fun=self.layout,
                                rotation=img2pdf.Rotation.ifvalid, outputstream=out,
                                engine=img2pdf.Engine.internal)
                return
            except (ScriptError, MemoryError):
                raise
            except OSError as e:
                if e.errno is not None:  # the output's own failure (full disk ...)
                    raise ScriptError("cannot write the PDF: %s" % (e.strerror or e))
                self._refused(e)
            except Exception as e:  # img2pdf's own refusals
                self._refused(e)

    def _refused(self, error):
        if self.current < 0 or self.current in self.flatten:
            name = self.paths[max(self.current, 0)].decode("utf-8", "replace")
            raise ScriptError("cannot convert image %s: %s" % (name, error))
        self.flatten.add(self.current)


def read_list(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise ScriptError("cannot read the list file: %s" % (e.strerror or e))
    if data.endswith(b"\n"):
        data = data[:-1]
    paths = data.split(b"\n") if data else []
    if not paths:
        raise ScriptError("the list file names no image")
    if any(not p for p in paths):
        raise ScriptError("the list file holds an empty line")
    return paths


def main(argv):
    if len(argv) != 4 or argv[1] != COMMAND:
        print("usage: img2pdf.py %s LIST OUTPUT" % COMMAND, file=sys.stderr)
        return 2
    try:
        job = _Job(read_list(argv[2]))
        try:
            out = open(argv[3], "wb")
            regular = stat.S_ISREG(os.fstat(out.fileno()).st_mode)
        except OSError as e:
            raise ScriptError("cannot write the PDF: %s" % (e.strerror or e))
        try:
            with out:
                job.write(out)
        except BaseException as e:
            # Nothing half-written stays behind a failure (only a file is removed, never
            # whatever else the path may name).
            if regular:
                try:
                    os.unlink(argv[3])
                except OSError:
                    pass
            if isinstance(e, OSError):  # the last bytes reach the disk on closing
                raise ScriptError("cannot write the PDF: %s" % (e.strerror or e))
            raise
    except ScriptError as e:
        print("img2pdf.py: %s" % e, file=sys.stderr, flush=True)
        return 1
    except MemoryError:
        print("img2pdf.py: out of memory", file=sys.stderr, flush=True)
        return 1
    except Exception as e:  # anything unforeseen still ends with one line and a failure
        print("img2pdf.py: %s: %s" % (type(e).__name__, e), file=sys.stderr, flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
