#!/usr/bin/env python3
"""Measures how well the tests catch small faults: mutation testing.

Makes small realistic faults in C++ sources one at a time (a comparison or a
bound moved, a condition dropped or negated, a constant off by one, a return,
throw or failure call removed, operands swapped), rebuilds only the test
programs that cover the file (make rebuilds just what the fault touches, the
compiler cache keeps that quick), runs the tests that cover the file's folder
under a time limit, and reports per file how many faults the tests caught and
the lines of the ones that survived. A fault that does not compile is set
aside. The same seed picks the same faults.

Every file is restored after each fault, also when the run is interrupted (a
signal, an exception); a journal in the build folder restores a file left
mutated by a run that was killed outright, at the start of the next run.

    scripts/mutate.py --build build scene/camera.cpp bake/texel_raster.cpp
    scripts/mutate.py --build build --git main..HEAD --max 40
    scripts/mutate.py --build build --list shaders/mixer/modes.h

Python 3 standard library only.
"""

import argparse
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time
from dataclasses import dataclass, field

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Which tests cover a folder: the first prefix that matches a file's path
# (relative to the repository) gives the ctest regex run against its faults.
# The test programs these select are the targets rebuilt for each fault.
COVERAGE = [
    ("shaders/grid_multiout/", r"^(Grid\w+|Bricks|Cell\w+|Checker|Distortion|FadeCurves|FmodInline|JitteredCells|"
                               r"Lattice\w+|LinePatterns|LineProfile|PatternKinds|PermutationHash|RandomCells|"
                               r"SmoothStep|SquareWave|Waves|Weave|Cases/ImageRegression)\."),
    ("shaders/mixer/", r"^(MixerPlugin|MixFormulas|HsvRoundTrip|HsvToRgb|RgbToHsv|Cases/ImageRegression)\."),
    ("shaders/distance/", r"^(DistanceMeasures|DistancePlugin|DistanceRemap|Cases/ImageRegression)\."),
    ("shaders/replace_alpha/", r"^(ReplaceAlphaAverage|ReplaceAlphaPlugin|Cases/ImageRegression)\."),
    ("shaders/shared/", r"^(Grid\w+|Bricks|Cell\w+|Checker|Distortion|FadeCurves|FmodInline|SmoothStep|Waves|"
                        r"DistanceRemap|Cases/ImageRegression)\."),
    ("host/", r"^(Binding|ConcurrentBinding|Evaluation|PluginModules|FaultInjection|ConcurrentShading)\."),
    ("scene/", r"^(SceneFiles|RayCaster|SceneShading|TextureMap|Film|RenderTool|Cases/SceneImage|Bake|BakeTool|"
               r"TexelRaster)\."),
    ("render/", r"^(Film|Lighting|RenderTool|SwatchRender|SwatchTool|Cases/SceneImage|Cases/ImageRegression)\."),
    ("bake/", r"^(Bake|BakeTool|EdgePadding|MapFiles|TexelRaster|TextureLayout)\."),
    ("image/", r"^(SwatchCompare|SwatchImage|PixelBuffers|SwatchTool|RenderTool|BakeTool|Cases/ImageRegression)\."),
    ("tools/serve/", r"^(ServeTest|ServeGuardTest|ServeCommandTest)\."),
    ("tools/vek/", r"^(SwatchTool|RenderTool|BakeTool|GalleryCommand|DocsCommand|ServeCommandTest)\."),
    ("tools/cli/", r"^(SwatchTool|RenderTool|BakeTool|ServeCommandTest)\."),
    ("stand_in_host/", r"^(DeclarationParser|Declarations|Listing|MatrixServices|Network|NetworkLimits|Queries|"
                       r"ShippedDeclarations|SwatchRender|SwatchTool|Cases/ImageRegression)\."),
]

# The program every tool test runs; rebuilt beside the test programs.
TOOL_TARGETS = ["vek"]

SOURCE_SUFFIXES = (".cpp", ".h", ".cc", ".hpp")


# ---------------------------------------------------------------------------
# Reading C++ well enough to place faults in code only.

