#!/usr/bin/env python3
"""The functions of the linked page program that can be on the stack when the page sleeps.

The game's loops sleep in the browser at the host's waits (EM_ASYNC_JS imports): Asyncify must save and
restore every function between main and such an import, and only those: instrumented, every
function that makes an indirect call grows by half for nothing. The link names them
(-sASYNCIFY_ONLY), and this script finds them in the program linked once without Asyncify, by its call graph:
- a direct call is an edge;
- an exception-catching call (an invoke_* import) is an edge to the table entry it names when that is
  a constant, else an indirect call;
- an indirect call (a virtual call, a std::function, a function pointer) may reach every function of
  the table with its signature, when it is made by the program's code or by what the C++ library
  instantiates for it (CALLS_BACK).
A function the list misses would corrupt the page when it sleeps: --check reads the program linked with
the list and refuses it if a function that can sleep there is not on the list.

Usage: sleeping_functions.py --output LIST PROGRAM.wasm SOURCE...   writes the list
       sleeping_functions.py --check LIST PROGRAM.wasm SOURCE...    fails if LIST misses a function
       (PROGRAM.wasm with its names section; SOURCE the files that declare the sleeping imports with
       EM_ASYNC_JS; --why 'NAME|NAME' tells how functions whose names start so can reach a sleep)
"""
import os
import re
import subprocess
import sys
from collections import defaultdict, deque

INVOKE = re.compile(r"^(?:legalimport\$)?invoke_([vijfd])([ijfd]*)$")
WASM_TYPE = {"i": "i32", "j": "i64", "f": "f32", "d": "f64"}
# The functions whose indirect calls may reach the program's own: its code and what the C++ library
# instantiates for it (std::function, std::invoke, smart pointers' deleters, templates over its types).
# The libraries' other indirect calls (new handler, FILE callbacks, type_info, error categories) stay
# inside the libraries, none of which sleeps.
CALLS_BACK = re.compile(
    r"^(main$|legalfunc\$|legalstub\$|dynCall_|std::__2::(function<|__function::|__invoke|unique_ptr<|shared_ptr<|"
    r"__shared_ptr_|__shared_count|__shared_weak_count|default_delete<))|kovrel::")


def signature(params, result):
    """A function type as wasm-dis names it: i32_i32_=>_none."""
    return "_".join(params or ["none"]) + "_=>_" + (result or "none")


def readable(name):
    return re.sub(r"\\([0-9a-f]{2})", lambda m: chr(int(m.group(1), 16)), name)


def sleeping_imports(sources):
    names = set()
    for source in sources:
        with open(source, encoding="utf-8") as text:
            names |= set(re.findall(r"EM_ASYNC_JS\(\s*[^,]+,\s*(\w+)\s*,", text.read()))
    return names


