"""The program with the real screen reader: what Orca says while a person
uses it from the keyboard.

orca_test.py EXE WRITER SCRATCH

Starts Orca (its utterances read from its debug log), a small GTK window
to switch to, and the real program on a collection of 300 words written by
WRITER; then works from the keyboard through xdotool and waits for what Orca
must say: the eight buttons when tabbing through them; the word that Up and
Down choose from a button or the combo box, while Alt+Down stays the combo
box's; the word and the category that a delete confirmation names; a field
that refuses more input; the word an add and an edit leave selected; and
the list's word when the window is switched back to. Every failure is
printed and the script exits 1; it exits 0 when all hold.
"""

import os
import re
import subprocess
import sys
import threading
import time
import tty

EXE, WRITER, SCRATCH = sys.argv[1:4]
WAIT_S = 15
failures = []

# Orca refuses to start while another Orca of the same user runs anywhere on
# the machine (it asks pgrep, whatever the display or bus). This one has a
# display and buses of its own, so it is started past that check.
ORCA_LAUNCHER = """
import importlib.machinery, importlib.util, sys
loader = importlib.machinery.SourceFileLoader("orca_launcher", "/usr/bin/orca")
module_spec = importlib.util.spec_from_loader(loader.name, loader)
launcher = importlib.util.module_from_spec(module_spec)
loader.exec_module(launcher)
launcher.otherOrcas = lambda: []
sys.argv = ["orca"] + sys.argv[1:]
sys.exit(launcher.main())
"""

GTK_WINDOW = """
import sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title=sys.argv[1])
window.add(Gtk.Button(label="OK"))
window.set_default_size(200, 80)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
"""

OTHER_WINDOW = "切替先"
SPEECH = re.compile(r"^(\d\d):(\d\d):(\d\d\.\d+) - SPEECH OUTPUT: '(.*)$")
CLOSING = re.compile(r"' ?\{'")


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, flush=True)
    return condition


