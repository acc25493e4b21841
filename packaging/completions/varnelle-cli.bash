# bash completion for varnelle-cli: the two commands, their options, and
# files (for decrypt, those ending in .enc, and folders to reach them).
_varnelle_cli()
{
    local cur prev words cword
    _init_completion || return

    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            encrypt | decrypt)
                command=${words[i]}
                break
                ;;
        esac
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--help --version' -- "$cur"))
        else
            COMPREPLY=($(compgen -W 'encrypt decrypt' -- "$cur"))
        fi
        return
    fi

    case $prev in
        -o | --output | --password-file)
            _filedir
            return
            ;;
    esac

    local after_dashes=""
    for ((i = i + 1; i < cword; i++)); do
        [[ ${words[i]} == -- ]] && after_dashes=1
    done
    if [[ -z $after_dashes && $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--output --password-file --quiet --recursive --force --help --' -- "$cur"))
        return
    fi
    if [[ $command == decrypt ]]; then
        _filedir '@([eE][nN][cC])'
    else
        _filedir
    fi
}
complete -F _varnelle_cli varnelle-cli
