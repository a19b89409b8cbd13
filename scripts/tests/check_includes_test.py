#!/usr/bin/env python3
"""Runs scripts/check-includes on small trees written here: a clean one passes, and each kind of
broken rule fails naming the file, the include and the rule."""
import os, subprocess, sys, tempfile, textwrap, unittest

CHECK = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "check-includes")


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(textwrap.dedent(text))


class CheckIncludes(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        write(self.root, "base/include_rules", "uses:\n")
        write(self.root, "base/include/base/text.hpp", "#pragma once\n")
        write(self.root, "kit/include_rules", "uses: base\n")
        write(self.root, "kit/include/kit/button.hpp", '#include "base/text.hpp"\n')
        write(self.root, "desk/include_rules", """\
            uses: kit
            layer program: main
            layer views: page root
            layer state: state
            faced: views
            face page: page_view.hpp
            """)
        write(self.root, "desk/include/desk/state/cursor.hpp", '#include "base/text.hpp"\n')
        write(self.root, "desk/include/desk/page/page_view.hpp", '#include "desk/state/cursor.hpp"\n')
        write(self.root, "desk/include/desk/page/page_rows.hpp", "#pragma once\n")
        write(self.root, "desk/include/desk/root/root_view.hpp", "#pragma once\n")
        write(self.root, "desk/src/root/root_view.cpp",
              '#include "desk/page/page_view.hpp"\n#include "kit/button.hpp"\n')
        write(self.root, "desk/src/main/main.cpp", '#include "desk/root/root_view.hpp"\n')
        write(self.root, "desk/tests/state/cursor_test.cpp", '#include "desk/state/cursor.hpp"\n')

    def tearDown(self):
        self.folder.cleanup()

    def check(self):
        run = subprocess.run([sys.executable, CHECK, "--root", self.root],
                             capture_output=True, text=True)
        return run.returncode, run.stdout

    def test_a_clean_tree_passes(self):
        status, out = self.check()
        self.assertEqual(status, 0, out)
        self.assertIn("0 include arrows break the rules", out)

    def test_each_broken_rule_fails_with_file_include_and_rule(self):
        cases = [
            ("desk/src/state/cursor.cpp", '#include "desk/page/page_view.hpp"\n',
             'desk/src/state/cursor.cpp:1: #include "desk/page/page_view.hpp" breaks: '
             "state (layer state) may not include page (layer views, above it)"),
            ("desk/tests/state/cursor_view_test.cpp", '\n#include "desk/root/root_view.hpp"\n',
             'desk/tests/state/cursor_view_test.cpp:2: #include "desk/root/root_view.hpp" breaks: '
             "tests/state (layer state) may not include root (layer views, above it)"),
            ("desk/src/root/rows.cpp", '#include "desk/page/page_rows.hpp"\n',
             'desk/src/root/rows.cpp:1: #include "desk/page/page_rows.hpp" breaks: root reaches '
             "page (both layer views) only through page's face, which does not list page_rows.hpp"),
            ("kit/src/label.cpp", '#include "desk/state/cursor.hpp"\n',
             'kit/src/label.cpp:1: #include "desk/state/cursor.hpp" breaks: '
             "kit builds on base, not on desk"),
            ("desk/src/state/cursor.cpp", "#include <vector>\n#include <desk/page/page_view.hpp>\n",
             "desk/src/state/cursor.cpp:2: #include <desk/page/page_view.hpp> breaks: "
             "state (layer state) may not include page (layer views, above it)"),
            ("desk/src/state/cursor.cpp", '#include"desk/page/page_view.hpp"\n',
             'desk/src/state/cursor.cpp:1: #include "desk/page/page_view.hpp" breaks: '
             "state (layer state) may not include page (layer views, above it)"),
            ("desk/src/page/page_rows.cpp", "\n", None),
            ("desk/src/root/rows.cpp", '#include "page/page_rows.cpp"\n',
             'desk/src/root/rows.cpp:1: #include "page/page_rows.cpp" breaks: root reaches '
             "page (both layer views) only through page's face, which does not list page_rows.cpp"),
            ("desk/tests/steps/steps_test.cpp", '#include "desk/root/root_view.hpp"\n',
             'desk/tests/steps/steps_test.cpp:1: #include "desk/root/root_view.hpp" breaks: '
             "tests/steps (layer state) may not include root (layer views, above it)"),
        ]
        with open(os.path.join(self.root, "desk/include_rules"), "a", encoding="utf-8") as f:
            f.write("place state: tests/steps/*\n")
        kept = []
        for path, text, message in cases:
            if message is None:  # a file the next case includes
                write(self.root, path, text)
                kept.append(path)
                continue
            with self.subTest(path=path, text=text):
                write(self.root, path, text)
                status, out = self.check()
                os.remove(os.path.join(self.root, path))
                for path in kept:
                    os.remove(os.path.join(self.root, path))
                kept = []
                self.assertEqual(status, 1, out)
                self.assertIn(message, out)
                self.assertIn("1 include arrows break the rules", out)

    def test_an_allowance_lets_its_arrow_pass_and_a_stale_one_fails(self):
        write(self.root, "desk/src/state/cursor.cpp", '#include "desk/page/page_view.hpp"\n')
        rules = os.path.join(self.root, "desk/include_rules")
        with open(rules, "a", encoding="utf-8") as f:
            f.write("allow: desk/src/state/cursor.cpp -> desk/page/*: the page moves down next\n")
        status, out = self.check()
        self.assertEqual(status, 0, out)
        os.remove(os.path.join(self.root, "desk/src/state/cursor.cpp"))
        status, out = self.check()
        self.assertEqual(status, 1, out)
        self.assertIn("matches no include that breaks a rule", out)

    def test_a_file_or_folder_the_rules_do_not_cover_fails(self):
        cases = [
            ("desk/src/video/video.cpp", "\n", "folder src/video is in no layer"),
            ("desk/include/desk/video/video.hpp", "\n", "folder include/desk/video is in no layer"),
            ("desk/tests/video/video_test.cpp", "\n", "folder tests/video is in no layer"),
            ("desk/src/loose.cpp", "\n", "desk/src/loose.cpp: sits in no layer"),
            ("desk/include/desk/loose.hpp", "\n", "desk/include/desk/loose.hpp: sits in no layer"),
            ("tool/CMakeLists.txt", "\n", "tool: a library folder with no include_rules"),
            ("desk/src/state/cursor.cpp", '#include <desk/page/gone.hpp>\n',
             "desk/src/state/cursor.cpp:1: #include <desk/page/gone.hpp> names no file of the tree"),
            ("desk/src/state/cursor.cpp", '#include "kit/gone.hpp"\n',
             'desk/src/state/cursor.cpp:1: #include "kit/gone.hpp" names no file of the tree'),
            ("desk/tests/state/gone_test.cpp", '#include "state/gone_fixture.hpp"\n',
             'desk/tests/state/gone_test.cpp:1: #include "state/gone_fixture.hpp" names no file'),
        ]
        for path, text, message in cases:
            with self.subTest(path=path, text=text):
                write(self.root, path, text)
                status, out = self.check()
                os.remove(os.path.join(self.root, path))
                self.assertEqual(status, 1, out)
                self.assertIn(message, out)

    def test_a_test_folder_placed_in_a_layer_passes(self):
        write(self.root, "desk/tests/steps/steps_test.cpp", '#include "desk/page/page_view.hpp"\n')
        with open(os.path.join(self.root, "desk/include_rules"), "a", encoding="utf-8") as f:
            f.write("place views: tests/steps/*\n")
        status, out = self.check()
        self.assertEqual(status, 0, out)


if __name__ == "__main__":
    unittest.main()
