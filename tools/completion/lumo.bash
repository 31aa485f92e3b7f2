# bash completion for lumo: its commands, each command's options, and the
# files an option or a command takes (.lumo documents, folders, videos).
_lumo() {
    local cur prev words cword
    _init_completion || return

    local commands="validate eval shaders render concat graph play"
    local command="" i
    for ((i = 1; i < cword; i++)); do
        case "${words[i]}" in
            -v) ;;
            -*) ;;
            *) command="${words[i]}"; break ;;
        esac
    done

    if [[ -z "$command" ]]; then
        COMPREPLY=($(compgen -W "$commands -v --help --version" -- "$cur"))
        return
    fi

    case "$prev" in
        --stubs|--out)
            if [[ "$command" == graph && "$prev" == --out ]]; then
                _filedir '@(svg|png|dot|gv)'
            elif [[ "$command" == concat && "$prev" == --out ]]; then
                _filedir mp4
            else
                _filedir -d
            fi
            return ;;
        --video) _filedir mp4; return ;;
        --events) _filedir; return ;;
        --music) _filedir mp3; return ;;
        --profile) _filedir json; return ;;
        --preroll) COMPREPLY=($(compgen -W "auto" -- "$cur")); return ;;
        --size|--at|--step|--fps|--frames|--crf|--graph|--from|--loop) return ;;
    esac

    local options="--help"
    case "$command" in
        validate) options+=" --stubs" ;;
        eval) options+=" --stubs" ;;
        shaders) options+=" --builtin --stubs" ;;
        render) options+=" --stubs --size --at --step --fps --frames --preroll --out --resume --video --crf --music --count --profile --every" ;;
        concat) options+=" --out --music" ;;
        graph) options+=" --stubs --out --graph --timeline" ;;
        play) options+=" --window --full --size --from --loop --no-watch --events" ;;
    esac
    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ "$command" == concat ]]; then
        _filedir mp4
    elif [[ "$command" == play ]]; then
        _filedir -d
    else
        _filedir lumo
    fi
}
complete -F _lumo lumo
