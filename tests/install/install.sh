#!/bin/bash
# make install into a DESTDIR: the installed programs run (qelshell keeps its settings image,
# readqel started elsewhere shows the installed manual, bytefix prints plain rows into a
# pipe), every man page reads with man -l, and make uninstall leaves no file behind.
. "$(dirname "$0")/../e2e/lib.sh"
BUILD_DIR=${BUILD_DIR:?} SOURCE_DIR=${SOURCE_DIR:?}
DEST=$WORK/dest
PREFIX=/usr/local
ROOT=$DEST$PREFIX

# What `make install` runs once the build is done (the build itself is this test's own tree).
DESTDIR=$DEST cmake --install "$BUILD_DIR" --prefix "$PREFIX" > "$WORK/install.log" ||
  fail "install: $(cat "$WORK/install.log")"
for f in bin/qelshell bin/readqel bin/bytefix bin/prepqel share/qel/MANUAL.QEL share/doc/qel/README.md \
         share/man/man1/qelshell.1 share/man/man1/readqel.1 share/man/man1/bytefix.1 share/man/man1/prepqel.1; do
  [ -f "$ROOT/$f" ] || fail "not installed: $f"
done
cmp -s "$BIN/qelshell" "$ROOT/bin/qelshell" || fail "the installed qelshell differs from the built one"
[ -x "$ROOT/bin/qelshell" ] || fail "qelshell is not executable"

[ "$("$ROOT/bin/qelshell" --version)" = "qelshell (QEL) 1.30" ] || fail "installed qelshell --version"

for page in qelshell readqel bytefix prepqel; do
  out=$(MANWIDTH=80 man -l "$ROOT/share/man/man1/$page.1" 2>"$WORK/man.err")
  [ -s "$WORK/man.err" ] && fail "man -l $page: $(cat "$WORK/man.err")"
  echo "$out" | grep -q "^NAME" || fail "man -l $page shows no NAME"
  echo "$out" | grep -Eq "^ +$page +- " || fail "man -l $page: no name line"
done

mkdir "$WORK/elsewhere"
printf 'abc\r\n' > "$WORK/elsewhere/SMALL.TXT"
out=$(cd "$WORK/elsewhere" && "$ROOT/bin/bytefix" SMALL.TXT | cat)
LC_ALL=C printf '%s' "$out" | grep -q $'\x1b' && fail "escape bytes from bytefix into a pipe"
echo "$out" | grep -qx ' Character count: 5          CHECKSUM (Mod 100h) = 061 decimal, 3D hex' ||
  fail "bytefix SMALL.TXT | cat printed: $out"

# readqel in a directory without a manual: the installed one.
start
keys "cd $WORK/elsewhere && $ROOT/bin/readqel" Enter
wait_for "PRESS  ANY  KEY  TO  CONTINUE"
keys Space
wait_for "M A N U A L"
keys q
wait_gone "(A)uto"
terminal_sane

make -s -C "$SOURCE_DIR" uninstall DESTDIR="$DEST" PREFIX="$PREFIX" > "$WORK/uninstall.log" ||
  fail "uninstall: $(cat "$WORK/uninstall.log")"
left=$(find "$DEST" -type f -o -type l)
[ -z "$left" ] || fail "left behind after uninstall: $left"
[ -e "$ROOT/share/qel" ] && fail "share/qel is left behind"
[ -e "$ROOT/share/doc/qel" ] && fail "share/doc/qel is left behind"
echo PASS
