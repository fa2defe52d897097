#!/usr/bin/env python3
"""Makes a program's help page (one self-contained HTML file) from chapters of the user guide.

    MakeHelpPage.py [--topics FILE] [--modules M,...] [--places PAGE=FOLDER,... --here FOLDER]
                    OUT TITLE PAGES CHAPTER.md...

PAGES maps every chapter of the guide to the page that holds it ("terminal.md=qrtterm.html,..."), so
that links between chapters lead from one program's page to another's. Pages installed in different
folders (qrtports.html beside qrtports in sbin/) are given with --places, each page's folder relative
to one root, and --here names this page's; links then climb to the other folder. Without them all
pages lie in one folder.

Help asks for a page at an anchor named by a context number (decimal): a window's topic. A line
"<!-- help: ... -->" in a chapter puts anchors where it stands, for what its clauses name (";" between
clauses):

    dialogs 20000 qrttlnet:22000   the dialog templates (a module's, where several others than the
                                   program's own have the number): the dialog's topic (0x20000 + its
                                   number) and its controls' (0x20000 + each control's number); a
                                   dialog built in code, which the list does not hold, with its
                                   controls in brackets: 263(2543,2544,2545)
    menus Tools>ZModem, Help       the commands of those popups, by their titles without "&" (0x10000 +
                                   each command); a longer path wins over a shorter one
    commands 57607 57609           menu commands (0x10000 + each), before any popup's claim
    frames 195                     a frame window's topic (0x20000 + its resource number)
    ids 1039 0x20851               the numbers as they stand (a clause of numbers alone means the same)
    only qrtkmap                   the marker counts only on the pages of programs that load these
                                   modules (a section of a shared chapter about one program's use of a
                                   window that others have too)

--topics names the file the program wrote with QRT_HELP_TOPICS (its dialogs and menus, those of its
libraries and plug-ins). Every topic of that file that no section claims gets its anchor at the page's
top, so that no request misses; the dialogs of --modules (the program's own) left so are reported. An
anchor is placed once: explicit numbers first, then dialogs' topics, frames, controls and menu commands,
the earlier section first. A clause naming a dialog or menu the program does not have is an error; one
naming it with a module ("qrtruled:148", "qrtruled:Rule") that the program does not load is passed
over, as chapters shared by several pages name each program's windows so.
Pictures are embedded, so the page needs nothing beside it.

Only the Markdown the guide uses is read: headings, paragraphs, lists, tables, fenced and indented code,
block quotes, and inline code, emphasis, links and pictures.
"""
import base64
import html
import os
import re
import sys


