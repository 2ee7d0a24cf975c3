#!/usr/bin/env python3
"""The start time of one program against another's, in turns (A B A B ...).

    tools/start_ratio.py [--rounds 31] [--runs 200] A B

Both programs are copied into a directory of their own on a tmpfs and run there in turns, with
no arguments, standard input from /dev/null and standard output to /dev/null. Each round runs
each program --runs times and takes the median of each; the figure is the median of the
rounds' ratios A/B, with their smallest and largest. Run it with B against itself to see the
noise of the machine.
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time


def run_once(path, directory):
    actions = [
        (os.POSIX_SPAWN_OPEN, 0, "/dev/null", os.O_RDONLY, 0),
        (os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0),
    ]
    start = time.perf_counter_ns()
    pid = os.posix_spawn(path, [path], os.environ, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter_ns() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{path} ended with status {os.waitstatus_to_exitcode(status)}")
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=31)
    parser.add_argument("--runs", type=int, default=200, help="runs of each program per round")
    parser.add_argument("--work", default="/dev/shm", help="a tmpfs to run them from")
    parser.add_argument("a")
    parser.add_argument("b")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="start_ratio.", dir=args.work)
    try:
        programs = []
        for name, source in (("a", args.a), ("b", args.b)):
            directory = os.path.join(work, name)
            os.mkdir(directory)
            path = os.path.join(directory, "program")
            shutil.copy2(source, path)
            programs.append((path, directory))
        ratios, medians_a, medians_b = [], [], []
        for _ in range(args.rounds):
            times = ([], [])
            for _ in range(args.runs):
                for which, (path, directory) in enumerate(programs):
                    os.chdir(directory)
                    times[which].append(run_once(path, directory))
            a, b = statistics.median(times[0]), statistics.median(times[1])
            medians_a.append(a)
            medians_b.append(b)
            ratios.append(a / b)
        print(f"A {args.a}: median {statistics.median(medians_a) / 1000:.0f} us")
        print(f"B {args.b}: median {statistics.median(medians_b) / 1000:.0f} us")
        print(f"A/B over {args.rounds} rounds of {args.runs} runs each: median "
              f"{statistics.median(ratios):.3f}, min {min(ratios):.3f}, max {max(ratios):.3f}")
    finally:
        os.chdir("/")
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
