# Shared by gwdemo's X11 checks. Each check is run as: with-xvfb CHECK GWDEMO SOURCE-DIR
demo_name=gwdemo
demo_title='Gw Demo'
. "$(dirname "${BASH_SOURCE[0]}")/../../x11-checks.sh"
gwdemo=$demo_bin
