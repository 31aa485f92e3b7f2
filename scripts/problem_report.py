"""How the check scripts end: each problem on a line of its own on standard
output, then how many on standard error; the exit status is 1 when there is
one, 0 otherwise."""
import sys


def report(problems, what):
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} {what}", file=sys.stderr)
        return 1
    return 0
