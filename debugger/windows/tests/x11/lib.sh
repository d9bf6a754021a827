# Shared by the element layer's X11 checks. Each check is run as: with-xvfb CHECK ELEMENTSDEMO SOURCE-DIR
demo_name=elementsdemo
demo_title='Test kind'
. "$(dirname "${BASH_SOURCE[0]}")/../../../../tests/tools/x11-checks.sh"
