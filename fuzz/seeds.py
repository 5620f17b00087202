#!/usr/bin/python3
"""Writes the seeds of the script fuzz targets into fuzz/corpus/script and
fuzz/corpus/interpreter: the built-in scripts cut into pieces of whole
top-level blocks, and the program texts of the front end's tests. Run it from
anywhere after the scripts or those tests change; it replaces only the files
it wrote before (builtin-*, frontend-*).

The first byte of a seed is the targets' mode byte (FuzzScriptInput.h): the
dialect, and for the interpreter which limit is made small. The gen-* seeds of
the interpreter are programs of the differential test's random makers
(tests/script/interpreter/tst_differential.cpp, seeds 1 to 40 of each), kept
as they were written."""

import hashlib
import pathlib
import re

root = pathlib.Path(__file__).resolve().parent.parent
corpus = root / "fuzz" / "corpus"
most = 3000  # bytes of a piece; the interpreter target reads at most 4096, calls included

# Dialects by the index FuzzScriptInput gives them.
SCIENTIST, EXPERIMENT, CANDIDATE, EVALUATION = range(4)


def mode(dialect, small_limit):
    return bytes([(dialect << 1) | (small_limit << 5)])


def pieces(text):
    """Whole top-level blocks, gathered up to `most` bytes: the text is cut
    at blank lines between two lines that are not indented, where no block
    is open."""
    lines = text.splitlines(keepends=True)
    blocks, start = [], 0
    for i, line in enumerate(lines):
        if line.strip() or i == 0:
            continue
        before = next((l for l in reversed(lines[:i]) if l.strip()), "")
        after = next((l for l in lines[i + 1:] if l.strip()), "")
        closing = after.strip().startswith(("КРАЙ", "ИНАЧЕ", "ПРИ ГРЕШКА", "СЛУЧАЙ"))
        if before[:1] not in " \t" and after[:1] not in " \t" and after and not closing:
            blocks.append("".join(lines[start:i + 1]))
            start = i + 1
    blocks.append("".join(lines[start:]))
    out, part = [], ""
    for block in blocks:
        if part and len((part + block).encode()) > most:
            out.append(part)
            part = ""
        part += block
    if part.strip():
        out.append(part)
    return [p for p in out if len(p.encode()) <= most]


function = re.compile(r"^ФУНКЦИЯ\s+(\w+)\s*\(([^)]*)\)", re.MULTILINE)
arguments = ["[{а: 1; б: „x“}; {а: 2; б: „y“}]", "2", "„текст“", "{а: 1; б: [1; 2]}"]


def with_calls(piece):
    """A piece whose functions are also called, each inside ОПИТАЙ, so that
    the interpreter runs their bodies."""
    calls = []
    for name, params in function.findall(piece):
        required = [p for p in params.split(";") if p.strip() and "=" not in p]
        args = "; ".join(arguments[i % len(arguments)] for i in range(len(required)))
        calls.append(f"ОПИТАЙ\n  ЛОГ {name}({args})\nПРИ ГРЕШКА г\n  ЛОГ г\nКРАЙ\n")
    return piece + "\n" + "".join(calls) if calls else piece


literal = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def unescape(body):
    return re.sub(r'\\(x[0-9a-fA-F]{2}|.)', lambda m: {"n": "\n", "t": "\t", "r": "\r", "0": "\0"}.get(
        m.group(1), chr(int(m.group(1)[1:], 16)) if m.group(1).startswith("x") else m.group(1)), body)


def test_texts(source):
    """The text of each addRow("name", "text", …) and newRow("name") << "text":
    the second group of adjacent string literals after the call."""
    for start in re.finditer(r'\b(?:addRow|newRow)\(', source):
        groups, position = [], start.end()
        while len(groups) < 2:
            m = literal.search(source, position)
            if not m:
                break
            between = source[position:m.start()]
            if groups and between.strip() == "":
                groups[-1] += unescape(m.group(1))
            elif groups and between.strip() not in (",", ") <<", ")<<") or not groups and between.strip():
                break
            else:
                groups.append(unescape(m.group(1)))
            position = m.end()
        if len(groups) == 2 and groups[1].strip():
            yield groups[1]


def write(folder, prefix, seeds):
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.glob(prefix + "-*"):
        old.unlink()
    seen = set()
    for data in seeds:
        digest = hashlib.sha1(data).hexdigest()[:12]
        if digest not in seen:
            seen.add(digest)
            (folder / f"{prefix}-{digest}.ds").write_bytes(data)
    return len(seen)


def main():
    builtin = []
    for path in sorted((root / "scripts").glob("*.txt")):
        text = path.read_text(encoding="utf-8")
        dialect = EVALUATION if text.startswith("ЗАДАЧА") else SCIENTIST
        builtin += [(dialect, piece) for piece in pieces(text)]
    frontend = []
    tests = root / "tests" / "script" / "frontend"
    for path in sorted(tests.glob("tst_*.cpp")):
        frontend += [(SCIENTIST, t) for t in test_texts(path.read_text(encoding="utf-8"))]
    for path in sorted((tests / "fixtures").glob("*.txt")):
        frontend += [(SCIENTIST, p) for p in pieces(path.read_text(encoding="utf-8"))]

    for name, seeds in (("builtin", builtin), ("frontend", frontend)):
        parser = write(corpus / "script", name, [mode(d, 0) + t.encode() for d, t in seeds])
        runs = write(corpus / "interpreter", name,
                     [mode(d, i % 4) + with_calls(t).encode() for i, (d, t) in enumerate(seeds)])
        print(f"{name}: {parser} parser seeds, {runs} interpreter seeds")


main()
