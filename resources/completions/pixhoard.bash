# bash completion for pixhoard and pixhoard-service

_pixhoard() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    case $prev in
        --capture) mapfile -t COMPREPLY < <(compgen -W 'full screen:0 window active area' -- "$cur"); return ;;
        --record) mapfile -t COMPREPLY < <(compgen -W 'full' -- "$cur"); return ;;
        --format) mapfile -t COMPREPLY < <(compgen -W 'mp4 mov gif mkv flv' -- "$cur"); return ;;
        --seconds | --fps | --url | --delay) return ;;
        --open | --output | --upload)
            compopt -o filenames
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--url --open --upload --capture --record --seconds --fps
            --format --audio --cursor --output --clipboard --edit --delay --unregister --help --version --' \
            -- "$cur")
        return
    fi
    compopt -o filenames
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -F _pixhoard pixhoard

_pixhoard_service() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    case $prev in
        --data | --fixtures)
            compopt -o filenames
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return ;;
        --accounts)
            compopt -o filenames
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return ;;
        --port | --listen | --public-root | --ftp-port | --intake-account | --passive-ports | \
            --intake-throttle | --account | --guest | --reservation-window | --claim-window | --workers)
            return ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W '--data --port --listen --public-root --ftp-port --intake-account
        --passive-ports --intake-throttle --no-intake --accounts --account --guest --reservation-window
        --claim-window --workers --test-mode --fixtures --verbose --stop --help' -- "$cur")
}
complete -F _pixhoard_service pixhoard-service
