# Shared by controldemo's X11 checks. Each check is run as: with-xvfb CHECK CONTROLDEMO SOURCE-DIR
demo_name=controldemo
demo_title='Control Demo'
. "$(dirname "${BASH_SOURCE[0]}")/../../x11-checks.sh"