class Orca:
    """Orca with its debug log on a terminal, which it writes line by line
    (to a file it would write in blocks), and every utterance kept with the
    time it was made."""

    def __init__(self):
        master, slave = os.openpty()
        tty.setraw(slave)
        self.master = master
        self.slave = slave  # kept open, so that the terminal lives as long as Orca
        self.said = []      # (seconds since midnight, text)
        self.open_utterance = None
        self.lock = threading.Lock()
        self.log = open(os.path.join(SCRATCH, "orca.log"), "wb")
        env = dict(os.environ, LANGUAGE="ja")
        self.proc = subprocess.Popen(["/usr/bin/python3", "-c", ORCA_LAUNCHER, "--debug-file", os.ttyname(slave)],
                                     env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        pending = b""
        while True:
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            self.log.write(data)
            pending += data
            *lines, pending = pending.split(b"\n")
            for line in lines:
                self._take(line.decode("utf-8", "replace"))

    def _take(self, line):
        # An utterance of several lines goes on in lines indented past the
        # time stamp, up to the quote before its voice settings.
        if self.open_utterance is not None:
            at, text = self.open_utterance
            line = line[18:] if line.startswith(" " * 18) else line
            end = CLOSING.search(line)
            if end is None:
                self.open_utterance = (at, text + "\n" + line)
                return
            self.open_utterance = None
            self._said(at, text + "\n" + line[:end.start()])
            return
        match = SPEECH.match(line)
        if not match:
            return
        h, m, s, rest = match.groups()
        at = int(h) * 3600 + int(m) * 60 + float(s)
        end = CLOSING.search(rest)
        if end is None:
            self.open_utterance = (at, rest)
        else:
            self._said(at, rest[:end.start()])

    def _said(self, at, text):
        with self.lock:
            self.said.append((at, text))

    def mark(self):
        """Where the utterances from now on begin."""
        with self.lock:
            return len(self.said)

    def wait(self, what, *parts, since=0, timeout=WAIT_S):
        """Waits for an utterance after `since` (or several in a row) that
        holds every one of `parts`; returns its time."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            with self.lock:
                said = self.said[since:]
            # Orca says an object in several utterances (its name, then its
            # description); a few in a row count as one.
            for i in range(len(said)):
                joined = " ".join(text for _, text in said[i:i + 4])
                if all(part in joined for part in parts):
                    return said[i][0]
            time.sleep(0.05)
        with self.lock:
            heard = [text for _, text in self.said[since:]]
        check(False, "%s: Orca did not say %r; it said %r" % (what, parts, heard))
        return None

    def heard_since(self, since):
        with self.lock:
            return [text for _, text in self.said[since:]]

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        os.close(self.slave)
        os.close(self.master)
        self.log.close()


def now_of_day():
    t = time.localtime()
    return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec + (time.time() % 1)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, timeout=WAIT_S, capture_output=True, text=True).stdout


def keys(*names):
    xdotool("key", "--clearmodifiers", "--delay", "120", *names)


def type_text(text):
    xdotool("type", "--delay", "40", text)


def window_of(title):
    return xdotool("search", "--sync", "--onlyvisible", "--name", "^%s$" % title).split()[0]


def focus_window(title):
    """Gives the keyboard to the window called `title`, as a window manager
    does when it comes up or is chosen."""
    xdotool("windowfocus", "--sync", window_of(title))


def window_gone(title, timeout=WAIT_S):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                               capture_output=True, text=True, timeout=WAIT_S)
        if not found.stdout.strip():
            return True
        time.sleep(0.05)
    return check(False, "the window %s did not close" % title)


def write_collection():
    folder = os.path.join(SCRATCH, "words")
    os.mkdir(folder)
    words = [("お礼", "いつもお世話になっております。"), ("署名", "山田太郎")]
    words += [("単語%d" % i, "本文%d" % i) for i in range(2, 300)]
    args = [WRITER, folder, "挨拶".encode("cp932")]
    for title, body in words:
        args += [title.encode("cp932"), body.encode("cp932")]
    subprocess.run(args, check=True, timeout=WAIT_S)
    return folder


BUTTONS = ["分類を追加", "分類を編集", "分類を削除", "単語を追加", "単語を編集", "単語を削除", "本文をクリップボードにコピー"]


def run(orca):
    folder = write_collection()
    other = subprocess.Popen(["/usr/bin/python3", "-c", GTK_WINDOW, OTHER_WINDOW],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    app_log = open(os.path.join(SCRATCH, "app.log"), "w")
    app = subprocess.Popen([EXE], cwd=folder, stdout=app_log, stderr=subprocess.STDOUT)
    try:
        orca.wait("Orca started", "Screen reader on")
        mark = orca.mark()
        focus_window("PELUMO")
        orca.wait("the window came up", "閉じる", since=mark)

        # The eight buttons, one Tab after another, and round to 閉じる.
        mark = orca.mark()
        keys("Tab", "Tab")
        orca.wait("Tab to the list", "単語の一覧", since=mark)
        for name in BUTTONS + ["閉じる"]:
            mark = orca.mark()
            keys("Tab")
            orca.wait("tabbing through the buttons", name, since=mark)

        # Up and Down from a button choose the word and say it; the focus
        # stays on 閉じる.
        mark = orca.mark()
        keys("Down")
        orca.wait("Down on 閉じる", "署名", "山田太郎", since=mark)
        mark = orca.mark()
        keys("Up")
        orca.wait("Up on 閉じる", "お礼", "いつもお世話になっております。", since=mark)

        # On the combo box Alt+Down opens its list and moves no word; plain
        # Down moves the word and says it.
        mark = orca.mark()
        keys("Tab")
        orca.wait("Tab to the combo box", "分類名", since=mark)
        mark = orca.mark()
        keys("alt+Down")
        time.sleep(1.5)
        check(not any("署名" in text for text in orca.heard_since(mark)),
              "Alt+Down on the combo box moved the word: %r" % orca.heard_since(mark))
        keys("Escape")
        time.sleep(0.5)
        mark = orca.mark()
        keys("Down")
        orca.wait("Down on the combo box", "署名", since=mark)
        mark = orca.mark()
        keys("Up")
        orca.wait("Up on the combo box", "お礼", since=mark)

        # The word delete asks naming the word; Enter alone cancels.
        mark = orca.mark()
        keys(*["Tab"] * 7)
        orca.wait("Tab to 単語を削除", "単語を削除", since=mark)
        mark = orca.mark()
        keys("space")
        orca.wait("the word delete confirmation", "選択された単語を削除します。", "削除する単語: 「お礼」", since=mark)
        focus_window("確認")
        keys("Return")
        window_gone("確認")
        focus_window("PELUMO")

        # The category delete names the category and its words, all 300 of
        # them still.
        mark = orca.mark()
        keys("shift+Tab", "shift+Tab", "shift+Tab")
        orca.wait("Shift+Tab to 分類を削除", "分類を削除", since=mark)
        mark = orca.mark()
        keys("space")
        orca.wait("the category delete confirmation", "選択された分類を削除します。", "削除する分類: 「挨拶」",
                  "この分類の単語 300 件", since=mark)
        focus_window("確認")
        keys("Escape")
        window_gone("確認")
        focus_window("PELUMO")

        # A title field that takes no more says so; the new word is said
        # once the window is back.
        mark = orca.mark()
        keys("Tab")
        orca.wait("Tab to 単語を追加", "単語を追加", since=mark)
        mark = orca.mark()
        keys("space")
        focus_window("単語追加")
        orca.wait("the word dialog", "タイトル", since=mark)
        mark = orca.mark()
        type_text("x" * 70)
        orca.wait("typing past the title's limit", "これ以上入力できません", since=mark)
        keys("ctrl+a")
        type_text("added")
        keys("Tab")
        type_text("new body")
        mark = orca.mark()
        keys("Return")
        window_gone("単語追加")
        focus_window("PELUMO")
        orca.wait("the added word", "added", "new body", since=mark)

        # The edited word is said too.
        mark = orca.mark()
        keys("Tab")
        orca.wait("Tab to 単語を編集", "単語を編集", since=mark)
        mark = orca.mark()
        keys("space")
        focus_window("単語編集")
        orca.wait("the word dialog", "タイトル", since=mark)
        keys("ctrl+a")
        type_text("edited")
        mark = orca.mark()
        keys("Return")
        window_gone("単語編集")
        focus_window("PELUMO")
        orca.wait("the edited word", "edited", "new body", since=mark)

        # With the focus in the list, away to another window and back: the
        # word is said again soon, and Orca has not stalled on the list.
        mark = orca.mark()
        keys(*["shift+Tab"] * 5)
        orca.wait("Shift+Tab to the list", "単語の一覧", "edited", since=mark)
        mark = orca.mark()
        focus_window(OTHER_WINDOW)
        orca.wait("switching to the other window", OTHER_WINDOW, since=mark)
        time.sleep(0.5)
        mark = orca.mark()
        back = now_of_day()
        focus_window("PELUMO")
        said = orca.wait("switching back to the window", "edited", since=mark, timeout=30)
        if said is not None:
            print("switch back to a list of 301 words: the word said after %.2f s" % (said - back), flush=True)
        check(app.poll() is None, "the program ended")
    finally:
        for proc in (app, other):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(WAIT_S)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        app_log.close()


def main():
    orca = Orca()
    try:
        run(orca)
    except Exception as error:  # a window that never came, a tool that failed
        check(False, "%s: %s" % (type(error).__name__, error))
    finally:
        orca.stop()
    if failures:
        # ORCA_TEST_LOG names a file for Orca's whole debug log, to read
        # after a failure.
        if os.environ.get("ORCA_TEST_LOG"):
            with open(os.path.join(SCRATCH, "orca.log"), "rb") as log, open(os.environ["ORCA_TEST_LOG"], "wb") as out:
                out.write(log.read())
        print("--- what Orca said")
        for at, text in orca.said:
            print("%02d:%02d:%06.3f %s" % (at // 3600, at % 3600 // 60, at % 60, text))
        with open(os.path.join(SCRATCH, "app.log")) as log:
            text = log.read()
        if text:
            print("--- program output\n" + text)
        sys.exit(1)
    print("PASS: Orca says what the keyboard does")


main()
