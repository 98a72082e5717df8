"""The source install and its way back: cmake --install of the build under test, staged with
DESTDIR in a scratch root, then its uninstall target, which removes every file the install
put there and the project's own folders it leaves empty, and nothing else."""
import os
import subprocess
import tempfile
import unittest

from harness import BUILD_DIR, SOURCE_DIR, main


def files_under(root):
    return sorted(os.path.relpath(os.path.join(folder, name), root)
                  for folder, _, names in os.walk(root) for name in names)


def folders_under(root):
    return sorted(os.path.relpath(os.path.join(folder, name), root)
                  for folder, names, _ in os.walk(root) for name in names)


class SourceInstall(unittest.TestCase):
    def cmake(self, root, *args):
        result = subprocess.run(["cmake", *args], env=dict(os.environ, DESTDIR=root),
                                capture_output=True, text=True, timeout=120,
                                stdin=subprocess.DEVNULL)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_uninstall_takes_back_the_install_and_leaves_what_others_put_beside_it(self):
        with tempfile.TemporaryDirectory() as root:
            self.cmake(root, "--install", BUILD_DIR, "--prefix", "/usr")
            installed = files_under(root)
            for want in ["usr/lib/balls/balls", "usr/lib/balls/EGAVGA.DRV", "usr/games/balls",
                         "usr/bin/balls-trace", "usr/share/man/man6/balls.6.gz"]:
                self.assertIn(want, installed)
            # Another program's file in a shared folder, and the user's own note in the
            # documentation folder: both stay, and so does the folder that holds the note.
            others = ["usr/bin/other", "usr/share/doc/balls/my-notes"]
            for name in others:
                open(os.path.join(root, name), "w").close()

            self.cmake(root, "--build", BUILD_DIR, "--target", "uninstall")
            self.assertEqual(files_under(root), others)
            folders = folders_under(root)
            self.assertNotIn("usr/lib/balls", folders)
            self.assertIn("usr/share/doc/balls", folders)

    def test_without_an_install_there_is_nothing_to_uninstall(self):
        with tempfile.TemporaryDirectory() as root:
            manifest = os.path.join(root, "install_manifest.txt")
            result = subprocess.run(["cmake", f"-DMANIFEST={manifest}", "-P",
                                     os.path.join(SOURCE_DIR, "dist", "uninstall.cmake")],
                                    capture_output=True, text=True, timeout=60,
                                    stdin=subprocess.DEVNULL)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn(f"Nothing to uninstall: {manifest} is missing", result.stderr)


if __name__ == "__main__":
    main()
