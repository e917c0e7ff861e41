#!/bin/sh
# The bash completion of both programs, driven as bash drives it: each
# command line below is split into words, the program's completion
# function is called for the last word, and what it offers is compared.
#   completion_test.sh COMPLETIONS_DIR
dir=$1

command -v bash >/dev/null || { echo "bash not installed"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vmsel-completion.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

mkdir "$work/files" "$work/files/mail" &&
  touch "$work/files/BOARD1.ULS" "$work/files/board2.uls" "$work/files/Old.Uls" "$work/files/BOARD1.CFG" \
    "$work/files/other.cfg" "$work/files/-dash.CFG" "$work/files/notes.txt" "$work/files/ULS" \
    "$work/files/with blank.ULS" "$work/files/mail/BOARD3.ULS" || exit 1

# Each case: the command line (a trailing | marks a word still empty), then
# what is offered, sorted, joined by commas.
cat >"$work/cases" <<'CASES'
VMSEL41b |                          BOARD1.ULS,Old.Uls,board2.uls,mail,with blank.ULS
VMSEL41b b                          BOARD1.ULS,board2.uls
VMSEL41b bo                         BOARD1.ULS,board2.uls
VMSEL41b OLD                        Old.Uls
VMSEL41b M                          mail
VMSEL41b mail/                      mail/BOARD3.ULS
VMSEL41b mail/b                     mail/BOARD3.ULS
VMSEL41b MAIL/
VMSEL41b BOARD1.ULS |               BOARD1.CFG,mail,other.cfg
VMSEL41b BOARD1.ULS o               other.cfg
VMSEL41b BOARD1.ULS b               BOARD1.CFG
VMSEL41b BOARD1.ULS BOARD1.CFG |
VMSEL41b -                          --,--fresh,--help,--review,--summary,--version
VMSEL41b --review |                 BOARD1.ULS,Old.Uls,board2.uls,mail,with blank.ULS
VMSEL41b -r BOARD1.ULS |            BOARD1.CFG,mail,other.cfg
VMSEL41b --fresh -                  --,--review,--summary
VMSEL41b BOARD1.ULS --fresh -r -    --,--summary
VMSEL41b --v                        --version
VMSEL41b --s                        --summary
VMSEL41b --help |
VMSEL41b -h |
VMSEL41b BOARD1.ULS -               --,--fresh,--review,--summary
VMSEL41b -s |                       BOARD1.ULS,Old.Uls,board2.uls,mail,with blank.ULS
VMSEL41b --summary BOARD1.ULS |     BOARD1.CFG,mail,other.cfg
VMSEL41b -s BOARD1.ULS -            --,--fresh,--review
VMSEL41b BOARD1.ULS BOARD1.CFG -    --,--fresh,--review,--summary
VMSEL41b -- BOARD1.ULS -            -dash.CFG
VMSEL41b -- BOARD1.ULS |            -dash.CFG,BOARD1.CFG,mail,other.cfg
vmsel-check |                       BOARD1.CFG,mail,other.cfg
vmsel-check BOARD1.CFG |            BOARD1.ULS,Old.Uls,board2.uls,mail,with blank.ULS
vmsel-check --tsv |                 BOARD1.CFG,mail,other.cfg
vmsel-check --tsv BOARD1.CFG |      BOARD1.ULS,Old.Uls,board2.uls,mail,with blank.ULS
vmsel-check BOARD1.CFG BOARD1.ULS |  BOARD1.ULS,Old.Uls,board2.uls,mail,with blank.ULS
vmsel-check BOARD1.CFG Old.Uls b    board2.uls
vmsel-check -                       --,--fresh,--help,--sizes,--tsv,--usage,--version
vmsel-check --tsv -                 --,--fresh,--help,--sizes,--usage,--version
vmsel-check --usage --tsv -         --,--fresh,--help,--sizes,--version
vmsel-check BOARD1.CFG --t          --tsv
vmsel-check BOARD1.CFG BOARD1.ULS --u  --usage
vmsel-check -- -                    -dash.CFG
vmsel-check -- -dash.CFG |          BOARD1.ULS,Old.Uls,board2.uls,mail,with blank.ULS
CASES

cat >"$work/drive.bash" <<'DRIVE'
set -u
. "$1/VMSEL41b" && . "$1/vmsel-check" || exit 1
cd "$2" || exit 1
failed=0
while IFS= read -r case_line; do
  line=${case_line%%  *}
  want=${case_line#"$line"}
  want=${want#"${want%%[! ]*}"}
  read -ra COMP_WORDS <<<"${line%|}"
  [[ $line == *'|' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=${line%|}
  COMP_POINT=${#COMP_LINE}
  registered=$(complete -p "${COMP_WORDS[0]}") || { echo "no completion for ${COMP_WORDS[0]}"; exit 1; }
  [[ $registered == *' -o filenames '* ]] || { echo "${COMP_WORDS[0]}: not completed as file names: $registered"; failed=1; }
  function=${registered#*-F }
  function=${function%% *}
  COMPREPLY=()
  "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd, -)
  if [[ $got != "$want" ]]; then
    printf '%s\n  offers: %s\n  wanted: %s\n' "$line" "$got" "$want"
    failed=1
  fi
done <"$3"
exit $failed
DRIVE

LC_ALL=C bash --norc --noprofile "$work/drive.bash" "$dir" "$work/files" "$work/cases"
