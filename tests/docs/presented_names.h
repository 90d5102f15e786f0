// The names the reference presents as built-ins outside its headings: the
// first cell of a table row, a list of code spans that names a built-in,
// and the functions its examples call without defining them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace reference {

using IsBuiltin = std::function<bool(const std::string&)>;

// A parenthesis that holds only two or more code spans joined by commas,
// "and" or "or", each a bare name or a call, one of which at least is a
// built-in: every name in it is presented as one ("(`disp`, `fprintf`)").
// A lone code span is not ("there is no `printf`").
std::vector<std::string> listedNames(const std::string& text, const IsBuiltin& isBuiltin);
// The name in the first cell of a table row (a code span of a bare name or
// a call); empty otherwise.
std::string tableRowName(const std::string& row);
// The names an example calls, name(...) outside strings and comments and
// not after a ".", that it does not define itself (as a function, a
// variable it assigns or declares, a function's parameter).
std::vector<std::string> calledNames(const std::string& source);

}  // namespace reference
