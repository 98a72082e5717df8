"""The Debian package that `make package` built, unpacked into a scratch root (never onto the
system) for the tests that use it: test_package.py (its files and the program in a window) and
test_launcher.py (the balls command's state folder).

The package comes from BALLS_PACKAGE_DIR (CTest passes build-package/); each test is skipped
only when no package is there."""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from harness import SOURCE_DIR, main

PACKAGE_DIR = os.environ.get("BALLS_PACKAGE_DIR", os.path.join(SOURCE_DIR, "build-package"))


def project_version():
    cmake = read(os.path.join(SOURCE_DIR, "CMakeLists.txt"))
    return re.search(r"project\(balls VERSION ([0-9.]+)", cmake)[1]


def read(path):
    with open(path) as f:
        return f.read()


def rendered(page, output="utf8"):
    """A manual page as plain text, without the overstrikes of bold and underline."""
    text = subprocess.run(["mandoc", "-T", output, page], capture_output=True, text=True,
                          check=True, timeout=30).stdout
    return re.sub(".\b", "", text)


def listing_of(root):
    """Every path under root with its mode, and a file's content."""
    found = {}
    for path in tree(root):
        full = os.path.join(root, path)
        found[path] = (os.lstat(full).st_mode,
                       read(full) if os.path.isfile(full) and not os.path.islink(full) else None)
    return found


def tree(root):
    """Every path under root, relative to it."""
    found = set()
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found

class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        debs = sorted(glob.glob(os.path.join(PACKAGE_DIR, "balls_*.deb")))
        if not debs:
            raise unittest.SkipTest(f"no package in {PACKAGE_DIR}: run `make package` first")
        cls.deb = debs[-1]
        cls.dbgsym = cls.deb.replace("balls_", "balls-dbgsym_")
        cls.root = tempfile.mkdtemp(prefix="balls-root-")
        for deb in (cls.deb, cls.dbgsym):
            subprocess.run(["dpkg-deb", "-x", deb, cls.root], check=True, timeout=60)
        cls.usr = os.path.join(cls.root, "usr")
        cls.command = os.path.join(cls.usr, "games", "balls")
        cls.program = os.path.join(cls.usr, "lib", "balls", "balls")
        cls.driver = os.path.join(cls.usr, "lib", "balls", "EGAVGA.DRV")
        cls.trace = os.path.join(cls.usr, "bin", "balls-trace")
        cls.version = project_version()
        cls.scratch = tempfile.mkdtemp(prefix="balls-package-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def folder(self, name):
        path = tempfile.mkdtemp(prefix=name + "-", dir=self.scratch)
        os.chmod(path, 0o755)
        return path

    def env(self, home, **extra):
        """A session's environment: no display unless given, the unpacked games folder on
        the path."""
        env = {"PATH": os.path.join(self.usr, "games") + ":/usr/bin:/bin", "LC_ALL": "C.UTF-8"}
        if home is not None:
            env["HOME"] = home
        env.update({k: v for k, v in extra.items() if v is not None})
        return env

    def debug_file(self, binary):
        """Where the debug-symbol package keeps the debug information of `binary`."""
        notes = subprocess.run(["readelf", "-n", binary], capture_output=True, text=True,
                               check=True, env={"LC_ALL": "C"}).stdout
        build_id = re.search(r"Build ID: ([0-9a-f]+)", notes)[1]
        return os.path.join(self.usr, "lib", "debug", ".build-id", build_id[:2],
                            build_id[2:] + ".debug")

    def run_command(self, args, cwd, env, timeout=30):
        """Runs `balls ARGS` by its name, with no terminal: console text goes to stderr."""
        return subprocess.run(["balls", *args], cwd=cwd, env=env, capture_output=True,
                              stdin=subprocess.DEVNULL, start_new_session=True,
                              timeout=timeout)

def package_main():
    """Runs the tests of the calling file; with no package to test, CTest shows them as skipped
    rather than passed."""
    if not glob.glob(os.path.join(PACKAGE_DIR, "balls_*.deb")):
        print(f"skipped: no package in {PACKAGE_DIR}: run `make package` first")
        sys.exit(77)
    main()
