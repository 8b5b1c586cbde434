"""Every difference between Wine's messages and ours that is allowed, with the evidence that
decided it. compare.py reads ROWS: a line that only one side's normalised sequence has is
decided when a row names that side and matches it; any other difference fails the case.
compare_page.py reads PAGE_ROWS the same way, for the page against our layer on the desktop.

A row: name (reported when it is used), side ("wine": Wine has the line and we do not; "ours":
the other way; "both": a line of Wine's and the line of ours in its place that differ only
where ignore matches), pattern (a regular expression the whole normalised line, or for "both"
each of the two, must match), where (the scenarios it holds in, None for all), window_manager
("bare", "openbox" or None for both), and why.
"""
import re


class Row:
    def __init__(self, name, side, pattern, why, where=None, window_manager=None, ignore=None):
        self.name = name
        self.side = side
        self.pattern = re.compile(pattern)
        self.where = where
        self.window_manager = window_manager
        self.ignore = re.compile(ignore) if ignore else None
        self.why = why

    def holds(self, scenario, window_manager):
        return ((self.where is None or scenario in self.where)
                and (self.window_manager is None or window_manager == self.window_manager))

    def matches(self, side, text, scenario, window_manager):
        return (side == self.side and self.pattern.fullmatch(text) is not None
                and self.holds(scenario, window_manager))

    def pairs(self, wine, ours, scenario, window_manager):
        return (self.side == "both" and self.holds(scenario, window_manager)
                and self.pattern.fullmatch(wine) is not None and self.pattern.fullmatch(ours) is not None
                and self.ignore.sub("*", wine) == self.ignore.sub("*", ours))


def calls(message, arguments=r".*"):
    """A call of the procedure with message (a regular expression) and arguments matching, and
    its return: a row about a message covers both lines."""
    return rf"call \d+ [SQ] W (?:{message}) (?:{arguments})|ret \d+ (?:{message}) \S+"


