#!/usr/bin/env bash
# corran object: the tight and loose forms, round trips, and syntax errors.
set -euo pipefail
: "${CORRAN:?}"
fails=0
check() {  # name, got, want
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n  got:  %q\n  want: %q\n' "$1" "$2" "$3"
    fails=$((fails + 1))
  fi
}

tight=$(printf '<</Type/Page/Kids[1 0 R 2 0 R]/S(a\\)b)>>' | "$CORRAN" object)
check "tight form" "$tight" '<</Kids[1 0 R 2 0 R]/S(a\)b)/Type/Page>>'
check "round trip" "$(printf '%s' "$tight" | "$CORRAN" object)" "$tight"
check "one line" "$(printf '%s\n' "$tight" | wc -l)" "1"

loose=$(printf '<< /Type /Page /Kids [ 1 0 R ] /Res << /F /X >> >>' | "$CORRAN" object --loose)
want=$(printf '<<\n  /Kids [ 1 0 R ]\n  /Res <<\n    /F /X\n  >>\n\n  /Type /Page\n>>')
check "loose form" "$loose" "$want"

check "reference" "$(echo '12 0 R' | "$CORRAN" object)" "12 0 R"
check "integer" "$(echo ' 42 ' | "$CORRAN" object)" "42"
check "real" "$(echo '0.00001' | "$CORRAN" object)" "0.00001000"
check "string with newline" "$(printf '(a\nb)' | "$CORRAN" object)" '(a\nb)'
check "hex string" "$(echo '<80818283>' | "$CORRAN" object)" '<80818283>'
check "name escapes" "$(echo '/A#20B' | "$CORRAN" object)" '/A#20B'

# Syntax errors: the engine's message on stderr, nothing on stdout, a non-zero status.
expect_error() {  # name, input, message
  local out err rc=0
  err=$(mktemp)
  out=$(printf '%s' "$2" | "$CORRAN" object 2>"$err") || rc=$?
  if [ "$rc" = 0 ] || [ -n "$out" ] || ! grep -qF "$3" "$err"; then
    printf 'FAIL %s: status %s, stdout %q, stderr %q\n' "$1" "$rc" "$out" "$(cat "$err")"
    fails=$((fails + 1))
  fi
  rm -f "$err"
}
expect_error "reference without generation" '[1 R]' 'Syntax Error: corrupt array'
expect_error "bad dictionary" '<< /A 1 2 >>' 'Syntax Error: corrupt dictionary'
expect_error "empty input" '' 'Syntax Error: corrupt object stream'
expect_error "trailing text" '[1] [2]' 'unexpected text after the object'
expect_error "deep nesting" "$(head -c 100000 /dev/zero | tr '\0' '[')" 'Syntax Error: corrupt array'
expect_error "deep balanced nesting" \
  "$(head -c 1000 /dev/zero | tr '\0' '[')$(head -c 1000 /dev/zero | tr '\0' ']')" 'Syntax Error: corrupt array'

if [ "$fails" -ne 0 ]; then
  echo "$fails failure(s)"
  exit 1
fi
echo "all object command checks passed"
