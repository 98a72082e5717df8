"""The refresh probe's log (bench/refresh_probe.c): the refreshes, event waits and sleeps of a
measured program on the monotonic clock, its frame refreshes, and the pause figures drawn
from them. Read by bench/runs.py while the program runs; the figures go into the table."""
import statistics

from procfs import MeasurementError

FRAME_MS = 580
PUT_GAP_NS = 1_000_000    # puts closer than this belong to one present


class ProbeLog:
    """The lines refresh_probe.so has written so far, split into refreshes, waits and sleeps."""

    def __init__(self, path):
        self.path = path
        self.refreshes = []   # (start, end, width, height), ns
        self.waits = []       # (start, end, timeout ms, result)
        self.sleeps = []      # (start, end, time asked for or -1, clock)
        self._offset = 0
        self._partial = b""
        self._puts_end = None  # the end of the last put, while the refresh it began goes on

    def update(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self._offset)
                data = f.read()
        except FileNotFoundError:
            return
        self._offset += len(data)
        data = self._partial + data
        lines = data.split(b"\n")
        self._partial = lines.pop()
        for line in lines:
            kind, *values = line.decode().split()
            values = tuple(int(v) for v in values)
            if kind == "put":
                # The puts of one present, one right after another, are one refresh.
                if self._puts_end is not None and values[0] - self._puts_end < PUT_GAP_NS:
                    self.refreshes[-1] = (self.refreshes[-1][0], values[1], *values[2:])
                else:
                    self.refreshes.append(values)
                self._puts_end = values[1]
                continue
            self._puts_end = None
            if kind == "poll":  # an event wait timed in nanoseconds
                kind = "wait"
                values = (values[0], values[1], values[2] / 1e6 if values[2] >= 0 else -1,
                          values[3])
            {"refresh": self.refreshes, "wait": self.waits, "sleep": self.sleeps}[kind].append(
                values)

    def frame_refreshes(self):
        """The refreshes at the start of each pause. The first is the last refresh before the
        first wait; each next one is the first that starts a whole period after the one before
        (a pause never ends early), so refreshes made inside a pause, on an expose, are left
        out. A window that a window manager shows puts nothing before it is shown: its first
        picture goes inside the first pause, and the next frames count from that pause."""
        if not self.waits:
            return []
        first_wait = self.waits[0][0]
        before = [r for r in self.refreshes if r[0] < first_wait]
        if before:
            frames, since = [before[-1]], before[-1][0]
        elif self.refreshes:
            frames, since = [self.refreshes[0]], first_wait
        else:
            return []
        for r in self.refreshes:
            if r[0] >= since + (FRAME_MS - 10) * 1_000_000:
                frames.append(r)
                since = r[0]
        return frames

    def refreshes_after_pauses(self, since):
        """The refreshes after `since` that follow a wait or a sleep: one per frame however
        short its pause, and however many refreshes a frame makes."""
        pause_ends = sorted(w[1] for w in self.waits + self.sleeps)
        starts = []
        last = since
        for r in self.refreshes:
            if r[0] <= since:
                continue
            if any(last <= end <= r[0] for end in pause_ends):
                starts.append(r)
                last = r[0]
        return starts

    def cycles_after(self, since, count=3):
        """From the end of each pause to the end of the next, for the first `count` frames that
        start after `since`, in ms; None while the log holds fewer. Each is a frame's work and a
        whole pause when the pause is timed from its own start, and shorter than a pause when
        its deadline is chained to the previous one and the program catches up."""
        starts = self.refreshes_after_pauses(since)
        if len(starts) < count + 1:
            return None
        ends = [self.pause_end_before(r[0]) for r in starts[:count + 1]]
        return [(b - a) / 1e6 for a, b in zip(ends, ends[1:])]

    def pause_end_before(self, t):
        """The end of the last event wait or sleep that ended by t, or None."""
        ends = [w[1] for w in self.waits + self.sleeps if w[1] <= t]
        return max(ends) if ends else None

    def waits_between(self, t0, t1):
        return [w for w in self.waits if t0 <= w[0] < t1]


def frame_timing(run, frames):
    """Period, pause and work statistics over consecutive frame refreshes, in ms."""
    periods = [(b[0] - a[0]) / 1e6 for a, b in zip(frames, frames[1:])]
    work = []       # end of a pause to the end of the next frame refresh
    ends = []       # the end of each pause
    late = []       # the pause's last sleep past the time it asked for
    overshoot = []  # the pause's longest event wait past its own timeout
    wakes = []      # event waits per pause
    for a, b in zip(frames, frames[1:]):
        end = run.log.pause_end_before(b[0])
        waits = run.log.waits_between(a[0], b[0])
        if end is None or end < a[1] or not waits:
            raise MeasurementError(f"{run.name}: a pause without an event wait")
        work.append((b[1] - end) / 1e6)
        ends.append(end)
        wakes.append(len(waits))
        longest = max(waits, key=lambda w: w[2])
        if longest[2] > 0:
            overshoot.append((longest[1] - longest[0]) / 1e6 - longest[2])
        sleeps = [s for s in run.log.sleeps if a[0] <= s[0] < b[0]]
        if sleeps and sleeps[-1][1] == end and sleeps[-1][2] >= 0:
            late.append((sleeps[-1][1] - sleeps[-1][2]) / 1e6)
    # One pause's end to the next: the frame's work, then a whole pause from its own start.
    # A deadline chained to the previous one would make some of these shorter than a pause.
    cycles = [(b - a) / 1e6 for a, b in zip(ends, ends[1:])]
    return {
        "period_mean": statistics.mean(periods),
        "period_max": max(periods),
        "cycle_min": min(cycles),
        "cycle_max": max(cycles),
        "work_mean": statistics.mean(work),
        "work_max": max(work),
        "late_mean": statistics.mean(late) if late else None,
        "late_max": max(late) if late else None,
        "overshoot_mean": statistics.mean(overshoot) if overshoot else None,
        "wakes_mean": statistics.mean(wakes),
        "refresh_mean": statistics.mean((f[1] - f[0]) / 1e6 for f in frames),
    }
