# bash completion for zenmar: option names, file names after the options that name a file,
# directories after -dir:. Options take their value after a colon in the same word (-a:FILE).

_zenmar() {
    local options="-host: -port: -to: -tolist: -cc: -from: -log: -relay: -file: -news -html
        -noarchive -verify -v -raw -br -user: -pass: -use_mime: -every: -map_8bit: -cnt:
        -bufsiz: -extract -rm -nomsg -msg: -import -t -binary -s: -masq: -a: -dir: -timeout:
        -maxtext: -tls -starttls -cafile: -insecure -login: -xoauth2 -plainauth -passfile:
        -connecttimeout: -replytimeout: -cgi: --help --version"
    # The word being completed, whole: bash splits words at ':' for completion.
    local line=${COMP_LINE:0:COMP_POINT}
    local cur=${line##*[[:space:]]}
    local option=${cur%%:*}: value=${cur#*:}
    local -a replies=()
    local reply

    if [[ $cur == *:* ]]; then
        case $option in
            -a: | -file: | -tolist: | -log: | -passfile: | -cafile:)
                while IFS= read -r reply; do
                    [[ -d $reply ]] && reply+=/
                    replies+=("$option$reply")
                done < <(compgen -f -- "$value")
                ;;
            -dir:)
                while IFS= read -r reply; do
                    replies+=("$option$reply/")
                done < <(compgen -d -- "$value")
                ;;
            *) return 0 ;;
        esac
        compopt -o nospace 2>/dev/null
    else
        replies=($(compgen -W "$options" -- "$cur"))
        # An option that takes a value goes on right after its colon.
        [[ ${#replies[@]} -eq 1 && ${replies[0]} == *: ]] && compopt -o nospace 2>/dev/null
    fi

    # Where ':' separates words, bash replaces only what follows the last colon.
    if [[ $COMP_WORDBREAKS == *:* && $cur == *:* ]]; then
        local before_colon=${cur%"${cur##*:}"}
        replies=("${replies[@]#"$before_colon"}")
    fi
    COMPREPLY=("${replies[@]}")
}

complete -F _zenmar zenmar
