// Restore handlers for the packing tests of nvx --pack and ovpack: one that
// fails, one that needs the block to grow, one that grows and then fails;
// and the application around a handler's body.
#pragma once

#include <string>

namespace restore_handler_cases {

struct Case {
  const char* body;
  int exit;  // the packer's exit status
};

inline constexpr Case cases[] = {
    {"  error('restore went wrong');", 1},
    {"  x = ones(2000); a = a + sum(x(:)) / numel(x);", 0},
    {"  x = ones(2000); a = a + sum(x(:)) / numel(x); error('restore went wrong');", 1},
};

inline std::string application(const char* body) {
  return std::string(
             "variables a\ninit a = 1\nrestore a = fix(a)\nfigure \"F\"\n"
             "draw plot(1:3)\nfunctions\n{@\nfunction a = fix(a)\n") +
         body + "\nendfunction\n@}\n";
}

}  // namespace restore_handler_cases
