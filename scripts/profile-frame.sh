#!/usr/bin/env bash
# Instructions per frame of the sample production on the main thread, counted
# by callgrind over the frame as the player runs it (the frame-time event and
# MovieNode::Render: graph evaluation, pass binding, uniform uploads, draws),
# at one time in each part of the production. They are split into our code,
# the GL dispatch libraries, the Mesa driver, the C/C++ runtime and the rest;
# then come the functions of our code that cost most.
#
#   scripts/profile-frame.sh [frames per part, default 3]
#
# Only the main thread collects: FrameBench --profile_frames switches
# collection on and off around each frame there. llvmpipe rasterises on its
# own threads, which are not counted; its vertex processing and binning run
# inside the draw calls on the main thread and count as driver work (the
# "in draws" column).
# Builds FrameBench in build-prof if needed; a run takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

frames=${1:-3}
if ! [[ "$frames" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [frames per part, default 3]" >&2
    exit 2
fi
if ! command -v valgrind >/dev/null || ! command -v callgrind_annotate >/dev/null; then
    echo "$0 needs valgrind (Debian: apt-get install valgrind), which the tests do not." >&2
    exit 1
fi
build="build-prof"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMO_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j2 --target FrameBench >/dev/null

out="$build/callgrind"
rm -rf "$out"
mkdir -p "$out"
valgrind -q --tool=callgrind --instr-atstart=no --collect-atstart=no \
    --separate-threads=yes \
    --callgrind-out-file="$out/callgrind.out.%p" \
    "$build/FrameBench" --profile_frames="$frames"

python3 - "$frames" "$(realpath "$build/FrameBench")" "$out" <<'EOF'
import collections, glob, os, re, sys

frames = int(sys.argv[1])
binary = sys.argv[2]
folder = sys.argv[3]

def trigger(path):
    with open(path) as f:
        match = re.search(r'^desc: Trigger: Client Request: (.*)$', f.read(4096), re.M)
    return match.group(1) if match else ''

# A dump per part of thread 1, the main thread, named "part N beat B"; the
# other dumps hold the uncounted frames between them.
files = glob.glob(os.path.join(folder, 'callgrind.out.*.*-*'))
dumps = sorted((p for p in files if p.endswith('-01') and trigger(p).startswith('part ')), key=trigger)
if len(dumps) != 4:
    sys.exit('expected 4 dumps of the main thread, found %d '
             '(FrameBench needs valgrind/callgrind.h at build time)' % len(dumps))

CATEGORIES = ['lumo', 'GL dispatch', 'Mesa driver', 'libc/libstdc++', 'rest']

def category(obj):
    base = os.path.basename(obj)
    if obj == binary:
        return 'lumo'
    if re.match(r'lib(GL|GLX|EGL|GLdispatch|glapi|GLEW|OpenGL)[._-]', base):
        return 'GL dispatch'
    # "???": code without an object, llvmpipe's compiled shaders.
    if obj == '???' or re.search(r'dri|gallium|LLVM|libdrm', base):
        return 'Mesa driver'
    if re.match(r'(libc|libm|libstdc\+\+|libgcc_s|ld-linux[^.]*|libpthread)[.-]', base):
        return 'libc/libstdc++'
    return 'rest'

def parse(path):
    """Self cost per (object, function), inclusive cost per call edge, and
    call counts per function called."""
    names = {'ob': {}, 'fn': {}}
    own = collections.Counter()
    edges = collections.Counter()
    calls = collections.Counter()
    ob = fn = callee_ob = callee = None
    in_call = False
    for line in open(path):
        if line[0].isdigit() or line[0] in '+-*':
            fields = line.split()
            cost = int(fields[1]) if len(fields) > 1 else 0
            if in_call:
                # cob= names the object of the next call only.
                edges[((ob, fn), (callee_ob or ob, callee))] += cost
                callee_ob = None
            else:
                own[(ob, fn)] += cost
            in_call = False
            continue
        m = re.match(r'(c?)(ob|fn)=\((\d+)\)(?: (.*))?$', line.rstrip('\n'))
        if m:
            called, kind, ident, name = m.groups()
            if name is not None:
                names[kind][ident] = name
            if kind == 'ob':
                if called:
                    callee_ob = names['ob'][ident]
                else:
                    ob = names['ob'][ident]
            elif called:
                callee = names['fn'][ident]
            else:
                fn = names['fn'][ident]
        elif line.startswith('calls='):
            calls[callee] += int(line[6:].split()[0])
            in_call = True
    return own, edges, calls

def inclusive_costs(own, edges):
    """Inclusive cost per function, and the part of it spent in GL calls
    (shared out over a function's callers in proportion to their calls)."""
    inclusive = collections.Counter(own)
    out = collections.defaultdict(list)
    for (caller, callee), cost in edges.items():
        inclusive[caller] += cost
        out[caller].append((callee, cost))
    in_gl = {}
    def gl(key, active=frozenset()):
        if key in in_gl:
            return in_gl[key]
        if category(key[0]) in ('GL dispatch', 'Mesa driver'):
            return inclusive[key]
        if key in active:
            return 0
        total = 0
        for callee, cost in out[key]:
            if inclusive[callee]:
                total += cost * min(1.0, gl(callee, active | {key}) / inclusive[callee])
        in_gl[key] = total
        return total
    return inclusive, {key: gl(key) for key in inclusive}

def k(n):
    return '%.0fk' % (n / frames / 1000)

def short(fn):
    """The function's name without its parameters ('N: a recursion level)."""
    level = re.search(r"'\d+$", fn)
    name = fn.replace('(anonymous namespace)', '{anonymous}')
    name = name[:name.index('(')] if '(' in name else name
    return name + (level.group(0) if level else '')

header = ['part', 'beat', 'draws', 'total'] + CATEGORIES + ['in draws']
rows = []
all_own = collections.Counter()
all_edges = collections.Counter()
all_calls = collections.Counter()
for part, path in enumerate(dumps, 1):
    own, edges, calls = parse(path)
    all_own.update(own)
    all_edges.update(edges)
    all_calls.update(calls)
    inclusive, _ = inclusive_costs(own, edges)
    by_category = collections.Counter()
    for (obj, _), cost in own.items():
        by_category[category(obj)] += cost
    beat = re.search(r'beat (\d+)', trigger(path))
    draw = (binary, next((f for f in calls if f and f.startswith('OpenGLAPI::Draw(')), None))
    rows.append([str(part), beat.group(1) if beat else '?', '%.0f' % (calls[draw[1]] / frames),
                 k(sum(own.values()))] + [k(by_category[c]) for c in CATEGORIES] +
                [k(inclusive[draw] - own[draw])])

print('\nInstructions per frame on the main thread (frame-time event and MovieNode::Render), %d frames per part' % frames)
widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
for r in [header] + rows:
    print('  '.join(c.rjust(w) for c, w in zip(r, widths)))

inclusive, in_gl = inclusive_costs(all_own, all_edges)
n = frames * len(dumps)
print('\nOur functions per frame (mean of the four parts): inclusive without the GL calls under them')
print('(GL calls shared over callers by proportion), self, inclusive with GL, calls')
ours = sorted(((inclusive[key] - in_gl[key], key) for key in inclusive
               if key[0] == binary and 'ProfileFrames' not in key[1]), reverse=True)
for engine, key in ours[:20]:
    print('%9.1fk %8.1fk %9.1fk %7.1f  %s' % (engine / n / 1000, all_own[key] / n / 1000, inclusive[key] / n / 1000,
                                            all_calls[key[1]] / n, short(key[1])))
others = [p for p in files if p not in dumps and trigger(p).startswith('part ')]
other = sum(int(line.split()[1]) for p in others for line in open(p) if line.startswith('totals:'))
print('\nCollected on other threads: %d instructions' % other)
print('Dumps: %s (callgrind_annotate --inclusive=yes FILE)' % ' '.join(dumps))
EOF
