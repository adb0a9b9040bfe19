#!/usr/bin/env python3
"""The text of a PDF of monospaced lines, as a grid of characters: each page's
lines top to bottom (blank lines kept between them), each glyph in its column;
pages separated by a form feed.

The spooler's text filter embeds its font as a CID TrueType font with no
ToUnicode map: its character codes are glyph numbers, which pdftotext and
ghostscript print as they are. This reads each code back through the embedded
font's own cmap, and uses ToUnicode where a font has one.
    pdf_text.py FILE
"""
import re
import struct
import sys
import zlib
from collections import Counter

TOKEN = re.compile(rb"""
    (?P<ws>\s+|%[^\r\n]*)
  | (?P<dict><<) | (?P<enddict>>>)
  | (?P<array>\[) | (?P<endarray>\])
  | (?P<hex><[0-9A-Fa-f\s]*>)
  | (?P<string>\()
  | (?P<name>/[^\s/\[\]()<>{}%]*)
  | (?P<number>[+-]?(?:\d+\.?\d*|\.\d+))
  | (?P<word>[^\s/\[\]()<>{}%]+)
""", re.X)


class Ref(tuple):
    pass


class Op(str):
    pass


def literal_string(data, pos):
    """The bytes of a (literal string) that starts after its '(' at pos; the end."""
    out, depth = bytearray(), 1
    escapes = {b"n": b"\n", b"r": b"\r", b"t": b"\t", b"b": b"\b", b"f": b"\f"}
    while True:
        c = data[pos:pos + 1]
        pos += 1
        if c == b"\\":
            n = data[pos:pos + 1]
            if n.isdigit():
                digits = re.match(rb"[0-7]{1,3}", data[pos:pos + 3]).group()
                out.append(int(digits, 8) & 255)
                pos += len(digits)
                continue
            pos += 1
            out += escapes.get(n, b"" if n in b"\r\n" else n)
            continue
        if c == b"(":
            depth += 1
        elif c == b")":
            depth -= 1
            if depth == 0:
                return bytes(out), pos
        elif not c:
            raise ValueError("unterminated string")
        out += c


def tokens(data, pos=0):
    """(value, end) for each object or operator from pos on."""
    stack = []
    while pos < len(data):
        m = TOKEN.match(data, pos)
        if not m:
            raise ValueError("unreadable PDF at byte %d" % pos)
        pos, kind, text = m.end(), m.lastgroup, m.group()
        if kind == "ws":
            continue
        if kind in ("dict", "array"):
            stack.append([])
            continue
        if kind == "enddict":
            items = stack.pop()
            value = {items[i]: items[i + 1] for i in range(0, len(items) - 1, 2)}
        elif kind == "endarray":
            value = stack.pop()
        elif kind == "hex":
            value = bytes.fromhex(re.sub(rb"\s", b"", text[1:-1]).decode().ljust(2, "0"))
        elif kind == "string":
            value, pos = literal_string(data, pos)
        elif kind == "name":
            value = text[1:].decode("latin-1")
        elif kind == "number":
            value = float(text) if b"." in text else int(text)
        elif text == b"R" and stack and len(stack[-1]) >= 2:
            generation, number = stack[-1].pop(), stack[-1].pop()
            value = Ref((number, generation))
        else:
            value = Op(text.decode("latin-1"))
        if stack:
            stack[-1].append(value)
        else:
            yield value, pos


class Pdf:
    def __init__(self, data):
        self.data = data
        self.offsets = {int(m.group(1)): m.end() for m in re.finditer(rb"(?<![\d.])(\d+)\s+0\s+obj\b", data)}

    def get(self, value):
        while isinstance(value, Ref):
            value = next(tokens(self.data, self.offsets[value[0]]))[0]
        return value

    def stream(self, ref):
        pos = self.offsets[ref[0]]
        head, end = next(tokens(self.data, pos))
        start = re.compile(rb"\s*stream\r?\n").match(self.data, end).end()
        body = self.data[start:start + self.get(head["Length"])]
        filters = self.get(head.get("Filter", []))
        for f in filters if isinstance(filters, list) else [filters]:
            if f != "FlateDecode":
                raise ValueError("a stream filtered with %s" % f)
            body = zlib.decompress(body)
        return head, body

    def root(self):
        """The document's catalog: named by the trailer, or found as an object."""
        if b"trailer" in self.data:
            return self.get(next(tokens(self.data, self.data.rindex(b"trailer") + 7))[0]["Root"])
        for number in self.offsets:
            value = self.get(Ref((number, 0)))
            if isinstance(value, dict) and value.get("Type") == "Catalog":
                return value
        raise ValueError("no document catalog")

    def pages(self, node, resources=None):
        """(page, its resources) in order; a page may take its parent's resources."""
        node = self.get(node)
        resources = node.get("Resources", resources)
        if node.get("Type") == "Pages":
            for kid in self.get(node["Kids"]):
                yield from self.pages(kid, resources)
        else:
            yield node, resources or {}