def slug(text):
    text = re.sub(r"[`*_\[\]()]", "", text.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


class Chapter:
    def __init__(self, path, pages, local, links, markers):
        self.path = path
        self.local = local
        self.folder = os.path.dirname(os.path.abspath(path))
        self.stem = os.path.splitext(os.path.basename(path))[0]
        self.pages = pages
        self.links = links  # page -> the href that reaches it from this page
        self.markers = markers  # the page's help markers, in page order

    def href(self, target):
        if re.match(r"^[a-z]+:", target):
            return target
        name, _, fragment = target.partition("#")
        if not name:
            return "#" + self.stem + ("-" + fragment if fragment else "")
        base = os.path.basename(name)
        stem = os.path.splitext(base)[0]
        anchor = stem + ("-" + fragment if fragment else "")
        if base in self.local:
            return "#" + anchor
        if base not in self.pages:
            return None
        return self.links.get(self.pages[base], self.pages[base]) + "#" + anchor

    def picture(self, source):
        path = os.path.join(self.folder, source)
        with open(path, "rb") as image:
            data = base64.b64encode(image.read()).decode("ascii")
        return "data:image/png;base64," + data

    def inline(self, text):
        parts = re.split(r"(`[^`]*`)", text)
        out = []
        for part in parts:
            if part.startswith("`") and part.endswith("`") and len(part) >= 2:
                out.append("<code>" + html.escape(part[1:-1]) + "</code>")
                continue
            part = html.escape(part, quote=False)

            def image(match):
                return '<img alt="%s" src="%s">' % (html.escape(match.group(1)), self.picture(match.group(2)))

            def link(match):
                target = self.href(html.unescape(match.group(2)))
                if target is None:
                    return match.group(1)
                return '<a href="%s">%s</a>' % (html.escape(target), match.group(1))

            part = re.sub(r"!\[([^\]]*)\]\(([^)]+)\)", image, part)
            part = re.sub(r"\[([^\]]+)\]\(([^)]+)\)", link, part)
            part = re.sub(r"\*\*(.+?)\*\*", r"<strong>\1</strong>", part)
            part = re.sub(r"(?<![\w*])\*(?!\s)(.+?)(?<!\s)\*(?![\w*])", r"<em>\1</em>", part)
            out.append(part)
        return "".join(out)

    def render(self):
        lines = open(self.path, encoding="utf-8").read().splitlines()
        out = ['<section id="%s">' % self.stem]
        i = 0
        paragraph = []

        def flush():
            if paragraph:
                out.append("<p>" + self.inline(" ".join(paragraph)) + "</p>")
                paragraph.clear()

        while i < len(lines):
            line = lines[i]
            stripped = line.strip()
            help_ids = re.match(r"^<!--\s*help:\s*(.*?)\s*-->$", stripped)
            if help_ids:
                flush()
                self.markers.append(Marker(self.path, i + 1, help_ids.group(1)))
                out.append(PLACEHOLDER % (len(self.markers) - 1))
                i += 1
                continue
            if stripped.startswith("<!--"):
                while i < len(lines) and "-->" not in lines[i]:
                    i += 1
                i += 1
                continue
            if stripped.startswith("```"):
                flush()
                i += 1
                code = []
                while i < len(lines) and not lines[i].strip().startswith("```"):
                    code.append(lines[i])
                    i += 1
                i += 1
                out.append("<pre><code>" + html.escape("\n".join(code)) + "</code></pre>")
                continue
            heading = re.match(r"^(#{1,4})\s+(.*)$", line)
            if heading:
                flush()
                level = len(heading.group(1))
                title = heading.group(2)
                if level == 1:  # the chapter's section carries its name
                    out.append("<h1>%s</h1>" % self.inline(title))
                else:
                    anchor = self.stem + "-" + slug(title)
                    out.append('<h%d id="%s">%s</h%d>' % (level, anchor, self.inline(title), level))
                i += 1
                continue
            if not stripped:
                flush()
                i += 1
                continue
            if line.startswith("    ") and not paragraph:
                code = []
                while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                    code.append(lines[i][4:])
                    i += 1
                while code and not code[-1].strip():
                    code.pop()
                out.append("<pre><code>" + html.escape("\n".join(code)) + "</code></pre>")
                continue
            if stripped.startswith("|"):
                flush()
                rows = []
                while i < len(lines) and lines[i].strip().startswith("|"):
                    rows.append([cell.strip() for cell in lines[i].strip().strip("|").split("|")])
                    i += 1
                out.append("<table>")
                for number, row in enumerate(rows):
                    if number == 1 and all(re.match(r"^:?-+:?$", cell) for cell in row):
                        continue
                    tag = "th" if number == 0 else "td"
                    out.append("<tr>" + "".join("<%s>%s</%s>" % (tag, self.inline(c), tag) for c in row) + "</tr>")
                out.append("</table>")
                continue
            if stripped.startswith(">"):
                flush()
                quote = []
                while i < len(lines) and lines[i].strip().startswith(">"):
                    quote.append(lines[i].strip()[1:].strip())
                    i += 1
                out.append("<blockquote><p>" + self.inline(" ".join(quote)) + "</p></blockquote>")
                continue
            item = re.match(r"^(\s*)([-*]|\d+\.)\s+(.*)$", line)
            if item and not paragraph:
                i = self.render_list(lines, i, out)
                continue
            paragraph.append(stripped)
            i += 1
        flush()
        out.append("</section>")
        return "\n".join(out)

    def render_list(self, lines, i, out):
        first = re.match(r"^(\s*)([-*]|\d+\.)\s+", lines[i])
        indent = len(first.group(1))
        ordered = first.group(2)[0].isdigit()
        tag = "ol" if ordered else "ul"
        out.append("<%s>" % tag)
        while i < len(lines):
            item = re.match(r"^(\s*)([-*]|\d+\.)\s+(.*)$", lines[i])
            if not item or len(item.group(1)) != indent:
                break
            text = [item.group(3)]
            anchors = []  # the item's own, at its start: help opens at the item's first words
            i += 1
            nested = []
            while i < len(lines) and lines[i].strip():
                deeper = re.match(r"^(\s*)([-*]|\d+\.)\s+", lines[i])
                if deeper and len(deeper.group(1)) > indent:
                    i = self.render_list(lines, i, nested)
                    continue
                if deeper or not lines[i].startswith(" "):
                    break
                marker = re.match(r"^<!--\s*help:\s*(.*?)\s*-->$", lines[i].strip())
                if marker:  # the item's own anchors
                    self.markers.append(Marker(self.path, i + 1, marker.group(1)))
                    anchors.append(PLACEHOLDER % (len(self.markers) - 1))
                else:
                    text.append(lines[i].strip())
                i += 1
            out.append("<li>" + "".join(anchors) + self.inline(" ".join(text)) + "".join(nested) + "</li>")
            # A blank line between items of one list keeps the list going.
            if i + 1 < len(lines) and not lines[i].strip():
                following = re.match(r"^(\s*)([-*]|\d+\.)\s+", lines[i + 1])
                if following and len(following.group(1)) == indent:
                    i += 1
        out.append("</%s>" % tag)
        return i


PLACEHOLDER = "\x00help-%d\x00"


class Marker:
    """A help marker of a chapter and what it claims."""

    def __init__(self, path, line, text):
        self.where = "%s:%d" % (path, line)
        self.ids = []
        self.dialogs = []
        self.menus = []
        self.frames = []
        self.commands = []
        self.only = []
        for clause in [c.strip() for c in text.split(";") if c.strip()]:
            word, _, rest = clause.partition(" ")
            if word == "only":
                self.only += rest.split()
                continue
            if word in ("dialogs", "frames", "ids", "commands"):
                values = rest.split()
            elif word == "menus":
                values = [v.strip() for v in rest.split(",") if v.strip()]
            else:
                word, values = "ids", clause.split()
            if word == "dialogs":
                self.dialogs += values
            elif word == "menus":
                self.menus += values
            elif word == "frames":
                self.frames += values
            elif word == "commands":
                self.commands += [int(v, 0) for v in values]
            else:
                self.ids += [int(v, 0) for v in values]


class Topics:
    """The dialogs and menus a program wrote (QRT_HELP_TOPICS)."""

    def __init__(self, path):
        self.dialogs = []  # (module, number, [controls])
        self.menus = []  # (module, number, path, [commands])
        if not path:
            return
        for line in open(path, encoding="utf-8"):
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "dialog" and len(fields) == 5:
                self.dialogs.append((fields[1], int(fields[2]), [int(c) for c in fields[4].split()]))
            elif fields[0] == "menu" and len(fields) == 5:
                self.menus.append((fields[1], int(fields[2]), fields[3], [int(c) for c in fields[4].split()]))

    def find_dialogs(self, name, where, own):
        built = re.match(r"^(\d+)\(([\d,]*)\)$", name)
        if built:  # a dialog its program builds in code: its number and its controls' numbers
            return [("", int(built.group(1)), [int(c) for c in built.group(2).split(",") if c])]
        module, _, number = name.rpartition(":")
        if module and module not in self.modules():
            return []  # a section shared with another program's page, about that program's window
        found = [d for d in self.dialogs if d[1] == int(number, 0) and (not module or d[0] == module)]
        # A number the program's own modules have means theirs.
        if len({d[0] for d in found}) > 1 and any(d[0] in own for d in found):
            found = [d for d in found if d[0] in own]
        if not found:
            raise SystemExit("%s: the program has no dialog %s" % (where, name))
        if len({d[0] for d in found}) > 1:
            raise SystemExit("%s: dialog %s is in %s: name the module (module:number)"
                             % (where, name, ", ".join(sorted({d[0] for d in found}))))
        return found

    def modules(self):
        return {d[0] for d in self.dialogs} | {m[0] for m in self.menus}

    def find_menus(self, name, where):
        module, _, path = name.rpartition(":")
        if module and module not in self.modules():
            return []
        found = [m for m in self.menus if (m[2] == path or m[2].startswith(path + ">"))
                 and (not module or m[0] == module)]
        if not found:
            raise SystemExit("%s: the program has no menu %s" % (where, name))
        return found


def place_anchors(topics, markers, modules):
    """The anchors of each marker (and of the page's top, index -1), each number once."""
    placed = {}
    claims = []  # (priority, marker index, order, number)

    def claim(priority, index, number, order=0):
        claims.append((priority, index, order, number))

    for index, marker in enumerate(markers):
        if not set(marker.only) <= topics.modules():
            continue
        for number in marker.ids:
            claim(0, index, number)
        for name in marker.dialogs:
            for _, number, controls in topics.find_dialogs(name, marker.where, modules):
                claim(1, index, 0x20000 + number)
                for control in controls:
                    claim(3, index, 0x20000 + control)
        for name in marker.frames:
            module, _, number = name.rpartition(":")
            if not module or module in topics.modules():
                claim(2, index, 0x20000 + int(number, 0))
        for command in marker.commands:
            claim(4, index, 0x10000 + command, -1000)
        for path in marker.menus:
            for _, _, popup, commands in topics.find_menus(path, marker.where):
                for command in commands:
                    # The longer the popup's path, the more the section is about that command.
                    claim(4, index, 0x10000 + command, -len(path.split(">")))
    for priority, index, order, number in sorted(claims, key=lambda c: (c[0], c[2], c[1])):
        placed.setdefault(number, index)
    unclaimed = ["dialog %s:%d" % (module, number) for module, number, _ in topics.dialogs
                 if module in modules and 0x20000 + number not in placed]
    for module, number, controls in topics.dialogs:
        for topic in [0x20000 + number] + [0x20000 + c for c in controls]:
            placed.setdefault(topic, -1)
    for module, number, _, commands in topics.menus:
        for topic in [0x20000 + number] + [0x10000 + c for c in commands]:
            placed.setdefault(topic, -1)
    anchors = {}
    for number, index in placed.items():
        anchors.setdefault(index, []).append(number)
    return anchors, unclaimed


def relative_links(places, here):
    """The href of each other page from this page's folder."""
    links = {}
    for page, folder in places.items():
        rel = os.path.relpath(os.path.join(folder, page), here or ".")
        links[page] = rel.replace(os.sep, "/")
    return links


STYLE = """
body { font-family: sans-serif; max-width: 52em; margin: 1em auto; padding: 0 1em; line-height: 1.45; }
pre { background: #f4f4f4; padding: 0.5em; overflow-x: auto; }
code { background: #f4f4f4; }
table { border-collapse: collapse; }
td, th { border: 1px solid #ccc; padding: 0.2em 0.5em; vertical-align: top; text-align: left; }
img { max-width: 100%; border: 1px solid #ccc; }
section { margin-bottom: 2em; }
"""


def main():
    args = sys.argv[1:]
    options = {"--topics": "", "--modules": "", "--places": "", "--here": ""}
    while args and args[0] in options:
        if len(args) < 2:
            break
        options[args[0]] = args[1]
        args = args[2:]
    if len(args) < 4:
        sys.stderr.write(__doc__)
        return 2
    out, title, pages = args[0], args[1], args[2]
    chapters = args[3:]
    mapping = dict(entry.split("=", 1) for entry in pages.split(",") if entry)
    places = dict(entry.split("=", 1) for entry in options["--places"].split(",") if entry)
    links = relative_links(places, options["--here"]) if places else {}
    local = {os.path.basename(chapter) for chapter in chapters}
    markers = []
    body = "\n".join(Chapter(path, mapping, local, links, markers).render() for path in chapters)
    topics = Topics(options["--topics"])
    modules = {m for m in options["--modules"].split(",") if m}
    anchors, unclaimed = place_anchors(topics, markers, modules)
    for dialog in unclaimed:
        sys.stderr.write("%s: %s has no section of its own; its help opens the page's top\n" % (out, dialog))

    def anchor_tags(index):
        return "".join('<a id="%d"></a>' % number for number in sorted(anchors.get(index, [])))

    body = re.sub("\x00help-(\\d+)\x00", lambda m: anchor_tags(int(m.group(1))), body)
    document = (
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>%s</title>"
        "<style>%s</style></head><body>\n%s%s\n</body></html>\n"
        % (html.escape(title), STYLE, anchor_tags(-1), body)
    )
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    temporary = out + ".new"
    with open(temporary, "w", encoding="utf-8") as file:
        file.write(document)
    os.replace(temporary, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
