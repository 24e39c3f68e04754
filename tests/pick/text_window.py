#!/usr/bin/env python3
# text_window.py TITLE INSTANCE CLASS OUT
#
# A small GTK text-input window for the picker's tests: a window titled
# TITLE whose WM_CLASS is INSTANCE, CLASS, holding one multi-line text
# field that has the keyboard. Every change of the field's text is written
# to OUT (UTF-8, as the field holds it); every key press that reaches the
# window is appended to OUT.keys as one line, its modifiers and its key
# name, for example "ctrl+shift+V".
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

title, instance, klass, out = sys.argv[1:5]
Gdk.set_program_class(klass)
window = Gtk.Window(title=title)
window.set_wmclass(instance, klass)
window.set_default_size(400, 200)
view = Gtk.TextView()
window.add(view)
buffer = view.get_buffer()
open(out, "w").close()
open(out + ".keys", "w").close()


def changed(b):
    start, end = b.get_bounds()
    with open(out, "w", encoding="utf-8") as f:
        f.write(b.get_text(start, end, True))


def key(widget, event):
    mods = []
    if event.state & Gdk.ModifierType.CONTROL_MASK:
        mods.append("ctrl")
    if event.state & Gdk.ModifierType.SHIFT_MASK:
        mods.append("shift")
    name = Gdk.keyval_name(event.keyval) or str(event.keyval)
    if name not in ("Control_L", "Control_R", "Shift_L", "Shift_R"):
        with open(out + ".keys", "a", encoding="utf-8") as f:
            f.write("+".join(mods + [name]) + "\n")
    return False


buffer.connect("changed", changed)
window.connect("key-press-event", key)
window.connect("destroy", Gtk.main_quit)
window.show_all()
view.grab_focus()
Gtk.main()
