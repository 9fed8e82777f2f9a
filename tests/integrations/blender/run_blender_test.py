#!/usr/bin/env python3
"""Runs one add-on test in a headless Blender that leaves nothing behind:
a private folder holds Blender's user scripts and configuration (where the
add-on is installed from its zip), patinova's configuration, the
temporary files and the zip itself, and is removed at the end. The
directory of the patinova program under test comes first on PATH, so the
add-on finds it as an artist's installation would.

    run_blender_test.py PATINOVA_BIN TEST.py [ARGS...]

A test whose file name ends in "_interactive.py" runs in Blender with a
window, on a virtual display (xvfb-run), instead of in the background; it
ends Blender itself.

Exit status: Blender's (0 passed, 77 skipped with the reason printed).
"""

import os
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))


def main():
    patinova, test, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    blender = shutil.which("blender")
    if blender is None:
        print("SKIPPED: blender is not installed (scripts/install-deps installs it)")
        return 77
    root = tempfile.mkdtemp(prefix="pv-blender-test-")
    try:
        env = dict(os.environ)
        for key, sub in (("BLENDER_USER_SCRIPTS", "scripts"), ("BLENDER_USER_CONFIG", "config"),
                         ("BLENDER_USER_DATAFILES", "datafiles"), ("XDG_CONFIG_HOME", "xdg"),
                         ("TMPDIR", "tmp"), ("HOME", "home")):
            env[key] = os.path.join(root, sub)
            os.makedirs(env[key])
        # Blender's Python takes its home from the python on PATH: the folder
        # of a Python that runs this script (a virtual environment's, say)
        # is left out, so Blender finds its own Python's modules (numpy for
        # the glTF exporter).
        own = os.path.join(sys.prefix, "")
        path = [p for p in env["PATH"].split(os.pathsep) if not p.startswith(own)
                and ".pyenv" not in p]
        env["PATH"] = os.pathsep.join([os.path.dirname(os.path.abspath(patinova))] + path)
        env["PATINOVA_TEST_ROOT"] = root
        zip_path = os.path.join(root, "patinova-blender.zip")
        subprocess.run([os.path.join(SOURCE, "scripts", "blender-addon"), zip_path],
                       check=True, stdout=subprocess.DEVNULL)
        env["PATINOVA_ADDON_ZIP"] = zip_path
        command = [blender, "-b", "--factory-startup", "--python-exit-code", "1",
                   "--python", test, "--"] + args
        if test.endswith("_interactive.py"):
            xvfb = shutil.which("xvfb-run")
            if xvfb is None:
                print("SKIPPED: xvfb-run is not installed (scripts/install-deps installs it)")
                return 77
            command = [xvfb, "-a", "-s", "-screen 0 1280x800x24"] + \
                [c for c in command if c != "-b"]
        code = subprocess.run(command, env=env, cwd=root, timeout=600).returncode
        leftovers = [n for n in os.listdir(env["TMPDIR"]) if n.startswith("patinova-")]
        if code == 0 and leftovers:
            print("FAILED: the add-on left files in the temporary folder: %s" % leftovers)
            return 1
        return code
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
