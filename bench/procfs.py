"""What the harness reads of a running process from /proc, and the environment it starts one
in. Used by every measurement of the benchmark harness (bench/run_bench.py)."""
import glob
import os

# The libraries of the GL stack: a process that maps one of them presents through GL.
GL_LIBRARIES = ("libGL", "libEGL", "libGLES", "libgallium", "swrast", "libLLVM", "libvulkan")


class MeasurementError(Exception):
    """A figure that could not be measured: the bench ends with status 2, not 1."""


def clean_env(display=None):
    """The harness's environment without anything that would steer a measured program: no
    display, no SDL or probe variables, no preloads. `display`: the X display to give it."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("DISPLAY", "WAYLAND", "SDL_", "XDG_SESSION", "LD_PRELOAD",
                                "REFRESH_PROBE"))}
    env["LC_ALL"] = "C.UTF-8"
    if display is not None:
        env["DISPLAY"] = display
    return env


def cpu_ns(pid):
    """Run time of all the process's threads so far, in nanoseconds (schedstat: nanoseconds,
    where /proc/PID/stat counts clock ticks)."""
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(path) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass  # a thread that has just ended
    return total


def voluntary_switches(pid):
    """The times all the process's threads have blocked and been woken so far (their voluntary
    context switches): a process that sleeps through a pause wakes once for its end."""
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/status"):
        try:
            with open(path) as f:
                total += next(int(line.split()[1]) for line in f
                              if line.startswith("voluntary_ctxt_switches:"))
        except (OSError, ValueError, IndexError, StopIteration):
            pass  # a thread that has just ended
    return total


def vm_hwm_mb(pid):
    """The process's own resident peak so far (VmHWM), in MB of 10^6 bytes."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024 / 1e6
    raise MeasurementError(f"no VmHWM for process {pid}")


def loaded_libraries(pid):
    names = set()
    try:
        with open(f"/proc/{pid}/maps") as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 6 and ".so" in parts[5]:
                    names.add(os.path.basename(parts[5]))
    except OSError:
        pass
    return names


def gl_libraries(pid):
    return sorted(n for n in loaded_libraries(pid) if n.startswith(GL_LIBRARIES))
