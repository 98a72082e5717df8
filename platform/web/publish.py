"""Writes the page as one file, index.html, holding all the program needs on the page: its code
and the driver file as base64 data blocks, the page's scripts joined into one, its icon. The
page asks for nothing else, so it works from any static server at any path and opened as a
file, it comes in one round trip, and no part of it can be of another build than the rest.

    publish.py TEMPLATE OUT_DIR ICON PROGRAM DRIVER SCRIPT...

DRIVER "-" leaves the driver file out (the page of the missing driver file). The scripts are
joined in the order given, inside one function. The build runs it (web.cmake); OUT_DIR holds
index.html alone afterwards."""
import base64
import os
import re
import shutil
import sys


def encoded(path):
    with open(path, "rb") as f:
        return base64.b64encode(f.read()).decode("ascii")


def lean(script):
    """The script without its lines of comment, its blank lines and its indentation: what the
    browser reads before it runs it is a third smaller. (No string or template of the page's
    scripts runs over a line.)"""
    lines = (line.strip() for line in script.splitlines())
    return "".join(line + "\n" for line in lines if line and not line.startswith("//"))


def joined(scripts):
    parts = []
    for path in scripts:
        with open(path, encoding="utf-8") as f:
            parts.append(lean(f.read()))
    text = "(function() {\n'use strict';\n" + "".join(parts) + "})();"
    # Inside a script element these would end it early or change how it is read.
    if re.search(r"</script|<!--", text, re.IGNORECASE):
        sys.exit("publish.py: a script holds </script or <!--")
    return text


def main(template, out, icon, program, driver, *scripts):
    values = {
        "@BALLS_ICON@": "data:image/svg+xml;base64," + encoded(icon),
        "@BALLS_PROGRAM@": encoded(program),
        "@BALLS_DRIVER@": "" if driver == "-" else (
            f'<script type="application/octet-stream" id="driver">{encoded(driver)}</script>\n'),
        "@BALLS_SCRIPT@": joined(scripts),
    }
    with open(template, encoding="utf-8") as f:
        page = f.read()
    # Each at once, so that nothing a value holds is taken for a key.
    page = re.sub("|".join(map(re.escape, values)), lambda m: values[m[0]], page)
    if "@BALLS_" in page.replace(values["@BALLS_SCRIPT@"], ""):
        sys.exit(f"publish.py: {template} names something it does not know")
    os.makedirs(out, exist_ok=True)
    # Whatever an earlier build left goes.
    for entry in os.listdir(out):
        path = os.path.join(out, entry)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        elif entry != "index.html":
            os.remove(path)
    with open(os.path.join(out, "index.html.part"), "w", encoding="utf-8") as f:
        f.write(page)
    os.replace(os.path.join(out, "index.html.part"), os.path.join(out, "index.html"))


if __name__ == "__main__":
    if len(sys.argv) < 7:
        sys.exit(__doc__)
    main(*sys.argv[1:])
