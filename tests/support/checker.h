// The tests judge VEK files with the program's own checker (verify/), the
// one `pelumo-cli check` runs; these names keep the tests' spelling.
#ifndef PELUMO_TESTS_SUPPORT_CHECKER_H
#define PELUMO_TESTS_SUPPORT_CHECKER_H

#include "verify/verify.h"

namespace testing_support {

using verify::CheckedGroup;
using verify::CheckMode;
using verify::CheckResult;
using verify::check_store;
using verify::check_store_file;
using verify::read_file_raw;
using verify::Record;

}  // namespace testing_support

#endif
