#!/usr/bin/env bash
# The documents against the programs as built:
# - every program, every option of palconv and pngback (and every palconv
#   command), every argument of the converters' usage banner and every
#   environment variable the code reads is named in README.md or docs/*.md;
# - the README's quick start runs, command by command, in a scratch folder
#   holding a sample tree, the editing step done by repaintpng; and the
#   output shown under "How to choose a set" is what palconv prints.
#
#   docs_test.sh SOURCE_DIR MKSAMPLES REPAINTPNG PROGRAM...
set -uo pipefail
export LC_ALL=C

source_dir=$1 mksamples=$2 repaintpng=$3
shift 3
programs=("$@")
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

docs=$(cat "$source_dir/README.md" "$source_dir"/docs/*.md)
named() {
    grep -qP -- "(?<![\\w-])\\Q$1\\E(?![\\w-])" <<<"$docs"
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Programs, and what each accepts.
for program in "${programs[@]}"; do
    name=$(basename "$program")
    named "$name" || fail "the program $name is named nowhere in README.md or docs/"
    help=$(cd "$scratch" && "$program" --help 2>/dev/null)
    if [[ "$help" == Usage:* ]]; then
        # Options: the dash words that begin the lines of --help's lists.
        for option in $(grep -E '^ +-' <<<"$help" | grep -oE -- '(^|[ ,])--?[a-zA-Z][a-zA-Z-]*' | tr -d ' ,' | sort -u); do
            named "$option" || fail "$name $option is named nowhere in README.md or docs/"
        done
        # Commands: the words under "Commands:".
        for command in $(sed -n '/^Commands:/,/^$/p' <<<"$help" | grep -oE '^  [a-z]+' | tr -d ' '); do
            grep -qF "$name $command" <<<"$docs" || fail "'$name $command' is named nowhere in README.md or docs/"
        done
    else
        # A converter: the <arguments> of the banner it prints first.
        banner=$(cd "$scratch" && "$program" | head -n 1)
        [ -n "$banner" ] || fail "$name printed no banner"
        while read -r argument; do
            grep -qF -- "$argument" <<<"$docs" || fail "$name's argument '$argument' is named nowhere in README.md or docs/"
        done < <(grep -oE '<[^>]+>' <<<"$banner" | tr -d '<>')
    fi
done

# Environment variables: each getenv of the code, its name written out or
# held in a constant.
for source in $(grep -rlE 'getenv\(' "$source_dir/common" "$source_dir/tools"); do
    for argument in $(grep -oE 'getenv\([^)]*\)' "$source" | sed -E 's/getenv\((.*)\)/\1/'); do
        if [[ "$argument" == \"*\" ]]; then
            variable=${argument//\"/}
        else
            constant=${argument##*::}
            variable=$(grep -rhoE "\\b$constant = \"[A-Z0-9_]+\"" "$source_dir/common" "$source_dir/tools" | head -n 1 | cut -d'"' -f2)
        fi
        if [ -z "$variable" ]; then
            fail "$(basename "$source"): getenv($argument): the variable's name not found"
        else
            named "$variable" || fail "the variable $variable is named nowhere in README.md or docs/"
        fi
    done
done

# The quick start: its indented lines, run in order.  make and the PATH
# line install the programs; here they are put on PATH from the build.
section() {
    awk -v title="$1" '$0 == "## " title { on = 1; next } on && /^## / { exit } on' "$source_dir/README.md"
}
bin=$scratch/bin
mkdir -p "$bin" "$scratch/run"
for program in "${programs[@]}"; do ln -s "$program" "$bin/"; done
(cd "$scratch/run" && "$mksamples" art >/dev/null) || fail "mksamples could not make the sample tree"
ran=0
while IFS= read -r line; do
    command=${line#    }
    command=${command%%  #*}
    case "$command" in
        make\ * | export\ PATH=*) continue ;;
        \(*)
            # The step in the editor: repaint the PNG it names.
            png=$(grep -oE '[^ ]+\.png' <<<"$command" | head -n 1)
            command="$repaintpng $png" ;;
    esac
    ran=$((ran + 1))
    if ! out=$(cd "$scratch/run" && PATH="$bin:$PATH" bash -c "$command" 2>&1); then
        fail "the quick start's '$command' failed:"
        sed 's/^/    /' <<<"$out"
    fi
done < <(section "Quick start" | grep -E '^    ')
[ "$ran" -ge 3 ] || fail "the quick start holds $ran commands"
[ -n "$(cd "$scratch/run" && find mod -type f 2>/dev/null)" ] ||
    fail "the quick start's pngback -o put nothing into mod/"

# "How to choose a set": its command, then the lines it prints (with "..."
# standing for lines left out), each a line of palconv's output.
block=$(section "How to choose a set" | grep -E '^    ' | sed 's/^    //')
command=$(head -n 1 <<<"$block")
out=$(cd "$scratch/run" && PATH="$bin:$PATH" bash -c "$command" 2>&1)
while IFS= read -r shown; do
    [ "${shown// /}" = "..." ] && continue
    grep -qxF -- "$shown" <<<"$out" || fail "'$command' does not print the README's line '$shown'"
done < <(tail -n +2 <<<"$block")

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "the documents name every program, option and variable; the quick start runs"
