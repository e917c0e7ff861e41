#!/bin/sh
# Every option a program's --help names is named alike in the manual
# page's synopsis, in its OPTIONS, and (for VMSEL41b) in the README and the
# bash completion, so that none of them falls behind the program.
#   options_test.sh VMSEL41B README PAGE COMPLETION VMSEL_CHECK CHECK_PAGE
bin=$1 readme=$2 page=$3 completion=$4 check=$5 check_page=$6
failed=0

# The option words of a help text: a dash or two and letters, after a
# blank, a comma or the line's start.
options_of() {
  tr -d '\r' | grep -oE '(^|[ ,[])--?[a-z]*' | tr -d ' ,[' | sort -u
}

# The words of a manual page's section, its \- read as -, one a line.
section_words() {
  sed -n "/^\.SH $2\$/,/^\.SH /p" "$1" | sed 's/\\-/-/g' | tr -s ' "|,[]()' '\n\n\n\n\n\n\n\n'
}

# Whether word stands alone among the words on standard input.
has_word() { grep -qxF -- "$1"; }

check_named() {
  name=$1 help=$2 file=$3
  for option in $help; do
    section_words "$file" SYNOPSIS | has_word "$option" || { echo "$name: $option not in the synopsis"; failed=1; }
    section_words "$file" OPTIONS | has_word "$option" || { echo "$name: $option not under OPTIONS"; failed=1; }
  done
}

help=$("$bin" --help </dev/null | options_of) || exit 1
[ -n "$help" ] || { echo "VMSEL41b --help names no option"; exit 1; }
check_named VMSEL41b "$help" "$page"
for option in $help; do
  grep -qF -- "\`$option\`" "$readme" || { echo "VMSEL41b: $option not in the README"; failed=1; }
  tr -s ' "=|;()' '\n\n\n\n\n\n\n' <"$completion" | has_word "$option" ||
    { echo "VMSEL41b: $option not in the completion"; failed=1; }
done

check_help=$("$check" --help </dev/null | options_of) || exit 1
[ -n "$check_help" ] || { echo "vmsel-check --help names no option"; exit 1; }
check_named vmsel-check "$check_help" "$check_page"
exit $failed
