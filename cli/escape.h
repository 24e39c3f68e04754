// The one-line form of a field in the output of `list` and in TSV files:
// a backslash as \\, a tab as \t, a line break (stored CR LF) as \n, a lone
// carriage return as \r, and every stored byte that the text cannot carry
// back as \xHH (two hex digits).
#ifndef PELUMO_CLI_ESCAPE_H
#define PELUMO_CLI_ESCAPE_H

#include <string>
#include <string_view>
#include <vector>

#include "cli/fields.h"

namespace cli {

std::string escape(const std::vector<Piece>& pieces);

// The reverse, for a field read from a TSV line. On a malformed escape,
// returns false and says why in `problem`.
bool unescape(std::string_view field, std::vector<Piece>* out, std::string* problem);

}  // namespace cli

#endif
