/*
 * clipkeep.h - keeping copied text on the desktop clipboard after the
 * program that copied it has ended.
 *
 * On X11 and on Wayland the clipboard's text is served by the program that
 * copied it, so it disappears with that program unless someone takes it
 * over. keep_clipboard_text() hands the text to a keeper: a small process
 * that owns the CLIPBOARD selection, serves the text to whoever pastes it,
 * and ends by itself as soon as another program takes the clipboard. The
 * PRIMARY selection is never touched.
 *
 * Keepers, in the order they are tried:
 *   - WAYLAND_DISPLAY set and not empty: pelumo-clipkeep, the keeper built
 *     with this library (it needs the compositor's data-control protocol,
 *     zwlr_data_control_manager_v1). It is looked up as
 *     <directory of the running executable>/../libexec/pelumo/pelumo-clipkeep,
 *     which is where both the build tree and an installation put it.
 *   - DISPLAY set and not empty (also after the Wayland keeper failed, for
 *     a session with Xwayland): `xclip -selection clipboard -in`, found
 *     through PATH.
 *
 * The text travels through the keeper's standard input only: it is never on
 * a command line (which other users can read) and never in a file. The
 * keeper runs in a session of its own with standard output and error on
 * /dev/null and no other descriptor of the caller, so it holds no terminal
 * and no pipe of the caller open.
 *
 * The call does not wait for the keeper's life, only for its hand-over:
 * each keeper starts, reads the text, takes the clipboard, then leaves a
 * background copy of itself serving and exits. That first process is the
 * caller's child and is always reaped before the call returns; one that has
 * not exited within kKeeperHandOver is killed and reaped, so no zombie and
 * no stuck keeper is ever left behind. SIGPIPE is never raised in the
 * caller, even when a keeper exits without reading.
 *
 * The call is meant for the moment a program ends; it is not thread-safe
 * with respect to other calls of itself and changes no signal disposition
 * or global state of the caller.
 */
#ifndef PELUMO_CLIPKEEP_CLIPKEEP_H
#define PELUMO_CLIPKEEP_CLIPKEEP_H

#include <chrono>
#include <string_view>

namespace clipkeep {

/* How long a keeper may take from its start to its hand-over (reading the
 * text and taking the clipboard) before it is given up and killed. */
inline constexpr std::chrono::milliseconds kKeeperHandOver{2000};

/* Hands `utf8` (UTF-8 text, line feeds as line breaks; it is sent as it
 * is) to a keeper, as described above.
 *
 * Returns true when a keeper reported that it has taken the clipboard with
 * the text (its first process exited with status 0). Returns false, having
 * left nothing running, when the text is empty (there is nothing worth
 * keeping), when neither WAYLAND_DISPLAY nor DISPLAY is set, when no keeper
 * could be started (missing from its place or from PATH), or when every
 * keeper tried failed, exited with another status, or missed the hand-over
 * time. Never shows or prints anything. */
bool keep_clipboard_text(std::string_view utf8);

}  // namespace clipkeep

#endif
