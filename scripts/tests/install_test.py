#!/usr/bin/env python3
"""The installation as a user gets it: `cmake --install` into a scratch prefix, with the user's
home and XDG folders in scratch too, read back with the desktop's own tools (desktop-file-utils,
xdg-utils); the installed program started from the prefix with a recording, which it reads; and
`scripts/install --uninstall` leaving every folder as it was."""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

BUILD = Path(os.environ["KELVANOR_BUILD_DIR"])
SOURCE = Path(os.environ["KELVANOR_SOURCE_DIR"])
RECORDING = Path(os.environ["KELVANOR_TESTDATA_DIR"]) / "vbo/25IR05_RdAm_FP1_Run05_TL.vbo"


def tree(folder):
    """Every path below the folder, relative to it."""
    return sorted(str(p.relative_to(folder)) for p in Path(folder).rglob("*"))


class Installation(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp(prefix="kelvanor-install-"))
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)
        self.prefix = self.scratch / "prefix"
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.scratch / "home"),
            "XDG_DATA_HOME": str(self.scratch / "data"),
            "XDG_CONFIG_HOME": str(self.scratch / "config"),
            "XDG_STATE_HOME": str(self.scratch / "state"),
            "XDG_CACHE_HOME": str(self.scratch / "cache"),
            "XDG_RUNTIME_DIR": str(self.scratch / "runtime"),
            "XDG_DOCUMENTS_DIR": str(self.scratch / "documents"),
            "XDG_DATA_DIRS": "/usr/share",
            "TMPDIR": str(self.scratch / "tmp"),
            "QT_QPA_PLATFORM": "offscreen",
        }
        for name in ("HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR"):
            Path(self.env[name]).mkdir()
        Path(self.env["XDG_RUNTIME_DIR"]).mkdir(mode=0o700)
        self.prefix.mkdir()

    def run_tool(self, *arguments):
        done = subprocess.run(arguments, env=self.env, capture_output=True, text=True, timeout=300)
        self.assertEqual(done.returncode, 0, f"{arguments}: {done.stdout}{done.stderr}")
        return done.stdout.strip()

    def default_for_file(self, name):
        file = self.scratch / name
        file.write_bytes(b"\0recorded\0")
        kind = self.run_tool("xdg-mime", "query", "filetype", str(file))
        return kind, self.run_tool("xdg-mime", "query", "default", kind)

    def check_registration(self):
        applications = self.scratch / "data/applications"
        for entry in ("kelvanor.desktop", "kelvanor-link.desktop"):
            report = self.run_tool("desktop-file-validate", str(applications / entry))
            self.assertNotIn("error", report, entry)
        self.assertEqual(self.default_for_file("session.kln"),
                         ("application/x-kelvanor-kln", "kelvanor.desktop"))
        self.assertEqual(self.run_tool("xdg-mime", "query", "default", "x-scheme-handler/kelvanor"),
                         "kelvanor-link.desktop")
        # A foreign format is offered, never taken over.
        kind, default = self.default_for_file("run.vbo")
        self.assertEqual(kind, "application/x-kelvanor-vbo")
        self.assertNotIn("kelvanor", default)
        self.assertIn("kelvanor.desktop", (self.scratch / "config/mimeapps.list").read_text())
        self.assertTrue((self.scratch / "data/icons/hicolor/scalable/apps/kelvanor.svg").is_file())

    def check_program_opens(self, recording):
        """Starts the installed program with a recording and waits until it has read it: the
        program then remembers the recording's folder as the one to open laps from."""
        desk = subprocess.Popen([str(self.prefix / "bin/kelvanor_desk"), str(recording)],
                                env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            self.wait_for(lambda: self.lap_folder() == str(recording.parent), desk, 90)
            desk.send_signal(signal.SIGTERM)  # the program's quit, which keeps what it holds
            self.assertEqual(desk.wait(timeout=30), 0, desk.stderr.read().decode())
        finally:
            if desk.poll() is None:
                desk.kill()
                desk.wait()
            desk.stderr.close()
        self.assertEqual(self.lap_folder(), str(recording.parent), self.logs())

    @staticmethod
    def wait_for(condition, program, seconds):
        """A bounded wait that ends early when the condition holds or the program ended."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and program.poll() is None and not condition():
            time.sleep(0.25)

    def lap_folder(self):
        for remembered in (self.scratch / "data/Kelvanor").rglob("last_used_folders.json"):
            try:
                return json.loads(remembered.read_text()).get("Lap")
            except ValueError:
                return None  # being written
        return None

    def logs(self):
        return "".join(p.read_text(errors="replace")
                       for p in (self.scratch / "state").rglob("*.log"))

    def test_an_installation_registers_opens_files_and_uninstalls_to_nothing(self):
        before = {name: tree(self.scratch / name) for name in ("prefix", "config", "data")}
        self.run_tool("cmake", "--install", str(BUILD), "--prefix", str(self.prefix))
        self.check_registration()

        recording = self.scratch / "documents/recordings" / RECORDING.name
        recording.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(RECORDING, recording)
        self.check_program_opens(recording)

        self.run_tool(str(SOURCE / "scripts/install"), "--uninstall", str(self.prefix))
        self.assertEqual(tree(self.prefix), before["prefix"])
        self.assertEqual(tree(self.scratch / "config"), before["config"])
        # What the program keeps for the user (settings, workspaces) stays theirs.
        self.assertEqual([p for p in tree(self.scratch / "data") if not p.startswith("Kelvanor")],
                         before["data"])
        self.assertTrue((self.scratch / "documents/Kelvanor/tracks").is_dir())


if __name__ == "__main__":
    unittest.main()
