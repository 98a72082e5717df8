"""The kernel modules the VM loads, in an order that loads each one's dependencies first, from
an unpacked kernel package's module tree (each module names what it depends on in its
.modinfo section; no depmod needed).

    modules.py MODULE_TREE NAME...      prints one .ko path a line"""
import os
import re
import sys


def modinfo_depends(path):
    with open(path, "rb") as f:
        data = f.read()
    found = re.search(rb"(?:^|\0)depends=([^\0]*)", data)
    return [d for d in found[1].decode().split(",") if d] if found else []


def index(tree):
    by_name = {}
    for folder, _, files in os.walk(tree):
        for name in files:
            if name.endswith(".ko"):
                by_name[name[:-3].replace("-", "_")] = os.path.join(folder, name)
    return by_name


def load_order(tree, wanted):
    by_name = index(tree)
    order, seen = [], set()

    def visit(name):
        name = name.replace("-", "_")
        if name in seen:
            return
        seen.add(name)
        if name not in by_name:
            sys.exit(f"modules.py: no module {name} in {tree}")
        for dependency in modinfo_depends(by_name[name]):
            visit(dependency)
        order.append(by_name[name])

    for name in wanted:
        visit(name)
    return order


if __name__ == "__main__":
    print("\n".join(load_order(sys.argv[1], sys.argv[2:])))
