"""Every relative link and every path of the tree that the given Markdown files name exists.

Links ([text](target), images too) are taken relative to the file that holds them; a link to a
heading (#anchor) must find that heading, as GitHub makes its anchors. Paths in backticks and in
code blocks are taken from the top of the tree, or as the end of a path in it ("core/ui/" for
src/core/ui/); what the build, the system or the user makes (build/..., /usr/..., ~/..., %APPDATA%,
<placeholders>) is not looked for.
Usage: paths_exist.py <top of the tree> <file.md>...    (exit 1 and one line per fault)"""
import fnmatch
import os
import re
import sys

LINK = re.compile(r'!?\[(?:[^\]\\]|\\.)*\]\(([^)\s]+)(?:\s+"[^"]*")?\)')
FENCE = re.compile(r'^\s*(```|~~~)')
CODE_SPAN = re.compile(r'(`+)(.+?)\1', re.S)
SCHEME = re.compile(r'^[A-Za-z][A-Za-z0-9+.-]*:')


class Tree:
    """The files and folders under a top folder, as paths with '/' relative to it."""

    def __init__(self, paths, read):
        self.paths = set(paths)
        self.read = read  # relative path -> text

    @staticmethod
    def walk(top):
        paths = []
        for folder, dirs, files in os.walk(top):
            rel = os.path.relpath(folder, top).replace(os.sep, '/')
            if rel == '.':
                # What the build makes and git's own folder are not the tree.
                dirs[:] = [d for d in dirs if d != '.git' and not d.startswith('build')]
                rel = ''
            for name in dirs + files:
                paths.append(rel + '/' + name if rel else name)

        def read(rel):
            with open(os.path.join(top, rel), encoding='utf-8') as f:
                return f.read()

        return Tree(paths, read)

    def has(self, rel):
        if any(c in rel for c in '*?['):
            return any(fnmatch.fnmatchcase(p, rel) for p in self.paths)
        return rel in self.paths

    def has_end(self, tail):
        if any(c in tail for c in '*?['):
            return any(fnmatch.fnmatchcase(p, tail) or fnmatch.fnmatchcase(p, '*/' + tail)
                       for p in self.paths)
        return tail in self.paths or any(p.endswith('/' + tail) for p in self.paths)


def anchor_of(heading):
    text = re.sub(r'\[([^\]]*)\]\([^)]*\)', r'\1', heading.strip())  # a link's text stays
    return re.sub(r'[^\w\- ]', '', text.lower()).replace(' ', '-')


def split(text):
    """The prose lines (code spans in them) and the code blocks' lines, apart."""
    prose, code = [], []
    fenced = False
    for line in text.split('\n'):
        if FENCE.match(line):
            fenced = not fenced
            continue
        (code if fenced else prose).append(line)
    return '\n'.join(prose), code


def anchors(text):
    seen = {}
    out = set()
    for line in split(text)[0].split('\n'):
        m = re.match(r'^#{1,6}\s+(.*?)\s*#*\s*$', line)
        if not m:
            continue
        a = anchor_of(m.group(1))
        n = seen.get(a, 0)
        seen[a] = n + 1
        out.add(a if n == 0 else f'{a}-{n}')
    return out


def candidate(token):
    """The tree path a word of code may name, or None when it names none."""
    token = token.split('=')[-1].strip('"\'(),;:')
    if token.endswith('.') and not token.endswith('..'):
        token = token[:-1]
    if '/' not in token or SCHEME.match(token) or token.startswith(('/', '~', '-', '.')):
        return None
    if any(c in token for c in '<>$%\\{}'):
        return None
    if token.split('/')[0].startswith('build'):
        return None
    return token.rstrip('/')


def problems(tree, doc):
    text = tree.read(doc)
    folder = os.path.dirname(doc)
    prose, code = split(text)
    found = []
    for target in LINK.findall(prose):
        if SCHEME.match(target) or target.startswith('//'):
            continue
        path, _, anchor = target.partition('#')
        rel = os.path.normpath(os.path.join(folder, path)).replace(os.sep, '/') if path else doc
        if rel.startswith('../') or not tree.has(rel):
            found.append(f'{doc}: the link {target} leads to nothing')
        elif anchor and rel.endswith('.md') and anchor not in anchors(tree.read(rel)):
            found.append(f'{doc}: the link {target} names no heading of {rel}')
    words = []
    for _, span in CODE_SPAN.findall(LINK.sub('', prose)):
        words += span.split()
    for line in code:
        words += line.split()
    for word in words:
        path = candidate(word)
        if path and not tree.has(path) and not tree.has_end(path):
            found.append(f'{doc}: {path} is not in the tree')
    return sorted(set(found))


def self_check():
    """The checker finds what it is for, and takes what it must: a table of small documents."""
    files = {
        'README.md': '# Top\n## Get it, start it\n## Get it, start it\n',
        'docs/DEVELOPMENT.md': '# Dev\n## The clips (`tools/soundgen/`)\n',
        'scripts/run.sh': '', 'src/core/ui/layout.h': '', 'src/core/app/locations.cpp': '',
        'docs/screenshot.png': '',
    }
    paths = set(files) | {'docs', 'scripts', 'src', 'src/core', 'src/core/ui', 'src/core/app', 'tools',
                         'tools/soundgen'}
    cases = [  # (document text, the faults it has)
        ('Run `bash scripts/run.sh`.', []),
        ('Run `bash scripts/rnu.sh`.', ['scripts/rnu.sh is not in the tree']),
        ('```sh\nbash scripts/test.sh\n```', ['scripts/test.sh is not in the tree']),
        ('```ini\n# not a heading\n```\n[x](#not-a-heading)', ['the link #not-a-heading names no heading of docs/DEVELOPMENT.md']),
        ('the rule (`src/core/app/locations.*`), the tables (`core/ui/`)', []),
        ('the rule (`src/core/app/place.*`)', ['src/core/app/place.* is not in the tree']),
        ('`build/bin/quellon`, `/usr/share/quellon`, `~/.local/share/quellon`, `%APPDATA%\\Quellon`, '
         '`<prefix>/share/quellon/clips`, `$XDG_DATA_HOME/quellon`, `https://example.com/a/b`', []),
        ('`-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x.cmake`', ['cmake/toolchains/x.cmake is not in the tree']),
        ('![shot](screenshot.png) [users](../README.md#get-it-start-it-1)', []),
        ('[users](../README.md#get-it-started)', ['the link ../README.md#get-it-started names no heading of README.md']),
        ('[gone](../GONE.md) [site](https://example.com/x.md)', ['the link ../GONE.md leads to nothing']),
        ('[clips](#the-clips-toolssoundgen)', []),
    ]
    failures = []
    for text, wanted in cases:
        doc_files = dict(files, **{'docs/DEVELOPMENT.md': files['docs/DEVELOPMENT.md'] + text})
        tree = Tree(paths, doc_files.__getitem__)
        got = [p.split(': ', 1)[1] for p in problems(tree, 'docs/DEVELOPMENT.md')]
        if got != sorted(wanted):
            failures.append(f'self-check: {text!r} gives {got}, not {sorted(wanted)}')
    return failures


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    top = sys.argv[1]
    tree = Tree.walk(top)
    found = self_check()
    for doc in sys.argv[2:]:
        found += problems(tree, os.path.relpath(doc, top).replace(os.sep, '/'))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
