"""The patinova program as the add-on uses it: finding it, its version,
its listings and the command lines of its commands. Nothing here imports
bpy, so the module is plain Python.

Failures are raised as PatinovaError with the program's own message text
(the "patinova: error: ..." lines); the operators catch them and report
them in Blender's interface.

Thread safety: the functions may be called from any thread; run() and
Job start processes and do not share state.
"""

import json
import os
import re
import shutil
import subprocess
import threading

# The oldest program whose listings (params --json, presets --json
# --pictures) the add-on understands.
MIN_VERSION = (2, 0, 0)


class PatinovaError(Exception):
    """A failure with a text for the artist (no traceback is shown)."""


def find_program(configured):
    """The program to run: the configured path, else patinova on PATH."""
    if configured:
        path = os.path.expanduser(configured)
        if not os.path.isfile(path):
            raise PatinovaError(
                "the patinova program '%s' (add-on preferences) does not exist" % path)
        if not os.access(path, os.X_OK):
            raise PatinovaError(
                "the patinova program '%s' (add-on preferences) is not executable" % path)
        return path
    found = shutil.which("patinova")
    if not found:
        raise PatinovaError(
            "the patinova program is not on PATH; install it or set its path in "
            "the add-on preferences")
    return found


def error_text(stderr, code):
    """The program's message: its error lines without the prefix."""
    lines = [ln.strip() for ln in stderr.splitlines() if ln.strip()]
    errors = [ln[len("patinova: error: "):] for ln in lines
              if ln.startswith("patinova: error: ")]
    if errors:
        return "; ".join(errors)
    if lines:
        return lines[-1]
    if code < 0:
        return "patinova was stopped by signal %d" % -code
    return "patinova failed with exit code %d" % code


def run(argv, timeout=None):
    """Runs argv to its end; its standard output, or PatinovaError."""
    try:
        done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              stdin=subprocess.DEVNULL, timeout=timeout)
    except OSError as e:
        raise PatinovaError("cannot start '%s': %s" % (argv[0], e.strerror or e))
    except subprocess.TimeoutExpired:
        raise PatinovaError("'%s' did not answer within %g s" % (" ".join(argv[:2]), timeout))
    out = done.stdout.decode("utf-8", "replace")
    err = done.stderr.decode("utf-8", "replace")
    if done.returncode != 0:
        raise PatinovaError(error_text(err, done.returncode))
    return out


def parse_version(text):
    """(major, minor, patch) from "patinova 2.0.0 (...)"; None if absent."""
    m = re.search(r"patinova (\d+)\.(\d+)\.(\d+)", text)
    return tuple(int(g) for g in m.groups()) if m else None


def check_version(program):
    """The program's version text; PatinovaError when it is too old."""
    text = run([program, "--version"], timeout=30).strip()
    version = parse_version(text)
    if version is None or version < MIN_VERSION:
        raise PatinovaError(
            "'%s' is too old or not patinova (it says '%s'); the add-on needs "
            "patinova %s or later" % (program, text, ".".join(map(str, MIN_VERSION))))
    return text


def params_listing(program):
    """The map's parameters from `patinova params --json --map`."""
    out = run([program, "params", "--json", "--map"], timeout=60)
    try:
        return json.loads(out)["map"]["params"]
    except (ValueError, KeyError, TypeError):
        raise PatinovaError("'%s params --json' did not give a parameter listing" % program)


def presets_listing(program, pictures_dir, config_dir=""):
    """The presets from `patinova presets --json --pictures DIR`."""
    argv = [program, "presets", "--json", "--pictures", pictures_dir]
    if config_dir:
        argv += ["--config-dir", config_dir]
    out = run(argv, timeout=120)
    try:
        return json.loads(out)["presets"]
    except (ValueError, KeyError, TypeError):
        raise PatinovaError("'%s presets --json' did not give a preset list" % program)


def value_text(param, value):
    """A property value as --map takes it (the listing's own forms)."""
    kind = param["type"]
    if kind == "bool":
        return "true" if value else "false"
    if isinstance(value, (list, tuple)):
        return " ".join("%.6g" % float(c) for c in value)
    if isinstance(value, float):
        text = "%.6g" % value
    else:
        text = str(value)
    return text + param.get("value_unit", "")


def map_arguments(preset, assignments, config_dir=""):
    """--preset, one --map per "Name=value" and --config-dir."""
    argv = []
    if preset:
        argv += ["--preset", str(preset)]
    for a in assignments:
        argv += ["--map", a]
    if config_dir:
        argv += ["--config-dir", config_dir]
    return argv


class Job:
    """A running command whose standard error is read while it runs: the
    last progress figure it printed (run with --progress-lines) and its
    messages. poll() says whether it ended; cancel() stops it."""

    _PROGRESS = re.compile(r"^patinova: progress: \S+ (\d{1,3})%$")

    def __init__(self, argv):
        self.argv = argv
        self.progress = 0.0  # 0..1, from the last "patinova: progress: ... NN%"
        self._err = []
        self._cancelled = False
        try:
            self._process = subprocess.Popen(
                argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                stdin=subprocess.DEVNULL)
        except OSError as e:
            raise PatinovaError("cannot start '%s': %s" % (argv[0], e.strerror or e))
        self._out = []
        self._readers = [
            threading.Thread(target=self._read, args=(self._process.stdout, self._out),
                             daemon=True),
            threading.Thread(target=self._read, args=(self._process.stderr, self._err),
                             daemon=True),
        ]
        for t in self._readers:
            t.start()

    def _read(self, stream, sink):
        # Progress bars end their updates with a carriage return.
        buf = b""
        while True:
            chunk = stream.read1(4096) if hasattr(stream, "read1") else stream.read(4096)
            if not chunk:
                break
            buf += chunk
            parts = re.split(rb"[\r\n]", buf)
            buf = parts.pop()
            for p in parts:
                self._line(p.decode("utf-8", "replace"), sink)
        if buf:
            self._line(buf.decode("utf-8", "replace"), sink)

    def _line(self, line, sink):
        m = self._PROGRESS.match(line)
        if m and sink is self._err:
            self.progress = min(1.0, float(m.group(1)) / 100.0)
            return
        sink.append(line)

    def poll(self):
        """True once the process has ended."""
        return self._process.poll() is not None

    def wait(self):
        self._process.wait()
        for t in self._readers:
            t.join()

    def cancel(self):
        """Stops the process (terminate, then kill after two seconds)."""
        self._cancelled = True
        if self._process.poll() is None:
            self._process.terminate()
            try:
                self._process.wait(timeout=2)
            except subprocess.TimeoutExpired:
                self._process.kill()
        self.wait()

    def finish(self):
        """Waits for the end; the standard output, or PatinovaError."""
        self.wait()
        if self._cancelled:
            raise PatinovaError("cancelled")
        code = self._process.returncode
        if code != 0:
            raise PatinovaError(error_text("\n".join(self._err), code))
        return "\n".join(self._out)
