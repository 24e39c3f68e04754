"""The program as a screen reader sees it, through the AT-SPI registry.

accessibility_test.py EXE WRITER SCRATCH CASE

Starts the real program on small collections written by WRITER and reads
its accessibility tree with pyatspi, the way Orca does: the word list's
items and their texts, the events that selection and focus changes raise,
the names of the buttons, the labels of the combo box and of the edits of
the four entry dialogs, a message box and the About box. Keys go in through xdotool as a person's would.
Each CASE runs in a process of its own, so that what one client of the
registry has kept of the tree cannot hide a later program. Every failure
is printed and the script exits 1; it exits 0 when all hold.
"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

EXE, WRITER, SCRATCH, CASE = sys.argv[1:5]
WAIT_S = 15
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, flush=True)
    return condition


def sjis(text):
    return text.encode("cp932")


def pump(seconds=0.0):
    """Runs the main loop that delivers AT-SPI events for `seconds`."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def wait_for(predicate, what, timeout=WAIT_S):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        pump()
        try:
            value = predicate()
        except Exception:  # an object that went away while it was read
            value = None
        if value:
            return value
        time.sleep(0.05)
    raise TimeoutError(what)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=WAIT_S, stdout=subprocess.DEVNULL)


def keys(*names):
    xdotool("key", "--clearmodifiers", "--delay", "80", *names)
    pump(0.3)


def focus_window(title):
    """Gives the keyboard to the visible window called `title`, as a window
    manager does when it comes up."""
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^%s$" % title],
                           check=True, timeout=WAIT_S, capture_output=True, text=True)
    window = found.stdout.split()[0]
    xdotool("windowfocus", "--sync", window)
    pump(0.3)


def children(obj):
    return [obj.getChildAtIndex(i) for i in range(obj.childCount)]


def has_state(obj, state):
    return obj.getState().contains(state)


class Program:
    """The program running in `folder`, and its entry in the registry."""

    def __init__(self, folder):
        self.log = open(os.path.join(SCRATCH, "app-%s.log" % os.path.basename(folder)), "w")
        self.proc = subprocess.Popen([EXE], cwd=folder, stdout=self.log, stderr=subprocess.STDOUT)
        self.app = wait_for(self._find_app, "the program did not appear in the accessibility registry")
        self.main = wait_for(lambda: self.dialog("PELUMO"), "no main window in the accessibility tree")
        self.list = wait_for(lambda: self._word_list(), "no word list in the main window")

    def _find_app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            try:
                if app is not None and app.get_process_id() == self.proc.pid:
                    return app
            except Exception:  # a program that has ended since it was listed
                continue
        return None

    def dialog(self, name):
        for window in children(self.app):
            if window.name == name and window.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FRAME, pyatspi.ROLE_ALERT):
                return window
        return None

    def _word_list(self):
        for child in children(self.main):
            if child.getRole() == pyatspi.ROLE_TABLE:
                return child
        return None

    def items(self):
        return [(item.name, item.description) for item in children(self.list)]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(WAIT_S)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


def focus_on(event, name):
    return event[0].startswith("focus") and event[2] == name


def write_collection(name, category, words):
    folder = os.path.join(SCRATCH, name)
    os.mkdir(folder)
    args = [WRITER, folder, sjis(category)]
    for word in words:
        args += ["--empty-record"] if word is None else [sjis(word[0]), sjis(word[1])]
    subprocess.run(args, check=True, timeout=WAIT_S)
    return folder


class Events:
    """The AT-SPI events of one kind that arrive while it listens."""

    def __init__(self, *kinds):
        self.kinds = kinds
        self.seen = []
        pyatspi.Registry.registerEventListener(self._on_event, *kinds)

    def _on_event(self, event):
        try:
            self.seen.append((event.type, event.detail1, event.source.name, event.source.getRole()))
        except Exception:
            self.seen.append((event.type, event.detail1, None, None))

    def clear(self):
        pump(0.2)
        self.seen.clear()

    def wait(self, what, match):
        return wait_for(lambda: [e for e in self.seen if match(e)], what)

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._on_event, *self.kinds)


# ---------------------------------------------------------------- cases

LONG_TITLE = "とても長いタイトルは列の幅に収まりません"
WORDS = [
    ("お礼", "いつもお世話になっております。"),
    (LONG_TITLE, "表示では切れても、読み上げでは全文です。"),
    None,  # a record of no bytes
    ("署名", "山田太郎\r\n営業部"),
    ("ascii", "plain text"),
]
EXPECTED_ITEMS = [("", "") if w is None else w for w in WORDS]

BUTTON_NAMES = ["閉じる", "分類を追加", "分類を編集", "分類を削除", "単語を追加", "単語を編集", "単語を削除",
                "本文をクリップボードにコピー"]

