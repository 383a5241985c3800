# Sourced by the scripts that make Debian roots with mmdebstrap.
#
# Prints the first Debian package source of this machine's apt sources (deb822 or one-line
# form), the security archive excepted: the other releases' roots come from the same place,
# only the suite changed.
debian_mirror() {
    {
        sed -n 's/^URIs:[[:space:]]*//p' /etc/apt/sources.list.d/*.sources 2>/dev/null
        sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\)[[:space:]]\+.*/\2/p' \
            /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null
    } | tr ' ' '\n' | grep -v -- '-security' | grep -m1 '/debian/\?$' || true
}