def truetype_unicode(font):
    """glyph number -> character, from a TrueType font's Unicode cmap."""
    tables = {font[12 + 16 * i:16 + 16 * i]: struct.unpack(">II", font[20 + 16 * i:28 + 16 * i])
              for i in range(struct.unpack(">H", font[4:6])[0])}
    cmap = tables[b"cmap"][0]
    glyphs = {}
    for i in range(struct.unpack(">H", font[cmap + 2:cmap + 4])[0]):
        platform, encoding, offset = struct.unpack(">HHI", font[cmap + 4 + 8 * i:cmap + 12 + 8 * i])
        table = cmap + offset
        if (platform, encoding) not in ((3, 1), (0, 3)) or struct.unpack(">H", font[table:table + 2])[0] != 4:
            continue
        count = struct.unpack(">H", font[table + 6:table + 8])[0] // 2
        arrays = [table + 14 + 2 * count * k + (2 if k else 0) for k in range(4)]
        read = lambda array, i: struct.unpack(">H", font[array + 2 * i:array + 2 * i + 2])[0]
        for s in range(count):
            end, start, delta, range_offset = (read(a, s) for a in arrays)
            for code in range(start, min(end, 0xFFFE) + 1):
                if range_offset:
                    glyph = read(arrays[3] + 2 * s + range_offset, code - start)
                    glyph = (glyph + delta) & 0xFFFF if glyph else 0
                else:
                    glyph = (code + delta) & 0xFFFF
                glyphs.setdefault(glyph, chr(code))
    return glyphs


def to_unicode_map(data):
    """code -> text, from a ToUnicode CMap's bfchar and bfrange entries."""
    codes = {}
    for block in re.findall(rb"beginbfchar(.*?)endbfchar", data, re.S):
        for code, text in re.findall(rb"<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>", block):
            codes[int(code, 16)] = bytes.fromhex(text.decode()).decode("utf-16-be")
    for block in re.findall(rb"beginbfrange(.*?)endbfrange", data, re.S):
        for low, high, text in re.findall(rb"<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>", block):
            for i, code in enumerate(range(int(low, 16), int(high, 16) + 1)):
                codes[code] = chr(int(text, 16) + i)
    return codes


class Font:
    def __init__(self, pdf, font):
        font = pdf.get(font)
        self.two_bytes = font.get("Subtype") == "Type0"
        descendant = pdf.get(pdf.get(font["DescendantFonts"])[0]) if self.two_bytes else font
        self.default_width = pdf.get(descendant.get("DW", 1000))
        if "ToUnicode" in font:
            self.codes = to_unicode_map(pdf.stream(font["ToUnicode"])[1])
        elif self.two_bytes and "FontFile2" in pdf.get(descendant["FontDescriptor"]):
            if pdf.get(descendant.get("CIDToGIDMap", "Identity")) != "Identity":
                raise ValueError("a font whose CIDs are not its glyph numbers")
            self.codes = truetype_unicode(pdf.stream(pdf.get(descendant["FontDescriptor"])["FontFile2"])[1])
        elif self.two_bytes:
            raise ValueError("a CID font with neither ToUnicode nor an embedded TrueType font")
        else:
            self.codes = {c: chr(c) for c in range(256)}

    def characters(self, string):
        step = 2 if self.two_bytes else 1
        for i in range(0, len(string) - step + 1, step):
            code = int.from_bytes(string[i:i + step], "big")
            yield self.codes.get(code, "\ufffd")


