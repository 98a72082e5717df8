"""The bench's one table: a row per figure, with what it is compared with in the same rounds
(the anchor, a program that does the same job the usual way, and the floor, the least program
that does the same work), the ratios to them, the target and whether it holds. A row without
a target is a diagnostic."""


class Side:
    """What a row compares with: its name, its figure as text, the ratio of the row's figure
    to it, and the most that ratio may be (None: shown, not judged)."""

    def __init__(self, name, text, ratio, limit=None):
        self.name, self.text, self.ratio, self.limit = name, text, ratio, limit

    def holds(self):
        return self.limit is None or self.ratio <= self.limit


class Table:
    header = ("figure", "balls", "anchor, same rounds", "floor, same rounds", "ratio", "target",
              "holds")

    def __init__(self):
        self.rows = []

    def add(self, figure, measured, anchor="—", floor="—", ratio="—", target="—",
            holds=None):
        self.rows.append((figure, measured, anchor, floor, ratio, target,
                          "—" if holds is None else ("yes" if holds else "NO")))

    def compared(self, figure, ours, anchor=None, floor=None):
        """A figure (a text) beside its anchor and floor (Sides), judged on each side's limit;
        a side that is None is left out."""
        sides = [s for s in (anchor, floor) if s is not None]
        judged = [s for s in sides if s.limit is not None]
        self.add(figure, ours,
                 f"{anchor.name} {anchor.text}" if anchor else "—",
                 f"{floor.name} {floor.text}" if floor else "—",
                 ", ".join(f"{s.ratio:.2f} x {s.name}" for s in sides) or "—",
                 ", ".join(f"<= {s.limit} x {s.name}" for s in judged) or "—",
                 all(s.holds() for s in judged) if judged else None)

    def misses(self):
        return [r for r in self.rows if r[6] == "NO"]

    def print(self):
        widths = [max(len(r[i]) for r in self.rows + [self.header]) for i in range(7)]

        def line(cells):
            return "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
        print(line(self.header))
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        for r in self.rows:
            print(line(r))