def code_mask(text):
    """The text with comments, string and character literals and preprocessor
    lines blanked to spaces (newlines kept), so offsets stay those of `text`."""
    out = list(text)
    i, n = 0, len(text)
    line_start = True

    def blank(a, b):
        for k in range(a, b):
            if out[k] != "\n":
                out[k] = " "

    while i < n:
        c = text[i]
        if line_start and c == "#":
            j = i
            while j < n and (text[j] != "\n" or text[j - 1] == "\\"):
                j += 1
            blank(i, j)
            i = j
            continue
        if c == "\n":
            line_start = True
            i += 1
            continue
        if not c.isspace():
            line_start = False
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            blank(i, j)
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            blank(i, j)
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delim = text[i + 2:open_paren]
            end = text.find(")" + delim + '"', open_paren)
            j = n if end < 0 else end + len(delim) + 2
            blank(i, j)
            i = j
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            blank(i, j + 1)
            i = j + 1
        else:
            i += 1
    return "".join(out)


def matching(masked, open_at):
    """The index of the bracket closing the one at `open_at`, or -1."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    opener = masked[open_at]
    closer = pairs[opener]
    depth = 0
    for k in range(open_at, len(masked)):
        ch = masked[k]
        if ch == opener:
            depth += 1
        elif ch == closer:
            depth -= 1
            if depth == 0:
                return k
    return -1


def statement_end(masked, start):
    """The index just past the ';' ending the statement that starts at `start`
    (brackets balanced), or -1."""
    depth = 0
    for k in range(start, len(masked)):
        ch = masked[k]
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
            if depth < 0:
                return -1
        elif ch == ";" and depth == 0:
            return k + 1
    return -1


def top_level_split(masked, a, b, operators=("&&", "||")):
    """Positions of the logical operators at bracket depth 0 within [a, b)."""
    found, depth, k = [], 0, a
    while k < b:
        ch = masked[k]
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        elif depth == 0 and masked[k:k + 2] in operators:
            found.append((k, masked[k:k + 2]))
            k += 2
            continue
        k += 1
    return found


# ---------------------------------------------------------------------------
# The faults.

@dataclass
class Mutant:
    path: str      # relative to the repository
    start: int     # the replaced span of the original text
    end: int
    replacement: str
    operator: str
    line: int = 0
    original_line: str = ""
    mutated_line: str = ""
    outcome: str = ""  # caught, survived, not compiled, timed out
    seconds: float = 0.0

    def key(self):
        return f"{self.path}:{self.line}:{self.operator}:{self.start}"


COMPARISONS = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}
OPERAND = r"[A-Za-z_][\w]*(?:(?:\.|->|::)[A-Za-z_]\w*)*(?:\[[^\[\]\n]*\])?|\d+(?:\.\d+)?f?"


def find_mutants(path, text, operators):
    masked = code_mask(text)
    found = []

    def add(op, start, end, replacement):
        if op in operators:
            found.append(Mutant(path, start, end, replacement, op))

    # Comparisons and bounds: a spaced comparison moved by one step or flipped.
    for m in re.finditer(r"(?<=[\w)\]]) (<=|>=|==|!=|<|>) (?=[\w(!-])", masked):
        op = m.group(1)
        add("comparison", m.start(1), m.end(1), COMPARISONS[op])

    # A bound off by one: `+ 1` or `- 1` dropped; a whole constant moved by one.
    for m in re.finditer(r" [+-] 1\b(?![.\w])", masked):
        add("bound", m.start(), m.end(), "")
    declared_sizes = {m.start(1) + d.start() for m in re.finditer(r"\b\w+ \w+((?:\[\d+\])+)\s*[=;{]", masked)
                      for d in re.finditer(r"\d+", m.group(1))}
    for m in re.finditer(r"(?<![\w.])(\d+)(?![\w.'])", masked):
        value = int(m.group(1))
        if m.start() in declared_sizes:
            continue  # an array's declared size: a larger one changes nothing
        add("constant", m.start(), m.end(), str(value + 1))
        if value > 0:
            add("constant", m.start(), m.end(), str(value - 1))

    # Conditions: negated, dropped (never true), and one side of && or || dropped.
    for m in re.finditer(r"\b(if|while) \(", masked):
        open_at = m.end() - 1
        close_at = matching(masked, open_at)
        if close_at < 0:
            continue
        inner = masked[open_at + 1:close_at]
        if ";" in inner or inner.strip().startswith("const ") or inner.strip() in ("true", "false"):
            continue
        a, b = open_at + 1, close_at
        add("condition", a, b, "!(" + text[a:b] + ")")
        if m.group(1) == "if":
            add("condition", a, b, "false")
        parts = top_level_split(masked, a, b)
        if parts:
            bounds = [a] + [p + 2 for p, _ in parts]
            ends = [p for p, _ in parts] + [b]
            pieces = [text[bounds[j]:ends[j]].strip() for j in range(len(bounds))]
            joiners = [op for _, op in parts]
            for k in range(len(pieces)):
                kept = pieces[:k] + pieces[k + 1:]
                links = joiners[:max(k - 1, 0)] + joiners[max(k - 1, 0) + 1:]
                rest = kept[0] + "".join(f" {links[j]} {kept[j + 1]}" for j in range(len(links)))
                add("condition", a, b, rest)
            for p, op in parts:
                add("condition", p, p + 2, "||" if op == "&&" else "&&")

    # A statement removed: the one statement an if guards (a return, throw,
    # break, continue or a failure call), and a throw standing alone.
    for m in re.finditer(r"\bif \(", masked):
        close_at = matching(masked, m.end() - 1)
        if close_at < 0:
            continue
        k = close_at + 1
        while k < len(masked) and masked[k] in " \n":
            k += 1
        if k >= len(masked) or masked[k] == "{":
            continue
        end = statement_end(masked, k)
        if end < 0:
            continue
        body = masked[k:end]
        if re.match(r"(return\b|throw\b|break;|continue;|[\w.]*fail\()", body):
            add("statement", k, end, "{}")
    for m in re.finditer(r"(?m)^\s*(throw\b)", masked):
        end = statement_end(masked, m.start(1))
        if end > 0:
            add("statement", m.start(1), end, "{}")

    # Operands swapped: min for max, and the two sides of - or /.
    for m in re.finditer(r"\bstd::(min|max)\b", masked):
        add("swap", m.start(1), m.end(1), "max" if m.group(1) == "min" else "min")
    for m in re.finditer(rf"(?<![\w.>\]])({OPERAND}) ([-/]) ({OPERAND})(?![\w(\[.<]|->|::)", masked):
        if '"' in text[text.rfind("\n", 0, m.start()) + 1:m.start()]:
            continue
        before = masked[:m.start()].rstrip()
        after = masked[m.end():].lstrip()
        # Only where the two operands are the operator's own: not the right
        # side of a product, nor the left of one, nor a difference's second term.
        if before[-1:] in ("*", "/", "%", "-", "!", "~") or (m.group(2) == "-" and after[:1] in ("*", "/", "%")):
            continue
        add("swap", m.start(), m.end(), f"{m.group(3)} {m.group(2)} {m.group(1)}")
    # A sign changed: + for - and back, between operands.
    for m in re.finditer(r"(?<=[\w)\]]) ([+-]) (?=[\w(])", masked):
        line_at = text.rfind("\n", 0, m.start()) + 1
        line_end = text.find("\n", m.start())
        if '"' in text[line_at:line_end]:
            continue  # text being joined, not arithmetic
        add("sign", m.start(1), m.end(1), "-" if m.group(1) == "+" else "+")

    for mu in found:
        mu.line = text.count("\n", 0, mu.start) + 1
        line_at = text.rfind("\n", 0, mu.start) + 1
        line_end = text.find("\n", mu.end)
        line_end = len(text) if line_end < 0 else line_end
        mu.original_line = text[line_at:line_end].strip()
        mu.mutated_line = (text[line_at:mu.start] + mu.replacement + text[mu.end:line_end]).strip()
    # One fault per place and replacement; a replacement that changes nothing is none.
    unique, seen = [], set()
    for mu in found:
        k = (mu.start, mu.end, mu.replacement)
        if k in seen or text[mu.start:mu.end] == mu.replacement:
            continue
        seen.add(k)
        unique.append(mu)
    unique.sort(key=lambda mu: (mu.start, mu.end, mu.operator, mu.replacement))
    return unique


OPERATORS = ["comparison", "bound", "constant", "condition", "statement", "swap", "sign"]


# ---------------------------------------------------------------------------
# Choosing files and faults.

def git(*args):
    return subprocess.run(["git", "-C", ROOT, *args], check=True, capture_output=True, text=True).stdout


def is_test_file(path):
    base = os.path.basename(path)
    return base.endswith("_test.cpp") or "/tests/" in "/" + path or path.startswith("fuzz/") or \
        path.startswith("benchmarks/")


def changed_lines(revision_range):
    """The lines each C++ file of the range added or changed, by file."""
    diff = git("diff", "-U0", "--no-color", revision_range, "--", *[f"*{s}" for s in SOURCE_SUFFIXES])
    lines, current = {}, None
    for row in diff.splitlines():
        if row.startswith("+++ "):
            current = row[6:] if row.startswith("+++ b/") else None
            if current is not None:
                lines.setdefault(current, set())
        elif row.startswith("@@") and current is not None:
            m = re.search(r"\+(\d+)(?:,(\d+))?", row)
            first, count = int(m.group(1)), int(m.group(2) or "1")
            lines[current].update(range(first, first + count))
    return lines


def coverage_for(path, override):
    if override:
        return override
    for prefix, regex in COVERAGE:
        if path.startswith(prefix):
            return regex
    return None


def sample(mutants_by_file, max_count, rng):
    """Up to max_count faults spread evenly over the files, in a seeded order."""
    queues = []
    for path in sorted(mutants_by_file):
        # Within a file, the operators take turns: constants, the most
        # numerous, do not crowd out the rest.
        by_operator = {}
        for m in mutants_by_file[path]:
            by_operator.setdefault(m.operator, []).append(m)
        turns = sorted(by_operator)
        rng.shuffle(turns)
        for op in turns:
            rng.shuffle(by_operator[op])
        chosen = []
        while any(by_operator.values()):
            for op in turns:
                if by_operator[op]:
                    chosen.append(by_operator[op].pop())
        chosen.reverse()
        queues.append(chosen)
    picked = []
    while queues and (max_count is None or len(picked) < max_count):
        for q in list(queues):
            if not q:
                queues.remove(q)
                continue
            picked.append(q.pop())
            if max_count is not None and len(picked) >= max_count:
                break
    return picked


# ---------------------------------------------------------------------------
# Keeping the worktree clean.

class Restorer:
    """Writes a fault into a file and puts the original back, journalled in the
    build folder so that even a run killed outright is undone by the next."""

    def __init__(self, build):
        self.journal = os.path.join(build, "mutate-journal")
        os.makedirs(self.journal, exist_ok=True)
        self.active = None  # (absolute path, original bytes)

    def _entry(self, path):
        return os.path.join(self.journal, path.replace("/", "%") + ".orig")

    def recover(self):
        for name in sorted(os.listdir(self.journal)):
            if not name.endswith(".orig"):
                continue
            path = os.path.join(ROOT, name[:-5].replace("%", "/"))
            with open(os.path.join(self.journal, name), "rb") as f:
                original = f.read()
            with open(path, "wb") as f:
                f.write(original)
            os.remove(os.path.join(self.journal, name))
            print(f"restored {os.path.relpath(path, ROOT)} left mutated by an earlier run", file=sys.stderr)

    def apply(self, mutant, original_text):
        path = os.path.join(ROOT, mutant.path)
        original = original_text.encode()
        entry = self._entry(mutant.path)
        with open(entry + ".tmp", "wb") as f:
            f.write(original)
        os.replace(entry + ".tmp", entry)
        self.active = (path, original, entry)
        mutated = original_text[:mutant.start] + mutant.replacement + original_text[mutant.end:]
        with open(path, "w") as f:
            f.write(mutated)

    def restore(self):
        if self.active is None:
            return
        path, original, entry = self.active
        with open(path, "wb") as f:
            f.write(original)
        os.remove(entry)
        self.active = None


class Interrupted(Exception):
    pass


def on_signal(signum, _frame):
    raise Interrupted(signal.Signals(signum).name)


# ---------------------------------------------------------------------------
# Building and testing.

def run(command, timeout, log):
    """Runs a command in a process group of its own; (exit code or None on
    time-out, seconds). The group is ended on a time-out or an interruption."""
    start = time.monotonic()
    process = subprocess.Popen(command, cwd=ROOT, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        code = process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        code = None
    except BaseException:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        raise
    if code is None:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
    return code, time.monotonic() - start


def test_programs(build, regex):
    """The targets whose programs the ctest regex runs (from ctest's own list)."""
    listing = subprocess.run(["ctest", "--test-dir", build, "-R", regex, "--show-only=json-v1"],
                             capture_output=True, text=True, check=True).stdout
    tests = json.loads(listing).get("tests", [])
    programs = set()
    for t in tests:
        command = t.get("command") or []
        if command:
            programs.add(os.path.basename(command[0]))
    return sorted(programs), len(tests)


def known_targets(build):
    listing = subprocess.run(["cmake", "--build", build, "--target", "help"], capture_output=True, text=True).stdout
    return {m.group(1) for m in re.finditer(r"^\.\.\. (\S+)", listing, re.M)}


class Runner:
    def __init__(self, args, log):
        self.build = os.path.abspath(args.build)
        self.jobs = args.jobs
        self.timeout = args.timeout
        self.log = log
        self.targets = known_targets(self.build)
        self.groups = {}  # regex -> (targets, test count, baseline seconds)

    def prepare(self, regex):
        if regex in self.groups:
            return self.groups[regex]
        programs, count = test_programs(self.build, regex)
        if count == 0:
            raise SystemExit(f"mutate: no test matches {regex!r} in {self.build}")
        targets = [p for p in programs if p in self.targets] + [t for t in TOOL_TARGETS if t in self.targets]
        code, _ = self.build_targets(targets)
        if code != 0:
            raise SystemExit(f"mutate: the unmutated build of {' '.join(targets)} fails; see the log")
        code, seconds = self.test(regex, timeout=None)
        if code != 0:
            raise SystemExit(f"mutate: the tests {regex!r} fail without any fault; see the log")
        self.groups[regex] = (targets, count, seconds)
        return self.groups[regex]

    def build_targets(self, targets):
        self.log.write(f"\n$ build {' '.join(targets)}\n".encode())
        self.log.flush()
        command = ["cmake", "--build", self.build, "-j", str(self.jobs)]
        if targets:
            command += ["--target", *targets]
        return run(command, None, self.log)

    def test(self, regex, timeout):
        self.log.write(f"\n$ ctest -R {regex}\n".encode())
        self.log.flush()
        command = ["ctest", "--test-dir", self.build, "-R", regex, "-j", str(self.jobs), "--stop-on-failure",
                   "--output-on-failure"]
        if timeout:
            command += ["--timeout", str(int(timeout))]
        return run(command, timeout, self.log)


# ---------------------------------------------------------------------------

def report(mutants, out):
    by_file = {}
    for mu in mutants:
        by_file.setdefault(mu.path, []).append(mu)
    total_caught = total_made = 0
    for path in sorted(by_file):
        ms = by_file[path]
        made = [m for m in ms if m.outcome in ("caught", "survived", "timed out")]
        caught = [m for m in made if m.outcome != "survived"]
        aside = len(ms) - len(made)
        total_caught += len(caught)
        total_made += len(made)
        print(f"{path}: caught {len(caught)} of {len(made)}" + (f" ({aside} did not compile)" if aside else ""),
              file=out)
        for m in made:
            if m.outcome == "survived":
                print(f"  survived line {m.line} [{m.operator}]: {m.original_line}\n"
                      f"                 became: {m.mutated_line}", file=out)
    print(f"total: caught {total_caught} of {total_made}", file=out)
    return total_caught, total_made


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog="Folders and the tests that cover them are listed in COVERAGE at the "
                                            "top of this script.")
    parser.add_argument("files", nargs="*", help="C++ files to put faults in (relative to the repository)")
    parser.add_argument("--git", metavar="RANGE", help="the lines that a git range (e.g. main..HEAD) added or changed")
    parser.add_argument("--build", default="build", help="a configured and built build folder (default: build)")
    parser.add_argument("--seed", type=int, default=1, help="picks the faults; the same seed, the same faults")
    parser.add_argument("--max", type=int, help="at most this many faults, spread evenly over the files")
    parser.add_argument("--operators", default=",".join(OPERATORS),
                        help="comma-separated: " + ", ".join(OPERATORS) + " (default: all)")
    parser.add_argument("--tests", metavar="REGEX", help="the ctest regex for every file (default: by folder)")
    parser.add_argument("--timeout", type=float, default=300,
                        help="seconds the tests may run for one fault; longer counts as caught (default 300)")
    parser.add_argument("--jobs", type=int, default=2, help="parallel build and test jobs (default 2)")
    parser.add_argument("--recheck", metavar="FILE",
                        help="only the faults that survived in FILE (an earlier run's --json), e.g. after adding "
                             "tests; give the same files, or none to take them from FILE")
    parser.add_argument("--list", action="store_true", help="only list the faults that would be made")
    parser.add_argument("--json", metavar="FILE", help="also write every fault and its outcome as JSON")
    parser.add_argument("--log", default=None, help="build and test output (default: BUILD/mutate.log)")
    args = parser.parse_args()

    operators = [o.strip() for o in args.operators.split(",") if o.strip()]
    for o in operators:
        if o not in OPERATORS:
            parser.error(f"unknown operator {o!r} (known: {', '.join(OPERATORS)})")

    lines_of = None
    files = [os.path.relpath(os.path.abspath(f), ROOT) for f in args.files]
    survivors = None
    if args.recheck:
        with open(args.recheck) as f:
            earlier = json.load(f)
        # Known by their lines, so edits elsewhere in a file do not lose them.
        survivors = {(m["path"], m["original_line"], m["mutated_line"]) for m in earlier if m["outcome"] == "survived"}
        files += sorted({m[0] for m in survivors} - set(files))
    if args.git:
        lines_of = changed_lines(args.git)
        files += [f for f in lines_of if f not in files]
    files = [f for f in files if f.endswith(SOURCE_SUFFIXES) and not is_test_file(f)
             and os.path.isfile(os.path.join(ROOT, f))]
    if not files:
        parser.error("no C++ source to put faults in (test files are left alone)")

    texts, by_file = {}, {}
    for f in files:
        if coverage_for(f, args.tests) is None:
            print(f"mutate: no tests known for {f}; give --tests", file=sys.stderr)
            continue
        with open(os.path.join(ROOT, f)) as h:
            texts[f] = h.read()
        ms = find_mutants(f, texts[f], operators)
        if lines_of is not None and f in lines_of and f not in args.files:
            ms = [m for m in ms if m.line in lines_of[f]]
        if ms:
            by_file[f] = ms
    if survivors is not None:
        by_file = {f: [m for m in ms if (m.path, m.original_line, m.mutated_line) in survivors]
                   for f, ms in by_file.items()}
        by_file = {f: ms for f, ms in by_file.items() if ms}
    rng = random.Random(args.seed)
    chosen = sample(by_file, args.max, rng)
    chosen.sort(key=lambda m: (m.path, m.start, m.operator, m.replacement))
    print(f"{len(chosen)} faults in {len(by_file)} files (of {sum(len(v) for v in by_file.values())} possible), "
          f"seed {args.seed}", flush=True)
    if args.list:
        for m in chosen:
            print(f"{m.path}:{m.line} [{m.operator}] {m.original_line}\n    -> {m.mutated_line}")
        return 0

    build = os.path.abspath(args.build)
    if not os.path.isfile(os.path.join(build, "CMakeCache.txt")):
        parser.error(f"{build} is not a configured build folder")
    log_path = args.log or os.path.join(build, "mutate.log")
    restorer = Restorer(build)
    restorer.recover()
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, on_signal)

    started = time.monotonic()
    interrupted = None
    touched = set()
    with open(log_path, "wb") as log:
        runner = Runner(args, log)
        try:
            for number, m in enumerate(chosen, 1):
                regex = coverage_for(m.path, args.tests)
                targets, count, baseline = runner.prepare(regex)
                limit = min(args.timeout, max(60.0, 10 * baseline))
                log.write(f"\n==== {m.key()}: {m.original_line}  ->  {m.mutated_line}\n".encode())
                touched.add(m.path)
                try:
                    restorer.apply(m, texts[m.path])
                    code, _ = runner.build_targets(targets)
                    if code != 0:
                        m.outcome = "not compiled"
                    else:
                        code, m.seconds = runner.test(regex, limit)
                        m.outcome = "timed out" if code is None else "survived" if code == 0 else "caught"
                finally:
                    restorer.restore()
                print(f"[{number}/{len(chosen)}] {m.outcome:12} {m.path}:{m.line} [{m.operator}] "
                      f"{m.mutated_line[:90]}", flush=True)
        except Interrupted as e:
            interrupted = str(e)
        finally:
            restorer.restore()
            # The build folder holds the objects of the last fault: built again from the restored sources.
            if touched and interrupted is None:
                all_targets = sorted({t for g in runner.groups.values() for t in g[0]})
                runner.build_targets(all_targets)
    dirty = []
    for path in sorted(touched):
        with open(os.path.join(ROOT, path)) as h:
            if h.read() != texts[path]:
                dirty.append(path)
    if dirty:
        print("mutate: files differ from before the run: " + " ".join(dirty), file=sys.stderr)
    done = [m for m in chosen if m.outcome]
    print(f"\n{len(done)} faults tried in {time.monotonic() - started:.0f} s; log in {log_path}")
    report(done, sys.stdout)
    if args.json:
        with open(args.json, "w") as f:
            json.dump([m.__dict__ for m in done], f, indent=1)
    if interrupted:
        print(f"mutate: interrupted ({interrupted}); every file restored", file=sys.stderr)
        return 130
    return 1 if dirty else 0


if __name__ == "__main__":
    sys.exit(main())
