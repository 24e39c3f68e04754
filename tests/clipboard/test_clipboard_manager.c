/*
 * test_clipboard_manager: the smallest X11 clipboard manager, as a test
 * partner. It owns the CLIPBOARD_MANAGER selection; when a program that is
 * ending asks it to SAVE_TARGETS, it fetches the CLIPBOARD's text
 * (UTF8_STRING) from that program, answers the request, then owns CLIPBOARD
 * itself and serves the saved text (TARGETS, UTF8_STRING, STRING, TEXT,
 * text/plain;charset=utf-8). It runs until the X server goes away.
 *
 * Standard output, one line each, flushed at once:
 *   ready                      it owns CLIPBOARD_MANAGER
 *   saved <n>                  a SAVE_TARGETS hand-over brought n bytes
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

/* The connection and the one window are shared by main and the helpers, so main must set both up
   before it calls them. */
static xcb_connection_t* c;
static xcb_window_t window;

/* Asks the server for the atom of a name and waits for the answer, one round trip per call. The 0
   means the atom is created when no client has used the name yet, so a missing reply is an error,
   and the program then exits with 1. */
static xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    if (r == NULL) exit(1);
    xcb_atom_t a = r->atom;
    free(r);
    return a;
}

/* Answers a selection request. The time, selection and target are copied from the request so that
   the requestor can match the answer to its question. A property of XCB_ATOM_NONE says the request
   was refused; otherwise the data must already be in that property, because the requestor reads it
   once this event arrives. The flush matters because the main loop blocks in xcb_wait_for_event
   afterwards. */
static void notify(xcb_selection_request_event_t* request, xcb_atom_t property) {
    xcb_selection_notify_event_t n;
    memset(&n, 0, sizeof n);
    n.response_type = XCB_SELECTION_NOTIFY;
    n.time = request->time;
    n.requestor = request->requestor;
    n.selection = request->selection;
    n.target = request->target;
    n.property = property;
    xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, (const char*)&n);
    xcb_flush(c);
}

int main(void) {
    c = xcb_connect(NULL, NULL);
    /* xcb_connect returns an object even when it fails, so the error has to be asked for
       separately. */
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    window = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    /* The window is never mapped. It serves as an identity that can own selections and as the
       place where fetched text is put. An input-only window must have a border width of 0. */
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);

    const xcb_atom_t manager = atom("CLIPBOARD_MANAGER"), save_targets = atom("SAVE_TARGETS");
    const xcb_atom_t clipboard = atom("CLIPBOARD"), targets = atom("TARGETS"), utf8 = atom("UTF8_STRING");
    const xcb_atom_t text = atom("TEXT"), mime = atom("text/plain;charset=utf-8"), fetched = atom("PELUMO_TEST_FETCHED");
    const xcb_atom_t served[] = {targets, utf8, XCB_ATOM_STRING, text, mime};

    /* Taking a selection brings no reply, so the owner is read back to learn whether it worked.
       That round trip also means the server has handled the request before "ready" is printed, so
       a test that waits for the line can rely on the manager being there. */
    xcb_set_selection_owner(c, window, manager, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, manager), NULL);
    if (owner == NULL || owner->owner != window) return 1;
    free(owner);
    printf("ready\n");
    fflush(stdout);

    /* NULL means there is nothing to serve, and requests for CLIPBOARD are then refused. A saved
       text of length 0 is still a non-NULL pointer, so the two cases stay apart. The bytes carry
       no terminator; saved_length is their only measure. */
    char* saved = NULL;
    uint32_t saved_length = 0;
    xcb_generic_event_t* event;
    /* The wait returns NULL once the connection is lost, which is the normal end of the program. */
    while ((event = xcb_wait_for_event(c)) != NULL) {
        /* The top bit marks events sent by another client with SendEvent. Selection answers come
           that way, so the bit is masked off before types are compared. */
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST) {
            xcb_selection_request_event_t* request = (xcb_selection_request_event_t*)event;
            /* Older clients may leave the property unset. The convention is then to use the target
               atom as the property name. */
            const xcb_atom_t property = request->property != XCB_ATOM_NONE ? request->property : request->target;
            if (request->selection == manager && request->target == save_targets) {
                /* Fetch the text from the program that is ending, while it
                 * waits for this answer. */
                xcb_convert_selection(c, window, clipboard, utf8, fetched, request->time);
                xcb_flush(c);
                xcb_generic_event_t* reply;
                int got = 0;
                /* The answer to the conversion arrives as an event, so a second loop waits for it
                   inside the handling of the first request. A notification without a property
                   means the owner could not supply the text; it ends the wait too, and nothing is
                   read. */
                while (!got && (reply = xcb_wait_for_event(c)) != NULL) {
                    if ((reply->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
                        xcb_selection_notify_event_t* sn = (xcb_selection_notify_event_t*)reply;
                        if (sn->property != XCB_ATOM_NONE) {
                            /* The 1 deletes the property once it has been read, which leaves it
                               free for the next hand-over. The length limit counts units of four
                               bytes, so 1 << 20 allows 4 MiB. */
                            xcb_get_property_reply_t* p = xcb_get_property_reply(
                                c, xcb_get_property(c, 1, window, fetched, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
                                NULL);
                            if (p != NULL) {
                                free(saved);
                                saved_length = (uint32_t)xcb_get_property_value_length(p);
                                /* The extra byte keeps the size above zero for an empty text,
                                   since malloc(0) may return NULL and NULL stands for nothing
                                   saved. */
                                saved = malloc(saved_length + 1);
                                memcpy(saved, xcb_get_property_value(p), saved_length);
                                free(p);
                            }
                        }
                        got = 1;
                    }
                    free(reply);
                }
                notify(request, saved != NULL ? property : XCB_ATOM_NONE);
                if (saved != NULL) {
                    /* Ownership is taken only after the fetch. Had it been taken earlier, the
                       conversion request would have come back to this window instead of going to
                       the program that holds the text. */
                    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
                    xcb_flush(c);
                    printf("saved %u\n", saved_length);
                    fflush(stdout);
                }
            } else if (request->selection == clipboard && saved != NULL && request->target == targets) {
                /* The list of targets is an array of 32-bit atoms, hence format 32 and a length
                   counted in atoms, not bytes. The property is written before notify, as the
                   requestor reads it on the notification. */
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32,
                                    sizeof served / sizeof served[0], served);
                notify(request, property);
            } else if (request->selection == clipboard && saved != NULL &&
                       (request->target == utf8 || request->target == XCB_ATOM_STRING || request->target == text ||
                        request->target == mime)) {
                /* TEXT leaves the choice of encoding to the owner, and the type of the property
                   tells the requestor what was chosen. A request for TEXT is therefore answered
                   with type UTF8_STRING; the other targets are answered with their own name as the
                   type. */
                const xcb_atom_t as = request->target == text ? utf8 : request->target;
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property, as, 8, saved_length,
                                    saved);
                notify(request, property);
            } else {
                /* Refuses whatever is left, such as a request for CLIPBOARD before anything was
                   saved. Without an answer the requestor would wait until its own timeout. */
                notify(request, XCB_ATOM_NONE);
            }
        } else if (type == XCB_SELECTION_CLEAR) {
            xcb_selection_clear_event_t* clear = (xcb_selection_clear_event_t*)event;
            /* Another client has taken CLIPBOARD, so the saved text is out of date. Losing
               CLIPBOARD_MANAGER does not touch it. */
            if (clear->selection == clipboard) {
                free(saved);
                saved = NULL;
                saved_length = 0;
            }
        }
        free(event);
    }
    free(saved);
    return 0;
}
