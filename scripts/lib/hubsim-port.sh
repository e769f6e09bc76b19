# shellcheck shell=bash
# Sourced by the scripts that start the simulator as `hubsim --tcp 0 >>LOG 2>&1 &`, with LOG made before:
# the simulator binds a port the system picks and says which.
# hubsim_port LOG PID sets port to the one the simulator PID says in LOG it listens on; false when it has
# not said so within 10 s, or has ended.
hubsim_port() {
    local line
    port=""
    for _ in $(seq 100); do
        # Only whole lines count: a line still being written has no newline yet, and read skips it.
        while IFS= read -r line; do
            [[ "$line" =~ ^hubsim\ listening\ tcp\ 127\.0\.0\.1:([0-9]+)$ ]] && port=${BASH_REMATCH[1]}
        done <"$1"
        [ -n "$port" ] || ! kill -0 "$2" 2>/dev/null && break
        sleep 0.1
    done
    [ -n "$port" ] && [ "$port" != 0 ] && kill -0 "$2" 2>/dev/null
}