# The entry dialogs, opened by keyboard one after the other: the keys from
# where the focus is, the button that then has the focus, the dialog that
# Space opens and the names its edits must carry.
ENTRY_DIALOGS = [
    (["Tab", "Tab", "Tab"], "分類を追加", "分類追加", ["新しい分類名"]),
    (["Tab"], "分類を編集", "分類編集", ["新しい分類名"]),
    (["Tab", "Tab"], "単語を追加", "単語追加", ["タイトル", "本文"]),
    (["Tab"], "単語を編集", "単語編集", ["タイトル", "本文"]),
]


def test_reading_and_names():
    folder = write_collection("main", "挨拶", WORDS)
    program = Program(folder)
    try:
        check(program.list.name == "単語の一覧", "the word list is named %r" % program.list.name)
        check(program.items() == EXPECTED_ITEMS, "the list reads %r, expected %r" % (program.items(), EXPECTED_ITEMS))
        first = program.list.getChildAtIndex(0)
        check(has_state(first, pyatspi.STATE_SELECTED), "the first word is not selected at start")
        # A table of one column and a row per word, each row's cell the
        # word's item.
        table = program.list.queryTable()
        check((table.nRows, table.nColumns) == (len(EXPECTED_ITEMS), 1),
              "the word table has %d rows and %d columns" % (table.nRows, table.nColumns))
        last = len(EXPECTED_ITEMS) - 1
        check(table.getAccessibleAt(last, 0).name == EXPECTED_ITEMS[last][0] and table.getRowAtIndex(last) == last,
              "the last row's cell is not the last word")

        buttons = [c.name for c in children(program.main) if c.getRole() == pyatspi.ROLE_PUSH_BUTTON]
        check(len(set(buttons)) == len(buttons), "button names repeat: %r" % buttons)
        check(sorted(buttons) == sorted(BUTTON_NAMES), "buttons are named %r" % buttons)
        groupings = sorted(c.name for c in children(program.main) if c.getRole() == pyatspi.ROLE_PANEL)
        check(groupings == ["分類", "単語"], "the groupings are %r" % groupings)

        combo = [c for c in children(program.main) if c.getRole() == pyatspi.ROLE_COMBO_BOX]
        if check(len(combo) == 1, "expected one combo box"):
            labels = [r.getTarget(i).name for r in combo[0].getRelationSet()
                      if r.getRelationType() == pyatspi.RELATION_LABELLED_BY for i in range(r.getNTargets())]
            check(labels == ["分類名"], "the combo box is labelled by %r" % labels)

        focus_window("PELUMO")
        events = Events("object:state-changed:selected", "focus:")

        # Down with the focus on 閉じる moves the selection: the new word is
        # announced as selected.
        events.clear()
        keys("Down")
        events.wait("no event announced the word selected by Down",
                    lambda e: e[0].startswith("object:state-changed:selected") and e[1] == 1 and e[2] == LONG_TITLE)
        second = program.list.getChildAtIndex(1)
        check(has_state(second, pyatspi.STATE_SELECTED) and not has_state(first, pyatspi.STATE_SELECTED),
              "after Down the second word is not the selected one")

        # Into the list: the word with the focus frame gets the focus, and
        # Down moves it to the next word, the empty one.
        events.clear()
        keys("Tab", "Tab")
        events.wait("moving into the list did not focus its selected word",
                    lambda e: focus_on(e, LONG_TITLE) and e[3] == pyatspi.ROLE_LIST_ITEM)
        events.clear()
        keys("Down", "Down")
        events.wait("Down in the list did not focus the next word",
                    lambda e: focus_on(e, "署名") and e[3] == pyatspi.ROLE_LIST_ITEM)

        # A click selects the word under the pointer.
        events.clear()
        x, y, w, h = program.list.getChildAtIndex(0).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        xdotool("mousemove", str(x + w // 2), str(y + h // 2), "click", "1")
        events.wait("a click on the first word did not announce it",
                    lambda e: e[0].startswith("object:state-changed:selected") and e[1] == 1 and e[2] == "お礼")

        # The entry dialogs, from the keyboard: from the list back to 閉じる,
        # then on through the tab order.
        events.clear()
        keys("shift+Tab", "shift+Tab")
        events.wait("Shift+Tab did not bring the focus back to 閉じる", lambda e: focus_on(e, "閉じる"))
        for steps, button, caption, edit_names in ENTRY_DIALOGS:
            events.clear()
            keys(*steps)
            events.wait("the focus did not reach %s" % button, lambda e: focus_on(e, button))
            keys("space")
            dialog = wait_for(lambda: program.dialog(caption), "Space on %s opened no %s" % (button, caption))
            edits = [c.name for c in children(dialog) if c.getRole() == pyatspi.ROLE_TEXT]
            check(edits == edit_names, "the edits of %s are named %r, expected %r" % (caption, edits, edit_names))
            focus_window(caption)
            keys("Escape")
            wait_for(lambda: program.dialog(caption) is None, "%s did not close" % caption)
            focus_window("PELUMO")

        # A refresh after adding a word selects it: the new item is announced
        # with its own text, read afresh from the file.
        events.clear()
        keys("shift+Tab")
        events.wait("the focus did not go back to 単語を追加", lambda e: focus_on(e, "単語を追加"))
        events.clear()
        keys("space")
        wait_for(lambda: program.dialog("単語追加"), "the word dialog did not open again")
        focus_window("単語追加")
        xdotool("type", "--delay", "60", "added")
        keys("Tab")
        xdotool("type", "--delay", "60", "new body")
        keys("Return")
        events.wait("the word selected after the refresh was not announced",
                    lambda e: e[0].startswith("object:state-changed:selected") and e[1] == 1 and e[2] == "added")
        check(program.items() == EXPECTED_ITEMS + [("added", "new body")],
              "after adding, the list reads %r" % program.items())

        # A message box reads as an alert with its caption and its text.
        focus_window("PELUMO")
        events.clear()
        keys("Tab", "Tab", "Tab")
        events.wait("the focus did not reach the copy button", lambda e: focus_on(e, "本文をクリップボードにコピー"))
        keys("space")
        box = wait_for(lambda: program.dialog("確認"), "copying showed no message box")
        check(box.getRole() == pyatspi.ROLE_ALERT, "the message box is a %s" % box.getRoleName())
        texts = [c.name for c in children(box) if c.getRole() == pyatspi.ROLE_LABEL]
        check("クリップボードにコピーしました。" in texts, "the message box reads %r" % texts)
        focus_window("確認")
        keys("Return")
        wait_for(lambda: program.dialog("確認") is None, "the message box did not close")
        events.close()

        # The About box, from the window's menu, reads as a dialog with the
        # version line.
        focus_window("PELUMO")
        x, y, w, h = program.main.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        xdotool("mousemove", str(x + 3), str(y + 3), "click", "3")
        pump(0.5)
        keys("Up", "Return")
        about = wait_for(lambda: program.dialog("PELUMOのﾊﾞｰｼﾞｮﾝ情報"), "the menu opened no About box")
        check(about.getRole() == pyatspi.ROLE_DIALOG, "the About box is a %s" % about.getRoleName())
        texts = [c.name for c in children(about) if c.getRole() == pyatspi.ROLE_LABEL]
        check(any(t.startswith("PELUMO Version ") for t in texts), "the About box reads %r" % texts)
        focus_window("PELUMOのﾊﾞｰｼﾞｮﾝ情報")
        keys("Escape")
        wait_for(lambda: program.dialog("PELUMOのﾊﾞｰｼﾞｮﾝ情報") is None, "the About box did not close")
    finally:
        program.stop()


def test_record_gone_under_the_list():
    # The file loses its last word while the program shows it (another
    # program cut it short): that item reads empty, the others still read.
    folder = write_collection("cut", "挨拶", [("一", "いち"), ("二", "に"), ("三", "さん")])
    path = os.path.join(folder, "pelumo.vek")
    program = Program(folder)
    try:
        wait_for(lambda: program.list.childCount == 3, "the list does not show three words")
        os.truncate(path, os.path.getsize(path) - 1)
        check(program.items() == [("一", "いち"), ("二", "に"), ("", "")],
              "with the last record cut, the list reads %r" % program.items())
        check(program.proc.poll() is None, "the program ended when a record could not be read")
    finally:
        program.stop()


def test_first_start_states():
    # No collection yet: only 分類を追加 and 閉じる can be pressed, and the
    # screen reader hears so; the empty list describes what to add first.
    folder = os.path.join(SCRATCH, "first-start")
    os.makedirs(folder, exist_ok=True)
    program = Program(folder)
    try:
        buttons = {c.name: c for c in children(program.main) if c.getRole() == pyatspi.ROLE_PUSH_BUTTON}
        usable = sorted(name for name, button in buttons.items()
                        if has_state(button, pyatspi.STATE_ENABLED) and has_state(button, pyatspi.STATE_SENSITIVE))
        check(usable == sorted(["閉じる", "分類を追加"]), "on the first start these buttons can be pressed: %r" % usable)
        check(program.list.description == "まず分類の「追加」で分類を作ってください",
              "the empty list is described as %r" % program.list.description)
    finally:
        program.stop()


CASES = {
    "reading": test_reading_and_names,
    "record_gone": test_record_gone_under_the_list,
    "first_start": test_first_start_states,
}


def main():
    test = CASES[CASE]
    try:
        test()
    except Exception as error:  # a wait that ran out, a lost object
        check(False, "%s: %s: %s" % (test.__name__, type(error).__name__, error))
    if failures:
        for name in sorted(os.listdir(SCRATCH)):
            if name.startswith("app-"):
                with open(os.path.join(SCRATCH, name)) as log:
                    text = log.read()
                if text:
                    print("--- %s\n%s" % (name, text))
        sys.exit(1)
    print("PASS: %s" % test.__name__)


main()
