"""The bench's one table: a row per figure, with what it is compared with in the same run, the
ratio, the target and whether it holds. A row without a target is a diagnostic."""


class Table:
    header = ("figure", "balls", "anchor, same run", "ratio", "target", "holds")

    def __init__(self):
        self.rows = []

    def add(self, figure, measured, anchor="—", ratio=None, target="—", holds=None):
        self.rows.append((figure, measured, anchor,
                          "—" if ratio is None else f"{ratio:.2f}", target,
                          "—" if holds is None else ("yes" if holds else "NO")))

    def ratio_row(self, figure, ours, theirs, ratio, limit, anchor_name):
        """A figure (a text) beside its anchor's, held to at most `limit` times the anchor."""
        self.add(figure, ours, f"{anchor_name} {theirs}", ratio, f"<= {limit} x",
                 ratio <= limit)

    def misses(self):
        return [r for r in self.rows if r[5] == "NO"]

    def print(self):
        widths = [max(len(r[i]) for r in self.rows + [self.header]) for i in range(6)]

        def line(cells):
            return "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
        print(line(self.header))
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        for r in self.rows:
            print(line(r))