ROWS = [
    Row("icons", "wine", calls("WM_GETICON"),
        "Wine's X11 driver asks the window for its icons as it maps it, to hand them to the X "
        "server (_NET_WM_ICON). The platform sends WM_GETICON only when something asks for the "
        "icon (the shell, a task switcher); it is in none of its show sequences, and a program "
        "that answers it with DefWindowProcA gets the class icon, which this class has not."),
    Row("palette", "wine", calls("WM_QUERYNEWPALETTE"),
        "The platform sends WM_QUERYNEWPALETTE on activation only on a palette (256-colour) "
        "display (optional in its show sequence); Wine sends it whatever the depth, and the "
        "displays here are 24-bit. Our layer has no palettes."),
    Row("input_method", "wine", calls("WM_IME_SETCONTEXT|WM_IME_SELECT|WM_IME_NOTIFY"),
        "WM_IME_SETCONTEXT and WM_IME_NOTIFY are optional in the platform's own activation and "
        "destruction sequences (sent from default processing where an input method is "
        "installed); WM_IME_SELECT, which Wine sends beside them as it picks the keyboard "
        "layout's input method, belongs with them. Our layer has no input method, and their "
        "default processing does nothing a program without one can see."),
    Row("take_focus", "wine", calls("WM_MOUSEACTIVATE", r"W 2010005"),
        "Under a window manager Wine's X11 driver answers the WM_TAKE_FOCUS protocol message by "
        "asking the window whether it may be activated, as if the menu were clicked (HTMENU, "
        "WM_LBUTTONDOWN), with no mouse input at all. The platform has no such request: it "
        "sends WM_MOUSEACTIVATE before a click, which both sides do.",
        window_manager="openbox"),
    Row("cancel_mode", "wine", calls("WM_CANCELMODE"),
        "Wine's X11 driver sends WM_CANCELMODE when the window manager takes the focus away. "
        "The platform sends it to end a capture or a menu loop, of which this window has "
        "neither, and its default processing (releasing a capture) changes nothing then.",
        where={"focus"}, window_manager="openbox"),
    Row("device_context", "both", calls("WM_ERASEBKGND", "(H|0) 0"),
        "WM_ERASEBKGND carries the device context to erase with; our layer has no GDI, so ours "
        "carries none. A program that erases with GDI cannot run on our layer whatever the "
        "handle, and this one's default processing erases nothing (the class has no brush).",
        ignore=r"(?<=WM_ERASEBKGND )\w+"),
    Row("frame_region", "both", calls("WM_NCPAINT", r"\w+ 0"),
        "WM_NCPAINT's wParam is the frame's region to repaint, 1 for all of it. Wine passes the "
        "region a resize changed; ours has no regions (no GDI) and always asks for the whole "
        "frame, which the platform also passes (as both do when the window is shown). The "
        "frame itself is the window manager's, so its default processing paints nothing here.",
        ignore=r"(?<=WM_NCPAINT )\w+"),
    Row("client_size", "both", calls("WM_SIZE", r"\w+ \w+"),
        "The client area of a 300x300 window is what its frame leaves. Wine takes the frame "
        "from the system metrics of the standard frame (292x273), with or without a window "
        "manager, and lets the window manager draw its own around that; ours takes the window "
        "manager's own frame (openbox's, or none without one), so that the outer size on the "
        "screen is the 300x300 asked for. Only the size differs; the kind (wParam) is held.",
        ignore=r"(?<=WM_SIZE \w )\w+$"),
    Row("window_size", "both", calls("WM_WINDOWPOSCHANGING|WM_WINDOWPOSCHANGED"),
        "For a size the window manager gives, the outer size is the client size it gave plus "
        "the frame, whose size differs as in client_size (Wine: the standard frame's 8x27; "
        "ours: openbox's own). The flags, and so what changed, are held.",
        ignore=r" cx=\d+ cy=\d+"),
    Row("forgotten_contents", "ours", r"peek W WM_PAINT 0 0|" + calls("WM_PAINT", "0 0"),
        "After the window manager resizes our window, the X server reports the whole window "
        "exposed: an X window forgets its contents on a resize (ForgetGravity), so the picture "
        "really is gone and the window needs its WM_PAINT. On the platform (and under Wine, "
        "whose windows keep their contents) a window made smaller uncovers nothing and gets "
        "none. A size report that uncovers nothing brings no WM_PAINT of its own on ours "
        "either; this one is the server's exposure.",
        where={"resize"}, window_manager="openbox"),
    Row("focus_around_minimising", "wine",
        calls("WM_NCACTIVATE|WM_ACTIVATE|WM_ACTIVATEAPP|WM_KILLFOCUS|WM_SETFOCUS|WM_CANCELMODE"),
        "Minimising and restoring, the window manager moves the focus and changes the window's "
        "state in two X events, which Wine's X11 driver and SDL hand on in different orders: "
        "Wine deactivates before SC_MINIMIZE and activates (minimised, WM_ACTIVATE's high word "
        "1) before SC_RESTORE, which then tells it active again; ours has SC_MINIMIZE first "
        "and activates after SC_RESTORE. The platform's own order is that of whoever changes "
        "the window (its minimise button: SC_MINIMIZE, then the next window is activated), "
        "which neither side sees here. The SC_MINIMIZE and SC_RESTORE sequences themselves are "
        "compared line for line, and activation and focus are held in the focus case.",
        where={"minimise"}, window_manager="openbox"),
    Row("focus_around_minimising", "ours",
        calls("WM_NCACTIVATE|WM_ACTIVATE|WM_ACTIVATEAPP|WM_KILLFOCUS|WM_SETFOCUS"), "As above.",
        where={"minimise"}, window_manager="openbox"),
    Row("focus_without_manager", "ours",
        calls("WM_NCACTIVATE|WM_ACTIVATE|WM_ACTIVATEAPP|WM_KILLFOCUS|WM_SETFOCUS"),
        "Without a window manager, Wine's X11 driver does not act on the X focus moving to "
        "another program's window: Wine's window stays active. On the platform another "
        "program's window taking the foreground deactivates this one (WM_NCACTIVATE 0, "
        "WM_ACTIVATE 0, WM_ACTIVATEAPP 0, WM_KILLFOCUS) and its return activates it again, "
        "which is what Wine does under openbox, line for line with ours (the same case there "
        "has no row), so ours keeps to that without a window manager too.",
        where={"focus"}, window_manager="bare"),
]


def find(side, line, scenario, window_manager, rows=ROWS):
    """The row that decides a line only one side has, or None."""
    for row in rows:
        if row.matches(side, line.text, scenario, window_manager):
            return row
    return None


def find_pair(wine, ours, scenario, window_manager, rows=ROWS):
    """The row that decides a line of Wine's against the line of ours in its place, or None."""
    for row in rows:
        if row.pairs(wine.text, ours.text, scenario, window_manager):
            return row
    return None


# The page (the recorder's page in Chromium) against our layer on the desktop without a window
# manager: side "desktop" the desktop has the line and the page does not, "page" the other way.
# None is needed: in every scenario a browser can give (all but the window manager's resize and
# minimise, which neither a bare desktop nor a page has), the page's sequence is the desktop's
# line for line.
PAGE_ROWS = [
]
