# Waiting for the package system's locks, for the scripts that install
# (sourced, not run).  Another install may hold them for minutes (unattended
# upgrades on a fresh cloud machine, say): an install waits for it, saying so
# in one line, rather than failing at once.
#
#   waitforpackagelock     returns when no lock is held, or after
#                          $packagelockwait seconds
#   "${aptlockopts[@]}"    apt-get's own wait for the dpkg lock, as the
#                          backstop for a lock taken between the two
#
# The locks are fcntl locks: /proc/locks lists each with its file's device
# and inode, so a look there costs nothing and takes no lock itself.

packagelockwait=300
packagelockfiles=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)
aptlockopts=(-o DPkg::Lock::Timeout=$packagelockwait)

packagelockheld() {
    local f inode
    [ -r /proc/locks ] || return 1
    for f in "${packagelockfiles[@]}"; do
        inode=$(stat -c %i "$f" 2>/dev/null) || continue
        grep -Eq "[0-9a-f]+:[0-9a-f]+:$inode " /proc/locks && return 0
    done
    return 1
}

waitforpackagelock() {
    packagelockheld || return 0
    echo "waiting for the package lock (another install is running)..."
    local waited=0
    while packagelockheld && [ "$waited" -lt "$packagelockwait" ]; do
        sleep 2
        waited=$((waited + 2))
    done
}
