# bash completion for trellant-cli                          -*- shell-script -*-
# Commands, views, options and --format values as trellant-cli knows them;
# folders for START_DIR, files for --db. Works with or without the
# bash-completion package (only compgen is used).

_trellant_cli()
{
    local cur prev cword words
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    cword=$COMP_CWORD
    words=("${COMP_WORDS[@]}")
    COMPREPLY=()
    # bash splits "--format=cs" at the "=" (COMP_WORDBREAKS): the option
    # is then two words before the cursor.
    if [[ $prev == = ]] && ((cword >= 2)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi

    local commands="search rebuild report"
    local views="copybooks-of programs-using subprograms-of callers-of unused-copybooks
        duplicate-copybooks line-counts missing-copybooks missing-programs impact-of
        callers-closure call-tree unresolved-calls uncalled-programs started-by steps-of
        entry-points unreachable-programs users-of crud resources unresolved-data"

    local IFS=$'\n'
    if ((cword == 1)); then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W $'--help\n--version' -- "$cur"))
        else
            COMPREPLY=($(IFS=$' \t\n'; compgen -W "$commands" -- "$cur"))
        fi
        return 0
    fi

    local command=${words[1]}
    # The words typed after the command that are not options or their
    # values; "--" ends the options.
    local positional=() i w ended=
    for ((i = 2; i < cword; i++)); do
        w=${words[i]}
        if [[ -n $ended ]]; then
            positional+=("$w")
        elif [[ $w == -- ]]; then
            ended=1
        elif [[ $w == --db || $w == --format || $w == --ignore || $w == --statement-timeout || $w == --busy-timeout ||
            $w == --programs || $w == --copybooks || $w == --jobs || $w == --procedures || $w == --control-cards ||
            $w == --definitions ]]; then
            ((i++))
            [[ ${words[i]} == = ]] && ((i++)) # --format=csv
        elif [[ $w != -* ]]; then
            positional+=("$w")
        fi
    done

    local formats options
    local patterns="--programs --copybooks --jobs --procedures --control-cards --definitions"
    case $command in
    search)
        formats="text json"
        options="--format $patterns --quiet --help"
        ;;
    rebuild)
        formats=
        options="--db --count-lines --statement-timeout --busy-timeout $patterns --quiet --help"
        ;;
    report)
        formats="text csv json dot mermaid"
        options="--db --format --raw-csv --ignore --no-ignore --all-calls --allow-incomplete --statement-timeout --busy-timeout --quiet --help"
        ;;
    *)
        return 0
        ;;
    esac

    if [[ -z $ended ]]; then
        case $prev in
        --db)
            COMPREPLY=($(compgen -f -- "$cur"))
            compopt -o filenames 2>/dev/null
            return 0
            ;;
        --format)
            COMPREPLY=($(IFS=$' \t\n'; compgen -W "$formats" -- "$cur"))
            return 0
            ;;
        --ignore | --statement-timeout | --busy-timeout | --programs | --copybooks | --jobs | --procedures | \
            --control-cards | --definitions)
            return 0 # a name pattern, file-name patterns or seconds: nothing to offer
            ;;
        esac
        if [[ $cur == -* ]]; then
            COMPREPLY=($(IFS=$' \t\n'; compgen -W "$options" -- "$cur"))
            return 0
        fi
    fi

    case $command in
    search | rebuild)
        if ((${#positional[@]} == 0)); then
            COMPREPLY=($(compgen -d -- "$cur"))
            compopt -o filenames 2>/dev/null
        fi
        ;;
    report)
        # After a view that takes a NAME, the name is the user's own; the
        # kinds of resources are the program's.
        if ((${#positional[@]} == 0)); then
            COMPREPLY=($(IFS=$' \t\n'; compgen -W "$views" -- "$cur"))
        elif ((${#positional[@]} == 1)) && [[ ${positional[0]} == resources ]]; then
            COMPREPLY=($(IFS=$' \t\n'; compgen -W "table file dataset cics-file queue map transaction" -- "$cur"))
        fi
        ;;
    esac
    return 0
} &&
    complete -F _trellant_cli trellant-cli