class CallGraph:
    def __init__(self, wat):
        self.types = {}  # function -> signature
        self.calls = defaultdict(set)  # function -> callees
        self.indirect = defaultdict(set)  # function -> signatures it calls indirectly
        self.table = []
        self.table_offset = 0
        self.invokes = {}  # invoke import -> the signature of what it calls
        self.imports = set()
        self.read(wat)

    def read(self, wat):
        current = None
        pending_invoke = None
        for line in wat.splitlines():
            text = line.strip()
            if text.startswith("(import "):
                match = re.search(r"\(func \$(\S+)", text)
                if match:
                    self.add_import(match.group(1))
                continue
            if line.startswith(" (func "):
                current = re.match(r" \(func \$(\S+)", line).group(1)
                params = re.findall(r"\(param (?:\$\S+ )?(\w+)\)", line)
                result = re.search(r"\(result (\w+)\)", line)
                self.types[current] = signature(params, result and result.group(1))
                continue
            if line.startswith(" (elem "):
                self.table_offset = int(re.match(r" \(elem \(i32\.const (\d+)\)", line).group(1))
                self.table += re.findall(r"\$(\S+?)(?=[\s)])", line.split(")", 1)[1])
                current = None
                continue
            if current is None:
                continue
            if pending_invoke:
                constant = re.match(r"\(i32\.const (\d+)\)$", text)
                if constant:
                    self.calls[current].add(self.table[int(constant.group(1)) - self.table_offset])
                else:
                    self.indirect[current].add(self.invokes[pending_invoke])
                pending_invoke = None
            invoke = re.match(r"\(call \$(\S+)$", text)
            if invoke and invoke.group(1) in self.invokes:
                pending_invoke = invoke.group(1)
                continue
            for callee in re.findall(r"\(call \$([^\s)]+)", text):
                if callee in self.invokes:
                    self.indirect[current].add(self.invokes[callee])
                else:
                    self.calls[current].add(callee)
            for called in re.findall(r"\(call_indirect (?:\$\S+ )?\(type \$(\S+)\)", text):
                self.indirect[current].add(called)

    def add_import(self, name):
        self.imports.add(name)
        invoke = INVOKE.match(name)
        if invoke:
            result = WASM_TYPE.get(invoke.group(1))
            self.invokes[name] = signature([WASM_TYPE[c] for c in invoke.group(2)], result)

    def resolve_indirect(self):
        in_table = defaultdict(set)
        for function in self.table:
            if function in self.types:
                in_table[self.types[function]].add(function)
        for function, called in self.indirect.items():
            if CALLS_BACK.search(readable(function)):
                for each in called:
                    self.calls[function] |= in_table[each]

    def callers_of(self, targets):
        """Every function with a path of calls to one of targets."""
        callers = defaultdict(set)
        for function, callees in self.calls.items():
            for callee in callees:
                callers[callee].add(function)
        found = set()
        todo = list(targets)
        while todo:
            for caller in callers[todo.pop()]:
                if caller not in found:
                    found.add(caller)
                    todo.append(caller)
        return found

    def path(self, start, targets, within):
        """The shortest path of calls from start to one of targets, through functions of within."""
        previous = {start: None}
        queue = deque([start])
        while queue:
            function = queue.popleft()
            if function in targets:
                steps = []
                while function:
                    steps.append(readable(function))
                    function = previous[function]
                return list(reversed(steps))
            for callee in self.calls[function]:
                if callee not in previous and (callee in within or callee in targets):
                    previous[callee] = function
                    queue.append(callee)
        return []


def listed(name):
    # emcc reads a '.' as a space in these lists: the dots of a varargs function (...) and of the
    # suffix that marks a second function of the same name (.1) are matched with a wildcard.
    return re.sub(r"\.\d+$", "*", name).replace(".", "*")


def unlisted(functions, patterns):
    wildcards = re.compile("|".join(".*".join(map(re.escape, p.split("*"))) for p in patterns))
    return sorted(f for f in functions if not wildcards.fullmatch(f))


def main(argv):
    options, rest = {}, []
    arguments = iter(argv[1:])
    for argument in arguments:
        if argument in ("--output", "--check", "--why"):
            options[argument] = next(arguments)
        else:
            rest.append(argument)
    wasm, sources = rest[0], rest[1:]
    wat = subprocess.run(["wasm-dis", wasm], check=True, capture_output=True, text=True).stdout
    graph = CallGraph(wat)
    graph.resolve_indirect()
    sleeping = sleeping_imports(sources) & graph.imports
    if not sleeping:
        sys.exit(f"{wasm}: none of the sleeping imports of {' '.join(sources)} is called")
    found = graph.callers_of(sleeping)
    for start in options.get("--why", "").split("|"):
        for function in sorted(f for f in found if start and readable(f).startswith(start)):
            print("\n  -> ".join(graph.path(function, sleeping, found)), file=sys.stderr)
    if "--check" in options:
        with open(options["--check"], encoding="utf-8") as text:
            patterns = [line.rstrip("\n") for line in text if line.strip()]
        missed = unlisted([readable(f) for f in found], patterns)
        for function in missed:
            print(f"{wasm}: {function} can sleep but Asyncify did not instrument it", file=sys.stderr)
        if missed:
            os.remove(wasm)  # so that the next build links it again
            sys.exit(1)
        return
    with open(options["--output"], "w", encoding="utf-8") as out:
        # With Asyncify the exception wrappers (invoke_*) call the table through these, which the
        # program linked without it does not have.
        out.write("dynCall_*\n")
        for name in sorted({listed(readable(f)) for f in found}):
            out.write(name + "\n")


if __name__ == "__main__":
    main(sys.argv)
