"""Writes the folder to publish: index.html and, each under a name that carries a digest of its
content, the files it loads. A page held in a cache loads the files it was written with or
none: an old balls.js never meets a new balls.wasm. Every path is relative, so the folder works
from any static server, at any path.

    publish.py TEMPLATE OUT_DIR ICON PAGE_SCRIPT PROGRAM_SCRIPT PROGRAM_WASM DRIVER

The build runs it (web.cmake); OUT_DIR holds nothing else afterwards."""
import hashlib
import os
import shutil
import sys


def digested(path):
    """name.DIGEST.ext: the first 12 hexadecimal digits of the content's SHA-256."""
    with open(path, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()[:12]
    stem, ext = os.path.splitext(os.path.basename(path))
    return f"{stem}.{digest}{ext}"


def main(template, out, icon, page_script, program_script, program_wasm, driver):
    names = {key: digested(path) for key, path in [
        ("ICON", icon), ("PAGE_SCRIPT", page_script), ("PROGRAM_SCRIPT", program_script),
        ("PROGRAM_WASM", program_wasm), ("DRIVER", driver)]}
    os.makedirs(out, exist_ok=True)
    # Whatever an earlier build left goes, the page first, so that no page names a file that
    # is gone.
    for entry in sorted(os.listdir(out), key=lambda e: e != "index.html"):
        path = os.path.join(out, entry)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.remove(path)
    for path in (icon, page_script, program_script, program_wasm, driver):
        shutil.copyfile(path, os.path.join(out, digested(path)))
    with open(template, encoding="utf-8") as f:
        page = f.read()
    values = {f"@BALLS_{key}@": name for key, name in names.items()}
    values["@BALLS_DRIVER_ATTRIBUTE@"] = f'data-driver="{names["DRIVER"]}"'
    values["@BALLS_DRIVER_PRELOAD@"] = (f'<link rel="preload" href="{names["DRIVER"]}" '
                                        'as="fetch" crossorigin>\n')
    for key, value in values.items():
        page = page.replace(key, value)
    if "@BALLS_" in page:
        sys.exit(f"publish.py: {template} names a file it does not know")
    with open(os.path.join(out, "index.html.part"), "w", encoding="utf-8") as f:
        f.write(page)
    os.replace(os.path.join(out, "index.html.part"), os.path.join(out, "index.html"))


if __name__ == "__main__":
    if len(sys.argv) != 8:
        sys.exit(__doc__)
    main(*sys.argv[1:])