def glyphs_of(pdf, content, resources, ctm, out):
    """Appends (x, y, character, advance) for each glyph the content stream shows."""
    resources = pdf.get(resources)
    fonts = pdf.get(resources.get("Font", {}))
    xobjects = pdf.get(resources.get("XObject", {}))
    operands, saved, font, size, scale, leading = [], [], None, 0, 1.0, 0
    tm = lm = (1, 0, 0, 1, 0, 0)
    times = lambda m, n: (m[0] * n[0] + m[1] * n[2], m[0] * n[1] + m[1] * n[3], m[2] * n[0] + m[3] * n[2],
                          m[2] * n[1] + m[3] * n[3], m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5])

    def show(string):
        nonlocal tm
        for character in font.characters(string):
            x, y = times(tm, ctm)[4:6]
            advance = font.default_width / 1000 * size * scale * times(tm, ctm)[0]
            out.append((x, y, character, advance))
            tm = times((1, 0, 0, 1, font.default_width / 1000 * size * scale, 0), tm)

    for value, _ in tokens(content):
        if not isinstance(value, Op):
            operands.append(value)
            continue
        o = operands
        if value == "q":
            saved.append(ctm)
        elif value == "Q":
            ctm = saved.pop()
        elif value == "cm":
            ctm = times(tuple(o[-6:]), ctm)
        elif value == "BT":
            tm = lm = (1, 0, 0, 1, 0, 0)
        elif value in ("Td", "TD"):
            if value == "TD":
                leading = -o[-1]
            tm = lm = times((1, 0, 0, 1, o[-2], o[-1]), lm)
        elif value == "Tm":
            tm = lm = tuple(o[-6:])
        elif value in ("T*", "'", '"'):
            tm = lm = times((1, 0, 0, 1, 0, -leading), lm)
            if value != "T*":
                show(o[-1])
        elif value == "TL":
            leading = o[-1]
        elif value == "Tz":
            scale = o[-1] / 100
        elif value == "Tf":
            font, size = Font(pdf, fonts[o[-2]]), o[-1]
        elif value == "Tj":
            show(o[-1])
        elif value == "TJ":
            for item in o[-1]:
                if isinstance(item, bytes):
                    show(item)
                else:
                    tm = times((1, 0, 0, 1, -item / 1000 * size * scale, 0), tm)
        elif value == "Do":
            head, body = pdf.stream(xobjects[o[-1]])
            if head.get("Subtype") == "Form":
                matrix = tuple(pdf.get(head.get("Matrix", [1, 0, 0, 1, 0, 0])))
                glyphs_of(pdf, body, head.get("Resources", resources), times(matrix, ctm), out)
        operands = []


def grid(glyphs):
    """The glyphs as lines of characters in columns: one line per line step."""
    glyphs = [g for g in glyphs if not g[2].isspace()]
    if not glyphs:
        return ""
    cell = Counter(round(g[3], 2) for g in glyphs).most_common(1)[0][0]
    left = min(g[0] for g in glyphs)
    rows = {}
    for x, y, character, _ in glyphs:
        rows.setdefault(round(y, 1), {})[round((x - left) / cell)] = character
    ys = sorted(rows, reverse=True)
    steps = [round(a - b, 1) for a, b in zip(ys, ys[1:])]
    step = min(steps) if steps else 1
    lines = []
    for i, y in enumerate(ys):
        if i:
            lines += [""] * (round((ys[i - 1] - y) / step) - 1)
        columns = rows[y]
        lines.append("".join(columns.get(c, " ") for c in range(max(columns) + 1)))
    return "\n".join(lines)


def main():
    pdf = Pdf(open(sys.argv[1], "rb").read())
    pages = []
    for page, resources in pdf.pages(pdf.root()["Pages"]):
        contents = pdf.get(page.get("Contents", []))
        content = b"\n".join(pdf.stream(c)[1] for c in (contents if isinstance(contents, list) else [page["Contents"]]))
        glyphs = []
        glyphs_of(pdf, content, resources, (1, 0, 0, 1, 0, 0), glyphs)
        pages.append(grid(glyphs))
    print("\f\n".join(pages))


if __name__ == "__main__":
    try:
        main()
    except (ValueError, KeyError, IndexError, struct.error, zlib.error) as error:
        sys.exit("pdf_text.py: %s: %s" % (sys.argv[1], error or type(error).__name__))
