# Sourced by the test scripts that need programs of the system:
#
#   need_tools TOOL...  fails the test at once (exit 1, with a FAIL line) for
#                       the first TOOL that is not installed; a missing tool
#                       is a failure, never a skip
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is not installed (scripts/install-deps.sh installs it)"; exit 1; }
  done
}
