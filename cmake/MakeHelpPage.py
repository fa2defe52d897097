#!/usr/bin/env python3
"""Makes a program's help page (one self-contained HTML file) from chapters of the user guide.

    MakeHelpPage.py OUT TITLE PAGES CHAPTER.md...

PAGES maps every chapter of the guide to the page that holds it ("terminal.md=qrtterm.html,..."), so
that links between chapters lead from one program's page to another's. A line
"<!-- help: 0x20850 0x20851 -->" in a chapter puts the anchors a program's help requests name (the
context number, in decimal) where it stands. Pictures are embedded, so the page needs nothing beside it.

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
    def __init__(self, path, pages, local):
        self.path = path
        self.local = local
        self.folder = os.path.dirname(os.path.abspath(path))
        self.stem = os.path.splitext(os.path.basename(path))[0]
        self.pages = pages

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
        return self.pages[base] + "#" + anchor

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
                for number in help_ids.group(1).split():
                    out.append('<a id="%d"></a>' % int(number, 0))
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
            i += 1
            nested = []
            while i < len(lines) and lines[i].strip():
                deeper = re.match(r"^(\s*)([-*]|\d+\.)\s+", lines[i])
                if deeper and len(deeper.group(1)) > indent:
                    i = self.render_list(lines, i, nested)
                    continue
                if deeper or not lines[i].startswith(" "):
                    break
                text.append(lines[i].strip())
                i += 1
            out.append("<li>" + self.inline(" ".join(text)) + "".join(nested) + "</li>")
            # A blank line between items of one list keeps the list going.
            if i + 1 < len(lines) and not lines[i].strip():
                following = re.match(r"^(\s*)([-*]|\d+\.)\s+", lines[i + 1])
                if following and len(following.group(1)) == indent:
                    i += 1
        out.append("</%s>" % tag)
        return i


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
    if len(sys.argv) < 5:
        sys.stderr.write(__doc__)
        return 2
    out, title, pages = sys.argv[1], sys.argv[2], sys.argv[3]
    mapping = dict(entry.split("=", 1) for entry in pages.split(",") if entry)
    local = {os.path.basename(chapter) for chapter in sys.argv[4:]}
    body = [Chapter(path, mapping, local).render() for path in sys.argv[4:]]
    document = (
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>%s</title>"
        "<style>%s</style></head><body>\n%s\n</body></html>\n" % (html.escape(title), STYLE, "\n".join(body))
    )
    temporary = out + ".new"
    with open(temporary, "w", encoding="utf-8") as file:
        file.write(document)
    os.replace(temporary, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
